// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A list of named objects kept sorted by name (ignoring the case of A-Z) and
// searched by bisection, and single-text holder objects for list entries.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// An entry with a name; descendants add their data. The name changes only
// through TStringObjectList::Rename while the entry is in a list.
class TStringObject {
public:
    explicit TStringObject(const QByteArray &name) : FName(name) {}
    virtual ~TStringObject() = default;
    TStringObject(const TStringObject &) = delete;
    TStringObject &operator=(const TStringObject &) = delete;

    [[nodiscard]] const QByteArray &Name() const { return FName; }

private:
    friend class TStringObjectList;
    QByteArray FName;
};

// Entries in ascending order of their names; no two names compare equal.
// An owning list frees its entries when they are cleared or it is destroyed.
class TStringObjectList {
public:
    explicit TStringObjectList(bool ownsEntries) : FOwnsEntries(ownsEntries) {}
    ~TStringObjectList();
    TStringObjectList(const TStringObjectList &) = delete;
    TStringObjectList &operator=(const TStringObjectList &) = delete;

    // Inserts the entry at its sorted place and returns that index; -1 when
    // an entry of an equal name is present, and the caller keeps the entry.
    int Add(TStringObject *entry);
    // For owning lists: the list takes the entry, or frees it when refused (-1).
    int Add(std::unique_ptr<TStringObject> entry);
    [[nodiscard]] int IndexOf(const QByteArray &name) const;
    // The entry, or nullptr when the index is outside 0 .. count - 1.
    [[nodiscard]] TStringObject *GetItem(int index) const;
    [[nodiscard]] int GetCount() const { return static_cast<int>(FItems.size()); }
    // Removes the entry of the name and frees it, owning list or not.
    void Delete(const QByteArray &name);
    // Removes the entry of the name without freeing it and hands it to the
    // caller; nullptr when absent.
    [[nodiscard]] TStringObject *Extract(const QByteArray &name);
    // Moves the entry to its place under the new name. The new name must not
    // belong to another entry (callers delete that one first); if it does,
    // the entry keeps its old name and place.
    void Rename(const QByteArray &oldName, const QByteArray &newName);
    void Clear();

private:
    [[nodiscard]] int FindInsertIndex(const QByteArray &name) const;
    void FreeItems();

    std::vector<TStringObject *> FItems;
    bool FOwnsEntries;
};

// A single 8-bit text attached to a string-list entry.
class TString {
public:
    explicit TString(const QByteArray &text) : Text(text) {}
    QByteArray Text;
};

// A single Unicode text attached to a string-list entry.
class TWideString {
public:
    explicit TWideString(const QString &text) : Text(text) {}
    QString Text;
};
