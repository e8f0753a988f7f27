// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/MenuRoutines.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>

namespace {

// Calls visit on every leaf below the menu, depth first, until it returns true.
bool forEachLeaf(QMenu *menu, const std::function<bool(QAction *)> &visit)
{
    // A submenu's own action is not visited, only what lies in it; a true from any depth ends the
    // whole walk.
    for (QAction *item : menu->actions()) {
        if (QMenu *sub = item->menu()) {
            if (forEachLeaf(sub, visit))
                return true;
        } else if (visit(item)) {
            return true;
        }
    }
    return false;
}

} // namespace

int GetMenuItemTag(const QAction *item)
{
    // Unset data converts to 0, so an untagged item matches tag 0.
    return item->data().toInt();
}

void SetMenuItemTag(QAction *item, int tag)
{
    item->setData(tag);
}

QAction *AddTaggedMenuItem(QMenu *parent, const QString &caption, int tag,
                           const std::function<void(QAction *)> &onClick)
{
    auto *item = new QAction(caption, parent);
    item->setSeparator(caption == QLatin1String("-"));
    SetMenuItemTag(item, tag);
    // The item is also the connection's context, so the handler is dropped with it and the
    // captured pointer does not outlive the item.
    if (onClick)
        QObject::connect(item, &QAction::triggered, item, [item, onClick] { onClick(item); });
    parent->addAction(item);
    return item;
}

void CheckMenuItemByTag(QMenu *parent, int tag)
{
    // The visitor returns false even on a match, because the leaves after it still have to be
    // unchecked.
    forEachLeaf(parent, [tag](QAction *item) {
        const bool match = GetMenuItemTag(item) == tag;
        // Made checkable before it is checked, since an action that is not checkable shows no
        // mark.
        if (match)
            item->setCheckable(true);
        item->setChecked(match);
        return false;
    });
}

void EnableMenuItemByTag(QMenu *parent, int tag, bool enabled)
{
    for (QAction *item : parent->actions()) {
        if (QMenu *sub = item->menu()) {
            EnableMenuItemByTag(sub, tag, enabled);
        } else if (GetMenuItemTag(item) == tag) {
            item->setEnabled(enabled);
            // Ends this level only. If a submenu holds tag 5 and a later leaf beside that submenu
            // has tag 5 too, both get the state.
            return;
        }
    }
}

QString GetMenuCaptionByTag(QMenu *parent, int tag)
{
    QString caption;
    forEachLeaf(parent, [&](QAction *item) {
        // false carries the search on; true stops it at the first match, so later duplicates are
        // ignored.
        if (GetMenuItemTag(item) != tag)
            return false;
        caption = item->text();
        return true;
    });
    return caption;
}

int GetMaxMenuCaptionWidth(QMenu *parent, const QFontMetrics &metrics)
{
    // Starting at 0 gives the result for a menu without any counted leaf.
    int widest = 0;
    forEachLeaf(parent, [&](QAction *item) {
        if (GetMenuItemTag(item) >= 0)
            widest = std::max(widest, metrics.horizontalAdvance(item->text()));
        return false;
    });
    return widest;
}
