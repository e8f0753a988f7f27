// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CodePage.h"
#include "common/TestSupport.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

// Pins the platform functions that follow Delphi's conventions: format strings, rounding,
// date-times counted in days, and conversion between QString and code pages. The functions are
// called directly with literal input, and where locale matters the settings are passed in, so the
// results do not hang on the machine's locale. Many expectations differ on purpose from what
// printf or the C++ casts would give, so a change that swaps in a standard routine shows up here.
TEST(DelphiFormat, TypesAndPrecision)
{
    struct Case { const char *format; QString expected; std::initializer_list<FormatArg> args; };
    // Precision means something different per type: two decimals by default for %f, a minimum
    // digit count padded with zeros for %d and %x, and a maximum length for %s. In "%%%.2x" the
    // first pair gives a literal percent sign and 0x2F gives 2F. A number before a colon picks the
    // argument by zero-based index. A value that rounds to zero loses its minus sign, and -1 in
    // hex shows as 32 bits.
    const Case cases[] = {
        {"%0f km", "1.50 km", {1.5}},
        {"%f", "0.12", {0.123}},
        {"%%%.2x", "%2F", {0x2F}},
        {"%.2d:%.2d", "07:05", {7, 5}},
        {"%d", "-42", {-42}},
        {"%s-%s", "a-b", {QStringLiteral("a"), "b"}},
        {"%.8f %.8f", "47.50000000 8.00000000", {47.5, 8.0}},
        {"%5d|%-5d|", "   42|42   |", {42, 42}},
        {"%.3s", "abc", {"abcdef"}},
        {"%1:s %0:s", "b a", {"a", "b"}},
        {"%.2f", "0.13", {0.125}},   // half away from zero, not to even
        {"%.2f", "1.00", {1.005}},   // 1.005 is stored just below the half
        {"%.0f", "3", {2.5}},
        {"%.2f", "-1.50", {-1.5}},
        {"%.2f", "0.00", {-0.001}},
        {"%e", "1.23450000000000E+003", {1234.5}},
        {"%g", "0.5", {0.5}},
        {"%n", "1,234,567.89", {1234567.891}},
        {"%x", "FFFFFFFF", {-1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(DelphiFormat(QString::fromLatin1(c.format), c.args), c.expected);
    }
}

TEST(DelphiFormat, UsesGivenDecimalSeparatorAndRejectsMissingArguments)
{
    FormatSettings german = invariantFormatSettings();
    german.decimalSeparator = u',';
    EXPECT_EQ(DelphiFormat(QStringLiteral("%.3f"), {2.5}, german), QStringLiteral("2,500"));
    // The second %d finds no argument left, which raises an exception instead of leaving a gap in
    // the text.
    EXPECT_THROW((void)DelphiFormat(QStringLiteral("%d %d"), {1}), std::invalid_argument);
    // Figures past any integer are read as a large width or a missing argument, never overflow.
    EXPECT_EQ(DelphiFormat(QStringLiteral("%99999999999999999999d"), {7}).size(), 100000);
    // The star takes its width from the first argument, leaving 7 as the value. 2^40 does not fit
    // a 32-bit int and, like the long figure above, is capped at 100000 characters.
    EXPECT_EQ(DelphiFormat(QStringLiteral("%*d"), {int64_t(1) << 40, 7}).size(), 100000);
    EXPECT_THROW((void)DelphiFormat(QStringLiteral("%6666666666666:d"), {1}), std::invalid_argument);
}

TEST(Rounding, BankersRoundAndTrunc)
{
    // Exact halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; 2.51 is no tie and
    // goes up. DelphiFormat differs, as it rounds halves away from zero.
    EXPECT_EQ(delphiRound(2.5), 2);
    EXPECT_EQ(delphiRound(3.5), 4);
    EXPECT_EQ(delphiRound(-2.5), -2);
    EXPECT_EQ(delphiRound(2.51), 3);
    EXPECT_EQ(delphiTrunc(-2.7), -2);
    // Numbers from files past the 64-bit range saturate instead of being undefined.
    EXPECT_EQ(delphiTrunc(2.1e20), INT64_MAX);
    EXPECT_EQ(delphiRound(-1e300), INT64_MIN);
    EXPECT_EQ(delphiRound(std::nan("")), 0);
    // -2^63 is exactly representable as a double and is still in range, so the range check must
    // let it reach the same result as saturation.
    EXPECT_EQ(delphiRound(-9223372036854775808.0), INT64_MIN);
}

TEST(DateTime, EncodeDecodeAndWeekday)
{
    // Day zero is 1899-12-30, and whole days are counted from there.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    EXPECT_DOUBLE_EQ(EncodeDate(2008, 7, 1), 39630.0);
    int y, m, d, h, n, s, z;
    // The last millisecond of a leap day: rounding the fraction up would carry the result into 1
    // March.
    DecodeDateTime(testsupport::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, m, d, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{2024, 2, 29, 23, 59, 59, 999}));
    // Negative values: whole days back, the fraction a positive time.
    DecodeDateTime(-1.25, y, m, d, h, n, s, z);
    // Day -1 is 1899-12-29 and the .25 is 06:00. Read as a plain number line, -1.25 would be 18:00
    // on the 28th.
    EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{1899, 12, 29, 6}));
    // Days count from Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 16)), 4); // a Wednesday
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
    // A time of day before 1899-12-30 counts back from the day's start, so
    // it decodes as the same wall clock.
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0, out));
    // The day is -1 and a quarter day is taken away from it, not added: -1 - 0.25 = -1.25, where a
    // plain sum would give -0.75.
    EXPECT_DOUBLE_EQ(out, -1.25);
    out = 7;
    EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 12, 0, 0, 0, out));
    // The date is valid and only the minute is not, so this catches a result stored before the
    // time was checked.
    EXPECT_FALSE(TryEncodeDateTime(2023, 2, 28, 12, 60, 0, 0, out));
    EXPECT_EQ(out, 7) << "a refused date-time leaves the result alone";
}

