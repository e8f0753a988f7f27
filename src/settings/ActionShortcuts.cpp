// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ActionShortcuts.h"

#include <QSet>

#include "foundation/Md5.h"
#include "foundation/VirtualKeys.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Keeps the shortcuts of listed actions as 16-bit codes beside the live ones on the QActions, so
// that changed keys can be told from the starting ones, stored and restored. Entries start in
// FItems; those whose key must not be given away move to FReserved, which IsShortcutAllowed
// consults. SaveToIni writes the actions that differ from their entries, and LoadFromIni sets
// stored keys on the actions while leaving the entries alone. Reserve before loading, since the
// reserved list decides whether a stored key is taken from its present holder.
bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// QAction::shortcut() is the first of an action's keys, so any further keys play no part in
// comparing or saving.
quint16 ShortCutOf(const QAction *action)
{
    return ShortCutFromKeySequence(action->shortcut());
}

// The names of the generated actions: "Search" or "Filter" and 32 hexadecimal
// digits. Only such actions are ever dropped, whatever else the list holds.
bool IsGeneratedSearchActionName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(Search|Filter)[0-9A-F]{32}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QList<QAction *> ActionsOfList(const QObject &actionList)
{
    // An empty name matches every child. The result is a list of its own, so callers may delete
    // actions while going through it.
    return actionList.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
}

void MarkHiddenCommand(QAction *action)
{
    action->setProperty("hiddenCommand", true);
}

bool IsHiddenCommand(const QAction *action)
{
    // An action never marked has no such property; the invalid QVariant then reads as false.
    return action->property("hiddenCommand").toBool();
}

namespace {

// Listed for the user: a visible action; a hidden command only for its key.
bool IsListed(const QAction *action)
{
    return action->isVisible() && !(IsHiddenCommand(action) && action->shortcut().isEmpty());
}

// A drop-down menu may hold the action that opens it (or a menu further up),
// so every item is visited once.
QAction *FindMenuItemOfShortcut(const TMenuItems &menu, QAction *parent, const TActionShortcut &entry,
                                QSet<QAction *> &visited)
{
    if (parent) {
        // A visited item has been searched already, or is being searched further up, so null here
        // only ends this branch.
        if (visited.contains(parent))
            return nullptr;
        visited.insert(parent);
        // Entries made by ReserveShortcut can have an empty name, which would otherwise match the
        // first unnamed item, such as a separator.
        if (!parent->objectName().isEmpty() && SameName(parent->objectName(), entry.Name))
            return parent;
    }
    for (QAction *item : menu.GetItems(parent))
        if (QAction *found = FindMenuItemOfShortcut(menu, item, entry, visited))
            return found;
    return nullptr;
}

} // namespace

QAction *FindMenuItemOfShortcut(const TMenuItems &menu, QAction *parent, const TActionShortcut &entry)
{
    QSet<QAction *> visited;
    return FindMenuItemOfShortcut(menu, parent, entry, visited);
}

TActionShortcuts::TActionShortcuts(const QObject &actionList)
{
    // No key is refused here, as nothing is reserved yet; ReadFromActions applies that test when
    // it rebuilds the list.
    for (const QAction *action : ActionsOfList(actionList))
        if (IsListed(action))
            FItems.push_back(std::make_unique<TActionShortcut>(TActionShortcut{action->objectName(), ShortCutOf(action)}));
}

TActionShortcuts::TActionShortcuts(const TActionShortcuts &other)
{
    Assign(other);
}

TActionShortcuts::~TActionShortcuts() = default;

void TActionShortcuts::CopyEntries(const TEntries &from, TEntries &to)
{
    // The copy is built aside and moved in at the end, so running out of memory midway leaves the
    // target as it was. The old entries are destroyed, and with them any pointer a Find method
    // returned.
    TEntries copy;
    for (const auto &entry : from)
        copy.push_back(std::make_unique<TActionShortcut>(*entry));
    to = std::move(copy);
}

void TActionShortcuts::Assign(const TActionShortcuts &other)
{
    // Besides saving work, this keeps pointers to the entries valid when a manager is assigned to
    // itself.
    if (&other == this)
        return;
    CopyEntries(other.FItems, FItems);
    CopyEntries(other.FReserved, FReserved);
}

TActionShortcut *TActionShortcuts::FindByName(const QString &name) const
{
    for (const auto &entry : FItems)
        if (SameName(entry->Name, name))
            return entry.get();
    return nullptr;
}

TActionShortcut *TActionShortcuts::FindByAction(const QAction *action) const
{
    return action ? FindByName(action->objectName()) : nullptr;
}

// The first match in list order wins. Code 0 stands for no key, so asking for 0 gives the first
// entry without one.
TActionShortcut *TActionShortcuts::FindByShortcut(quint16 shortCut) const
{
    for (const auto &entry : FItems)
        if (entry->ShortCut == shortCut)
            return entry.get();
    return nullptr;
}

