// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Windows code-page numbers travel through the system as they do on Windows
// (1252 Western, 1251 Cyrillic, 932 Japanese, 65001 UTF-8 ...); 0 stands for
// the system ANSI code page. Conversion goes through iconv.

// The system ANSI code page: a setting, Windows-1252 unless changed.
[[nodiscard]] int systemAnsiCodePage();
void setSystemAnsiCodePage(int codePage);

// The iconv name of a code page, empty for one iconv does not know.
[[nodiscard]] QByteArray iconvNameOfCodePage(int codePage);
// True when iconv can convert to and from the code page.
[[nodiscard]] bool isCodePageAvailable(int codePage);

// UTF-16 to 8-bit in a code page; a character the code page lacks becomes
// '?', as Windows' default character. An unknown code page gives ASCII with '?'.
[[nodiscard]] QByteArray encodeCodePage(const QString &text, int codePage);
// 8-bit in a code page to UTF-16; an undefined byte becomes U+FFFD.
[[nodiscard]] QString decodeCodePage(const QByteArray &bytes, int codePage);

// Every byte string through Windows-1252 and back unchanged, as our own XML
// files hold 8-bit texts: the five bytes 1252 leaves undefined keep their own
// number as a C1 control character, and byte 0 (which XML cannot hold) becomes
// U+2400. On the way back a C1 control character also gives the byte of its
// number (a text written through Latin-1); any other character outside 1252
// becomes '?'.
[[nodiscard]] QString bytesToWindows1252Text(const QByteArray &bytes);
[[nodiscard]] QByteArray windows1252TextToBytes(const QString &text);

// Shorthands for the system ANSI code page.
[[nodiscard]] inline QByteArray toAnsi(const QString &text) { return encodeCodePage(text, 0); }
[[nodiscard]] inline QString fromAnsi(const QByteArray &bytes) { return decodeCodePage(bytes, 0); }

} // namespace platform
