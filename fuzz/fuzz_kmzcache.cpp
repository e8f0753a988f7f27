// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail cache of a KMZ export ("lodestamp.dat", read from archives
// and folders that anyone may have made): any bytes must load without reading
// out of range or allocating from a claimed length, and what loaded must
// write and read back to the same bytes.
#include "geodata/ExportGoogleEarthThumbnails.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TExportGoogleEarthThumbnailInfoList cache;
    const bool loaded = cache.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!loaded && cache.GetCount() != 0)
        std::abort();
    const QByteArray once = cache.SaveToBytes();
    TExportGoogleEarthThumbnailInfoList again;
    if (!again.LoadFromBytes(once) || again.GetCount() != cache.GetCount() || again.SaveToBytes() != once)
        std::abort();
    return 0;
}
