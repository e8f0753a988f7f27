// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include "TestSupport.h"
#include "foundation/ConsoleRunner.h"
#include "LogCapture.h"
#include "LibraryAbsence.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <functional>

namespace {


// Feeds small hand-made track files to the readers for NMEA, IGC, PLT, Magellan, KML/KMZ and
// dBASE, and to the GPSBabel conversion, then checks the points, times, names, error texts and log
// lines that come out. The fixture writes the bytes into a temporary folder, appends a track to
// its own list and calls the reader on both. Helpers build zip archives and dBASE tables byte by
// byte, so that a test can damage them at known offsets. Some inputs are also stored as seeds for
// the fuzz targets. Times are compared as fractional days, with a tolerance of about one
// millisecond.
constexpr double Ms = 1.0 / 86400000.0;

class TrackReaders : public testing::Test {
protected:
    // Files of equal name overwrite each other within one test. Between tests names such as
    // "a.nmea" can recur, because googletest builds a new fixture, and with it a new folder, for
    // each test.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    // The list owns the track, so the returned pointer must not be deleted and must not outlive
    // the fixture. The reader is called directly: an exception it throws reaches the test, and
    // ErrorText and Loaded are seen just as the reader left them.
    TGpsTrack *Read(const QString &name, const QByteArray &bytes,
                    const std::function<void(TGpsTrack &, const QString &)> &reader)
    {
        const QString path = Write(name, bytes);
        TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, path));
        reader(*t, path);
        return t;
    }
    // Seeds for the fuzz targets, from the fixtures the tests use.
    static void Seed(const char *target, const char *name, const QByteArray &bytes)
    {
        // The binary dir macro must expand to a string literal, since it is joined with the
        // neighbouring literal at compile time. Each run of a test writes its seeds anew under the
        // same names.
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/%1/%2")
                                   .arg(QLatin1String(target), QLatin1String(name)),
                               bytes);
    }

    // Declared before the track list, so it is destroyed after it: the files still exist while the
    // tracks are torn down.
    QTemporaryDir FDir;
    TGpsTracks FTracks;
};

// Leaves Document and kml open; whoever appends placemarks must also append "</Document></kml>".
const QByteArray KmlHead = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
// Has no line end and no checksum. Callers add the line end they want to test, or put text in
// front of it.
const QByteArray Rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230309,003.1,W";

TEST_F(TrackReaders, NmeaRmcSentence)
{
    Seed("nmea", "rmc.nmea", Rmc + "\r\n");
    TGpsTrack *t = Read("a.nmea", Rmc + "\r\n", LoadFromNmeaFile);
    ASSERT_EQ(t->GetPointCount(), 1);
    const TGpsTrackItem &p = *t->GetPoint(0);
    // NMEA packs degrees and minutes together: 4807.038 is 48° and 7.038', so 48 + 7.038 / 60 =
    // 48.1173.
    EXPECT_NEAR(p.Latitude, 48.1173, 1e-9);
    EXPECT_NEAR(p.Longitude, 11.516667, 1e-6);
    // The date field is ddmmyy, so 230309 is 23 March 2009; it is joined with the hhmmss field
    // 123519.
    EXPECT_NEAR(p.Time, testsupport::EncodeDateTime(2009, 3, 23, 12, 35, 19, 0), Ms);
    // The sentence gives knots and the point holds metres per second: 22.4 * 1852 / 3600 is about
    // 11.52.
    EXPECT_NEAR(p.Speed, 22.4 * 1852 / 3600, 1e-9);
    EXPECT_TRUE(t->Loaded);

    // Status V, too few fields, and a two-digit year that is not 19xx.
    TGpsTrack *refused = Read("b.nmea",
                              "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230309,003.1,W\n"
                              "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4\n"
                              "$GPRMC,123519,A,4807.038,S,01131.000,W,0,0,230394,,\n",
                              LoadFromNmeaFile);
    // The first two sentences leave no point, so index 0 is the third one. Its year 94 is read as
    // 2094, and S and W turn both coordinates negative.
    ASSERT_EQ(refused->GetPointCount(), 1);
    EXPECT_NEAR(refused->GetPoint(0)->Time, testsupport::EncodeDateTime(2094, 3, 23, 12, 35, 19, 0), Ms);
    EXPECT_LT(refused->GetPoint(0)->Latitude, 0);
    EXPECT_LT(refused->GetPoint(0)->Longitude, 0);
}

TEST_F(TrackReaders, NmeaLongitudeRepairAndAltitudes)
{
    // Six sentences for three points. The GGA with fix quality 0 must not lend its 999.9, and the
    // last GGA comes after the RMC of the same time.
    const QByteArray log = "$GPGGA,120000,4807.038,N,01131.000,E,0,08,0.9,999.9,M,,,,\n"
                           "$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,,,\n"
                           "$GPRMC,120001,A,4807.038,N,01131.000,E,0,0,230309,,\n"
                           "$GPRMC,120002,A,4807.038,N,01131.100,E,0,0,230309,,\n"
                           "$GPRMC,120003,A,4807.038,N,01131.5,E,0,0,230309,,\n"
                           "$GPGGA,120003,4807.038,N,01131.000,E,1,08,0.9,600,M,,,,\n";
    Seed("nmea", "gga.nmea", log);
    TGpsTrack *t = Read("a.nmea", log, LoadFromNmeaFile);
    ASSERT_EQ(t->GetPointCount(), 3);
    // The GGA of 12:00:00 has no RMC of its own time, so its 545.4 goes to the next point, that of
    // 12:00:01.
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Altitude, 545.4);
    // An altitude is lent once: the point of 12:00:02 has no GGA near it and must not inherit
    // 545.4 from the point before.
    EXPECT_DOUBLE_EQ(t->GetPoint(1)->Altitude, NoAltitude);
    // Set afterwards: the GGA of 12:00:03 follows the RMC of that second, so the altitude goes
    // back to a point that already exists.
    EXPECT_DOUBLE_EQ(t->GetPoint(2)->Altitude, 600);
    // Three decimals before: "31.5" stands for 31.05'.
    EXPECT_NEAR(t->GetPoint(2)->Longitude, 11 + 31.05 / 60, 1e-9);
    // Lines count from 0 and include sentences that give no point: the RMC of 12:00:03 is the
    // fifth line, hence 4. Fix numbers count from 0 as well, but here over the three points, hence
    // 2.
    EXPECT_EQ(t->GetPoint(2)->SourceLineIndex(), 4);
    EXPECT_EQ(t->GetPoint(2)->FixNumber(), 2);
}

