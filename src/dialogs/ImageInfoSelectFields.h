// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The list rules of the custom-fields dialog of the metadata pane, apart from
// its widgets: adding entries to the selection (moving ones already there),
// removing and moving them, and turning the selection into the tag list the
// settings keep and back.

#include "settings/ImageInfoFieldSets.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct TFieldEntry {
    QString Text;    // a group's name, a tag's description
    QByteArray Name; // the group or tag name
    bool Selected = false;
    bool operator==(const TFieldEntry &other) const = default;
};

struct TFieldList {
    QList<TFieldEntry> Entries;
    int Focused = -1;

    [[nodiscard]] bool HasSelection() const;
    void SelectOnly(const QList<int> &rows);
};

// Copies the source's selected entries into the target after its focused
// selected entry (else at the end); an entry with the same text already
// there moves instead of doubling. Exactly the inserted entries end selected,
// the first of them focused.
void AddToSelection(const TFieldList &source, TFieldList &target);
// Deletes the selected entries; the focus stays on its index, else goes to
// the last entry. Nothing selected: nothing happens.
void RemoveSelected(TFieldList &list);
// Each selected entry one place up (down); nothing when the first (last)
// entry is among them.
void MoveSelectedUp(TFieldList &list);
void MoveSelectedDown(TFieldList &list);
[[nodiscard]] bool CanMoveUp(const TFieldList &list);
[[nodiscard]] bool CanMoveDown(const TFieldList &list);

// The selection as the settings keep it: the groups (flagged), then the tags.
[[nodiscard]] TTagList BuildTagList(const TFieldList &groups, const TFieldList &tags);
// The reverse; describe gives a tag's shown text.
void FillFromTagList(const TTagList &list, TFieldList &groups, TFieldList &tags,
                     const std::function<QString(const QByteArray &tag)> &describe);
