// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DrawingRoutines.h"

#include <gtest/gtest.h>

namespace {

// Checks the colour gradient, the rating star and the rectangle helpers against fixed pixels and
// numbers. The gradient tests, and the star test for its edge colour, build their gradients
// through one helper, which takes the step count and both end colours. The star is drawn into
// small in-memory images, so no window is needed. The rectangle test walks a table of bounds,
// source and expected result.
TColorGradient Ramp(QRgb start, QRgb end, uint16_t steps)
{
    TColorGradient ramp;
    ramp.SetStepCount(steps);
    ramp.SetStartColor(start);
    ramp.SetEndColor(end);
    return ramp;
}

} // namespace

TEST(ColorGradient, EntriesTruncateTheirSteps)
{
    const TColorGradient ramp = Ramp(qRgb(0, 0, 0), qRgb(255, 0, 0), 100);
    EXPECT_EQ(ramp.GetColor(0), qRgb(0, 0, 0));
    // The 100 entries span 99 intervals: 255 * 50 / 99 is 128.8, cut to 128. The last entry ends
    // at 254, just short of the end colour.
    EXPECT_EQ(ramp.GetColor(50), qRgb(128, 0, 0));
    EXPECT_EQ(ramp.GetColor(99), qRgb(254, 0, 0));
    EXPECT_EQ(ramp.GetColor(100), qRgb(0, 0, 0));
    EXPECT_EQ(ramp.GetColor(-1), qRgb(0, 0, 0));
    EXPECT_EQ(ramp.GetColorAt(0.7), ramp.GetColor(70));
    // Position 1.0 maps to index 100, one past the last entry, and so gives black.
    EXPECT_EQ(ramp.GetColorAt(1.0), qRgb(0, 0, 0));
}

TEST(ColorGradient, FallingChannelsAndSingleStep)
{
    const TColorGradient down = Ramp(qRgb(200, 100, 50), qRgb(0, 100, 250), 3);
    EXPECT_EQ(down.GetColor(1), qRgb(100, 100, 150));
    EXPECT_EQ(down.GetColor(2), qRgb(0, 100, 250));
    const TColorGradient one = Ramp(qRgb(10, 20, 30), qRgb(255, 255, 255), 1);
    EXPECT_EQ(one.GetColor(0), qRgb(10, 20, 30));
    EXPECT_EQ(one.GetColor(1), qRgb(0, 0, 0));
    TColorGradient empty;
    EXPECT_EQ(empty.GetColorAt(0.0), qRgb(0, 0, 0));
}

TEST(RatingStar, PaintsItsFiftyEightPixels)
{
    // The background differs from the drawn colours, so a painted pixel can be counted by
    // comparison.
    const QRgb background = qRgb(1, 2, 3);
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(background);
    const QRgb outer = qRgb(0, 0, 0), middle = qRgb(200, 200, 0), inner = qRgb(255, 255, 200);
    DrawRatingStar(image, 1, 1, outer, middle, inner);
    int painted = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            painted += image.pixel(x, y) != background;
    EXPECT_EQ(painted, 58);
    TColorGradient edge = Ramp(middle, outer, 100);
    EXPECT_EQ(image.pixel(1, 1), background);
    EXPECT_EQ(image.pixel(5, 1), edge.GetColor(50));
    EXPECT_EQ(image.pixel(5, 5), inner);
    // Drawn across the image's corner, only the pixels inside are set.
    QImage small(5, 5, QImage::Format_RGB32);
    small.fill(background);
    DrawRatingStar(small, -3, -3, outer, middle, inner);
    // With the origin at -3, this is star offset (4, 4), the same pixel as (5, 5) above.
    EXPECT_EQ(small.pixel(1, 1), inner);
}

TEST(RectRoutines, FitRectProportional)
{
    struct TCase {
        TRect Bounds, Source, Expected;
    };
    // 3000x4000 scales by 600 / 4000 to 450 wide, centred at (800 - 450) / 2 = 175.
    const TCase cases[] = {
        {{0, 0, 800, 600}, {0, 0, 3000, 4000}, {175, 0, 625, 600}},
        {{0, 0, 800, 600}, {0, 0, 4000, 1000}, {0, 200, 800, 400}},
        {{10, 20, 110, 120}, {0, 0, 50, 50}, {10, 20, 110, 120}},
        // A source without area gives the bounds.
        {{0, 0, 800, 600}, {0, 0, 0, 4000}, {0, 0, 800, 600}},
        {{0, 0, 800, 600}, {5, 5, 5, 5}, {0, 0, 800, 600}},
    };
    for (const TCase &c : cases) {
        TRect result;
        FitRectProportional(c.Bounds, c.Source, result);
        EXPECT_EQ(result, c.Expected) << c.Source.Right << "x" << c.Source.Bottom;
    }
    EXPECT_EQ(GetRectWidth(TRect{3, 4, 10, 20}), 7);
    EXPECT_EQ(GetRectHeight(TRect{3, 4, 10, 20}), 16);
}
