// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SavePipeline.h"
#include "dialogs/SaveReportModel.h"
#include "dialogs/ufrmSaveReport.h"
#include "imagedata/ImageDataLogItems.h"
#include "platform/DateTime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// One row of the table: what goes into QuerySaveChanges, then what must come out. The rows are
// filled by position, so a new field or another order here shifts the meaning of each row.
struct TQueryCase {
    const char *Name;
    bool Flag;
    int Changed;
    // Must reach the Ask hook unchanged.
    bool OfferNo;
    // Decides what Yes does: true hands the save to PostSave, false runs SaveNow at once.
    bool Defer;
    TSaveAnswer Answer;
    // What the SaveNow hook returns. It matters only in the rows that answer Yes without
    // deferring.
    bool SaveResult;
    // expected
    bool Result;
    // The flag is passed by reference. Cancel is the one answer that leaves it set, so the
    // question can come up again; the other rows end with it clear.
    bool FlagAfter;
    bool Asked;
    bool Posted;
    bool Saved;
};

} // namespace

TEST(QuerySaveChanges, AnswersTable)
{
    // The row "yes deferred posts", for example, has the flag set, 2 changed images and the answer
    // Yes with Defer true. The save is posted, SaveNow is not called, and the result is false
    // because the caller can't go on yet, even though SaveResult is true.
    const TQueryCase cases[] = {
        {"flag clear", false, 5, true, true, TSaveAnswer::Yes, true, true, false, false, false, false},
        {"nothing changed", true, 0, true, true, TSaveAnswer::Yes, true, true, false, false, false, false},
        {"cancel keeps flag", true, 2, true, true, TSaveAnswer::Cancel, true, false, true, true, false, false},
        {"no goes on", true, 2, true, false, TSaveAnswer::No, true, true, false, true, false, false},
        {"yes deferred posts", true, 2, true, true, TSaveAnswer::Yes, true, false, false, true, true, false},
        {"yes now, clean", true, 2, true, false, TSaveAnswer::Yes, true, true, false, true, false, true},
        {"yes now, left changed", true, 2, false, false, TSaveAnswer::Yes, false, false, false, true, false, true},
    };
    for (const TQueryCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A copy, since the call writes to it and the table is const.
        bool flag = c.Flag;
        bool asked = false, posted = false, saved = false, shown = false, offeredNo = false;
        // The hooks capture this round's locals by reference, so they are built anew for each case
        // and must not outlive it.
        TQuerySaveHooks hooks;
        hooks.ShowChangedAndUnchanged = [&] { shown = true; };
        hooks.Ask = [&](bool offerNo) {
            asked = true;
            offeredNo = offerNo;
            return c.Answer;
        };
        hooks.PostSave = [&] { posted = true; };
        hooks.SaveNow = [&] {
            saved = true;
            return c.SaveResult;
        };
        EXPECT_EQ(QuerySaveChanges(flag, c.Changed, c.OfferNo, c.Defer, hooks), c.Result);
        EXPECT_EQ(flag, c.FlagAfter);
        EXPECT_EQ(asked, c.Asked);
        // The view of changed and unchanged images is expected exactly when the question is asked,
        // so it has no column of its own.
        EXPECT_EQ(shown, c.Asked);
        EXPECT_EQ(posted, c.Posted);
        EXPECT_EQ(saved, c.Saved);
        // Without a question offeredNo keeps its initial false, which would say nothing about
        // OfferNo.
        if (asked)
            EXPECT_EQ(offeredNo, c.OfferNo);
    }
}

namespace {

// A save keeps each entry's time as the difference of two clock readings,
// a fraction of a day: half a second here.
const TDateTime HalfASecond = platform::EncodeTime(0, 0, 0, 500);

// Builds a log with one entry per output text, all with the same duration. A text that starts with
// "Error" is logged with 1 and any other, warnings included, with 0. The last argument turns up
// later in the command line and in the Params lines.
TImageDataLogItems MakeLog(std::initializer_list<const char *> outputs, TDateTime duration = HalfASecond)
{
    TImageDataLogItems log;
    int i = 0;
    for (const char *output : outputs) {
        const QString text = QString::fromUtf8(output);
        // Counting starts at 1, so the second output belongs to IMG_2.JPG. The tests below rely on
        // these names.
        log.Add(QStringLiteral("/photos/trip/IMG_%1.JPG").arg(++i), QStringLiteral("/usr/bin/exiftool"), duration,
                text, text.startsWith(QLatin1String("Error")) ? 1 : 0, nullptr, "-overwrite_original");
    }
    return log;
}

} // namespace

