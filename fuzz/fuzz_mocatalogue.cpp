// SPDX-License-Identifier: GPL-3.0-or-later
// Translation catalogues come with language packs downloaded from the web.
#include "foundation/Translation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto catalogue = TMoCatalogue::FromBytes(bytes))
        (void)catalogue->Find("Synchronize with Data File");
    return 0;
}
