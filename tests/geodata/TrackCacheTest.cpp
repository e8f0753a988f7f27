// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"

#include "TestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray ThreeTracks = R"(<gpx>
<wpt lat="47.0" lon="8.0"><name>Hut</name><ele>900</ele></wpt>
<trk><name>Up</name><trkseg><trkpt lat="46" lon="7"><ele>500</ele><time>2009-07-01T10:00:00Z</time></trkpt>
<trkpt lat="46.1" lon="7"><time>2009-07-01T11:00:00Z</time></trkpt></trkseg></trk>
<trk><name>Down</name><trkseg><trkpt lat="45" lon="6"><speed>3.5</speed></trkpt></trkseg></trk>
</gpx>)";

struct Reader {
    explicit Reader(const QByteArray &bytes) : s(bytes) { s.setByteOrder(QDataStream::LittleEndian); }
    qint32 i32()
    {
        qint32 v = 0;
        s >> v;
        return v;
    }
    qint64 i64()
    {
        qint64 v = 0;
        s >> v;
        return v;
    }
    double f64()
    {
        double v = 0;
        s >> v;
        return v;
    }
    QString wide()
    {
        const qint32 n = i32();
        QString r;
        for (qint32 i = 0; i < n; ++i) {
            quint16 u = 0;
            s >> u;
            r += QChar(u);
        }
        return r;
    }
    QByteArray ansi()
    {
        QByteArray r(i32(), '\0');
        s.readRawData(r.data(), int(r.size()));
        return r;
    }
    QDataStream s;
};

void SetDay(const QString &path, int daysBack)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysBack), QFileDevice::FileModificationTime));
}

class TrackCacheFixture : public testing::Test {
protected:
    void SetUp() override
    {
        FCacheFolder = FDir.filePath("track_cache");
        FGpx = FDir.filePath("walk.gpx");
        testsupport::writeFile(FGpx, ThreeTracks);
        SetDay(FGpx, 0);
        Restart();
    }
    void TearDown() override
    {
        FTracks.reset();
        GpsTrackCache = nullptr;
    }
    void Restart()
    {
        FTracks.reset();
        GpsTrackCache = nullptr;
        FCache.reset();
        FCache = std::make_unique<TGpsTrackCache>(FCacheFolder);
        GpsTrackCache = FCache.get();
        FTracks = std::make_unique<TGpsTracks>();
    }
    TGpsTrack *LoadGpx()
    {
        FTracks->Clear();
        TGpsTrack *t = FTracks->AppendTrack(std::make_unique<TGpsTrack>(FTracks.get(), FGpx));
        t->LoadFromGpxFile(FGpx);
        return t;
    }
    // Rewrites the source with the same size, so only the cache can tell.
    void ScribbleOnSource()
    {
        QByteArray same = ThreeTracks;
        same.replace("Hut", "Inn");
        testsupport::writeFile(FGpx, same);
    }

    QTemporaryDir FDir;
    QString FCacheFolder;
    QString FGpx;
    std::unique_ptr<TGpsTrackCache> FCache;
    std::unique_ptr<TGpsTracks> FTracks;
};

} // namespace

