// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataTestSupport.h"

#include "TestSupport.h"
#include "foundation/GeoCoordinate.h"
#include "geodata/INIXML.h"
#include "geodata/LocationFavorites.h"
#include "geodata/TrackMatching.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string_view>

namespace {

// Checks TLocationFavorites through XML files in a temporary directory, through image records in
// memory and through an ini file that takes the place of the registry. Write puts item elements
// inside the two enclosing elements that loading expects, and Names returns the names in list
// order, so one comparison covers both content and sorting. Several tests follow a file through
// load, change and save, because what a load found decides whether a later save may write and
// whether a copy is kept first.
class LocationFavoritesTest : public ::testing::Test {
protected:
    QString Path(const QString &name = QStringLiteral("favorites.xml")) const { return Dir.filePath(name); }
    // The entries go into the file unescaped and as they are, so a test chooses its own item
    // numbers, attributes and child elements.
    void Write(const QString &name, const QByteArray &entries)
    {
        testsupport::writeFile(Path(name), "<Configuration><lodestamppositions>" + entries
                                               + "</lodestamppositions></Configuration>");
    }
    static QStringList Names(const TLocationFavorites &list)
    {
        QStringList names;
        for (int i = 0; i < list.GetCount(); ++i)
            names << list.GetFavorite(i)->Name;
        return names;
    }
    QTemporaryDir Dir;
};

TEST_F(LocationFavoritesTest, SaveAndLoadKeepEveryValue)
{
    const QStringList keywords{QStringLiteral("Lake"), QStringLiteral("Größe")};
    TLocationFavorites list;
    // The two flags after the coordinates are AutoAssign, false here, and Snap, true here. They
    // differ, so swapping them on the way through the file would be noticed.
    list.Add(QStringLiteral("Zürichsee"), 300, 47.2654321, 8.6712345, false, true, 406.5, "Europe/Zurich",
             QStringLiteral("CHE"), QStringLiteral("Schweiz"), QStringLiteral("ZH"), QString(),
             QStringLiteral("Ufer \"Nord\""), &keywords);
    list.AddPosition(QStringLiteral("alpha"), -33.5, 151.25);
    list.SaveToFile(Path());

    const QByteArray file = testsupport::readFile(Path());
    // The name's "ü" is the bytes C3 BC in UTF-8, each stored as a character of its own, "Ã" and
    // "¼".
    EXPECT_TRUE(file.contains("name=\"ZÃ\u00BCrichsee\"")) << file.constData();
    EXPECT_FALSE(file.contains("city=")) << "an empty text leaves no attribute";
    // Items are numbered in sorted order and not in the order they were added: "alpha" came second
    // but is item1.
    EXPECT_TRUE(file.contains("<item1 name=\"alpha\""));

    TLocationFavorites read;
    read.LoadFromFile(Path(), false);
    ASSERT_EQ(Names(read), (QStringList{QStringLiteral("alpha"), QStringLiteral("Zürichsee")}));
    const TLocationFavorite &f = *read.GetFavorite(1);
    EXPECT_TRUE(TLocationFavorite::IsEqual(f, *list.GetFavorite(1), true));
    EXPECT_EQ(f.Keywords, keywords);
    EXPECT_FALSE(f.AutoAssign);
    EXPECT_TRUE(f.Snap);
    EXPECT_EQ(f.TimeZone, QByteArray("Europe/Zurich"));
    EXPECT_EQ(f.Sublocation, QStringLiteral("Ufer \"Nord\""));
    EXPECT_TRUE(f.City.isEmpty());
    // AddPosition sets no radius and no altitude, and both facts have to survive the file.
    EXPECT_EQ(read.GetFavorite(0)->Radius, 0);
    EXPECT_FALSE(read.GetFavorite(0)->HasAltitude());
    // The id belongs to the object and does not come back from the file. IsEqual leaves it out,
    // since it accepted this same pair above.
    EXPECT_NE(f.GetId(), list.GetFavorite(1)->GetId());
}

TEST_F(LocationFavoritesTest, LoadingSkipsNamelessAndRepeatedEntriesAndUsesFileDefaults)
{
    // The numbers jump from 2 to 5 and item5 and item6 are still looked at. item2 has no name and
    // is skipped; item5 repeats "Home" in other letters, so the first entry stays with latitude 1
    // and not 9.
    Write(QStringLiteral("f.xml"), "<version_info cp=\"1252\"/><item1 name=\"Home\" lat=\"1\" lng=\"2\"/>"
                                   "<item2 lat=\"5\"/><item5 name=\"HOME\" lat=\"9\" radius=\"50\"/>"
                                   "<item6 name=\"Bare\"/>");
    TLocationFavorites list;
    // Loading replaces the list, so this favorite must not show up among the names.
    list.AddPosition(QStringLiteral("dropped by the load"), 0, 0);
    list.LoadFromFile(Path(QStringLiteral("f.xml")), false);
    ASSERT_EQ(Names(list), (QStringList{QStringLiteral("Bare"), QStringLiteral("Home")}));
    const TLocationFavorite &home = *list.GetFavorite(1);
    EXPECT_EQ(home.Latitude, 1);
    // A radius missing from the file reads as 10, whereas AddPosition leaves it at 0.
    EXPECT_EQ(home.Radius, 10);
    const TLocationFavorite &bare = *list.GetFavorite(0);
    // Missing coordinates read as 1000, which lies outside the range of real latitudes and
    // longitudes and so cannot be confused with the position 0, 0.
    EXPECT_EQ(bare.Latitude, 1000);
    EXPECT_EQ(bare.Longitude, 1000);
    EXPECT_FALSE(bare.AutoAssign);
    EXPECT_EQ(bare.Altitude, FavoriteNoAltitude);
}

TEST_F(LocationFavoritesTest, MergingRenamesDifferentFavoritesAndDropsIdenticalOnes)
{
    // Keywords are repeated "key" child elements. The two files differ in nothing but the text of
    // that one keyword.
    Write(QStringLiteral("lake.xml"), "<item1 name=\"Lake\" lat=\"46\" lng=\"8\" radius=\"100\"><key>a</key></item1>");
    Write(QStringLiteral("keys.xml"), "<item1 name=\"Lake\" lat=\"46\" lng=\"8\" radius=\"100\"><key>b</key></item1>");
    TLocationFavorites list;
    // Has the same name as the file's entry when case is ignored, but another position and radius,
    // so merging must keep both.
    list.Add(QStringLiteral("lake"), 25, 45, 7, true, false, FavoriteNoAltitude, {}, {}, {}, {}, {}, {}, nullptr);
    list.MergeFromFile(Path(QStringLiteral("lake.xml")));
    // The second merge adds "Lake_2" although "Lake_1" already holds the same values: an equal
    // favorite under another name does not stop the merge.
    list.MergeFromFile(Path(QStringLiteral("lake.xml")));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("lake"), QStringLiteral("Lake_1"), QStringLiteral("Lake_2")}));

    TLocationFavorites same;
    same.LoadFromFile(Path(QStringLiteral("lake.xml")), false);
    // Here name and values both match the favorite already in the list, so nothing is added.
    same.MergeFromFile(Path(QStringLiteral("lake.xml")));
    EXPECT_EQ(Names(same), (QStringList{QStringLiteral("Lake")}));
    // Equal but for the keywords' texts: kept.
    same.MergeFromFile(Path(QStringLiteral("keys.xml")));
    EXPECT_EQ(Names(same), (QStringList{QStringLiteral("Lake"), QStringLiteral("Lake_1")}));
}

