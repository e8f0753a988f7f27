// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/DouglasPeucker.h"
#include "geodata/GpsTracks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<TDouglasPeuckerPoint> Line(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<TDouglasPeuckerPoint> v;
    for (auto [x, y] : xy)
        v.push_back({x, y, 0, false});
    return v;
}

std::vector<bool> Marks(const std::vector<TDouglasPeuckerPoint> &v)
{
    std::vector<bool> m;
    for (const auto &p : v)
        m.push_back(p.Keep);
    return m;
}

} // namespace

TEST(DouglasPeucker, EndsAlwaysKeptAndStraightLinesReduced)
{
    std::vector<TDouglasPeuckerPoint> out;
    EXPECT_EQ(DouglasPeuckerReduce(Line({{0, 0}}), 1, out), 0);
    EXPECT_EQ(DouglasPeuckerReduce(Line({{0, 0}, {1, 1}}), 1, out), 2);

    std::vector<TDouglasPeuckerPoint> straight;
    for (int i = 0; i < 100; ++i)
        straight.push_back({i * 0.01, i * 0.02, 0, false});
    EXPECT_EQ(DouglasPeuckerReduce(straight, 1e-9, out), 2);
    EXPECT_TRUE(out.front().Keep);
    EXPECT_TRUE(out.back().Keep);
}

TEST(DouglasPeucker, TheToleranceIsAStrictBoundAndTiesGoToTheFirst)
{
    std::vector<TDouglasPeuckerPoint> out;
    // The middle point lies exactly 0.5 from the line.
    EXPECT_EQ(DouglasPeuckerReduce(Line({{0, 0}, {1, 0.5}, {2, 0}}), 0.5, out), 2);
    EXPECT_EQ(DouglasPeuckerReduce(Line({{0, 0}, {1, 0.5}, {2, 0}}), 0.49, out), 3);

    // Two points equally far from the line: the first is chosen, and the
    // second then lies on the new segment's line within tolerance.
    DouglasPeuckerReduce(Line({{0, 0}, {1, 1}, {2, 1}, {3, 0}}), 0.9, out);
    EXPECT_EQ(Marks(out), (std::vector<bool>{true, true, false, true}));

    // A closed loop measures every point against the start.
    DouglasPeuckerReduce(Line({{0, 0}, {1, 0}, {2, 0}, {0, 0}}), 1.5, out);
    EXPECT_EQ(Marks(out), (std::vector<bool>{true, false, true, true}));
}

TEST(DouglasPeucker, TrackSimplificationMarksPointsAndGrowsToTheLimit)
{
    TGpsTrack single(nullptr, QString());
    single.AddPoint(0, 48, 11);
    single.Simplify(0.1);
    EXPECT_EQ(single.KeptCount, 1);
    EXPECT_TRUE(single.GetPoint(0)->IsChecked());
    EXPECT_TRUE(single.Simplified);

    // 2000 points on a sine: kept below 2500 at the first tolerance.
    TGpsTrack small(nullptr, QString());
    for (int i = 0; i < 2000; ++i)
        small.AddPoint(0, 48 + std::sin(i * 0.3), 11 + i * 0.001);
    small.SimplifyToLimit(2500);
    const int firstPass = small.KeptCount;
    EXPECT_LT(firstPass, 2500);
    small.Simplify(0.0001);
    EXPECT_EQ(small.KeptCount, firstPass);

    // A zig-zag of 0.6° amplitude keeps too many points at every tolerance up
    // to 0.5°; the last pass, 0.4096°, stays in force.
    TGpsTrack zig(nullptr, QString());
    for (int i = 0; i < 5000; ++i)
        zig.AddPoint(0, 40 + ((i % 2) ? 0.6 : 0.0), -179 + i * 0.07);
    zig.SimplifyToLimit(2500);
    const int lastPass = zig.KeptCount;
    EXPECT_GE(lastPass, 2500);
    zig.Simplify(0.4096);
    EXPECT_EQ(zig.KeptCount, lastPass);
    zig.Simplify(0.8192);
    EXPECT_NE(zig.KeptCount, lastPass);
}
