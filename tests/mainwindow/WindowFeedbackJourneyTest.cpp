// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells the user: where something cannot be done, its cause
// and what to do; in its title, the folder and unsaved changes; while it
// works, how far it came, with a button to stop it.
#include "WindowJourneySupport.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace windowjourney;

namespace {

class WindowMessages : public WindowJourney {};

class WindowFeedback : public WindowJourney {
protected:
    // Gives the selected images a rating, as the editor does.
    void Rate(int rating)
    {
        ASSERT_TRUE(Edits->BatchEdit([rating](TimageData &image) { image.SetItemValue(fiRating, TVariant(int32_t(rating))); }));
    }
    // The rating in the file, as ExifTool lists it (-a -G1 -s); empty when none.
    [[nodiscard]] QString RatingInFile(const QString &name) const
    {
        const platform::ProcessResult run = platform::runProcess(
            "exiftool", {"-a", "-G1", "-s", "-XMP-xmp:Rating", QFile::encodeName(Dir.filePath(name))}, {},
            {"EXIFTOOL_HOME=" + QByteArray(LODESTAMP_BINARY_DIR "/bin")});
        EXPECT_TRUE(run.started);
        const QString line = QString::fromUtf8(run.standardOutput).trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    }
    [[nodiscard]] QString FolderName() const { return QDir(Dir.path()).dirName(); }
};

} // namespace

