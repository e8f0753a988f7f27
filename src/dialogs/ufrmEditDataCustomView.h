// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Chooses which field groups the image-data editor's custom view shows and in
// which order. OK writes the choice into the editor's group list; Cancel
// leaves it alone.
#include "dialogs/CustomViewOrder.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class TControlPositionInfos;

class TfrmEditDataCustomView : public QDialog {
    Q_OBJECT

public:
    TfrmEditDataCustomView(QWidget *owner, TControlPositionInfos &infos);

    QListWidget *lbAvailableFields = nullptr, *lbDisplayFields = nullptr;
    QPushButton *btnAddSelection = nullptr, *btnDeleteSelection = nullptr, *btnSelectionUp = nullptr,
                *btnSelectionDown = nullptr;

    void AddSelection();
    void reject() override { done(2); }

private:
    void ShowDisplay();
    void TakeSelection();
    void UpdateButtons();
    [[nodiscard]] QString Caption(int fieldId) const;

    TControlPositionInfos &FInfos;
    TCustomViewChooser FChooser;
};
