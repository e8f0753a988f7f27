// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"
#include "geodata/GpxReader.h"
#include "geodata/TrackCache.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Moments are counted in days, so the tests add a fraction of a second as a fraction of 86400:
// 0.345 s after this value is written + 0.345 / 86400. The milliseconds passed here are 0, which
// leaves the whole second as the base.
TDateTime At(int y, int m, int d, int h, int n, int s)
{
    return testsupport::EncodeDateTime(y, m, d, h, n, s, 0);
}

// Reads GPX/TCX bytes through a file into a fresh collection.
class GpxFixture : public testing::Test {
protected:
    // The track joins the collection before it loads, and the collection owns it from then on. The
    // returned pointer is borrowed and stands for the track the caller made; further tracks that
    // the same file yields are found by path through FileTracks.
    TGpsTrack *Load(const QByteArray &bytes, const QString &name = QStringLiteral("t.gpx"))
    {
        const QString path = FDir.filePath(name);
        testsupport::writeFile(path, bytes);
        auto t = std::make_unique<TGpsTrack>(&FTracks, path);
        // Taken before the move, because the unique_ptr is null once the collection has the track.
        TGpsTrack *track = t.get();
        FTracks.AppendTrack(std::move(t));
        track->LoadFromGpxFile(path);
        return track;
    }
    // The file's tracks in collection order (the first track first).
    std::vector<TGpsTrack *> FileTracks(const QString &name = QStringLiteral("t.gpx"))
    {
        std::vector<TGpsTrack *> list;
        FTracks.GetFileTracks(FDir.filePath(name), list);
        return list;
    }

    // Declared before the collection, so it is destroyed after it: the files outlast the tracks
    // that were read from them.
    QTemporaryDir FDir;
    TGpsTracks FTracks;
};

// The macro must expand to a string literal, as it is joined to the path at compile time. The
// trailing slash matters, since WriteSeed appends the bare file name.
const char *const SeedDir = LODESTAMP_BINARY_DIR "/fuzz-corpus/gpx/";

// Reads GPX bytes from memory into a new track of the collection.
TGpsTrack *ReadBytes(TGpsTracks &tracks, const QByteArray &bytes)
{
    // The name serves as a label here: the content comes from the callback below and not from a
    // file on disk.
    TGpsTrack *t = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, "x.gpx"));
    // The reader gets a function that opens the source, not an open device. Each call builds a new
    // buffer that stands at the first byte, so a repeated reading starts from the beginning. The
    // bytes are captured by reference and have to live until the call returns.
    ReadGpxSource(*t, [&]() -> std::unique_ptr<QIODevice> {
        auto b = std::make_unique<QBuffer>();
        b->setData(bytes);
        b->open(QIODevice::ReadOnly);
        return b;
    });
    return t;
}

// Keeps a copy of a test's document in the corpus directory of the build tree. The tests call it
// as a side effect and check nothing about the written file.
void WriteSeed(const char *name, const QByteArray &bytes)
{
    testsupport::writeFile(QString::fromUtf8(SeedDir) + QString::fromUtf8(name), bytes);
}

} // namespace

TEST(GpxTime, LayoutsByCharacterPosition)
{
    // An offset is taken off to reach UTC. 10:11:12+02:00 gives 08:11:12, 10:11:12.250-0530 gives
    // 15:41:12.25, and 01:11:12+03 falls back over midnight to 22:11:12 on 30 June. An offset of
    // 25 hours is ignored and the time kept, while a month 13 or a date without a time of day
    // gives 0, the value for no time.
    struct Case {
        const char *text;
        TDateTime expected;
    } cases[] = {
        {"2009-07-01T10:11:12.345Z", At(2009, 7, 1, 10, 11, 12) + 0.345 / 86400},
        {"2009-07-01T10:11:12.5", At(2009, 7, 1, 10, 11, 12) + 0.5 / 86400},
        {"2009-07-01T10:11:12+02:00", At(2009, 7, 1, 8, 11, 12)},
        {"2009-07-01T10:11:12.250-0530", At(2009, 7, 1, 15, 41, 12) + 0.25 / 86400},
        {"2009-07-01T01:11:12+03", At(2009, 6, 30, 22, 11, 12)},
        {"2009-07-01T10:11:12 garbage", At(2009, 7, 1, 10, 11, 12)},
        {"2009-07-01T10:11:12+25:00", At(2009, 7, 1, 10, 11, 12)}, // no offset
        {"07/01/2009 01:11:12 PM", At(2009, 7, 1, 13, 11, 12)},
        {"07/01/2009 12:30:00 AM", At(2009, 7, 1, 12, 30, 0)},
        {"07/01/2009 12:30:00 PM", At(2009, 7, 1, 12, 30, 0)},
        {"07/01/2009 01:11:12 pm", At(2009, 7, 1, 1, 11, 12)},
        {"2009-13-01T00:00:00Z", 0},
        {"", 0},
        {"garbage", 0},
        {"2009-07-01", 0}, // a day, not a moment
        {" 2009-07-01 ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(ReadGpxTime(c.text), c.expected, 1e-10); // within 10 µs
    }
    // The slash layout with AM or PM belongs to the GPX reader; the TCX reader answers 0 to the
    // same text that gives 13:11:12 above.
    EXPECT_EQ(ReadTcxTime("07/01/2009 01:11:12 PM"), 0);
    EXPECT_DOUBLE_EQ(ReadTcxTime("2009-07-01T10:11:12Z"), At(2009, 7, 1, 10, 11, 12));
    EXPECT_DOUBLE_EQ(ReadTcxTime("2009-07-01T10:11:12.000+02:00"), At(2009, 7, 1, 8, 11, 12));
}

// Times read one after another, as the points of a track are, come out as
// each read alone: the day carried over from one to the next is the same
// day, and an invalid date or time is refused whatever came before.
TEST(GpxTime, TimesInARowReadAsEachAlone)
{
    // The rows change day, go back and repeat on purpose, with refused texts between valid ones.
    // Hour 24 and 29 February 2009 (not a leap year) must give 0 and must not spoil the row after
    // them. Slashes in place of the dashes read as the same date.
    struct Case {
        const char *text;
        int year, month, day, hour, minute, second; // 0 for a text that reads as no time
    } cases[] = {
        {"2009-07-01T10:11:12Z", 2009, 7, 1, 10, 11, 12},
        {"2009-07-01T10:11:13Z", 2009, 7, 1, 10, 11, 13},
        {"2009-07-01T24:00:00Z", 0, 0, 0, 0, 0, 0},
        {"2009-07-01T23:59:59Z", 2009, 7, 1, 23, 59, 59},
        {"2009-07-02T00:00:00Z", 2009, 7, 2, 0, 0, 0},
        {"2009-02-29T00:00:00Z", 0, 0, 0, 0, 0, 0},
        {"2009-07-02T00:00:01Z", 2009, 7, 2, 0, 0, 1},
        {"2009/07/02T00:00:02Z", 2009, 7, 2, 0, 0, 2},
        {"1850-03-04T06:00:00Z", 1850, 3, 4, 6, 0, 0},
        {"1850-03-04T18:00:00Z", 1850, 3, 4, 18, 0, 0},
        {"1899-12-30T12:00:00Z", 1899, 12, 30, 12, 0, 0},
        {"2009-07-02T00:00:03Z", 2009, 7, 2, 0, 0, 3},
    };
    // The second round puts the first row after the last one, so going back from 2 July to 1 July
    // is covered as well.
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            // Stays 0 for the rows with year 0, which are the texts that have to be refused.
            TDateTime expected = 0;
            if (c.year)
                ASSERT_TRUE(platform::TryEncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0,
                                                        expected));
            // Compared exactly, without a tolerance: a day carried over from the row before must
            // lead to the very same double as encoding the whole date at once.
            EXPECT_EQ(ReadGpxTime(c.text), expected);
            EXPECT_EQ(ReadTcxTime(c.text), expected);
        }
}

