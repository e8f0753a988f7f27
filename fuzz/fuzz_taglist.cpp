// SPDX-License-Identifier: GPL-3.0-or-later
// The tag-list blob of the metadata panel's custom fields, as read from
// "config.ini" and "ImageInfo.ini".
#include "settings/ImageInfoFieldSets.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTagList list;
    (void)ReadTagListFromStream(buffer, list);
    return 0;
}
