// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ImageInfoSelectFields.h"

#include <algorithm>

// Edits the lists behind a field chooser as plain data: entries carry their own selected flag, and
// the list holds one focused index. Because the focus is an index and not a reference, each
// operation that inserts, removes or swaps entries has to correct it itself. AddToSelection,
// RemoveSelected and the move functions work on these lists; BuildTagList and FillFromTagList
// translate them to and from the stored tag list.
bool TFieldList::HasSelection() const
{
    return std::any_of(Entries.begin(), Entries.end(), [](const TFieldEntry &e) { return e.Selected; });
}

void TFieldList::SelectOnly(const QList<int> &rows)
{
    for (int i = 0; i < Entries.size(); ++i)
        Entries[i].Selected = rows.contains(i);
}

void AddToSelection(const TFieldList &source, TFieldList &target)
{
    // The place after which the next entry goes; -1 before the first.
    int point = target.Entries.size() - 1;
    // Must be read before the selection is cleared below, as a focused entry counts only while it
    // is selected.
    if (target.Focused >= 0 && target.Focused < target.Entries.size() && target.Entries[target.Focused].Selected)
        point = target.Focused;
    target.SelectOnly({});
    QList<int> inserted;
    for (const TFieldEntry &entry : source.Entries) {
        if (!entry.Selected)
            continue;
        for (int i = 0; i < target.Entries.size(); ++i) {
            if (target.Entries[i].Text != entry.Text)
                continue;
            target.Entries.removeAt(i);
            // Taking out an entry at or before the insertion point shifts that point up. With A,
            // B, C, B focused and selected, adding A removes row 0, the point goes from 1 to 0,
            // and A lands in row 1: B, A, C.
            if (i <= point)
                --point;
            // Entries inserted earlier in this call also slide up when one above them is taken
            // out.
            for (int &row : inserted)
                if (row > i)
                    --row;
            break;
        }
        ++point;
        target.Entries.insert(point, TFieldEntry{entry.Text, entry.Name, true});
        for (int &row : inserted)
            if (row >= point)
                ++row;
        inserted << point;
    }
    target.SelectOnly(inserted);
    if (!inserted.isEmpty())
        target.Focused = *std::min_element(inserted.begin(), inserted.end());
}

void RemoveSelected(TFieldList &list)
{
    if (!list.HasSelection())
        return;
    const int focused = list.Focused;
    // Runs from the end so that a removal does not shift rows still to be visited.
    for (int i = list.Entries.size() - 1; i >= 0; --i)
        if (list.Entries[i].Selected)
            list.Entries.removeAt(i);
    // Removing B from A, B, C with focus 1 leaves the focus on C; removing C with focus 2 moves it
    // to B. An emptied list gets -1, meaning no focus.
    list.Focused = focused >= 0 && focused < list.Entries.size() ? focused : list.Entries.size() - 1;
    list.SelectOnly(list.Focused >= 0 ? QList<int>{list.Focused} : QList<int>{});
}

// HasSelection comes first because it also proves that the list is not empty, which first()
// requires.
bool CanMoveUp(const TFieldList &list) { return list.HasSelection() && !list.Entries.first().Selected; }
bool CanMoveDown(const TFieldList &list) { return list.HasSelection() && !list.Entries.last().Selected; }

void MoveSelectedUp(TFieldList &list)
{
    if (!CanMoveUp(list))
        return;
    // Going downwards keeps a selected block in order: A, B*, C* becomes B*, A, C* and then B*,
    // C*, A. The first entry is known to be unselected, so there is a place to move into.
    for (int i = 1; i < list.Entries.size(); ++i)
        if (list.Entries[i].Selected) {
            list.Entries.swapItemsAt(i, i - 1);
            // The focus stays with its entry, whether that is the one moving up or the one pushed
            // down.
            if (list.Focused == i || list.Focused == i - 1)
                list.Focused = list.Focused == i ? i - 1 : i;
        }
}

void MoveSelectedDown(TFieldList &list)
{
    if (!CanMoveDown(list))
        return;
    // The mirror image, from the end upwards: A*, B*, C becomes A*, C, B* and then C, A*, B*.
    for (int i = list.Entries.size() - 2; i >= 0; --i)
        if (list.Entries[i].Selected) {
            list.Entries.swapItemsAt(i, i + 1);
            if (list.Focused == i || list.Focused == i + 1)
                list.Focused = list.Focused == i ? i + 1 : i;
        }
}

TTagList BuildTagList(const TFieldList &groups, const TFieldList &tags)
{
    TTagList list;
    for (const TFieldEntry &entry : groups.Entries)
        list.append({entry.Name, true});
    // Only Name and the group flag are stored; the shown text and the selection are lost here and
    // have to be rebuilt by FillFromTagList.
    for (const TFieldEntry &entry : tags.Entries)
        list.append({entry.Name, false});
    return list;
}

void FillFromTagList(const TTagList &list, TFieldList &groups, TFieldList &tags,
                     const std::function<QString(const QByteArray &tag)> &describe)
{
    // Starting from fresh lists also drops the old selection and focus.
    groups = {};
    tags = {};
    for (const auto &[name, isGroup] : list) {
        if (isGroup)
            groups.Entries.append({QString::fromUtf8(name), name, false});
        else
            tags.Entries.append({describe ? describe(name) : QString::fromUtf8(name), name, false});
    }
}
