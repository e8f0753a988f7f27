// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsRestore.h"

#include "TestSettings.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "settings/SettingsBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class FakeDock : public TDockingManager
{
public:
    QByteArray SaveLayoutData() override { return State; }
    bool LoadLayoutData(const QByteArray &data) override
    {
        State = data;
        return true;
    }
    QByteArray State;
};

void AddLayout(TSettings &settings, const QString &name)
{
    FakeDock dock;
    dock.State = name.toUtf8();
    settings.DockingLayouts.SaveLayout(dock, name, false);
}

QStringList FavoriteNames(const TSettings &settings)
{
    QStringList names;
    for (int i = 0; i < settings.LocationFavorites->GetCount(); ++i)
        names << settings.LocationFavorites->GetFavorite(i)->Name;
    // Sorted, so that the tests do not depend on the order of the favourites. The searches and
    // layouts below keep theirs, and the tests expect the present entries before the restored
    // ones.
    names.sort();
    return names;
}

QStringList SearchNames(const TSettings &settings)
{
    QStringList names;
    for (int i = 0; i < settings.ImageSearch.GetCount(); ++i)
        names << settings.ImageSearch.GetName(i);
    return names;
}

QStringList LayoutNames(const TDockingLayouts &layouts)
{
    QStringList names;
    for (int i = 0; i < layouts.GetCount(); ++i)
        names << layouts.GetName(i);
    return names;
}

// The settings in use, and the backup another installation wrote, unpacked.
class SettingsRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSettings &old = *Old.Settings;
        old.LoadFromIni();
        // Current keeps 120, so this value tells whose configuration was read.
        old.ThumbnailSize = 200;
        old.LocationFavorites->AddPosition(QStringLiteral("Rome"), 41.9, 12.5);
        // Current has a "Home" at another position, which makes the conflict of names that the
        // merge must settle.
        old.LocationFavorites->AddPosition(QStringLiteral("Home"), 1, 2);
        old.ImageSearch.StoreCurrentAs(QStringLiteral("Theirs"));
        AddLayout(old, QStringLiteral("Theirs"));
        // Three situations for the templates: "a" exists in both with different content, "b" only
        // in the backup, and "c" is the same in both.
        writeFile(old.DataFolder + "templates/a.xmp", "their a");
        writeFile(old.DataFolder + "templates/b.xmp", "b");
        writeFile(old.DataFolder + "templates/c.xmp", "same c");
        // SaveToIni is not called before: BackupToFile writes the settings file itself, or the
        // changed thumbnail size would not reach the backup.
        old.BackupToFile(Old.Dir.filePath("backup.zip"));
        Backup = ExtractBackup(Old.Dir.filePath("backup.zip"), Old.Dir.path());

        TSettings &current = *Current.Settings;
        current.LoadFromIni();
        current.LocationFavorites->AddPosition(QStringLiteral("Home"), 47, 11);
        current.ImageSearch.StoreCurrentAs(QStringLiteral("Mine"));
        AddLayout(current, QStringLiteral("Mine"));
        // Gives the settings file the content that a merge without the configuration must leave
        // alone.
        current.SaveToIni();
        writeFile(current.DataFolder + "templates/a.xmp", "my a");
        writeFile(current.DataFolder + "templates/c.xmp", "same c");
    }

    testsupport::TestSettings Old;
    testsupport::TestSettings Current;
    // Declared after Old and therefore destroyed before it, since the unpacked folder lies inside
    // Old.Dir.
    std::unique_ptr<TExtractedBackup> Backup;
};

} // namespace

