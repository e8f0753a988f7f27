// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CryptPassword.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(CryptPassword, RoundTripsAtEveryLengthAroundTheBlock)
{
    const QString texts[] = {
        QString(), QStringLiteral("a"), QStringLiteral("1234567"), QStringLiteral("12345678"),
        QStringLiteral("123456789"), QStringLiteral("0123456789abcdefg"), QStringLiteral("Grüße, 東京 🙂"),
    };
    QSet<QString> stored;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString enciphered = CryptPassword(text, true);
        // The stored form is hexadecimal, as long as the UTF-8 bytes, and not the text.
        EXPECT_EQ(enciphered.size(), 2 * text.toUtf8().size());
        EXPECT_TRUE(text.isEmpty() || !enciphered.contains(QString::fromLatin1(text.toUtf8().toHex().toUpper())));
        EXPECT_EQ(CryptPassword(enciphered, false), text);
        EXPECT_EQ(CryptPassword(enciphered.toLower(), false), text);
        stored.insert(enciphered);
    }
    EXPECT_EQ(stored.size(), std::size(texts));
}

TEST(CryptPassword, ChangingOneByteOfTheTailChangesOnlyTheTailAndTheLastBlock)
{
    // Ciphertext stealing still chains: a change in the last block spreads into
    // the block that carries it, never back into earlier ones.
    const QString a = CryptPassword(QStringLiteral("0123456789abcdefXYZ"), true);
    const QString b = CryptPassword(QStringLiteral("0123456789abcdefXYQ"), true);
    EXPECT_EQ(a.left(16), b.left(16));
    EXPECT_NE(a.mid(16, 16), b.mid(16, 16));
}

TEST(CryptPassword, KeyTextAndDamagedValues)
{
    const QString stored = CryptPassword(QStringLiteral("secret!"), true, "Tubelk");
    EXPECT_EQ(stored, CryptPassword(QStringLiteral("secret!"), true)) << "the default installation key";
    EXPECT_NE(CryptPassword(stored, false, "Other1"), QStringLiteral("secret!"));
    for (const QString &bad : {QStringLiteral("XYZ0"), QStringLiteral("ABC"), QStringLiteral("AB CD"),
                               QStringLiteral("password")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(CryptPassword(bad, false), QString());
    }
    // Random bytes are almost never UTF-8: "FF" deciphers to one byte, which
    // as a lone byte above 0x7F is no text.
    int empty = 0;
    for (int b = 0; b < 256; ++b) {
        const QString plain = CryptPassword(QString::fromLatin1(QByteArray(1, char(b)).toHex()), false);
        EXPECT_LE(plain.size(), 1);
        empty += plain.isEmpty();
    }
    EXPECT_EQ(empty, 128) << "every byte above 0x7F reads as no text";
}

TEST(CryptPassword, CommunityFormIsBoundToComputerOrUser)
{
    const QString stored = EncipherCommunityPassword(QStringLiteral("pw\u00e4"), "HOST", "ulla");
    struct Case {
        QByteArray computer;
        QByteArray user;
        QString expected;
    } cases[] = {
        {"HOST", "ulla", QStringLiteral("pw\u00e4")},
        {"GUEST", "ULLA", QStringLiteral("pw\u00e4")},
        {"host", "vera", QStringLiteral("pw\u00e4")},
        {"GUEST", "vera", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.computer.constData());
        EXPECT_EQ(DecipherCommunityPassword(stored, c.computer, c.user), c.expected);
    }
    // Names that did not fit are empty fields; the password does not shift.
    const QString noNames = EncipherCommunityPassword(QStringLiteral("p\u0000w"), "", "");
    EXPECT_EQ(DecipherCommunityPassword(noNames, "", "x"), QStringLiteral("p\u0000w"));
    // A plain enciphered password is not of the community form.
    EXPECT_EQ(DecipherCommunityPassword(CryptPassword(QStringLiteral("pw"), true), "HOST", "ulla"), QString());
}

} // namespace
