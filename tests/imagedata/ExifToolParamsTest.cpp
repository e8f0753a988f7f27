// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "imagedata/ExifToolParams.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataLogItems.h"
#include "platform/DelphiFormat.h"

#include <gtest/gtest.h>

namespace {

// The split is at the line feed only, so each line but the last keeps its carriage return.
// Expected values for inner lines therefore end in "\r", and the one for the last line does not.
QByteArrayList ArgLines(const TExifToolParams &params) { return params.GetArgFileText().split('\n'); }

// Puts CRLF between the lines and none after the last, which is the exact form GetArgFileText() is
// compared with.
QByteArray Joined(std::initializer_list<const char *> lines)
{
    QByteArrayList list;
    for (const char *line : lines)
        list << line;
    return list.join("\r\n");
}

} // namespace

TEST(ExifToolParams, FinishPutsSwitchesInFrontAndSplitsCodePageArguments)
{
    struct TCase {
        const char *Name;
        // Goes to Add() as its last argument, for the IPTC value only; the XMP value is added with
        // true in each case.
        bool IptcUtf8;
        bool Overwrite, Preserve, Minor;
        // Stays empty in the first case, whose expected text stands in the loop instead.
        QByteArray Expected;
    };
    // IPTC that is not UTF-8 needs a second command, because ExifTool's -L applies to a whole
    // command. The first command writes XMP and empties CodedCharacterSet; after -execute the
    // switches come again with -L, then the IPTC value. The second command has -overwrite_original
    // although Overwrite is false in that case.
    const TCase cases[] = {
        {"no IPTC, all switches", true, true, true, true, {}},
        {"IPTC as UTF-8", true, false, true, false,
         Joined({"-P", "-XMP:City=Bern", "-IPTC:CodedCharacterSet=UTF8", "-IPTC:City=Bern"})},
        {"IPTC in the code page", false, false, true, false,
         Joined({"-P", "-XMP:City=Bern", "-IPTC:CodedCharacterSet=", "-execute", "-overwrite_original", "-P", "-L",
                 "-IPTC:City=Bern"})},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TExifToolParams params(1252);
        params.Add(fiCity, "XMP:City", "=", QStringLiteral("Bern"), true);
        // Stops before the IPTC value is added, so the result has neither a CodedCharacterSet line
        // nor a second command. It also fixes the order of the three switches. The branch depends
        // on the exact text of Name.
        if (std::string(c.Name) == "no IPTC, all switches") {
            params.Finish(c.Overwrite, c.Preserve, c.Minor);
            EXPECT_EQ(params.GetArgFileText(), Joined({"-overwrite_original", "-P", "-m", "-XMP:City=Bern"}));
            continue;
        }
        params.Add(fiCity, "IPTC:City", "=", QStringLiteral("Bern"), c.IptcUtf8);
        params.Finish(c.Overwrite, c.Preserve, c.Minor);
        EXPECT_EQ(params.GetArgFileText(), c.Expected);
    }
}

