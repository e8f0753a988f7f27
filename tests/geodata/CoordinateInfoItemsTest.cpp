// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeGeoNamesServer.h"
#include "TestSupport.h"

#include "foundation/StreamEncoding.h"

#include <cstring>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

using namespace geonamestest;

namespace {

// Checks the cache of places, heights and time zones looked up by position, both in its file and
// in front of the web services. The file tests fill a cache, save it by SaveToFile or by letting a
// cache with a folder go out of scope, and read the bytes back into a new object; the inner braces
// therefore decide when the file is written. Damaged input is made by patching a good file at
// computed offsets. The web tests use a fake server and count its requests, with the answers kept
// in the shared GCoordinateInfoItems.
std::vector<std::unique_ptr<TLocationInfo>> OnePlace(const QString &city)
{
    // The elements are move-only, so the vector is filled by push_back; an initializer list would
    // have to copy them.
    std::vector<std::unique_ptr<TLocationInfo>> places;
    places.push_back(std::make_unique<TLocationInfo>("CH", "CHE", QStringLiteral("Switzerland"),
                                                     QStringLiteral("Zurich"), city, QStringLiteral("Kloten"), 1.25));
    return places;
}

// Seeds the fuzz target of the cache reader with a file of the test.
void SeedCorpus(const QString &name, const QByteArray &bytes)
{
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/locationcache/") + name, bytes);
}

// Gives the four bytes of one number as the stream routines write it. The damage tests overwrite
// four bytes with the result, so the file keeps its length and the later offsets stay right.
QByteArray Int32(qint32 v)
{
    QByteArray b;
    QBuffer s(&b);
    s.open(QIODevice::WriteOnly);
    WriteInt32ToStream(s, v);
    return b;
}

} // namespace

TEST(CoordinateInfoItems, PositionsShareAnItemAtFourDecimals)
{
    TCoordinateInfoItems cache;
    // The key rounds to four decimals: 47.12344 and 47.12341 both give 47.1234 and share an item,
    // while 47.12356 gives 47.1236 and finds none.
    EXPECT_EQ(TCoordinateInfoItems::GetKey(47.12344, 8.5), "47.1234;8.5000");
    TCoordinateInfoItem *item = cache.FindOrAdd(47.12344, 8.5);
    EXPECT_EQ(cache.FindOrAdd(47.12341, 8.5), item);
    EXPECT_EQ(cache.Find(47.12341, 8.5), item);
    EXPECT_EQ(cache.Find(47.12356, 8.5), nullptr);
    EXPECT_DOUBLE_EQ(item->Latitude, 47.12344) << "the first position's exact coordinates stay";
    // A new item says "not asked", which differs from HeightNone, the answer "asked, but there is
    // no data". Only the first leads to a request.
    EXPECT_DOUBLE_EQ(item->Srtm3, HeightNotAsked);
    EXPECT_TRUE(item->TimeZoneId.isEmpty());
    EXPECT_TRUE(item->Places.empty());
}

