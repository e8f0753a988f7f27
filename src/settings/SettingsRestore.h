// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Restoring chosen parts of an unpacked settings backup (SettingsBackup.h):
// what the backup holds, and taking each chosen part over into the running
// settings, merging where the program keeps lists.

#include <QString>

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

struct TRestoreChoices
{
    bool Configuration = false;
    bool Layouts = false;
    bool Favorites = false;
    bool Searches = false;
    bool Templates = false;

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
// replaced whole and read again), window layouts, location favourites and
// named searches (each merged by name into the present ones), data templates
// (copied into the data folder's "templates": an equal file is skipped,
// another of the same name comes in as "name_1.xmp"). Raises
// std::runtime_error (the stores' errors among them) with what was done
// before kept.
void RestoreBackupParts(const QString &folder, const TRestoreChoices &choices, TSettings &settings,
                        const TRestoreHooks &hooks = {});