// Each fix is a burst of sentences with one time; whichever of RMC and GGA
// comes first, every point gets the altitude of its own time, the first too.
TEST_F(TrackReaders, NmeaAltitudeOfEachFixGoesToItsOwnPoint)
{
    const auto rmc = [](const char *time) {
        return QByteArray("$GPRMC,") + time + ",A,4807.038,N,01131.000,E,0,0,230309,,\n";
    };
    const auto gga = [](const char *time, const char *altitude) {
        return QByteArray("$GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9," + altitude + ",M,,,,\n";
    };
    const char *const times[] = {"120000", "120001", "120002"};
    const char *const altitudes[] = {"100", "200", "300"};
    // With RMC first, a reader that lent each altitude to the following point would leave the
    // first without one and give 100 to the second. With GGA first, a reader that looked backwards
    // would be wrong the other way round.
    for (const bool ggaFirst : {false, true}) {
        SCOPED_TRACE(ggaFirst ? "GGA first" : "RMC first");
        QByteArray log;
        for (int i = 0; i < 3; ++i)
            log += ggaFirst ? gga(times[i], altitudes[i]) + rmc(times[i]) : rmc(times[i]) + gga(times[i], altitudes[i]);
        // Both orders are kept as separate seeds, so the fuzz target starts from each path.
        Seed("nmea", ggaFirst ? "gga-first.nmea" : "rmc-first.nmea", log);
        TGpsTrack *t = Read(ggaFirst ? "g.nmea" : "r.nmea", log, LoadFromNmeaFile);
        ASSERT_EQ(t->GetPointCount(), 3);
        // The altitudes rise by 100 with the index, so a shift by one point shows up as a wrong
        // number at a known index.
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(t->GetPoint(i)->Altitude, (i + 1) * 100.0) << i;
    }
}

TEST_F(TrackReaders, NmeaGllZdaAndTaggedLines)
{
    // GLL carries position and time but no date, and ZDA supplies the date; a point needs both.
    // The two late ZDA sentences have the impossible time 999999, and the last one also has its
    // date as year, month, day.
    const QByteArray log = "$GPZDA,101010,15,07,2009,,\n" // no position yet: ignored
                           "$GPGLL,4807.038,N,01131.000,E,101112,A\n"
                           "$GPZDA,999999,15,07,2009,,\n"
                           "$GPZDA,999999,2011,08,16,,\n";
    TGpsTrack *t = Read("a.nmea", log, LoadFromNmeaFile);
    ASSERT_EQ(t->GetPointCount(), 2);
    // The date is from the ZDA and the time from the GLL: 15 July 2009 and 101112. The ZDA's own
    // 999999 is not used.
    EXPECT_NEAR(t->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 7, 15, 10, 11, 12, 0), Ms);
    // 2011,08,16 is recognised as year first, giving 16 August 2011. The GLL time is still in
    // force, so the clock part is again 10:11:12.
    EXPECT_NEAR(t->GetPoint(1)->Time, testsupport::EncodeDateTime(2011, 8, 16, 10, 11, 12, 0), Ms);
    // The second ZDA has no new position before it, so its point repeats that of the one GLL.
    EXPECT_DOUBLE_EQ(t->GetPoint(1)->Latitude, t->GetPoint(0)->Latitude);

    // Two lines without a sentence come first, then four characters stand in front of the "$". The
    // reader must find the sentence inside the line and report the tagged format.
    const QByteArray tagged = "tag,header\nsecond line\nXXXX" + Rmc + "\n";
    Seed("nmea", "tagged.nmea", tagged);
    TGpsTrack *tt = Read("b.nmea", tagged, LoadFromNmeaFile);
    EXPECT_EQ(tt->FormatCode, tffNmeaTagged);
    EXPECT_EQ(tt->GetPointCount(), 1);
}

// Multi-system receivers name their sentences with other talkers; a
// sentence whose time is missing or broken lends no 00:00 to later ones.
TEST_F(TrackReaders, NmeaAnyTalkerAndNoPointsWithoutATime)
{
    for (const char *talker : {"GP", "GN", "GL", "GA", "GB", "BD"}) {
        SCOPED_TRACE(talker);
        // A byte array is needed here: "$" + talker would be an addition of two plain pointers,
        // which does not compile.
        const QByteArray t = talker;
        // Each talker gets the same four sentences. GGA lends its altitude to the RMC one second
        // later, which makes the first point; GLL and ZDA together make the second.
        const QByteArray log = "$" + t + "GGA,123518,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,,,\n"
                               "$" + t + "RMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230309,003.1,W\n"
                               "$" + t + "GLL,4807.100,N,01131.100,E,123520,A\n"
                               "$" + t + "ZDA,123520,23,03,2009,,\n";
        TGpsTrack *track = Read("talker.nmea", log, LoadFromNmeaFile);
        ASSERT_EQ(track->GetPointCount(), 2);
        EXPECT_NEAR(track->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 3, 23, 12, 35, 19, 0), Ms);
        EXPECT_DOUBLE_EQ(track->GetPoint(0)->Altitude, 545.4);
        EXPECT_NEAR(track->GetPoint(1)->Time, testsupport::EncodeDateTime(2009, 3, 23, 12, 35, 20, 0), Ms);
    }
    // The last ZDA has a complete date and time and still gives no point, because no sentence
    // before it has left a usable position with a time. The time 12351 is one digit short and
    // counts as broken.
    const QByteArray broken = "$GNGLL,4807.100,N,01131.100,E,,A\n"            // no time
                              "$GNZDA,,23,03,2009,,\n"                         // nothing to lend
                              "$GNRMC,,A,4807.038,N,01131.000,E,0,0,230309,,\n" // no time of its own
                              "$GNRMC,12351,A,4807.038,N,01131.000,E,0,0,230309,,\n"
                              "$GNZDA,123520,23,03,2009,,\n";
    Seed("nmea", "gn.nmea", broken);
    EXPECT_EQ(Read("broken.nmea", broken, LoadFromNmeaFile)->GetPointCount(), 0);
}

