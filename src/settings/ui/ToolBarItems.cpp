// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/ToolBarItems.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

namespace {

// Presents a toolbar's actions as plain QObject items, so that callers can query, hide and reorder
// them without knowing the widget. Queries go through a cast that yields null for anything but an
// action, and then give false or an empty value. Nothing is cached: positions are indexes into the
// toolbar's action list at the time of the call.
QAction *AsAction(QObject *item)
{
    return qobject_cast<QAction *>(item);
}

} // namespace

QList<QObject *> TToolBarItems::GetItems() const
{
    QList<QObject *> items;
    for (QAction *action : FToolBar.actions())
        items.append(action);
    return items;
}

bool TToolBarItems::IsSeparator(QObject *item) const
{
    const QAction *action = AsAction(item);
    return action && action->isSeparator();
}

bool TToolBarItems::IsButton(QObject *item) const
{
    // Embedded widgets (edit boxes, labels) are no buttons.
    return AsAction(item) && !IsSeparator(item) && !qobject_cast<QWidgetAction *>(item);
}

bool TToolBarItems::IsSubmenu(QObject *item) const
{
    const QAction *action = AsAction(item);
    return action && action->menu<QMenu *>();
}

QAction *TToolBarItems::BoundAction(QObject *item) const
{
    // An item without the property gives an invalid variant, and so a null action.
    return item->property(BoundActionProperty).value<QAction *>();
}

bool TToolBarItems::IsItemVisible(QObject *item) const
{
    const QAction *action = AsAction(item);
    return action && action->isVisible();
}

void TToolBarItems::SetItemVisible(QObject *item, bool visible)
{
    if (QAction *action = AsAction(item))
        action->setVisible(visible);
}

QString TToolBarItems::ItemCaption(QObject *item) const
{
    const QAction *action = AsAction(item);
    return action ? action->text() : QString();
}

QString TToolBarItems::ItemPageCaption(QObject *item) const
{
    return item ? item->property(PageCaptionProperty).toString() : QString();
}

QIcon TToolBarItems::ItemIcon(QObject *item) const
{
    const QAction *action = AsAction(item);
    return action ? action->icon() : QIcon();
}

void TToolBarItems::RemoveSeparators()
{
    // actions() returns a list of its own, so removing from the toolbar does not disturb the loop.
    for (QAction *action : FToolBar.actions()) {
        if (!action->isSeparator())
            continue;
        FToolBar.removeAction(action);
        // removeAction does not delete. Separators the toolbar owns, such as those from
        // InsertSeparator, would pile up; others stay with their owner.
        if (action->parent() == &FToolBar)
            delete action;
    }
}

void TToolBarItems::InsertSeparator(int position)
{
    auto *separator = new QAction(&FToolBar);
    separator->setSeparator(true);
    // A position past the end yields a null action, and Qt then appends.
    FToolBar.insertAction(FToolBar.actions().value(position), separator);
}

void TToolBarItems::MoveItem(QObject *item, int position)
{
    QAction *action = AsAction(item);
    if (!action || FToolBar.actions().indexOf(action) == position)
        return;
    // Taken out first, so the position counts without the item: in A, B, C, moving A to 2 leaves
    // B, C, finds nothing at 2 and appends, giving B, C, A.
    FToolBar.removeAction(action);
    FToolBar.insertAction(FToolBar.actions().value(position), action);
}
