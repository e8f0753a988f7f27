// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditDataItemHistory.h"

#include "imagedata/ImageDataFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Drives the history dialog through its own widgets, on two combo boxes tagged with the city and
// state field ids. The dialog takes its lists from the boxes, shows one field at a time in a memo
// and writes the lists back on OK, not on Cancel. Each test declares the boxes before the dialog,
// so they outlive the pointers it is given.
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
    // The dialog must contain a button box with this button. click() runs the connected slots
    // before it returns, so result() can be read straight afterwards without showing the dialog.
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

    // Holds a duplicate that differs in case and outer blanks, plus empty lines: only "Abc" may
    // survive.
    memo->setPlainText(QStringLiteral("Abc\n abc \n\n"));
    dialog.SelectField(fiState);
    EXPECT_EQ(memo->toPlainText(), "");
    memo->setPlainText(QStringLiteral("Zug"));
    dialog.SelectField(fiCity); // the city's edits were kept
    // Switching fields keeps the raw text; the cleaning shows only in the boxes after OK.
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
    // Not QDialog::Rejected, which is 0: callers see 2 for Cancel and 1 for OK.
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(HistoryBoxes::Items(boxes.city), (QStringList{"Bern", "Basel"}));
}

// A field without history is greyed in the chooser; the shown field is
// judged by the memo's text as it is being edited, in the list and in the
// closed box alike.
TEST(EditDataItemHistory, FieldsWithoutHistoryAreGreyed)
{
    HistoryBoxes boxes;
    TfrmEditDataItemHistory dialog(nullptr, {&boxes.city, &boxes.state});
    auto *fields = dialog.findChild<QComboBox *>(QStringLiteral("coItems"));
    auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    ASSERT_TRUE(fields && memo);
    const QColor grey = dialog.palette().color(QPalette::Disabled, QPalette::Text);
    const auto greyed = [&](int index) {
        // An entry in its normal colour may have no foreground brush at all, so an invalid variant
        // counts as not grey.
        const QVariant brush = fields->itemData(index, Qt::ForegroundRole);
        return brush.isValid() && brush.value<QBrush>().color() == grey;
    };
    ASSERT_EQ(fields->currentIndex(), 0); // the city, with two entries
    EXPECT_FALSE(greyed(0));
    EXPECT_TRUE(greyed(1)) << "the state has no history";
    EXPECT_NE(fields->palette().color(QPalette::ButtonText), grey);

    memo->setPlainText(QStringLiteral("  \n"));
    EXPECT_TRUE(greyed(0)) << "only blanks left";
    EXPECT_EQ(fields->palette().color(QPalette::ButtonText), grey);
    dialog.SelectField(fiState);
    memo->setPlainText(QStringLiteral("Aargau"));
    // The city is no longer shown, yet stays grey because its kept text is still blank.
    EXPECT_TRUE(greyed(0));
    EXPECT_FALSE(greyed(1));
    EXPECT_NE(fields->palette().color(QPalette::ButtonText), grey);
}