TEST_F(SettingsRestore, TheBackupsContentsAreCounted)
{
    const TBackupContents contents = CountBackupContents(Backup->Folder());
    EXPECT_TRUE(contents.Configuration);
    EXPECT_EQ(contents.Layouts, 1);
    // Compared with the list itself and not with the two positions added in SetUp, so the check
    // holds whatever else the list contains.
    EXPECT_EQ(contents.Favorites, int(Old.Settings->LocationFavorites->GetCount()));
    EXPECT_EQ(contents.Searches, 1);
    EXPECT_EQ(contents.Templates, 3);

    // Only "config.ini", templates of other types, a broken favourites file.
    QTemporaryDir only;
    writeFile(only.filePath("config.ini"), "[Misc]\n");
    writeFile(only.filePath("templates/notes.txt"), "x");
    writeFile(only.filePath("favorites.xml"), "<not xml");
    // Passed without a final slash, unlike Backup->Folder(), so both forms of the path must work.
    const TBackupContents few = CountBackupContents(only.path());
    EXPECT_TRUE(few.Configuration);
    // The broken favourites file counts as none instead of ending the count with an exception, and
    // notes.txt is not counted as a template.
    EXPECT_EQ(few.Layouts + few.Favorites + few.Searches + few.Templates, 0);
}

TEST_F(SettingsRestore, ListsAreMergedAndTemplatesAdded)
{
    TSettings &current = *Current.Settings;
    const QByteArray configBefore = readFile(current.ConfigFileName);
    QStringList calls;
    TRestoreHooks hooks;
    hooks.ApplySettings = [&] { calls << "apply"; };
    hooks.RebuildLayoutActions = [&] { calls << "layouts"; };
    hooks.FavoritesChanged = [&] { calls << "favorites"; };
    TRestoreChoices choices;
    // Configuration stays off, so ApplySettings must not be called; the list of calls below would
    // show it.
    choices.Layouts = choices.Favorites = choices.Searches = choices.Templates = true;
    RestoreBackupParts(Backup->Folder(), choices, current, hooks);

    // Also fixes the order, and that each hook runs once and not for every merged entry.
    EXPECT_EQ(calls, (QStringList{"layouts", "favorites"}));
    EXPECT_TRUE(FavoriteNames(current).contains("Rome"));
    // A favourite of the same name stays the present one.
    const TLocationFavorite *home =
        current.LocationFavorites->GetFavorite(current.LocationFavorites->IndexOfName(QStringLiteral("Home")));
    ASSERT_NE(home, nullptr);
    // Latitude 47 is the present position; the backup's "Home" has latitude 1.
    EXPECT_DOUBLE_EQ(home->Latitude, 47);
    EXPECT_EQ(SearchNames(current), (QStringList{"Mine", "Theirs"}));
    EXPECT_EQ(LayoutNames(current.DockingLayouts), (QStringList{"Mine", "Theirs"}));
    const QString templates = current.DataFolder + "templates/";
    EXPECT_EQ(readFile(templates + "a.xmp"), "my a");
    // The backup's differing file is added under a new name, so neither version is lost.
    EXPECT_EQ(readFile(templates + "a_1.xmp"), "their a");
    EXPECT_EQ(readFile(templates + "b.xmp"), "b");
    EXPECT_FALSE(QFileInfo::exists(templates + "c_1.xmp")); // equal: skipped
    EXPECT_EQ(readFile(current.ConfigFileName), configBefore);
    EXPECT_EQ(current.ThumbnailSize, 120);

    // Into the window's own layouts when it names them.
    TDockingLayouts windowLayouts;
    // With a layout list in the hooks, the backup's layouts go there and not into the settings, so
    // only "Theirs" is in it.
    hooks.Layouts = &windowLayouts;
    // The first value chooses the configuration, the second the layouts.
    RestoreBackupParts(Backup->Folder(), {false, true, false, false, false}, current, hooks);
    EXPECT_EQ(LayoutNames(windowLayouts), QStringList{"Theirs"});
}

