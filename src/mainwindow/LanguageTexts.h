// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The captions and hints of the main window's menus, panes and controls as
// data, the help file of the current language, and the language menu's
// entries. The actions take theirs from the action table (MainActionTable).

#include <QByteArray>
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

// The help pages beside the program: "help/Lodestamp-<language>.html", else
// the English ones, else "help/Lodestamp.html", else the first ".html" file
// of the folder; empty when there is none. The language counts by its first
// two letters.
[[nodiscard]] QString FindHelpFile(const QString &programFolder, const QByteArray &language);
// The page opened for a help context: the file itself for the contents (0),
// else the context's anchor in it.
[[nodiscard]] QUrl HelpUrl(const QString &helpFile, int context);
inline constexpr int HelpContents = 0;
inline constexpr int HelpContextFaq = 3000;

// The flags of the language menu have this size; a flag of another size is
// left out.
inline constexpr QSize LanguageFlagSize{18, 12};