TEST(DateTime, FormatDateTimePatterns)
{
    const FormatSettings &fs = invariantFormatSettings();
    const TDateTime dt = testsupport::EncodeDateTime(2008, 7, 1, 14, 5, 9, 42);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), dt, fs), QStringLiteral("2008-07-01 14:05:09.042"));
    // Right after the hours, mm means minutes: the month would have given 07.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:mm"), dt, fs), QStringLiteral("14:05"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn am/pm"), dt, fs), QStringLiteral("2:05 pm"));
    // Text in quotes is copied as it stands and not read as pattern letters.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddd d mmm yy 'at' h"), dt, fs), QStringLiteral("Tue 1 Jul 08 at 14"));
    // At midnight the time part is left out altogether.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2008, 7, 1), fs), QStringLiteral("2008-07-01"));
    EXPECT_EQ(DateTimeToStr(dt, fs), QStringLiteral("2008-07-01 14:05:09"));
}

TEST(CodePage, RoundTripsAndReplacements)
{
    EXPECT_EQ(toAnsi(QStringLiteral("°")), QByteArray("\xB0"));
    EXPECT_EQ(fromAnsi(QByteArray("\x80")), QStringLiteral("€"));
    EXPECT_EQ(encodeCodePage(QStringLiteral("日本"), 1252), QByteArray("??"));
    // The emoji takes two UTF-16 units but is one character, so it becomes one question mark, not
    // two.
    EXPECT_EQ(encodeCodePage(QStringLiteral("a😀b"), 1252), QByteArray("a?b"));
    EXPECT_EQ(decodeCodePage(encodeCodePage(QStringLiteral("Привет"), 1251), 1251), QStringLiteral("Привет"));
    EXPECT_EQ(decodeCodePage(encodeCodePage(QStringLiteral("日本語"), 932), 932), QStringLiteral("日本語"));
    EXPECT_TRUE(isCodePageAvailable(1250));
    EXPECT_FALSE(isCodePageAvailable(12345678));
}

// ASCII text skips the converter only where the code page keeps ASCII as it
// is: the wide encodings still convert it.
TEST(CodePage, AsciiTextByCodePage)
{
    // The length is given because the fourth byte is a zero, where a plain C string would end.
    const QByteArray ascii("A~\\\0", 4);
    // 1200 and 1201 are UTF-16 with the low and the high byte first, so the four characters become
    // eight bytes.
    const struct {
        int CodePage;
        QByteArray Encoded;
    } cases[] = {
        {0, ascii},
        {1252, ascii},
        {28591, ascii},
        {936, ascii},
        {1200, QByteArray("A\0~\0\\\0\0\0", 8)},
        {1201, QByteArray("\0A\0~\0\\\0\0", 8)},
    };
    const QString text = QString::fromLatin1(ascii);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.CodePage);
        EXPECT_EQ(encodeCodePage(text, c.CodePage), c.Encoded);
        EXPECT_EQ(decodeCodePage(c.Encoded, c.CodePage), text);
    }
    // Bytes above 0x7F still go through the code page.
    EXPECT_EQ(decodeCodePage(QByteArray("a\x80"), 1252), QStringLiteral("a€"));
    // Byte 0xE0 is the Cyrillic letter that looks like the Latin one before it; the expected text
    // holds two different characters.
    EXPECT_EQ(decodeCodePage(QByteArray("a\xE0"), 1251), QStringLiteral("aа"));
}
