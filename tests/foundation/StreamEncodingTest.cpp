// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StreamEncoding.h"
#include "platform/IniFile.h"

#include "common/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QBuffer *openBuffer(QByteArray *bytes)
{
    auto *buffer = new QBuffer(bytes);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

} // namespace

TEST(StreamEncoding, FieldLayouts)
{
    QByteArray bytes;
    std::unique_ptr<QBuffer> stream(openBuffer(&bytes));
    WriteWideStringToStream(*stream, QStringLiteral("abc"));
    WriteAnsiStringToStream(*stream, "abc");
    WriteWideStringToStream(*stream, QString());
    WriteIntegerArray(*stream, {1, -2});
    EXPECT_EQ(bytes, QByteArray::fromHex("03000000 610062006300"
                                         "03000000 616263"
                                         "00000000"
                                         "02000000 01000000 FEFFFFFF"));
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/streamencoding/fields"),
                           QByteArray(1, char(0x1E)) + bytes); // wide, 8-bit, wide, list
    stream->seek(0);
    QString wide = QStringLiteral("x");
    QByteArray ansi;
    QList<int> ints;
    ReadWideStringFromStream(*stream, wide);
    ReadAnsiStringFromStream(*stream, ansi);
    EXPECT_EQ(wide, QStringLiteral("abc"));
    EXPECT_EQ(ansi, "abc");
    ReadWideStringFromStream(*stream, wide);
    EXPECT_TRUE(wide.isEmpty());
    EXPECT_EQ(ReadIntegerArray(ints, *stream), 2);
    EXPECT_EQ(ints, (QList<int>{1, -2}));
    EXPECT_EQ(ReadIntegerArray(ints, *stream), 0); // at the end: empty, no error
}

TEST(StreamEncoding, DamagedLengths)
{
    // A Unicode length of 65536 gives the empty text and consumes only itself.
    QByteArray bytes = QByteArray::fromHex("00000100 41004200");
    std::unique_ptr<QBuffer> stream(openBuffer(&bytes));
    QString wide = QStringLiteral("x");
    ReadWideStringFromStream(*stream, wide);
    EXPECT_TRUE(wide.isEmpty());
    EXPECT_EQ(stream->pos(), 4);

    const struct { const char *hex; } truncated[] = {
        {"FFFFFF7F 41"},  // 8-bit length of 2 GB over one byte
        {"05000000 4142"},
        {"0300"},          // a length cut short
    };
    for (const auto &c : truncated) {
        SCOPED_TRACE(c.hex);
        QByteArray data = QByteArray::fromHex(c.hex);
        std::unique_ptr<QBuffer> s(openBuffer(&data));
        QByteArray ansi;
        EXPECT_THROW(ReadAnsiStringFromStream(*s, ansi), EReadError);
    }
    QByteArray wideShort = QByteArray::fromHex("FFFF0000 4100");
    std::unique_ptr<QBuffer> s(openBuffer(&wideShort));
    EXPECT_THROW(ReadWideStringFromStream(*s, wide), EReadError);

    QList<int> ints;
    QByteArray huge = QByteArray::fromHex("FFFFFF7F 07000000 08000000");
    std::unique_ptr<QBuffer> h(openBuffer(&huge));
    EXPECT_EQ(ReadIntegerArray(ints, *h), 2);
    EXPECT_EQ(ints, (QList<int>{7, 8}));
    QByteArray negative = QByteArray::fromHex("FFFFFFFF");
    std::unique_ptr<QBuffer> n(openBuffer(&negative));
    EXPECT_THROW(ReadIntegerArray(ints, *n), EReadError);
}

TEST(StreamEncoding, StreamsInIniSections)
{
    QTemporaryDir dir;
    platform::IniFile ini(dir.filePath(QStringLiteral("config.ini")), platform::IniFile::Mode::WriteThrough);
    QByteArray data(2500, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    QByteArray source = data;
    std::unique_ptr<QBuffer> in(openBuffer(&source));
    WriteStreamToIni(ini, QStringLiteral("Layout"), QStringLiteral("K"), *in);
    EXPECT_EQ(ini.keys(QStringLiteral("Layout")), (QStringList{QStringLiteral("K"), QStringLiteral("K_2"), QStringLiteral("K_3")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Layout"), QStringLiteral("K"), {}), QString::fromLatin1(data.left(1000).toHex().toUpper()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Layout"), QStringLiteral("K_2"), {}).size(), 2000);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Layout"), QStringLiteral("K_3"), {}).size(), 1000);

    QByteArray back;
    std::unique_ptr<QBuffer> out(openBuffer(&back));
    ReadStreamFromIni(ini, QStringLiteral("layout"), QStringLiteral("k"), *out);
    EXPECT_TRUE(back == data);

    QByteArray shorter = data.left(900);
    std::unique_ptr<QBuffer> in2(openBuffer(&shorter));
    WriteStreamToIni(ini, QStringLiteral("Layout"), QStringLiteral("K"), *in2);
    EXPECT_EQ(ini.keys(QStringLiteral("Layout")), QStringList{QStringLiteral("K")});

    // A gap ends the stream; a bad pair ends its chunk.
    ini.WriteString(QStringLiteral("Gap"), QStringLiteral("K"), QStringLiteral("0A0bZZ0C"));
    ini.WriteString(QStringLiteral("Gap"), QStringLiteral("K_3"), QStringLiteral("FF"));
    QByteArray gap;
    std::unique_ptr<QBuffer> g(openBuffer(&gap));
    ReadStreamFromIni(ini, QStringLiteral("Gap"), QStringLiteral("K"), *g);
    EXPECT_EQ(gap, QByteArray::fromHex("0A0B"));

    // Storing an empty stream removes the run instead of leaving stale bytes.
    QByteArray empty;
    std::unique_ptr<QBuffer> e(openBuffer(&empty));
    WriteStreamToIni(ini, QStringLiteral("Layout"), QStringLiteral("K"), *e);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Layout")) && ini.ValueExists(QStringLiteral("Layout"), QStringLiteral("K")));
}

// A text longer than a reader takes is cut where it is written, never inside
// a surrogate pair, so that the fields after it read back.
TEST(StreamEncoding, LongTextsAreCutAtACharacterSoTheStreamReadsBack)
{
    const QString smile = QString::fromUtf16(u"\U0001F600");
    const QString cases[] = {QString(70000, QLatin1Char('n')),
                             QString(65534, QLatin1Char('n')) + smile + QStringLiteral("after"),
                             QString(65535, QLatin1Char('n'))};
    const QString expected[] = {QString(65535, QLatin1Char('n')), QString(65534, QLatin1Char('n')),
                                QString(65535, QLatin1Char('n'))};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        QByteArray bytes;
        std::unique_ptr<QBuffer> stream(openBuffer(&bytes));
        WriteWideStringToStream(*stream, cases[i]);
        WriteAnsiStringToStream(*stream, "next");
        stream->seek(0);
        QString text;
        QByteArray next;
        ReadWideStringFromStream(*stream, text);
        ReadAnsiStringFromStream(*stream, next);
        EXPECT_EQ(text, expected[i]);
        EXPECT_EQ(next, "next");
        EXPECT_TRUE(stream->atEnd());
    }
}