void TActionShortcuts::SetShortcut(const QAction *action, quint16 shortCut)
{
    TActionShortcut *own = FindByAction(action);
    // An action without an entry, such as one whose entry was reserved, changes nothing, and no
    // other entry loses its key.
    if (!own)
        return;
    // Any number of entries may have no key, so only a real one is taken away from the others.
    if (shortCut != 0)
        for (const auto &entry : FItems)
            if (entry.get() != own && entry->ShortCut == shortCut)
                entry->ShortCut = 0;
    own->ShortCut = shortCut;
}

namespace {

// The customisable key is an action's first; keys a desktop adds after it
// (Ctrl+Q beside Alt+F4) stay.
void SetPrimaryShortcut(QAction *action, const QKeySequence &key)
{
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.isEmpty())
        keys << key;
    else
        keys[0] = key;
    // An empty key thus removes the first one and the next moves up: Alt+F4, Ctrl+Q becomes just
    // Ctrl+Q, which is then the primary key.
    keys.removeAll(QKeySequence());
    // Drops a later key equal to an earlier one, as when the new first key was already among the
    // extra ones. Going from the end keeps the positions still to be checked unchanged by a
    // removal.
    for (qsizetype i = keys.size() - 1; i > 0; --i)
        if (keys.indexOf(keys[i]) < i)
            keys.removeAt(i);
    action->setShortcuts(keys);
}

} // namespace

// Actions without an entry, including those whose entry is reserved, keep the keys they have.
void TActionShortcuts::ApplyToActions(const QObject &actionList) const
{
    for (QAction *action : ActionsOfList(actionList))
        if (const TActionShortcut *entry = FindByAction(action))
            SetPrimaryShortcut(action, KeySequenceFromShortCut(entry->ShortCut));
}

void TActionShortcuts::ReadFromActions(const QObject &actionList)
{
    // FReserved stays as it is, because it filters what is read back. Pointers to the old entries
    // are no longer valid.
    FItems.clear();
    for (const QAction *action : ActionsOfList(actionList)) {
        const quint16 shortCut = ShortCutOf(action);
        const bool reserved = std::any_of(FReserved.begin(), FReserved.end(),
                                          [&](const auto &r) { return SameName(r->Name, action->objectName()); });
        // An action is left out if its key is reserved or if its own entry sits in FReserved, even
        // when its key has changed since.
        if (IsListed(action) && IsShortcutAllowed(shortCut) && !reserved)
            FItems.push_back(std::make_unique<TActionShortcut>(TActionShortcut{action->objectName(), shortCut}));
    }
}

bool TActionShortcuts::IsShortcutAllowed(quint16 shortCut) const
{
    // No key at all is allowed for any number of actions, so 0 passes whatever is reserved.
    return shortCut == 0
        || std::none_of(FReserved.begin(), FReserved.end(), [&](const auto &r) { return r->ShortCut == shortCut; });
}

void TActionShortcuts::ReserveShortcut(quint16 shortCut)
{
    // The first entry holding the key moves over whole, name included, and its action is then no
    // longer found by FindByName or saved. If no entry holds the key, it is reserved without a
    // name.
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto &e) { return e->ShortCut == shortCut; });
    if (it != FItems.end()) {
        FReserved.push_back(std::move(*it));
        FItems.erase(it);
    } else {
        FReserved.push_back(std::make_unique<TActionShortcut>(TActionShortcut{QString(), shortCut}));
    }
}

void TActionShortcuts::ReserveShortcutsNotInMenu(const TMenuItems &menu)
{
    // Starts afresh: keys reserved before, also through ReserveShortcut, are forgotten, so call
    // this one first.
    FReserved.clear();
    for (auto it = FItems.begin(); it != FItems.end();) {
        // Entries without a key stay customisable even when no menu shows them; only a key the
        // user cannot see in a menu is reserved.
        if ((*it)->ShortCut == 0 || IsInMenu(menu, **it)) {
            ++it;
        } else {
            FReserved.push_back(std::move(*it));
            it = FItems.erase(it);
        }
    }
}

bool TActionShortcuts::IsInMenu(const TMenuItems &menu, const TActionShortcut &entry)
{
    return FindMenuItemOfShortcut(menu, nullptr, entry) != nullptr;
}

int TActionShortcuts::CountDifferences(const TActionShortcuts &other) const
{
    int count = 0;
    for (const auto &entry : FItems) {
        const TActionShortcut *theirs = FindShortcutByActionName(other, entry->Name);
        // The count is one-sided. If the other has Ctrl+B where this one has no key or Ctrl+A,
        // that counts; if the other has no key, it does not.
        if (theirs && theirs->ShortCut != 0 && theirs->ShortCut != entry->ShortCut)
            ++count;
    }
    return count;
}