TEST(GpxDescription, SpeedAndCourse)
{
    // Speeds come out in metres per second: 36 km/h / 3.6 = 10. The unit is matched in any case of
    // letters, and a number followed by another unit, such as 36mph, is taken as it stands. The
    // key itself is case-sensitive, so speed=3 counts as absent and gives -1.
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("Speed=36km/h Course=270"), 10);
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("Speed=36KM/H"), 10);
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("Speed=36mph"), 36);
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("Speed="), -1);
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("speed=3"), -1);
    // Letters after the number are ignored, so 270deg reads as 270. A course that is absent or not
    // a number gives 1000, which lies outside the circle and cannot be mistaken for a direction.
    EXPECT_DOUBLE_EQ(ReadCourseFromDescription("Speed=36km/h Course=270deg"), 270);
    EXPECT_DOUBLE_EQ(ReadCourseFromDescription("Course=x"), 1000);
    EXPECT_DOUBLE_EQ(ReadCourseFromDescription(""), 1000);
    // The key is found in the middle of a text too, after other words and after characters that
    // take more than one byte in UTF-8.
    EXPECT_DOUBLE_EQ(ReadCourseFromDescription("Kurs über Grund Course=12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ReadSpeedFromDescription("Geschwindigkeit Speed=7.2Km/H"), 2);
}

TEST_F(GpxFixture, PointValuesAndDefaults)
{
    // Six points go in. The second has no latitude and the last lies at 0/0; the others each leave
    // out or garble a different value.
    const QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
 <trk><name>Walk &amp; talk</name><trkseg>
  <trkpt lat="48.1" lon="11.5"><ele>520.5</ele><time>2009-07-01T10:11:12.345Z</time></trkpt>
  <trkpt lon="11.5"><ele>1</ele></trkpt>
  <trkpt lat=" 48.2 " lon="11.6"><ele>high</ele><speed>x</speed></trkpt>
  <trkpt lat="48.3" lon="11.7"><speed>2.5</speed><desc>Speed=36km/h Course=270</desc></trkpt>
  <trkpt lat="48.4" lon="11.8"><desc>Speed=36km/h Course=270</desc></trkpt>
  <trkpt lat="0" lon="0"/>
 </trkseg></trk>
</gpx>
)";
    WriteSeed("points.gpx", gpx);
    TGpsTrack *t = Load(gpx);
    EXPECT_TRUE(t->ErrorText.isEmpty()) << t->ErrorText.constData();
    EXPECT_TRUE(t->Loaded);
    EXPECT_EQ(t->NameInFile, "Walk & talk");
    EXPECT_EQ(t->DisplayName, "Walk & talk");
    // The point without a latitude and the one at 0/0 are dropped, which leaves four. The indexes
    // below count the kept points, so index 1 is the one at 48.2.
    ASSERT_EQ(t->GetPointCount(), 4);
    const TGpsTrackItem *p = t->GetPoint(0);
    EXPECT_DOUBLE_EQ(p->Latitude, 48.1);
    EXPECT_DOUBLE_EQ(p->Longitude, 11.5);
    EXPECT_DOUBLE_EQ(p->Altitude, 520.5);
    EXPECT_NEAR(p->Time, At(2009, 7, 1, 10, 11, 12) + 0.345 / 86400, 1e-9);
    // A missing speed is marked by NoSpeed, which differs from an unreadable one: the text x at
    // the next point gives 0.
    EXPECT_EQ(p->Speed, NoSpeed);
    // One point with a time is enough, as the other three kept points have none.
    EXPECT_TRUE(t->Timed);
    EXPECT_EQ(t->GetPoint(1)->Altitude, 0); // not a number
    EXPECT_EQ(t->GetPoint(1)->Speed, 0);
    EXPECT_EQ(t->GetPoint(1)->Time, 0);
    EXPECT_DOUBLE_EQ(t->GetPoint(2)->Speed, 2.5); // the element wins over the description
    EXPECT_DOUBLE_EQ(t->GetPoint(2)->GetCourse(), 270);
    // No elevation element at all gives NoAltitude, whereas the element with the text high gave 0
    // above.
    EXPECT_EQ(t->GetPoint(2)->Altitude, NoAltitude);
    // Without a speed element the description counts: 36 km/h / 3.6 = 10 m/s.
    EXPECT_DOUBLE_EQ(t->GetPoint(3)->Speed, 10);
}

