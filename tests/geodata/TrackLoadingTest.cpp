// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsBabel.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"

#include "FifoRescue.h"
#include "TestSupport.h"
#include "platform/DateTime.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {


// Checks how track files are recognised, read into a TGpsTracks collection, split, named and
// listed. Small GPX texts are built from second offsets, wrapped into a document, written to a
// temporary folder and passed to LoadTrackFile; the tests then look at both the returned list and
// the collection, since a refused or repeated file must not leave extra tracks behind. Other cases
// cover the format tables, the folder scan, the file dialog filter, the time range text and FIFOs
// that must not block a load.
const TDateTime T0 = testsupport::EncodeDateTime(2009, 7, 1, 10, 0, 0, 0);

// A GPX track of points given as seconds after T0, each a little further east.
QByteArray GpxTrack(const QByteArray &name, const std::vector<int> &seconds)
{
    // An empty name leaves out the name element altogether, which is how the tests get an unnamed
    // track.
    QByteArray trk = "<trk>";
    if (!name.isEmpty())
        trk += "<name>" + name + "</name>";
    trk += "<trkseg>";
    for (size_t i = 0; i < seconds.size(); ++i) {
        // TDateTime counts days, so seconds are divided by 86400: 3600 becomes 1/24 of a day.
        const TDateTime t = T0 + seconds[i] / 86400.0;
        // Four decimals are needed to keep the step of 0.0001 degrees: the second point is at
        // 11.5001. With fewer, neighbouring points would coincide and a piece could have no
        // length.
        trk += "<trkpt lat=\"48.1\" lon=\"" + QByteArray::number(11.5 + 0.0001 * double(i), 'f', 4) + "\"><time>"
            + platform::FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss'Z'"), t).toLatin1() + "</time></trkpt>";
    }
    return trk + "</trkseg></trk>";
}

// The XML declaration has to be the very first bytes, because files with an unknown extension are
// recognised by them.
QByteArray Gpx(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\">" + body + "</gpx>";
}

// Each test gets a new fixture, so a changed SplitSeconds or a loaded track does not reach the
// next test. The constructor connects loading to FTracks; a test that needs a collection without
// that connection makes its own.
class TrackLoading : public testing::Test {
protected:
    TrackLoading() { InstallTrackLoading(FTracks); }

    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    // Writes the file and loads it as a single file, not as part of a folder. With loadNow false
    // it is only listed. The returned pointers belong to tracks held by FTracks, so they are
    // usable only while it keeps them.
    TGpsTrackList Load(const QString &name, const QByteArray &bytes, bool loadNow = true)
    {
        TGpsTrackList list;
        LoadTrackFile(FTracks, Write(name, bytes), &list, false, loadNow);
        return list;
    }
    static QStringList DisplayNames(const TGpsTrackList &list)
    {
        QStringList names;
        for (const TGpsTrack *t : list)
            names << t->DisplayName;
        return names;
    }

    QTemporaryDir FDir;
    TGpsTracks FTracks;
};

TEST(TrackFormats, ExtensionAndFirstBytesTables)
{
    const struct {
        const char *Extension;
        TTrackFileFormat Format;
    } extensions[] = {{".gpx", tffGpx},       {".TCX", tffGpx},          {".nma", tffNmea},
                      {".gps", tffNmea},      {".plt", tffOziExplorer},  {".ltk", tffTrackText},
                      {".dbf", tffDbf},       {".igc", tffIgc},          {".mps", tffMapSource},
                      {".gdb", tffGarminGdb}, {".wpt", tffOziWaypoints}, {".kmz", tffKml},
                      {".log", tffUnknown},   {".pgs", tffUnknown}};
    for (const auto &c : extensions) {
        SCOPED_TRACE(c.Extension);
        EXPECT_EQ(TrackFormatOfExtension(QString::fromLatin1(c.Extension)), c.Format);
    }
    const struct {
        const char *Bytes;
        TTrackFileFormat Format;
    } firstBytes[] = {{"$GPGGA,1", tffNmea},       {"@Sonygps", tffNmea},      {"$ADVER,", tffNmea},
                      {"<?xml version", tffGpx},   {"<?XML version", tffUnknown}, {"<?xml\tv", tffUnknown},
                      {"OziExplorer", tffOziExplorer}, {"$PMGNTRK,", tffMagellan}, {"$PMGNFMT", tffMagellan},
                      {"$GP", tffUnknown},         {"hello world", tffUnknown},
                      {"$GNRMC,", tffNmea},        {"$GLGGA,", tffNmea},       {"$GAGSV,", tffNmea},
                      {"$GBRMC,", tffNmea},        {"$BDGGA,", tffNmea},       {"$GNrmc,", tffUnknown},
                      {"$XXRMC,", tffUnknown}};
    for (const auto &c : firstBytes) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(TrackFormatOfFirstBytes(c.Bytes), c.Format);
    }
}

