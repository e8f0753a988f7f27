// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Md5.h"

#include "common/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Ties the one-shot digest to known values, then uses it as the yardstick for digests built from
// pieces, streams and files. If the first test fails, failures in the others say little.
TEST(Md5, Rfc1321Suite)
{
    struct Case { QByteArray text; const char *digest; };
    // The 62-byte row leaves no room in its 64-byte block for the padding and length, so a second
    // block is needed; the 80-byte row fills more than one block with text.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.constData());
        EXPECT_EQ(Md5DigestToHex(Md5OfAnsiString(c.text)), QLatin1String(c.digest));
    }
}

TEST(Md5, PiecesGiveTheSameDigest)
{
    QByteArray text;
    // Runs through all 256 byte values, zeros included, so a digest that stopped at a zero byte
    // would differ.
    for (int i = 0; i < 300; ++i)
        text.append(static_cast<char>(i * 7));
    const TMd5Digest whole = Md5OfBuffer(text.constData(), text.size());

    TMd5Context context;
    qsizetype pos = 0;
    // 1 + 63 completes a block, 64 is a whole one, 65 leaves one byte over, and 107 joins that
    // byte.
    for (const qsizetype piece : {1, 63, 64, 65, 107}) {
        Md5Update(context, text.constData() + pos, piece);
        pos += piece;
    }
    ASSERT_EQ(pos, text.size());
    EXPECT_EQ(Md5Final(context), whole);
    // The final step leaves the context wiped, ready for a new digest.
    EXPECT_EQ(Md5DigestToHex(Md5Final(context)), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5, StreamsAndFiles)
{
    const QByteArray data = QByteArray(10000, 'x') + "tail";
    QBuffer buffer;
    buffer.setData(data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(5000));
    // The digest covers the whole stream although reading stood at 5000, and the position is put
    // back afterwards.
    EXPECT_EQ(Md5OfStream(buffer), Md5OfAnsiString(data));
    EXPECT_EQ(buffer.pos(), 5000);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bild ä.jpg"));
    testsupport::writeFile(path, data);
    EXPECT_EQ(Md5OfFile(path), Md5OfAnsiString(data));
    EXPECT_THROW((void)Md5OfFile(dir.filePath(QStringLiteral("missing"))), std::runtime_error);
}
