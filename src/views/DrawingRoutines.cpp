// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DrawingRoutines.h"

#include <cmath>

// Computes colour ramps as ready tables, paints a rating star from two of them, and fits one
// rectangle into another. A setter that changes a ramp's colour or step count rebuilds the table
// at once, so lookups just read it and give black outside it. The star takes its shape from a
// fixed pixel table whose entries point into an edge ramp and a fill ramp. The rectangle helpers
// stand apart and share no state with the ramps.
void TColorGradient::SetStartColor(QRgb color)
{
    if (color == FStartColor)
        return;
    FStartColor = color;
    Build();
}

void TColorGradient::SetEndColor(QRgb color)
{
    if (color == FEndColor)
        return;
    FEndColor = color;
    Build();
}

// The table gets its new size before Build fills it by index up to FStepCount. A count of 0 leaves
// it empty, so lookups give black.
void TColorGradient::SetStepCount(uint16_t count)
{
    if (count == FStepCount)
        return;
    FStepCount = count;
    FColors.assign(count, qRgb(0, 0, 0));
    Build();
}

QRgb TColorGradient::GetColor(int index) const
{
    if (index < 0 || size_t(index) >= FColors.size())
        return qRgb(0, 0, 0);
    return FColors[size_t(index)];
}

QRgb TColorGradient::GetColorAt(double fraction) const
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double index = std::nearbyint(double(FStepCount) * fraction);
    // Tested while still a double: converting NaN, an infinity or a value beyond int's range to
    // int is undefined.
    if (!std::isfinite(index) || index < 0 || index >= double(FColors.size()))
        return qRgb(0, 0, 0);
    return GetColor(int(index));
}

void TColorGradient::Build()
{
    if (FStepCount == 0)
        return;
    // N entries span N - 1 steps: red from 0 to 200 over 5 entries moves by 50 and ends exactly on
    // 200. A single entry has step 0 and holds the start colour.
    const auto step = [this](int start, int end) {
        return FStepCount >= 2 ? double(end - start) / double(FStepCount - 1) : 0.0;
    };
    const double r = step(qRed(FStartColor), qRed(FEndColor));
    const double g = step(qGreen(FStartColor), qGreen(FEndColor));
    const double b = step(qBlue(FStartColor), qBlue(FEndColor));
    // The step is a double, its product is taken in extended precision: so
    // the last entry of a 0..255 ramp of 100 steps is 254, not 255, as the
    // stored ramps of this program have always been.
    const auto offset = [](double step, int i) { return int(std::trunc(static_cast<long double>(step) * i)); };
    for (int i = 0; i < FStepCount; ++i)
        FColors[size_t(i)] = qRgb((qRed(FStartColor) + offset(r, i)) & 0xFF, (qGreen(FStartColor) + offset(g, i)) & 0xFF,
                                  (qBlue(FStartColor) + offset(b, i)) & 0xFF);
}

namespace {

// The star's pixels: 'E' edge ramp, 'F' fill ramp, with the ramp entry; a
// zero kind leaves the pixel untouched.
struct TStarPixel {
    char Kind;
    int Entry;
};

constexpr TStarPixel _{0, 0};
constexpr TStarPixel E(int n) { return {'E', n}; }
constexpr TStarPixel F(int n) { return {'F', n}; }

// Rows run downwards, columns to the right. An entry is a hundredth of the ramp: 70 becomes 0.7 in
// DrawRatingStar and picks entry 70 of 100.
constexpr TStarPixel StarPixels[10][10] = {
    {_, _, _, _, E(50), E(70), _, _, _, _},
    {_, _, _, _, E(20), E(30), _, _, _, _},
    {_, _, _, E(40), F(0), F(0), E(40), _, _, _},
    {E(40), E(40), E(40), F(40), F(0), F(0), F(40), E(40), E(40), E(40)},
    {E(25), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(30), E(25)},
    {_, E(30), F(0), F(0), F(0), F(0), F(0), F(0), E(30), _},
    {_, _, E(20), F(0), F(0), F(0), F(0), E(20), _, _},
    {_, _, E(20), F(0), F(30), F(30), F(0), E(20), _, _},
    {_, _, E(20), F(30), E(50), E(40), F(30), E(20), _, _},
    {_, _, E(30), E(50), _, _, E(50), E(30), _, _},
};

} // namespace

void DrawRatingStar(QImage &image, int x, int y, QRgb outerColor, QRgb middleColor, QRgb innerColor)
{
    TColorGradient edge, fill;
    edge.SetStepCount(100);
    edge.SetStartColor(middleColor);
    edge.SetEndColor(outerColor);
    fill.SetStepCount(100);
    fill.SetStartColor(innerColor);
    fill.SetEndColor(middleColor);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) {
            const TStarPixel p = StarPixels[row][col];
            if (p.Kind == 0 || !image.valid(x + col, y + row))
                continue;
            const TColorGradient &ramp = p.Kind == 'E' ? edge : fill;
            image.setPixel(x + col, y + row, ramp.GetColorAt(p.Entry / 100.0));
        }
}

int32_t GetRectWidth(const TRect &rect)
{
    return rect.Right - rect.Left;
}

int32_t GetRectHeight(const TRect &rect)
{
    return rect.Bottom - rect.Top;
}

void FitRectProportional(const TRect &bounds, const TRect &source, TRect &result)
{
    const double bw = GetRectWidth(bounds), bh = GetRectHeight(bounds);
    const double sw = GetRectWidth(source), sh = GetRectHeight(source);
    if (sw == 0 || sh == 0) {
        result = bounds;
        return;
    }
    double w, h;
    // Compares the height the source would have at full width. Bounds of 200 x 100 and a source of
    // 400 x 400 give 200 > 100, so the height limits: 100 x 100, placed 50 from the left.
    if (bw / sw * sh > bh) {
        w = bh / sh * sw;
        h = bh;
    } else {
        w = bw;
        h = bw / sw * sh;
    }
    const int32_t iw = int32_t(std::trunc(w)), ih = int32_t(std::trunc(h));
    result.Left = bounds.Left + (int32_t(bw) - iw) / 2;
    result.Top = bounds.Top + (int32_t(bh) - ih) / 2;
    result.Right = result.Left + iw;
    result.Bottom = result.Top + ih;
}