TEST(CoordinateInfoItems, FileKeepsEditsHeightOnlyItemsAndOtherVersions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("location_cache.dat"));
    {
        TCoordinateInfoItems cache;
        auto places = OnePlace(QStringLiteral("Zürich"));
        // Changed after construction, so the file has to carry the edited text and not the
        // "Zurich" given to the constructor.
        places[0]->State = QStringLiteral("edited state");
        cache.StorePlaces(places, 47.5, 8);
        // The first call creates the item and the next line finds the same one again, so one item
        // holds both the height and the zone but no places.
        cache.FindOrAdd(-33.9, 151.2)->Srtm3 = 58; // asked for a height only
        cache.FindOrAdd(-33.9, 151.2)->TimeZoneId = "Australia/Sydney";
        ASSERT_TRUE(cache.SaveToFile(path));
    }
    QByteArray bytes = testsupport::readFile(path);
    SeedCorpus(QStringLiteral("two-items"), bytes);
    // The file's version is not looked at, and an item of another version
    // reads like version 1: nothing of such a file is lost.
    const qsizetype item = 8;
    // Offset 0 lies in the file's version and offset 8 in the version of the first item, right
    // behind the 8-byte header. One byte is changed at a time, so each version is tried alone.
    for (const auto &[at, version] : {std::pair<qsizetype, char>{0, 7}, {item, 2}}) {
        QByteArray other = bytes;
        other[at] = version;
        testsupport::writeFile(path, other);
        TCoordinateInfoItems otherVersion;
        otherVersion.LoadFromFile(path);
        EXPECT_EQ(otherVersion.GetCount(), 2) << at;
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak"))) << "read whole, nothing to keep";
    }
    TCoordinateInfoItems reloaded;
    testsupport::writeFile(path, bytes);
    reloaded.LoadFromFile(path);
    ASSERT_EQ(reloaded.GetCount(), 2);
    const TCoordinateInfoItem *zurich = reloaded.Find(47.5, 8);
    ASSERT_NE(zurich, nullptr);
    ASSERT_EQ(zurich->GetPlaceCount(), 1);
    const TLocationInfo *place = zurich->Places[0].get();
    EXPECT_EQ(place->State, QStringLiteral("edited state"));
    // After a reload the edited text also counts as the found one; the state from before the edit
    // does not come back.
    EXPECT_EQ(place->FoundState, QStringLiteral("edited state"));
    EXPECT_EQ(place->City, QStringLiteral("Zürich"));
    EXPECT_EQ(place->CountryCode3, "CHE");
    EXPECT_DOUBLE_EQ(place->Distance, 1.25);
    const TCoordinateInfoItem *sydney = reloaded.Find(-33.9, 151.2);
    ASSERT_NE(sydney, nullptr);
    EXPECT_DOUBLE_EQ(sydney->Srtm3, 58);
    EXPECT_DOUBLE_EQ(sydney->Gtopo30, HeightNotAsked);
    EXPECT_EQ(sydney->TimeZoneId, "Australia/Sydney");
    EXPECT_EQ(sydney->GetPlaceCount(), 0);
}

TEST(CoordinateInfoItems, FileKeepsTheNewest2000)
{
    QTemporaryDir dir;
    {
        TCoordinateInfoItems cache;
        // Nothing exists in the folder yet, but the call is still needed: without a folder the
        // destructor would have no place to save to.
        cache.LoadFromFolder(dir.path()); // sets the folder: saved when freed
        // Steps of 0.001 degrees stay apart at four decimals, so this makes 2500 separate items.
        for (int i = 0; i < 2500; ++i)
            cache.FindOrAdd(i * 0.001, 0)->Time = 40000 + i; // item i is i days newer
        EXPECT_EQ(cache.GetCount(), 2500) << "memory keeps all for the run";
    }
    TCoordinateInfoItems reloaded;
    reloaded.LoadFromFolder(dir.path());
    EXPECT_EQ(reloaded.GetCount(), 2000);
    // 2500 items less the 2000 kept drops the oldest 500, numbers 0 to 499. Items 499 and 500 are
    // the two sides of that border.
    EXPECT_EQ(reloaded.Find(499 * 0.001, 0), nullptr);
    EXPECT_NE(reloaded.Find(500 * 0.001, 0), nullptr);
    EXPECT_NE(reloaded.Find(2499 * 0.001, 0), nullptr);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("location_cache.dat")})
        << "no temporary file is left";

    // Large items: the file stays within what the reader accepts, with the
    // newest items, so the next run reads it instead of ignoring it.
    {
        TCoordinateInfoItems cache;
        cache.LoadFromFolder(dir.path());
        // 2000 names of 20000 characters need at least 40 million bytes, well above the 16 MiB
        // checked below, so the size and not the count of 2000 limits this file.
        const QString longName(20000, QLatin1Char('n'));
        for (int i = 0; i < 2000; ++i) {
            cache.StorePlaces(OnePlace(longName), i * 0.001, 1);
            // Times from 50000 up rank these items above those loaded from the first run, whose
            // times end at 42499.
            cache.FindOrAdd(i * 0.001, 1)->Time = 50000 + i;
        }
    }
    EXPECT_LE(QFileInfo(dir.filePath(QStringLiteral("location_cache.dat"))).size(), 16 * 1024 * 1024);
    TCoordinateInfoItems large;
    large.LoadFromFolder(dir.path());
    // The exact number that fits depends on the size of an item, so only a low bound is checked,
    // together with the newest item being there and the oldest being gone.
    EXPECT_GT(large.GetCount(), 100);
    EXPECT_NE(large.Find(1999 * 0.001, 1), nullptr);
    EXPECT_EQ(large.Find(0, 1), nullptr);
}