// Points written in every way the format allows read to the same values
// whether they are written plainly or hold markup (a comment) that only an
// XML parser reads; each point is alone in its segment or set apart by a
// comment, so a point that needs the XML parser takes no other with it.
TEST_F(GpxFixture, PointsReadAlikeWhateverTheirMarkup)
{
    // Each point tries one way of writing. At 48.4 the reference &#52; stands for the digit 4 of
    // the latitude. At 48.6 the prefixed elevation 9 and the nested 7 and 8 must not count, and of
    // the two direct elevations the first, 600, wins over 700. At 48.9 the longitude 1e1 is 10 and
    // the elevation 1.5e2 is 150.
    const QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1" xmlns:x="urn:x">
<wpt lat="47.0" lon="8.0"><name>Hut</name><ele>1000</ele></wpt>
<!-- -->
<wpt lat="47.1" lon="8.1"><name>&lt;td&gt;Trip: Lake&lt;/td&gt;</name></wpt>
<!-- -->
<wpt lat='47.2' lon='8.2'><name>  </name><desc></desc></wpt>
<trk><name>T</name>
<trkseg><trkpt lon='11.5' src="x" lat = "48.1" ><ele>520.5</ele><time>2009-07-01T10:11:12.250-05:30</time></trkpt></trkseg>
<trkseg><trkpt lat="48.2" lon="11.6"><time>2009-07-01T10:11:12Z</time></trkpt></trkseg>
<trkseg><trkpt lat="48.3" lon="11.7"><ele/><speed> </speed></trkpt></trkseg>
<trkseg><trkpt lat="&#52;8.4" lon="11.8"><desc>Speed=36km/h &amp; Course=270</desc></trkpt></trkseg>
<trkseg><trkpt lat="48.5" lon="11.9"><desc><![CDATA[Speed=18km/h Course=90]]></desc></trkpt></trkseg>
<trkseg><trkpt lat="48.6" lon="12.0"><x:ele>9</x:ele><extensions><x:e a="1"><x:ele>7</x:ele><ele>8</ele></x:e><x:f/></extensions><ele>600</ele><ele>700</ele><time>2009-07-01T10:11:12+02:00</time></trkpt></trkseg>
<trkseg><trkpt lat="48.7" lon="12.1"/></trkseg>
<trkseg><trkpt lat="48.8"	lon="12.2">loose text<time>2009-07-01T10:11:12.5</time><desc>Speed=2mph Course=45</desc></trkpt></trkseg>
<trkseg><trkpt lat=" 48.9 " lon="1e1"><ele>1.5e2</ele><speed>3</speed><desc>Speed=36km/h</desc></trkpt></trkseg>
</trk></gpx>
)";
    struct Expected {
        double latitude, longitude;
        TDateTime time;
        double altitude, speed, course;
        const char *name;
    };
    const TDateTime noon = At(2009, 7, 1, 10, 11, 12);
    // The escaped table tags are stripped from the second name, leaving Trip: Lake, and a name
    // made of blanks becomes empty.
    const Expected waypoints[] = {
        {47.0, 8.0, 0, 1000, NoSpeed, NoCourse, "Hut"},
        {47.1, 8.1, 0, NoAltitude, NoSpeed, NoCourse, "Trip: Lake"},
        {47.2, 8.2, 0, NoAltitude, NoSpeed, NoCourse, ""},
    };
    // In the third row the empty elevation and the blank speed read as 0, not as NoAltitude and
    // NoSpeed, because their elements are present. The first row's time is 10:11:12.25 plus 5:30,
    // thus 15:41:12.25.
    const Expected points[] = {
        {48.1, 11.5, At(2009, 7, 1, 15, 41, 12) + 0.25 / 86400, 520.5, NoSpeed, NoCourse, ""},
        {48.2, 11.6, noon, NoAltitude, NoSpeed, NoCourse, ""},
        {48.3, 11.7, 0, 0, 0, NoCourse, ""},
        {48.4, 11.8, 0, NoAltitude, 10, 270, ""},
        {48.5, 11.9, 0, NoAltitude, 5, 90, ""},
        {48.6, 12.0, At(2009, 7, 1, 8, 11, 12), 600, NoSpeed, NoCourse, ""},
        {48.7, 12.1, 0, NoAltitude, NoSpeed, NoCourse, ""},
        {48.8, 12.2, noon + 0.5 / 86400, NoAltitude, 2, 45, ""},
        {48.9, 10, 0, 150, 3, NoCourse, ""},
    };
    // Generic over the array so that its length is known and can be compared with the point count.
    // A failed ASSERT_EQ leaves this lambda but not the test, and it keeps the loop from indexing
    // past the expected rows.
    auto check = [](const TGpsTrack *track, const auto &expected) {
        ASSERT_EQ(track->GetPointCount(), int(std::size(expected)));
        for (int i = 0; i < track->GetPointCount(); ++i) {
            SCOPED_TRACE(i);
            const TGpsTrackItem *p = track->GetPoint(i);
            const Expected &e = expected[i];
            EXPECT_DOUBLE_EQ(p->Latitude, e.latitude);
            EXPECT_DOUBLE_EQ(p->Longitude, e.longitude);
            EXPECT_NEAR(p->Time, e.time, 1e-10);
            EXPECT_DOUBLE_EQ(p->Altitude, e.altitude);
            EXPECT_DOUBLE_EQ(p->Speed, e.speed);
            EXPECT_DOUBLE_EQ(p->GetCourse(), e.course);
            EXPECT_EQ(p->Name, QString::fromUtf8(e.name));
        }
    };
    // Puts a comment before each written end tag of a point. The point at 48.7 closes itself and
    // has no such tag, so it is the same in both documents.
    QByteArray marked = gpx;
    marked.replace("</trkpt>", "<!-- x --></trkpt>").replace("</wpt>", "<!-- x --></wpt>");
    // Both documents load into the same collection, so each needs a file name of its own for
    // FileTracks to tell their tracks apart.
    for (const auto &[name, bytes] : {std::pair{"plain.gpx", gpx}, std::pair{"marked.gpx", marked}}) {
        SCOPED_TRACE(name);
        TGpsTrack *first = Load(bytes, QString::fromUtf8(name));
        EXPECT_TRUE(first->ErrorText.isEmpty()) << first->ErrorText.constData();
        const auto list = FileTracks(QString::fromUtf8(name));
        // The waypoints fill one track and the trk element the other; the nine segments stay
        // together in the second.
        ASSERT_EQ(list.size(), 2u);
        check(list[0], waypoints);
        EXPECT_EQ(list[1]->NameInFile, "T");
        check(list[1], points);
    }
}

