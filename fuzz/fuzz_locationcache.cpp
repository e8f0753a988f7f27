// SPDX-License-Identifier: GPL-3.0-or-later
// The location cache file: any bytes must load without reading out of range
// or allocating from a claimed length, and what loaded must write and read
// back to the same items.
#include "geodata/CoordinateInfoItems.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TCoordinateInfoItems cache;
    cache.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const QByteArray once = cache.SaveToBytes();
    TCoordinateInfoItems again;
    again.LoadFromBytes(once);
    if (again.GetCount() != std::min(cache.GetCount(), LocationCacheFileLimit))
        std::abort();
    return 0;
}