// Positions off the globe are skipped with one log line per file; the rest
// of the track loads.
TEST_F(TrackReaders, DamagedPositionsAreSkippedAndCounted)
{
    // Points is the number that must survive and Skipped the number the log line must name. They
    // need not add up to the positions in the file, as the KML case shows.
    struct Case {
        const char *Name;
        QByteArray Bytes;
        std::function<void(TGpsTrack &, const QString &)> Reader;
        int Points, Skipped;
    };
    // The date has to come first, since a fix gets its day from this header; without it the good
    // fix would be missing too.
    const QByteArray igcHead = "HFDTE150709\n";
    const Case cases[] = {
        {"n.nmea",
         "$GPRMC,120000,A,4799.0000,N,01131.000,E,0,0,230309,,\n"  // minutes of 60 and more
         "$GPRMC,120001,A,-4807.038,S,01131.000,E,0,0,230309,,\n"  // a sign and a hemisphere
         "$GPRMC,120002,A,9507.038,N,01131.000,E,0,0,230309,,\n"   // 95°
         "$GPRMC,120003,A,4807.038,N,19031.000,W,0,0,230309,,\n"   // 190°
         "$GPRMC,120004,A,4807.038,N,01131.000,E,0,0,230309,,\n",
         LoadFromNmeaFile, 1, 4},
        {"i.igc",
         igcHead + "B1011124807038N01131000EA0050000545\n"
                   "B1011134807O38N01131000EA0050000545\n"  // a letter among the digits
                   "B1011149507038N01131000EA0050000545\n"  // 95°
                   "B1011154807038N19031000EA0050000545\n"  // 190°
                   "B1011164860038N01131000EA0050000545\n"  // 60 minutes
                   "B101117 807038N01131000EA0050000545\n"  // a blank
                   "B1011184807038X01131000EA0050000545\n", // no hemisphere
         LoadFromIgcFile, 1, 6},
        // Coordinates from 999.999999 on are not set: dropped without a count.
        {"k.kml",
         KmlHead + "<Placemark><Point><coordinates>1000.5,48</coordinates></Point></Placemark>"
                   "<Placemark><LineString><coordinates>11.5,48.1 11.6,95 190,48 -500,48 "
                   "999.999999,999.999999 11.5,-1e300 11.7,48.3</coordinates></LineString></Placemark>"
                   "</Document></kml>",
         LoadFromKmlFile, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Made anew for each case, so the lines counted below belong to this file alone.
        LogCapture log;
        TGpsTrack *t = Read(QString::fromLatin1(c.Name), c.Bytes, c.Reader);
        EXPECT_EQ(t->GetPointCount(), c.Points);
        const QStringList counted = log.Lines.filter(QStringLiteral("point(s) with coordinates out of range skipped"));
        // Four or six bad positions must still give a single line. The assertion also guards the
        // access to the first element below.
        ASSERT_EQ(counted.size(), 1) << log.Lines.join('\n').toStdString();
        // The line has to name the file and the exact count. For the KML these are 95, 190, -500
        // and -1e300, while 1000.5 and the 999.999999 pair vanish uncounted.
        EXPECT_TRUE(counted[0].contains(QStringLiteral("%1: %2 point(s)").arg(c.Name).arg(c.Skipped)))
            << counted[0].toStdString();
    }
}

TEST_F(TrackReaders, OziExplorerAndMagellan)
{
    // These six lines are the whole header. A file that ends here is valid and empty, and the 10
    // in the sixth line does not have to match the number of points that follow.
    const QByteArray header = "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
                              "0,2,255,Track,0,0,2,8421376\n10\n";
    EXPECT_EQ(Read("six.plt", header, LoadFromPltFile)->GetPointCount(), 0);
    TGpsTrack *plt = Read("a.plt", header + "48.1,11.5,0,1640,39998.5,,,\n48.2,11.6,0,-777,39998.6,,,\n",
                          LoadFromPltFile);
    ASSERT_EQ(plt->GetPointCount(), 2);
    // PLT altitudes are in feet: 1640 * 0.3048 = 499.872 metres.
    EXPECT_NEAR(plt->GetPoint(0)->Altitude, 499.872, 1e-9);
    // The PLT date is a day number with the time as its fraction: 39998 is 4 July 2009 and .5 is
    // noon.
    EXPECT_NEAR(plt->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 7, 4, 12, 0, 0, 0), Ms);
    // -777 is converted like any other value: -777 * 0.3048 = -236.8296.
    EXPECT_NEAR(plt->GetPoint(1)->Altitude, -236.8296, 1e-9);

    TGpsTrack *m = Read("a.log",
                        "$PMGNTRK,4807.038,N,01131.000,E,545,F,123519.5,A,,230309\n"
                        "$PMGNTRK,4807.038,N,01131.000,E,545,M,123520,A,,230309\n"
                        "$PMGNTRK,4807.038,N,01131.000,E,,M,123521,A,,230309\n",
                        LoadFromMagellanFile);
    ASSERT_EQ(m->GetPointCount(), 3);
    // The unit letter decides: 545 with F is feet, 545 * 0.3048 = 166.116, while the next line
    // with M keeps 545 as it is.
    EXPECT_NEAR(m->GetPoint(0)->Altitude, 166.116, 1e-9);
    // The time 123519.5 carries half a second. The tolerance is halved here, so a reader that cut
    // the fraction off would miss by 500 ms.
    EXPECT_NEAR(m->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 3, 23, 12, 35, 19, 500), Ms / 2);
    EXPECT_DOUBLE_EQ(m->GetPoint(1)->Altitude, 545);
    // An empty altitude field gives the marker for "not set", not 0, which would be a real height.
    EXPECT_DOUBLE_EQ(m->GetPoint(2)->Altitude, NoAltitude);
}

