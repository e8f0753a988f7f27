// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Restoring chosen parts of an unpacked settings backup (SettingsBackup.h):
// what the backup holds, and taking each chosen part over into the running
// settings, merging where the program keeps lists.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDockingLayouts;
class TSettings;

// What an unpacked backup folder holds. Unreadable files count as absent.
struct TBackupContents
{
    bool Configuration = false; // "config.ini"
    int Layouts = 0;            // named layouts of "layouts.dat"
    int Favorites = 0;          // favourites of "favorites.xml"
    int Searches = 0;           // named searches of "search.xml"
    int Templates = 0;          // "*.xmp" files of "templates"
};
[[nodiscard]] TBackupContents CountBackupContents(const QString &folder);

// A setting of the backup's configuration that names a program to run,
// arguments handed to ExifTool or GPSBabel, or an address the user's data
// goes to, and differs from the one in use (TSettings::CommandSettings): a
// backup from elsewhere must not make the next save run something unseen,
// nor send photos, passwords or tokens to another server.
struct TCommandSettingChange
{
    QString Section;
    QString Key;
    QString Local;  // as the settings file holds them
    QString Backup;

    // "Section/Key", how TRestoreChoices::TakenCommands names it.
    [[nodiscard]] QString Id() const { return Section + QLatin1Char('/') + Key; }
};
// The differing ones, in a fixed order; none without a "config.ini".
[[nodiscard]] QList<TCommandSettingChange> CommandSettingChanges(const QString &folder, const TSettings &settings);

struct TRestoreChoices
{
    bool Configuration = false;
    bool Layouts = false;
    bool Favorites = false;
    bool Searches = false;
    bool Templates = false;
    // The command settings (ids of TCommandSettingChange) the user took over
    // with the configuration; every other keeps the value in use.
    QStringList TakenCommands;

    [[nodiscard]] bool Any() const { return Configuration || Layouts || Favorites || Searches || Templates; }
};

// What the window does after a part came in; each may be empty.
struct TRestoreHooks
{
    // Where window layouts are merged; the settings' own when null.
    TDockingLayouts *Layouts = nullptr;
    std::function<void()> ApplySettings;        // after the configuration was read again
    std::function<void()> RebuildLayoutActions; // after layouts were merged
    std::function<void()> FavoritesChanged;     // after favourites were merged
};

// Restores the chosen parts in this order: the configuration (its file
// replaced and read again; the command settings not taken keep the values in
// use, and a new file is readable by its owner alone), window layouts, location favourites and
// named searches (each merged by name into the present ones), data templates
// (copied into the data folder's "templates": an equal file is skipped,
// another of the same name comes in as "name_1.xmp"). Raises
// std::runtime_error (the stores' errors among them) with what was done
// before kept.
void RestoreBackupParts(const QString &folder, const TRestoreChoices &choices, TSettings &settings,
                        const TRestoreHooks &hooks = {});
