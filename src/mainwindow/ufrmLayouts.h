// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialogs that name the current pane arrangement and edit the stored
// layouts; their rules are in LayoutsModel.

#include "mainwindow/LayoutsModel.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDockingLayouts;

class TfrmLayoutsAdd : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmLayoutsAdd(QWidget *owner, const TDockingLayouts &layouts);
    [[nodiscard]] QString GetLayoutName() const;
    void accept() override;

    QLabel *lblName = nullptr;
    QComboBox *coName = nullptr;
};

class TfrmLayoutsEdit : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmLayoutsEdit(QWidget *owner, TDockingLayouts &layouts);
    void accept() override;

    // Asks for a new name; nothing on Cancel. Replaceable for tests.
    std::function<std::optional<QString>(const QString &current)> AskName;

    QLabel *lblLayouts = nullptr;
    QListWidget *lbLayouts = nullptr;
    QPushButton *btnRename = nullptr, *btnDelete = nullptr, *btnSelectionUp = nullptr, *btnSelectionDown = nullptr;

private:
    void Refill();
    void RenameClick();

    TDockingLayouts &FLayouts;
    TLayoutsEditModel FModel;
};