TEST_F(TrackLoading, LogFilesAreRecognisedByTheirFirstBytes)
{
    const TGpsTrackList nmea =
        Load("a.log", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230309,003.1,W\r\n"
                      "$GPRMC,123520,A,4807.138,N,01131.000,E,022.4,084.4,230309,003.1,W\r\n");
    ASSERT_EQ(nmea.size(), 1u);
    EXPECT_EQ(nmea[0]->FormatCode, tffNmea);
    EXPECT_EQ(nmea[0]->GetPointCount(), 2);

    const TGpsTrackList gpx = Load("b.log", Gpx(GpxTrack("Walk", {0, 60})));
    ASSERT_EQ(gpx.size(), 1u);
    EXPECT_EQ(gpx[0]->FormatCode, tffGpx);

    EXPECT_TRUE(Load("c.log", Gpx(GpxTrack("Walk", {0, 60})).replace("<?xml", "<?XML")).empty());
    EXPECT_TRUE(Load("d.log", "$GPR").empty());
    // Only the NMEA and the GPX file count; the two unrecognised ones must add no empty track to
    // the collection.
    EXPECT_EQ(FTracks.GetCount(), 2);
}

TEST_F(TrackLoading, SplittingAtTimeGapsNamesThePieces)
{
    FTracks.SplitSeconds = 3600;
    // 3600 s apart stays, 3601 s apart splits.
    TGpsTrackList list = Load("walk.gpx", Gpx(GpxTrack("Walk", {0, 60, 3660, 7261, 7321, 10922, 10982})));
    ASSERT_EQ(list.size(), 3u);
    // The list holds the collection's order before sorting: the pieces were
    // added from the last to the first.
    std::sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->GetStartTime() < b->GetStartTime(); });
    EXPECT_EQ(DisplayNames(list), (QStringList{"Walk - 1", "Walk - 2", "Walk - 3"}));
    EXPECT_EQ(list[0]->GetPointCount(), 3);
    EXPECT_EQ(list[1]->GetPointCount(), 2);
    EXPECT_EQ(list[2]->GetPointCount(), 2);
    EXPECT_EQ(list[1]->CopyGroupId, list[0]->CopyGroupId);
    EXPECT_TRUE(list[1]->NameInFile.isEmpty());
    EXPECT_GT(list[1]->Length, 0);
}

TEST_F(TrackLoading, AOnePointPieceBecomesAWaypoint)
{
    FTracks.SplitSeconds = 3600;
    // The gaps of 3640 and 3700 seconds both split, leaving the point at 3700 alone between two
    // pieces of two points. It becomes a waypoint and uses up no number, so the last piece is
    // "Walk - 2", not "Walk - 3".
    const TGpsTrackList list = Load("walk.gpx", Gpx(GpxTrack("Walk", {0, 60, 3700, 7400, 7460})));
    ASSERT_EQ(list.size(), 3u);
    int waypointTracks = 0;
    for (const TGpsTrack *t : list)
        if (t->IsWaypointTrack) {
            ++waypointTracks;
            ASSERT_EQ(t->GetPointCount(), 1);
            EXPECT_EQ(t->GetPoint(0)->Name, "Noname");
        }
    EXPECT_EQ(waypointTracks, 1);
    EXPECT_TRUE(DisplayNames(list).contains("Walk - 1"));
    EXPECT_TRUE(DisplayNames(list).contains("Walk - 2"));
}

