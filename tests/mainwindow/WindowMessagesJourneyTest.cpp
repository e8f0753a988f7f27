// SPDX-License-Identifier: GPL-3.0-or-later
// The window's words to the user where something cannot be done: each names
// its cause and what the user can do.
#include "WindowJourneySupport.h"

#include "foundation/ui/MessageDialog.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace windowjourney;

namespace {

// Adds nothing to the fixture; GoogleTest takes the suite's name from the class.
class WindowMessages : public WindowJourney {};

} // namespace

TEST_F(WindowMessages, WhatCannotBeDoneNamesTheCauseAndTheRemedy)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    OpenFolder();
    LoadPage();
    // Kept to compare after each case: a refused entry must leave the listing where it was.
    const QString listed = Window->ListedFolder;
    // Never created, so this path fails as missing, while the next one exists but is a file.
    const QString missing = Dir.filePath(QStringLiteral("gone"));
    const QString file = Dir.filePath(QStringLiteral("a.jpg"));
    // Returns the action instead of running it, so the table can hold it. The path is captured by
    // value because the closure outlives this call's reference parameter.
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
        // Polling here has the failure handled before the action returns, while the loop's message
        // script still exists.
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
        // Set up before the action so that its message finds an answer, and made anew for each
        // case so that texts don't carry over.
        TMessageDialogScript answers{mrOk};
        c.Do();
        // Joining the texts also checks the count: a second message would add "|" and its text,
        // and no message would give an empty string.
        EXPECT_EQ(answers.Texts().join(QLatin1Char('|')).toStdString(), c.Text.toStdString());
        EXPECT_EQ(Window->ListedFolder, listed);
    }
    // A search the page answered asks nothing.
    TMessageDialogScript none;
    // The last case's search already had its failure reported. The same command again, with no new
    // search between, must stay silent, so this step depends on that case running first.
    Page.Set(QStringLiteral("command"), QStringLiteral("SEARCH_FAILED,offline"));
    Map.PollPage();
    EXPECT_TRUE(none.Texts().isEmpty());
}