TEST_F(TrackReaders, IgcFixes)
{
    // Fixed columns: the time 101112, then latitude 48° 07.038', longitude 11° 31.000', the
    // validity letter A, and two altitudes of five digits, 00500 by pressure and 00545 by
    // satellite.
    const QByteArray fix = "B1011124807038N01131000EA0050000545";
    // Four B lines, one point. The first comes before any date, the third has the validity letter
    // V and the last is cut short. The second date header, 010180, must not replace the first.
    const QByteArray igc = "AXXX\r\n" + fix + "\r\nHFDTE150709\r\nHFDTE010180\r\n" + fix + "\r\n"
        + "B1011134807038N01131000EV0050000545\r\nB10111" + "\r\n";
    Seed("igc", "flight.igc", igc);
    TGpsTrack *t = Read("a.igc", igc, LoadFromIgcFile);
    ASSERT_EQ(t->GetPointCount(), 1);
    const TGpsTrackItem &p = *t->GetPoint(0);
    // 15 July 2009 is the date of the first header; had the second one won, the year would be that
    // of 010180.
    EXPECT_NEAR(p.Time, testsupport::EncodeDateTime(2009, 7, 15, 10, 11, 12, 0), Ms);
    EXPECT_NEAR(p.Latitude, 48.1173, 1e-9);
    EXPECT_NEAR(p.Longitude, 11.516667, 1e-6);
    // Of the two altitudes in the record the second is taken, 545 rather than 500.
    EXPECT_DOUBLE_EQ(p.Altitude, 545);

    // The header is accepted in lower case as well. The two-digit year 51 means 1951 here while 09
    // means 2009, unlike in the NMEA test above, where 94 becomes 2094.
    TGpsTrack *old = Read("b.igc", "hfdte150751\n" + fix + "\n", LoadFromIgcFile);
    ASSERT_EQ(old->GetPointCount(), 1);
    EXPECT_NEAR(old->GetPoint(0)->Time, testsupport::EncodeDateTime(1951, 7, 15, 10, 11, 12, 0), Ms);
}

// A flight across midnight UTC goes on on the next day; the current header
// form "HFDTEDATE:ddmmyy,nn" names the date as the old one does.
TEST_F(TrackReaders, IgcMidnightAndHeaderForms)
{
    // Both forms must give the same four times, so the checks are shared by the loop.
    for (const QByteArray &header : {QByteArray("HFDTE311209"), QByteArray("HFDTEDATE:311209,01")}) {
        SCOPED_TRACE(header.constData());
        const QByteArray igc = header + "\r\n"
                                        "B2359504807038N01131000EA0050000545\r\n"
                                        "B2359494807038N01131000EA0050000545\r\n" // a second back: no new day
                                        "B0000054807038N01131000EA0050000545\r\n"
                                        "B0003004807038N01131000EA0050000545\r\n";
        Seed("igc", header.contains(':') ? "midnight-date.igc" : "midnight.igc", igc);
        TGpsTrack *t = Read("m.igc", igc, LoadFromIgcFile);
        ASSERT_EQ(t->GetPointCount(), 4);
        EXPECT_NEAR(t->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 12, 31, 23, 59, 50, 0), Ms);
        // A small step back must stay on the same day: treating any earlier time as a midnight
        // would move this fix to 1 January.
        EXPECT_NEAR(t->GetPoint(1)->Time, testsupport::EncodeDateTime(2009, 12, 31, 23, 59, 49, 0), Ms);
        // From 23:59:49 to 00:00:05 the clock falls by almost a whole day, and that is what moves
        // the date on, across the year's end too.
        EXPECT_NEAR(t->GetPoint(2)->Time, testsupport::EncodeDateTime(2010, 1, 1, 0, 0, 5, 0), Ms);
        // The new day is kept for later fixes and is not advanced a second time.
        EXPECT_NEAR(t->GetPoint(3)->Time, testsupport::EncodeDateTime(2010, 1, 1, 0, 3, 0, 0), Ms);
    }
}

TEST_F(TrackReaders, MissingFileRaisesAndMarksLoaded)
{
    // Read cannot be used here, since it would create the file first.
    TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, FDir.filePath("none.nmea")));
    EXPECT_THROW(LoadFromNmeaFile(*t, t->FileName), ETrackFileOpenError);
    // Loaded is set although the reader has thrown, so a file that cannot be opened still counts
    // as dealt with.
    EXPECT_TRUE(t->Loaded);
}


TEST_F(TrackReaders, KmlPlacemarks)
{
    // Placemarks with a time become points of the track, and the one without a time becomes a
    // named waypoint. Coordinates are in the order longitude, latitude, altitude.
    const QByteArray kml = KmlHead
        + "<Placemark><name>A</name><TimeStamp><when>2009-07-01T12:00:00+02:00</when></TimeStamp>"
          "<Point><coordinates>11.5,48.1,520</coordinates></Point></Placemark>"
          "<Placemark><TimeStamp><when>2009-07-01T12:00:00Z</when></TimeStamp>"
          "<Point><coordinates>11.6,48.2</coordinates></Point></Placemark>"
          "<Placemark><name> Hut </name><Point><coordinates>11.7,48.3</coordinates></Point></Placemark>"
          "</Document></kml>";
    TGpsTrack *t = Read("a.kml", kml, LoadFromKmlFile);
    ASSERT_EQ(t->GetPointCount(), 2);
    // The offset is removed: 12:00 at +02:00 is 10:00 UTC. The second placemark with Z stays at
    // 12:00.
    EXPECT_NEAR(t->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 7, 1, 10, 0, 0, 0), Ms);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Altitude, 520);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Latitude, 48.1);
    EXPECT_NEAR(t->GetPoint(1)->Time, testsupport::EncodeDateTime(2009, 7, 1, 12, 0, 0, 0), Ms);
    std::vector<TGpsTrack *> list;
    // One file can fill several tracks. The reader adds the further ones to the list itself, and
    // they are found by the file name they share with the track passed in.
    FTracks.GetFileTracks(t->FileName, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[1]->IsWaypointTrack);
    ASSERT_EQ(list[1]->GetPointCount(), 1);
    // The blanks around the name in the file are trimmed.
    EXPECT_EQ(list[1]->GetPoint(0)->Name, "Hut");
}