int TActionShortcuts::CompareWith(const TActionShortcuts &other, const QAction *action) const
{
    const TActionShortcut *a = FindByAction(action);
    const TActionShortcut *b = other.FindByAction(action);
    // With an entry missing on either side, the result is 1 if this manager has a key for the
    // action and 0 otherwise.
    if (!a || !b)
        return a && a->ShortCut != 0 ? 1 : 0;
    // Only a key the other has and this one lacks gives -1. Two different keys, or a key only
    // here, give 1, so the result is not an ordering.
    if (a->ShortCut == 0 && b->ShortCut != 0)
        return -1;
    return a->ShortCut != b->ShortCut ? 1 : 0;
}

void TActionShortcuts::SaveToIni(const QObject &actionList, platform::IniFile &ini, const QString &section) const
{
    // Clearing the section first lets an action that is back at its entry's shortcut leave no old
    // line behind.
    ini.EraseSection(section);
    for (const QAction *action : ActionsOfList(actionList)) {
        const TActionShortcut *entry = FindByAction(action);
        const quint16 current = ShortCutOf(action);
        // A removed shortcut differs from its entry as well and is written as 0, so the removal is
        // remembered. Actions without an entry are not written.
        if (entry && current != entry->ShortCut)
            ini.WriteInteger(section, entry->Name, current);
    }
}

void TActionShortcuts::LoadFromIni(const QObject &actionList, const QString &fileName, const QString &section) const
{
    const platform::IniFile ini(fileName);
    const QList<QAction *> actions = ActionsOfList(actionList);
    for (const QString &key : ini.keys(section)) {
        for (QAction *action : actions) {
            if (!SameName(action->objectName(), key))
                continue;
            // Only the low 16 bits count: a stored 65601 (65536 + 65) is read as 65. Unreadable
            // text falls to the default 0.
            const quint16 shortCut = quint16(ini.ReadInteger(section, key, 0) & 0xFFFF);
            // A reserved shortcut is given to the named action as well, but
            // not taken from the action that holds it.
            if (shortCut != 0 && IsShortcutAllowed(shortCut))
                for (QAction *other : actions)
                    if (other != action && ShortCutOf(other) == shortCut)
                        SetPrimaryShortcut(other, QKeySequence());
            // Keys are handled in the section's order, so when two lines name the same allowed
            // shortcut, the later one takes it from the earlier action.
            SetPrimaryShortcut(action, KeySequenceFromShortCut(shortCut));
        }
    }
}

// The name depends on the search's name alone, not on its position, so a shortcut stored under it
// survives reordering the searches but not renaming one.
QString TActionShortcuts::SearchActionName(const QString &searchName)
{
    return QStringLiteral("Search") + Md5DigestToHex(Md5OfAnsiString(searchName.toUtf8()));
}

QString TActionShortcuts::FilterActionName(const QString &searchName)
{
    return QStringLiteral("Filter") + Md5DigestToHex(Md5OfAnsiString(searchName.toUtf8()));
}

void TActionShortcuts::UpdateSearchActions(QObject &actionList, const TImageSearch &searches)
{
    QStringList current;
    for (int i = 0; i < searches.GetCount(); ++i)
        current << SearchActionName(searches.GetName(i)) << FilterActionName(searches.GetName(i));

    QStringList present;
    for (QAction *action : ActionsOfList(actionList)) {
        const QString name = action->objectName();
        // Ordinary actions always stay; a generated one stays only while its search exists.
        if (!IsGeneratedSearchActionName(name) || current.contains(name)) {
            present.append(name);
            continue;
        }
        // The entry goes with its action, so no entry is left that names a deleted one. Deleting
        // the QAction also takes it out of the action list's children.
        FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [&](const auto &e) { return e->Name == name; }),
                     FItems.end());
        delete action;
    }

    for (int i = 0; i < searches.GetCount(); ++i) {
        const QString searchName = searches.GetName(i);
        const QStringList names{SearchActionName(searchName), FilterActionName(searchName)};
        // Either of the pair being there marks the search as known, and neither is created again.
        if (present.contains(names[0]) || present.contains(names[1]))
            continue;
        const TImageSearchItemsGroup *group = searches.GetItem(i);
        for (const QString &name : names) {
            auto *action = new QAction(searchName, &actionList);
            action->setObjectName(name);
            if (group)
                action->setToolTip(QString::fromUtf8(group->GetAsText()));
            action->setData(i); // the search's position, as the menu builds it
            // New actions start without a key, so one the user assigns later differs from the
            // entry and gets saved.
            FItems.push_back(std::make_unique<TActionShortcut>(TActionShortcut{name, 0}));
        }
    }
}

TActionShortcut *FindShortcutByActionName(const TActionShortcuts &other, const QString &name)
{
    return other.FindByName(name);
}
