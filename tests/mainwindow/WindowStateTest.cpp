// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/WindowState.h"

#include <gtest/gtest.h>

namespace {

// Checks how window state travels to and from ini keys: StoreWindowState turns a TWindowViewState
// into a list of section, key and value writes, and PlacementToKeys with PlacementFromKeys carries
// a window frame to strings and back. No window or file is involved; the cases start from a fresh
// state, set a field or two and look at what comes out. valueOf picks the first write with exactly
// the given section and key and gives nullopt when there is none, which lets a test tell a key
// left alone from a key written with some value.
std::optional<QVariant> valueOf(const QList<TIniWrite> &writes, const QString &section, const QString &key)
{
    for (const TIniWrite &w : writes)
        if (w.Section == section && w.Key == key)
            return w.Value;
    return std::nullopt;
}

} // namespace

TEST(StoreWindowState, KeysLeftUnchangedWhenNothingTellsTheirValue)
{
    TWindowViewState state;
    auto writes = StoreWindowState(state);
    EXPECT_FALSE(valueOf(writes, "Map", "MapLastLatitude"));
    EXPECT_FALSE(valueOf(writes, "Map", "MapLastLongitude"));
    EXPECT_FALSE(valueOf(writes, "ImageInfo", "CoordinateFormat"));
    state.MapCenter = std::pair{48.5, -7.25};
    // The stored number is the zero-based place of the checked format, so a third flag set gives
    // 2.
    state.InfoCoordinateFormat = {false, false, true};
    writes = StoreWindowState(state);
    EXPECT_EQ(valueOf(writes, "Map", "MapLastLatitude"), QVariant(48.5));
    EXPECT_EQ(valueOf(writes, "Map", "MapLastLongitude"), QVariant(-7.25));
    EXPECT_EQ(valueOf(writes, "ImageInfo", "CoordinateFormat"), QVariant(2));
}

TEST(StoreWindowState, CheckedActionsBecomeNumbers)
{
    struct Case {
        const char *Name;
        std::function<void(TWindowViewState &)> Set;
        const char *Section, *Key;
        QVariant Value;
    };
    // Where several info fields are set the lowest index wins: 1 and 4 give 1. With nothing set a
    // fallback number is still written, such as 5 for Fields. DirectionSize does not simply store
    // its index: entry 0 gives 5, entry 1 gives 0 and entry 4 gives 4. Searches get zero-based
    // two-digit key names, so "b", the second one, lands in 01_MRUSearch.
    const Case cases[] = {
        {"no field set", [](auto &) {}, "ImageInfo", "Fields", 5},
        {"exif fields", [](auto &s) { s.InfoFields[2] = true; }, "ImageInfo", "Fields", 2},
        {"first of two", [](auto &s) { s.InfoFields[1] = s.InfoFields[4] = true; }, "ImageInfo", "Fields", 1},
        {"group by category", [](auto &) {}, "ImageInfo", "GroupMode", 3},
        {"group general", [](auto &s) { s.InfoGroupBy[1] = true; }, "ImageInfo", "GroupMode", 1},
        {"tag decimal", [](auto &) {}, "ImageInfo", "TagFormat", 2},
        {"tag hex", [](auto &s) { s.InfoTagFormat[1] = true; }, "ImageInfo", "TagFormat", 1},
        {"zoom auto", [](auto &s) { s.TracksMaxZoomText = "Auto"; }, "Tracks", "MaxZoomLevel", -1},
        {"zoom 15", [](auto &s) { s.TracksMaxZoomText = "15"; }, "Tracks", "MaxZoomLevel", 15},
        {"direction none", [](auto &) {}, "Map", "MapDirectionSize", 1},
        {"direction to map", [](auto &s) { s.DirectionSize[0] = true; }, "Map", "MapDirectionSize", 5},
        {"direction 1", [](auto &s) { s.DirectionSize[1] = true; }, "Map", "MapDirectionSize", 0},
        {"direction 20", [](auto &s) { s.DirectionSize[4] = true; }, "Map", "MapDirectionSize", 4},
        {"thumbnails", [](auto &s) { s.Thumbnails = true; }, "Files", "ViewMode", 1},
        {"position marker written", [](auto &s) { s.MapShowPositionMarker = true; }, "Map", "ShowPositionMarker",
         true},
        {"search history", [](auto &s) { s.MapSearches = {"a", "b"}; }, "Map", "01_MRUSearch", "b"},
    };
    for (const Case &c : cases) {
        TWindowViewState state;
        c.Set(state);
        // A key that was not written yields nullopt, which equals no QVariant, so a missing write
        // fails here too.
        EXPECT_EQ(valueOf(StoreWindowState(state), c.Section, c.Key), c.Value) << c.Name;
    }
}

TEST(WindowPlacement, KeysRoundTripAndOffScreenFramesComeBack)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    TWindowPlacement placed{QRect(100, 50, 800, 600), true, false, 144};
    const auto keys = PlacementToKeys(placed);
    // The right and bottom edges are exclusive: 100 + 800 = 900 and 50 + 600 = 650, one more than
    // QRect::right() and bottom() return.
    EXPECT_EQ(keys.value("NormPos"), "100,50,900,650");
    EXPECT_EQ(keys.value("ShowCmd"), "3");
    const auto back = PlacementFromKeys(keys, screens);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Normal, placed.Normal);
    EXPECT_TRUE(back->Maximized);
    EXPECT_EQ(back->PixelsPerInch, 144);

    struct Case {
        const char *Name;
        QRect Frame;
        QRect Expected;
    };
    // A frame that touches no screen is centred on the first one: (1920 - 800) / 2 = 560 and (1080
    // - 600) / 2 = 240. One that is also too large is cut to that screen's size first.
    const Case cases[] = {
        {"second screen", QRect(2000, 100, 800, 600), QRect(2000, 100, 800, 600)},
        {"right of all", QRect(4000, 100, 800, 600), QRect(560, 240, 800, 600)},
        {"above", QRect(100, -2000, 800, 600), QRect(560, 240, 800, 600)},
        {"larger than screen", QRect(-5000, 0, 3000, 2000), QRect(0, 0, 1920, 1080)},
    };
    for (const Case &c : cases) {
        const auto p = PlacementFromKeys(PlacementToKeys({c.Frame, false, false, 96}), screens);
        ASSERT_TRUE(p) << c.Name;
        EXPECT_EQ(p->Normal, c.Expected) << c.Name;
    }
    EXPECT_FALSE(PlacementFromKeys({{"NormPos", "1,2,x,4"}}, screens));
    EXPECT_FALSE(PlacementFromKeys({}, screens));
    // Here the right edge lies left of the left edge, a width of 5 - 10 = -5. Like text that is no
    // number and a missing key, it yields no placement at all rather than a made-up frame.
    EXPECT_FALSE(PlacementFromKeys({{"NormPos", "10,10,5,5"}}, screens));
}