TEST_F(LocationFavoritesTest, AFileThatFailedToLoadIsNeverSavedOver)
{
    // The text breaks off inside a tag, so it cannot be parsed.
    const QByteArray broken = "<Configuration><lodestamppositions><item1 name=\"Keep\"";
    testsupport::writeFile(Path(), broken);
    TLocationFavorites list;
    list.AddPosition(QStringLiteral("cleared"), 1, 1);
    EXPECT_THROW(list.LoadFromFile(Path(), false), EINIXMLError);
    // The list is emptied even though the load failed; the favorite added before is not restored.
    EXPECT_EQ(list.GetCount(), 0);
    list.AddPosition(QStringLiteral("new"), 1, 1);
    // The save raises nothing and writes nothing. The list remembers that this path could not be
    // read, so the user's damaged file is not replaced by a nearly empty one.
    list.SaveToFile(Path());
    EXPECT_EQ(testsupport::readFile(Path()), broken);
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".bak")));

    // Once the file reads again the list saves as usual.
    Write(QStringLiteral("favorites.xml"), "<item1 name=\"Keep\"/>");
    list.LoadFromFile(Path(), false);
    list.SaveToFile(Path());
    // The backup shows that this save really wrote: a successful load of the same path lifts the
    // block.
    EXPECT_TRUE(QFileInfo::exists(Path() + QStringLiteral(".bak")));
}

