// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Passwords kept in the settings files are stored enciphered: Blowfish in CBC
// mode with ciphertext stealing from a zero start value, so the stored text is
// as long as the password's UTF-8 bytes, written as upper-case hexadecimal.
// The key comes from the installation's key text (LODESTAMP_PASSWORD_KEY);
// values stored under one key text read back only under the same one.
// Nothing here logs a password or a stored value.

// The installation's key text.
[[nodiscard]] QByteArray PasswordKeyText();

// Enciphers (encipher true) a password into its stored text, or deciphers a
// stored text. A stored text that is not hexadecimal or does not decipher to
// UTF-8 text gives an empty text.
[[nodiscard]] QString CryptPassword(const QString &text, bool encipher);
[[nodiscard]] QString CryptPassword(const QString &text, bool encipher, const QByteArray &keyText);

// The community services' form binds the password to the computer and user
// that stored it: the plain text is computer name, byte 0, user name, byte 0,
// password. Reading it back on another computer by another user (names
// compared ignoring case) gives an empty password; when either name matches
// it is kept. A stored text not of this form gives an empty password.
[[nodiscard]] QString EncipherCommunityPassword(const QString &password, const QByteArray &computerName,
                                                const QByteArray &userName,
                                                const QByteArray &keyText = PasswordKeyText());
[[nodiscard]] QString DecipherCommunityPassword(const QString &stored, const QByteArray &computerName,
                                                const QByteArray &userName,
                                                const QByteArray &keyText = PasswordKeyText());
// The same with this computer's and user's names.
[[nodiscard]] QString EncipherCommunityPassword(const QString &password);
[[nodiscard]] QString DecipherCommunityPassword(const QString &stored);
