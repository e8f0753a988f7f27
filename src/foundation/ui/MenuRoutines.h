// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Menus whose leaf items are told apart by their tag (the action's data, 0
// when unset). An item with a submenu counts as a submenu whatever its tag;
// only items without one are leaves. UI thread only.

#include <QString>

#include <functional>

class QAction;
class QFontMetrics;
class QMenu;

[[nodiscard]] int GetMenuItemTag(const QAction *item);
void SetMenuItemTag(QAction *item, int tag);

// Appends an item owned by the parent; the caption "-" makes a separator.
// Without a handler the item does nothing when chosen; the handler receives the
// item, so one handler can serve many tags.
QAction *AddTaggedMenuItem(QMenu *parent, const QString &caption, int tag,
                           const std::function<void(QAction *)> &onClick = {});
// Every leaf, through all submenus, is checked when its tag is the given one
// and unchecked otherwise.
void CheckMenuItemByTag(QMenu *parent, int tag);
// On each level the first leaf with the tag gets the state; submenus before it
// are searched the same way.
void EnableMenuItemByTag(QMenu *parent, int tag, bool enabled);
// The caption of the first leaf with the tag, depth first; empty when none.
[[nodiscard]] QString GetMenuCaptionByTag(QMenu *parent, int tag);
// The widest caption in the font of the leaves whose tag is 0 or more (negative
// tags mark separators and headings); 0 when none.
[[nodiscard]] int GetMaxMenuCaptionWidth(QMenu *parent, const QFontMetrics &metrics);
