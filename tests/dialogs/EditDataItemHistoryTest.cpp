// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditDataItemHistory.h"

#include "imagedata/ImageDataFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct HistoryBoxes {
    QComboBox city, state;
    HistoryBoxes()
    {
        city.setEditable(true);
        city.setProperty("fieldId", fiCity);
        city.addItems({"Bern", "Basel"});
        state.setProperty("fieldId", fiState);
    }
    static QStringList Items(const QComboBox &box)
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items.append(box.itemText(i));
        return items;
    }
};

void Press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox *>()->button(which)->click();
}

} // namespace

TEST(EditDataItemHistory, OkWritesCleanedListsBack)
{
    HistoryBoxes boxes;
    TfrmEditDataItemHistory dialog(nullptr, {&boxes.city, &boxes.state});
    auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), "Bern\nBasel");

    memo->setPlainText(QStringLiteral("Abc\n abc \n\n"));
    dialog.SelectField(fiState);
    EXPECT_EQ(memo->toPlainText(), "");
    memo->setPlainText(QStringLiteral("Zug"));
    dialog.SelectField(fiCity); // the city's edits were kept
    EXPECT_EQ(memo->toPlainText(), "Abc\n abc \n\n");

    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(HistoryBoxes::Items(boxes.city), QStringList{"Abc"});
    EXPECT_EQ(HistoryBoxes::Items(boxes.state), QStringList{"Zug"});
}

TEST(EditDataItemHistory, CancelChangesNoBox)
{
    HistoryBoxes boxes;
    TfrmEditDataItemHistory dialog(nullptr, {&boxes.city, &boxes.state});
    dialog.findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("x"));
    Press(dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(HistoryBoxes::Items(boxes.city), (QStringList{"Bern", "Basel"}));
}