// A cache file this user cannot read (left by another user, say) is moved
// aside whole before the shutdown save writes what this run knows.
TEST(CoordinateInfoItems, AFileThatCannotBeOpenedIsMovedAsideWhole)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QLatin1String(LocationCacheFileName));
    {
        TCoordinateInfoItems items;
        items.LoadFromFolder(folder.path());
        ASSERT_NE(items.FindOrAdd(1, 2), nullptr);
        ASSERT_NE(items.FindOrAdd(3, 4), nullptr);
    }
    const QByteArray whole = testsupport::readFile(file);
    ASSERT_FALSE(whole.isEmpty());
    {
        // Declared before the cache, so it is destroyed after it: the file is still unreadable
        // while the cache's destructor saves.
        const testsupport::ScopedUnreadableFile unreadable(file);
        TCoordinateInfoItems loaded;
        loaded.LoadFromFolder(folder.path());
        EXPECT_EQ(loaded.GetCount(), 0);
        // Gives this run something of its own to save, which the last check then finds as the
        // single item in the new file.
        ASSERT_NE(loaded.FindOrAdd(5, 6), nullptr);
    } // the shutdown save
    const QString aside = file + QStringLiteral(".bak");
    // The file was moved with its permissions, so reading must be allowed again before its bytes
    // can be compared.
    ASSERT_TRUE(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(testsupport::readFile(aside), whole);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    TCoordinateInfoItems next;
    next.LoadFromFolder(folder.path());
    EXPECT_EQ(next.GetCount(), 1);
}

