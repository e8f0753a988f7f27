// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/MenuBarItems.h"

#include <QMenu>
#include <QMenuBar>

// Answers one menu level per call: null gives the bar itself, an action without a submenu an empty
// list.
QList<QAction *> TMenuBarItems::GetItems(QAction *parent) const
{
    if (!parent)
        return FMenuBar.actions();
    const QMenu *menu = parent->menu<QMenu *>();
    return menu ? menu->actions() : QList<QAction *>();
}