TEST_F(TrackReaders, KmlLinesAndFolders)
{
    // Separators vary on purpose: a blank after the comma, a newline and a tab between points. The
    // folder "Empty" must not add a track.
    const QByteArray kml = KmlHead
        + "<Folder><name>One</name><Placemark><LineString><coordinates>11.5, 48.1 11.6, 48.2</coordinates>"
          "</LineString></Placemark></Folder>"
          "<Folder><name>Two</name><Placemark><MultiGeometry>"
          "<LineString><coordinates>12.5,49.1\n12.6,49.2\t12.7,49.3</coordinates></LineString>"
          "<LineString><coordinates>13.5,50.1 13.6,50.2</coordinates></LineString>"
          "</MultiGeometry></Placemark></Folder>"
          "<Folder><name>Empty</name><description>x</description></Folder>"
          "</Document></kml>";
    TGpsTrack *t = Read("a.kml", kml, LoadFromKmlFile);
    std::vector<TGpsTrack *> list;
    FTracks.GetFileTracks(t->FileName, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->NameInFile, "One");
    EXPECT_EQ(list[0]->GetPointCount(), 2);
    EXPECT_EQ(list[1]->NameInFile, "Two");
    // The folder holds lines of three and two points; the result has 3, so the two lines are not
    // joined into one of 5.
    EXPECT_EQ(list[1]->GetPointCount(), 3);
}

// Tracks written in the form of the KML extensions: "when" and "gx:coord"
// in pairs, also inside a multi-track, beside a placemark of the plain form.
TEST_F(TrackReaders, KmlExtensionTracks)
{
    // Has its own head instead of KmlHead because the gx prefix must be declared. In the first
    // track the times all come before the coordinates, in the last one they are mixed, so pairs
    // are formed by order within a track and not by adjacency.
    const QByteArray kml = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                           "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><Folder><name>Walk</name>"
                           "<Placemark><name>Walk</name><gx:Track>"
                           "<when>2010-05-01T09:00:00Z</when><when>2010-05-01T11:01:00+02:00</when>"
                           "<when>2010-05-01T09:02:00Z</when><when>2010-05-01T09:03:00Z</when>"
                           "<gx:coord>7.5 46.5 600</gx:coord><gx:coord>7.5011\n46.5007  601</gx:coord>"
                           "<gx:coord>7.5022 46.5014</gx:coord><gx:coord>x 46.5021 603</gx:coord>"
                           "<gx:angles>0 0 0</gx:angles></gx:Track></Placemark></Folder>"
                           "<Folder><name>Two days</name><Placemark><gx:MultiTrack>"
                           "<gx:Track><when>2010-05-02T08:00:00Z</when><gx:coord>8.5 47.5 400</gx:coord></gx:Track>"
                           "<gx:Track><when>2010-05-03T08:00:00Z</when><gx:coord>8.6 47.6 410</gx:coord>"
                           "<when>2010-05-03T08:01:00Z</when></gx:Track>"
                           "</gx:MultiTrack></Placemark>"
                           "<Placemark><TimeStamp><when>2010-05-03T09:00:00Z</when></TimeStamp>"
                           "<Point><coordinates>8.7,47.7,420</coordinates></Point></Placemark></Folder>"
                           "</Document></kml>";
    TGpsTrack *t = Read("a.kml", kml, LoadFromKmlFile);
    std::vector<TGpsTrack *> list;
    FTracks.GetFileTracks(t->FileName, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->NameInFile, "Walk");
    // The fourth point has no longitude.
    ASSERT_EQ(list[0]->GetPointCount(), 3);
    // The second time of the list belongs to the second coordinate: 11:01 at +02:00 is 09:01 UTC.
    EXPECT_NEAR(list[0]->GetPoint(1)->Time, testsupport::EncodeDateTime(2010, 5, 1, 9, 1, 0, 0), Ms);
    EXPECT_DOUBLE_EQ(list[0]->GetPoint(1)->Latitude, 46.5007);
    EXPECT_DOUBLE_EQ(list[0]->GetPoint(1)->Longitude, 7.5011);
    EXPECT_DOUBLE_EQ(list[0]->GetPoint(1)->Altitude, 601);
    EXPECT_NEAR(list[0]->GetPoint(2)->Time, testsupport::EncodeDateTime(2010, 5, 1, 9, 2, 0, 0), Ms);
    // The third coordinate has two numbers, so the point exists with its altitude not set.
    EXPECT_FALSE(IsAltitudeSet(list[0]->GetPoint(2)->Altitude));
    EXPECT_EQ(list[1]->NameInFile, "Two days");
    // One point from each track of the multi-track and one from the plain placemark. The time
    // 08:01 has no coordinate to pair with and adds none.
    ASSERT_EQ(list[1]->GetPointCount(), 3);
    EXPECT_NEAR(list[1]->GetPoint(0)->Time, testsupport::EncodeDateTime(2010, 5, 2, 8, 0, 0, 0), Ms);
    EXPECT_DOUBLE_EQ(list[1]->GetPoint(1)->Altitude, 410);
    EXPECT_DOUBLE_EQ(list[1]->GetPoint(2)->Latitude, 47.7);
}