TEST(CoordinateInfoItems, DamagedFilesKeepTheItemsBeforeAndTheirBytesBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.dat"));
    TCoordinateInfoItems cache;
    // Latitude and longitude are equal for each item, so the check below can find an item from its
    // latitude alone. The names have the same length, which makes all three items the same size.
    for (int i = 0; i < 3; ++i)
        cache.StorePlaces(OnePlace(QStringLiteral("City %1").arg(i)), i, i);
    ASSERT_TRUE(cache.SaveToFile(path));
    const QByteArray whole = testsupport::readFile(path);
    // The 8 bytes taken off are the header: a 4-byte version and a 4-byte count. The rest divides
    // evenly into three items.
    const qsizetype itemSize = (whole.size() - 8) / 3;

    struct Case {
        const char *Name;
        QByteArray Bytes;
        int Items;
    };
    QByteArray hugeText = whole;
    // The first item's zone-id length (behind version, five floats) claims 2 GB.
    hugeText.replace(8 + 4 + 40, 4, Int32(0x7fffffff));
    // The count stands at offset 4. With a claim far above three, the reader still has to deliver
    // the three real items and then treat the missing rest as damage.
    QByteArray hugeCount = whole;
    hugeCount.replace(4, 4, Int32(0x7fffffff));
    QByteArray hugePlaces = whole;
    // Skips two whole items, then the third one's version (4), its five floats (40) and its
    // zone-id length (4). The zone id is empty, so the place count follows directly.
    hugePlaces.replace(8 + itemSize * 2 + 4 + 40 + 4, 4, Int32(0x7fffffff));
    // The number is that of the items standing whole before the damage. For example, "second item
    // cut" keeps the header, one item and 10 bytes of the next, which gives 1.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"header cut", whole.left(6), 0},
        {"last item cut", whole.left(whole.size() - 5), 2},
        {"second item cut", whole.left(8 + itemSize + 10), 1},
        {"zone id longer than the file", hugeText, 0},
        {"count beyond the items", hugeCount, 3},
        {"place count beyond the file", hugePlaces, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Spaces become dashes in the corpus file names, as in "last-item-cut".
        SeedCorpus(QString::fromLatin1(c.Name).replace(u' ', u'-'), c.Bytes);
        QTemporaryDir folder;
        const QString file = folder.filePath(QLatin1String(LocationCacheFileName));
        testsupport::writeFile(file, c.Bytes);
        {
            TCoordinateInfoItems loaded;
            loaded.LoadFromFolder(folder.path());
            EXPECT_EQ(loaded.GetCount(), c.Items);
            // The file holds the newest first: the items kept are the first
            // ones in it (item k's latitude stands behind its version and save time).
            for (int k = 0; k < c.Items; ++k) {
                double latitude = 0;
                // Copied bytewise because the offset need not suit a double: for k = 0 it is 8 + 4
                // + 8 = 20, which is no multiple of 8.
                std::memcpy(&latitude, whole.constData() + 8 + k * itemSize + 4 + 8, sizeof latitude);
                EXPECT_NE(loaded.Find(latitude, latitude), nullptr) << k;
            }
        } // the shutdown save writes what was read ...
        // ... and the bytes that could not be read are kept beside it.
        EXPECT_EQ(testsupport::readFile(file + QStringLiteral(".bak")), c.Bytes);
    }
    // A file too large to be read is moved aside whole.
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QLatin1String(LocationCacheFileName));
        // The start is a valid file with three items. That the count below is 0 shows that the
        // size rules the file out as a whole, rather than the reader taking what it can.
        const QByteArray large = whole + QByteArray(16 * 1024 * 1024, '\0');
        testsupport::writeFile(file, large);
        {
            TCoordinateInfoItems loaded;
            loaded.LoadFromFolder(folder.path());
            EXPECT_EQ(loaded.GetCount(), 0);
            ASSERT_NE(loaded.FindOrAdd(1, 2), nullptr);
        }
        EXPECT_EQ(testsupport::readFile(file + QStringLiteral(".bak")), large);
        TCoordinateInfoItems next;
        next.LoadFromFolder(folder.path());
        EXPECT_EQ(next.GetCount(), 1);
    }
    // A missing file is an ordinary first run and leaves the cache empty.
    TCoordinateInfoItems missing;
    missing.LoadFromFile(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_EQ(missing.GetCount(), 0);
}

