// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <stdexcept>

namespace platform {
class IniFile;
}

// The text and integer-list encodings of every binary file the program keeps,
// and binary streams kept inside INI sections. These are on-disk formats:
// widths and limits never change.
//
// All integers are 32-bit signed little-endian. A Unicode text is its length
// in UTF-16 code units and the code units; an 8-bit text is its byte count and
// the bytes; an integer list is its count and the values.

// Reading a length or text past the end of the stream. Owners of a file treat
// the whole file as unreadable.
class EReadError : public std::runtime_error {
public:
    EReadError() : std::runtime_error("Stream read error") {}
    using std::runtime_error::runtime_error;
};

// Writes at most 65535 code units, the most a reader takes: a longer text is
// cut at a character boundary (and logged), so the file reads back whole.
void WriteWideStringToStream(QIODevice &stream, const QString &text);
// Lengths outside 1..65535 give the empty text, and the stream stands right
// behind the length field. Raises EReadError past the end of the stream.
void ReadWideStringFromStream(QIODevice &stream, QString &text);

void WriteAnsiStringToStream(QIODevice &stream, const QByteArray &text);
// Raises EReadError past the end of the stream, before allocating anything
// for a length the stream cannot hold.
void ReadAnsiStringFromStream(QIODevice &stream, QByteArray &text);

void WriteIntegerArray(QIODevice &stream, const QList<int> &values);
// At the end of the stream: empty and 0. A negative count raises EReadError;
// otherwise reads up to count values, fewer when the stream ends, and returns
// how many were read.
int ReadIntegerArray(QList<int> &values, QIODevice &stream);

// Stores the stream from its position to its end under the keys K, K_2, K_3 ...
// of a section, each at most 1000 bytes as upper-case hexadecimal, and deletes
// the keys left from a longer stream. An empty stream deletes the whole run,
// so that nothing stale is read back.
void WriteStreamToIni(platform::IniFile &ini, const QString &section, const QString &key, QIODevice &stream);
// Appends the bytes stored under K, K_2 ... (up to the first missing key) to
// the stream at its position. A value ends at its first pair that is not
// hexadecimal.
void ReadStreamFromIni(platform::IniFile &ini, const QString &section, const QString &key, QIODevice &stream);
