// SPDX-License-Identifier: GPL-3.0-or-later
// The stream form of a thumbnail record: a record is either refused or read
// without running past the stream, and what was read is written back the same.
#include "views/VirtualThumbnails.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TThumbInfo record;
    if (!record.LoadFromStream(buffer))
        return 0;
    record.Compressed = false;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    record.SaveToStream(out);
    out.seek(0);
    TThumbInfo again;
    if (!again.LoadFromStream(out) || again.FileName != record.FileName || again.ImageStream != record.ImageStream)
        std::abort();
    return 0;
}
