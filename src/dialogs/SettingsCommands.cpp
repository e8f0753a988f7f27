// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsCommands.h"

#include "dialogs/ufrmBackupSettings.h"
#include "dialogs/ufrmExifToolUpdate.h"
#include "dialogs/ufrmUpdateInfo.h"
#include "dialogs/ufrmUpdatedLanguages.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"
#include "settings/SettingsBackup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Carries out the commands for update information, language packs, the ExifTool update, and the
// backup and restore of settings. Dialogs are built on the stack and run through RunDialog with
// the caller's runner; their results and public members then decide what goes into the settings.
// Backup and restore share the file choice, remember the chosen folder in BackupPath before the
// real work starts, and turn the exceptions they catch into an error message and a false result.
QString ZipFilter()
{
    return QStringLiteral("%1 (*.zip)").arg(GetUiText2(238));
}

// The file chosen in a dialog the runner accepted; empty after Cancel.
QString ChosenFile(QFileDialog &dialog, const TDialogRunner &runner)
{
    if (RunDialog(runner, dialog) != QDialog::Accepted)
        return {};
    // value(0) gives an empty string for an empty list, so callers need only the one isEmpty test.
    return dialog.selectedFiles().value(0);
}

void ShowError(QWidget *owner, const QString &message)
{
    ShowMessageDialog(owner, message, mtError, mbOK);
}

} // namespace

TUpdateInfoOutcome ShowUpdateInfo(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                                  bool showWithoutNewer, TDateTime now)
{
    TfrmUpdateInfo dialog(owner, settings, now);
    dialog.DialogRunner = runner;
    // The flags are already valid here, before the dialog has run: the constructor has done the
    // fetching. Shown starts false and is set only after RunDialog.
    TUpdateInfoOutcome outcome{dialog.FetchFailed, dialog.NewerAvailable, false};
    if (!dialog.FetchFailed && (dialog.NewerAvailable || showWithoutNewer)) {
        RunDialog(runner, dialog);
        outcome.Shown = true;
    }
    return outcome;
}

bool ShowUpdatedLanguages(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                          bool onlyWithCurrentLanguage)
{
    TfrmUpdatedLanguages dialog(owner, settings);
    // Decided on the freshly constructed dialog, so nothing flashes up when the fetch failed, no
    // pack is listed, or the current language is asked for and not among them.
    if (dialog.FetchFailed || dialog.GetCount() == 0 || (onlyWithCurrentLanguage && !dialog.HasCurrentLanguage()))
        return false;
    RunDialog(runner, dialog);
    return true;
}

int RunExifToolUpdate(QWidget *owner, TExifTool &exifTool, TSettings &settings, const TDialogRunner &runner)
{
    TfrmExifToolUpdate dialog(owner, exifTool, QDir(settings.DataFolder).filePath(QStringLiteral("tools")));
    dialog.SetIgnoredVersion(settings.IgnoreUpdateVersion.toLatin1());
    const int result = RunDialog(runner, dialog);
    // Any other result leaves the stored version as it was, even if it was altered in the dialog.
    if (result == mrOk)
        settings.IgnoreUpdateVersion = QString::fromLatin1(dialog.GetIgnoredVersion());
    return result;
}

bool BackupSettings(QWidget *owner, TSettings &settings, const TDialogRunner &runner,
                    const std::function<void()> &storeWindowState)
{
    QFileDialog dialog(owner, GetUiText2(234), settings.BackupPath, ZipFilter());
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed as "trip" comes back as "trip.zip", so the test for an existing file below sees
    // the final name.
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    // The question below is the program's own, with a No that asks again.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QStringLiteral("lodestamp_settings.zip"));
    QString file;
    // Ends with a free name or a Yes. A No opens the same dialog object again, while Cancel in
    // either dialog leaves with nothing changed.
    for (;;) {
        file = ChosenFile(dialog, runner);
        if (file.isEmpty())
            return false;
        if (!QFileInfo::exists(file))
            break;
        const int answer = ShowMessageDialog(
            owner, platform::DelphiFormat(GetUiText(750), {QDir::toNativeSeparators(file)}), mtConfirmation,
            mbYesNoCancel);
        if (answer == mrYes)
            break;
        if (answer != mrNo)
            return false;
    }
    // Set before writing, so the folder is remembered even when the backup fails.
    settings.BackupPath = QFileInfo(file).absolutePath();
    // Must come before BackupToFile, or the backup would miss the state stored here. The test is
    // needed because calling an empty std::function throws.
    if (storeWindowState)
        storeWindowState();
    try {
        settings.BackupToFile(file);
    } catch (const ESettingsBackupError &e) {
        ShowError(owner, e.Message());
        return false;
    } catch (const std::exception &e) {
        ShowError(owner, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool RestoreSettings(QWidget *owner, TSettings &settings, const TDialogRunner &runner, const TRestoreHooks &hooks)
{
    QFileDialog dialog(owner, GetUiText2(236), settings.BackupPath, ZipFilter());
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    const QString file = ChosenFile(dialog, runner);
    if (file.isEmpty())
        return false;
    settings.BackupPath = QFileInfo(file).absolutePath();

    // Unpacked into a private folder of its own, which goes with the object
    // (links inside are removed, never followed).
    std::unique_ptr<TExtractedBackup> backup;
    try {
        backup = ExtractBackup(file);
    } catch (const ESettingsBackupError &e) {
        ShowError(owner, e.Message());
        return false;
    }
    // The choice dialog reads from the unpacked folder, and Cancel returns before any part is
    // restored.
    TfrmBackupSettings choice(owner, backup->Folder(), CommandSettingChanges(backup->Folder(), settings));
    if (RunDialog(runner, choice) != mrOk)
        return false;
    try {
        RestoreBackupParts(backup->Folder(), choice.Choices(), settings, hooks);
    } catch (const std::exception &e) {
        ShowError(owner, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
