// SPDX-License-Identifier: GPL-3.0-or-later
// The orientation search through a CRW file's heaps: every input ends with a
// value (no unbounded recursion, no read outside the stream), and the stream
// is left where it was.
#include "views/VirtualThumbnails.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    (void)GetCrwStreamOrientation(buffer);
    if (buffer.pos() != 0)
        std::abort();
    return 0;
}
