// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/LayoutsModel.h"

#include "settings/DockingLayouts.h"

// Edits a working list of layout names and carries the result over to the stored layouts at the
// end. The constructor pairs each name with its stored index; deleting, moving and renaming touch
// only that list and Selected, and Apply uses the indexes to find what was dropped or renamed. The
// stored layouts must therefore stay unchanged between construction and Apply. Names are compared
// ignoring case throughout.
bool LayoutNameExists(const QStringList &names, const QString &text)
{
    return names.contains(text.trimmed(), Qt::CaseInsensitive);
}

TLayoutsEditModel::TLayoutsEditModel(const TDockingLayouts &layouts)
{
    for (int i = 0; i < layouts.GetCount(); ++i)
        FEntries.append({layouts.GetName(i), i});
    Selected = FEntries.isEmpty() ? -1 : 0;
}

QStringList TLayoutsEditModel::Names() const
{
    QStringList names;
    for (const TEntry &e : FEntries)
        names << e.Name;
    return names;
}

void TLayoutsEditModel::Delete()
{
    if (!CanDelete())
        return;
    FEntries.removeAt(Selected);
    // Deleting the last of three entries moves the selection from 2 to 1; deleting the only entry
    // leaves -1.
    if (Selected >= FEntries.size())
        Selected = int(FEntries.size()) - 1;
}

void TLayoutsEditModel::MoveUp()
{
    if (!CanMoveUp())
        return;
    FEntries.swapItemsAt(Selected, Selected - 1);
    --Selected;
}

void TLayoutsEditModel::MoveDown()
{
    if (!CanMoveDown())
        return;
    FEntries.swapItemsAt(Selected, Selected + 1);
    ++Selected;
}

int TLayoutsEditModel::Clash(const QString &name) const
{
    const QString trimmed = name.trimmed();
    for (int i = 0; i < FEntries.size(); ++i)
        if (i != Selected && FEntries[i].Name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TLayoutsEditModel::Rename(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!CanRename() || trimmed.isEmpty())
        return false;
    const int other = Clash(trimmed);
    if (other >= 0) {
        FEntries.removeAt(other);
        // Removing an entry above shifts the selected one up: with 3 selected and a clash at 1, it
        // is now at 2.
        if (other < Selected)
            --Selected;
    }
    FEntries[Selected].Name = trimmed;
    return true;
}

void TLayoutsEditModel::Apply(TDockingLayouts &layouts) const
{
    // Walk the stored layouts by their original index; a deletion moves the
    // next one into the freed index, so the index only advances past kept ones.
    int index = 0;
    for (int stored = 0; index < layouts.GetCount(); ++stored) {
        const auto kept = std::find_if(FEntries.begin(), FEntries.end(),
                                       [stored](const TEntry &e) { return e.Stored == stored; });
        if (kept == FEntries.end()) {
            layouts.DeleteLayout(index);
        } else {
            layouts.RenameLayout(index, kept->Name);
            ++index;
        }
    }
    // Layouts are moved by name, so the renames above have to be done first.
    for (int i = 0; i < FEntries.size(); ++i)
        layouts.MoveLayout(FEntries[i].Name, i);
}