// An end tag of a point inside a comment or character data is text: the
// point goes on to its real end tag.
TEST_F(GpxFixture, AnEndTagInACommentOrCdataDoesNotCutAPoint)
{
    // Each elevation stands after the hidden end tag, so a point cut too early would lose it. The
    // character data of the second point also holds a whole start tag with position 1/1, which
    // must not become a point.
    const QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="48.1" lon="11.5"><!-- </trkpt> --><ele>510</ele><time>2009-07-01T10:11:12Z</time></trkpt>
<trkpt lat="48.2" lon="11.6"><desc><![CDATA[</trkpt><trkpt lat="1" lon="1">]]></desc><ele>520</ele></trkpt>
<trkpt lat="48.3" lon="11.7"><desc>a</desc><!--</trkpt>--><![CDATA[</trkpt>]]><ele>530</ele></trkpt>
</trkseg></trk></gpx>
)";
    TGpsTrack *track = Load(gpx, QStringLiteral("hidden.gpx"));
    EXPECT_TRUE(track->ErrorText.isEmpty()) << track->ErrorText.constData();
    const auto list = FileTracks(QStringLiteral("hidden.gpx"));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0]->GetPointCount(), 3);
    const double altitudes[] = {510, 520, 530};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The latitudes step by a tenth of a degree: 48.1, 48.2, 48.3. Checking them in order
        // shows that the false position 1/1 did not slip in between.
        EXPECT_DOUBLE_EQ(list[0]->GetPoint(i)->Latitude, 48.1 + 0.1 * i);
        EXPECT_DOUBLE_EQ(list[0]->GetPoint(i)->Altitude, altitudes[i]);
    }
    EXPECT_NEAR(list[0]->GetPoint(0)->Time, At(2009, 7, 1, 10, 11, 12), 1e-10);
}

TEST_F(GpxFixture, TracksWaypointsAndNames)
{
    const QByteArray gpx = R"(<gpx>
<wpt lat="47.0" lon="8.0"><name>&lt;td&gt;Trip: Lake&lt;/td&gt;</name></wpt>
<wpt lat="47.1" lon="8.1"><name>123456789012345678901234567890123456789012345678901234567890</name></wpt>
<trk><name>One</name><trkseg><trkpt lat="46" lon="7"/></trkseg><trkseg><trkpt lat="46.1" lon="7"/></trkseg></trk>
<trk/>
<trk><trkseg><trkpt lat="45" lon="6"/></trkseg><name>Two</name></trk>
<rte><rtept lat="44" lon="5"/></rte>
</gpx>)";
    WriteSeed("tracks.gpx", gpx);
    TGpsTrack *first = Load(gpx);
    const auto list = FileTracks();
    // The waypoints, One and Two. The empty trk element leaves no track behind, and neither does
    // the route.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], first);
    // Waypoints first: they fill the first track, the first trk starts a new one.
    EXPECT_TRUE(first->IsWaypointTrack);
    ASSERT_EQ(first->GetPointCount(), 2);
    EXPECT_EQ(first->GetPoint(0)->Name, "Trip: Lake");
    // The name in the file has 60 digits and is cut to 50 characters.
    EXPECT_EQ(first->GetPoint(1)->Name.size(), 50);
    EXPECT_EQ(list[1]->NameInFile, "One");
    EXPECT_EQ(list[1]->GetPointCount(), 2); // both segments in one track
    EXPECT_FALSE(list[1]->IsWaypointTrack);
    EXPECT_TRUE(list[1]->Loaded);
    // The name follows the segment in this track, so it has to be applied even when the points are
    // already read.
    EXPECT_EQ(list[2]->NameInFile, "Two");
    EXPECT_EQ(list[2]->GetPointCount(), 1);
}