TEST(SavePipeline, AfterSaveStepOnlyAfterACleanRun)
{
    // Empty output stands for a file saved without complaint.
    const TImageDataLogItems clean = MakeLog({"", ""});
    const TImageDataLogItems warned = MakeLog({"", "Warning: minor"});
    // The step survives only here: no warning in the log and false as second argument. The next
    // two lines break one condition each, and a single warning is enough to lose the step.
    EXPECT_EQ(ResolveAfterSaveStep(TAfterSaveStep::CloseWindow, false, clean), TAfterSaveStep::CloseWindow);
    EXPECT_EQ(ResolveAfterSaveStep(TAfterSaveStep::OpenFolder, true, clean), TAfterSaveStep::None);
    EXPECT_EQ(ResolveAfterSaveStep(TAfterSaveStep::CloseWindow, false, warned), TAfterSaveStep::None);
    EXPECT_FALSE(ShouldShowSaveReport(clean));
    EXPECT_TRUE(ShouldShowSaveReport(warned));
}

TEST(SaveReportModel, OneWarningOfThree)
{
    TImageDataLogItems log = MakeLog({"", "Warning: odd maker notes", ""});
    // The run has its own duration of 1.5 s, which is not the sum of the entries at 0.5 s each.
    log.SetDuration(platform::EncodeTime(0, 0, 1, 500));
    TSaveReportModel model(&log);
    EXPECT_TRUE(model.GetMessage().startsWith(QStringLiteral("ExifTool reported errors/warnings on 1 of 3 images.")));
    EXPECT_EQ(model.GetIcon(), TSaveReportModel::TIcon::Information);
    EXPECT_EQ(model.GetRowCount(), 3);

    // From here on row numbers count the listed rows, so row 0 is the second image of the log.
    model.SetFilterErrorsAndWarnings(true);
    ASSERT_EQ(model.GetRowCount(), 1);
    EXPECT_TRUE(model.GetRowText(0).startsWith(QStringLiteral("Warning (")));
    EXPECT_TRUE(model.GetRowText(0).endsWith(QStringLiteral("IMG_2.JPG")));
    EXPECT_FALSE(model.IsErrorRow(0));
    // Under the filter the total stays that of the whole run, 1.5 s, while the number of images
    // and the mean cover the one listed row. FormatSeconds builds the expected numbers too, so the
    // check holds under any locale.
    const QString expected = QStringLiteral("%1 seconds for 1 images (%2 seconds per image)")
                                 .arg(TSaveReportModel::FormatSeconds(1.5), TSaveReportModel::FormatSeconds(0.5));
    EXPECT_EQ(model.GetStatistics(), expected);
    EXPECT_EQ(model.GetCommandLine(0), QStringLiteral("/usr/bin/exiftool -overwrite_original"));
    EXPECT_EQ(model.GetOutput(0), QStringLiteral("Warning: odd maker notes"));
}

// The times of the rows, the run and the mean are the log's day fractions
// shown as seconds, an hour and more included.
TEST(SaveReportModel, DurationsAreShownInSeconds)
{
    // In the second case the run takes 1 min 3.12 s, which must read 63.12 and not start again at
    // the minute. Both entries last 40 ms, so the mean is 0.04. In the third, 2 h 0 min 1 s gives
    // 7200 + 1 = 7201 seconds.
    const struct {
        TDateTime Entry, Run;
        const char *Row, *Statistics;
    } cases[] = {
        {platform::EncodeTime(0, 0, 2, 250), platform::EncodeTime(0, 0, 5, 0), "2.25",
         "5.00 seconds for 2 images (2.25 seconds per image)"},
        {platform::EncodeTime(0, 0, 0, 40), platform::EncodeTime(0, 1, 3, 120), "0.04",
         "63.12 seconds for 2 images (0.04 seconds per image)"},
        {platform::EncodeTime(1, 0, 0, 0), platform::EncodeTime(2, 0, 1, 0), "3600.00",
         "7201.00 seconds for 2 images (3600.00 seconds per image)"},
    };
    // A default-constructed QLocale is the current default, kept here to be put back at the end.
    // The expected texts are written with a decimal point, hence the C locale in between.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Row);
        // The clean first entry serves the copied text, which begins with "Saved", and the failed
        // second one the row text.
        TImageDataLogItems log = MakeLog({"", "Error: read-only"}, c.Entry);
        log.SetDuration(c.Run);
        const TSaveReportModel model(&log);
        EXPECT_EQ(model.GetRowText(1), QStringLiteral("Error (%1s): /photos/trip/IMG_2.JPG").arg(c.Row));
        EXPECT_EQ(model.GetStatistics(), QLatin1String(c.Statistics));
        EXPECT_TRUE(model.GetCopyAllText().startsWith(QStringLiteral("Saved (%1s): ").arg(c.Row)));
    }
    // Reached even when a check fails, because EXPECT goes on; an ASSERT in the loop would leave
    // the C locale set for later tests.
    QLocale::setDefault(previous);
}