TEST_F(TrackCacheFixture, ByteLayoutReadBackAfterRestart)
{
    LoadGpx();
    Restart(); // writes the index
    const QByteArray index = testsupport::readFile(FCacheFolder + "/data");
    Reader r(index);
    EXPECT_EQ(r.i32(), 9);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.wide(), FGpx);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i64(), ThreeTracks.size());
    EXPECT_EQ(std::floor(r.f64()), std::floor(platform::Now()));
    EXPECT_EQ(r.i64(), 0); // reserved
    EXPECT_DOUBLE_EQ(r.f64(), 0);  // the waypoint list starts the file's earliest "track"
    EXPECT_DOUBLE_EQ(r.f64(), testsupport::EncodeDateTime(2009, 7, 1, 11, 0, 0, 0));
    EXPECT_EQ(r.ansi(), QByteArray());
    EXPECT_TRUE(r.s.atEnd());
    EXPECT_EQ(FCache->GetNextId(), 2);

    Reader t(testsupport::readFile(FCacheFolder + "/tracks/1"));
    EXPECT_EQ(t.i32(), 9);
    EXPECT_EQ(t.i32(), 3);
    EXPECT_EQ(t.wide(), QString());
    EXPECT_EQ(t.f64(), 0);
    EXPECT_EQ(t.f64(), 0);
    EXPECT_EQ(t.i32(), 1); // waypoint list
    EXPECT_EQ(t.i32(), 1);
    EXPECT_EQ(t.f64(), 47.0);
    EXPECT_EQ(t.f64(), 8.0);
    EXPECT_EQ(t.f64(), 0);
    EXPECT_EQ(t.f64(), 900);
    EXPECT_EQ(t.f64(), -1);
    EXPECT_EQ(t.wide(), "Hut");
    EXPECT_EQ(t.wide(), "Up");

    // After the restart the three tracks come back from the cache.
    ScribbleOnSource();
    TGpsTrack *first = LoadGpx();
    std::vector<TGpsTrack *> list;
    FTracks->GetFileTracks(FGpx, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(first->GetPoint(0)->Name, "Hut");
    EXPECT_TRUE(first->IsWaypointTrack);
    EXPECT_EQ(list[1]->DisplayName, "Up");
    EXPECT_EQ(list[1]->GetPointCount(), 2);
    EXPECT_EQ(list[1]->GetPoint(0)->Altitude, 500);
    EXPECT_EQ(list[2]->GetPoint(0)->Speed, 3.5);
    EXPECT_TRUE(list[2]->Loaded);
}

TEST_F(TrackCacheFixture, HitNeedsSameSizeAndSameDay)
{
    LoadGpx();
    // Same size, same day: the old contents are restored.
    ScribbleOnSource();
    EXPECT_EQ(LoadGpx()->GetPoint(0)->Name, "Hut");
    // Another day: parsed again.
    SetDay(FGpx, 2);
    EXPECT_EQ(LoadGpx()->GetPoint(0)->Name, "Inn");
    // Another size: parsed again.
    QByteArray longer = ThreeTracks;
    longer.replace("Hut", "Barn");
    testsupport::writeFile(FGpx, longer);
    EXPECT_EQ(LoadGpx()->GetPoint(0)->Name, "Barn");
    // Another GPSBabel key: a miss.
    FTracks->Clear();
    TGpsTrack *t = FTracks->AppendTrack(std::make_unique<TGpsTrack>(FTracks.get(), FGpx));
    t->GpsBabelKey = "mapsource";
    EXPECT_FALSE(FCache->LoadTrack(*t));
}

TEST_F(TrackCacheFixture, OlderVersionsAndDamagedFiles)
{
    LoadGpx();
    const QString trackFile = FCacheFolder + "/tracks/1";
    const QByteArray good = testsupport::readFile(trackFile);
    ScribbleOnSource();
    auto loadsFromCache = [&]() { return LoadGpx()->GetPoint(0)->Name == "Hut"; };

    QByteArray v8 = good;
    v8[0] = 8;
    testsupport::writeFile(trackFile, v8);
    EXPECT_FALSE(loadsFromCache());

    // Truncated, and a point count far beyond the file: misses that leave
    // nothing behind, so the parse gives exactly the file's tracks.
    QByteArray hugeCount = good;
    hugeCount[32 + 3] = char(0x7F); // the first track's point count
    const QByteArray seeds[] = {good.left(good.size() - 3), hugeCount};
    for (const QByteArray &bad : seeds) {
        testsupport::writeFile(trackFile, bad);
        EXPECT_FALSE(loadsFromCache());
        EXPECT_EQ(FTracks->GetCount(), 3);
        EXPECT_EQ(FTracks->GetTrack(0)->GetPointCount() + FTracks->GetTrack(1)->GetPointCount()
                      + FTracks->GetTrack(2)->GetPointCount(),
                  4);
    }
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/trackcache/three_tracks"), good);
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/trackcache/truncated"), seeds[0]);
}