TEST(CoordinateInfoItems, HeightsAskedOnceAndMissingDataStored)
{
    FakeGeoNamesServer server;
    double height = 0;
    struct Case {
        const char *Name;
        std::string Srtm3, Gtopo30;
        int Kind;
        bool Ok;
        double Height;
        size_t Requests;
    };
    // Kind 0 asks srtm3, kind 1 asks gtopo30, and kind 2 asks srtm3 first and gtopo30 when that
    // has no data, hence its two requests. A reply without a usable height still counts as success
    // and gives HeightNone.
    const Case cases[] = {
        {"srtm3", "412\n", "", 0, true, 412, 1},
        {"srtm3 ocean falls back", "-32768\r\n", "-12", 2, true, -12, 2},
        {"gtopo30 missing", "", "-9999", 1, true, HeightNone, 1},
        {"srtm3 no number", "oops", "", 0, true, HeightNone, 1},
    };
    double lat = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own latitude, 11 to 14, so no case is answered from the item of
        // another. The ocean case is the second and so lies at 12.
        lat += 1;
        server.On("srtm3", c.Srtm3);
        server.On("gtopo30", c.Gtopo30);
        const size_t before = server.RequestCount();
        EXPECT_EQ(GetAltitudeFromWeb(height, c.Kind, false, lat, 8), c.Ok);
        EXPECT_DOUBLE_EQ(height, c.Height);
        EXPECT_EQ(server.RequestCount() - before, c.Requests);
        EXPECT_TRUE(GetAltitudeFromWeb(height, c.Kind, false, lat, 8));
        EXPECT_DOUBLE_EQ(height, c.Height);
        EXPECT_EQ(server.RequestCount() - before, c.Requests) << "the second call sends nothing";
    }
    // Both answers of the fallback are stored, including the "no data" of the first service;
    // otherwise the repeated call would ask srtm3 again.
    const TCoordinateInfoItem *ocean = GCoordinateInfoItems->Find(12, 8);
    EXPECT_DOUBLE_EQ(ocean->Srtm3, HeightNone);
    EXPECT_DOUBLE_EQ(ocean->Gtopo30, -12);

    // A failed request stores nothing, so the next call asks again.
    server.On("srtm3", "", 500);
    EXPECT_FALSE(GetAltitudeFromWeb(height, 0, false, 30, 8));
    EXPECT_DOUBLE_EQ(height, HeightNone);
    // The item itself exists after the failure, but its height still reads as not asked. Storing
    // HeightNone here would turn a passing server error into a lasting answer.
    EXPECT_DOUBLE_EQ(GCoordinateInfoItems->Find(30, 8)->Srtm3, HeightNotAsked);
    server.On("srtm3", "5");
    EXPECT_TRUE(GetAltitudeFromWeb(height, 0, false, 30, 8));
    EXPECT_DOUBLE_EQ(height, 5);

    // Only when reachable: an unreachable public service is not asked.
    GGeoNamesSettings->OnFetchPublicUrl = [](QByteArray &) {};
    GGeoNamesSettings->OnTestServer = [](const QByteArray &) { return false; };
    const size_t before = server.RequestCount();
    height = 77;
    EXPECT_FALSE(GetAltitudeFromWeb(height, 0, true, 40, 8));
    // Unlike the failed request above, which sets HeightNone, a call that never gets as far as
    // asking leaves the caller's height as it was.
    EXPECT_DOUBLE_EQ(height, 77);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST(CoordinateInfoItems, TimeZoneAliasBecomesCanonicalInTheCache)
{
    FakeGeoNamesServer server;
    LoadTimeZoneDatabase(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata"));
    server.On("timezone", "<geonames><timezone tzversion=\"tzdata2023c\"><countryCode>IN</countryCode>"
                          "<timezoneId>Asia/Calcutta</timezoneId><dstOffset>5.5</dstOffset></timezone></geonames>");
    QByteArray zone;
    double offset = 0;
    // A July date, so that the Zurich case below falls into summer time.
    const TDateTime date = platform::EncodeDate(2024, 7, 1);
    ASSERT_TRUE(GetTimeZoneFromWeb(true, zone, offset, date, 22.57, 88.36, false));
    EXPECT_EQ(zone, "Asia/Kolkata");
    // Offsets are fractions of a day: 5.5 hours is 5.5 / 24.
    EXPECT_NEAR(offset, 5.5 / 24, 1e-9);
    EXPECT_EQ(GCoordinateInfoItems->Find(22.57, 88.36)->TimeZoneId, "Asia/Kolkata");
    // The request carries eight decimals, although the cache key has only four.
    EXPECT_EQ(server.Requests().back(), "/timezone?lat=22.57000000&lng=88.36000000");

    server.On("timezone", "<geonames><timezone><timezoneId>Europe/Zurich</timezoneId></timezone></geonames>");
    ASSERT_TRUE(GetTimeZoneFromWeb(true, zone, offset, date, 47.37, 8.54, false));
    EXPECT_NEAR(offset, 2.0 / 24, 1e-9) << "summer time added";
    // With the first argument false the same date gives the standard offset of one hour instead of
    // two.
    ASSERT_TRUE(GetTimeZoneFromWeb(false, zone, offset, date, 47.37, 8.54, false));
    EXPECT_NEAR(offset, 1.0 / 24, 1e-9);

    // No id in the reply, or one the database lacks: false, zone output kept.
    for (const std::string &reply : {std::string("<geonames/>"),
                                     std::string("<geonames><timezoneId>Mars/Olympus</timezoneId></geonames>")}) {
        server.On("timezone", reply);
        zone = "kept";
        // The length of the reply serves as longitude (11 for the first one), which gives each
        // reply a position of its own, so that the cache cannot answer.
        EXPECT_FALSE(GetTimeZoneFromWeb(true, zone, offset, date, 0, 0 + reply.size(), false));
        EXPECT_EQ(zone, "kept");
        // 1000 is what the offset holds when no zone was found; no real offset, being a fraction
        // of a day, comes near it.
        EXPECT_DOUBLE_EQ(offset, 1000);
        // Nothing unknown stays in the cache to answer the next question.
        EXPECT_TRUE(GCoordinateInfoItems->Find(0, 0 + reply.size())->TimeZoneId.isEmpty());
    }
    server.On("timezone", "", 500);
    EXPECT_FALSE(GetTimeZoneFromWeb(true, zone, offset, date, 1, 1, false));
    // A failed request clears the zone, whereas a reply without a usable id keeps the caller's
    // value.
    EXPECT_TRUE(zone.isEmpty());
}

TEST(CoordinateInfoItems, FullDiskKeepsTheOldFileAndSaysSo)
{
    testsupport::SmallFileSystem fs;
    // The small file system cannot be set up everywhere, so the test is skipped there and not
    // failed.
    if (!fs.mounted())
        GTEST_SKIP() << fs.skipReason().toStdString();
    const QString path = fs.filePath(QStringLiteral("location_cache.dat"));
    TCoordinateInfoItems cache;
    cache.StorePlaces(OnePlace(QStringLiteral("Zürich")), 47.5, 8);
    ASSERT_TRUE(cache.SaveToFile(path));
    const QByteArray before = testsupport::readFile(path);
    // Makes the second save much larger than the first, so that it cannot fit on the filled disk.
    for (int i = 0; i < 500; ++i)
        cache.StorePlaces(OnePlace(QStringLiteral("City %1").arg(i)), i * 0.01, 1);
    fs.fill(1024);
    EXPECT_FALSE(cache.SaveToFile(path));
    // The old bytes must survive the failed save, which rules out writing straight over the
    // existing file.
    EXPECT_EQ(testsupport::readFile(path), before);
}

// A place name longer than the file's texts take is stored cut, and every
// item after it reads back: the file is read whole.
TEST(CoordinateInfoItems, ALongPlaceNameLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("location_cache.dat"));
    const QString longName = QString(70000, QLatin1Char('n'));
    {
        TCoordinateInfoItems cache;
        cache.StorePlaces(OnePlace(longName), 47.5, 8);
        // A second item with a short name: if the cut text and its stored length disagreed, the
        // reader would lose its place and this item with it.
        cache.StorePlaces(OnePlace(QStringLiteral("Bülach")), 47.6, 8.1);
        ASSERT_TRUE(cache.SaveToFile(path));
    }
    TCoordinateInfoItems reloaded;
    reloaded.LoadFromFile(path);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak"))) << "read whole, nothing to keep";
    ASSERT_EQ(reloaded.GetCount(), 2);
    ASSERT_NE(reloaded.Find(47.5, 8), nullptr);
    ASSERT_EQ(reloaded.Find(47.5, 8)->GetPlaceCount(), 1);
    // 65535 characters of the 70000 remain. The sublocation checked next shows that the other
    // texts of the same place are not harmed by the cut.
    EXPECT_EQ(reloaded.Find(47.5, 8)->Places[0]->City, longName.left(65535));
    EXPECT_EQ(reloaded.Find(47.5, 8)->Places[0]->Sublocation, QStringLiteral("Kloten"));
    ASSERT_NE(reloaded.Find(47.6, 8.1), nullptr);
    EXPECT_EQ(reloaded.Find(47.6, 8.1)->Places[0]->City, QStringLiteral("Bülach"));
}
