// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ToolbarGroups.h"

class QToolBar;

// A QToolBar for the toolbar groups. Its items are the toolbar's actions;
// an item that stands for an action of the main action list (so that
// hiding the button leaves the action and its menu item alone) names that
// action in its property BoundActionProperty.
class TToolBarItems : public TToolbar {
public:
    static constexpr char BoundActionProperty[] = "boundAction";
    // A drop-down button shows its command in the window; the toolbar page
    // of the options names it by this text ("Search (submenu)").
    static constexpr char PageCaptionProperty[] = "toolbarPageCaption";

    explicit TToolBarItems(QToolBar &toolBar) : FToolBar(toolBar) {}

    [[nodiscard]] QList<QObject *> GetItems() const override;
    [[nodiscard]] bool IsSeparator(QObject *item) const override;
    [[nodiscard]] bool IsButton(QObject *item) const override;
    [[nodiscard]] bool IsSubmenu(QObject *item) const override;
    [[nodiscard]] QAction *BoundAction(QObject *item) const override;
    [[nodiscard]] bool IsItemVisible(QObject *item) const override;
    void SetItemVisible(QObject *item, bool visible) override;
    [[nodiscard]] QString ItemCaption(QObject *item) const override;
    [[nodiscard]] QString ItemPageCaption(QObject *item) const override;
    [[nodiscard]] QIcon ItemIcon(QObject *item) const override;
    void RemoveSeparators() override;
    void InsertSeparator(int position) override;
    void MoveItem(QObject *item, int position) override;

private:
    QToolBar &FToolBar;
};
