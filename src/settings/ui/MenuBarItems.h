// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ActionShortcuts.h"

class QMenuBar;

// A QMenuBar for the shortcut manager's menu search: the bar's actions, and
// under an action the actions of its submenu.
class TMenuBarItems : public TMenuItems {
public:
    explicit TMenuBarItems(const QMenuBar &menuBar) : FMenuBar(menuBar) {}
    [[nodiscard]] QList<QAction *> GetItems(QAction *parent) const override;

private:
    const QMenuBar &FMenuBar;
};
