// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application-level commands behind the update, ExifTool, backup and
// restore actions of the main window: each opens its dialogs through the
// window's runner (so tests script them) and asks the user through
// ShowMessageDialog. Errors are shown, never thrown.

#include "dialogs/DialogRunner.h"
#include "platform/DateTime.h"
#include "settings/SettingsRestore.h"

#include <functional>

class QWidget;
class TExifTool;
class TSettings;

struct TUpdateInfoOutcome
{
    bool FetchFailed = true;
    bool NewerAvailable = false;
    bool Shown = false;
};

// Asks the product's web site (on success [Misc] LastAutocheckForUpdate
// becomes now) and shows the update information when the site answered and
// a newer version exists, or whenever showWithoutNewer. Shows nothing when
// the site did not answer: the caller decides on its message.
TUpdateInfoOutcome ShowUpdateInfo(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                                  bool showWithoutNewer, TDateTime now = platform::Now());

// Fetches the offered language packs and shows their dialog when it lists
// the current user-interface language, or with onlyWithCurrentLanguage false
// any language. True when the dialog was shown.
bool ShowUpdatedLanguages(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                          bool onlyWithCurrentLanguage);

// The ExifTool update dialog for the data folder's "tools" folder, with the
// stored ignored version; after OK (and after an installation) the version
// ignored in it is stored. Returns the modal result.
int RunExifToolUpdate(QWidget *owner, TExifTool &exifTool, TSettings &settings, const TDialogRunner &runner);

// Asks for the backup file ("lodestamp_settings.zip" in [Settings]
// BackupPath), asks before an existing file is replaced (No asks for another
// name), remembers its folder, calls storeWindowState and writes the backup.
// True when a backup was written.
bool BackupSettings(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                    const std::function<void()> &storeWindowState = {});

// Asks for a backup, unpacks it into a private temporary folder, lets the
// user choose its parts and restores them (RestoreBackupParts). The folder
// is removed afterwards in every case, without following links. True when
// parts were restored.
bool RestoreSettings(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                     const TRestoreHooks &hooks = {});
