// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The IPTC Character Coding menu as data, so that the window's two submenus
// and the tests build it the same way.

#include <QList>
#include <QString>

#include <vector>

class TCodePages;

struct TIptcMenuEntry {
    enum class TKind { CodePage, Separator, Submenu } Kind = TKind::CodePage;
    QString Caption;
    int CodePage = 0;
    bool Checked = false;
    std::vector<TIptcMenuEntry> Children;
};

// The recent pages (shown only when there is more than one), the system
// default, the common pages 1252, 850, 1250, 852 and 65001 the system knows,
// and one submenu per code-page group ("Others" for the empty group).
[[nodiscard]] std::vector<TIptcMenuEntry> BuildIptcCodingMenuModel(const TCodePages &codePages,
                                                                   const QList<int> &recent, int current,
                                                                   int systemAnsi);