// A zip archive of the given entries, written with libzip.
void WriteZip(const QString &path, const std::vector<std::pair<const char *, QByteArray>> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE discards an archive already at the path, which lets a test write the same path
    // twice.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, bytes] : entries) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them when the archive
        // is closed, so the entries must live until then, as they do for the whole call.
        zip_source_t *src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
    }
    // The file is written here and not before, so a failure to write shows up in this result.
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(TrackReaders, KmzReadsTheFirstKmlEntryFromMemory)
{
    const QByteArray first = KmlHead
        + "<Placemark><LineString><coordinates>11.5,48.1 11.6,48.2</coordinates></LineString></Placemark>"
          "</Document></kml>";
    const QByteArray second = KmlHead
        + "<Placemark><LineString><coordinates>1.5,8.1 1.6,8.2 1.7,8.3</coordinates></LineString></Placemark>"
          "</Document></kml>";
    const QString path = FDir.filePath("a.kmz");
    // The second entry has to win: the picture is passed over, the extension matches in upper case
    // too, and the later KML with 3 points is not read.
    WriteZip(path, {{"images/x.png", "png"}, {"doc.KML", first}, {"other.kml", second}});
    TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, path));
    LoadFromKmlFile(*t, path);
    EXPECT_EQ(t->GetPointCount(), 2);
    EXPECT_TRUE(t->Loaded);

    // An archive without KML, and a damaged one, give an empty track quietly.
    WriteZip(path, {{"x.txt", "text"}});
    // The same track is loaded again. The two points of the load before must be gone, and Loaded
    // falls back to false.
    LoadFromKmlFile(*t, path);
    EXPECT_EQ(t->GetPointCount(), 0);
    EXPECT_FALSE(t->Loaded);
    EXPECT_TRUE(t->ErrorText.isEmpty());
    // Starts with the signature of a zip entry, so it looks like an archive at first, but nothing
    // usable follows.
    testsupport::writeFile(path, "PK\x03\x04 broken");
    LoadFromKmlFile(*t, path);
    EXPECT_EQ(t->GetPointCount(), 0);
}

// An archive whose KML would inflate past the limit is refused from the
// size it declares, or, when that lies, while inflating, at the limit.
TEST_F(TrackReaders, KmzBombsAreRefused)
{
    // Two MiB of blanks in a comment make the entry large when inflated but small in the archive,
    // and the KML stays well formed.
    const QByteArray kml = KmlHead
        + "<Placemark><LineString><coordinates>11.5,48.1 11.6,48.2</coordinates></LineString></Placemark>"
          "<!--" + QByteArray(2 * 1024 * 1024, ' ') + "--></Document></kml>";
    const QString path = FDir.filePath("bomb.kmz");
    WriteZip(path, {{"doc.kml", kml}});
    // Under the default limit the same entry is delivered in full, so the refusal below is due to
    // the limit of 1 MiB and not to the content.
    EXPECT_EQ(ExtractKmlFromKmz(path).size(), kml.size());
    EXPECT_THROW((void)ExtractKmlFromKmz(path, 1024 * 1024), std::runtime_error);

    // The same archive claiming 3 GB for its entry: nothing is inflated.
    QByteArray bytes = testsupport::readFile(path);
    // The signature of the central directory entry; its fields lie at fixed distances from here.
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The inflated size is stored twice, 24 bytes into the central entry and 22 bytes into the
    // local header, which starts at offset 0 for the first entry. Both are changed so that they
    // agree.
    for (const qsizetype at : {central + 24, qsizetype(22)}) // central and local header
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(i == 3 ? 0xC0 : 0);
    testsupport::writeFile(path, bytes);
    try {
        (void)ExtractKmlFromKmz(path);
        // Without this line the test would pass when nothing is thrown at all.
        ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error &e) {
        // Other failures may also throw a runtime_error, so the exact text is compared to make
        // sure the size was the reason.
        EXPECT_STREQ(e.what(), "archive entry too large");
    }
    TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, path));
    // The reader must catch the refusal itself: here an exception that escaped would fail the
    // test.
    LoadFromKmlFile(*t, path);
    EXPECT_EQ(t->GetPointCount(), 0);
}

// A dBASE table written field by field: (name, type, width, decimals).
struct DbfField {
    const char *Name;
    char Type;
    // Stored in a single byte of the field descriptor, as are the decimals, so at most 255.
    int Width;
    int Decimals;
};

// Each record must have as many values as there are fields, in the same order. Numbers in the
// header are little-endian, lowest byte first.
QByteArray DbfTable(const std::vector<DbfField> &fields, const std::vector<std::vector<QByteArray>> &records)
{
    // Starts at 1 for the deletion flag in front of each record. The five fields of the split
    // table give 1 + 12 + 12 + 8 + 8 + 6 = 47.
    int recordLength = 1;
    for (const auto &f : fields)
        recordLength += f.Width;
    // The fixed part of 32 bytes, 32 for each field and one for the terminator: five fields give
    // 193.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray b(32, '\0');
    b[0] = 0x03;
    // The date of last change, with the year counted from 1900: 109, 1, 1 is 1 January 2009.
    b[1] = 109;
    b[2] = 1;
    b[3] = 1;
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The record count fills bytes 4 to 7; a test below overwrites byte 7 to make it huge.
    put32(4, quint32(records.size()));
    b[8] = char(headerLength & 0xFF);
    b[9] = char(headerLength >> 8);
    b[10] = char(recordLength & 0xFF);
    b[11] = char(recordLength >> 8);
    for (const auto &f : fields) {
        QByteArray d(32, '\0');
        // Replaces as many bytes as the name has, so the descriptor stays at 32 bytes and the rest
        // of the name field remains zero.
        d.replace(0, int(qstrlen(f.Name)), f.Name);
        d[11] = f.Type;
        d[16] = char(f.Width);
        d[17] = char(f.Decimals);
        b += d;
    }
    b += '\r';
    for (const auto &r : records) {
        // A blank marks a live record.
        b += ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            QByteArray v = r[i];
            // Numbers are padded on the left and texts on the right. A binary timestamp is padded
            // with zero bytes, since blanks would become part of its value.
            if (fields[i].Type == 'N')
                v = v.rightJustified(fields[i].Width, ' ');
            else
                v = v.leftJustified(fields[i].Width, fields[i].Type == 'T' ? '\0' : ' ');
            // Cuts values that are too long, as a single extra byte would shift the records after
            // it.
            b += v.left(fields[i].Width);
        }
    }
    // The end-of-file mark of the format.
    b += '\x1A';
    return b;
}

