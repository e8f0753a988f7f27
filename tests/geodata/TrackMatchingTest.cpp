// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"
#include "geodata/TrackMatching.h"

#include "foundation/GeoCoordinate.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>
#include "common/TestSupport.h"

#include <algorithm>
#include <random>

namespace {


constexpr double Second = 1.0 / 86400;
const TDateTime MatchStart = testsupport::EncodeDateTime(2009, 7, 1, 10, 0, 0, 0);

class TrackMatching : public testing::Test {
protected:
    TGpsTrack *Track(const std::vector<std::pair<int, double>> &secondsAndLatitudes)
    {
        TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, QStringLiteral("t.gpx")));
        for (const auto &[s, lat] : secondsAndLatitudes)
            t->AddPoint(MatchStart + s * Second, lat, 11.5);
        return t;
    }
    // A request in UTC: the image's own offset 0 bypasses every zone rule.
    static TTrackMatchRequest Utc(int seconds, double maxSeconds, bool interpolate = false)
    {
        TTrackMatchRequest r;
        r.PhotoTime = MatchStart + seconds * Second;
        r.ImageOffset = 0;
        r.MaxDiff = maxSeconds * Second;
        r.Interpolate = interpolate;
        return r;
    }

    TGpsTracks FTracks;
};

TEST_F(TrackMatching, MaximumDifferenceIsInclusive)
{
    TGpsTrack *t = Track({{0, 48.0}, {1000, 48.5}});
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        const TGpsTrackTimeIndex index(*t);
        bool zone = false;
        TTrackMatch m;
        EXPECT_TRUE(FindPositionForTime(*t, Utc(60, 60), zone, m, indexed ? &index : nullptr));
        EXPECT_DOUBLE_EQ(m.Latitude, 48.0);
        TTrackMatch refused;
        EXPECT_FALSE(FindPositionForTime(*t, Utc(61, 60), zone, refused, indexed ? &index : nullptr));
        EXPECT_EQ(refused.Point, t->GetPoint(0));
        EXPECT_NEAR(refused.TimeDifference, 61 * Second, 1e-9);
        EXPECT_DOUBLE_EQ(refused.Latitude, NoCoordinate);
    }
}

TEST_F(TrackMatching, FirstOfEquallyNearPointsWins)
{
    // Equally near on both sides, and two points with the same time.
    TGpsTrack *t = Track({{0, 48.0}, {100, 48.1}, {200, 48.2}, {200, 48.3}});
    const TGpsTrackTimeIndex index(*t);
    for (const auto &[seconds, expected] : std::vector<std::pair<int, int>>{{50, 0}, {150, 1}, {200, 2}, {260, 2}}) {
        SCOPED_TRACE(seconds);
        bool zone = false;
        TTrackMatch linear, indexed;
        FindPositionForTime(*t, Utc(seconds, 3600), zone, linear);
        FindPositionForTime(*t, Utc(seconds, 3600), zone, indexed, &index);
        EXPECT_EQ(linear.Point, t->GetPoint(expected));
        EXPECT_EQ(indexed.Point, t->GetPoint(expected));
    }
}

TEST_F(TrackMatching, IndexAgreesWithTheFullScan)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> seconds(0, 5000);
    std::vector<std::pair<int, double>> points;
    for (int i = 0; i < 400; ++i)
        points.emplace_back(seconds(random), 48 + i * 1e-4); // with repeats
    // Unordered, and in time order (an ordered track serves as its own index).
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered);
        if (ordered)
            std::stable_sort(points.begin(), points.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        TGpsTrack *t = Track(points);
        const TGpsTrackTimeIndex index(*t);
        for (int i = 0; i < 2000; ++i) {
            const int s = seconds(random) - 100;
            const bool interpolate = i % 2 == 1;
            bool zone = false;
            TTrackMatch a, b;
            FindPositionForTime(*t, Utc(s, 30, interpolate), zone, a);
            FindPositionForTime(*t, Utc(s, 30, interpolate), zone, b, &index);
            ASSERT_EQ(a.Point, b.Point) << s;
            ASSERT_EQ(a.TimeDifference, b.TimeDifference);
            ASSERT_EQ(a.Latitude, b.Latitude) << s;
        }
    }
}

