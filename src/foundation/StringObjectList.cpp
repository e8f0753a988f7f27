// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StringObjectList.h"

#include "foundation/StringRoutines.h"

#include <cassert>

// Holds entry pointers in CompareText order and finds them by bisection, so that order must
// survive every change. FindInsertIndex gives Add the place that keeps it, while IndexOf serves
// Extract, on which Delete and Rename are built. FOwnsEntries decides whether Clear and the
// destructor free the entries.
TStringObjectList::~TStringObjectList()
{
    if (FOwnsEntries)
        FreeItems();
}

// Bisects for the place of the name; -1 means an equal name is present. High starts at the count,
// not count - 1, because the place behind the last entry is a valid answer. An empty list gives 0
// at once.
int TStringObjectList::FindInsertIndex(const QByteArray &name) const
{
    int low = 0;
    int high = GetCount();
    for (;;) {
        const int m = low + (high - low) / 2;
        if (m >= GetCount())
            return m;
        const int order = CompareText(FItems[m]->FName, name);
        if (order == 0)
            return -1;
        if (order < 0) {
            low = m + 1;
        } else {
            if (m == 0)
                return 0;
            if (CompareText(FItems[m - 1]->FName, name) < 0)
                return m;
            high = m - 1;
        }
    }
}

int TStringObjectList::Add(TStringObject *entry)
{
    const int index = FindInsertIndex(entry->FName);
    if (index >= 0)
        FItems.insert(FItems.begin() + index, entry);
    return index;
}

int TStringObjectList::Add(std::unique_ptr<TStringObject> entry)
{
    assert(FOwnsEntries);
    const int index = Add(entry.get());
    // Ownership passes only after a successful insert; on -1 the unique_ptr still holds the entry
    // and frees it on return.
    if (index >= 0)
        entry.release();
    return index;
}

int TStringObjectList::IndexOf(const QByteArray &name) const
{
    int low = 0;
    int high = GetCount() - 1;
    while (low <= high) {
        const int m = low + (high - low) / 2;
        const int order = CompareText(FItems[m]->FName, name);
        if (order == 0)
            return m;
        if (order < 0)
            low = m + 1;
        else
            high = m - 1;
    }
    return -1;
}

TStringObject *TStringObjectList::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[index] : nullptr;
}

void TStringObjectList::Delete(const QByteArray &name)
{
    delete Extract(name);
}

TStringObject *TStringObjectList::Extract(const QByteArray &name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return nullptr;
    TStringObject *entry = FItems[index];
    FItems.erase(FItems.begin() + index);
    return entry;
}

void TStringObjectList::Rename(const QByteArray &oldName, const QByteArray &newName)
{
    // With the entry taken out first it cannot collide with itself, so a change of case only,
    // "abc" to "ABC", succeeds.
    TStringObject *entry = Extract(oldName);
    if (!entry)
        return;
    const QByteArray previous = entry->FName;
    entry->FName = newName;
    if (Add(entry) < 0) {
        // Refused: put it back under its old name rather than lose it.
        entry->FName = previous;
        Add(entry);
    }
}

void TStringObjectList::FreeItems()
{
    for (TStringObject *entry : FItems)
        delete entry;
}

void TStringObjectList::Clear()
{
    if (FOwnsEntries)
        FreeItems();
    // In an owning list the pointers dangle after FreeItems, so they must go here.
    FItems.clear();
}
