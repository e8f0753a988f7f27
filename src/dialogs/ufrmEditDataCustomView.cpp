// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditDataCustomView.h"

#include "dialogs/ufrmEditLocation.h"
#include "foundation/Strings.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a two-list chooser whose working state lives in FChooser rather than in the widgets. A
// move or removal copies the selected rows of the right list into FChooser, changes the order
// there and has ShowDisplay rebuild the list from it; an addition passes on the ids picked on the
// left. The order held by FInfos is read at construction and handed to FChooser.Apply only on OK,
// so leaving by Cancel or Escape needs no undoing.
TfrmEditDataCustomView::TfrmEditDataCustomView(QWidget *owner, TControlPositionInfos &infos)
    : QDialog(owner), FInfos(infos), FChooser(infos.Order())
{
    setObjectName(QStringLiteral("frmEditDataCustomView"));
    setWindowTitle(GetUiText(739));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(GetUiText(740) + GetUiText(909), this), 0, 0);
    layout->addWidget(new QLabel(GetUiText(741) + GetUiText(909), this), 0, 2);
    lbAvailableFields = new QListWidget(this);
    lbAvailableFields->setObjectName(QStringLiteral("lbAvailableFields"));
    lbAvailableFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbDisplayFields = new QListWidget(this);
    lbDisplayFields->setObjectName(QStringLiteral("lbDisplayFields"));
    lbDisplayFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lbAvailableFields, 1, 0);
    layout->addWidget(lbDisplayFields, 1, 2);
    auto *buttons = new QVBoxLayout;
    const auto button = [this, buttons](QPushButton *&target, const char *name, const QString &caption) {
        target = new QPushButton(caption, this);
        target->setObjectName(QLatin1String(name));
        buttons->addWidget(target);
    };
    button(btnAddSelection, "btnAddSelection", QStringLiteral("→"));
    button(btnDeleteSelection, "btnDeleteSelection", QStringLiteral("←"));
    button(btnSelectionUp, "btnSelectionUp", QStringLiteral("↑"));
    button(btnSelectionDown, "btnSelectionDown", QStringLiteral("↓"));
    buttons->addStretch();
    layout->addLayout(buttons, 1, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(GetUiText(8));
    box->button(QDialogButtonBox::Cancel)->setText(GetUiText(9));
    layout->addWidget(box, 2, 0, 1, 3);

    // Ids without an entry in FInfos are skipped, so the left list runs in field id order.
    // AddSelection reads the id back from UserRole, and adding a field does not take it out of
    // this list.
    for (int fieldId = 0; fieldId <= 58; ++fieldId) {
        if (!FInfos.FindByFieldId(fieldId))
            continue;
        auto *item = new QListWidgetItem(Caption(fieldId), lbAvailableFields);
        item->setData(Qt::UserRole, fieldId);
    }
    ShowDisplay();
    connect(btnAddSelection, &QPushButton::clicked, this, &TfrmEditDataCustomView::AddSelection);
    connect(lbAvailableFields, &QListWidget::itemDoubleClicked, this, &TfrmEditDataCustomView::AddSelection);
    connect(btnDeleteSelection, &QPushButton::clicked, this, &TfrmEditDataCustomView::DeleteSelection);
    lbAvailableFields->installEventFilter(this);
    lbDisplayFields->installEventFilter(this);
    connect(btnSelectionUp, &QPushButton::clicked, this, [this] {
        TakeSelection();
        FChooser.MoveSelectionUp();
        ShowDisplay();
    });
    connect(btnSelectionDown, &QPushButton::clicked, this, [this] {
        TakeSelection();
        FChooser.MoveSelectionDown();
        ShowDisplay();
    });
    // A change of selection in either list runs UpdateButtons, which also brings FChooser's copy
    // of the right list's selection up to date.
    connect(lbAvailableFields, &QListWidget::itemSelectionChanged, this, &TfrmEditDataCustomView::UpdateButtons);
    connect(lbDisplayFields, &QListWidget::itemSelectionChanged, this, &TfrmEditDataCustomView::UpdateButtons);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        FChooser.Apply(FInfos.Order());
        done(1);
    });
    connect(box, &QDialogButtonBox::rejected, this, &TfrmEditDataCustomView::reject);
    UpdateButtons();
    resize(520, 420);
}

// An id unknown to FInfos gives an empty caption, so ShowDisplay still adds a row for it and the
// rows stay in step with FChooser.Display().
QString TfrmEditDataCustomView::Caption(int fieldId) const
{
    const TControlPositionInfo *info = FInfos.FindByFieldId(fieldId);
    return info ? info->GetCaption() : QString();
}

// Hands over row numbers, not field ids, which works because row i of the list is entry i of
// FChooser.Display(). With the second and fourth rows selected, Select gets 1 and 3; with none
// selected it gets an empty vector.
void TfrmEditDataCustomView::TakeSelection()
{
    std::vector<int> selected;
    for (int i = 0; i < lbDisplayFields->count(); ++i)
        if (lbDisplayFields->item(i)->isSelected())
            selected.push_back(i);
    FChooser.Select(selected);
}

void TfrmEditDataCustomView::ShowDisplay()
{
    // Clearing and selecting would emit itemSelectionChanged, and UpdateButtons would then copy
    // the half-built list's selection over the one the loop is still reading.
    const QSignalBlocker blocker(lbDisplayFields);
    lbDisplayFields->clear();
    for (size_t i = 0; i < FChooser.Display().size(); ++i) {
        auto *item = new QListWidgetItem(Caption(FChooser.Display()[i]), lbDisplayFields);
        item->setSelected(i < FChooser.Selected().size() && FChooser.Selected()[i]);
    }
    // Called directly because the blocker is still in force and has held back the signal that
    // would do it.
    UpdateButtons();
}

void TfrmEditDataCustomView::AddSelection()
{
    std::vector<int> fieldIds;
    for (int i = 0; i < lbAvailableFields->count(); ++i)
        if (lbAvailableFields->item(i)->isSelected())
            fieldIds.push_back(lbAvailableFields->item(i)->data(Qt::UserRole).toInt());
    // The current row can differ from the selected ones; -1 stands for an empty list or no current
    // row.
    const int focused = lbDisplayFields->count() > 0 ? lbDisplayFields->currentRow() : -1;
    FChooser.Add(fieldIds, focused);
    ShowDisplay();
}

void TfrmEditDataCustomView::DeleteSelection()
{
    TakeSelection();
    FChooser.DeleteSelection();
    ShowDisplay();
}

bool TfrmEditDataCustomView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == lbAvailableFields && enter && key->modifiers() == Qt::NoModifier) {
            AddSelection();
            // Returning true ends the key press here. Passed on, Enter would reach the dialog and
            // could press its default button.
            return true;
        }
        if (watched == lbDisplayFields && key->matches(QKeySequence::Delete)) {
            DeleteSelection();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmEditDataCustomView::UpdateButtons()
{
    // Has to come first, as the three Can calls answer from FChooser's copy of the selection.
    TakeSelection();
    btnAddSelection->setEnabled(!lbAvailableFields->selectedItems().isEmpty());
    btnDeleteSelection->setEnabled(FChooser.CanDelete());
    btnSelectionUp->setEnabled(FChooser.CanMoveUp());
    btnSelectionDown->setEnabled(FChooser.CanMoveDown());
}