TEST_F(TrackCacheFixture, LongTrackRoundTripAndTruncationInItsPoints)
{
    // Long enough for the points' block to be mapped ahead on a helper thread.
    constexpr int Count = 60000;
    QByteArray gpx = "<gpx><trk><name>Long</name><trkseg>\n";
    for (int i = 0; i < Count; ++i)
        gpx += QByteArray("<trkpt lat=\"") + QByteArray::number(46 + i * 1e-5, 'f', 5) + "\" lon=\"7.5\"><ele>"
            + QByteArray::number(i % 1000) + "</ele><time>2009-07-01T10:00:00Z</time></trkpt>\n";
    gpx += "</trkseg></trk></gpx>";
    testsupport::writeFile(FGpx, gpx);
    LoadGpx();
    const QString trackFile = FCacheFolder + "/tracks/1";
    const QByteArray good = testsupport::readFile(trackFile);
    ASSERT_GT(good.size(), 44 * Count);

    auto check = [&](const TGpsTrack *t) {
        ASSERT_EQ(t->GetPointCount(), Count);
        for (int i : {0, 1, Count / 2, Count - 1}) {
            EXPECT_DOUBLE_EQ(t->GetPoint(i)->Latitude, 46 + i * 1e-5);
            EXPECT_DOUBLE_EQ(t->GetPoint(i)->Altitude, i % 1000);
        }
    };
    Restart();
    check(LoadGpx());
    EXPECT_EQ(testsupport::readFile(trackFile), good); // a hit writes nothing

    // Cut in the middle of the points: a miss, and the parse reads the file.
    testsupport::writeFile(trackFile, good.left(good.size() / 2));
    Restart();
    check(LoadGpx());
    EXPECT_EQ(FTracks->GetCount(), 1);
}