TEST_F(LocationFavoritesTest, AddKeepsTheListSortedAndRefusesRepeatedNames)
{
    TLocationFavorites list;
    // AddPosition returns the index at which the favorite was inserted. "Alpha" goes in at 0 and
    // moves "beta" to 1, after which "gamma" lands at 2.
    EXPECT_EQ(list.AddPosition(QStringLiteral("beta"), 1, 1), 0);
    EXPECT_EQ(list.AddPosition(QStringLiteral("Alpha"), 1, 1), 0);
    EXPECT_EQ(list.AddPosition(QStringLiteral("gamma"), 1, 1), 2);
    // Names are compared without regard to case. The refused favorite is not added, as the count
    // at the end of the test confirms.
    EXPECT_THROW(list.AddPosition(QStringLiteral("BETA"), 2, 2), ELocationFavoritesAssertion);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("GAMMA")), 2);
    list.HomeName = QStringLiteral("beta");
    // The home favorite is found through HomeName and is the list's own object, not a copy.
    EXPECT_EQ(list.GetHome(), list.GetFavorite(1));
    TLocationFavorites copy;
    copy.Assign(list);
    EXPECT_EQ(copy.HomeName, list.HomeName);
    EXPECT_EQ(copy.IndexOfEqual(*list.GetFavorite(2)), 2);
    // Assign makes new favorites with ids of their own: equal in value, yet an id from the source
    // list finds nothing in the copy.
    EXPECT_EQ(copy.FindById(list.GetFavorite(0)->GetId()), nullptr);
    // An index beyond the end is ignored, so only the Remove below lowers the count from 3 to 2.
    list.Delete(7);
    list.Remove(list.GetFavorite(0));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(LocationFavoritesTest, FindInRadiusOrdersByDistanceAndCountsTheCircleEdge)
{
    TLocationFavorites list;
    double north80Lat = 0, north80Lng = 0;
    // Gives the point 80 metres from 47, 8 at bearing 0, which is due north. A favorite there with
    // radius 100 still covers the starting point.
    CalcDestinationPoint(north80Lat, north80Lng, 47, 8, 80, 0);
    list.Add(QStringLiteral("far"), 100, north80Lat, north80Lng, true, false, FavoriteNoAltitude, {}, {}, {}, {}, {},
             {}, nullptr);
    list.Add(QStringLiteral("manual"), 100, 47, 8, false, false, FavoriteNoAltitude, {}, {}, {}, {}, {}, {}, nullptr);
    list.AddPosition(QStringLiteral("exact"), 47, 8);

    std::vector<TLocationFavorite *> found;
    // With false as the second argument, favorites not meant for automatic assignment are
    // included, so "manual" is found too.
    list.FindInRadius(found, false, 47, 8);
    ASSERT_EQ(found.size(), 3u);
    // "exact" and "manual" both lie at distance 0, and the smaller radius decides their order.
    EXPECT_EQ(found[0]->Name, QStringLiteral("exact")); // distance 0, radius 0 before radius 100
    EXPECT_EQ(found[1]->Name, QStringLiteral("manual"));
    EXPECT_EQ(found[2]->Name, QStringLiteral("far"));

    // Radius 0 applies at the exact position only.
    double oneMetreLat = 0, oneMetreLng = 0;
    // One metre to the north-east is enough to lose "exact" with its radius of 0, while "far" is
    // still about 79 metres away and inside its 100.
    CalcDestinationPoint(oneMetreLat, oneMetreLng, 47, 8, 1, 45);
    found.clear();
    // With true, "manual" is left out although the point lies well inside its circle.
    list.FindInRadius(found, true, oneMetreLat, oneMetreLng);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->Name, QStringLiteral("far"));
    EXPECT_FALSE(list.HasAutoAssignAt(10, 10));
}

