// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The help pages shipped beside the program, shared by the main window's help
// commands and the dialogs' Help buttons: one file per language, a help
// context being an anchor in it.

#include <QByteArray>
#include <QString>
#include <QUrl>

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
