// SPDX-License-Identifier: GPL-3.0-or-later
// The search-condition parser over any bytes: it must end, and whatever it
// accepts must print to a text that parses again to the same print.
#include "imagedata/ImageSearchItems.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TImageSearchItemsGroup group;
    TSearchParseError error;
    if (!group.SetAsText(text, &error)) {
        if (error.Position < 0)
            std::abort();
        return 0;
    }
    const QByteArray printed = group.GetAsText();
    TImageSearchItemsGroup again;
    if (!again.SetAsText(printed) || again.GetAsText() != printed)
        std::abort();
    (void)group.GetAsIndentedText();
    (void)group.MatchesFileName(QStringLiteral("/x/IMG_0001.JPG"));
    return 0;
}