TEST_F(LocationFavoritesTest, ApplyingFavoritesWritesTheNearestLast)
{
    double lat80 = 0, lng80 = 0, lat30 = 0, lng30 = 0;
    // The favorites lie 80 metres east and 30 metres west of the image position, so both circles
    // of 100 metres cover it and their order of application matters.
    CalcDestinationPoint(lat80, lng80, 47, 8, 80, 90);
    CalcDestinationPoint(lat30, lng30, 47, 8, 30, 270);
    const QStringList keywords{QStringLiteral("lake")};
    TLocationFavorites list;
    // The farther favorite supplies altitude, country, place and keywords; the nearer one below
    // has nothing but a city and the snap flag. Each checked value therefore tells which of the
    // two wrote it.
    list.Add(QStringLiteral("at 80 m"), 100, lat80, lng80, true, false, 500, {}, QStringLiteral("CHE"),
             QStringLiteral("Switzerland"), {}, QStringLiteral("Far City"), QStringLiteral("Far Place"), &keywords);
    list.Add(QStringLiteral("at 30 m"), 100, lat30, lng30, true, true, FavoriteNoAltitude, {}, {}, {}, {},
             QStringLiteral("Near City"), {}, nullptr);
    // At distance 0 this would be the nearest of all and would win the city, but it is not for
    // automatic assignment and must not be applied.
    list.Add(QStringLiteral("not auto"), 100, 47, 8, false, false, 1, {}, {}, {}, {}, QStringLiteral("Manual"), {},
             nullptr);

    auto image = imagedatatest::MakeReadRecord([](TimageData &record) {
        record.SetFileName(QStringLiteral("/photos/a.jpg"));
        record.SetSourcePosition(srcExif, 0, 47, 8);
        record.AddSourceValue(fiSublocation, srcIptc, QStringLiteral("Old Place"));
    });
    image->InitGpsAndDateValues();
    auto unplaced = imagedatatest::MakeReadRecord([](TimageData &record) {
        record.SetFileName(QStringLiteral("/photos/b.jpg"));
    });
    TLocationFavorite applied;
    list.ApplyToImages({image.get(), unplaced.get()}, true, &applied);

    // Both favorites have a city, and the nearer one, written last, replaces "Far City".
    EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Near City"));
    // The nearer favorite has no place, and an empty text does not erase what the farther one
    // wrote. The image's own "Old Place" is replaced.
    EXPECT_EQ(image->GetItemValue(fiSublocation).AsText(), QStringLiteral("Far Place"));
    EXPECT_EQ(image->GetItemValue(fiCountryCode).AsText(), QStringLiteral("CHE"));
    EXPECT_EQ(image->GetItemValue(fiKeywords).AsText(), QStringLiteral("lake"));
    // A favorite without an altitude leaves the 500 from the farther one in place.
    EXPECT_DOUBLE_EQ(image->GetItemValue(fiAltitude).AsDouble(), 500);
    EXPECT_NEAR(image->GetLatitude(0), lat30, 1e-9); // the nearer one snaps
    // The collected result combines both favorites: the city of the nearer and the altitude of the
    // farther.
    EXPECT_EQ(applied.City, QStringLiteral("Near City"));
    EXPECT_EQ(applied.Altitude, 500);
    // An image without a position lies in no circle, so it stays as it was.
    EXPECT_TRUE(unplaced->GetItemValue(fiCity).AsText().isEmpty());
}

