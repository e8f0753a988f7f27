// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsRules.h"

#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

// Exercises the settings rules as plain functions: callers pass in a list, a number or an
// extension and check what comes back, with no settings object or file involved. The list
// functions change the caller's list in place, so each step of a list test depends on the order
// left by the steps before it. The remaining tests run tables of inputs, including values outside
// the accepted range. The code page fallback is compared with what the platform reports, so it
// holds for whatever page is set.
TEST(SettingsRules, FolderFavoritesSortedWithoutRepeats)
{
    QStringList favorites;
    AddFolderFavorite(favorites, "/photos/zoo/");
    AddFolderFavorite(favorites, "/photos/Alps");
    AddFolderFavorite(favorites, "/photos/beach");
    AddFolderFavorite(favorites, "/photos/zoo"); // already there, by its trailing "/"
    // The root keeps its slash although other folders lose a trailing one; trimming it would leave
    // an empty entry.
    AddFolderFavorite(favorites, "/");
    EXPECT_EQ(favorites, (QStringList{"/", "/photos/Alps", "/photos/beach", "/photos/zoo"}));
    EXPECT_TRUE(IsFolderFavorite(favorites, "/photos/beach/"));
    // Folders that differ by letter case are different folders here.
    EXPECT_FALSE(IsFolderFavorite(favorites, "/photos/alps"));
    // Removing a folder that is not in the list leaves the list alone, hence still four entries.
    RemoveFolderFavorite(favorites, "/photos/alps");
    EXPECT_EQ(favorites.size(), 4);
    RemoveFolderFavorite(favorites, "/photos/Alps/");
    EXPECT_EQ(favorites, (QStringList{"/", "/photos/beach", "/photos/zoo"}));
    EXPECT_EQ(GetListEntry(favorites, 2), "/photos/zoo");
    // An index past the end or below zero gives an empty string instead of failing.
    EXPECT_EQ(GetListEntry(favorites, 3), QString());
    EXPECT_EQ(GetListEntry(favorites, -1), QString());
}

TEST(SettingsRules, RecentTrackFilesNewestFirstAtMostFifteen)
{
    QStringList files;
    // Each file goes in at the top, so after the loop 15.gpx is first and 1.gpx last.
    for (int i = 1; i <= 15; ++i)
        AddRecentTrackFile(files, QStringLiteral("/gps/%1.gpx").arg(i));
    EXPECT_EQ(files.size(), 15);
    AddRecentTrackFile(files, "/gps/3.gpx"); // moves to the top, nothing dropped
    ASSERT_EQ(files.size(), 15);
    EXPECT_EQ(files.first(), "/gps/3.gpx");
    EXPECT_EQ(files.count("/gps/3.gpx"), 1);
    // The order before this call is 3, 15, 14 down to 4, then 2, 1; the new file pushes out 1 and
    // leaves 2 at the end.
    AddRecentTrackFile(files, "/gps/16.gpx"); // the sixteenth drops the oldest
    EXPECT_EQ(files.size(), 15);
    EXPECT_EQ(files.first(), "/gps/16.gpx");
    EXPECT_FALSE(files.contains("/gps/1.gpx"));
    EXPECT_EQ(files.last(), "/gps/2.gpx");
}

TEST(SettingsRules, RecentIptcCodepages)
{
    QList<int> codepages;
    // An index with no entry falls back to the system code page, for an empty list here and for
    // index 4 of four entries below.
    EXPECT_EQ(GetRecentIptcCodepage(codepages, 0), platform::systemAnsiCodePage());
    for (int cp : {1252, 1250, 65001, 1251})
        AddRecentIptcCodepage(codepages, cp);
    // The loop left 1251, 65001, 1250, 1252; adding 1250 again takes it from third place to first.
    AddRecentIptcCodepage(codepages, 1250); // to the top without growing
    EXPECT_EQ(codepages, (QList<int>{1250, 1251, 65001, 1252}));
    AddRecentIptcCodepage(codepages, 437); // a fifth drops the oldest
    EXPECT_EQ(codepages, (QList<int>{437, 1250, 1251, 65001}));
    EXPECT_EQ(GetRecentIptcCodepage(codepages, 3), 65001);
    EXPECT_EQ(GetRecentIptcCodepage(codepages, 4), platform::systemAnsiCodePage());
}

TEST(SettingsRules, CircleRadiusColourAndOpacity)
{
    struct Case
    {
        TLengthUnit unit;
        int stored;
        int expected;
    };
    // Metric values pass through unchanged. Imperial ones are matched, not scaled: 1000 gives
    // 1609, while 500 has no match of its own and gives 15, just as 0 does.
    const Case cases[] = {
        {luMetric, 500, 500},      {luMetric, 1000, 1000},       {luImperial, 100, 152},
        {luImperial, 1000, 1609},  {luImperial, 10000, 16093},   {luImperial, 100000, 160934},
        {luImperial, 500, 15},     {luImperial, 0, 15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetAutoCirclesMaxRadius(c.unit, c.stored), c.expected) << c.unit << " " << c.stored;

    EXPECT_EQ(GetFavoriteCircleColor(true), QColor(128, 255, 0));
    EXPECT_EQ(GetFavoriteCircleColor(false), QColor(0, 128, 255));
    // Opacity is held within 20 to 100.
    EXPECT_EQ(ClampTrackOpacity(5), 20);
    EXPECT_EQ(ClampTrackOpacity(150), 100);
    EXPECT_EQ(ClampTrackOpacity(55), 55);
}

TEST(SettingsRules, SupportedFormatsAndTheirOptionSets)
{
    const std::vector<TFileFormat> formats = CreateSupportedFormats();
    EXPECT_EQ(formats.size(), 19u);
    struct Case
    {
        const char *extension;
        bool any;
        bool notRaw;
        bool raw;
    };
    // The last argument of IsFileFormat selects the group: 0 takes any offered format, 1 those
    // that are not RAW, 2 the RAW ones. Letter case is ignored, and an empty extension matches
    // nothing.
    const Case cases[] = {
        {"jpg", true, true, false}, {"JPEG", true, true, false}, {"tif", true, true, false},
        {"nef", true, false, true}, {"Rw2", true, false, true},  {"rwl", true, false, true},
        {"raf", false, false, false}, {"png", false, false, false}, {"", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(IsFileFormat(formats, c.extension, 0), c.any);
        EXPECT_EQ(IsFileFormat(formats, c.extension, 1), c.notRaw);
        EXPECT_EQ(IsFileFormat(formats, c.extension, 2), c.raw);
    }

    const std::vector<TFileFormatOptions> options = CreateFileFormatOptions();
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.front().GetKey(), "Jpeg");
    // Position counts as well as content here, since the sets are reached by index.
    EXPECT_EQ(options[6].GetKey(), "RawLeica");
    EXPECT_EQ(options.back().GetKey(), "RawPanasonic");
    // A RAW format the list does not offer still has its save options.
    EXPECT_EQ(FindFileFormatOptions(options, "/photos/DSCF0001.raf").GetKey(), "RawFuji");
    EXPECT_EQ(FindFileFormatOptions(options, "/photos/IMG_1.JPG").GetKey(), "Jpeg");
    // Caught by hand because the message is checked too, not just the exception type; reaching the
    // line after the call is itself a failure.
    try {
        (void)FindFileFormatOptions(options, "/photos/scan.png");
        ADD_FAILURE() << "no assertion";
    } catch (const TImageDataAssertion &e) {
        EXPECT_NE(std::string(e.what()).find("Asking for option of unknown file format: "), std::string::npos)
            << e.what();
    }
}