TEST_F(TrackMatching, Interpolation)
{
    TGpsTrack *t = Track({{0, 48.0}, {100, 49.0}, {200, 50.0}});
    t->GetPoint(0)->Altitude = 100;
    t->GetPoint(1)->Altitude = 200;
    t->GetPoint(0)->SetCourse(350);
    t->GetPoint(1)->SetCourse(10);
    bool zone = false;
    TTrackMatch m;
    ASSERT_TRUE(FindPositionForTime(*t, Utc(25, 60, true), zone, m));
    EXPECT_NEAR(m.Latitude, 48.25, 1e-6);
    EXPECT_NEAR(m.Altitude, 125, 1e-4);
    EXPECT_NEAR(m.PointTime, MatchStart + 25 * Second, 1e-9);
    // The course turns through north, the shorter way.
    ASSERT_TRUE(FindPositionForTime(*t, Utc(50, 60, true), zone, m));
    EXPECT_NEAR(std::min(m.Course, 360 - m.Course), 0, 1e-4);
    // An unset altitude is not blended with a set one.
    ASSERT_TRUE(FindPositionForTime(*t, Utc(150, 60, true), zone, m));
    EXPECT_DOUBLE_EQ(m.Altitude, 200);

    // Later than the last point: its values, at the photo's own time.
    ASSERT_TRUE(FindPositionForTime(*t, Utc(230, 60, true), zone, m));
    EXPECT_DOUBLE_EQ(m.Latitude, 50.0);
    EXPECT_NEAR(m.PointTime, MatchStart + 230 * Second, 1e-9);

    // Two fixes share the last time: the first is the nearest, and a photo
    // after both has no neighbour later in time, so nothing is extrapolated.
    TGpsTrack *same = Track({{0, 40.0}, {100, 41.0}, {100, 42.0}});
    ASSERT_TRUE(FindPositionForTime(*same, Utc(101, 60, true), zone, m));
    EXPECT_EQ(m.Point, same->GetPoint(1));
    EXPECT_NEAR(m.Latitude, 41.0, 1e-9);
}

// Tracks listed out of time order and across 180°: the positions are those
// that `exiftool -geotag` (12.57) wrote for the same tracks and times.
TEST_F(TrackMatching, InterpolationFollowsTimeNotListOrder)
{
    struct Point {
        int Seconds;
        double Latitude, Longitude;
    };
    struct Case {
        const char *Name;
        std::vector<Point> Points;
        int Photo;
        double Latitude, Longitude;
    };
    const std::vector<Point> reversed = {{200, 50.0, 11.5}, {100, 49.0, 11.5}, {0, 48.0, 11.5}};
    const std::vector<Point> oneOut = {{0, 48.0, 11.5}, {200, 50.0, 11.5}, {100, 49.0, 11.5}, {300, 51.0, 11.5}};
    const std::vector<Point> dateline = {{0, -17.0, 179.9}, {100, -17.2, -179.7}};
    const std::vector<Point> datelineBack = {{100, -17.2, -179.7}, {0, -17.0, 179.9}};
    const Case cases[] = {
        {"reversed, near the start", reversed, 7, 48.07, 11.5},
        {"reversed, later", reversed, 133, 49.33, 11.5},
        {"one out of order", oneOut, 117, 49.17, 11.5},
        {"one out of order, after it", oneOut, 241, 50.41, 11.5},
        {"dateline", dateline, 7, -17.014, 179.928},
        {"dateline, at 180", dateline, 25, -17.05, -180},
        {"dateline, past it", dateline, 91, -17.182, -179.736},
        {"dateline, reversed", datelineBack, 91, -17.182, -179.736},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, QStringLiteral("t.gpx")));
        for (const Point &p : c.Points)
            t->AddPoint(MatchStart + p.Seconds * Second, p.Latitude, p.Longitude);
        const TGpsTrackTimeIndex index(*t);
        for (const bool indexed : {false, true}) {
            bool zone = false;
            TTrackMatch m;
            ASSERT_TRUE(FindPositionForTime(*t, Utc(c.Photo, 1800, true), zone, m, indexed ? &index : nullptr));
            EXPECT_NEAR(m.Latitude, c.Latitude, 1e-6);
            EXPECT_NEAR(m.Longitude, c.Longitude, 1e-6);
        }
    }
}