// Eight bytes: the Julian day and then the milliseconds since midnight, both as 32-bit
// little-endian numbers.
QByteArray Timestamp(qint32 julianDay, qint32 ms)
{
    QByteArray b(8, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = char((quint32(julianDay) >> (8 * i)) & 0xFF);
        b[4 + i] = char((quint32(ms) >> (8 * i)) & 0xFF);
    }
    return b;
}

TEST_F(TrackReaders, DbaseTables)
{
    // Date and time are in two columns here and in one further below; the column names come in
    // upper and lower case, and both must be found.
    const std::vector<DbfField> split = {{"LATITUDE", 'N', 12, 6}, {"LONGITUDE", 'N', 12, 6},
                                         {"ALTITUDE", 'N', 8, 1},  {"UTCDATE", 'D', 8, 0},
                                         {"UTCTIME", 'C', 6, 0}};
    const QByteArray table = DbfTable(split, {{"48.100000", "11.500000", "520.5", "20090715", "101530"},
                                              {"48.200000", "11.600000", "521.0", "20090716", "101530"}});
    Seed("dbase", "split.dbf", table);
    TGpsTrack *t = Read("a.dbf", table, LoadFromDbfFile);
    ASSERT_EQ(t->GetPointCount(), 2) << t->ErrorText.constData();
    EXPECT_NEAR(t->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 7, 15, 10, 15, 30, 0), Ms);
    EXPECT_NEAR(t->GetPoint(1)->Time, testsupport::EncodeDateTime(2009, 7, 16, 10, 15, 30, 0), Ms);
    EXPECT_DOUBLE_EQ(t->GetPoint(0)->Altitude, 520.5);
    // Loading again replaces the points: 2 again and not 4.
    LoadFromDbfFile(*t, t->FileName);
    EXPECT_EQ(t->GetPointCount(), 2);

    // A binary timestamp column, which shapelib cannot read.
    const std::vector<DbfField> stamped = {{"latitude", 'N', 12, 6}, {"longitude", 'N', 12, 6},
                                           {"altitude", 'N', 8, 1}, {"date_time", 'T', 8, 0}};
    // 2415019 is the Julian day of 30 December 1899, where the day count starts. 15 July 2009 is
    // day 40009, which gives 2455028.
    const qint32 julian = 2415019 + qint32(platform::EncodeDate(2009, 7, 15));
    const QByteArray withStamp =
        DbfTable(stamped, {{"48.100000", "11.500000", "1.0", Timestamp(julian, (10 * 3600 + 15 * 60 + 30) * 1000)}});
    Seed("dbase", "timestamp.dbf", withStamp);
    TGpsTrack *s = Read("b.dbf", withStamp, LoadFromDbfFile);
    ASSERT_EQ(s->GetPointCount(), 1) << s->ErrorText.constData();
    EXPECT_NEAR(s->GetPoint(0)->Time, testsupport::EncodeDateTime(2009, 7, 15, 10, 15, 30, 0), Ms);

    // Has a position and an altitude but no column for the date. The error text must name what is
    // missing, and the track counts as loaded all the same.
    TGpsTrack *bad = Read("c.dbf", DbfTable({{"latitude", 'N', 12, 6}, {"longitude", 'N', 12, 6}, {"altitude", 'N', 8, 1}},
                                            {{"48.1", "11.5", "1"}}),
                          LoadFromDbfFile);
    EXPECT_EQ(bad->GetPointCount(), 0);
    EXPECT_TRUE(bad->ErrorText.contains("utcdate"));
    EXPECT_TRUE(bad->Loaded);

    // A header that promises two billion records keeps the records the file
    // holds; a record that is no number is skipped; both are logged.
    LogCapture log;
    QByteArray truncated = table;
    // The highest byte of the record count: 0x7F000002 is 2130706434, the number expected in the
    // log, while the file still holds 2 records.
    truncated[7] = 0x7F;
    Seed("dbase", "truncated.dbf", truncated);
    TGpsTrack *damaged = Read("d.dbf", truncated, LoadFromDbfFile);
    EXPECT_EQ(damaged->GetPointCount(), 2);
    // The damage goes to the log and not into the track's error text, because points were read.
    EXPECT_TRUE(damaged->ErrorText.isEmpty());
    EXPECT_EQ(log.Lines.filter("d.dbf: the file is damaged: the header promises 2130706434 records").size(), 1)
        << log.Lines.join('\n').toStdString();
    // The second and third records are bad for different reasons: "nan" is no usable number, 95 is
    // a number off the globe. Each is counted in a log line of its own.
    const QByteArray withNan = DbfTable(split, {{"48.100000", "11.500000", "520.5", "20090715", "101530"},
                                                {"nan", "11.600000", "521.0", "20090716", "101530"},
                                                {"95.000000", "11.600000", "521.0", "20090716", "101530"},
                                                {"48.300000", "11.700000", "522.0", "20090717", "101530"}});
    Seed("dbase", "nan.dbf", withNan);
    TGpsTrack *holes = Read("e.dbf", withNan, LoadFromDbfFile);
    ASSERT_EQ(holes->GetPointCount(), 2);
    // The second point comes from the fourth record, so the two bad ones leave no gap.
    EXPECT_DOUBLE_EQ(holes->GetPoint(1)->Latitude, 48.3);
    EXPECT_EQ(log.Lines.filter("e.dbf: the file is damaged: 1 record(s)").size(), 1);
    EXPECT_EQ(log.Lines.filter("e.dbf: 1 point(s) with coordinates out of range skipped").size(), 1);
}

