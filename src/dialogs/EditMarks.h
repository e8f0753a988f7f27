// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The change marks of the image-data editor apart from its widgets: a field
// control is drawn bold while its text differs from the value read from the
// file, and so is its tab.
#include <QString>

class TimageData;

// The control's text (a line list: its applied lines joined with line
// breaks), normalised as the record stores it, against the value read from
// the file; texts compare exactly.
[[nodiscard]] bool IsFieldTextChanged(TimageData &record, int fieldId, const QString &controlText);

// A tab's caption when tabs are drawn by the system: "*" before a marked one.
[[nodiscard]] QString MarkedTabCaption(const QString &caption, bool marked);

class QUrl;

// What a click on one of the contact hyperlink edits opens: only http, https
// and mailto addresses (the texts come from image files, and a general "open"
// could start a program). An e-mail text without scheme gets "mailto:"; a
// web text without scheme is read as a web address. An invalid URL for
// anything else.
[[nodiscard]] QUrl HyperlinkTarget(const QString &text, bool email);
