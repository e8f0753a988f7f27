// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmIptCodepageSaveWarning.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataTestSupport.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/EditCommandsIptc.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/CodePages.h"
#include "settings/SettingsRules.h"

#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// Builds a record through MakeReadRecord, setting its name and IPTC code page in the callback.
std::unique_ptr<TimageData> Record(const QString &path, int codePage)
{
    return imagedatatest::MakeReadRecord([&](TimageData &record) {
        record.SetFileName(path);
        record.SetIptcCodePage(codePage);
    });
}

// Flattens the menu to its captions, with "-" for a separator, so that a test can search for
// positions by text.
QStringList Captions(const std::vector<TIptcMenuEntry> &menu)
{
    QStringList result;
    for (const TIptcMenuEntry &entry : menu)
        result << (entry.Kind == TIptcMenuEntry::TKind::Separator ? QStringLiteral("-") : entry.Caption);
    return result;
}

// The runner is static and its lambda captures locals of the test, so the destructor clears it
// even when an ASSERT leaves the test early.
struct TIptcDialogScript {
    explicit TIptcDialogScript(std::function<int(QDialog &)> runner) { TfrmLodestampMain::DialogRunner = std::move(runner); }
    ~TIptcDialogScript() { TfrmLodestampMain::DialogRunner = nullptr; }
};

// A dry save that finds a problem unless the record has the page that fits.
void FitsOnly(int codePage, TimageData &image, TImageDataLogItems &log)
{
    // The record goes into the log entry as well: the warning dialog is given only the log, yet
    // has to change the record's page.
    if (image.GetIptcCodePage() != codePage)
        log.AddCodePageError(image.GetFileName(), QStringLiteral("City: Łódź"), &image);
}

} // namespace

TEST(IptcCodingMenu, RecentSectionOnlyFromTwoPagesOn)
{
    const TCodePages pages({{1252, "1252  (ANSI - Latin I)"}, {1250, "1250  (ANSI - Central Europe)"},
                            {850, "850   (OEM - Multilingual Latin I)"}});
    // A single recent page gets no section of its own, so the menu begins with the separator and
    // the system default follows at 1. With two pages they take 0 and 1, and the separator moves
    // to 2.
    const std::vector<TIptcMenuEntry> one = BuildIptcCodingMenuModel(pages, {1250}, 1250, 1252);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0].Kind, TIptcMenuEntry::TKind::Separator);
    EXPECT_TRUE(one[1].Caption.startsWith(QStringLiteral("Sytem Default (")));
    EXPECT_EQ(one[1].CodePage, 1252);

    const std::vector<TIptcMenuEntry> two = BuildIptcCodingMenuModel(pages, {1250, 850}, 1250, 1252);
    EXPECT_EQ(two[0].CodePage, 1250);
    EXPECT_TRUE(two[0].Checked);
    EXPECT_EQ(two[1].CodePage, 850);
    EXPECT_EQ(two[2].Kind, TIptcMenuEntry::TKind::Separator);
    // The common pages the system knows (65001 and 852 are missing here),
    // then a submenu per group.
    const QStringList captions = Captions(one);
    // The search starts at 2 to pass over the separator at 0 and finds the one that ends the
    // section of the system default; the entry after it is the first common page.
    const qsizetype common = captions.indexOf(QStringLiteral("-"), 2) + 1;
    EXPECT_EQ(one[size_t(common)].CodePage, 1252);
    // The order 1252, 850, 1250 differs from the order in which the pages were given above, so it
    // is the menu that sets it.
    EXPECT_EQ(one[size_t(common + 1)].CodePage, 850);
    EXPECT_EQ(one[size_t(common + 2)].CodePage, 1250);
    EXPECT_EQ(one[size_t(common + 3)].Kind, TIptcMenuEntry::TKind::Separator);
    EXPECT_EQ(one.back().Kind, TIptcMenuEntry::TKind::Submenu);
}

TEST(IptcSaveWarning, CancelRestoresEveryPageIgnoreKeepsSolvedOnes)
{
    auto first = Record(QStringLiteral("/p/a.jpg"), 1252);
    auto second = Record(QStringLiteral("/p/b.jpg"), 1252);
    for (const int result : {int(mrCancel), int(mrIgnore)}) {
        SCOPED_TRACE(result);
        TImageDataLogItems log;
        // Both records have 1252 and the check wants 1250, so each adds a problem and the dialog
        // lists two files.
        FitsOnly(1250, *first, log);
        FitsOnly(1250, *second, log);
        TfrmIptCodepageSaveWarning warning(nullptr, nullptr, &log);
        // Judges a record again after a new page is assigned: row 0 gets 1250 and is solved, row 1
        // gets 1251 and is not.
        warning.Simulate = [](TimageData &image, TImageDataLogItems &into) { FitsOnly(1250, image, into); };
        ASSERT_EQ(warning.liFiles->count(), 2);
        warning.AssignCodePage(1250, {0});
        warning.AssignCodePage(1251, {1});
        EXPECT_TRUE(warning.IsSolved(0));
        EXPECT_FALSE(warning.IsSolved(1));
        EXPECT_EQ(first->GetIptcCodePage(), 1250);
        warning.RestoreCodePages(result);
        // Cancel takes both records back to 1252. Ignore leaves the first at 1250, while the
        // second, still unsolved, goes from 1251 back to 1252.
        EXPECT_EQ(first->GetIptcCodePage(), result == mrCancel ? 1252 : 1250);
        EXPECT_EQ(second->GetIptcCodePage(), 1252);
        // Both rounds share the records, and after Ignore the first still has 1250; setting it
        // back keeps the rounds independent of their order.
        first->SetIptcCodePage(1252);
    }
}

TEST(IptcSaveCheck, DialogOnlyWithProblemsAndCancelEndsTheSave)
{
    TfrmLodestampMain window;
    TEditCommands &edits = *window.Edits;
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    // Only a pointer is handed over, so the vector has to live as long as the commands use it.
    edits.FormatOptions = &formats;
    auto image = Record(QStringLiteral("/p/a.jpg"), 1252);
    image->SetItemValue(fiCity, QStringLiteral("Łódź"));
    edits.AllImages = [&] { return std::vector<TimageData *>{image.get()}; };
    int saves = 0;
    edits.SaveFunction = [&](TimageData &, TImageDataLogItems &, TExifToolSession &) { return ++saves, true; };
    edits.ReloadSavedImage = [](TimageData *) {};
    int dialogs = 0;
    TIptcDialogScript script([&](QDialog &dialog) {
        ++dialogs;
        EXPECT_NE(dynamic_cast<TfrmIptCodepageSaveWarning *>(&dialog), nullptr);
        return int(mrCancel);
    });
    // First a dry save that finds nothing: the check answers OK without a dialog.
    edits.Simulate = [](TimageData &, TImageDataLogItems &) {};
    EXPECT_EQ(edits.CheckIptcCodePagesBeforeSave(), mrOk);
    EXPECT_EQ(dialogs, 0);
    // Now the record's 1252 does not fit, so the dialog opens once, and its Cancel ends the run
    // before the save function is called.
    edits.Simulate = [](TimageData &i, TImageDataLogItems &log) { FitsOnly(1250, i, log); };
    EXPECT_FALSE(edits.SaveChanges(false));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(saves, 0);
}