TEST_F(TrackLoading, UnnamedTracksAndSinglePoints)
{
    // Numbers are added only when a file has several unnamed tracks; a lone one is plain "Noname".
    const TGpsTrackList two = Load("two.gpx", Gpx(GpxTrack("", {0, 60}) + GpxTrack("", {120, 180})));
    EXPECT_EQ(DisplayNames(two), (QStringList{"Noname 1", "Noname 2"}));
    const TGpsTrackList one = Load("one.gpx", Gpx(GpxTrack("", {0, 60})));
    EXPECT_EQ(DisplayNames(one), QStringList{"Noname"});

    const TGpsTrackList single = Load("single.gpx", Gpx(GpxTrack("Lone", {0})));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(single[0]->IsWaypointTrack);
    EXPECT_EQ(single[0]->GetPointCount(), 1);
}

TEST_F(TrackLoading, OpeningAFileAgainKeepsOneSetOfItsTracks)
{
    const QByteArray gpx = Gpx(GpxTrack("A", {0, 60}) + GpxTrack("B", {120, 180}));
    Load("two.gpx", gpx);
    ASSERT_EQ(FTracks.GetCount(), 2);
    TGpsTrackList again;
    // Only the case of the name differs from the loaded file, and the existing tracks must be
    // found all the same. The first true marks the load as part of a folder, which the tracks
    // already present take over.
    LoadTrackFile(FTracks, FDir.filePath("TWO.gpx"), &again, true, true);
    EXPECT_EQ(FTracks.GetCount(), 2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[0]->IsFolderTrack && again[1]->IsFolderTrack);
}

TEST_F(TrackLoading, AFileOpenedAgainIsReadAgainInACollectionWithoutTheHook)
{
    TGpsTracks plain;
    const QString path = Write("walk.gpx", Gpx(GpxTrack("A", {0, 60})));
    LoadTrackFile(plain, path, nullptr, false, true);
    ASSERT_EQ(plain.GetCount(), 1);
    // The same path now holds two tracks. A count of 2 shows that the old A was replaced; keeping
    // it would give 3.
    Write("walk.gpx", Gpx(GpxTrack("A", {0, 60}) + GpxTrack("B", {120, 180})));
    TGpsTrackList again;
    LoadTrackFile(plain, path, &again, false, true);
    EXPECT_EQ(plain.GetCount(), 2);
    EXPECT_EQ(DisplayNames(again), (QStringList{"A", "B"}));
}

TEST_F(TrackLoading, AListedFileIsReadWhenFirstShown)
{
    const TGpsTrackList listed = Load("m.log",
                                      "$PMGNTRK,4807.038,N,01131.000,E,545,M,123519,A,,230309\n"
                                      "$PMGNTRK,4807.138,N,01131.000,E,545,M,123520,A,,230309\n",
                                      false);
    ASSERT_EQ(listed.size(), 1u);
    TGpsTrack *t = listed[0];
    EXPECT_EQ(t->FormatCode, tffMagellan);
    EXPECT_FALSE(t->Loaded);
    EXPECT_EQ(t->GetPointCount(), 0);
    // Showing the track triggers the postponed read. The points go into the listed track itself,
    // so the pointer stays valid and the count stays at 1.
    t->SetVisible(true);
    EXPECT_TRUE(t->Loaded);
    EXPECT_EQ(t->GetPointCount(), 2);
    EXPECT_EQ(FTracks.GetCount(), 1);
}