TEST_F(LocationFavoritesTest, ApplyingATimeZoneSetsTheTakenDateOffset)
{
    // TrackZoneOffset is a global hook. It is replaced here and has to be put back at the end, or
    // later tests would ask this stub for their zones.
    const auto saved = TrackZoneOffset;
    TrackZoneOffset = [](const QByteArray &zone, bool dst, double &offset, TDateTime) {
        if (zone != "Europe/Zurich")
            return false;
        // Offsets are fractions of a day: 2/24 with daylight saving, 1/24 without.
        offset = (dst ? 2 : 1) / 24.0;
        return true;
    };
    TLocationFavorite zurich(QStringLiteral("Z"), 47, 8, 10, true, false, FavoriteNoAltitude, "Europe/Zurich", {}, {},
                             {}, {}, {}, nullptr);
    TLocationFavorite unknown(QStringLiteral("U"), 47, 8, 10, true, false, FavoriteNoAltitude, "Mars/Olympus", {}, {},
                              {}, {}, {}, nullptr);
    auto image = imagedatatest::MakeReadRecord([](TimageData &record) {
        record.SetFileName(QStringLiteral("/photos/a.jpg"));
        record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(45000.5));
    });
    TLocationFavorite::ApplyToImage(zurich, *image, true, false, nullptr);
    // 2/24 and not 1/24 shows that the hook was asked with daylight saving on.
    EXPECT_DOUBLE_EQ(image->GetTakenDateOffset(), 2 / 24.0);
    // The hook returns false for this zone, and the offset set by the favorite before stays
    // untouched.
    TLocationFavorite::ApplyToImage(unknown, *image, false, false, nullptr);
    EXPECT_DOUBLE_EQ(image->GetTakenDateOffset(), 2 / 24.0);
    TrackZoneOffset = saved;
}

TEST_F(LocationFavoritesTest, RegistryImportReadsTextAndBinaryNames)
{
    // Section names with backslashes act as registry key paths here.
    platform::IniFile registry(Path(QStringLiteral("registry.ini")));
    registry.WriteString(QStringLiteral("Favorites"), QStringLiteral("Home"), QStringLiteral("Tower"));
    registry.WriteString(QStringLiteral("Favorites\\Items\\1"), QStringLiteral("Name"), QStringLiteral("Tower"));
    registry.WriteString(QStringLiteral("Favorites\\Items\\1"), QStringLiteral("Latitude"), QStringLiteral("48.5"));
    registry.WriteString(QStringLiteral("Favorites\\Items\\1"), QStringLiteral("Longitude"), QStringLiteral("9.25"));
    // "Ölberg" as the older binary form: length in characters, then UTF-16.
    QByteArray binary("\x06\x00\x00\x00", 4);
    for (QChar c : QStringLiteral("Ölberg"))
        binary.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // The binary value is stored as upper-case hex text. "Ölberg" has 6 characters, so the text
    // starts with 06000000 for the length and D600 for "Ö", low byte first.
    registry.WriteString(QStringLiteral("Favorites\\Items\\2"), QStringLiteral("Name"),
                         QString::fromLatin1(binary.toHex().toUpper()));
    // Repeats "Tower" in other letters and is skipped, without ending the import.
    registry.WriteString(QStringLiteral("Favorites\\Items\\3"), QStringLiteral("Name"), QStringLiteral("TOWER"));
    // Number 4 does not exist, so reading stops before this entry. Loading an XML file behaves
    // differently and passes over gaps.
    registry.WriteString(QStringLiteral("Favorites\\Items\\5"), QStringLiteral("Name"), QStringLiteral("after a gap"));
    // Entries directly below the key are a second layout, which is not used as long as the first
    // one has an entry number 1.
    registry.WriteString(QStringLiteral("Favorites\\1"), QStringLiteral("Name"), QStringLiteral("second layout"));

    TLocationFavorites list;
    list.ImportFromRegistry(registry, QStringLiteral("Favorites"));
    QStringList names = Names(list);
    names.sort(); // the list's own order follows the user's locale
    ASSERT_EQ(names, (QStringList{QStringLiteral("Tower"), QStringLiteral("Ölberg")}));
    EXPECT_EQ(list.HomeName, QStringLiteral("Tower"));
    // The registry data names no folder, yet the import leaves one set.
    EXPECT_FALSE(list.ImportExportFolder.isEmpty());
    const TLocationFavorite &tower = *list.GetHome();
    EXPECT_EQ(tower.Latitude, 48.5);
    // A radius missing from the registry gives 0, unlike the 10 used for a missing radius in a
    // file.
    EXPECT_EQ(tower.Radius, 0);
    EXPECT_FALSE(tower.HasAltitude());

    // Importing replaces the list, so a key without entries leaves it empty.
    list.ImportFromRegistry(registry, QStringLiteral("Map\\Favorites"));
    EXPECT_EQ(list.GetCount(), 0);
    // Without number 1 the first layout counts as absent, although its number 2 is still there,
    // and the second layout is read instead.
    registry.EraseSection(QStringLiteral("Favorites\\Items\\1"));
    list.ImportFromRegistry(registry, QStringLiteral("Favorites"));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("second layout")}));
}

} // namespace

