// SPDX-License-Identifier: GPL-3.0-or-later
// The expression lexer over typed templates and search conditions: every
// flag combination must end, make progress on each call and stay in bounds.
#include "foundation/Tokenizer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    QByteArray s(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    while (!s.isEmpty()) {
        const qsizetype before = s.size();
        const QByteArray token = ReadExpressionToken(s, flags & 1, true, flags & 2, flags & 4);
        if (s.size() >= before || token.size() > before)
            std::abort();
    }
    return 0;
}
