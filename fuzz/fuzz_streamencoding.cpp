// SPDX-License-Identifier: GPL-3.0-or-later
// The text and integer-list fields of the program's binary files: a damaged
// file must end in a read error, never in a crash or a huge allocation. The
// first byte chooses the order of the fields read.
#include "foundation/StreamEncoding.h"

#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    unsigned order = data[0];
    try {
        while (!stream.atEnd()) {
            QString wide;
            QByteArray ansi;
            QList<int> values;
            switch (order % 3) {
            case 0: ReadWideStringFromStream(stream, wide); break;
            case 1: ReadAnsiStringFromStream(stream, ansi); break;
            default: (void)ReadIntegerArray(values, stream); break;
            }
            order = order / 3 + 7 * (order % 3) + 1;
        }
    } catch (const EReadError &) {
    }
    return 0;
}
