// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small shared text routines: path and URL ends, cutting tokens, history
// lists, character-code dumps for logs and dotted version texts. Free
// functions without state. 8-bit texts are the program's ANSI strings
// (QByteArray); Unicode texts are QString. Routines that exist for both kinds
// come in pairs, the Unicode one with the suffix W.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// --- Path and text ends ---------------------------------------------------

// Appends "/" unless the text is empty or ends with one already.
[[nodiscard]] QByteArray AddTrailingSlash(const QByteArray &text);
[[nodiscard]] QString AddTrailingSlashW(const QString &text);
// Removes one trailing "/", when there is one.
[[nodiscard]] QByteArray RemoveTrailingSlash(const QByteArray &text);

// --- Tokens and numbers inside texts --------------------------------------

// Cuts the part of S before the first separator into token and leaves the
// part after it in S; with skipRepeated a run of separators counts as one.
// Without a separator the token is all of S and S becomes empty.
void CutNextToken(QByteArray &s, char separator, bool skipRepeated, QByteArray &token);
// As CutNextToken, but any character of separators ends the token, and every
// separator character that follows directly is removed as well.
void CutNextTokenAny(QByteArray &s, const QByteArray &separators, QByteArray &token);
// CutNextToken on Unicode text, without skipping repeated separators.
void CutNextTokenW(QString &s, QChar separator, QString &token);

// The integer formed by the digits 0-9 starting at the 1-based position;
// defaultValue when there is no digit there or the value exceeds 32 bits.
[[nodiscard]] int ParseDigitsAt(const QByteArray &text, int position, int defaultValue);
// Splits off the integer after the last blank ("Name 12" -> 12, S "Name");
// -1 with S unchanged when there is no blank or no integer after it. A
// trailing "-1" cannot be told from no number and stays in S.
[[nodiscard]] int SplitOffTrailingNumber(QString &s);

// --- Searching and comparing ----------------------------------------------

// Orders two 8-bit texts ignoring the case of the letters A-Z only; other
// bytes compare by their code. Negative, 0 or positive.
[[nodiscard]] int CompareText(const QByteArray &a, const QByteArray &b);
[[nodiscard]] inline bool SameText(const QByteArray &a, const QByteArray &b) { return CompareText(a, b) == 0; }

// Index of the first entry equal to text ignoring case (Unicode case folding); -1 when none.
[[nodiscard]] int IndexOfTextW(const QStringList &list, const QString &text);
// True when part occurs in text after both are upper-cased; an empty part gives false.
[[nodiscard]] bool ContainsTextW(const QString &text, const QString &part);

// --- Building texts -------------------------------------------------------

// Replaces every run of characters below code 32 by one replacement character.
[[nodiscard]] QString CollapseControlChars(const QString &text, QChar replacement);
// The decimal codes of the UTF-16 code units, joined by "," ("" for "").
[[nodiscard]] QByteArray WideCharCodesText(const QString &text);

// Puts the text, trimmed of blanks and control characters, first in a
// most-recently-used list: entries equal to it ignoring case go, and the
// oldest entries beyond maxCount are dropped. An empty text changes nothing.
// Entries compare ignoring case by Unicode case folding, so two different
// non-Latin entries stay apart.
void AddToHistoryListW(QStringList &list, const QString &text, int maxCount);

// --- Versions ---------------------------------------------------------------

// The four numbers of a fixed file version.
struct TFileVersionNumbers {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// The numbers of the running program, compiled into it (Linux executables
// carry no version resource).
[[nodiscard]] TFileVersionNumbers ProgramVersionNumbers();
// "%d.%d.%d", or with withBuild "%d.%d.%d (Build %d%s)" with the suffix.
[[nodiscard]] QByteArray GetProgramVersionText(const QByteArray &suffix, bool withBuild);
// True when the text "major.minor.release" is newer than the program's version.
[[nodiscard]] bool IsNewerThanProgramVersion(const QByteArray &text);
// The comparison behind IsNewerThanProgramVersion against given numbers (the
// build number is not compared); a missing or non-numeric part gives false.
[[nodiscard]] bool IsNewerThanVersion(const QByteArray &text, const TFileVersionNumbers &version);
// -1 when A is older than B, 0 when equal, 1 when A is newer; dotted parts
// compare as integers, a non-numeric part counting as -1, and a version with
// more parts is the newer one ("1.0" > "1", "8.15" > "8.2").
[[nodiscard]] int CompareVersionText(const QByteArray &a, const QByteArray &b);