TEST(ExifToolParams, ValuesThatExifToolWouldReadAsOperatorsStayLiteral)
{
    // ExifTool drops one blank after "<" and "=", and "<=" reads a file: a
    // blank put in front keeps the value as it is.
    const struct {
        // A value with a line break is written with "<" instead of "=", and the break becomes
        // "$/". The extra blank is needed for a leading blank after either operator, but for a
        // leading "=" only after "<": "=equal" gives "==equal" unchanged, while "=== Title ==="
        // with a second line gets the blank. A leading "<" or "@" gets none here.
        const char *value;
        const char *line;
    } cases[] = {
        {"=== Title ===\nsecond", "-XMP:Title< === Title ===$/second"},
        {" lead\nx", "-XMP:Title<  lead$/x"},
        {"<b>\nx", "-XMP:Title<<b>$/x"},
        {"=equal", "-XMP:Title==equal"},
        {" lead", "-XMP:Title=  lead"},
        {"@at", "-XMP:Title=@at"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        TExifToolParams params(1252);
        params.Add(fiCaption, "XMP:Title", "=", QString::fromUtf8(c.value), true);
        EXPECT_EQ(params.GetArgFileText(), QByteArray(c.line));
    }
}

TEST(ExifToolParams, MultiLineValuesUseTheDollarEscapeAndRedirection)
{
    TExifToolParams params(1252);
    // With "<" ExifTool reads "$" as the start of a tag name or escape, so a literal one is
    // doubled. "5$" plus CRLF gives "5$$" and then "$/", hence three dollar signs in a row. CRLF
    // yields a single "$/", just as the lone line feed in the next value does.
    params.Add(fiCaption, "IPTC:Caption-Abstract", "=", QStringLiteral("Price: 5$\r\nsecond line"), true);
    params.Add(fiCaption, "XMP:Description", "=", QStringLiteral("a\nb"), true);
    params.Add(0, "execute", {}, {}, true);
    EXPECT_EQ(params.GetArgFileText(),
              Joined({"-IPTC:Caption-Abstract<Price: 5$$$/second line", "-XMP:Description<a$/b", "-execute"}));
    // The command line form quotes a value and puts a backslash before its inner quotes. An empty
    // value is written without quotes, and adding the same tag again keeps both entries.
    TExifToolParams quoted(1252);
    quoted.Add(fiCaption, "XMP:Title", "=", QStringLiteral("say \"hi\""), true);
    quoted.Add(fiCaption, "XMP:Title", "=", QString(), true);
    EXPECT_EQ(quoted.GetCommandLineText(), QByteArray(R"(-XMP:Title="say \"hi\"" -XMP:Title=)"));
}

TEST(ExifToolParams, XmpCopyBlockRunsAsItsOwnCommand)
{
    TExifToolParams empty(1252);
    // All three flags are true, yet only the 37 copy arguments appear: with nothing to separate
    // them from, neither "execute" nor a switch is added.
    empty.InsertXmpCopyArgs(true, true, true);
    ASSERT_EQ(empty.GetCount(), 37);
    EXPECT_EQ(ArgLines(empty).first(), "-XMP:all<EXIF:all\r");
    EXPECT_EQ(ArgLines(empty).last(), "-XMP-dc:Creator<EXIF:Artist");
    EXPECT_EQ(empty.IndexOfTag("execute"), -1);

    TExifToolParams params(1252);
    params.Add(fiCity, "XMP:City", "=", QStringLiteral("Bern"), true);
    params.InsertXmpCopyArgs(false, true, true);
    // The copy block takes indexes 0 to 36, then come "execute", the switches for the two true
    // flags and the earlier XMP:City at 40. The false first flag adds nothing. The count is
    // asserted first because the lines below dereference the entries.
    ASSERT_EQ(params.GetCount(), 37 + 4);
    EXPECT_EQ(params.GetParam(37)->Tag, "execute");
    EXPECT_EQ(params.GetParam(38)->Tag, "P");
    EXPECT_EQ(params.GetParam(39)->Tag, "m");
    EXPECT_EQ(params.GetParam(40)->Tag, "XMP:City");
    // The search ignores case and is satisfied with part of a tag.
    EXPECT_EQ(params.IndexOfTag("xmp:ci"), 40);
    EXPECT_EQ(params.GetParam(41), nullptr);
    EXPECT_EQ(params.GetParam(-1), nullptr);
}

TEST(ExifToolParams, EncodingErrorsShowTheFailingExcerpt)
{
    struct TCase {
        QString Value;
        QString Expected;
    };
    // The caption is taken from the program, so the expected texts do not depend on its wording.
    const QString caption = GetFieldCaption(fiCaption);
    // Each message shows the original text, then what code page 1252 makes of it, with "?" for a
    // lost character. In the third case the excerpt is the failing character plus "d" to "v", 1 +
    // 19 = 20 characters; in the second only 6 are left, so no dots follow.
    const TCase cases[] = {
        // A short line is shown whole.
        {QStringLiteral("ab\u0416defghij"), QStringLiteral("IPTC:%1: ab\u0416defghij -> ab?defghij").arg(caption)},
        // A long line from its first failing character to its end.
        {QStringLiteral("abcdefghijklmnopqrstuvwx\u0416yzABC"),
         QStringLiteral("IPTC:%1: ...\u0416yzABC -> ...?yzABC").arg(caption)},
        // Twenty characters, with dots where the line goes on.
        {QStringLiteral("abc\u0416defghijklmnopqrstuvwxyz0123"),
         QStringLiteral("IPTC:%1: ...\u0416defghijklmnopqrstuv... -> ...?defghijklmnopqrstuv...").arg(caption)},
        // Only failing lines, joined by ";".
        {QStringLiteral("\u0416\r\nfine\n\u0401x"), QStringLiteral("IPTC:%1: \u0416;\u0401x -> ?;?x").arg(caption)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        TExifToolParams params(1252);
        params.Add(fiCaption, "IPTC:Caption-Abstract", "=", c.Value, false);
        // The same value as UTF-8 is no error. It is the one entry left after
        // RemoveNotEncodable(), which shows that only the code page entry is dropped.
        params.Add(fiCaption, "XMP:Description", "=", c.Value, true);
        EXPECT_FALSE(params.AllEncodable());
        EXPECT_EQ(params.GetEncodingErrors(), c.Expected);
        params.RemoveNotEncodable();
        ASSERT_EQ(params.GetCount(), 1);
        EXPECT_TRUE(params.AllEncodable());
        EXPECT_TRUE(params.GetEncodingErrors().isEmpty());
    }
}

TEST(ImageDataLogItems, ClassifiesRunsAndRendersReports)
{
    TImageDataLogItems log;
    // Durations are fractions of a day, so 2.5 seconds are divided by the 86400 seconds of a day.
    const double twoSeconds = 2.5 / 86400;
    // An exit code of 1 makes this an error although the output is empty. The items below with
    // exit code 0 are classified by the "Warning:" and "Error:" lines in their output.
    TImageDataLogItem *failed = log.Add(QStringLiteral("/p/A.jpg"), QStringLiteral("exiftool"), twoSeconds,
                                        QString(), 1, nullptr, "-@ \"x.arg\"");
    TImageDataLogItem *warned = log.Add(QStringLiteral("/p/b.jpg"), QStringLiteral("exiftool"), twoSeconds,
                                        QStringLiteral("Warning: minor\r\n"), 0, nullptr, "cmd");
    TImageDataLogItem *both = log.Add(QStringLiteral("/p/c.jpg"), QStringLiteral("exiftool"), 0,
                                      QStringLiteral("Warning: w\nError: e"), 0, nullptr, "cmd");
    TImageDataLogItem *saved = log.Add(QStringLiteral("/p/d.jpg"), QStringLiteral("exiftool"), 0, QString(), 0,
                                       std::make_unique<TExifToolParams>(1252), "cmd");
    // The log owns the parameters by now, so they are filled through the item.
    saved->Arguments->Add(0, "P", {}, {}, true);
    saved->Arguments->Add(fiCity, "XMP:City", "=", QStringLiteral("Bern"), true);

    EXPECT_TRUE(failed->Error);
    EXPECT_TRUE(warned->Warning && !warned->Error);
    EXPECT_TRUE(both->Warning && both->Error);
    EXPECT_FALSE(saved->Warning || saved->Error);
    EXPECT_EQ(log.GetErrorCount(), 2);
    EXPECT_EQ(log.GetWarningCount(), 2);
    // An item with both a warning and an error is in both counts above but is one problem here: 2
    // + 2 - 1 = 3.
    EXPECT_EQ(log.GetProblemCount(), 3);

    // Formatted with the user's settings, as the decimal separator in the report may differ
    // between systems.
    const QString seconds = platform::DelphiFormat(QStringLiteral("%f"), {2.5}, platform::userFormatSettings());
    EXPECT_EQ(failed->GetText(), ("Error: (" + seconds + "s): /p/A.jpg\r\n  Params: exiftool -@ \"x.arg\"").toUtf8());
    EXPECT_TRUE(warned->GetText().startsWith(("Saved but warning (" + seconds + "s): /p/b.jpg\r\n  Warning: minor\r\n")
                                                 .toUtf8()));
    EXPECT_TRUE(both->GetText().startsWith("Error: "));
    EXPECT_TRUE(saved->GetText().endsWith("  Arguments: \r\n    -P\r\n    -XMP:City=Bern"));
    // The lookup ignores case in the folder as well as in the file name.
    EXPECT_EQ(log.FindByFileName(QStringLiteral("/P/a.JPG")), failed);
    EXPECT_EQ(log.FindByFileName(QStringLiteral("/p/none.jpg")), nullptr);
    EXPECT_EQ(log.GetItem(4), nullptr);
}

TEST(ImageDataLogItems, CodePageEntriesAndMerging)
{
    TImageDataLogItems log;
    // The two integers only lend distinct addresses to stand for two images. The pointers may be
    // compared but never dereferenced, as no TimageData lies behind them.
    int image = 0, other = 0;
    auto *image1 = reinterpret_cast<const TimageData *>(&image);
    auto *image2 = reinterpret_cast<const TimageData *>(&other);
    TImageDataLogItem *first = log.AddCodePageError(QStringLiteral("a.jpg"), QStringLiteral("one"), image1);
    // Entries are merged by image, not by file name: "a.xmp" belongs to the same image as "a.jpg",
    // so the existing item comes back.
    EXPECT_EQ(log.AddCodePageError(QStringLiteral("a.xmp"), QStringLiteral("two"), image1), first);
    EXPECT_EQ(first->Output, GetUiText2(288) + GetUiText(909) + QStringLiteral("\r\ntwo"));
    EXPECT_NE(log.AddCodePageError(QStringLiteral("b.jpg"), QStringLiteral("x"), image2), first);
    TImageDataLogItem *warning = log.AddCodePageWarning(QStringLiteral("c.jpg"), QStringLiteral("y"));
    EXPECT_TRUE(warning->Warning);
    EXPECT_FALSE(warning->Error);
    // The merged item counts once, the one for the second image is the other, and the warning is
    // not counted.
    EXPECT_EQ(log.GetErrorCount(), 2);

    TImageDataLogItems main;
    main.Add(QStringLiteral("z.jpg"), {}, 0, {}, 0, nullptr, {});
    main.SetDuration(1);
    // The items themselves move, in their order, behind those already there: 1 + 3 = 4, with the
    // earlier pointers now at indexes 1 and 3 and the source left empty.
    main.TakeItemsFrom(log);
    EXPECT_EQ(log.GetCount(), 0);
    ASSERT_EQ(main.GetCount(), 4);
    EXPECT_EQ(main.GetItem(1), first);
    EXPECT_EQ(main.GetItem(3), warning);
    // Clearing resets the duration too, not just the items.
    main.Clear();
    EXPECT_EQ(main.GetCount(), 0);
    EXPECT_EQ(main.GetDuration(), 0);
}
