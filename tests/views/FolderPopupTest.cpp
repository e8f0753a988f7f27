// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSelectFolderPopup.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

// Drives the folder popup and its filter model without a user. The popup is pointed at a temporary
// folder through BrowseTo, then its tree, selected path and close callback are read back. The
// filter is tested alone, on paths handed to it as text.
TEST(FolderPopup, BrowseToExpandsAndSelects)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath("one/two/three");
    ASSERT_TRUE(QDir().mkpath(deep));
    TfrmSelectFolderPopup popup;
    popup.BrowseTo(deep);
    EXPECT_EQ(popup.GetSelectedPath(), QDir::cleanPath(deep));
    const QModelIndex current = popup.Tree()->currentIndex();
    ASSERT_TRUE(current.isValid());
    // The current row is "three", so "two" and "one" above it must be open for it to show.
    EXPECT_TRUE(popup.Tree()->isExpanded(current.parent()));
    EXPECT_TRUE(popup.Tree()->isExpanded(current.parent().parent()));
}

TEST(FolderPopup, EnterAcceptsEscapeDoesNot)
{
    QTemporaryDir dir;
    struct TCase {
        Qt::Key Key;
        bool Accepted;
    };
    for (const TCase c : {TCase{Qt::Key_Return, true}, TCase{Qt::Key_Enter, true}, TCase{Qt::Key_Escape, false}}) {
        TfrmSelectFolderPopup popup;
        int closed = 0;
        // Starts as the opposite of the expected answer, so a callback that doesn't run can't
        // pass.
        bool accepted = !c.Accepted;
        popup.OnClose = [&](bool ok) {
            ++closed;
            accepted = ok;
        };
        popup.BrowseTo(dir.path());
        popup.show();
        // The key goes to the tree, not the popup, so the popup has to act on keys pressed in its
        // child.
        QTest::keyClick(popup.Tree(), c.Key);
        EXPECT_EQ(closed, 1) << c.Key;
        EXPECT_EQ(accepted, c.Accepted) << c.Key;
        EXPECT_EQ(popup.Accepted(), c.Accepted);
        EXPECT_FALSE(popup.isVisible());
        // The chosen path stays readable after closing, also after Escape.
        EXPECT_EQ(popup.GetSelectedPath(), QDir::cleanPath(dir.path()));
    }
}

TEST(FolderPopup, HidesTrashAndEmptyMounts)
{
    TFolderFilterModel filter;
    filter.SetTrashPath("/home/u/.local/share/Trash");
    filter.SetHiddenMounts({"/media/u/CARD"});
    EXPECT_TRUE(filter.IsHiddenFolder("/media/u/CARD"));
    // A trailing slash must not make a hidden mount visible.
    EXPECT_TRUE(filter.IsHiddenFolder("/media/u/CARD/"));
    EXPECT_TRUE(filter.IsHiddenFolder("/home/u/.local/share/Trash"));
    EXPECT_FALSE(filter.IsHiddenFolder("/media/u/DISK"));
    EXPECT_FALSE(filter.IsHiddenFolder("/home/u/Documents"));
    // The root is never hidden, even where it reports no size.
    EXPECT_FALSE(GetEmptyMounts().contains("/"));
}
