// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <mutex>
#include <vector>

// The code pages offered for IPTC texts without a character-set mark, with
// readable names grouped by kind ("ISO", "ANSI", "OEM", "MAC").
class TCodePage {
public:
    // Builds Name and Group from the Windows-style name "1252  (ANSI - Latin I)".
    TCodePage(int number, const QByteArray &windowsName);

    int Number;
    QByteArray Name;
    QByteArray Group;
};

class TCodePages {
public:
    struct TSource {
        int Number;
        const char *WindowsName;
    };

    // The Windows code pages of a fixed table that iconv converts; iconv is
    // asked on the first look at the list, not here.
    TCodePages();
    // These code pages, as the system would enumerate them; names empty after
    // trimming are skipped.
    explicit TCodePages(const QList<TSource> &codePages);

    [[nodiscard]] int GetCount() const;
    [[nodiscard]] const TCodePage *GetItem(int index) const;
    [[nodiscard]] QByteArray GetName(int number) const;
    void Remove(int number);

    // Runs of equal groups in list order (the empty group counts as one).
    [[nodiscard]] int GetGroupCount() const;
    [[nodiscard]] QByteArray GetGroupName(int index) const;
    [[nodiscard]] int GetGroupItemCount(const QByteArray &group) const;
    [[nodiscard]] const TCodePage *GetGroupItem(const QByteArray &group, int index) const;

    // The table behind the default constructor.
    [[nodiscard]] static QList<TSource> WindowsCodePages();

private:
    // The list, made from the fixed table on first use.
    const std::vector<std::unique_ptr<TCodePage>> &Items() const;

    mutable std::mutex FLock;
    mutable bool FPending = false;
    // Removals asked for before the list was made.
    std::vector<int> FRemoved;
    mutable std::vector<std::unique_ptr<TCodePage>> FItems;
};

// The program's list, made on first use.
[[nodiscard]] TCodePages &GCodePages();
