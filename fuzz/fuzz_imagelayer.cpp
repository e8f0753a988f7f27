// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of outside image bytes: every input either gives a picture within
// the pixel cap or a clean EImageError; the EXIF orientation scan stays in
// bounds of the JPEG's segments.
#include "imagedata/ImageLayer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const int orientation = TImageLayer::JpegExifOrientation(bytes);
    if (orientation < 0 || orientation > 8)
        std::abort();
    // Scaled decoding keeps each run small; the cap is checked before it.
    // A box of 8 pixels makes every JPEG decode at 1/8 scale, the quick
    // decoding of the DC values.
    for (const int box : {256, 8}) {
        TImageLayer layer;
        layer.Params.DecodeMaxSize = box;
        try {
            layer.LoadFromBuffer(bytes);
            if (qint64(layer.Width()) * layer.Height() > MaxImagePixels)
                std::abort();
        } catch (const EImageError &) {
        }
    }
    return 0;
}