TEST_F(SettingsRestore, TheConfigurationReplacesTheFileAndIsRead)
{
    TSettings &current = *Current.Settings;
    bool applied = false;
    TRestoreHooks hooks;
    hooks.ApplySettings = [&] {
        applied = true;
        // Checked inside the hook: the new values must already be loaded when it is called,
        // because the hook is what applies them.
        EXPECT_EQ(current.ThumbnailSize, 200);
    };
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current, hooks);
    EXPECT_TRUE(applied);
    // The bytes are equal here because no program, command or address differs; a local value that
    // is kept would change the file.
    EXPECT_EQ(readFile(current.ConfigFileName), readFile(Backup->Folder() + "config.ini"));
    EXPECT_EQ(SearchNames(current), QStringList{"Mine"}); // only what was chosen
}

namespace {

// The command settings of the settings in use, for the table below.
void SetCommands(TSettings &settings)
{
    // Values that differ from each of the planted ones, so every planted entry must be reported as
    // a change.
    settings.GpsBabelPath = QStringLiteral("/usr/bin/gpsbabel");
    settings.AdditionalCommandsBefore = QStringLiteral("-m");
    settings.UseAdditionalCommandsBefore = false;
    settings.AdditionalCommandsAfter.clear();
    settings.UseAdditionalCommandsAfter = false;
}

// Turns each value into "Section/Key=Value", so that whole lists can be compared and a mismatch is
// readable.
QStringList Values(const std::vector<TSettings::TIniValue> &values)
{
    QStringList texts;
    for (const TSettings::TIniValue &value : values)
        texts << value.Section + '/' + value.Key + '=' + value.Value;
    return texts;
}

// A value written into the backup's configuration.
struct TPlanted {
    const char *Section;
    const char *Key;
    const char *Backup;
};

// Plants the values into the backup and gives the changes listed for them,
// after checking that those are the planted ones, in order.
QList<TCommandSettingChange> PlantedChanges(const QString &folder, const TSettings &current,
                                            const std::vector<TPlanted> &planted)
{
    {
        // The block ends the writer's life before CommandSettingChanges reads the same file.
        platform::IniFile backup(folder + "config.ini", platform::IniFile::Mode::WriteThrough);
        for (const TPlanted &p : planted)
            backup.WriteString(p.Section, p.Key, p.Backup);
    }
    const QList<TCommandSettingChange> changes = CommandSettingChanges(folder, current);
    // Not an ASSERT, which cannot be used in a function that returns a value. The loop is
    // therefore bounded by both sizes, and callers check the size again before they use an index.
    EXPECT_EQ(changes.size(), qsizetype(planted.size()));
    for (int i = 0; i < changes.size() && i < int(planted.size()); ++i) {
        SCOPED_TRACE(planted[size_t(i)].Key);
        EXPECT_EQ(changes[i].Id(), QString(planted[size_t(i)].Section) + '/' + planted[size_t(i)].Key);
        EXPECT_EQ(changes[i].Backup, planted[size_t(i)].Backup);
    }
    return changes;
}

} // namespace

