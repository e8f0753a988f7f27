// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first table of user-interface texts: ids 0 to 1241. The English text of
// an entry is the message id under which the catalogue of the current
// language holds its translation (see Translation.h); it is translated at
// every call, so a language switch shows at the next one.

#include <QByteArray>
#include <QString>

#include <span>

inline constexpr char UiTextNotDefined[] = "***STRING NOT DEFINED***";

// Texts of our own that the tables embed; macros so that they join the
// tables' literals at compile time.
#define LODESTAMP_MAVELO_WEB_ADDRESS "www.mavelo.example.com"
#define LODESTAMP_EXIFTOOL_AUTHOR "Phil Harvey"
#define LODESTAMP_EXIFTOOL_AUTHOR_FIRST_NAME "Phil"
#define LODESTAMP_SUPPORT_EMAIL "support@lodestamp.example.org"

// The translated text of the id, or UiTextNotDefined (untranslated) for an id
// without a text.
[[nodiscard]] QString GetUiText(quint16 id);
// The same in the given language, without switching the process-wide one; an
// empty language means the current one.
[[nodiscard]] QString GetUiText(quint16 id, const QByteArray &language);
// A caption with the program's colon after it, as labels before a field show it.
[[nodiscard]] QString WithUiColon(const QString &caption);
[[nodiscard]] QString UiTextWithColon(quint16 id);

// The look-up shared by both tables: entry (null: no text) -> translation.
[[nodiscard]] QString TranslateUiTextEntry(std::span<const char *const> table, quint16 id,
                                           const QByteArray &language);
