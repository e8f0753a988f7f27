// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmRenameResult.h"
#include "imagedata/ImageData.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// "folder: old>new" per row, groups in order.
QStringList Rows(const TfrmRenameResult &form)
{
    // Two levels are walked: a top-level item is a folder group, and its children are the files,
    // with the old name in column 0 and the new one in column 1. A group without children adds
    // nothing.
    QStringList rows;
    const QTreeWidget *list = form.EasyListview1;
    for (int g = 0; g < list->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = list->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r)
            rows << group->text(0) + QStringLiteral(": ") + group->child(r)->text(0) + QLatin1Char('>')
                        + group->child(r)->text(1);
    }
    return rows;
}

} // namespace

TEST(RenameResult, FolderGroupsAndErrorMode)
{
    // Owns the objects, while images holds plain pointers to them. Both are declared before the
    // form so that they outlive it.
    std::vector<std::unique_ptr<TimageData>> owned;
    std::vector<TimageData *> images;
    // The two /a files stand apart on purpose, so that grouping by folder gives another order than
    // the input.
    for (const char *path : {"/a/1.jpg", "/b/2.jpg", "/a/3.jpg"}) {
        owned.push_back(std::make_unique<TimageData>());
        owned.back()->SetFileName(QString::fromLatin1(path));
        images.push_back(owned.back().get());
    }
    const QStringList names{QStringLiteral("/a/x.jpg"), QStringLiteral("/b/2.jpg"), QStringLiteral("/a/y.jpg")};
    // Runs parallel to images and names. The two zeros are the rows that count as failed below.
    const std::vector<int> outcomes{1, 0, 0};
    TfrmRenameResult form(nullptr, images, names, &outcomes);
    // Groups in order of first appearance; every row in the preview.
    EXPECT_EQ(Rows(form), (QStringList{"/a: 1.jpg>x.jpg", "/a: 3.jpg>y.jpg", "/b: 2.jpg>2.jpg"}));
    EXPECT_FALSE(form.btnBack->isHidden());
    // The list is filled again from the failed files alone. The first of these is /b/2.jpg, so /b
    // now leads although /a led before.
    form.SetErrorMode(true);
    // Only failed rows; groups again in order of first appearance among them.
    EXPECT_EQ(Rows(form), (QStringList{"/b: 2.jpg>2.jpg", "/a: 3.jpg>y.jpg"}));
    EXPECT_TRUE(form.btnBack->isHidden());
    EXPECT_TRUE(form.btnCancel->isHidden());
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - Error")));
}

// Long new names are shown whole in the confirmation: no cell cuts its name.
TEST(RenameResult, LongNamesAreNotCut)
{
    std::vector<std::unique_ptr<TimageData>> owned;
    std::vector<TimageData *> images;
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
        owned.push_back(std::make_unique<TimageData>());
        owned.back()->SetFileName(QStringLiteral("/photos/work/IMG_%1.JPG").arg(i));
        images.push_back(owned.back().get());
        // arg() replaces both %1 marks, so each name differs near its start and at its end.
        names << QStringLiteral("/photos/work/2024-06-01-1015%1_Switzerland_Bern_Bundesplatz_Parliament_%1.JPG").arg(i);
    }
    TfrmRenameResult form(nullptr, images, names);
    form.show();
    QTreeWidget *list = form.EasyListview1;
    // Column widths mean something only once the window has been laid out, so the test waits up to
    // five seconds for a visible list of usable width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->viewport()->width() > 100; }, 5000));
    QApplication::processEvents();
    const QTreeWidgetItem *group = list->topLevelItem(0);
    // All three files share one folder, so the first group must hold them all.
    ASSERT_EQ(group->childCount(), 3);
    for (int row = 0; row < group->childCount(); ++row) {
        const QTreeWidgetItem *item = group->child(row);
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(item->text(column).toStdString());
            const QRect cell = list->visualRect(list->indexFromItem(item, column));
            // Compares pixels: a cell narrower than its text's advance would show a shortened
            // name.
            EXPECT_GE(cell.width(), list->fontMetrics().horizontalAdvance(item->text(column)));
        }
    }
}