TEST(SaveReportModel, AnErrorShowsTheWarningIcon)
{
    const TImageDataLogItems log = MakeLog({"", "Error: read-only"});
    const TSaveReportModel model(&log);
    // A log with warnings alone shows the Information icon; one error raises it to Warning.
    EXPECT_EQ(model.GetIcon(), TSaveReportModel::TIcon::Warning);
    EXPECT_TRUE(model.IsErrorRow(1));
    EXPECT_TRUE(model.GetRowText(1).startsWith(QStringLiteral("Error (")));
}

TEST(SaveReportModel, EmptyLog)
{
    const TImageDataLogItems log;
    const TSaveReportModel model(&log);
    EXPECT_EQ(model.GetMessage(), QStringLiteral("The following 0 images has been successfully saved:"));
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_TRUE(model.GetStatistics().isEmpty());
    // Row 0 doesn't exist here, so asking for it must give an empty text.
    EXPECT_TRUE(model.GetCommandLine(0).isEmpty());
    EXPECT_TRUE(model.GetOutput(0).isEmpty());
    EXPECT_TRUE(model.GetCopyAllText().isEmpty());
}

// Copy takes the listed rows only, each with its own flags, and the full path
// even where the list shows it shortened; multi-line output stays indented.
TEST(SaveReportModel, CopyTexts)
{
    // The error output mixes \r\n with a bare \n and ends in a line break. The copy must bring
    // both to \r\n and add no blank line for the last one.
    const TImageDataLogItems log = MakeLog({"", "Error: one\r\nError: two\n", "Warning: w"});
    TSaveReportModel model(&log);
    // Drops the clean IMG_1.JPG, leaving IMG_2.JPG as row 0 and IMG_3.JPG as row 1.
    model.SetFilterErrorsAndWarnings(true);
    // The function passed in shortens the path for display only; the copied text below still has
    // the full path.
    EXPECT_EQ(model.GetRowText(0, [](const QString &) { return QStringLiteral(".../IMG_2.JPG"); }),
              QStringLiteral("Error (%1s): .../IMG_2.JPG").arg(TSaveReportModel::FormatSeconds(0.5)));
    const QString s = TSaveReportModel::FormatSeconds(0.5);
    // A blank line stands between two entries but not after the last.
    const QString expected = QStringLiteral("Error: (%1s): /photos/trip/IMG_2.JPG\r\n"
                                            "  Error: one\r\n  Error: two\r\n"
                                            "  Params: /usr/bin/exiftool -overwrite_original\r\n"
                                            "\r\n"
                                            "Saved but warning (%1s): /photos/trip/IMG_3.JPG\r\n"
                                            "  Warning: w\r\n"
                                            "  Params: /usr/bin/exiftool -overwrite_original\r\n")
                                 .arg(s);
    EXPECT_EQ(model.GetCopyAllText(), expected);
    // Row 1 copied alone equals the end of the full text, from its second entry on, with no blank
    // line in front.
    EXPECT_EQ(model.GetCopyText({1}), expected.mid(expected.indexOf(QStringLiteral("Saved but"))));
}

TEST(SaveReportForm, FilterAndCopyAll)
{
    // Declared before the form, which gets its address and so must not outlive it.
    const TImageDataLogItems log = MakeLog({"", "Warning: w", ""});
    TfrmSaveReport form(nullptr, &log);
    auto *list = form.findChild<QListWidget *>(QStringLiteral("lbFiles"));
    // The list is found by its object name, and a null result must stop the test before it is
    // used.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    form.SetFilterErrorsAndWarnings(true);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(form.acCopyAllToClipboard->isEnabled());
    form.acCopyAllToClipboard->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), form.GetModel().GetCopyAllText());
    // Without this, two empty texts would also pass the comparison above.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("IMG_2.JPG")));

    // With nothing to copy, both actions start disabled.
    const TImageDataLogItems empty;
    TfrmSaveReport none(nullptr, &empty);
    EXPECT_FALSE(none.acCopyFileToClipboard->isEnabled());
    EXPECT_FALSE(none.acCopyAllToClipboard->isEnabled());
}
