// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <limits>

// Checks the rectangle, line and colour helpers against tables of inputs and worked results. A
// loop passes the rows to one helper, and single calls cover the remaining cases. The tests share
// no state, so they can run in any order.
TEST(Geometry, RectanglesAndFitting)
{
    const TRect box{0, 0, 200, 200};
    EXPECT_EQ(RectWidth(TRect{10, 20, 50, 25}), 40);
    EXPECT_EQ(RectHeight(TRect{10, 20, 50, 25}), 5);
    EXPECT_TRUE(PointInRectInclusive(QPoint(200, 200), box));
    EXPECT_TRUE(PointInRectInclusive(QPoint(0, 0), box));
    EXPECT_FALSE(PointInRectInclusive(QPoint(201, 100), box));
    EXPECT_FALSE(PointInRectInclusive(QPoint(100, -1), box));

    struct Case { TRect bounds, source, expected; };
    // The smaller of the two scales wins and the spare room is split evenly: 400x300 in 200x200
    // scales by 0.5 to 200x150, leaving 50, so the top is 25.
    const Case cases[] = {
        {box, {0, 0, 400, 300}, {0, 25, 200, 175}},
        {box, {0, 0, 300, 400}, {25, 0, 175, 200}},
        {{10, 10, 110, 60}, {0, 0, 10, 10}, {35, 10, 85, 60}}, // scaled up, offset bounds
        {{0, 0, 101, 100}, {0, 0, 3, 1}, {0, 33, 101, 66}},    // 33.67 truncated, halves toward zero
        {box, {0, 0, 0, 0}, {100, 100, 100, 100}},             // empty source stays empty
    };
    for (const Case &c : cases) {
        TRect result;
        ScaleRectToFit(c.bounds, c.source, result);
        EXPECT_EQ(result, c.expected) << result.Left << "," << result.Top << "," << result.Right << ","
                                      << result.Bottom;
    }
    // QRect takes a width and height, while TRect holds the edge past the last pixel: 5 + 10 gives
    // 15.
    const QRect q(5, 6, 10, 20);
    EXPECT_EQ(TRect::FromQRect(q), (TRect{5, 6, 15, 26}));
    EXPECT_EQ(TRect::FromQRect(q).ToQRect(), q);
}

TEST(Geometry, ProjectionAndInterpolation)
{
    struct Case { QPointF a, b, c; double x, y, fraction; bool ok; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction runs from 0 at a to 1 at b and is not clamped. Equal end points give a and 0.5.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, 1}, 1, 0, 0.5, true},
        {{0, 0}, {2, 0}, {-1, 1}, -1, 0, -0.5, true},
        {{0, 0}, {2, 0}, {4, 3}, 4, 0, 2, true},
        {{3, 4}, {3, 4}, {1, 1}, 3, 4, 0.5, true},
        {{3, 4}, {5, 4}, {nan, 1}, 3, 4, 0.5, false},
    };
    for (const Case &c : cases) {
        // No row expects 99, so an output left unwritten shows up, even when the call returns
        // false.
        double x = 99, y = 99, fraction = 99;
        EXPECT_EQ(ProjectPointOntoLine(x, y, fraction, c.a, c.b, c.c), c.ok);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
    }

    double x = 0, y = 0;
    EXPECT_TRUE(InterpolateBetweenPoints(x, y, {0, 0}, {2, 4}, 0.25));
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 1);
    // Points this close count as one, so y stays 1 instead of 1 + 5e-8.
    EXPECT_TRUE(InterpolateBetweenPoints(x, y, {1, 1}, {1, 1 + 1e-7}, 0.5));
    EXPECT_DOUBLE_EQ(y, 1);
    EXPECT_FALSE(InterpolateBetweenPoints(x, y, {7, 8}, {1, 1}, nan));
    EXPECT_DOUBLE_EQ(x, 7);
    EXPECT_DOUBLE_EQ(y, 8);
}

TEST(Geometry, ColorBrightness)
{
    struct Case { QColor in; int percent; QColor expected; };
    // Positive percentages move towards white, negative ones towards black.
    const Case cases[] = {
        {Qt::black, 50, QColor(128, 128, 128)},
        {Qt::white, -50, QColor(127, 127, 127)},
        {QColor(239, 237, 222), 50, QColor(247, 246, 238)}, // 16.5 rounds to 16
        {QColor(100, 0, 255), 0, QColor(100, 0, 255)},
        {QColor(200, 200, 200), -128, QColor(0, 0, 0)},   // beyond black clamps
        {QColor(10, 10, 10), 127, QColor(255, 255, 255)}, // beyond white clamps
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChangeColorBrightness(c.in, c.percent), c.expected) << c.in.name().toStdString();
}
