// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Tokenizer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Flags {
    bool keepLeadingBlanks = false;
    bool negativeNumbersOff = false;
    bool singleCharacter = false;
};

constexpr Flags Conditions{};
constexpr Flags Templates{true, true, true};

QList<QByteArray> tokens(QByteArray s, Flags f = Conditions)
{
    QList<QByteArray> result;
    while (!s.isEmpty()) {
        const qsizetype before = s.size();
        result.append(ReadExpressionToken(s, f.keepLeadingBlanks, true, f.negativeNumbersOff, f.singleCharacter));
        if (s.size() >= before) {
            ADD_FAILURE() << "no progress on " << s.constData();
            break;
        }
    }
    return result;
}

using Tokens = QList<QByteArray>;

} // namespace

TEST(Tokenizer, TokenSequences)
{
    struct Case { QByteArray input; Flags flags; Tokens expected; };
    const Case cases[] = {
        {"Altitude<=100", Conditions, {"Altitude", "<=", "100"}},
        {"Altitude<=100", Templates, {"Altitude", "<", "=", "100"}},
        {"=-5", Conditions, {"=-", "5"}},
        {" -5", Conditions, {"-5"}},
        {" -5", {false, true, false}, {"-", "5"}},
        {"1,5 1.2.3", Conditions, {"1,5", "1.2.3"}},
        {"x='it''s' AND", Conditions, {"x", "=", "'it''s'", "AND"}},
        {"'open end", Conditions, {"'open end"}},
        {"Größe>2", Conditions, {"Größe", ">", "2"}},
        {"((a))", Conditions, {"(", "(", "a", ")", ")"}},
        {"f(1,2)", Conditions, {"f", "(", "1,2", ")"}},
        // Dates and times.
        {"2024-05-17 x", Conditions, {"2024-05-17", "x"}},
        {"2024-05-17x", Conditions, {"2024", "-05", "-17", "x"}},
        {"2024-05", Conditions, {"2024-05"}},
        {"2024-05=1", Conditions, {"2024-05", "=", "1"}},
        {"2024-05-17T10:20:30+02:00", Conditions, {"2024-05-17T10:20:30+02:00"}},
        {"2024-05-17T10:20:30Z)", Conditions, {"2024-05-17T10:20:30Z", ")"}},
        {"(10:20:30)", Conditions, {"(", "10:20:30", ")"}},
        {"10:2x", Conditions, {"10", ":", "2", "x"}},
        {"99-13", Conditions, {"99", "-13"}},
        // Templates keep blanks and quotes as single characters.
        {"a 'b'", Templates, {"a", " ", "'", "b", "'"}},
        {"-5", Templates, {"-", "5"}},
        // Blanks only.
        {"  \t ", Conditions, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.constData());
        EXPECT_EQ(tokens(c.input, c.flags), c.expected);
    }
}

TEST(Tokenizer, CutAndPeek)
{
    // The date consumes its blank; the time leaves its terminator.
    QByteArray s = "2024-05-17  rest";
    EXPECT_EQ(ReadExpressionToken(s, false, true, false, false), "2024-05-17");
    EXPECT_EQ(s, " rest");
    s = "10:20:30)";
    EXPECT_EQ(ReadExpressionToken(s, false, true, false, false), "10:20:30");
    EXPECT_EQ(s, ")");
    // A zone date-time that runs on is not tried as a UTC one.
    s = "2024-05-17T10:20:30+02:00x";
    EXPECT_EQ(ReadExpressionToken(s, false, true, false, false), "2024");
    EXPECT_EQ(s, "-05-17T10:20:30+02:00x");

    // Peeking leaves the text alone.
    s = "  Name rest";
    EXPECT_EQ(ReadExpressionToken(s, false, false, false, false), "Name");
    EXPECT_EQ(s, "  Name rest");
    EXPECT_EQ(ReadExpressionToken(s, true, false, false, false), " ");
}

TEST(Tokenizer, ShapeTests)
{
    EXPECT_TRUE(IsYearMonthText("2024-13"));
    EXPECT_FALSE(IsYearMonthText("2024-1"));
    EXPECT_TRUE(IsIsoDateText("2024-99-99 trailing"));
    EXPECT_FALSE(IsIsoDateText("2024/01/01"));
    EXPECT_TRUE(IsIsoDateTimeZoneText("2024-01-01T00:00:00-05:30"));
    EXPECT_FALSE(IsIsoDateTimeZoneText("2024-01-01T00:00:00*05:30"));
    EXPECT_TRUE(IsIsoDateTimeUtcText("2024-01-01T00:00:00Z"));
    EXPECT_FALSE(IsIsoDateTimeUtcText("2024-01-01 00:00:00Z"));
    EXPECT_TRUE(IsTimeText("99:99:99"));
    EXPECT_FALSE(IsTimeText("1:00:00"));
}

TEST(Tokenizer, Escaping)
{
    const QString text = QStringLiteral("a b/ä");
    EXPECT_EQ(EscapeUrlOrHtml(text, true, false), "a%20b%2F%C3%A4");
    EXPECT_EQ(EscapeUrlOrHtml(text, true, true), "a%%20b%%2F%%C3%%A4");
    EXPECT_EQ(EscapeUrlOrHtml(text, false, false), "a b&#47;&#228;");
    EXPECT_EQ(EscapeUrlOrHtml("AZaz09!,-.:;?", true, false), "AZaz09!,-.:;?");

    // The HTML form also makes XML: one reference per character, never one
    // per surrogate half, and nothing XML forbids.
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t loneLow[] = {0xDE00, u'c', 0};
    const char16_t swapped[] = {0xDE00, 0xD83D, 0};
    const struct {
        QString Text;
        QByteArray Html;
        QString Xml; // RemoveNonXmlCharacters
    } cases[] = {
        {QString::fromUtf16(u"\U0001F600&"), "&#128512;&#38;", QString::fromUtf16(u"\U0001F600&")},
        {QString::fromUtf16(u"\U0010FFFD"), "&#1114109;", QString::fromUtf16(u"\U0010FFFD")},
        {QString::fromUtf16(loneHigh), "ab", QStringLiteral("ab")},
        {QString::fromUtf16(loneLow), "c", QStringLiteral("c")},
        {QString::fromUtf16(swapped), "", QString()},
        {QString::fromUtf16(u"\x01\x08\x0B\x0C\x0E\x1F\uFFFE\uFFFFx"), "x", QStringLiteral("x")},
        {QString(QChar(0)) + u'y', "y", QStringLiteral("y")},
        {QString::fromUtf16(u"\t\n\r\uFFFD\uE000\uD7FF"), "&#9;&#10;&#13;&#65533;&#57344;&#55295;",
         QString::fromUtf16(u"\t\n\r\uFFFD\uE000\uD7FF")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Html.toStdString());
        EXPECT_EQ(EscapeUrlOrHtml(c.Text, false, false), c.Html);
        EXPECT_EQ(RemoveNonXmlCharacters(c.Text), c.Xml);
    }

    EXPECT_EQ(MakeSafeFileName(QStringLiteral("a\"*/:<>?\\|b\tä")), QStringLiteral("a_________b\tä"));
}

// Seeds for the lexer's fuzz target.
TEST(Tokenizer, WritesFuzzSeeds)
{
    const QString folder = QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/tokenizer/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray seeds[] = {"Altitude<=100 AND x='it''s'", "2024-05-17T10:20:30+02:00 (10:20:30)",
                                "f(-1,5 2024-05 'open"};
    int n = 0;
    for (const QByteArray &seed : seeds) {
        QFile f(folder + QString::number(++n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(seed);
    }
}
