// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsRestore.h"

#include "TestSettings.h"
#include "TestSupport.h"
#include "settings/SettingsBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        old.ThumbnailSize = 200;
        old.LocationFavorites->AddPosition(QStringLiteral("Rome"), 41.9, 12.5);
        old.LocationFavorites->AddPosition(QStringLiteral("Home"), 1, 2);
        old.ImageSearch.StoreCurrentAs(QStringLiteral("Theirs"));
        AddLayout(old, QStringLiteral("Theirs"));
        writeFile(old.DataFolder + "templates/a.xmp", "their a");
        writeFile(old.DataFolder + "templates/b.xmp", "b");
        writeFile(old.DataFolder + "templates/c.xmp", "same c");
        old.BackupToFile(Old.Dir.filePath("backup.zip"));
        Backup = ExtractBackup(Old.Dir.filePath("backup.zip"), Old.Dir.path());

        TSettings &current = *Current.Settings;
        current.LoadFromIni();
        current.LocationFavorites->AddPosition(QStringLiteral("Home"), 47, 11);
        current.ImageSearch.StoreCurrentAs(QStringLiteral("Mine"));
        AddLayout(current, QStringLiteral("Mine"));
        current.SaveToIni();
        writeFile(current.DataFolder + "templates/a.xmp", "my a");
        writeFile(current.DataFolder + "templates/c.xmp", "same c");
    }

    testsupport::TestSettings Old;
    testsupport::TestSettings Current;
    std::unique_ptr<TExtractedBackup> Backup;
};

} // namespace

TEST_F(SettingsRestore, TheBackupsContentsAreCounted)
{
    const TBackupContents contents = CountBackupContents(Backup->Folder());
    EXPECT_TRUE(contents.Configuration);
    EXPECT_EQ(contents.Layouts, 1);
    EXPECT_EQ(contents.Favorites, int(Old.Settings->LocationFavorites->GetCount()));
    EXPECT_EQ(contents.Searches, 1);
    EXPECT_EQ(contents.Templates, 3);

    // Only "config.ini", templates of other types, a broken favourites file.
    QTemporaryDir only;
    writeFile(only.filePath("config.ini"), "[Misc]\n");
    writeFile(only.filePath("templates/notes.txt"), "x");
    writeFile(only.filePath("favorites.xml"), "<not xml");
    const TBackupContents few = CountBackupContents(only.path());
    EXPECT_TRUE(few.Configuration);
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
    choices.Layouts = choices.Favorites = choices.Searches = choices.Templates = true;
    RestoreBackupParts(Backup->Folder(), choices, current, hooks);

    EXPECT_EQ(calls, (QStringList{"layouts", "favorites"}));
    EXPECT_TRUE(FavoriteNames(current).contains("Rome"));
    // A favourite of the same name stays the present one.
    const TLocationFavorite *home =
        current.LocationFavorites->GetFavorite(current.LocationFavorites->IndexOfName(QStringLiteral("Home")));
    ASSERT_NE(home, nullptr);
    EXPECT_DOUBLE_EQ(home->Latitude, 47);
    EXPECT_EQ(SearchNames(current), (QStringList{"Mine", "Theirs"}));
    EXPECT_EQ(LayoutNames(current.DockingLayouts), (QStringList{"Mine", "Theirs"}));
    const QString templates = current.DataFolder + "templates/";
    EXPECT_EQ(readFile(templates + "a.xmp"), "my a");
    EXPECT_EQ(readFile(templates + "a_1.xmp"), "their a");
    EXPECT_EQ(readFile(templates + "b.xmp"), "b");
    EXPECT_FALSE(QFileInfo::exists(templates + "c_1.xmp")); // equal: skipped
    EXPECT_EQ(readFile(current.ConfigFileName), configBefore);
    EXPECT_EQ(current.ThumbnailSize, 120);

    // Into the window's own layouts when it names them.
    TDockingLayouts windowLayouts;
    hooks.Layouts = &windowLayouts;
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
        EXPECT_EQ(current.ThumbnailSize, 200);
    };
    RestoreBackupParts(Backup->Folder(), {true, false, false, false, false}, current, hooks);
    EXPECT_TRUE(applied);
    EXPECT_EQ(readFile(current.ConfigFileName), readFile(Backup->Folder() + "config.ini"));
    EXPECT_EQ(SearchNames(current), QStringList{"Mine"}); // only what was chosen
}
