// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include "TestSettings.h"
#include "TestSupport.h"
#include "geodata/LogCapture.h"
#include "imagedata/CameraCropFactors.h"
#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "settings/SettingsBackup.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using platform::IniFile;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using NoToolbar = testsupport::NoToolbar;

// Fixture that gives each test its own temporary folder tree and builds settings objects whose
// program, documents, data, pictures and registry paths lie inside it. A test that creates several
// objects shares the tree between them, which is how a save by one is seen by the next. ActionList
// and Toolbar are passed to the constructor and outlive the objects, which are locals of the test
// bodies.
class Settings : public ::testing::Test
{
public:
    QTemporaryDir Dir;
    QObject ActionList;
    NoToolbar Toolbar;

    // The system code page is process-wide, and the default list of IPTC code pages is expected to
    // hold exactly this one, so it is fixed before each test.
    void SetUp() override { platform::setSystemAnsiCodePage(1252); }
    QString path(const QString &relative) const { return Dir.filePath(relative); }
    QString dataFolder() const { return path("home/.local/share/Lodestamp/"); }
    QString configFile() const { return dataFolder() + "config.ini"; }
    TSettingsEnvironment environment() const
    {
        TSettingsEnvironment environment;
        // The three roots end in a slash and the pictures folder does not; the expected values of
        // the saved keys follow the same forms.
        environment.Roots = {path("program") + '/', path("home/Documents") + '/', path("home/.local/share") + '/'};
        environment.PicturesFolder = path("home/Pictures");
        environment.RegistryFileName = path("home/.config/Lodestamp/registry.ini");
        return environment;
    }
    std::unique_ptr<TSettings> create() { return std::make_unique<TSettings>(ActionList, Toolbar, environment()); }
    // A settings object that loaded a "config.ini" of this text.
    std::unique_ptr<TSettings> loaded(const QByteArray &config)
    {
        // The text is written before LoadFromIni, so migrations and range rules run on it. Calling
        // this again in the same test replaces the settings text but leaves other files in the
        // data folder.
        auto settings = create();
        writeFile(configFile(), config);
        settings->LoadFromIni();
        return settings;
    }
};

// One expected entry of the saved file. The folders are placeholders because the temporary path is
// known only at run time.
struct WrittenKey
{
    const char *Section;
    const char *Key;
    const char *Value; // "<documents>" and "<pictures>" stand for those folders
};

} // namespace

TEST_F(Settings, FirstStartGivesEveryDefaultAndTheFirstSaveWritesEveryKey)
{
    auto settings = create();
    ASSERT_FALSE(QFileInfo::exists(configFile()));
    // A value other than the default, so that the 0 below can only come from the load.
    GEdition = 1;
    settings->LoadFromIni();
    EXPECT_EQ(GEdition, 0);
    EXPECT_EQ(settings->MaxDiffSeconds, 3600);
    EXPECT_EQ(settings->GetTrackOpacity(), 50);
    EXPECT_EQ(settings->IptcCodepages, (QList<int>{1252}));
    EXPECT_EQ(settings->SyncDirectory, path("home/Documents") + '/');
    EXPECT_TRUE(settings->MapShowLastPositionOnStartup);
    EXPECT_FALSE(settings->FiltersEnabled);
    EXPECT_TRUE(settings->FilterFileType.IsEnabled());
    ASSERT_EQ(settings->GpsBabelItems.GetCount(), 3);
    EXPECT_EQ(settings->GpsBabelItems.FindByExtension("bin")->Options, "-x height,wgs84tomsl");
    EXPECT_EQ(settings->GpsBabelItems.FindByExtension("sdf")->FormatName, "stmsdf");
    EXPECT_FALSE(QFileInfo::exists(configFile())) << "reading alone creates no file";

    settings->SaveToIni();
    // The expected entries come from the included table; a setting whose default or key changes
    // needs its row there changed too.
    static const WrittenKey keys[] = {
#include "SettingsDefaults.inc"
    };
    IniFile ini(configFile());
    for (const WrittenKey &key : keys) {
        QString expected = QString::fromUtf8(key.Value);
        // The documents path is put in with its closing slash, the pictures path without one, as
        // in environment().
        expected.replace("<documents>", path("home/Documents") + '/').replace("<pictures>", path("home/Pictures"));
        SCOPED_TRACE(QStringLiteral("[%1] %2").arg(key.Section, key.Key).toStdString());
        EXPECT_TRUE(ini.ValueExists(key.Section, key.Key));
        // The fallback text keeps a missing key from passing as one whose expected value is empty.
        EXPECT_EQ(ini.ReadString(key.Section, key.Key, "(none)"), expected);
    }
    // These layout values are checked just for being present and not empty; their content is not
    // compared.
    for (const char *blob : {"ThumbnailsData", "HintsData", "HintsDataThumbs", "MapHintsData", "ListviewData"})
        EXPECT_FALSE(ini.ReadString("Files\\Layout", blob, {}).isEmpty()) << blob;
    // One key for each of the twelve option sets.
    EXPECT_EQ(ini.keys("FileOptions").size(), 12);
    // SaveToIni writes these companion files next to the configuration as well, even on a first
    // start.
    for (const char *file : {"favorites.xml", "search.xml", "layouts.dat"})
        EXPECT_TRUE(QFileInfo::exists(dataFolder() + file)) << file;
}

