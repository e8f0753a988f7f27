// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmBackupSettings.h"

#include "foundation/Strings2.h"
#include "platform/DelphiFormat.h"
#include "ui_ufrmBackupSettings.h"

#include <QCheckBox>
#include <QPushButton>

TfrmBackupSettings::TfrmBackupSettings(QWidget *owner, const QString &backupFolder)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmBackupSettings>()), FFolder(backupFolder),
      FContents(CountBackupContents(backupFolder))
{
    FUi->setupUi(ContentPanel());
    cbtnRestoreConfiguration = FUi->cbtnRestoreConfiguration;
    cbtnRestoreLayouts = FUi->cbtnRestoreLayouts;
    cbtnRestoreLocationFavorites = FUi->cbtnRestoreLocationFavorites;
    cbtnRestoreSearchConditions = FUi->cbtnRestoreSearchConditions;
    cbtnRestoreDataTemplates = FUi->cbtnRestoreDataTemplates;
    setObjectName(QStringLiteral("frmBackupSettings"));
    btnHelp->hide();
    const std::pair<QCheckBox *, bool> boxes[] = {
        {FUi->cbtnRestoreConfiguration, FContents.Configuration},
        {FUi->cbtnRestoreLayouts, FContents.Layouts > 0},
        {FUi->cbtnRestoreLocationFavorites, FContents.Favorites > 0},
        {FUi->cbtnRestoreSearchConditions, FContents.Searches > 0},
        {FUi->cbtnRestoreDataTemplates, FContents.Templates > 0},
    };
    for (const auto &[box, present] : boxes) {
        box->setEnabled(present);
        box->setChecked(present);
        connect(box, &QCheckBox::toggled, this, &TfrmBackupSettings::cbtnRestoreConfigurationClick);
    }
    SetTexts();
    cbtnRestoreConfigurationClick();
}

TfrmBackupSettings::~TfrmBackupSettings() = default;

void TfrmBackupSettings::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText2(239));
    FUi->cbtnRestoreConfiguration->setText(GetUiText2(240));
    FUi->cbtnRestoreLayouts->setText(platform::DelphiFormat(GetUiText2(407), {FContents.Layouts}));
    FUi->cbtnRestoreLocationFavorites->setText(platform::DelphiFormat(GetUiText2(241), {FContents.Favorites}));
    FUi->cbtnRestoreSearchConditions->setText(platform::DelphiFormat(GetUiText2(243), {FContents.Searches}));
    FUi->cbtnRestoreDataTemplates->setText(platform::DelphiFormat(GetUiText2(242), {FContents.Templates}));
}

void TfrmBackupSettings::cbtnRestoreConfigurationClick()
{
    btnOk->setEnabled(Choices().Any());
}

bool TfrmBackupSettings::GetRestoreConfiguration() const
{
    return FUi->cbtnRestoreConfiguration->isChecked();
}

bool TfrmBackupSettings::GetRestoreLayouts() const
{
    return FUi->cbtnRestoreLayouts->isChecked();
}

bool TfrmBackupSettings::GetRestoreLocationFavorites() const
{
    return FUi->cbtnRestoreLocationFavorites->isChecked();
}

bool TfrmBackupSettings::GetRestoreSearchConditions() const
{
    return FUi->cbtnRestoreSearchConditions->isChecked();
}

bool TfrmBackupSettings::GetRestoreDataTemplates() const
{
    return FUi->cbtnRestoreDataTemplates->isChecked();
}

TRestoreChoices TfrmBackupSettings::Choices() const
{
    return {GetRestoreConfiguration(), GetRestoreLayouts(), GetRestoreLocationFavorites(), GetRestoreSearchConditions(),
            GetRestoreDataTemplates()};
}