TEST_F(TrackCacheFixture, IndexOfVersionEightHasNoKeyAndDamageKeepsWhatWasRead)
{
    QByteArray index;
    QDataStream w(&index, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w << qint32(8) << qint32(3);
    for (int id : {4, 7}) {
        const QString key = QStringLiteral("/x/%1.gpx").arg(id);
        w << qint32(key.size());
        for (QChar c : key)
            w << quint16(c.unicode());
        w << qint32(id) << qint64(100) << double(40000) << qint64(0) << double(1) << double(2);
    }
    w << qint32(1000000); // a broken third entry
    FTracks.reset();
    GpsTrackCache = nullptr;
    FCache.reset();
    testsupport::writeFile(FCacheFolder + "/data", index);
    Restart();
    EXPECT_EQ(FCache->GetIndexVersion(), 8);
    ASSERT_NE(FCache->FindEntry("/X/7.GPX"), nullptr);
    EXPECT_EQ(FCache->FindEntry("/x/7.gpx")->Id, 7);
    EXPECT_EQ(FCache->FindEntry("/x/4.gpx")->SourceFileSize, 100);
    EXPECT_EQ(FCache->GetNextId(), 8);
}

TEST_F(TrackCacheFixture, ColoursSurviveARestartForTheSameNameElsewhere)
{
    TGpsTrack *t = LoadGpx();
    std::vector<TGpsTrack *> list;
    FTracks->GetFileTracks(FGpx, list);
    list[1]->SetColor(0x00AA00);
    Restart();
    EXPECT_EQ(FCache->GetCachedColor("walk.gpxUp"), 0x00AA00u);
    const QString elsewhere = FDir.filePath("other/walk.gpx");
    testsupport::writeFile(elsewhere, ThreeTracks);
    TGpsTrack *again = FTracks->AppendTrack(std::make_unique<TGpsTrack>(FTracks.get(), elsewhere));
    again->LoadFromGpxFile(elsewhere);
    list.clear();
    FTracks->GetFileTracks(elsewhere, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->GetColor(), 0x00AA00u);
    EXPECT_EQ(list[2]->Color, TrackColorDefault);
    // Back to the default records the default's value; the cache's own
    // default marker removes the entry.
    list[1]->SetColor(TrackColorDefault);
    EXPECT_EQ(list[1]->Color, TrackColorDefault);
    EXPECT_EQ(FCache->GetCachedColor("walk.gpxUp"), FTracks->DefaultColor);
    FCache->SetCachedColor("WALK.gpxUp", TrackColorDefault);
    EXPECT_EQ(FCache->GetCachedColor("walk.gpxUp"), TrackColorDefault);
    Q_UNUSED(t);
}

// The colour file is written whole at shutdown from what was read: a file
// with an entry that cannot be read keeps its bytes beside it, and the
// entries read before it stay.
TEST_F(TrackCacheFixture, ColoursThatCannotBeReadWholeAreKeptBeside)
{
    QByteArray colors;
    QDataStream w(&colors, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w << qint32(1) << qint32(20);
    for (int i = 0; i < 20; ++i) {
        const QString key = QStringLiteral("walk%1.gpxUp").arg(i);
        w << qint32(i == 1 ? 0x10000 : key.size()); // the second key's length is out of range
        for (QChar c : key)
            w << quint16(c.unicode());
        w << qint32(0x100000 + i) << double(45000 + i);
    }
    FTracks.reset();
    GpsTrackCache = nullptr;
    FCache.reset();
    const QString file = FCacheFolder + "/colors";
    testsupport::writeFile(file, colors);
    Restart();
    EXPECT_EQ(FCache->GetCachedColor("walk0.gpxUp"), 0x100000u);
    Restart(); // the save of the first run, then a second run
    EXPECT_EQ(FCache->GetCachedColor("walk0.gpxUp"), 0x100000u);
    EXPECT_EQ(testsupport::readFile(file + ".bak"), colors);

    // A file read whole leaves nothing beside it.
    FCache->SetCachedColor("walk19.gpxUp", 0x123456);
    Restart();
    Restart();
    EXPECT_EQ(FCache->GetCachedColor("walk19.gpxUp"), 0x123456u);
    EXPECT_FALSE(QFile::exists(file + ".bak2"));
    EXPECT_EQ(QDir(FCacheFolder).entryList(QDir::Files).filter("colors").size(), 2);
}

// The colour and index files that this user cannot read are moved aside
// whole before the shutdown save writes what this run knows.
TEST_F(TrackCacheFixture, CacheFilesThatCannotBeOpenedAreMovedAsideWhole)
{
    FCache->SetCachedColor("walk.gpxUp", 0x123456);
    Restart();
    ASSERT_EQ(FCache->GetCachedColor("walk.gpxUp"), 0x123456u);
    for (const char *name : {"/colors", "/data"}) {
        SCOPED_TRACE(name);
        const QString file = FCacheFolder + name;
        const QByteArray whole = testsupport::readFile(file);
        ASSERT_FALSE(whole.isEmpty());
        {
            const testsupport::ScopedUnreadableFile unreadable(file);
            Restart();
            FTracks.reset();
            GpsTrackCache = nullptr;
            FCache.reset(); // the shutdown save
        }
        const QString aside = file + ".bak";
        ASSERT_TRUE(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(testsupport::readFile(aside), whole);
        ASSERT_TRUE(QFile::remove(file)); // the user takes the kept file back
        ASSERT_TRUE(QFile::rename(aside, file));
        Restart();
        EXPECT_EQ(FCache->GetCachedColor("walk.gpxUp"), 0x123456u);
    }
}
