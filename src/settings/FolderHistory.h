// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file browser's folder history: the folders visited, in order, with the
// current position for back and forward. Kept in "config.ini" section
// "Files\History" as a blob ("Data": a 32-bit count and that many Unicode
// stream texts) and the position ("Index"). UI thread only.

#include <QString>
#include <QStringList>

class QIODevice;
namespace platform {
class IniFile;
}

class TFolderHistory
{
public:
    // Older entries beyond this are dropped.
    static constexpr int MaxCount = 50;

    // Makes the folder the current entry unless it is the current one
    // already; the entries after the current one (the way forward) are
    // dropped first, as in a web browser.
    void Add(const QString &folder);
    void Clear();

    [[nodiscard]] int Count() const { return int(FFolders.size()); }
    [[nodiscard]] const QStringList &Folders() const { return FFolders; }
    // The current position, -1 when the history is empty.
    [[nodiscard]] int Index() const { return FIndex; }
    // Clamped into the list (-1 when it is empty).
    void SetIndex(int index);
    [[nodiscard]] QString Current() const { return FIndex >= 0 ? FFolders[FIndex] : QString(); }

    [[nodiscard]] bool CanBack() const { return FIndex >= 1; }
    [[nodiscard]] bool CanNext() const { return FIndex >= 0 && FIndex < Count() - 1; }
    // Moves one step and gives the new current folder; empty when there is
    // no step.
    QString Back();
    QString Next();

    void SaveToStream(QIODevice &stream) const;
    // A damaged blob leaves the history empty: a half-read history would
    // offer folders out of order.
    void LoadFromStream(QIODevice &stream);

    // Section "Files\History": "Data" and "Index". A missing "Index" is the
    // last entry.
    void SaveToIni(platform::IniFile &ini) const;
    void LoadFromIni(platform::IniFile &ini);

private:
    QStringList FFolders;
    int FIndex = -1;
};
