// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TrackImages.h"

namespace {

// Red is in the low byte: 0x000000FF gives red 255, green 0, blue 0.
QRgb ToRgb(uint32_t color, int alpha)
{
    return qRgba(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), alpha);
}

} // namespace

TTrackImages::TTrackImages(QList<QImage> *imageList) : FImageList(imageList)
{
    // Existing images get placeholders because a later hit returns the key's position as the image
    // index.
    for (qsizetype i = 0; i < FImageList->size(); ++i)
        FKeys.append(QString());
}

QImage TTrackImages::MakeTrackImage(uint32_t color)
{
    const uint32_t background = color == 255 ? 0x008000 : 255;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(ToRgb(background, 0));
    for (int y = 6; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, ToRgb(color, 255));
    return image;
}

int TTrackImages::GetImageIndex(uint32_t color)
{
    const QString key = QString::number(color);
    const qsizetype known = FKeys.indexOf(key);
    if (known >= 0)
        return int(known);
    // Image and key are appended together. Nothing else may add or remove images after
    // construction, or the positions in FKeys would no longer match.
    FImageList->append(MakeTrackImage(color));
    FKeys.append(key);
    return int(FImageList->size() - 1);
}
