// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The captions and hints of the main window's menus, panes and controls as
// data, the help file of the current language, and the language menu's
// entries. The actions take theirs from the action table (MainActionTable).

#include "foundation/HelpFiles.h"

#include <QByteArray>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// One part of a composed text: a numbered text (T2 for the second table),
// one of the two markers below, or a literal.
struct TTextPart {
    int Id = 0;
    const char *Literal = nullptr;
};
inline constexpr int TextEllipsis = -1; // "..."
inline constexpr int TextColon = -2;    // UI text 909

struct TCaptionRow {
    const char *Name; // a menu, a pane or a control of the window
    std::vector<TTextPart> Caption; // empty: the caption is left alone
    std::vector<TTextPart> Hint;    // empty: the hint is left alone
};

// The rows, in the order they are applied.
[[nodiscard]] const std::vector<TCaptionRow> &CaptionTable();
// The parts joined, each text in the current language.
[[nodiscard]] QString ComposeText(const std::vector<TTextPart> &parts);

// A menu-bar caption whose Alt+letter a command's key (or an earlier menu)
// takes would leave Qt running neither: the "&" moves to the first letter of
// the caption that is free, or goes when none is. taken holds the keys in
// their portable text ("Alt+V"); the caption's own key is added to it.
[[nodiscard]] QString FreeMenuMnemonic(const QString &caption, QSet<QString> &taken);


// The flags of the language menu have this size; a flag of another size is
// left out.
inline constexpr QSize LanguageFlagSize{18, 12};
