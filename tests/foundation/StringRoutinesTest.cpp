// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StringRoutines.h"

#include <gtest/gtest.h>

TEST(StringRoutines, TrailingSeparators)
{
    EXPECT_EQ(AddTrailingSlash(""), "");
    EXPECT_EQ(AddTrailingSlash("http://x"), "http://x/");
    EXPECT_EQ(AddTrailingSlash("a/"), "a/");
    EXPECT_EQ(RemoveTrailingSlash("a//"), "a/");
    EXPECT_EQ(RemoveTrailingSlash(""), "");
    EXPECT_EQ(AddTrailingSlashW(QString()), QString());
    EXPECT_EQ(AddTrailingSlashW(QStringLiteral("/home/j\u00fcrgen/\u5199\u771f")),
              QStringLiteral("/home/j\u00fcrgen/\u5199\u771f/"));
    EXPECT_EQ(AddTrailingSlashW(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(StringRoutines, CutTokens)
{
    struct Case { QByteArray s; bool skip; QByteArray token, rest; };
    const Case cases[] = {
        {"a;;b", false, "a", ";b"},
        {"a;;b", true, "a", "b"},
        {"abc", false, "abc", ""},
        {";x", true, "", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s.constData());
        QByteArray s = c.s, token = "old";
        CutNextToken(s, ';', c.skip, token);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(s, c.rest);
    }

    QByteArray s = "a, b", token;
    CutNextTokenAny(s, ", ", token);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(s, "b");
    CutNextTokenAny(s, ", ", token);
    EXPECT_EQ(token, "b");
    EXPECT_EQ(s, "");

    QString w = QStringLiteral("ä|ö||"), wt;
    CutNextTokenW(w, u'|', wt);
    EXPECT_EQ(wt, QStringLiteral("ä"));
    EXPECT_EQ(w, QStringLiteral("ö||"));
}

TEST(StringRoutines, NumbersInsideTexts)
{
    EXPECT_EQ(ParseDigitsAt("x12y", 2, -7), 12);
    EXPECT_EQ(ParseDigitsAt("x12y", 1, -7), -7);
    EXPECT_EQ(ParseDigitsAt("x12y", 9, -7), -7);
    EXPECT_EQ(ParseDigitsAt("2147483647", 1, -7), 2147483647);
    EXPECT_EQ(ParseDigitsAt("2147483648", 1, -7), -7);
    EXPECT_EQ(ParseDigitsAt("99999999999999999999999", 1, -7), -7);

    struct Case { QString s; int number; QString rest; };
    const Case cases[] = {
        {"Word 12", 12, "Word"},
        {"Word", -1, "Word"},
        {"one two three", -1, "one two three"},
        {"Trip -1", -1, "Trip -1"},
        {"a b 3", 3, "a b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s.toStdString());
        QString s = c.s;
        EXPECT_EQ(SplitOffTrailingNumber(s), c.number);
        EXPECT_EQ(s, c.rest);
    }
}

TEST(StringRoutines, SearchingAndComparing)
{
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("Straße", "STRAßE"), 0);
    EXPECT_NE(CompareText("\xE4", "\xC4"), 0); // only A-Z fold
    EXPECT_LT(CompareText("ab", "abc"), 0);

    const QStringList list{"Alpha", "ÄRGER", "beta"};
    EXPECT_EQ(IndexOfTextW(list, "ärger"), 1);
    EXPECT_EQ(IndexOfTextW(list, "BETA"), 2);
    EXPECT_EQ(IndexOfTextW(list, "gamma"), -1);

    EXPECT_TRUE(ContainsTextW("Hello", "LL"));
    EXPECT_TRUE(ContainsTextW("Größe", "RÖ"));
    EXPECT_FALSE(ContainsTextW("Hello", ""));
    EXPECT_FALSE(ContainsTextW("Hello", "xy"));
}

TEST(StringRoutines, BuildingTexts)
{
    EXPECT_EQ(CollapseControlChars("a\r\nb\tc", u' '), "a b c");
    EXPECT_EQ(CollapseControlChars("\x01", u'_'), "_");
    EXPECT_EQ(WideCharCodesText(QString::fromUtf16(u"A\u00e4\U0001F600")), "65,228,55357,56832");
    EXPECT_EQ(WideCharCodesText(""), "");
}

TEST(StringRoutines, HistoryLists)
{
    QStringList list{"c", "b", "a"};
    AddToHistoryListW(list, "d", 3);
    EXPECT_EQ(list, (QStringList{"d", "c", "b"}));

    list = {"c", "b", "a"};
    AddToHistoryListW(list, " B\t", 3);
    EXPECT_EQ(list, (QStringList{"B", "c", "a"}));

    // Control characters are trimmed like blanks: nothing is left to add.
    AddToHistoryListW(list, " \x01 ", 3);
    EXPECT_EQ(list, (QStringList{"B", "c", "a"}));

    // Different non-Latin texts stay apart (their ANSI forms would both be
    // question marks); the same text in another case is merged.
    QStringList wide{QStringLiteral("Москва"), QStringLiteral("東京")};
    AddToHistoryListW(wide, QStringLiteral("北京"), 5);
    EXPECT_EQ(wide, (QStringList{"北京", "Москва", "東京"}));
    AddToHistoryListW(wide, QStringLiteral(" МОСКВА "), 2);
    EXPECT_EQ(wide, (QStringList{"МОСКВА", "北京"}));
}

TEST(StringRoutines, VersionTexts)
{
    struct Case { QByteArray a, b; int expected; };
    const Case cases[] = {
        {"1.0", "1", 1},
        {"8.15", "8.2", 1},
        {"1.x", "1.0", -1},
        {"10.20", "10.20", 0},
        {"10.20 ", "10.20", 0},
        {"1.", "1", 1},
        {"2.0", "10.0", -1},
        {"", "1", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + " vs " + c.b).constData());
        EXPECT_EQ(CompareVersionText(c.a, c.b), c.expected);
        EXPECT_EQ(CompareVersionText(c.b, c.a), -c.expected);
    }

    const TFileVersionNumbers own{3, 4, 5, 77};
    struct NewerCase { QByteArray text; bool newer; };
    const NewerCase newer[] = {
        {"3.4.6", true}, {"3.4.5", false}, {"3.4.5.99", false}, {"4.0.0", true},
        {"3.3.9", false}, {"3..4..6", true}, {"3.4", false}, {"3.x.9", false},
    };
    for (const NewerCase &c : newer) {
        SCOPED_TRACE(c.text.constData());
        EXPECT_EQ(IsNewerThanVersion(c.text, own), c.newer);
    }
}

TEST(StringRoutines, ProgramVersion)
{
    const TFileVersionNumbers v = ProgramVersionNumbers();
    const QByteArray plain = QByteArray::number(v.Major) + '.' + QByteArray::number(v.Minor) + '.'
                             + QByteArray::number(v.Release);
    EXPECT_EQ(GetProgramVersionText("", false), plain);
    EXPECT_EQ(GetProgramVersionText(" beta", true),
              plain + " (Build " + QByteArray::number(v.Build) + " beta)");
    EXPECT_FALSE(IsNewerThanProgramVersion(plain));
}