TEST_F(TrackMatching, CorrectionOrder)
{
    // The computer's zone must differ from no correction at all, whatever
    // zone the machine runs in: summer time in Berlin is two hours.
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    TrackZoneOffset = [](const QByteArray &zone, bool, double &offset, TDateTime) {
        if (zone == "Track/Zone")
            offset = 3.0 / 24;
        else if (zone == "Chosen/Zone")
            offset = 5.0 / 24;
        else
            return false;
        return true;
    };
    TGpsTrack *t = Track({{0, 48.0}});
    t->TimeZoneId = "Track/Zone";
    const TDateTime photo = MatchStart + 10 * Second;
    TTrackMatchRequest r;
    r.PhotoTime = photo;
    r.ChosenZoneId = "Chosen/Zone";
    r.UseComputerZone = true;
    r.MaxDiff = 1;

    // The image's own offset comes first and clears the track-zone choice.
    r.ImageOffset = 2.0 / 24;
    bool useTrackZone = true;
    TTrackMatch m;
    FindPositionForTime(*t, r, useTrackZone, m);
    EXPECT_NEAR(m.UtcTime, photo - 2.0 / 24, 1e-9);
    EXPECT_NEAR(m.Offset, -2.0 / 24, 1e-12);
    EXPECT_FALSE(useTrackZone);

    r.ImageOffset = 1000;
    useTrackZone = true;
    FindPositionForTime(*t, r, useTrackZone, m);
    EXPECT_NEAR(m.UtcTime, photo - 3.0 / 24, 1e-9);
    EXPECT_TRUE(m.UsedTrackZone);
    EXPECT_EQ(m.ZoneIdUsed, "Track/Zone");

    useTrackZone = false;
    FindPositionForTime(*t, r, useTrackZone, m);
    EXPECT_NEAR(m.UtcTime, photo - 2.0 / 24, 1e-9);
    EXPECT_FALSE(m.UsedTrackZone);

    r.UseComputerZone = false;
    FindPositionForTime(*t, r, useTrackZone, m);
    EXPECT_NEAR(m.UtcTime, photo - 5.0 / 24, 1e-9);
    EXPECT_NEAR(m.Offset, -5.0 / 24, 1e-12);
    EXPECT_TRUE(m.ZoneIdUsed.isEmpty());

    // An unknown zone leaves the time uncorrected.
    r.ChosenZoneId = "No/Zone";
    FindPositionForTime(*t, r, useTrackZone, m);
    EXPECT_NEAR(m.UtcTime, photo, 1e-9);
    EXPECT_DOUBLE_EQ(m.Offset, 1000);
    TrackZoneOffset = nullptr;
}

