// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageSearchItems.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// The store of named searches plus the current, working condition, and its
// file "search.xml".
class TImageSearch {
public:
    struct TNamedGroup {
        QString Name;
        std::unique_ptr<TImageSearchItemsGroup> Group;
        // A condition of the file that could not be read whole: its text as it
        // stood, saved again unchanged while the group still reads as loaded.
        QByteArray StoredText;
        QByteArray ReadAs; // the group's text right after loading
    };

    TImageSearch();
    ~TImageSearch();
    TImageSearch(const TImageSearch &) = delete;
    TImageSearch &operator=(const TImageSearch &) = delete;

    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] QString GetName(int index) const;
    [[nodiscard]] TImageSearchItemsGroup *GetItem(int index) const;
    [[nodiscard]] TImageSearchItemsGroup *FindByName(const QString &name) const;
    [[nodiscard]] TImageSearchItemsGroup &GetCurrent() { return *FCurrent; }
    [[nodiscard]] const TImageSearchItemsGroup &GetCurrent() const { return *FCurrent; }

    void Clear();
    void Delete(const QString &name);
    void Rename(const QString &oldName, const QString &newName);
    void StoreCurrentAs(const QString &name);
    void SelectByName(const QString &name);
    [[nodiscard]] QString GetCurrentName() const;
    [[nodiscard]] QString FindNameByCondition(const QByteArray &condition) const;
    void AssignList(const std::vector<TNamedGroup> &list);
    void Assign(const TImageSearch &other);

    // Throws std::runtime_error when the file cannot be written.
    void SaveToFile(const QString &fileName) const;
    // Never fails: what was read before a problem stays. A condition that
    // cannot be read whole is logged once and kept as it stands for saving.
    // Outside merging, a file that is not read whole (damaged, too deep, or
    // holding what the store does not keep) is first kept beside itself as
    // "<file>.bak", ".bak2" ..., or, when that fails, never saved over.
    void LoadFromFile(const QString &fileName, bool merge);
    void MergeFromFile(const QString &fileName) { LoadFromFile(fileName, true); }

private:
    [[nodiscard]] int IndexOf(const QString &name) const;
    // Adds a new empty group under the name, keeping the list sorted.
    TNamedGroup &Add(const QString &name);
    // Reads a condition of a file into a new search of the name.
    void AddFromFile(const QString &name, const QByteArray &condition, const QString &fileName);
    // The text the file gets for the search.
    [[nodiscard]] static QByteArray TextToSave(const TNamedGroup &entry);

    std::vector<TNamedGroup> FItems; // sorted by name, ignoring case
    std::unique_ptr<TImageSearchItemsGroup> FCurrent;
    // The store's own file when it could be neither read whole nor kept
    // beside: saving leaves it alone.
    QString FUnsavedFile;
};
