// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QAction;
class QObject;
class TImageSearch;
namespace platform {
class IniFile;
}

// The main window's action list is an object whose direct QAction children
// are the actions, in creation order; an action's name is its objectName.
[[nodiscard]] QList<QAction *> ActionsOfList(const QObject &actionList);

// A hidden command is in no menu or toolbar but stays visible to Qt, which
// never enables an invisible action nor lets its key fire. The shortcut list
// leaves a hidden command without a key out; one with a key is listed, and so
// reserved as every key of an action in no menu.
void MarkHiddenCommand(QAction *action);
[[nodiscard]] bool IsHiddenCommand(const QAction *action);

// A menu bar as the shortcut manager searches it: the items under an item
// (the bar's own items under null). An item bound to an action is that
// action, as in Qt menus.
class TMenuItems {
public:
    virtual ~TMenuItems() = default;
    [[nodiscard]] virtual QList<QAction *> GetItems(QAction *parent) const = 0;
};

struct TActionShortcut {
    QString Name;        // the action's name
    quint16 ShortCut = 0; // see foundation/VirtualKeys.h
};

// The menu item, under parent (the whole bar for null), bound to the entry's
// action (names ignoring case), depth first; null when none.
[[nodiscard]] QAction *FindMenuItemOfShortcut(const TMenuItems &menu, QAction *parent, const TActionShortcut &entry);

// Per action the shortcut it had when the manager was built (so only changed
// shortcuts are stored), the shortcuts no action may take, and one pair of
// actions per named search ("Search" and "Filter" with the MD5 of the name)
// so that searches can have shortcuts too.
class TActionShortcuts {
public:
    // One entry per visible action with its current shortcut (hidden commands
    // only with a shortcut).
    explicit TActionShortcuts(const QObject &actionList);
    // CreateCopy.
    TActionShortcuts(const TActionShortcuts &other);
    TActionShortcuts &operator=(const TActionShortcuts &other) = delete;
    ~TActionShortcuts();
    void Assign(const TActionShortcuts &other);

    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] int GetReservedCount() const { return int(FReserved.size()); }
    [[nodiscard]] TActionShortcut *FindByAction(const QAction *action) const;
    [[nodiscard]] TActionShortcut *FindByName(const QString &name) const;
    [[nodiscard]] TActionShortcut *FindByShortcut(quint16 shortCut) const;

    // The action's entry takes the shortcut; every other entry holding it loses it.
    void SetShortcut(const QAction *action, quint16 shortCut);
    void ApplyToActions(const QObject &actionList) const;
    void ReadFromActions(const QObject &actionList);
    [[nodiscard]] bool IsShortcutAllowed(quint16 shortCut) const;
    void ReserveShortcut(quint16 shortCut);
    void ReserveShortcutsNotInMenu(const TMenuItems &menu);
    [[nodiscard]] static bool IsInMenu(const TMenuItems &menu, const TActionShortcut &entry);
    [[nodiscard]] int CountDifferences(const TActionShortcuts &other) const;
    // 1, 0 or -1: this manager's entry of the action against the other's.
    [[nodiscard]] int CompareWith(const TActionShortcuts &other, const QAction *action) const;

    // Writes the shortcuts that differ from the entries into the section, as
    // part of a change of the file the caller makes.
    void SaveToIni(const QObject &actionList, platform::IniFile &ini, const QString &section) const;
    void LoadFromIni(const QObject &actionList, const QString &fileName, const QString &section) const;
    // Drops the generated actions of searches that are gone and creates those
    // of new searches, children of the action list.
    void UpdateSearchActions(QObject &actionList, const TImageSearch &searches);

    [[nodiscard]] static QString SearchActionName(const QString &searchName);
    [[nodiscard]] static QString FilterActionName(const QString &searchName);

private:
    using TEntries = std::vector<std::unique_ptr<TActionShortcut>>;
    static void CopyEntries(const TEntries &from, TEntries &to);

    TEntries FItems;
    TEntries FReserved;
};

// The other manager's entry of the name (ignoring case), null when none.
[[nodiscard]] TActionShortcut *FindShortcutByActionName(const TActionShortcuts &other, const QString &name);