// A file nested far deeper than any the program writes is refused as it is
// opened, before anything walks or rewrites its tree, and is never saved
// over.
TEST_F(LocationFavoritesTest, ADeeplyNestedFileIsRefusedAndKept)
{
    // The file begins with a readable favorite, so a load that took what it could before noticing
    // the depth would show up in the list.
    const QByteArray deep = "<Configuration><lodestamppositions><item1 name=\"Home\" lat=\"1\" lng=\"2\"/>"
                            + testsupport::nestedXml("x", 200000) + "</lodestamppositions></Configuration>";
    testsupport::writeFile(Path(), deep);
    TLocationFavorites list;
    try {
        list.LoadFromFile(Path(), false);
        ADD_FAILURE() << "the file was read";
    } catch (const EINIXMLError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QStringLiteral("deeper than 256 levels."))) << e.what();
    }
    list.AddPosition(QStringLiteral("new"), 1, 1);
    // The refusal has the same effect as a failed parse: the save passes silently and the file
    // keeps its bytes.
    list.SaveToFile(Path());
    EXPECT_EQ(testsupport::readFile(Path()), deep);
}

// A file that holds what the list does not keep (a second favourite of a
// name, values of a later version, names in other letters) is kept beside
// it before the list rewrites it: from ".bak2" on, since every save keeps
// the previous file as ".bak". Later saves never touch that copy, and a
// file read whole leaves none.
TEST_F(LocationFavoritesTest, AFileNotReadWholeIsKeptBesideItBeforeItIsRewritten)
{
    // Read holds the names the list must have after loading File. In the last case it is empty:
    // element and attribute names with capitals are not recognised, and the file still counts as
    // not read whole.
    struct Case {
        const char *Name;
        QByteArray File;
        QStringList Read;
    };
    const Case cases[] = {
        {"read whole", "<Configuration><lodestamppositions><version_info cp=\"1252\"/><item1 name=\"Home\" lat=\"1\">"
                       "<key>a</key></item1></lodestamppositions><other x=\"1\"/></Configuration>",
         {QStringLiteral("Home")}},
        {"a name twice", "<Configuration><lodestamppositions><item1 name=\"Home\"/><item2 name=\"HOME\" lat=\"3\"/>"
                         "</lodestamppositions></Configuration>",
         {QStringLiteral("Home")}},
        {"an unknown value", "<Configuration><lodestamppositions><item1 name=\"Home\" colour=\"red\"/>"
                             "</lodestamppositions></Configuration>",
         {QStringLiteral("Home")}},
        {"an unknown child", "<Configuration><lodestamppositions><item1 name=\"Home\"><note>n</note></item1>"
                             "</lodestamppositions></Configuration>",
         {QStringLiteral("Home")}},
        {"an entry without a name", "<Configuration><lodestamppositions><item1 lat=\"1\"/><item2 name=\"Home\"/>"
                                    "</lodestamppositions></Configuration>",
         {QStringLiteral("Home")}},
        {"names in other letters", "<Configuration><lodestamppositions><Item1 Name=\"Home\" Lat=\"1\"/>"
                                   "</lodestamppositions></Configuration>",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own directory, so a copy kept for one case cannot satisfy or upset
        // the check for the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("favorites.xml"));
        testsupport::writeFile(path, c.File);
        TLocationFavorites list;
        list.LoadFromFile(path, false);
        EXPECT_EQ(Names(list), c.Read);
        // Compares the text; comparing the two pointers directly would not be reliable.
        const bool whole = std::string_view(c.Name) == "read whole";
        // Nothing has been saved yet at this point, so the copy has to be made while loading and
        // not by the first save.
        EXPECT_EQ(QFileInfo::exists(path + ".bak2"), !whole);
        list.AddPosition(QStringLiteral("new"), 1, 1);
        list.SaveToFile(path);
        // A second save moves ".bak" on to the file written by the first one. ".bak2" must still
        // hold the original after that, and no ".bak3" may appear.
        list.AddPosition(QStringLiteral("newer"), 1, 1);
        list.SaveToFile(path);
        if (!whole)
            EXPECT_EQ(testsupport::readFile(path + ".bak2"), c.File);
        EXPECT_FALSE(QFileInfo::exists(path + ".bak3"));
        TLocationFavorites again;
        again.LoadFromFile(path, false);
        // The two favorites added above come on top of those read, so both saves did write.
        EXPECT_EQ(again.GetCount(), c.Read.size() + 2);
        // Sections the list does not own must survive a rewrite of the file.
        if (whole)
            EXPECT_TRUE(testsupport::readFile(path).contains("<other x=\"1\""));
    }
}

// A second file not read whole is kept under the next name: an earlier copy
// is never replaced.
TEST_F(LocationFavoritesTest, EveryKeptCopyStays)
{
    const QByteArray first = "<Configuration><lodestamppositions><item1 name=\"A\" x=\"1\"/></lodestamppositions></Configuration>";
    const QByteArray second = "<Configuration><lodestamppositions><item1 name=\"B\" y=\"2\"/></lodestamppositions></Configuration>";
    // In the first round ".bak2" and ".bak" both receive the first file. In the second round
    // ".bak2" is taken, so the copy goes to ".bak3", while ".bak" is simply replaced.
    for (const QByteArray &file : {first, second}) {
        testsupport::writeFile(Path(), file);
        TLocationFavorites list;
        list.LoadFromFile(Path(), false);
        list.SaveToFile(Path());
    }
    EXPECT_EQ(testsupport::readFile(Path() + ".bak2"), first);
    EXPECT_EQ(testsupport::readFile(Path() + ".bak3"), second);
    EXPECT_EQ(testsupport::readFile(Path() + ".bak"), second) << "the routine copy of the previous file";
}

// A name longer than any binary text field takes survives the file whole.
TEST_F(LocationFavoritesTest, ALongNameSurvivesTheFile)
{
    // 70004 characters are more than a 16-bit length can count, whose limit is 65535. The
    // different ending would reveal a name cut short.
    const QString name = QString(70000, QLatin1Char('n')) + QStringLiteral("Ende");
    TLocationFavorites list;
    list.AddPosition(name, 1, 2);
    // A neighbour of the long entry has to come through unharmed as well; it sorts in front of it.
    list.AddPosition(QStringLiteral("after"), 3, 4);
    list.SaveToFile(Path());
    TLocationFavorites read;
    read.LoadFromFile(Path(), false);
    EXPECT_EQ(Names(read), (QStringList{QStringLiteral("after"), name}));
}
