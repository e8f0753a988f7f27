// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor of the most-recently-used lists of a dialog's field combo boxes:
// one field at a time as lines of plain text; OK writes the cleaned lists back
// into the combo boxes, Cancel leaves them alone.
#include "dialogs/FieldHistory.h"

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;

namespace Ui {
class TfrmEditDataItemHistory;
}

class TfrmEditDataItemHistory : public QDialog {
public:
    // The combo boxes carry their field id in the "fieldId" property; they
    // are not owned and must outlive the dialog.
    TfrmEditDataItemHistory(QWidget *owner, std::vector<QComboBox *> comboBoxes);
    ~TfrmEditDataItemHistory() override;

    void SelectField(int fieldId);
    void reject() override;

private:
    void ShowChosenField();
    // Greys the fields whose list is empty, the shown one by the memo's text.
    void UpdateFieldColors();
    void Accept();

    std::unique_ptr<Ui::TfrmEditDataItemHistory> ui;
    std::vector<QComboBox *> FComboBoxes;
    TFieldHistoryEditor FEditor;
};

// The field id a control carries, 0 for none.
[[nodiscard]] int FieldIdOf(const QObject *control);
