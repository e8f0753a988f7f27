// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choice of what to restore from an unpacked settings backup: one box
// per part, offered (and checked) only when the backup holds it, with the
// number of its items. Under the configuration, the backup's command settings
// that differ from the ones in use are listed, each unticked: only the ticked
// ones come with it. The caller restores the checked parts after OK.

#include "settings/SettingsRestore.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;

namespace Ui {
class TfrmBackupSettings;
}

class TfrmBackupSettings : public TfrmLodestampCustomForm
{
    Q_OBJECT

public:
    TfrmBackupSettings(QWidget *owner, const QString &backupFolder,
                       const QList<TCommandSettingChange> &commandChanges = {});
    ~TfrmBackupSettings() override;

    void SetTexts() override;
    [[nodiscard]] QString Folder() const { return FFolder; }
    [[nodiscard]] const TBackupContents &Contents() const { return FContents; }

    [[nodiscard]] bool GetRestoreConfiguration() const;
    [[nodiscard]] bool GetRestoreLayouts() const;
    [[nodiscard]] bool GetRestoreLocationFavorites() const;
    [[nodiscard]] bool GetRestoreSearchConditions() const;
    [[nodiscard]] bool GetRestoreDataTemplates() const;
    [[nodiscard]] TRestoreChoices Choices() const;

    // The controls of the form.
    QCheckBox *cbtnRestoreConfiguration = nullptr;
    QCheckBox *cbtnRestoreLayouts = nullptr;
    QCheckBox *cbtnRestoreLocationFavorites = nullptr;
    QCheckBox *cbtnRestoreSearchConditions = nullptr;
    QCheckBox *cbtnRestoreDataTemplates = nullptr;
    QLabel *lblCommands = nullptr;
    QListWidget *lstCommands = nullptr; // one checkable item per command setting change

private:
    std::unique_ptr<Ui::TfrmBackupSettings> FUi;
    void cbtnRestoreConfigurationClick();

    QString FFolder;
    TBackupContents FContents;
    QList<TCommandSettingChange> FCommandChanges;
};
