// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one lexer of the text templates, rename templates and search
// conditions, and the character-level encoders for URLs, HTML and file names.

#include <QByteArray>
#include <QString>

// Reads the next token of S (8-bit; templates pass UTF-8 bytes): a quoted
// text (kept with its quotes, a doubled quote inside stays doubled), an
// identifier, a number (digits, "," and "."; a leading "-" unless
// negativeNumbersOff), an ISO year-month, date, date-time or time, or a run
// of operator characters. Leading blanks (bytes 0-32) are skipped unless
// keepLeadingBlanks; with cut, S loses everything up to the token's end;
// with singleCharacter every token other than a number or an identifier is
// one character long. An empty or all-blank S gives "".
[[nodiscard]] QByteArray ReadExpressionToken(QByteArray &s, bool keepLeadingBlanks, bool cut,
                                             bool negativeNumbersOff, bool singleCharacter);

// Shape tests: digits and separators only, not ranges (month 13 passes).
[[nodiscard]] bool IsYearMonthText(const QByteArray &text);       // dddd-dd
[[nodiscard]] bool IsIsoDateText(const QByteArray &text);         // dddd-dd-dd
[[nodiscard]] bool IsIsoDateTimeZoneText(const QByteArray &text); // dddd-dd-ddThh:nn:ss+hh:nn
[[nodiscard]] bool IsIsoDateTimeUtcText(const QByteArray &text);  // dddd-dd-ddThh:nn:ssZ
[[nodiscard]] bool IsTimeText(const QByteArray &text);            // hh:nn:ss

// URL form: the UTF-8 bytes, with letters, digits and ! , - . : ; ? kept and
// every other byte as "%XX" ("%%XX" with doublePercent, for texts that pass
// through a format call). HTML form: each character outside those and the
// blank as "&#N;" with its code point (a surrogate pair is one character);
// characters XML forbids are left out (IsXmlCharacter), so the result is
// fit for HTML and XML alike.
[[nodiscard]] QByteArray EscapeUrlOrHtml(const QString &text, bool url, bool doublePercent);

// XML 1.0 allows tab, line feed, carriage return, U+0020..U+D7FF,
// U+E000..U+FFFD and U+10000..U+10FFFF; a document holding any other code
// point (control characters, U+FFFE, U+FFFF, a surrogate half on its own),
// even as a character reference, is rejected by its readers.
[[nodiscard]] bool IsXmlCharacter(char32_t c);
// The text without the characters XML forbids; surrogate pairs stay whole.
[[nodiscard]] QString RemoveNonXmlCharacters(const QString &text);

// Replaces each of " * / : < > ? \ | by "_"; other characters, control
// characters included, stay.
[[nodiscard]] QString MakeSafeFileName(const QString &text);