TEST_F(GpxFixture, RoutesOnlyAndTcx)
{
    // A route alone yields no points, but the document is well formed, so this is an empty track
    // and not an error.
    TGpsTrack *routes = Load(R"(<gpx><rte><rtept lat="44" lon="5"/></rte></gpx>)");
    EXPECT_EQ(routes->GetPointCount(), 0);
    EXPECT_TRUE(routes->ErrorText.isEmpty());

    const QByteArray tcx = R"(<?xml version="1.0"?>
<TrainingCenterDatabase><Activities><Activity><Lap><Track>
 <Trackpoint><Time>2010-05-06T07:08:09Z</Time><Position><LatitudeDegrees>50.5</LatitudeDegrees>
  <LongitudeDegrees>7.25</LongitudeDegrees></Position><AltitudeMeters>80.5</AltitudeMeters></Trackpoint>
 <Trackpoint><Time>2010-05-06T07:08:10Z</Time><AltitudeMeters>81</AltitudeMeters></Trackpoint>
</Track></Lap></Activity></Activities></TrainingCenterDatabase>)";
    WriteSeed("activity.tcx", tcx);
    TGpsTrack *t = Load(tcx, "a.tcx");
    // The second trackpoint has a time and an altitude but no position, so it makes no point.
    ASSERT_EQ(t->GetPointCount(), 1);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Latitude, 50.5);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Altitude, 80.5);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Time, At(2010, 5, 6, 7, 8, 9));
}

TEST_F(GpxFixture, BrokenXmlIsAnErrorAndUndeclaredGpxxIsRead)
{
    // The closing tag of trk is missing, so the end tag of gpx does not match. Such a
    // contradiction is an error that drops even the complete point before it, unlike a file that
    // merely stops, whose complete points are kept.
    TGpsTrack *broken = Load(R"(<gpx><trk><trkseg><trkpt lat="46" lon="7"/></trkseg></gpx>)");
    EXPECT_EQ(broken->GetPointCount(), 0);
    EXPECT_FALSE(broken->ErrorText.isEmpty());
    EXPECT_FALSE(broken->Loaded);

    // The prefix is dropped when the first read fails; the garmin tags then
    // match as plain elements.
    const QByteArray gpxx = R"(<gpx><trk><gpxx:x></x><trkseg><trkpt lat="46" lon="7"/></trkseg></trk></gpx>)";
    WriteSeed("gpxx.gpx", gpxx);
    TGpsTrack *t = Load(gpxx, "g.gpx");
    EXPECT_TRUE(t->ErrorText.isEmpty());
    EXPECT_EQ(t->GetPointCount(), 1);

    // The byte E9 is é in ISO-8859-1 and C3 A9 in UTF-8, so the name comes out right if the
    // declared encoding is honoured.
    TGpsTrack *latin = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><trk><name>Caf\xE9</name>"
                            "<trkseg><trkpt lat=\"46\" lon=\"7\"/></trkseg></trk></gpx>",
                            "l.gpx");
    EXPECT_EQ(latin->NameInFile, QString::fromUtf8("Caf\xC3\xA9"));

    // FF cannot occur in UTF-8; it becomes the replacement character U+FFFD, written EF BF BD
    // below, and the point stays. The literal is split before b because b is a hex digit and would
    // otherwise be drawn into the escape.
    TGpsTrack *badUtf8 = Load("<gpx><wpt lat=\"46\" lon=\"7\"><name>a\xFF" "b</name></wpt></gpx>", "u.gpx");
    ASSERT_EQ(badUtf8->GetPointCount(), 1);
    EXPECT_EQ(badUtf8->GetPoint(0)->Name, QString::fromUtf8("a\xEF\xBF\xBD" "b"));
}

