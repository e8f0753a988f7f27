// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QStringList>

#include <cstdint>

// Makes one 16 x 16 swatch per track colour on first use and adds it to an
// image list it does not own: a three-pixel band of the colour across a
// transparent background. Image indexes stay in step with the list because
// images the list held before get empty keys.
class TTrackImages {
public:
    explicit TTrackImages(QList<QImage> *imageList);

    // Colours are 0x00BBGGRR.
    [[nodiscard]] int GetImageIndex(uint32_t color);

private:
    // The swatch itself; the background is transparent, its colour green for
    // pure red and red otherwise, so that the band never has the colour the
    // background is keyed on.
    [[nodiscard]] static QImage MakeTrackImage(uint32_t color);

    QList<QImage> *FImageList;
    QStringList FKeys;
};
