// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SyncGpsRules.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the rules that turn a typed clock offset into a fraction of a day and back, and the texts
// built from such values. A panel holds days, hours, minutes and seconds, and the first table runs
// each row in both directions so that the forms must agree. The later tests cover the wording of
// offsets, of the sync result and of one image's correction, and then the time zone choice. The
// tests share no state.
TEST(SyncGpsRules, PanelsNormaliseAndReadBack)
{
    struct Case {
        TOffsetPanel Typed, Normalised;
        double Days;
    } cases[] = {
        {{0, 0, 0, 90}, {0, 0, 1, 30}, 90 / 86400.0},
        {{0, -1, -30, 0}, {0, -1, -30, 0}, -0.0625},
        {{0, 25, 0, 0}, {1, 1, 0, 0}, 25 / 24.0},
        {{0, 0, -61, -61}, {0, -1, -2, -1}, -(3721 / 86400.0)},
        {{2, 0, 0, 0}, {2, 0, 0, 0}, 2},
    };
    for (const Case &c : cases) {
        // Parts beyond their range carry over: -61 minutes and -61 seconds are -3721 s, which
        // becomes -1 h, -2 min and -1 s, each non-zero part negative.
        EXPECT_EQ(NormalizePanel(c.Typed), c.Normalised);
        EXPECT_NEAR(PanelOffset(c.Typed), c.Days, 1e-9);
        EXPECT_NEAR(PanelOffset(c.Normalised), c.Days, 1e-9);
        // Written back, the panel shows the normalised parts.
        EXPECT_EQ(PanelOfOffset(c.Days), c.Normalised);
    }
}

TEST(SyncGpsRules, OffsetTexts)
{
    struct Case {
        double Days;
        const char *Offset, *Sync;
    } cases[] = {
        {0, "", "-"},
        {90 / 86400.0, "0:01:30 Hours", "+0:01:30"},
        {-0.0625, "-1:30 Hours", "-1:30"},
        {-1.5, "-1 Day 12 Hours", "-1 Days 12"},
        {2, "2 Days", "+2 Days 0"},
        {-1 / 24.0, "-1 Hours", "-1"},
    };
    // FormatOffset gives no plus sign and uses the singular "Day", while FormatSyncOffset signs
    // both ways, drops "Hours" and keeps "Days" even for one.
    for (const Case &c : cases) {
        EXPECT_EQ(FormatOffset(c.Days), c.Offset) << c.Days;
        EXPECT_EQ(FormatSyncOffset(c.Days), c.Sync) << c.Days;
    }
    EXPECT_EQ(FormatSignedOffset(1 / 24.0), "+1 Hours");
    EXPECT_EQ(FormatSignedOffset(-1 / 24.0), "-1 Hours");
}

TEST(SyncGpsRules, SummaryAndReportTexts)
{
    EXPECT_EQ(SyncSummaryText(2, 3),
              "GPS data has been found only for 2 of 3 images.\r\n\r\nWould you like to continue with this result?");
    EXPECT_EQ(SyncSummaryText(0, 3),
              "No GPS data has been found for any of the 3 images: the tracks do not cover the times they were "
              "taken.\r\n\r\nCheck the camera clock's time offset and time zone, allow a larger time difference, "
              "or choose the track recorded when the photos were taken.\r\n\r\nWould you like to try again?");
    EXPECT_EQ(SyncSummaryText(3, 3),
              "GPS data has been found for all 3 images.\r\n\r\nWould you like to continue with this result?");

    TGpsSyncItem row;
    row.Offset = -1 / 24.0; // UTC+01:00 subtracted
    row.UseTrackZone = true;
    row.UsedTrackZone = false;
    // The zone lookup failed, so the offset of -1 hour stands in and appears in the inner
    // brackets.
    EXPECT_EQ(SyncCorrectionText(row), "-1 (failed (-1),-)");
    row.UsedTrackZone = true;
    row.Shift = 90 / 86400.0;
    // The total is the sum of both parts: -3600 s + 90 s = -3510 s, or -0:58:30.
    EXPECT_EQ(SyncCorrectionText(row), "-0:58:30 (-1,+0:01:30)");
    row.Offset = 1000;
    row.UseTrackZone = true;
    row.UsedTrackZone = false;
    // With 1000 the offset is left out of the sum, so only the shift counts and "failed" names no
    // substitute.
    EXPECT_EQ(SyncCorrectionText(row), "+0:01:30 (failed,+0:01:30)");
}

TEST(SyncGpsRules, ZoneSelectionFallsBackToDublin)
{
    const QStringList zones{"Europe/Berlin", "Europe/Dublin", "America/New_York"};
    EXPECT_EQ(SelectTimeZoneIndex(zones, "america/new_york"), 2);
    // An unknown zone selects Dublin's position in the list.
    EXPECT_EQ(SelectTimeZoneIndex(zones, "Mars/Olympus"), 1);
    EXPECT_EQ(SelectTimeZoneIndex(zones, ""), 1);
    // Without Dublin in the list there is no fallback, so the result is -1.
    EXPECT_EQ(SelectTimeZoneIndex({"Europe/Berlin"}, "x"), -1);
}
