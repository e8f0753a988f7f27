// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSyncFiles.h"

#include "TestSettings.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageDataLogItems.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Gives the tests a temporary folder and settings from TestSettings, plus a log that the dialogs
// write to by reference. Images are empty files made by Touch and turned into records by Read,
// whose contents come from the read function set in the constructor, so no real picture is needed.
struct SyncDialogs : ::testing::Test, testsupport::TestSettings {
    TImageDataLogItems Log;

    SyncDialogs()
    {
        // Records read by name only: every file holds the same (empty) data
        // apart from the city of the source.
        SetImageDataReadFunction([](TimageData &record) {
            // The suffix match gives a city to any path ending this way, such as
            // photos/source/IMG_1.CR2, but not to source/IMG_2.CR2.
            if (record.GetFileName().endsWith("source/IMG_1.CR2"))
                record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
            return true;
        });
    }
    // The read function is set outside the fixture and would outlive it, so it is taken out again
    // before the next test runs.
    ~SyncDialogs() override { SetImageDataReadFunction(nullptr); }
    // Creates missing parent folders first, because QFile::open does not. A failed ASSERT in this
    // helper leaves the helper but not the test that called it.
    void Touch(const QString &relative)
    {
        QDir().mkpath(QFileInfo(Dir.filePath(relative)).absolutePath());
        QFile file(Dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The caller owns the record. The dialogs receive raw pointers to it, so it has to live longer
    // than they do.
    std::unique_ptr<TimageData> Read(const QString &relative)
    {
        auto record = std::make_unique<TimageData>();
        record->SetFileName(Dir.filePath(relative));
        record->Refresh(false);
        return record;
    }
};

} // namespace

// One dialog is confirmed twice. The first time the second dialog is cancelled and the settings
// must be unchanged; the second time it is accepted and they must be written.
TEST_F(SyncDialogs, SettingsAndRecentFoldersAreStoredOnlyAfterTheSecondDialogsOk)
{
    Touch("source/IMG_1.CR2");
    // Of the three targets just this one pairs with IMG_1.CR2: names match without regard to case,
    // .jpeg is outside the searched pattern, and IMG_1a has an extra letter.
    Touch("targets/img_1.jpg");
    Touch("targets/img_1.jpeg");
    Touch("targets/IMG_1a.jpg");
    auto source = Read("source/IMG_1.CR2");
    // The folder and format have to be set before the dialog is built, since it takes its starting
    // state from the settings.
    Settings->FileSyncDirectory = Dir.filePath("targets");
    Settings->FileSyncFileFormats = sfJpeg;
    TfrmSyncFiles1 dialog(nullptr, {source.get()}, {}, *Settings, Log);
    ASSERT_EQ(dialog.SelectedFolder(), Dir.filePath("targets"));
    EXPECT_EQ(dialog.coFileFormats->currentIndex(), sfJpeg);
    EXPECT_EQ(dialog.coFileFormats->itemText(sfJpeg), Settings->GetFileFormat(0)->GetDescription() + " (*.jpg)");
    dialog.cbtnIncludeSubdirectories->setChecked(false);

    QStringList offered;
    int answer = QDialog::Rejected;
    // Takes the place of running the second dialog. It captures answer by reference, so changing
    // the variable later changes what the next click on OK gets back.
    dialog.RunCopyDialog = [&](TfrmSyncFiles1 &self) {
        for (const auto &pair : self.Pairs())
            offered << QFileInfo(pair->Target->GetFileName()).fileName();
        return answer;
    };
    dialog.btnOkClick();
    // The list is not cleared between clicks and the second click appends to it, so it is compared
    // here, after the first.
    EXPECT_EQ(offered, (QStringList{"img_1.jpg"})) << "JPEG searches \"*.jpg\" only";
    EXPECT_TRUE(Settings->FileSyncRecentFolders.isEmpty());
    EXPECT_TRUE(Settings->FileSyncIncludeSubDirs) << "Cancel in the second dialog stores nothing";

    answer = QDialog::Accepted;
    dialog.rbtnCompareByTakenDate->setChecked(true);
    // Setting the radio button from code has to update the dependent check box just as a user's
    // click would.
    EXPECT_FALSE(dialog.cbtnSameTakenDateOnly->isEnabled()) << "the radio buttons update the states";
    dialog.btnOkClick();
    EXPECT_EQ(Settings->FileSyncRecentFolders, (QStringList{Dir.filePath("targets")}));
    EXPECT_FALSE(Settings->FileSyncIncludeSubDirs);
    EXPECT_EQ(Settings->FileSyncCompareType, 1);

    // Picking a recent folder moves the tree there.
    TfrmSyncFiles1 again(nullptr, {source.get()}, {}, *Settings, Log);
    ASSERT_GE(again.coMRUDirectories->count(), 1);
    // Moves away from the stored folder first; otherwise the jump back below would change nothing
    // and prove nothing.
    again.SelectFolder(Dir.filePath("source"));
    EXPECT_EQ(again.coMRUDirectories->currentText(), QDir::toNativeSeparators(Dir.filePath("source")));
    // The box shows paths with native separators but keeps the plain Qt path as item data, so the
    // lookup goes by data and not by text.
    const int stored = again.coMRUDirectories->findData(Dir.filePath("targets"));
    ASSERT_GE(stored, 0);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand.
    emit again.coMRUDirectories->activated(stored);
    EXPECT_EQ(again.SelectedFolder(), Dir.filePath("targets"));
}

TEST_F(SyncDialogs, NothingFoundAsksToTryAgain)
{
    Touch("source/IMG_1.CR2");
    // The folder exists but holds no files, so the search runs and comes back without a pair.
    QDir().mkpath(Dir.filePath("empty"));
    auto source = Read("source/IMG_1.CR2");
    Settings->FileSyncDirectory = Dir.filePath("empty");
    TfrmSyncFiles1 dialog(nullptr, {source.get()}, {}, *Settings, Log);
    // Answers the message boxes in this order, Yes to the first and No to the second. It must
    // exist before the first click, or a real box would wait for a user.
    TMessageDialogScript script{mrYes, mrNo};
    dialog.btnOkClick();
    // A result of 0 means that the dialog has not been closed yet; No then ends it with 1.
    EXPECT_EQ(dialog.result(), 0) << "Yes keeps the dialog open";
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), 1);
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[0].startsWith("No images have been found for Synchronization."));
}