TEST_F(WindowMessages, WhatCannotBeDoneNamesTheCauseAndTheRemedy)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    OpenFolder();
    LoadPage();
    const QString listed = Window->ListedFolder;
    const QString missing = Dir.filePath(QStringLiteral("gone"));
    const QString file = Dir.filePath(QStringLiteral("a.jpg"));
    const auto typeFolder = [this](const QString &folder) {
        return [this, folder] {
            QLineEdit *address = Files->coDirectories->lineEdit();
            address->setText(folder);
            QTest::keyClick(address, Qt::Key_Return);
        };
    };
    const auto searchOffline = [this] {
        Pane->edMapSearch->setEditText(QStringLiteral("Zermatt"));
        QTest::keyClick(Pane->edMapSearch->lineEdit(), Qt::Key_Return);
        // One key, one search.
        EXPECT_EQ(Page.Calls.filter(QStringLiteral("setDragMarkerToLocation(\"Zermatt\"")).size(), 1);
        // The page's request failed: it says so in its command element.
        Page.Set(QStringLiteral("command"), QStringLiteral("SEARCH_FAILED,offline"));
        Map.PollPage();
    };
    struct TCase {
        const char *Name;
        std::function<void()> Do;
        QString Text;
    };
    const TCase cases[] = {
        {"a typed folder that does not exist", typeFolder(missing),
         "The folder \"" + missing + "\" does not exist.\r\n\r\nIt may have been moved or renamed, or be on a disk that "
         "is not connected: check the path, or connect the disk, and try again."},
        {"a typed file", typeFolder(file),
         "\"" + file + "\" is a file, not a folder.\r\n\r\nType the folder that holds it, or choose one with the folder "
         "button."},
        {"a place search without the internet", searchOffline,
         QStringLiteral("The place \"Zermatt\" could not be looked up: the place search on the internet cannot be "
                        "reached.\r\n\r\nCheck the internet connection and the proxy in the options, then search "
                        "again. Coordinates such as \"47.37, 8.54\" are found without it.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageDialogScript answers{mrOk};
        c.Do();
        EXPECT_EQ(answers.Texts().join(QLatin1Char('|')).toStdString(), c.Text.toStdString());
        EXPECT_EQ(Window->ListedFolder, listed);
    }
    // A search the page answered asks nothing.
    TMessageDialogScript none;
    Page.Set(QStringLiteral("command"), QStringLiteral("SEARCH_FAILED,offline"));
    Map.PollPage();
    EXPECT_TRUE(none.Texts().isEmpty());
}

// The title names the listed folder after the program, as desktop programs
// do, and carries a leading "*" while images hold unsaved changes.
TEST_F(WindowFeedback, TheTitleNamesTheFolderAndMarksUnsavedChanges)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    MakeJpeg(QStringLiteral("b.jpg"));
    OpenFolder();
    const QString clean = FolderName() + QStringLiteral(" \u2014 Lodestamp");
    EXPECT_EQ(Window->windowTitle(), clean);
    SelectFiles({QStringLiteral("a.jpg")});
    Rate(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->windowTitle() == QLatin1Char('*') + clean; }))
        << Window->windowTitle().toStdString();
    // While the save runs, the percentage follows the program's name.
    QStringList busyTitles;
    QObject::connect(Window->pbFiles, &QProgressBar::valueChanged, Window.get(), [&](int value) {
        if (value > 0)
            busyTitles << Window->windowTitle();
    });
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Edits->SaveChanges(false));
    ASSERT_EQ(busyTitles.size(), 1);
    EXPECT_TRUE(busyTitles[0].endsWith(clean + QStringLiteral(" 100%"))) << busyTitles[0].toStdString();
    EXPECT_EQ(RatingInFile(QStringLiteral("a.jpg")), QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->windowTitle() == clean; })) << Window->windowTitle().toStdString();
    // Another folder, another name.
    const QString other = Dir.filePath(QStringLiteral("Holidays"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(Files->BrowseTo(other));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Holidays \u2014 Lodestamp"));
}

// A save's busy line counts the files done beside the percentage, with a
// Cancel button that does what Escape does; after a cancelled save the
// status line says how many files were saved.
TEST_F(WindowFeedback, ASaveShowsHowFarItCameAndItsCancelButtonStopsIt)
{
    const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                            QStringLiteral("d.jpg")};
    for (const QString &name : names)
        MakeJpeg(name);
    OpenFolder();
    EXPECT_TRUE(Window->btnFilesCancel->isHidden());
    SelectFiles(names);
    Rate(4);
    Edits->WorkerCount = 1;
    QStringList bars;
    bool buttonShown = false;
    QString buttonText;
    const QMetaObject::Connection watch = QObject::connect(Window->pbFiles, &QProgressBar::valueChanged, Window.get(), [&](int value) {
        if (value == 0)
            return;
        bars << Window->pbFiles->text();
        buttonShown = Window->btnFilesCancel->isVisible();
        buttonText = Window->btnFilesCancel->text();
        // The first file is saved: the user clicks Cancel.
        if (value == 1)
            Window->btnFilesCancel->click();
    });
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    EXPECT_FALSE(Edits->SaveChanges(false));
    EXPECT_EQ(bars, QStringList{QStringLiteral("Saving Changes to Images (press ESC to cancel)... 1 of 4 (25%)")});
    EXPECT_TRUE(buttonShown);
    EXPECT_EQ(buttonText, QStringLiteral("Cancel"));
    // One worker stops before its next file: the first file alone is saved.
    int saved = 0;
    for (const QString &name : names)
        saved += RatingInFile(name) == QStringLiteral("4") ? 1 : 0;
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(Edits->ChangedCount(), 3);
    EXPECT_TRUE(Window->pbFiles->isHidden());
    EXPECT_TRUE(Window->btnFilesCancel->isHidden());
    EXPECT_FALSE(Window->lblFilesStatus->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Window->lblFilesStatus->text().startsWith(QStringLiteral("Saving cancelled: 1 of 4 files saved \u2014 4 Images"));
    })) << Window->lblFilesStatus->text().toStdString();
    EXPECT_TRUE(Window->lblFilesStatus->text().endsWith(QStringLiteral("3 Changed")))
        << Window->lblFilesStatus->text().toStdString();
    // The next save finishes the rest and says nothing of the last one.
    QObject::disconnect(watch);
    ASSERT_TRUE(Edits->SaveChanges(false));
    for (const QString &name : names)
        EXPECT_EQ(RatingInFile(name), QStringLiteral("4")) << name.toStdString();
    EXPECT_FALSE(Window->lblFilesStatus->text().contains(QStringLiteral("cancelled")));
}
