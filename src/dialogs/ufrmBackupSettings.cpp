// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmBackupSettings.h"

#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/ui/WindowRoutines.h"
#include "platform/DelphiFormat.h"
#include "ui_ufrmBackupSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// Lets the user choose which parts of an unpacked settings backup to restore. The constructor
// counts what the folder holds, adds one list row per command change and sets the boxes from the
// counts. Row i of the list belongs to entry i of FCommandChanges; SetTexts depends on that order
// when it writes the captions. Nothing is restored here: Choices reads the boxes and rows when
// asked, and its result also decides whether OK is enabled.
TfrmBackupSettings::TfrmBackupSettings(QWidget *owner, const QString &backupFolder,
                                       const QList<TCommandSettingChange> &commandChanges)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmBackupSettings>()), FFolder(backupFolder),
      FContents(CountBackupContents(backupFolder)), FCommandChanges(commandChanges)
{
    FUi->setupUi(ContentPanel());
    // The public pointers name the same widgets as FUi and can be set only after setupUi has
    // created them.
    cbtnRestoreConfiguration = FUi->cbtnRestoreConfiguration;
    cbtnRestoreLayouts = FUi->cbtnRestoreLayouts;
    cbtnRestoreLocationFavorites = FUi->cbtnRestoreLocationFavorites;
    cbtnRestoreSearchConditions = FUi->cbtnRestoreSearchConditions;
    cbtnRestoreDataTemplates = FUi->cbtnRestoreDataTemplates;
    lblCommands = FUi->lblCommands;
    lstCommands = FUi->lstCommands;
    // Command settings come only with the configuration. Without one in the backup, the changes
    // are dropped before rows are made, and the label and list are hidden below.
    if (!FContents.Configuration)
        FCommandChanges.clear();
    for (const TCommandSettingChange &change : FCommandChanges) {
        auto *item = new QListWidgetItem(FUi->lstCommands);
        // Without the selectable and editable flags, a row can be ticked but neither selected nor
        // changed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked); // what runs programs comes only when asked for
        // Choices returns this id, so the result doesn't depend on the row's text, which SetTexts
        // writes.
        item->setData(Qt::UserRole, change.Id());
    }
    FUi->lblCommands->setVisible(!FCommandChanges.isEmpty());
    FUi->lstCommands->setVisible(!FCommandChanges.isEmpty());
    setObjectName(QStringLiteral("frmBackupSettings"));
    btnHelp->hide();
    const std::pair<QCheckBox *, bool> boxes[] = {
        {FUi->cbtnRestoreConfiguration, FContents.Configuration},
        {FUi->cbtnRestoreLayouts, FContents.Layouts > 0},
        {FUi->cbtnRestoreLocationFavorites, FContents.Favorites > 0},
        {FUi->cbtnRestoreSearchConditions, FContents.Searches > 0},
        {FUi->cbtnRestoreDataTemplates, FContents.Templates > 0},
    };
    // Each box gets its state before it is connected, so the handler doesn't run for half-prepared
    // boxes; it is called once at the end instead.
    for (const auto &[box, present] : boxes) {
        box->setEnabled(present);
        box->setChecked(present);
        connect(box, &QCheckBox::toggled, this, &TfrmBackupSettings::cbtnRestoreConfigurationClick);
    }
    // Must follow the creation of the rows, because SetTexts writes to the item at each index.
    SetTexts();
    cbtnRestoreConfigurationClick();
}

// Defined here, where the generated Ui class is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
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
    FUi->lblCommands->setText(GetText("The backup runs other programs or commands than yours, or sends your data to "
                                      "other addresses. Yours are kept unless you tick the backup's here:"));
    for (int i = 0; i < FCommandChanges.size(); ++i) {
        const TCommandSettingChange &change = FCommandChanges[i];
        // One arg call fills all four places, so a "%1" inside a value from the backup is shown as
        // it is and not expanded.
        const QString text = GetText("[%1] %2: \"%3\" in place of \"%4\"")
                                 .arg(change.Section, change.Key, change.Backup, change.Local);
        FUi->lstCommands->item(i)->setText(text);
        FUi->lstCommands->item(i)->setToolTip(PlainToolTip(text)); // the backup's values as they stand
    }
}

// Serves all five boxes, not just the configuration one, and works out the state afresh from what
// is checked now.
void TfrmBackupSettings::cbtnRestoreConfigurationClick()
{
    btnOk->setEnabled(Choices().Any());
    // Disabling the list keeps its ticks. They count again when the configuration box is checked
    // once more.
    FUi->lblCommands->setEnabled(GetRestoreConfiguration());
    FUi->lstCommands->setEnabled(GetRestoreConfiguration());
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
    // The values are assigned by position, so their order must match the members of
    // TRestoreChoices.
    TRestoreChoices choices{GetRestoreConfiguration(), GetRestoreLayouts(), GetRestoreLocationFavorites(),
                            GetRestoreSearchConditions(), GetRestoreDataTemplates(), {}};
    // Ticks left in the disabled list are passed over, so no command setting is taken without the
    // configuration.
    if (choices.Configuration)
        for (int i = 0; i < FUi->lstCommands->count(); ++i)
            if (const QListWidgetItem *item = FUi->lstCommands->item(i); item->checkState() == Qt::Checked)
                choices.TakenCommands << item->data(Qt::UserRole).toString();
    return choices;
}
