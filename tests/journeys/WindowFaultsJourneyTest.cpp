// SPDX-License-Identifier: GPL-3.0-or-later
// What a photographer meets in the window after the common commands: a batch
// selection that outlives its save, the map after a GPS sync, track files of
// other writers, the update check from the menu, the toolbar's buttons and a
// rename that takes the companions of a file along.
#include "JourneySupport.h"
#include "mainwindow/SyncGpsScript.h"

#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>

#include <algorithm>
#include <string_view>

using journeys::Journey;

namespace {

// The rows selected in the file list.
int SelectedFileCount(TFilePane &files)
{
    int count = 0;
    for (const QModelIndex &index : files.Selection()->selectedRows())
        count += files.Model()->IsFileRow(index.row());
    return count;
}

} // namespace

// A batch of photos stays selected after its save, whether the save was
// stopped by Escape, ran through or had nothing left to write.
TEST_F(Journey, ASaveKeepsTheSelectedBatch)
{
    Photo("p00.jpg");
    const auto name = [](int i) { return QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 1; i < 40; ++i)
        ASSERT_TRUE(QFile::copy(QDir(Photos()).filePath(name(0)), QDir(Photos()).filePath(name(i))));
    WriteConfig();
    Start();
    LoadFakePage();
    QStringList batch;
    for (int i = 5; i < 35; ++i)
        batch << QDir(Photos()).filePath(name(i));
    Files->SelectFilesByPath(batch);
    Files->Selection()->setCurrentIndex(Files->Model()->index(Row(name(20)), 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(SelectedFileCount(*Files), 30);
    TEditCommands &edits = *Window->Edits;
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
    Map->PollPage();
    ASSERT_EQ(edits.ChangedCount(), 30);
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    QAction *escape = Window->Action("acCancel");
    ASSERT_NE(escape, nullptr);
    for (const char *run : {"stopped", "whole", "nothing left"}) {
        SCOPED_TRACE(run);
        // Escape pressed while the first images are written.
        if (run == std::string_view("stopped"))
            QMetaObject::invokeMethod(escape, &QAction::trigger, Qt::QueuedConnection);
        Window->Action("acSaveChanges")->trigger();
        if (run != std::string_view("stopped"))
            EXPECT_EQ(edits.ChangedCount(), 0);
        EXPECT_EQ(SelectedFileCount(*Files), 30);
        EXPECT_EQ(Files->Selection()->currentIndex().row(), Row(name(20)));
    }
    const auto saved = ReadBack(Photos(), {"GPSLatitude"});
    EXPECT_NEAR(saved.at("p05.jpg").value("GPSLatitude").toDouble(), 46.25, 1e-6);
    EXPECT_FALSE(saved.at("p04.jpg").contains("GPSLatitude"));
}