// Each case loads one older configuration and checks both the converted value and that the old key
// is gone. Nothing is saved in between, so the deletion must be done by the load itself.
TEST_F(Settings, OlderKeysAreMigratedAndDeleted)
{
    struct Case
    {
        const char *Name;
        QByteArray Config;
        std::function<void(TSettings &)> Check;
        QStringList GoneKeys; // "Section/Key"
    };
    // A stored set with every digit 0, which turns off the option that the older Overwrite key
    // would turn on.
    const QByteArray jpegAllOff = "[FileOptions]\nJpeg=0000000000\n";
    // Minutes win over stored seconds: 2.5 gives 2.5 * 60 = 150 although 77 is stored too, and a
    // decimal comma reads the same. With -1 the 77 stays, yet the minutes key is still deleted.
    const Case cases[] = {
        {"edition 2 reads as the standard edition", "[Misc]\nEdition=2\n",
         [](TSettings &) { EXPECT_EQ(GEdition, 0); }, {}},
        {"the older flag selects the Wuro edition", "[Misc]\nWuroEdition=1\nEdition=0\n",
         [](TSettings &) { EXPECT_EQ(GEdition, 1); }, {}},
        {"minutes become seconds", "[GPS Sync]\nMaxDiffMinutes=2.5\nMaxDiffSeconds=77\n",
         [](TSettings &s) { EXPECT_EQ(s.MaxDiffSeconds, 150); }, {"GPS Sync/MaxDiffMinutes"}},
        {"minutes with a comma", "[GPS Sync]\nMaxDiffMinutes=2,5\n",
         [](TSettings &s) { EXPECT_EQ(s.MaxDiffSeconds, 150); }, {"GPS Sync/MaxDiffMinutes"}},
        {"negative minutes leave the seconds", "[GPS Sync]\nMaxDiffMinutes=-1\nMaxDiffSeconds=77\n",
         [](TSettings &s) { EXPECT_EQ(s.MaxDiffSeconds, 77); }, {"GPS Sync/MaxDiffMinutes"}},
        {"older save options set 6, 7, 0, 1, 2 of every set",
         "[Files]\nOverwrite=1\nPreserveDateTime=1\n[SaveOptions]\nUseSidecar=1\nUpdateInternalsWhenSidecar=0\n"
         "AlwayGPSAndDateToExif=1\n",
         [](TSettings &s) {
             // The older keys applied to files of any format, so their values must reach each set:
             // Overwrite sets option 6, PreserveDateTime 7, UseSidecar 0,
             // UpdateInternalsWhenSidecar 1 and AlwayGPSAndDateToExif 2. Option 1 is off because
             // its key holds 0.
             for (const TFileFormatOptions &options : s.FileFormatOptions) {
                 SCOPED_TRACE(options.GetKey().toStdString());
                 EXPECT_TRUE(options.GetOption(6));
                 EXPECT_TRUE(options.GetOption(7));
                 EXPECT_TRUE(options.GetOption(0));
                 EXPECT_FALSE(options.GetOption(1));
                 EXPECT_TRUE(options.GetOption(2));
             }
         },
         {"Files/Overwrite", "Files/PreserveDateTime", "SaveOptions/UseSidecar",
          "SaveOptions/UpdateInternalsWhenSidecar", "SaveOptions/AlwayGPSAndDateToExif"}},
        {"a stored option set wins over the older keys",
         "[Files]\nOverwrite=1\n" + jpegAllOff,
         [](TSettings &s) {
             // Set 0 is Jpeg, which has a stored value and keeps it; set 1 has none and takes the
             // older key.
             EXPECT_FALSE(s.FileFormatOptions[0].GetOption(6));
             EXPECT_TRUE(s.FileFormatOptions[1].GetOption(6));
         },
         {"Files/Overwrite"}},
        {"the older start-filter flag", "[Files]\nUseLastFilterOnStartup=0\nStartupFilter=2\nStartupFilterTemplate=x\n",
         [](TSettings &s) {
             // A 0 in the older flag overrules the newer keys: the stored 2 becomes 0 and the
             // template name is cleared.
             EXPECT_EQ(s.StartupFilter, 0);
             EXPECT_TRUE(s.StartupFilterTemplate.isEmpty());
         },
         {"Files/UseLastFilterOnStartup"}},
        {"street maps stored under the imagery and terrain types give way to the types' own sources; "
         "a typed address stays",
         "[Map]\nTileUrl1=https://tile.opentopomap.org/{z}/{x}/{y}.png\n"
         "TileUrl2=https://tile.openstreetmap.fr/hot/{z}/{x}/{y}.png\n"
         "TileUrl3=https://tile-cyclosm.openstreetmap.fr/cyclosm/{z}/{x}/{y}.png\n"
         "TileUrl4=http://127.0.0.1:9/tile.openstreetmap.fr/hot/{z}/{x}/{y}.png\n",
         [](TSettings &s) {
             // Addresses 1 to 3 are replaced by the sources of their types. Address 4 has the same
             // tile path, but behind another host, so it counts as typed by the user and stays.
             // Address 5 was not stored and is empty.
             EXPECT_EQ(s.TileUrl[1], DefaultTileUrls[1]);
             EXPECT_TRUE(s.TileUrl[1].contains("World_Imagery"));
             EXPECT_EQ(s.TileUrl[2], DefaultTileUrls[2]);
             EXPECT_EQ(s.TileUrl[3], QStringLiteral("https://tile.opentopomap.org/{z}/{x}/{y}.png"));
             EXPECT_EQ(s.TileUrl[4], QStringLiteral("http://127.0.0.1:9/tile.openstreetmap.fr/hot/{z}/{x}/{y}.png"));
             EXPECT_TRUE(s.TileUrl[5].isEmpty());
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // No case expects 7, so an edition of 0 or 1 must have been set by the load.
        GEdition = 7;
        auto settings = loaded(c.Config);
        c.Check(*settings);
        IniFile ini(configFile());
        // The part before the first slash is the section and the rest is the key.
        for (const QString &gone : c.GoneKeys)
            EXPECT_FALSE(ini.ValueExists(gone.section('/', 0, 0), gone.section('/', 1))) << gone.toStdString();
    }
}

TEST_F(Settings, EditionAndMinutesAreSavedInTheirNewForm)
{
    // The load turns 2 into 0 and 2.5 minutes into 150 seconds; the save then has to write these
    // converted values, not the text it read.
    auto settings = loaded("[Misc]\nEdition=2\n[GPS Sync]\nMaxDiffMinutes=2.5\n");
    settings->SaveToIni();
    IniFile ini(configFile());
    EXPECT_EQ(ini.ReadString("Misc", "Edition", {}), "0");
    EXPECT_EQ(ini.ReadString("GPS Sync", "MaxDiffSeconds", {}), "150");
    EXPECT_FALSE(ini.ValueExists("GPS Sync", "MaxDiffMinutes"));
}

// Covers values that are corrected, skipped or reshaped on load, then the form in which the save
// writes them back.
TEST_F(Settings, ValuesWithRulesOfTheirOwn)
{
    auto settings = loaded("[Preview]\nHeightNormal=0\nHeightMaximized=0\n"
                           "[Map]\nWidthNormal=0\n01_MRUSearch=Rome\n02_MRUSearch=Paris\n04_MRUSearch=Oslo\n"
                           "[Files\\Favorites]\n1=/photos/old/\n2u=/photos/neu\n"
                           "[ExifTool]\nAdditionalCommandsBefore=-a\\n-b\n"
                           "[Data]\nIptcCodepage1=65001\nIptcCodepage2=0\nIptcCodepage3=1251\n"
                           "[Tracks]\nOpacity=5\n"
                           "[Files]\nUseLastSortingOnStartup=0\nSortField=4\nStartupFilter=2\n"
                           "StartupFilterTemplate=No such search\nFiltersEnabled=1\n");
    // A stored size of 0 is raised to 100, so a panel cannot come back with no extent.
    EXPECT_EQ(settings->PreviewHeightNormal, 100);
    EXPECT_EQ(settings->PreviewHeightMaximized, 100);
    EXPECT_EQ(settings->MapWidthNormal, 100);
    // The numbering has a gap at 03; reading goes on past it and closes the gap in the list.
    EXPECT_EQ(settings->MapSearchHistory, (QStringList{"Rome", "Paris", "Oslo"}));
    // Both key forms, with and without the "u", are read into one list, and a trailing slash is
    // dropped.
    EXPECT_EQ(settings->FolderFavorites, (QStringList{"/photos/old", "/photos/neu"}));
    // The file holds a backslash and an "n" where the setting has a line break, since an ini value
    // takes one line. Loading makes CR LF of it, and the save turns it back.
    EXPECT_EQ(settings->AdditionalCommandsBefore, "-a\r\n-b");
    // A code page of 0 is skipped, so 1251 moves from third to second place.
    EXPECT_EQ(settings->IptcCodepages, (QList<int>{65001, 1251}));
    EXPECT_EQ(settings->GetTrackOpacity(), 20);
    // With the last sorting not to be reused, the stored field 4 is dropped for 0.
    EXPECT_EQ(settings->SortField, 0);
    EXPECT_FALSE(settings->FiltersEnabled) << "the start filter names no stored search";

    settings->MapSearchHistory = QStringList{"Rome", "Paris", "Oslo"};
    settings->SaveToIni();
    IniFile ini(configFile());
    // Favourites are saved under the "u" keys alone; the plain "1" that was read is gone.
    EXPECT_EQ(ini.keys("Files\\Favorites"), (QStringList{"1u", "2u"}));
    EXPECT_EQ(ini.ReadString("Files\\Favorites", "1u", {}), "/photos/old");
    EXPECT_EQ(ini.ReadString("ExifTool", "AdditionalCommandsBefore", {}), "-a\\n-b");
    EXPECT_EQ(ini.ReadString("Map", "03_MRUSearch", {}), "Oslo");
    // Three entries fill 01 to 03, so the old 04 must be removed. If it stayed, the next load
    // would bring Oslo in twice.
    for (int n = 4; n <= 99; ++n)
        EXPECT_FALSE(ini.ValueExists("Map", QStringLiteral("%1_MRUSearch").arg(n, 2, 10, QLatin1Char('0')))) << n;
    EXPECT_EQ(ini.ReadString("Data", "IptcCodepage2", {}), "1251");
    // Two code pages remain, so the third key has to go as well, or it would be read again.
    EXPECT_FALSE(ini.ValueExists("Data", "IptcCodepage3"));
}

TEST_F(Settings, TheProcessTimeoutReachesTheRunner)
{
    // The time-out belongs to the whole process; it is kept here and put back at the end so that
    // later tests run with their usual limit.
    const qint64 before = platform::processTimeout();
    // Stored is what the settings object holds and Effective what the process runner uses. They
    // differ for 0 and -5, which are kept as written but run with 600000. Text that is no number
    // reads as the default in both.
    const struct {
        QByteArray Config;
        int Stored;
        qint64 Effective;
    } cases[] = {
        {"", 600000, 600000},
        {"[ExifTool]\nTimeout=1500\n", 1500, 1500},
        {"[ExifTool]\nTimeout=0\n", 0, 600000},   // 0 is the default, never "no time-out"
        {"[ExifTool]\nTimeout=-5\n", -5, 600000},
        {"[ExifTool]\nTimeout=ten\n", 600000, 600000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Config.toStdString());
        // A value that no case expects, so a load that failed to set the runner would show.
        platform::setProcessTimeout(1);
        auto settings = loaded(c.Config);
        EXPECT_EQ(settings->ExifToolTimeout, c.Stored);
        EXPECT_EQ(platform::processTimeout(), c.Effective);
        settings->SaveToIni();
        // The save writes the value as stored, not the one in effect: -5 goes back as -5.
        EXPECT_EQ(IniFile(configFile()).ReadString("ExifTool", "Timeout", {}), QString::number(c.Stored));
    }
    // A time-out changed after the start, with no load involved, is handed over by
    // ApplyProcessTimeout.
    auto settings = create();
    settings->ExifToolTimeout = 2500;
    settings->ApplyProcessTimeout();
    EXPECT_EQ(platform::processTimeout(), 2500);
    platform::setProcessTimeout(before);
}

TEST_F(Settings, StartFilterTakesANamedSearch)
{
    auto settings = create();
    {
        // Builds search.xml through a separate object before the settings are loaded, because the
        // start filter is looked up by name among the stored searches.
        TImageSearch searches;
        ASSERT_TRUE(searches.GetCurrent().SetAsText("City = 'Rome'"));
        searches.StoreCurrentAs("Rome");
        searches.SaveToFile(dataFolder() + "search.xml");
    }
    // The file names a start filter and also holds a file type condition. FiltersEnabled is not
    // given, so the true below results from finding the search.
    writeFile(configFile(), "[Files]\nStartupFilter=2\nStartupFilterTemplate=Rome\nFilterFileTypeCondition=City = 'Oslo'\n");
    settings->LoadFromIni();
    EXPECT_TRUE(settings->FiltersEnabled);
    EXPECT_TRUE(settings->FilterCustom.IsActive());
    EXPECT_EQ(settings->FilterCustom.GetAsText(), settings->ImageSearch.FindByName("Rome")->GetAsText());
    // The named search takes the place of the stored filter: the 'Oslo' condition does not remain
    // beside it.
    EXPECT_EQ(settings->FilterFileType.GetCount(), 0);
}

// A stored search the program cannot read whole survives the settings save
// as it was written, instead of coming back empty.
TEST_F(Settings, SearchThatCannotBeReadWholeIsSavedAsItStood)
{
    const QByteArray condition = "(Keywords HAS beach) AND (City = 'Nice')";
    writeFile(dataFolder() + "search.xml", "<searchitems><item><name>Nice</name><condition>" + condition +
                                               "</condition></item></searchitems>");
    auto settings = loaded({});
    const TImageSearchItemsGroup *search = settings->ImageSearch.FindByName("Nice");
    ASSERT_NE(search, nullptr);
    // Both parts are counted even though the text as a whole cannot be read back faithfully, so
    // the count alone does not reveal a loss.
    EXPECT_EQ(search->GetCount(), 2);
    settings->SaveToIni();
    const QByteArray saved = readFile(dataFolder() + "search.xml");
    // The comparison stops before the quoted name, so it does not depend on how quotes are written
    // in XML.
    EXPECT_TRUE(saved.contains("(Keywords HAS beach) AND (City = ")) << saved.constData();
}

// Stored files that cannot be loaded (a damaged search file whose copy
// cannot take the usual name, favourites nested far too deep, layouts of a
// later version) never stop the start; each is kept, and the save at the end
// writes over none of them with less.
TEST_F(Settings, StoredFilesThatCannotBeLoadedNeverStopTheStartAndAreKept)
{
    // Cut off inside the second item; the first is complete and is still expected to load.
    const QByteArray search = "<searchitems><item><name>A</name><condition>(City = 'A')</condition></item><item><na";
    writeFile(dataFolder() + "search.xml", search);
    // A folder occupies the usual name of the copy, which forces the next one, ".bak2".
    ASSERT_TRUE(QDir().mkpath(dataFolder() + "search.xml.bak"));
    // The valid Home entry comes before the deep nesting, yet no favourite is expected: the file
    // is refused as a whole, not taken in part.
    const QByteArray favorites = "<Configuration><lodestamppositions><item1 name=\"Home\"/>"
                                 + testsupport::nestedXml("x", 200000) + "</lodestamppositions></Configuration>";
    writeFile(dataFolder() + "favorites.xml", favorites);
    // The length is given because the text contains zero bytes, at which the one-argument
    // constructor would stop.
    const QByteArray layouts = QByteArray("\3\0\0\0", 4) + "a later version";
    writeFile(dataFolder() + "layouts.dat", layouts);
    // Capture has to begin before the load, so that the message about the nesting depth is caught.
    LogCapture log;
    auto settings = create();
    writeFile(configFile(), {});
    ASSERT_NO_THROW(settings->LoadFromIni());
    EXPECT_EQ(settings->ImageSearch.GetCount(), 1);
    EXPECT_EQ(settings->LocationFavorites->GetCount(), 0);
    EXPECT_FALSE(log.Lines.filter(QStringLiteral("deeper than 256 levels")).isEmpty()) << log.Lines.join(u'\n').toStdString();
    EXPECT_NO_THROW(settings->SaveToIni());
    // The three files are kept in different ways: the damaged search file is copied under the free
    // name, the favourites file is left untouched by the save, and the layouts are copied to
    // ".bak".
    EXPECT_EQ(readFile(dataFolder() + "search.xml.bak2"), search);
    EXPECT_EQ(readFile(dataFolder() + "favorites.xml"), favorites);
    EXPECT_EQ(readFile(dataFolder() + "layouts.dat.bak"), layouts);
}

// The filter conditions of the settings file too: one that cannot be read
// whole is written back as it stood while the filter is left as loaded; one
// the user changes is saved as it now reads.
TEST_F(Settings, FilterConditionsThatCannotBeReadWholeAreSavedAsTheyStood)
{
    const QByteArray custom = "(Keywords HAS beach) AND (City = 'Nice')";
    const QByteArray location = "(Country LIKE 'France')";
    const QByteArray rating = "(Rating >= 3)";
    // Three filters are loaded with their conditions in different texts, so a mix-up between their
    // keys would show.
    auto settings = loaded("[Files]\nFilterCustomCondition=" + custom + "\nFilterCustomEnabled=1\nFilterLocationCondition="
                           + location + "\nFilterRatingCondition=" + rating + "\n");
    EXPECT_EQ(settings->FilterCustom.GetCount(), 2);
    settings->SaveToIni();
    {
        // This reader is confined to a block and is gone before the second save writes the same
        // file.
        IniFile ini(configFile());
        EXPECT_EQ(ini.ReadString("Files", "FilterCustomCondition", {}).toUtf8(), custom);
        EXPECT_EQ(ini.ReadString("Files", "FilterLocationCondition", {}).toUtf8(), location);
        EXPECT_EQ(ini.ReadString("Files", "FilterRatingCondition", {}).toUtf8(), rating);
    }
    // Changing the filter must end the use of its original text, while the custom filter, left
    // alone, keeps its own.
    ASSERT_TRUE(settings->FilterLocation.SetAsText("(Country = 'Italy')"));
    settings->SaveToIni();
    IniFile ini(configFile());
    EXPECT_EQ(ini.ReadString("Files", "FilterCustomCondition", {}).toUtf8(), custom);
    EXPECT_EQ(ini.ReadString("Files", "FilterLocationCondition", {}).toUtf8(), "(Country = 'Italy')");
}

TEST_F(Settings, PasswordsAreStoredEnciphered)
{
    auto settings = create();
    settings->LoadFromIni();
    settings->ProxyPassword = "s3cret";
    settings->SaveToIni();
    // Looks at the raw bytes of the file, since reading through a settings object would give the
    // deciphered value.
    const QByteArray file = readFile(configFile());
    EXPECT_FALSE(file.contains("s3cret"));
    // A second object has to recover the password from the file alone, which shows that the stored
    // form can be reversed.
    auto again = create();
    again->LoadFromIni();
    EXPECT_EQ(again->ProxyPassword, "s3cret");
}

// The save must merge into the file as it is now; writing out what was read at load would lose the
// section added since.
TEST_F(Settings, ASectionAnotherWriterAddsBetweenLoadAndSaveSurvives)
{
    auto settings = loaded("[Misc]\nTheme=Dark\n");
    {
        // The block closes this writer before the settings are saved, so its section is already in
        // the file by then.
        IniFile other(configFile(), IniFile::Mode::WriteThrough);
        other.WriteString("Hints", "Seen", "1");
    }
    // A changed shortcut goes into the same save.
    auto *action = new QAction(&ActionList);
    // The object name becomes the key in the Shortcuts section.
    action->setObjectName("acOpen");
    settings->ActionShortcuts = std::make_unique<TActionShortcuts>(ActionList);
    // Set after TActionShortcuts was built on the list, so the save meets it as a change from the
    // state it started with.
    action->setShortcut(QKeySequence("Ctrl+O"));
    settings->SaveToIni();
    IniFile ini(configFile());
    EXPECT_EQ(ini.ReadString("Hints", "Seen", {}), "1");
    EXPECT_EQ(ini.ReadString("Misc", "Theme", {}), "Dark");
    EXPECT_TRUE(ini.ValueExists("Shortcuts", "acOpen"));
}

TEST_F(Settings, AFailedSaveIsReported)
{
    auto settings = create();
    settings->LoadFromIni();
    // The folder does not exist, so the file cannot be created; the failure has to reach the
    // caller instead of being swallowed.
    settings->ConfigFileName = path("missing/folder/config.ini");
    EXPECT_ANY_THROW(settings->SaveToIni());
}

TEST_F(Settings, ANamedFileThatDoesNotExistChangesNothing)
{
    auto settings = create();
    settings->Theme = "Mine";
    // A file given by name is treated differently from the usual one: when missing it brings no
    // defaults either, so the converter list stays empty, where a first start fills in three.
    settings->LoadFromIni(path("nowhere.ini"));
    EXPECT_EQ(settings->Theme, "Mine");
    EXPECT_EQ(settings->GpsBabelItems.GetCount(), 0);
}

TEST_F(Settings, TheOlderRegistryLayoutIsImportedOnceAndKept)
{
    // There is no config.ini in this test, so the values come from the registry file. Its top
    // level holds Theme and Language, and its subsections match sections of the newer file.
    writeFile(environment().RegistryFileName, "[Software\\Lodestamp]\nTheme=Classic\nLanguage=DE\n"
                                              "[Software\\Lodestamp\\Preview]\nHeightNormal=0\n"
                                              "[Software\\Lodestamp\\GPS Sync]\nMaxDiffMinutes=3\n"
                                              "[Software\\Lodestamp\\Map]\nFile=map/MAP.html\n"
                                              "[Software\\Lodestamp\\Files\\Favorites]\na=/photos/x/\n"
                                              "[Software\\Other]\nKeep=1\n");
    auto settings = create();
    settings->LoadFromIni();
    EXPECT_EQ(settings->Theme, "Classic");
    EXPECT_EQ(settings->Language, "de");
    // Imported values pass the same rules as a normal load: 0 becomes 100, 3 minutes become 180
    // seconds and the favourite loses its slash.
    EXPECT_EQ(settings->PreviewHeightNormal, 100);
    EXPECT_EQ(settings->MaxDiffSeconds, 180);
    EXPECT_EQ(settings->MapFile, DefaultMapPage);
    EXPECT_EQ(settings->FolderFavorites, QStringList{"/photos/x"});
    EXPECT_EQ(settings->ViewMode, 1);
    IniFile registry(environment().RegistryFileName);
    // The imported sections are removed from the registry file, so a later start finds nothing to
    // import, while the section of another program stays.
    EXPECT_EQ(registry.sections(), QStringList{"Software\\Other"});
}

// Checks that the methods of the object apply the rules to its own fields and format lists.
TEST_F(Settings, Getters)
{
    auto settings = create();
    settings->LengthUnit = luImperial;
    settings->ShowFavoritesAutoCirclesMaxRadius = 1000;
    EXPECT_EQ(settings->GetAutoCirclesMaxRadius(), 1609);
    settings->ShowFavoritesAutoCirclesMaxRadius = 500;
    EXPECT_EQ(settings->GetAutoCirclesMaxRadius(), 15);
    settings->LengthUnit = luMetric;
    EXPECT_EQ(settings->GetAutoCirclesMaxRadius(), 500);

    EXPECT_EQ(settings->GetFileFormatCount(), 19);
    EXPECT_EQ(settings->GetFileFormatOptionsCount(), 12);
    // Nineteen formats have indexes 0 to 18; one past the end gives null, so callers must test the
    // result.
    EXPECT_EQ(settings->GetFileFormat(19), nullptr);
    // This extension is not offered as a format, yet its options can be looked up below; the two
    // lists are separate.
    EXPECT_FALSE(settings->IsFileFormat("raf", 0));
    EXPECT_TRUE(settings->IsFileFormat("NEF", 2));
    EXPECT_EQ(settings->GetFileFormatOptionsFor("/p/DSCF1.raf").GetKey(), "RawFuji");
    EXPECT_THROW((void)settings->GetFileFormatOptionsFor("/p/x.png"), TImageDataAssertion);

    settings->AdditionalCommandsAfter = "  -k \r\n";
    // The stored commands are returned only while their switch is on, and then without the
    // surrounding blanks and line break.
    EXPECT_EQ(settings->GetExifToolCommandsAfter(), QString());
    settings->UseAdditionalCommandsAfter = true;
    EXPECT_EQ(settings->GetExifToolCommandsAfter(), "-k");
    settings->UseCurrentLanguageForCountries = false;
    EXPECT_EQ(settings->GetCountryNamesLanguage(), "en");
    // The setter limits the value itself, so the getter gives 100, not 150.
    settings->SetTrackOpacity(150);
    EXPECT_EQ(settings->GetTrackOpacity(), 100);
}

TEST_F(Settings, TheRecordedExifToolSizeSurvivesAStartThatCopiesNothing)
{
    // The size is written before the start, and no new one is recorded during it; the save must
    // not replace it with an empty or zero value.
    writeFile(configFile(), "[ExifTool]\nIgnoreUpdateVersionSize=1234\n");
    auto settings = create();
    settings->LoadFromIni();
    settings->SaveToIni();
    EXPECT_EQ(IniFile(configFile()).ReadString("ExifTool", "IgnoreUpdateVersionSize", {}), "1234");
}

TEST_F(Settings, ABackupHoldsTheSettingsAsTheyStandNow)
{
    auto settings = create();
    settings->LoadFromIni();
    // Changed in memory and not saved, so the backup has to write out the current state instead of
    // packing the file already on disk.
    settings->Theme = "Backed up";
    settings->BackupToFile(path("backup.zip"));
    const auto extracted = ExtractBackup(path("backup.zip"), Dir.path());
    // Stops here if the file is missing, as the next check would open it.
    ASSERT_TRUE(extracted->Has("config.ini"));
    EXPECT_EQ(IniFile(extracted->Folder() + "config.ini").ReadString("Misc", "Theme", {}), "Backed up");
    EXPECT_TRUE(extracted->Has("favorites.xml"));
}

TEST_F(Settings, CameraClockCorrectionOutlivesTheRunWithItsSign)
{
    // The first value is minus ninety seconds as a fraction of a day, about -0.00104; the ".0"
    // prevents an integer division that would give 0. The folder is shared between rounds, so the
    // final 0.0 must also overwrite the 1.5 stored before it.
    for (const double correction : {-90 / 86400.0, 1.5, 0.0}) {
        auto settings = create();
        settings->LoadFromIni();
        settings->TimeAdjustCameraCorrection = correction;
        settings->SaveToIni();
        auto again = create();
        again->LoadFromIni();
        EXPECT_NEAR(again->TimeAdjustCameraCorrection, correction, 1e-9) << correction;
    }
}

// The program folder of a build holds the shipped crop-factor table: a start
// reads it without an error, and every line of it is an entry.
TEST_F(Settings, ShippedCropFactorTableLoadsAtStartWithoutAnError)
{
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/");
    const QByteArray table = readFile(program + "cameras.txt");
    ASSERT_FALSE(table.isEmpty());
    TVuskCameraCropFactors parsed;
    parsed.LoadFromText(table);
    int count = 0;
    // GetFactor returns false past the last entry, which ends the loop and leaves the number of
    // entries in count.
    for (TVuskCameraCropFactorData entry; parsed.GetFactor(count, entry); ++count)
        EXPECT_TRUE(entry.Factor >= 1.0 && entry.Factor <= 2.0) << entry.Name.toStdString();
    // Counting line ends means the table needs one after its last line and can hold no blank or
    // comment lines.
    EXPECT_EQ(count, table.count('\n'));

    // Started before the object is built, because the table is read in the constructor; no
    // LoadFromIni is called here.
    LogCapture log;
    TSettingsEnvironment shipped = environment();
    // Just the program folder points at the build; the other folders stay in the temporary tree.
    shipped.Roots.ProgramFolder = program;
    const TSettings settings(ActionList, Toolbar, shipped);
    for (const QString &line : log.Lines)
        EXPECT_FALSE(line.contains("cameras.txt")) << line.toStdString();
    // The constructor filled the shared table: 50 becoming 80 means a factor of 1.6, and 75 in the
    // next check a factor of 1.5.
    EXPECT_EQ(GCropFactors().GetFocalLength35mm("Canon", "Canon EOS 350D DIGITAL", 50), 80);
    EXPECT_EQ(GCropFactors().GetFocalLength35mm("NIKON CORPORATION", "NIKON D70", 50), 75);
}
