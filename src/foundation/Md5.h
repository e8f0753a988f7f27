// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MD5 digests (RFC 1321) of memory, 8-bit strings, streams and files, and
// their text form of 32 upper-case hexadecimal digits.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

using TMd5Digest = std::array<uint8_t, 16>;

// An incremental computation, made in the initial state; Md5Final leaves it
// wiped (back in the initial state).
struct TMd5Context {
    QCryptographicHash Hash{QCryptographicHash::Md5};
};

void Md5Update(TMd5Context &context, const void *bytes, qsizetype count);
[[nodiscard]] TMd5Digest Md5Final(TMd5Context &context);

[[nodiscard]] TMd5Digest Md5OfBuffer(const void *bytes, qsizetype count);
// The string's bytes, without a terminator.
[[nodiscard]] TMd5Digest Md5OfAnsiString(const QByteArray &text);
// The whole stream from its start; its position is the same afterwards, also
// when reading fails.
[[nodiscard]] TMd5Digest Md5OfStream(QIODevice &stream);
// The file's contents; a file that cannot be opened raises std::runtime_error.
[[nodiscard]] TMd5Digest Md5OfFile(const QString &path);

[[nodiscard]] QString Md5DigestToHex(const TMd5Digest &digest);
