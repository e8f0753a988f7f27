// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small drawing routines of the file list and the preview: the colour ramp,
// the anti-aliased rating star and the rectangle helpers. The star is drawn
// pixel by pixel into a QImage, so it can be painted off the UI thread too.

#include "foundation/Geometry.h"

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

// A linear ramp of StepCount colours from StartColor to EndColor.
class TColorGradient {
public:
    void SetStartColor(QRgb color);
    void SetEndColor(QRgb color);
    void SetStepCount(uint16_t count);
    [[nodiscard]] QRgb StartColor() const { return FStartColor; }
    [[nodiscard]] QRgb EndColor() const { return FEndColor; }
    [[nodiscard]] uint16_t StepCount() const { return FStepCount; }
    // Black outside the ramp.
    [[nodiscard]] QRgb GetColor(int index) const;
    // The entry at round(StepCount * fraction) (halves to even); 1.0 is past
    // the end and so black.
    [[nodiscard]] QRgb GetColorAt(double fraction) const;

private:
    void Build();

    QRgb FStartColor = qRgb(0, 0, 0);
    QRgb FEndColor = qRgb(0, 0, 0);
    uint16_t FStepCount = 0;
    std::vector<QRgb> FColors;
};

// One 10 x 10 rating star with its top-left corner at (x, y); pixels outside
// the star (and outside the image) are left as they are.
void DrawRatingStar(QImage &image, int x, int y, QRgb outerColor, QRgb middleColor, QRgb innerColor);

[[nodiscard]] int32_t GetRectWidth(const TRect &rect);
[[nodiscard]] int32_t GetRectHeight(const TRect &rect);
// The largest rectangle of the source's aspect ratio inside the bounds,
// centred in them. A source without area has no aspect ratio: the result is
// then the bounds themselves.
void FitRectProportional(const TRect &bounds, const TRect &source, TRect &result);
