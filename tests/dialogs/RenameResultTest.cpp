// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmRenameResult.h"
#include "imagedata/ImageData.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// "folder: old>new" per row, groups in order.
QStringList Rows(const TfrmRenameResult &form)
{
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
    std::vector<std::unique_ptr<TimageData>> owned;
    std::vector<TimageData *> images;
    for (const char *path : {"/a/1.jpg", "/b/2.jpg", "/a/3.jpg"}) {
        owned.push_back(std::make_unique<TimageData>());
        owned.back()->SetFileName(QString::fromLatin1(path));
        images.push_back(owned.back().get());
    }
    const QStringList names{QStringLiteral("/a/x.jpg"), QStringLiteral("/b/2.jpg"), QStringLiteral("/a/y.jpg")};
    const std::vector<int> outcomes{1, 0, 0};
    TfrmRenameResult form(nullptr, images, names, &outcomes);
    // Groups in order of first appearance; every row in the preview.
    EXPECT_EQ(Rows(form), (QStringList{"/a: 1.jpg>x.jpg", "/a: 3.jpg>y.jpg", "/b: 2.jpg>2.jpg"}));
    EXPECT_FALSE(form.btnBack->isHidden());
    form.SetErrorMode(true);
    // Only failed rows; groups again in order of first appearance among them.
    EXPECT_EQ(Rows(form), (QStringList{"/b: 2.jpg>2.jpg", "/a: 3.jpg>y.jpg"}));
    EXPECT_TRUE(form.btnBack->isHidden());
    EXPECT_TRUE(form.btnCancel->isHidden());
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - Error")));
}
