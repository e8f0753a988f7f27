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
    void DeleteSelection();
    void reject() override { done(2); }

protected:
    // Enter in the available fields adds them; Del in the displayed ones removes them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowDisplay();
    void TakeSelection();
    void UpdateButtons();
    [[nodiscard]] QString Caption(int fieldId) const;

    TControlPositionInfos &FInfos;
    TCustomViewChooser FChooser;
};