TEST_F(TrackMatching, TrackZoneIsAskedOncePerTrack)
{
    const auto savedLookUp = TrackTimeZoneFromWeb;
    int asked = 0;
    TrackTimeZoneFromWeb = [&](bool, TDateTime, double latitude, double) {
        ++asked;
        return latitude > 0 ? QByteArray("Track/Zone") : QByteArray();
    };
    TrackZoneOffset = [](const QByteArray &zone, bool, double &offset, TDateTime) {
        offset = 3.0 / 24;
        return zone == "Track/Zone";
    };
    TGpsTrack *t = Track({{0, 48.0}});
    TTrackMatchRequest r = Utc(0, 60);
    r.ImageOffset = 1000;
    for (int i = 0; i < 2; ++i) {
        bool useTrackZone = true;
        TTrackMatch m;
        FindPositionForTime(*t, r, useTrackZone, m);
        EXPECT_TRUE(m.UsedTrackZone);
        EXPECT_NEAR(m.UtcTime, r.PhotoTime - 3.0 / 24, 1e-9);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(t->TimeZoneAsked);

    // A failed look-up leaves the zone empty: the next rule applies.
    TGpsTrack *south = Track({{0, -33.0}});
    bool useTrackZone = true;
    TTrackMatch m;
    FindPositionForTime(*south, r, useTrackZone, m);
    EXPECT_FALSE(m.UsedTrackZone);
    EXPECT_TRUE(south->TimeZoneAsked);
    EXPECT_EQ(asked, 2);
    TrackTimeZoneFromWeb = savedLookUp;
    TrackZoneOffset = nullptr;
}

TEST_F(TrackMatching, BestAcceptingTrack)
{
    Track({{3, 48.0}});
    Track({{-1, 49.0}});
    Track({{100, 50.0}, {200, 50.5}}); // nearest to nothing
    bool zone = false;
    TTrackMatch m;
    TGpsMatchIndexes indexes;
    EXPECT_EQ(FindPositionForTime(FTracks, Utc(0, 60), zone, m, &indexes), 1);
    EXPECT_DOUBLE_EQ(m.Latitude, 49.0);

    Track({{0, 51.0}});
    Track({{0, 52.0}});
    EXPECT_EQ(FindPositionForTime(FTracks, Utc(0, 60), zone, m), 3);

    // None accepts: -1, while the nearest point is still described.
    EXPECT_EQ(FindPositionForTime(FTracks, Utc(400, 60), zone, m), -1);
    EXPECT_DOUBLE_EQ(m.Latitude, NoCoordinate);
    EXPECT_NEAR(m.TimeDifference, 200 * Second, 1e-9);
    ASSERT_NE(m.Point, nullptr);
    EXPECT_DOUBLE_EQ(m.Point->Latitude, 50.5);
}

TEST_F(TrackMatching, NearestPointIgnoresHiddenWaypoints)
{
    TGpsTrack *line = Track({{0, 48.0}, {100, 48.01}});
    TGpsTrack *waypoints = Track({{0, 48.02}});
    waypoints->IsWaypointTrack = true;
    waypoints->GetPoint(0)->MarkChecked(false);
    double distance = 0;
    TDateTime time = 0;
    TGpsTrackItem *p = FindNearestPoint(FTracks, 48.0199, 11.5, false, distance, time);
    EXPECT_EQ(p, line->GetPoint(1));
    // Beyond the end of the line: the last point's own time and distance.
    EXPECT_NEAR(time, MatchStart + 100 * Second, 1e-9);
    EXPECT_NEAR(distance, GetDistanceInMeters(true, 48.0199, 11.5, 48.01, 11.5), 1e-6);

    // Between two points: the time along the segment.
    p = FindNearestPoint(FTracks, 48.0075, 11.5001, false, distance, time);
    EXPECT_EQ(p, line->GetPoint(1));
    EXPECT_NEAR(time, MatchStart + 75 * Second, 1e-4 * Second * 100);

    // A shown waypoint behind the hidden one is still found.
    TGpsTrackItem *shown = waypoints->AddPoint(MatchStart + 200 * Second, 48.026, 11.5);
    shown->MarkChecked(true);
    p = FindNearestPoint(FTracks, 48.0199, 11.5, false, distance, time);
    EXPECT_EQ(p, shown);
}

TEST(GpsSyncItems, RowsAndGroups)
{
    TGpsSyncItems items;
    auto row = [](const char *file, const char *track, int seconds, bool assigned) {
        TGpsSyncItem r;
        r.FileName = QString::fromLatin1(file);
        r.TrackFileName = QStringLiteral("/t/a.gpx");
        r.TrackName = QString::fromLatin1(track);
        r.UtcTime = MatchStart + seconds * Second;
        r.Assigned = assigned;
        return r;
    };
    items.Add(row("3.jpg", "B", 30, true));
    items.Add(row("1.jpg", "A", 10, true));
    items.Add(row("2.jpg", "A", 20, false));
    items.Add(row("1.JPG", "A", 5, true)); // replaces the row of 1.jpg
    ASSERT_EQ(items.GetCount(), 3);
    EXPECT_EQ(items.GetGroupItem(0, 0)->FileName, "1.JPG");
    EXPECT_EQ(items.GetGroupItem(1, 0)->FileName, "3.jpg");
    EXPECT_EQ(items.GetAssignedCount(), 2);
    ASSERT_EQ(items.GetGroupCount(), 2);
    EXPECT_EQ(items.GetGroupItemCount(0), 2);
    EXPECT_EQ(items.GetGroupItemCount(5), 0);
    EXPECT_EQ(items.GetGroupItem(0, 1)->FileName, "2.jpg");
    EXPECT_EQ(items.GetGroupItem(1, 1), nullptr);
    EXPECT_TRUE(items.GroupHasUnassigned(0));
    EXPECT_FALSE(items.GroupHasUnassigned(1));
    // Groups follow later rows and a clearing.
    items.Add(row("4.jpg", "C", 40, false));
    ASSERT_EQ(items.GetGroupCount(), 3);
    EXPECT_EQ(items.GetGroupItem(2, 0)->FileName, "4.jpg");
    EXPECT_TRUE(items.GroupHasUnassigned(2));
    items.Clear();
    EXPECT_EQ(items.GetGroupCount(), 0);
    EXPECT_EQ(items.GetGroupItem(0, 0), nullptr);
}

// Rows keep the order of a plain sorted insertion whatever the order of
// the images: earlier rows of an image (any case) are replaced, and a row
// goes after those within a millisecond of it.
TEST(GpsSyncItems, OrderMatchesSortedInsertion)
{
    std::mt19937 random(7);
    std::vector<std::pair<QString, TDateTime>> expected; // file, UtcTime
    TGpsSyncItems items;
    const double steps[] = {0, 0.4, 0.9, 1.5, 30, 60}; // milliseconds
    for (int n = 0; n < 400; ++n) {
        TGpsSyncItem r;
        const int file = int(random() % 50);
        r.FileName = (random() % 2 ? QStringLiteral("IMG%1.JPG") : QStringLiteral("img%1.jpg")).arg(file);
        r.UtcTime = MatchStart + double(random() % 20) * Second + steps[random() % 6] * platform::OneMillisecond;
        if (n == 200) {
            items.Clear();
            expected.clear();
        }
        items.Add(r);
        std::erase_if(expected, [&](const auto &e) { return e.first.compare(r.FileName, Qt::CaseInsensitive) == 0; });
        const auto at = std::find_if(expected.begin(), expected.end(), [&](const auto &e) {
            return e.second > r.UtcTime + platform::OneMillisecond;
        });
        expected.insert(at, {r.FileName, r.UtcTime});
        ASSERT_EQ(items.GetCount(), int(expected.size()));
    }
    // Every row is of the one track with no name: the group lists them all.
    ASSERT_EQ(items.GetGroupItemCount(0), items.GetCount());
    for (int i = 0; i < items.GetCount(); ++i) {
        EXPECT_EQ(items.GetGroupItem(0, i)->FileName, expected[size_t(i)].first) << i;
        EXPECT_EQ(items.GetGroupItem(0, i)->UtcTime, expected[size_t(i)].second) << i;
    }
}

} // namespace
