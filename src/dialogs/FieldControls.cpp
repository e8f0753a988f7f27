// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FieldControls.h"

#include "dialogs/FieldHistory.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "imagedata/ImageDataFields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// Links a form's controls to image-data fields through their field ids, reads the fields' texts
// and moves combo box lists to and from the settings file. Text requests go through FieldText,
// which picks a list box or a text control by field. The history routines collect the form's combo
// boxes with HistoryBoxes and leave file access to the routines of the same name that take a
// history map.
bool IsTextControl(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

bool IsListField(int fieldId)
{
    return fieldId == fiSuppCategories || fieldId == fiKeywords;
}

QString JoinItems(const QListWidget *list, bool selectedOnly)
{
    // Without selectedOnly, the items A, B (marked removed) and C give "A; C".
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (selectedOnly && !item->isSelected())
            continue;
        if (!selectedOnly && item->data(ListItemRemovedRole).toBool())
            continue;
        texts.append(item->text());
    }
    return texts.join(QLatin1String("; "));
}

QString ControlText(const QWidget *control, bool selected)
{
    // A null control fails all three casts and yields an empty text, which FieldText relies on
    // when no control is found.
    if (const auto *combo = qobject_cast<const QComboBox *>(control)) {
        if (!selected)
            return combo->currentText();
        // A combo box that is not editable has no line edit and so no selected text.
        return combo->lineEdit() ? combo->lineEdit()->selectedText() : QString();
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return selected ? edit->selectedText() : edit->text();
    // QTextCursor separates selected lines with U+2029, so they are turned into newlines to match
    // toPlainText.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return selected ? memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                        : memo->toPlainText();
    return {};
}

QString FieldText(const QWidget *form, int fieldId, bool selected)
{
    if (IsListField(fieldId)) {
        const QListWidget *list = FindFieldListBox(form, fieldId);
        return list ? JoinItems(list, selected).trimmed() : QString();
    }
    return ControlText(FindFieldControl(form, fieldId), selected).trimmed();
}

std::vector<QComboBox *> HistoryBoxes(const QWidget *form)
{
    // The form is used unchecked here, so the history routines need a non-null one.
    std::vector<QComboBox *> boxes;
    for (QComboBox *box : form->findChildren<QComboBox *>())
        if (FieldHasHistory(FieldIdOf(box)))
            boxes.push_back(box);
    return boxes;
}

} // namespace

QWidget *FindFieldControl(const QWidget *form, int fieldId)
{
    if (!form || fieldId <= 0)
        return nullptr;
    // Other widgets may carry the same field id; those that are not text controls are passed over.
    for (QWidget *widget : form->findChildren<QWidget *>())
        if (FieldIdOf(widget) == fieldId && IsTextControl(widget))
            return widget;
    return nullptr;
}

QListWidget *FindFieldListBox(const QWidget *form, int fieldId)
{
    if (!form || fieldId <= 0)
        return nullptr;
    for (QListWidget *list : form->findChildren<QListWidget *>())
        if (FieldIdOf(list) == fieldId)
            return list;
    return nullptr;
}

QString GetFieldControlText(const QWidget *form, int fieldId)
{
    return FieldText(form, fieldId, false);
}

QString GetFieldControlSelText(const QWidget *form, int fieldId)
{
    return FieldText(form, fieldId, true);
}

void SetFontBold(QWidget *control, bool bold)
{
    // Leaves the font alone when the mark already fits, which spares a needless font change.
    if (!control || control->font().bold() == bold)
        return;
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
}

void AddComboTextToHistory(QComboBox *comboBox)
{
    QStringList history;
    for (int i = 0; i < comboBox->count(); ++i)
        history.append(comboBox->itemText(i));
    // Changes the copied list in place and returns the trimmed text; an empty result means nothing
    // was added and the box stays as it is.
    const QString text = AddTextToFieldHistory(history, comboBox->currentText());
    if (text.isEmpty())
        return;
    // Rebuilding the list must not let the box pick an item's text.
    const QSignalBlocker blocker(comboBox);
    comboBox->clear();
    comboBox->addItems(history);
    // Changing the index also changes the edit text, so the text is set last.
    comboBox->setCurrentIndex(-1);
    comboBox->setCurrentText(text);
}

void LoadFieldHistories(QWidget *form, const QString &settingsFileName)
{
    const std::vector<QComboBox *> boxes = HistoryBoxes(form);
    TFieldHistories histories;
    // The access creates an empty entry for the field; the loader fills only entries that exist.
    for (QComboBox *box : boxes)
        histories[FieldIdOf(box)];
    LoadFieldHistories(settingsFileName, histories);
    for (QComboBox *box : boxes) {
        const QSignalBlocker blocker(box);
        // Saved first because adding items to an empty combo box selects the first one and would
        // replace the shown text.
        const QString text = box->currentText();
        // Items are appended to those already there, so loading a form twice would list them
        // twice.
        box->addItems(histories[FieldIdOf(box)]);
        box->setCurrentIndex(-1);
        box->setCurrentText(text);
    }
}

void SaveFieldHistories(const QWidget *form, const QString &settingsFileName)
{
    TFieldHistories histories;
    // A later box of the same field overwrites an earlier one's list.
    for (const QComboBox *box : HistoryBoxes(form)) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        // Stores the list only; text typed but not added through AddComboTextToHistory is not
        // saved.
        histories[FieldIdOf(box)] = items;
    }
    SaveFieldHistories(settingsFileName, histories);
}
