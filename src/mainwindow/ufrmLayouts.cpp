// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmLayouts.h"

#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/DockingLayouts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

namespace {

QString withColon(quint16 id)
{
    return GetUiText(id) + GetUiText(909);
}

// Asked for a new layout and for a rename alike. Anything but Yes counts as a refusal.
bool confirmOverwrite(QWidget *owner, const QString &name)
{
    return ShowMessageDialog(owner, GetUiText(1189).arg(name), mtConfirmation, mbYesNo) == mrYes;
}

} // namespace

// The stored names are offered in an editable box, so a layout can be picked to be overwritten or
// a new name typed. Nothing is stored here; the caller reads GetLayoutName after the dialog is
// accepted.
TfrmLayoutsAdd::TfrmLayoutsAdd(QWidget *owner, const TDockingLayouts &layouts) : TfrmLodestampCustomForm(owner)
{
    setObjectName(QStringLiteral("frmLayoutsAdd"));
    SetHelpContext(1190);
    setWindowTitle(GetUiText(1194));
    auto *grid = new QGridLayout(ContentPanel());
    lblName = new QLabel(withColon(289), ContentPanel());
    coName = new QComboBox(ContentPanel());
    coName->setObjectName(QStringLiteral("coName"));
    coName->setEditable(true);
    coName->setMinimumWidth(240);
    for (int i = 0; i < layouts.GetCount(); ++i)
        coName->addItem(layouts.GetName(i));
    // Adding the first item to an empty combo box makes it the current one. Index and text are
    // reset so that the dialog opens without an existing layout's name in it.
    coName->setCurrentIndex(-1);
    coName->setEditText({});
    lblName->setBuddy(coName);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(coName, 0, 1);
    grid->setRowStretch(1, 1);
    // The signal is connected after the text was reset, so one direct call is needed to give the
    // OK button its first state.
    auto update = [this] { btnOk->setEnabled(LayoutNameAcceptable(coName->currentText())); };
    connect(coName, &QComboBox::editTextChanged, this, update);
    update();
    coName->setFocus();
}

// Without outer blanks, so " Home " is compared and stored as "Home".
QString TfrmLayoutsAdd::GetLayoutName() const
{
    return coName->currentText().trimmed();
}

// The button's state guards only clicks on it; accept() can be called in other ways, so the name
// is checked again.
void TfrmLayoutsAdd::accept()
{
    if (!LayoutNameAcceptable(coName->currentText()))
        return;
    QStringList names;
    for (int i = 0; i < coName->count(); ++i)
        names << coName->itemText(i);
    // A refused overwrite returns before the base class closes the dialog, and the typed name
    // stays for another try.
    if (LayoutNameExists(names, GetLayoutName()) && !confirmOverwrite(this, GetLayoutName()))
        return;
    TfrmLodestampCustomForm::accept();
}

// All editing happens in FModel. FLayouts is a reference that accept() alone writes to, so Cancel
// drops every change, and the layouts must outlive the dialog.
TfrmLayoutsEdit::TfrmLayoutsEdit(QWidget *owner, TDockingLayouts &layouts)
    : TfrmLodestampCustomForm(owner), FLayouts(layouts), FModel(layouts)
{
    setObjectName(QStringLiteral("frmLayoutsEdit"));
    SetHelpContext(1190);
    setWindowTitle(GetUiText(1192));
    auto *grid = new QGridLayout(ContentPanel());
    lblLayouts = new QLabel(withColon(1193), ContentPanel());
    lbLayouts = new QListWidget(ContentPanel());
    lbLayouts->setObjectName(QStringLiteral("lbLayouts"));
    lbLayouts->setMinimumSize(240, 160);
    btnRename = new QPushButton(GetUiText(1140), ContentPanel());
    btnRename->setObjectName(QStringLiteral("btnRename"));
    btnDelete = new QPushButton(GetUiText(1141), ContentPanel());
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnSelectionUp = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), {}, ContentPanel());
    btnSelectionUp->setObjectName(QStringLiteral("btnSelectionUp"));
    btnSelectionDown = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), {}, ContentPanel());
    btnSelectionDown->setObjectName(QStringLiteral("btnSelectionDown"));
    grid->addWidget(lblLayouts, 0, 0);
    grid->addWidget(lbLayouts, 1, 0, 5, 1);
    grid->addWidget(btnRename, 1, 1);
    grid->addWidget(btnDelete, 2, 1);
    grid->addWidget(btnSelectionUp, 3, 1);
    grid->addWidget(btnSelectionDown, 4, 1);
    grid->setRowStretch(5, 1);
    // The ok flag tells Cancel from an empty answer: Cancel gives no value and ends the renaming,
    // while an empty text makes RenameClick ask again.
    AskName = [this](const QString &current) -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, GetUiText(1190), withColon(1191), QLineEdit::Normal, current, &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
    // The row goes into the model first, since Refill takes the selection and the state of the
    // buttons from there. No selection is row -1.
    connect(lbLayouts, &QListWidget::currentRowChanged, this, [this](int row) {
        FModel.Selected = row;
        Refill();
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        FModel.Delete();
        Refill();
    });
    connect(btnSelectionUp, &QPushButton::clicked, this, [this] {
        FModel.MoveUp();
        Refill();
    });
    connect(btnSelectionDown, &QPushButton::clicked, this, [this] {
        FModel.MoveDown();
        Refill();
    });
    connect(btnRename, &QPushButton::clicked, this, &TfrmLayoutsEdit::RenameClick);
    Refill();
}

void TfrmLayoutsEdit::Refill()
{
    // clear() and setCurrentRow() would otherwise emit currentRowChanged, whose slot overwrites
    // FModel.Selected and calls Refill again.
    const QSignalBlocker block(lbLayouts);
    // The items are rebuilt only if the names or their order differ from what is shown; a mere
    // change of selection leaves them alone.
    if (lbLayouts->count() != FModel.Entries().size() || FModel.Names() != [this] {
            QStringList shown;
            for (int i = 0; i < lbLayouts->count(); ++i)
                shown << lbLayouts->item(i)->text();
            return shown;
        }()) {
        lbLayouts->clear();
        lbLayouts->addItems(FModel.Names());
    }
    // Set after a possible rebuild, because clear() loses the current row.
    lbLayouts->setCurrentRow(FModel.Selected);
    btnRename->setEnabled(FModel.CanRename());
    btnDelete->setEnabled(FModel.CanDelete());
    btnSelectionUp->setEnabled(FModel.CanMoveUp());
    btnSelectionDown->setEnabled(FModel.CanMoveDown());
}

void TfrmLayoutsEdit::RenameClick()
{
    // The next line uses Selected as an index, so it must be tested first.
    if (!FModel.CanRename())
        return;
    QString current = FModel.Entries()[FModel.Selected].Name;
    for (;;) {
        const std::optional<QString> answer = AskName(current);
        if (!answer)
            return;
        // The answer becomes the next suggestion, so after a refused overwrite the user goes on
        // from the typed name, not from the old one.
        current = answer->trimmed();
        if (current.isEmpty())
            continue;
        if (FModel.Clash(current) >= 0 && !confirmOverwrite(this, current))
            continue;
        FModel.Rename(current);
        Refill();
        return;
    }
}

void TfrmLayoutsEdit::accept()
{
    FModel.Apply(FLayouts);
    TfrmLodestampCustomForm::accept();
}