// A logger that lost power leaves a file cut anywhere: the complete points
// before the cut stay, whichever construct was open. Positions off the
// globe are skipped and counted in one log line per file.
TEST_F(GpxFixture, CutFilesKeepTheirPointsAndDamagedPositionsAreCounted)
{
    // Two complete points; each tail below breaks off at another place after them.
    const QByteArray head = "<?xml version=\"1.0\"?><gpx><trk><trkseg>"
                            "<trkpt lat=\"46\" lon=\"7\"><time>2009-07-01T10:00:00Z</time></trkpt>"
                            "<trkpt lat=\"46.1\" lon=\"7.1\"><time>2009-07-01T10:00:10Z</time></trkpt>";
    // The cuts fall right after a point, inside an attribute, inside a time, inside a comment and
    // after the segment's end with trk and gpx still open. In the third tail the position is
    // already complete, yet the point is not closed and must not count.
    for (const QByteArray &tail : {QByteArray(), QByteArray("<trkpt lat=\"46.2\" lon="),
                                   QByteArray("<trkpt lat=\"46.2\" lon=\"7.2\"><time>2009-07-01T1"),
                                   QByteArray("<!-- power"), QByteArray("</trkseg>")}) {
        SCOPED_TRACE(tail.constData());
        // Created anew in each round and before the load, so that the lines counted below stem
        // from this one file.
        LogCapture log;
        TGpsTrack *t = Load(head + tail, "cut.gpx");
        const QStringList &lines = log.Lines;
        EXPECT_TRUE(t->ErrorText.isEmpty()) << t->ErrorText.constData();
        EXPECT_TRUE(t->Loaded);
        // Checked on the returned track: every round reuses the name cut.gpx, so a search by file
        // name would also meet the tracks of earlier rounds.
        ASSERT_EQ(t->GetPointCount(), 2);
        EXPECT_EQ(lines.filter("cut.gpx: the file is damaged").size(), 1) << lines.join('\n').toStdString();
    }
    WriteSeed("cut.gpx", head + "<trkpt lat=\"46.2\" lon=");

    // Nothing complete before the cut: an error, as before.
    TGpsTrack *empty = Load("<gpx><trk><trkseg><trkpt lat=\"46\"", "e.gpx");
    EXPECT_EQ(empty->GetPointCount(), 0);
    EXPECT_FALSE(empty->ErrorText.isEmpty());

    // Seven positions, of which 46/7 and the waypoint 47/8 are valid. The other five are off by
    // latitude (95, -1e300, -91), by longitude (-500) or by both (999.999999), which gives the
    // count of 5 in the log line; the waypoint among them is counted with the track points.
    const QByteArray offGlobe = "<gpx><trk><trkseg><trkpt lat=\"95\" lon=\"7\"/><trkpt lat=\"46\" lon=\"7\"/>"
                                "<trkpt lat=\"-1e300\" lon=\"7\"/><trkpt lat=\"46\" lon=\"-500\"/>"
                                "<trkpt lat=\"999.999999\" lon=\"999.999999\"/></trkseg></trk>"
                                "<wpt lat=\"-91\" lon=\"190\"/><wpt lat=\"47\" lon=\"8\"/></gpx>";
    WriteSeed("offglobe.gpx", offGlobe);
    LogCapture log;
    TGpsTrack *t = Load(offGlobe, "o.gpx");
    const QStringList &lines = log.Lines;
    // Summed over all tracks of the file, because the valid waypoint does not share a track with
    // the valid track point.
    size_t points = 0;
    for (const TGpsTrack *track : FileTracks("o.gpx"))
        points += track->Points.size();
    EXPECT_EQ(points, 2u);
    EXPECT_TRUE(t->ErrorText.isEmpty());
    EXPECT_EQ(lines.filter("o.gpx: 5 point(s) with coordinates out of range skipped").size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(GpxFixture, CancelledParseKeepsNoExtraTracksAndNoCache)
{
    QTemporaryDir cacheDir;
    TGpsTrackCache cache(cacheDir.path());
    // The global points to a cache on this stack frame, so it has to be cleared before the test
    // ends. The same holds for the cancel flag, since the collection belongs to the fixture and
    // outlives the local variable.
    GpsTrackCache = &cache;
    bool cancel = false;
    FTracks.CancelFlag = &cancel;
    QByteArray gpx = "<gpx>";
    // Three tracks of five points, at latitudes 40, 41 and 42 and longitudes 7.0 to 7.4. More than
    // one track is needed to see whether a cancelled parse leaves extra ones behind.
    for (int t = 0; t < 3; ++t) {
        gpx += "<trk><trkseg>";
        for (int i = 0; i < 5; ++i)
            gpx += QByteArray("<trkpt lat=\"4") + QByteArray::number(t) + "\" lon=\"7." + QByteArray::number(i)
                + "\"/>";
        gpx += "</trkseg></trk>";
    }
    gpx += "</gpx>";
    const QString path = FDir.filePath("c.gpx");
    testsupport::writeFile(path, gpx);
    auto own = std::make_unique<TGpsTrack>(&FTracks, path);
    TGpsTrack *t = FTracks.AppendTrack(std::move(own));
    // The flag is raised while the parse runs, as Escape would be: after a
    // few rounds of the message processing that the parse lets happen.
    std::function<void(int)> later = [&](int rounds) {
        if (rounds == 0)
            cancel = true;
        else
            QTimer::singleShot(0, [&, rounds]() { later(rounds - 1); });
    };
    later(12);
    t->LoadFromGpxFile(path);
    // Both pointers are reset before the checks, so that a failing check cannot leave them
    // pointing at dead locals.
    GpsTrackCache = nullptr;
    FTracks.CancelFlag = nullptr;
    // What remains is the track appended above; it is not marked as loaded, and the cache has no
    // entry that could later pass for the whole file.
    EXPECT_EQ(FTracks.GetCount(), 1);
    EXPECT_FALSE(t->Loaded);
    EXPECT_EQ(cache.FindEntry(path), nullptr);
}

TEST(GpxSource, StreamsLargeFilesInBlocks)
{
    // More than one read block and one batch, with a point cut at a block
    // edge; written plainly and with markup inside every point.
    for (const QByteArray inner : {QByteArray(), QByteArray("<!-- a > b -->")}) {
        SCOPED_TRACE(inner.constData());
        // Starts with the UTF-8 byte order mark, which the reader has to pass over before the
        // first tag.
        QByteArray gpx = "\xEF\xBB\xBF<gpx><trk><trkseg>";
        // The latitude is 48. followed by the index, so its length grows from one digit to five
        // and the points do not all have the same size. Index 12345 gives latitude 48.12345 and
        // elevation 345. The plain form comes to more than 3 MB.
        for (int i = 0; i < 60000; ++i)
            gpx += "<trkpt lat=\"48." + QByteArray::number(i) + "\" lon=\"11.5\">" + inner + "<ele>" +
                   QByteArray::number(i % 1000) + "</ele></trkpt>\n";
        gpx += "</trkseg></trk></gpx>";
        TGpsTracks tracks;
        TGpsTrack *t = ReadBytes(tracks, gpx);
        EXPECT_TRUE(t->ErrorText.isEmpty()) << t->ErrorText.constData();
        ASSERT_EQ(t->GetPointCount(), 60000);
        // The first point, one from the middle and the last, so that a loss at either end shows.
        for (int i : {0, 12345, 59999}) {
            EXPECT_DOUBLE_EQ(t->GetPoint(i)->Latitude, QByteArray("48." + QByteArray::number(i)).toDouble());
            EXPECT_DOUBLE_EQ(t->GetPoint(i)->Altitude, i % 1000);
        }
    }
}

// A large file (its point list reserved by estimate, its memory touched
// ahead on a second thread, some points left to the XML parser) gives every
// value the same as its parts read as files of their own.
// Long runs of plain points are read in pieces at once: every point comes
// out in file order with its own values, across a segment's end, a second
// track, a waypoint, a comment and a point the XML parser reads, each of
// which the walk takes over.
TEST(GpxSource, PointsReadInPiecesKeepTheirOrderAndValues)
{
    const int count = 40000;
    // The latitude grows with every index (12345 gives 47.0123450), so a swapped, lost or doubled
    // point cannot go unnoticed. The checks build the same text again and compare with what it
    // parses to.
    auto latitude = [](int i) { return QByteArray::number(47 + i * 1e-6, 'f', 7); };
    auto longitude = [](int i) { return QByteArray::number(11 + (i % 997) * 1e-5, 'f', 6); };
    auto elevation = [](int i) { return QByteArray::number(100 + i % 300 * 0.5, 'f', 1); };
    // One second per index, counted from midnight of 1 July: 12345 gives 03:25:45, as 3 * 3600 +
    // 25 * 60 + 45 = 12345.
    auto time = [](int i) {
        return "2009-07-" + QByteArray::number(1 + i / 86400).rightJustified(2, '0') + "T"
            + QByteArray::number(i / 3600 % 24).rightJustified(2, '0') + ":"
            + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ":"
            + QByteArray::number(i % 60).rightJustified(2, '0') + "Z";
    };
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>One</name><trkseg>\n";
    // The interruptions fall far apart, so that long plain runs lie before and after each of them.
    for (int i = 0; i < count; ++i) {
        if (i == 12345)
            bytes += "</trkseg><trkseg>\n";
        else if (i == 20000)
            bytes += "</trkseg></trk><trk><name>Two</name><trkseg>\n";
        else if (i == 27000)
            bytes += "<!-- a comment between points -->\n";
        if (i == 31000) // a waypoint among the points goes to the waypoints
            bytes += "<wpt lat=\"48.5\" lon=\"9.5\"><name>Hut</name></wpt>\n";
        // The entity is markup that the plain reader leaves to the XML parser, so this one point
        // changes hands in the middle of a run.
        const QByteArray desc = i == 25000 ? "<desc>Speed=36km/h &amp; Course=270</desc>" : "";
        bytes += "<trkpt lat=\"" + latitude(i) + "\" lon=\"" + longitude(i) + "\"><ele>" + elevation(i) + "</ele><time>"
            + time(i) + "</time>" + desc + "</trkpt>\n";
    }
    bytes += "</trkseg></trk></gpx>\n";
    // Guards the premise: if the points were ever written shorter, the document might no longer be
    // long enough to be read in pieces.
    ASSERT_GT(bytes.size(), 3 * 1024 * 1024);
    TGpsTracks tracks;
    TGpsTrack *first = ReadBytes(tracks, bytes);
    ASSERT_TRUE(first->ErrorText.isEmpty()) << first->ErrorText.constData();
    std::vector<TGpsTrack *> file;
    tracks.GetFileTracks(first->FileName, file);
    std::vector<const TGpsTrackItem *> points;
    const TGpsTrack *waypoints = nullptr;
    // Joins the points of the two named tracks in file order and keeps the waypoint track apart,
    // so that positions in the list equal the indexes used for writing.
    for (const TGpsTrack *t : file) {
        if (t->IsWaypointTrack) {
            waypoints = t;
            continue;
        }
        for (int i = 0; i < t->GetPointCount(); ++i)
            points.push_back(t->GetPoint(i));
    }
    EXPECT_EQ(first->NameInFile, "One");
    // The segment's end at 12345 does not split the track; the new trk element at 20000 does.
    EXPECT_EQ(first->GetPointCount(), 20000);
    ASSERT_NE(waypoints, nullptr);
    ASSERT_EQ(waypoints->GetPointCount(), 1);
    EXPECT_EQ(waypoints->GetPoint(0)->Name, "Hut");
    ASSERT_EQ(int(points.size()), count);
    int differing = 0;
    for (int i = 0; i < count; ++i) {
        // Exact comparison, as both sides parse the same text. Index 25000 is the one with a
        // course.
        const TGpsTrackItem &p = *points[size_t(i)];
        const bool same = p.Latitude == latitude(i).toDouble() && p.Longitude == longitude(i).toDouble()
            && p.Altitude == elevation(i).toDouble() && p.Time == ReadGpxTime(time(i))
            && p.GetCourse() == (i == 25000 ? 270 : NoCourse);
        // Counts every difference but reports just the first four, so that a shift of the whole
        // list does not flood the output.
        if (!same && ++differing < 5)
            ADD_FAILURE() << "point " << i;
    }
    EXPECT_EQ(differing, 0);
}

TEST(GpxSource, LargeFilesReadAsTheirPartsRead)
{
    // Builds the text of point i from the index alone, so the whole file and its parts hold
    // identical points. The first switch picks single indexes with special markup and returns
    // early; the second spreads six plain layouts over the rest by i % 6.
    auto point = [](int i) -> QByteArray {
        const QByteArray lat = QByteArray::number(47 + (i % 100000) * 1e-6, 'f', 7);
        const QByteArray lon = QByteArray::number(11 + (i % 777) * 1e-5, 'f', 6);
        // Left without a zone, because the layouts below append Z, a fraction or an offset of
        // their own. From index 86400 on the day becomes 02.
        const QByteArray time = "2009-07-" + QByteArray::number(1 + i / 86400).rightJustified(2, '0') + "T"
            + QByteArray::number(i / 3600 % 24).rightJustified(2, '0') + ":"
            + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ":"
            + QByteArray::number(i % 60).rightJustified(2, '0');
        const QByteArray open = "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\">";
        switch (i) {
        case 20000: // markup the plain reader leaves to the XML parser
            return open + "<desc>Speed=36km/h &amp; Course=270</desc><time>" + time + "Z</time></trkpt>\n";
        case 20001:
            return open + "<desc><![CDATA[Speed=18km/h Course=90]]></desc></trkpt>\n";
        case 20002:
            return open + "<!-- x --><ele>12</ele></trkpt>\n";
        case 40000:
            return open + "loose text<time>" + time + ".5</time></trkpt>\n";
        case 60000: // a comment between points ends a batch
            return "<!-- between -->" + open + "<ele>1</ele></trkpt>\n";
        default:
            break;
        }
        switch (i % 6) {
        case 0:
            return open + "<ele>" + QByteArray::number(500 + i % 300 * 0.5) + "</ele><time>" + time + "Z</time></trkpt>\n";
        case 1:
            return open + "</trkpt>\n"; // no time, no elevation
        case 2:
            return open + "<ele>-" + QByteArray::number(i) + ".25e3</ele><time>" + time + ".125+02:00</time></trkpt>\n";
        case 3:
            return open + "<time>" + time + "-0530</time><speed>" + QByteArray::number(i % 40) +
                   "</speed><desc>Course=" + QByteArray::number(i % 360) + "</desc></trkpt>\n";
        case 4:
            return open + "<name>p" + QByteArray::number(i) + "</name><desc>Speed=" + QByteArray::number(i % 90) +
                   "km/h</desc><ele>1e9</ele></trkpt>\n";
        default:
            return "<trkpt lat='" + lat + "' lon='" + lon + "'/>\n";
        }
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n";
    const QByteArray tail = "</trkseg></trk></gpx>\n";
    const int count = 150000;
    // Makes five parts. The comment that precedes point 60000 then opens the third part, while in
    // the whole file it stands in the middle.
    const int partSize = 30000;
    QByteArray whole = head;
    std::vector<QByteArray> parts;
    for (int i = 0; i < count; ++i) {
        if (i % partSize == 0)
            parts.push_back(head);
        const QByteArray p = point(i);
        whole += p;
        parts.back() += p;
    }
    whole += tail;
    // This limit and the one on each part keep the two readings far apart in size; with both on
    // the same side the comparison would prove little.
    ASSERT_GT(whole.size(), 9 * 1024 * 1024);
    // Uses EXPECT and not ASSERT, as a fatal gtest check can stand only in a function that returns
    // void.
    auto read = [](TGpsTracks &tracks, const QByteArray &bytes) {
        TGpsTrack *t = ReadBytes(tracks, bytes);
        EXPECT_TRUE(t->ErrorText.isEmpty()) << t->ErrorText.constData();
        return t;
    };
    TGpsTracks tracks;
    const TGpsTrack *all = read(tracks, whole);
    ASSERT_EQ(all->GetPointCount(), count);
    // Runs on through all parts, while i starts again in each: point 0 of the second part is
    // compared with point 30000 of the whole.
    int at = 0;
    int differing = 0;
    for (QByteArray &part : parts) {
        part += tail;
        ASSERT_LT(part.size(), 4 * 1024 * 1024);
        // Lives for one part; its tracks and the pointer to them end with the round.
        TGpsTracks partTracks;
        const TGpsTrack *t = read(partTracks, part);
        for (int i = 0; i < t->GetPointCount(); ++i, ++at) {
            ASSERT_LT(at, count);
            const TGpsTrackItem &a = *all->GetPoint(at), &b = *t->GetPoint(i);
            // The tuples hold references, also to the temporaries that GetCourse returns; these
            // last until the end of the full expression, so the comparison has to stay within it.
            const bool same =
                std::forward_as_tuple(a.Time, a.Latitude, a.Longitude, a.Altitude, a.Speed, a.GetCourse(), a.Name)
                == std::forward_as_tuple(b.Time, b.Latitude, b.Longitude, b.Altitude, b.Speed, b.GetCourse(), b.Name);
            if (!same && ++differing < 5)
                ADD_FAILURE() << "point " << at;
        }
    }
    // Without this a part that lost its last points would pass, since the loop runs over what was
    // read.
    EXPECT_EQ(at, count);
    EXPECT_EQ(differing, 0);
    // The values themselves, here and there.
    EXPECT_EQ(all->GetPoint(6)->Time, At(2009, 7, 1, 0, 0, 6));
    EXPECT_EQ(all->GetPoint(6)->Altitude, 503);
    EXPECT_EQ(all->GetPoint(7)->Altitude, NoAltitude);
    EXPECT_EQ(all->GetPoint(8)->Altitude, -8.25e3);
    EXPECT_NEAR(all->GetPoint(8)->Time, At(2009, 6, 30, 22, 0, 8) + 0.125 / 86400, 1e-10);
    EXPECT_EQ(all->GetPoint(9)->GetCourse(), 9);
    EXPECT_DOUBLE_EQ(all->GetPoint(10)->Speed, 10 / 3.6);
    EXPECT_EQ(all->GetPoint(10)->Altitude, 1e9);
    EXPECT_EQ(all->GetPoint(20000)->GetCourse(), 270);
    EXPECT_EQ(all->GetPoint(20002)->Altitude, 12);
}

// A point nested far deeper than any logger writes is refused with the
// reason, however it is written, before anything walks it.
TEST_F(GpxFixture, DeeplyNestedPointIsRefusedWithItsReason)
{
    // The first point is sound and the second holds 100000 nested elements, far above the limit of
    // 256.
    const QByteArray gpx = "<gpx><trk><trkseg><trkpt lat=\"46\" lon=\"7\"/><trkpt lat=\"46.1\" lon=\"7.1\"><extensions>"
                           + testsupport::nestedXml("x", 100000) + "</extensions></trkpt></trkseg></trk></gpx>";
    TGpsTrack *t = Load(gpx);
    EXPECT_TRUE(t->ErrorText.contains("deeper than 256 levels")) << t->ErrorText.constData();
    // The refusal applies to the file as a whole: the sound point before the deep one is not kept
    // either.
    EXPECT_EQ(t->GetPointCount(), 0);
}