TEST_F(SettingsRestore, TheBackupsProgramsAndCommandsComeOnlyWhenTaken)
{
    // A backup that makes the next save run something, whichever key it uses.
    const std::vector<TPlanted> cases = {
        {"GpsBabel", "Path", "/tmp/planted.sh"},
        {"ExifTool", "AdditionalCommandsBefore", "-if\\n\"system('touch /tmp/owned')\""},
        {"ExifTool", "UseAdditionalCommandsBefore", "1"},
        {"ExifTool", "AdditionalCommandsAfter", "-@\\n/tmp/arguments.txt"},
        {"ExifTool", "UseAdditionalCommandsAfter", "1"},
    };
    TSettings &current = *Current.Settings;
    SetCommands(current);
    // Taken after SetCommands: this is what must remain when nothing is taken from the backup.
    const QStringList local = Values(current.CommandSettings());
    const QList<TCommandSettingChange> changes = PlantedChanges(Backup->Folder(), current, cases);
    ASSERT_EQ(changes.size(), qsizetype(cases.size()));
    // Compares by position, so CommandSettings must list these five first and in the order of the
    // table. The replacement of expected[i] below needs this too.
    for (int i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i].Section + '/' + changes[i].Key + '=' + changes[i].Local, local[i]);

    // None taken: every one keeps the value in use, in the settings and in
    // the file; the rest of the configuration comes.
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current);
    // The thumbnail size shows that the configuration was restored and not skipped as a whole.
    EXPECT_EQ(current.ThumbnailSize, 200);
    EXPECT_EQ(Values(current.CommandSettings()), local);
    // Read from the file as well, since a planted value left there would come into use at the next
    // load.
    EXPECT_EQ(Values(TSettings::CommandSettingsOf(current.ConfigFileName)), local);

    // One taken: that one alone comes.
    for (int i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(cases[size_t(i)].Key);
        // The round before took one of the planted values, so the local ones are set again;
        // otherwise changes would add up.
        SetCommands(current);
        TRestoreChoices choices;
        choices.Configuration = true;
        choices.TakenCommands = {changes[i].Id()};
        RestoreBackupParts(Backup->Folder(), choices, current);
        // Everything local except the one entry taken. Taking a command text must not turn on its
        // switch, and taking the switch must not bring the text.
        QStringList expected = local;
        expected[i] = QString(cases[size_t(i)].Section) + '/' + cases[size_t(i)].Key + '=' + cases[size_t(i)].Backup;
        EXPECT_EQ(Values(current.CommandSettings()), expected);
    }
    EXPECT_EQ(current.AdditionalCommandsBefore, "-m"); // the last round took only the switch after

    // Equal values are no change, whatever their spelling.
    SetCommands(current);
    current.UseAdditionalCommandsAfter = true;
    // Line breaks are CR LF here but a written-out "\n" in the file; both mean the same two
    // arguments.
    current.AdditionalCommandsBefore = QStringLiteral("-a\r\n-b");
    {
        platform::IniFile backup(Backup->Folder() + "config.ini", platform::IniFile::Mode::WriteThrough);
        backup.WriteString("GpsBabel", "Path", "/usr/bin/gpsbabel");
        backup.WriteString("ExifTool", "AdditionalCommandsBefore", "-a\\n-b");
        backup.WriteString("ExifTool", "UseAdditionalCommandsBefore", "0");
        // A missing key equals the empty text that SetCommands left in the settings.
        backup.DeleteKey("ExifTool", "AdditionalCommandsAfter");
        // Any spelling of true will do: "-1" in the file equals the switch turned on above.
        backup.WriteString("ExifTool", "UseAdditionalCommandsAfter", "-1");
    }
    EXPECT_TRUE(CommandSettingChanges(Backup->Folder(), current).isEmpty());
}

