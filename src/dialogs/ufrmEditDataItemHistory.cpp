// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditDataItemHistory.h"

#include "foundation/Strings.h"
#include "imagedata/ImageDataFields.h"
#include "ui_ufrmEditDataItemHistory.h"

#include <QBrush>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Edits the item lists of several combo boxes as plain text, one field at a time. Histories copies
// the items of each box into FEditor under the box's field id, ShowChosenField exchanges the
// memo's text with FEditor when another field is chosen, and Accept puts the resulting lists into
// the boxes. Until Accept runs the boxes are only read.
std::vector<std::pair<int, QStringList>> Histories(const std::vector<QComboBox *> &comboBoxes)
{
    std::vector<std::pair<int, QStringList>> histories;
    for (const QComboBox *box : comboBoxes) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        histories.emplace_back(FieldIdOf(box), items);
    }
    return histories;
}

} // namespace

int FieldIdOf(const QObject *control)
{
    // A missing property converts to 0 and a negative id is turned into 0, so callers have a
    // single value to test for.
    const int id = control ? control->property("fieldId").toInt() : 0;
    return id > 0 ? id : 0;
}

TfrmEditDataItemHistory::TfrmEditDataItemHistory(QWidget *owner, std::vector<QComboBox *> comboBoxes)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmEditDataItemHistory>()), FComboBoxes(std::move(comboBoxes)),
      FEditor(Histories(FComboBoxes))
{
    ui->setupUi(this);
    setWindowTitle(GetUiText(733));
    ui->buttons->button(QDialogButtonBox::Ok)->setText(GetUiText(8));
    ui->buttons->button(QDialogButtonBox::Cancel)->setText(GetUiText(9));
    for (const QComboBox *box : FComboBoxes)
        ui->coItems->addItem(GetFieldCaption(FieldIdOf(box)), FieldIdOf(box));
    connect(ui->coItems, &QComboBox::currentIndexChanged, this, &TfrmEditDataItemHistory::ShowChosenField);
    connect(ui->Memo1, &QPlainTextEdit::textChanged, this, &TfrmEditDataItemHistory::UpdateFieldColors);
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &TfrmEditDataItemHistory::Accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &TfrmEditDataItemHistory::reject);
    // The first addItem made entry 0 current before the signal was connected, so the first field
    // must be shown by hand.
    ShowChosenField();
}

TfrmEditDataItemHistory::~TfrmEditDataItemHistory() = default;

void TfrmEditDataItemHistory::reject()
{
    done(2); // Cancel and Escape alike
}

void TfrmEditDataItemHistory::SelectField(int fieldId)
{
    // An id that no entry carries gives -1 and leaves the choice as it is. A new index runs
    // ShowChosenField through the signal.
    const int index = ui->coItems->findData(fieldId);
    if (index >= 0)
        ui->coItems->setCurrentIndex(index);
}

void TfrmEditDataItemHistory::ShowChosenField()
{
    const int fieldId = ui->coItems->currentData().toInt();
    // The memo still holds the text of the field being left, so that text goes in together with
    // the new id before setPlainText replaces it.
    ui->Memo1->setPlainText(FEditor.SelectField(fieldId, ui->Memo1->toPlainText()));
    UpdateFieldColors();
}

void TfrmEditDataItemHistory::UpdateFieldColors()
{
    const QString shown = ui->Memo1->toPlainText();
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < ui->coItems->count(); ++i) {
        const bool hasText = FEditor.HasText(ui->coItems->itemData(i).toInt(), shown);
        // An empty QVariant removes the grey again, so an entry regains its normal colour once its
        // list has text.
        ui->coItems->setItemData(i, hasText ? QVariant() : QVariant(QBrush(grey)), Qt::ForegroundRole);
    }
    // The closed box shows the chosen field the same way.
    QPalette colors = palette();
    if (ui->coItems->currentIndex() >= 0 && !FEditor.HasText(ui->coItems->currentData().toInt(), shown))
        colors.setColor(QPalette::ButtonText, grey);
    ui->coItems->setPalette(colors);
}

void TfrmEditDataItemHistory::Accept()
{
    // The memo's text is passed in because edits to the field shown last have not reached FEditor
    // through a change of field. Boxes are matched by id, so two boxes with the same id both get
    // the list.
    for (const auto &[fieldId, items] : FEditor.Result(ui->Memo1->toPlainText())) {
        for (QComboBox *box : FComboBoxes) {
            if (FieldIdOf(box) != fieldId)
                continue;
            // The box keeps the text typed into it; only its list changes.
            const QString text = box->currentText();
            box->clear();
            box->addItems(items);
            box->setCurrentText(text);
        }
    }
    done(1);
}