TEST_F(TrackReaders, GpsBabelArgumentVector)
{
    // The option text is split at its blank into two arguments, while the path keeps its quotes
    // and blank as one. The filter stands after the input and before the output, since GPSBabel
    // works through its arguments in order.
    const QList<QByteArray> args =
        GpsBabelArguments("unicsv", QStringLiteral("/t/-x \"odd\".csv"), "-x transform,trk=wpt,del", "/tmp/o.gpx");
    const QList<QByteArray> expected{"-w", "-r", "-t", "-i", "unicsv", "-f", "/t/-x \"odd\".csv", "-x",
                                     "transform,trk=wpt,del", "-o", "gpx", "-F", "/tmp/o.gpx"};
    EXPECT_EQ(args, expected);
    // The single-line form puts the file names in quotes, and empty options leave no extra blank.
    EXPECT_EQ(GpsBabelCommandLine("gdb", QStringLiteral("/t/a.gdb"), QByteArray(), "/tmp/o.gpx"),
              "-w -r -t -i gdb -f \"/t/a.gdb\" -o gpx -F \"/tmp/o.gpx\"");
}

TEST_F(TrackReaders, GpsBabelFailuresLeaveNoTemporaryFile)
{
    // A temporary folder of this test alone: other tests convert at the same time.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = FDir.filePath("runtime");
    QDir().mkpath(runtime);
    // A runtime directory has to be accessible to its owner alone, as the XDG rules demand.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Makes sure the redirection took effect; otherwise the check for an empty folder at the end
    // would look at a place shared with other processes.
    ASSERT_TRUE(GetTempFolder().startsWith(runtime));
    const QString csv = Write("a.csv", "lat,lon\n48.1,11.5\n");
    const QString saved = GpsBabelPath;
    // The path is a global setting, so it is saved and put back for the tests that need the real
    // program.
    GpsBabelPath = FDir.filePath("no-such-program");
    TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, csv));
    EXPECT_FALSE(LoadWithGpsBabel(*t, csv, "unicsv", QByteArray()));
    EXPECT_FALSE(t->ErrorText.isEmpty());
    EXPECT_EQ(t->GetPointCount(), 0);
    GpsBabelPath = saved;
    // The track is used again: its text must come from this failure, not the last.
    t->ErrorText.clear();
    // The other way to fail: the program path is the configured one again, but the input file does
    // not exist.
    EXPECT_FALSE(LoadWithGpsBabel(*t, FDir.filePath("missing.csv"), "unicsv", QByteArray()));
    EXPECT_FALSE(t->ErrorText.isEmpty());
    // Checked after both failures, so a leftover of either one is noticed.
    EXPECT_TRUE(QDir(GetTempFolder()).isEmpty());
    // qgetenv returns an empty array for an unset variable too, so an empty one is restored as
    // unset.
    if (savedRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST_F(TrackReaders, GpsBabelConvertsAFormatWeDoNotRead)
{
    // Character-separated values are read by GPSBabel alone; the options
    // (a filter) apply to the input and turn the waypoints into a track.
    const QString csv = Write("walk.csv",
                              "lat,lon,date,time\n48.1,11.5,2009/07/01,10:00:00\n48.2,11.6,2009/07/01,10:01:00\n");
    TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, csv));
    ASSERT_TRUE(LoadWithGpsBabel(*t, csv, "unicsv", "-x transform,trk=wpt,del")) << t->ErrorText.constData();
    // The track keeps the name of the file the user has, not that of the temporary GPX it was read
    // from.
    EXPECT_EQ(t->FileName, csv);
    // The key is the format name followed directly by the options, with nothing in between.
    EXPECT_EQ(t->GpsBabelKey, "unicsv-x transform,trk=wpt,del");
    ASSERT_EQ(t->GetPointCount(), 2);
    EXPECT_FALSE(t->IsWaypointTrack);
    EXPECT_NEAR(t->GetPoint(1)->Latitude, 48.2, 1e-9);
    EXPECT_NEAR(t->GetPoint(1)->Time, testsupport::EncodeDateTime(2009, 7, 1, 10, 1, 0, 0), Ms);
}

} // namespace

TEST_F(TrackReaders, DeeplyNestedKmlIsRefusedWithItsReason)
{
    // The placemark in front is valid, so a count of 0 shows that points read before the refusal
    // are not kept.
    const QByteArray kml = KmlHead + "<Placemark><Point><coordinates>11.5,48.1</coordinates></Point></Placemark>"
                           + testsupport::nestedXml("Folder", 100000) + "</Document></kml>";
    TGpsTrack *t = Read("deep.kml", kml, LoadFromKmlFile);
    EXPECT_EQ(t->GetPointCount(), 0);
    EXPECT_TRUE(t->ErrorText.contains("deeper than 256 levels")) << t->ErrorText.constData();
}

// Without the library a track format is read through (libzip for KMZ,
// shapelib for dBASE), its track is not loaded and says why.
TEST_F(TrackReaders, WithoutItsLibraryATrackSaysWhy)
{
    // Both files are made before the library is taken away, since WriteZip needs libzip itself.
    const QString kmz = FDir.filePath("a.kmz");
    WriteZip(kmz, {{"doc.kml", KmlHead + "</Document></kml>"}});
    const QString dbf = FDir.filePath("a.dbf");
    testsupport::writeFile(dbf, DbfTable({{"latitude", 'N', 12, 6}, {"longitude", 'N', 12, 6},
                                          {"altitude", 'N', 8, 1}, {"date_time", 'T', 8, 0}},
                                         {}));
    // The messages are regular expressions, hence the escaped dots; ".*" stands for the temporary
    // folder, whose name changes from run to run.
    const struct {
        const char *Library;
        QString Path;
        void (*Load)(TGpsTrack &, const QString &);
        const char *Message;
    } cases[] = {
        {"libzip.so.4", kmz, LoadFromKmlFile, "message: \".*a\\.kmz\" cannot be unpacked: libzip\\.so\\.4: "},
        {"libshp.so.2", dbf, LoadFromDbfFile, "message: Cannot read the table .*a\\.dbf: libshp\\.so\\.2: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Library);
        // The track is made and loaded inside the function that is passed on, so the load happens
        // while the library is absent, and its error text is what gets compared.
        EXPECT_MESSAGE_WITHOUT_LIBRARY(c.Library, c.Message, [&] {
            TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, c.Path));
            c.Load(*t, c.Path);
            return QString::fromUtf8(t->ErrorText);
        });
    }
}