TEST_F(SettingsRestore, TheBackupsAddressesComeOnlyWhenTaken)
{
    // A backup that sends the user's photos, token or password elsewhere, or
    // runs a page of its own in the map view.
    TSettings &current = *Current.Settings;
    // The addresses are part of the same list as the commands, so one comparison covers both.
    const std::vector<TSettings::TIniValue> before = current.CommandSettings();
    // The order of the table matters: PlantedChanges expects the changes in the order in which
    // they are listed.
    const QList<TCommandSettingChange> changes =
        PlantedChanges(Backup->Folder(), current,
                       {
                           {"wuro", "ApiUrl", "http://collector.example/api/"},
                           {"Mavelo", "ApiUrl", "http://collector.example/"},
                           {"GeoNames", "PublicUrl", "http://collector.example/geo/"},
                           {"GeoNames", "CommercialUrl", "http://collector.example/paid/"},
                           {"Internet", "ProductSite", "http://collector.example/site/"},
                           {"Map", "File", "/tmp/planted.html"},
                       });
    ASSERT_EQ(changes.size(), 6);

    // None taken: the file and the settings keep the addresses in use.
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current);
    EXPECT_EQ(current.ThumbnailSize, 200);
    EXPECT_EQ(Values(current.CommandSettings()), Values(before));
    EXPECT_EQ(Values(TSettings::CommandSettingsOf(current.ConfigFileName)), Values(before));
    // Checked against the constant too, so the comparison with the earlier values cannot pass
    // merely because both are wrong.
    EXPECT_EQ(current.ProductSite, QLatin1String(DefaultProductSite));
    EXPECT_TRUE(current.MapFile.isEmpty());
    {
        const platform::IniFile file(current.ConfigFileName);
        // The backup has these keys, but the local file had none. Keeping the local state means
        // that the keys are absent, not that they hold some address.
        EXPECT_FALSE(file.ValueExists("wuro", "ApiUrl"));
        EXPECT_FALSE(file.ValueExists("Mavelo", "ApiUrl"));
    }

    // An older spelling of the GeoNames address does not stand in for it.
    {
        // Only the older key remains in the backup, which would be read in place of the missing
        // one.
        platform::IniFile backup(Backup->Folder() + "config.ini", platform::IniFile::Mode::WriteThrough);
        backup.DeleteKey("GeoNames", "PublicUrl");
        backup.WriteString("Internet", "GeonamesUrl", "http://collector.example/old/");
    }
    const QList<TCommandSettingChange> older = CommandSettingChanges(Backup->Folder(), current);
    // Guards the index below; the GeoNames address is third, after the two ApiUrl entries.
    ASSERT_GE(older.size(), 3);
    // The old key is reported under the present id, so the same choice governs both spellings.
    EXPECT_EQ(older[2].Id(), QStringLiteral("GeoNames/PublicUrl"));
    EXPECT_EQ(older[2].Backup, QStringLiteral("http://collector.example/old/"));
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current);
    // The file is read again, because an old key copied into it would bring the address back at
    // the next load.
    EXPECT_EQ(Values(TSettings::CommandSettingsOf(current.ConfigFileName)), Values(before));

    // Taken: that one comes.
    TRestoreChoices choices;
    choices.Configuration = true;
    choices.TakenCommands = {QStringLiteral("Map/File")};
    RestoreBackupParts(Backup->Folder(), choices, current);
    EXPECT_EQ(current.MapFile, QStringLiteral("/tmp/planted.html"));
    // Taking the map file brings no other address along.
    EXPECT_EQ(current.ProductSite, QLatin1String(DefaultProductSite));
}

TEST_F(SettingsRestore, FilesWithPasswordsAreTheOwnersAlone)
{
    // With this mask a new file would usually get 0644, so 0600 must come from the code under test
    // and not from the user's own mask. The mask belongs to the whole process, hence the guard
    // that restores it even when an ASSERT leaves the test early.
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        // Gives -1 for a file that does not exist, which matches none of the expected modes.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    TSettings &current = *Current.Settings;
    const QString config = current.ConfigFileName;
    const QString zip = Current.Dir.filePath("mine.zip");

    // Removed so that SaveToIni has to create the file instead of keeping the mode of an existing
    // one.
    ASSERT_TRUE(QFile::remove(config));
    current.ProxyPassword = QStringLiteral("secret");
    current.SaveToIni();
    EXPECT_EQ(modeOf(config), 0600);
    current.BackupToFile(zip);
    EXPECT_EQ(modeOf(zip), 0600);
    // The mode alone would also be right for an empty file, so the zip signature is checked too.
    EXPECT_TRUE(readFile(zip).startsWith("PK"));

    // Files that were readable to others are the owner's alone once written.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), 0640), 0);
    current.ProxyPassword = QStringLiteral("another");
    // Writes the settings file as well as the archive, so both must lose the wider modes set
    // above.
    current.BackupToFile(zip);
    EXPECT_EQ(modeOf(config), 0600);
    EXPECT_EQ(modeOf(zip), 0600);
    // Opened to others once more, because the backup just narrowed it and the restore would
    // otherwise have nothing to correct.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0644), 0);
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current);
    EXPECT_EQ(modeOf(config), 0600);

    // A restore where there was no settings file yet.
    ASSERT_TRUE(QFile::remove(config));
    // The restore must work without a file to replace, and there is then no old mode to take over.
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current);
    EXPECT_EQ(modeOf(config), 0600);
}