TEST_F(SyncDialogs, SelectingSourcesSelectsTheirTargetsAndBack)
{
    for (const char *name : {"source/IMG_1.CR2", "source/IMG_2.CR2", "t/IMG_1.jpg", "t/IMG_2.jpg", "u/IMG_1.jpg"})
        Touch(QLatin1String(name));
    // Replaces the fixture's function, which would give a city to IMG_1 alone. It has to be set
    // before the sources are read below.
    SetImageDataReadFunction([](TimageData &record) {
        if (record.GetFileName().contains("source/"))
            record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        return true;
    });
    auto one = Read("source/IMG_1.CR2");
    auto two = Read("source/IMG_2.CR2");
    TSyncPairs pairs;
    // Target rows 0 and 2 belong to the first source and row 1 to the second, so one source has
    // several targets and the mapping is tested in both directions.
    for (const auto &[path, source] : {std::pair{"t/IMG_1.jpg", one.get()}, std::pair{"t/IMG_2.jpg", two.get()},
                                       std::pair{"u/IMG_1.jpg", one.get()}})
        pairs.push_back(std::make_unique<TSyncFileInfo>(Dir.filePath(QLatin1String(path)), source));
    TfrmSyncFiles2 dialog(nullptr, {one.get(), two.get()}, pairs, {}, *Settings, Log);
    // Collects the rows from top to bottom, so the comparison does not depend on the order in
    // which they were selected.
    const auto selected = [](QListWidget *list) {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                rows << i;
        return rows;
    };
    EXPECT_EQ(selected(dialog.lbTargetFiles), (QList<int>{0, 2})) << "the first source is selected at the start";
    dialog.lbSourceFiles->selectAll();
    // Changing the selection from code makes no click, so the handler is called directly.
    dialog.lbSourceFilesClick();
    EXPECT_EQ(selected(dialog.lbTargetFiles), (QList<int>{0, 1, 2}));
    dialog.lbTargetFiles->clearSelection();
    dialog.lbTargetFiles->item(1)->setSelected(true);
    dialog.lbTargetFilesClick();
    EXPECT_EQ(selected(dialog.lbSourceFiles), (QList<int>{1}));
    EXPECT_TRUE(dialog.btnSyncSelectedFiles->isEnabled());
    EXPECT_EQ(dialog.lbTargetFiles->item(0)->foreground().color(), QColor(Qt::red));
}

// Without a stored folder that still exists the tree opens on the folder of
// the images, unfolded down to it; Escape closes the dialog as Cancel does.
TEST_F(SyncDialogs, OpensOnTheImagesFolderAndEscapeCancels)
{
    Touch("photos/source/IMG_1.CR2");
    auto source = Read("photos/source/IMG_1.CR2");
    // This folder is never created, which forces the dialog to fall back to the folder of the
    // images.
    Settings->FileSyncDirectory = Dir.filePath("gone");
    TfrmSyncFiles1 dialog(nullptr, {source.get()}, {}, *Settings, Log);
    dialog.show();
    EXPECT_EQ(dialog.SelectedFolder(), Dir.filePath("photos/source"));
    const QModelIndex current = dialog.tvDirectories->currentIndex();
    ASSERT_TRUE(current.isValid());
    // Climbs from the selected folder's parent to the top, where parent() gives an invalid index.
    // The selected folder itself need not be unfolded.
    for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent())
        EXPECT_TRUE(dialog.tvDirectories->isExpanded(parent)) << parent.data().toString().toStdString();
    for (QWidget *focus : std::initializer_list<QWidget *>{dialog.tvDirectories, dialog.coMRUDirectories}) {
        // The Escape of the previous pass has hidden the dialog, so it is shown again for each
        // widget.
        dialog.show();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << focus->objectName().toStdString();
        // QDialog's own reject would give 0, so 2 shows that Escape goes through the dialog's
        // Cancel result.
        EXPECT_EQ(dialog.result(), 2);
    }
}
