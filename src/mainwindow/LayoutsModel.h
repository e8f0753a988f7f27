// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the two layout dialogs, apart from their widgets: the add
// dialog's name check and the edit dialog's working list, which reaches the
// stored layouts only on OK.

#include <QList>
#include <QString>
#include <QStringList>

class TDockingLayouts;

[[nodiscard]] inline bool LayoutNameAcceptable(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Whether storing under the text replaces a stored layout.
[[nodiscard]] bool LayoutNameExists(const QStringList &names, const QString &text);

class TLayoutsEditModel {
public:
    explicit TLayoutsEditModel(const TDockingLayouts &layouts);

    struct TEntry {
        QString Name;
        int Stored; // the layout's index among the stored ones
    };

    [[nodiscard]] const QList<TEntry> &Entries() const { return FEntries; }
    [[nodiscard]] QStringList Names() const;
    int Selected = -1;

    [[nodiscard]] bool CanRename() const { return Selected >= 0 && Selected < FEntries.size(); }
    [[nodiscard]] bool CanDelete() const { return CanRename(); }
    [[nodiscard]] bool CanMoveUp() const { return Selected > 0 && Selected < FEntries.size(); }
    [[nodiscard]] bool CanMoveDown() const { return Selected >= 0 && Selected < FEntries.size() - 1; }

    void Delete();
    void MoveUp();
    void MoveDown();
    // The index of another entry holding the trimmed name, or -1.
    [[nodiscard]] int Clash(const QString &name) const;
    // Gives the selected entry the trimmed name, removing a clashing entry
    // (the caller has asked before). False for an empty name.
    bool Rename(const QString &name);

    // Deletes the layouts no entry carries, renames and orders the others.
    void Apply(TDockingLayouts &layouts) const;

private:
    QList<TEntry> FEntries;
};