TEST_F(TrackLoading, FolderScanDropsTheEarlierOfGpsPairs)
{
    // All files have the same content, so notes.txt is left out because of its name alone. Of
    // track.gps and track2.gps the first is dropped, while a.gps and b.gps are no pair and both
    // stay.
    for (const char *name : {"track.gps", "track2.gps", "a.gps", "b.gps", "notes.txt", "x.IGC"})
        Write(QString::fromLatin1(name), "$GPRMC");
    QStringList names;
    for (const QString &f : ListTrackFilesOfDirectory(FDir.path(), QString()))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"a.gps", "b.gps", "track2.gps", "x.IGC"}));
}

TEST_F(TrackLoading, CatalogueFormatsGoThroughGpsBabel)
{
    TGpsBabelItems items;
    // The extra arguments make GPSBabel turn the waypoints read from the CSV into a track and
    // delete the waypoints.
    items.AddOrUpdate(QStringLiteral("CSV points"), "csv", "-x transform,trk=wpt,del", "unicsv");
    GpsBabelItems = &items;
    const TGpsTrackList list =
        Load("walk.csv", "lat,lon,date,time\n48.1,11.5,2009/07/01,10:00:00\n48.2,11.6,2009/07/01,10:01:00\n");
    const QString filter = GetTrackFileFilter();
    // The global points to a local object, so it is cleared before the first ASSERT, which could
    // leave the test early. The filter has to be fetched before this, while the catalogue is still
    // set.
    GpsBabelItems = nullptr;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->FormatCode, tffGpsBabel);
    EXPECT_EQ(list[0]->GetPointCount(), 2);

    EXPECT_TRUE(filter.startsWith("All known GPS files|*.gpx; *.tcx;"));
    EXPECT_TRUE(filter.contains("*.gdb; *.csv|GPX track files (*.gpx)|*.gpx|"));
    EXPECT_TRUE(filter.endsWith("|CSV points (*.csv)|*.csv|All files (*.*)|*.*"));
}

TEST(TrackTimeRange, Texts)
{
    const TDateTime a = testsupport::EncodeDateTime(2009, 7, 1, 10, 0, 0, 0);
    const TDateTime b = testsupport::EncodeDateTime(2009, 7, 1, 12, 0, 0, 0);
    const TDateTime c = testsupport::EncodeDateTime(2009, 7, 2, 12, 0, 0, 0);
    // Within one day the date appears once; across days both ends are written in full. A start of
    // 0 means unknown and leaves only the end, and two zeros give an empty text.
    EXPECT_EQ(FormatTrackTimeRange(a, b),
              platform::DateToStr(a) + ", " + platform::TimeToStr(a) + " - " + platform::TimeToStr(b));
    EXPECT_EQ(FormatTrackTimeRange(a, c), platform::DateTimeToStr(a) + " - " + platform::DateTimeToStr(c));
    EXPECT_EQ(FormatTrackTimeRange(0, c), platform::DateTimeToStr(c));
    EXPECT_EQ(FormatTrackTimeRange(0, 0), QString());
}

} // namespace

// FIFOs named like tracks, of a known kind or told by their first bytes, are
// refused at once and load nothing; the real track beside them loads.
TEST_F(TrackLoading, FifosNamedLikeTracksAreNeverWaitedOn)
{
    std::vector<std::unique_ptr<testsupport::TFifoRescue>> rescues;
    for (const char *name : {"walk.gpx", "walk.ltk", "log.xyz"}) {
        const QByteArray path = QFile::encodeName(FDir.filePath(QLatin1String(name)));
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        // Opening a FIFO for reading normally waits for a writer. The rescue is therefore set up
        // before the load, so that a blocked read ends and fails the check below instead of
        // hanging the run.
        rescues.push_back(std::make_unique<testsupport::TFifoRescue>(path));
        TGpsTrackList list;
        LoadTrackFile(FTracks, QFile::decodeName(path), &list, false, true);
        EXPECT_TRUE(list.empty()) << name;
    }
    EXPECT_EQ(DisplayNames(Load("real.gpx", Gpx(GpxTrack("Real", {0, 60})))), QStringList{"Real"});
    for (const auto &rescue : rescues)
        EXPECT_FALSE(rescue->Done()) << "a read of a FIFO had to be ended from outside";
}
