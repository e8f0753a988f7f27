// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsRestore.h"

#include "foundation/FileRoutines.h"
#include "foundation/Translation.h"
#include "imagedata/TextTemplates.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"
#include "settings/Settings.h"
#include "settings/SettingsBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Reports what an unpacked backup folder holds, finds the command settings in which it differs
// from the running ones, and takes chosen parts over. The files are looked up by fixed names below
// the folder. For the configuration, the differing command settings that were not taken go to
// replaceConfiguration, which puts the values in use into the backup's bytes before the settings
// file is replaced; then the settings are read again. Layouts, favourites, searches and templates
// follow, whether or not the configuration was chosen. Counting loads into temporary stores and
// leaves those in use alone.
QString memberPath(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QLatin1String(name));
}

// The backup's configuration replaces the settings file in one step, so an
// interrupted copy leaves the old file whole; the command settings not taken
// are written back with the values in use first. The file holds passwords.
void replaceConfiguration(const QString &source, const QString &target, const QList<TCommandSettingChange> &kept)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(GetText("The file \"%1\" cannot be read.").arg(source).toStdString());
    QByteArray bytes = in.readAll();
    // With nothing to keep, the backup's bytes go over exactly as read, without a pass through
    // IniFile.
    if (!kept.isEmpty()) {
        platform::IniFile ini(source);
        ini.SetBytes(bytes);
        for (const TCommandSettingChange &change : kept)
            TSettings::KeepCommandSetting(ini, {change.Section, change.Key, change.Local});
        bytes = ini.toBytes();
    }
    if (const platform::Status written =
            platform::writeFileSafely(target, bytes, platform::SafeFileWriter::Access::Private);
        !written)
        throw std::runtime_error(GetText("The file \"%1\" cannot be written: %2").arg(target, written.error()).toStdString());
}

} // namespace

QList<TCommandSettingChange> CommandSettingChanges(const QString &folder, const TSettings &settings)
{
    const QString config = memberPath(folder, "config.ini");
    if (!QFileInfo(config).isFile())
        return {};
    const std::vector<TSettings::TIniValue> local = settings.CommandSettings();
    const std::vector<TSettings::TIniValue> backup = TSettings::CommandSettingsOf(config);
    QList<TCommandSettingChange> changes;
    // The lists are paired by position, so CommandSettings and CommandSettingsOf must report the
    // same settings in the same order. If the values match at 0 and 2 but differ at 1, the result
    // holds entry 1 alone, named by the local list's section and key.
    for (size_t i = 0; i < local.size() && i < backup.size(); ++i)
        if (local[i].Value != backup[i].Value)
            changes.append({local[i].Section, local[i].Key, local[i].Value, backup[i].Value});
    return changes;
}

TBackupContents CountBackupContents(const QString &folder)
{
    TBackupContents contents;
    contents.Configuration = QFileInfo(memberPath(folder, "config.ini")).isFile();
    {
        TDockingLayouts layouts;
        layouts.LoadFromFile(memberPath(folder, "layouts.dat"), false);
        contents.Layouts = layouts.GetCount();
    }
    {
        TLocationFavorites favorites;
        // An exception from this load counts as no favourites, so the searches and templates are
        // still counted.
        try {
            favorites.LoadFromFile(memberPath(folder, "favorites.xml"), false);
            contents.Favorites = favorites.GetCount();
        } catch (const std::exception &) {
            contents.Favorites = 0;
        }
    }
    {
        TImageSearch searches;
        searches.LoadFromFile(memberPath(folder, "search.xml"), false);
        contents.Searches = searches.GetCount();
    }
    QStringList templates;
    FindFilesW(templates, QDir(folder).filePath(QLatin1String(SettingsBackupTemplates)), QStringLiteral("*.xmp"));
    contents.Templates = int(templates.size());
    return contents;
}

void RestoreBackupParts(const QString &folder, const TRestoreChoices &choices, TSettings &settings,
                        const TRestoreHooks &hooks)
{
    if (choices.Configuration) {
        // This has to come before the file is replaced and read again: afterwards the values in
        // use would be the backup's own and nothing would be left to keep.
        QList<TCommandSettingChange> kept = CommandSettingChanges(folder, settings);
        // What remains is what was not taken: if "A/x" and "A/y" differ and "A/x" is taken, "A/y"
        // alone is written back.
        kept.removeIf([&](const TCommandSettingChange &change) { return choices.TakenCommands.contains(change.Id()); });
        replaceConfiguration(memberPath(folder, "config.ini"), settings.ConfigFileName, kept);
        // Read before the hook runs, so that the hook applies the new values.
        settings.LoadFromIni();
        if (hooks.ApplySettings)
            hooks.ApplySettings();
    }
    if (choices.Layouts) {
        TDockingLayouts &layouts = hooks.Layouts ? *hooks.Layouts : settings.DockingLayouts;
        layouts.ImportFromFile(memberPath(folder, "layouts.dat"));
        if (hooks.RebuildLayoutActions)
            hooks.RebuildLayoutActions();
    }
    if (choices.Favorites) {
        // If the merge throws, neither the hook below nor the parts after it run, while parts
        // already restored stay.
        settings.LocationFavorites->MergeFromFile(memberPath(folder, "favorites.xml"));
        if (hooks.FavoritesChanged)
            hooks.FavoritesChanged();
    }
    if (choices.Searches) {
        settings.ImageSearch.MergeFromFile(memberPath(folder, "search.xml"));
        settings.UpdateSearchActions();
    }
    if (choices.Templates) {
        const QString templates = QDir(settings.DataFolder).filePath(QStringLiteral("templates"));
        // mkpath also succeeds when the folder already exists, so a repeated restore passes here.
        if (!QDir().mkpath(templates))
            throw std::runtime_error(GetText("The folder \"%1\" cannot be created.").arg(templates).toStdString());
        RestoreTemplateFiles(QDir(folder).filePath(QLatin1String(SettingsBackupTemplates)), templates);
    }
}
