// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CustomViewOrder.h"

#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks which field groups the custom view shows and in what order: loaded from and saved to an
// ini section, changed in memory, and edited through the chooser. The fixture gives each ini test
// a path in its own temporary folder, where no file exists at first. The order keeps all 28
// groups, shown or hidden, while the ini section holds just the shown ones. The chooser starts
// from an order and hands its result back through Apply.
class CustomViewFile : public ::testing::Test {
protected:
    QString FileName() const { return m_dir.filePath(QStringLiteral("config.ini")); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CustomViewFile, WithoutSectionAllGroupsAreShownAndWritten)
{
    platform::IniFile ini(FileName());
    TCustomViewOrder order;
    order.Load(ini);
    const std::vector<int> all(CustomViewGroupFieldIds.begin(), CustomViewGroupFieldIds.end());
    EXPECT_EQ(order.ShownFieldIds(), all);

    order.Save(ini);
    const QStringList keys = ini.keys(QStringLiteral("DataEditCustom"));
    ASSERT_EQ(keys.size(), 28);
    EXPECT_EQ(keys.first(), "01");
    EXPECT_EQ(keys.last(), "28");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DataEditCustom"), QStringLiteral("02"), 0), 21);
}

TEST_F(CustomViewFile, SectionOrdersByKeysAndSkipsUnknownFields)
{
    platform::IniFile ini(FileName());
    // The keys decide the order, not the lines: 01=26 comes before 02=38. No group has field 99
    // and x is not a number, so both entries are dropped.
    ini.SetBytes("[DataEditCustom]\r\n02=38\r\n01=26\r\n03=99\r\n04=x\r\n");
    TCustomViewOrder order;
    order.Load(ini);
    EXPECT_EQ(order.ShownFieldIds(), (std::vector<int>{26, 38}));
    EXPECT_EQ(order.FindByFieldId(26), 0);
    EXPECT_EQ(order.FindByFieldId(38), 1);
    EXPECT_EQ(order.GetCount(), 28);

    order.Save(ini);
    // Saving replaces the whole section, so the dropped entries 03 and 04 do not survive it.
    EXPECT_EQ(ini.keys(QStringLiteral("DataEditCustom")), (QStringList{"01", "02"}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DataEditCustom"), QStringLiteral("02"), 0), 38);
}

TEST_F(CustomViewFile, ActivePage)
{
    platform::IniFile ini(FileName());
    // Nothing stored gives page 0. With 6 passed, a stored 9 is out of range and gives -1, while 5
    // is accepted.
    EXPECT_EQ(ReadActivePage(ini, 6), 0);
    WriteActivePage(ini, 9);
    EXPECT_EQ(ReadActivePage(ini, 6), -1);
    WriteActivePage(ini, 5);
    EXPECT_EQ(ReadActivePage(ini, 6), 5);
}

TEST(CustomViewOrder, SetShownMovesTheGroup)
{
    TCustomViewOrder order;
    order.ClearShown();
    order.SetShown(42, 0);
    order.SetShown(14, 1);
    order.SetShown(1234, 0); // no such group
    EXPECT_EQ(order.ShownFieldIds(), (std::vector<int>{42, 14}));
    // The search covers hidden groups too: 21 is not shown and stands at 2, right behind 42 and
    // 14.
    EXPECT_EQ(order.FindByFieldId(21), 2);
    EXPECT_EQ(order.FindByFieldId(1234), -1);
}

TEST(CustomViewChooser, AddMoveAndApply)
{
    TCustomViewOrder order;
    order.ClearShown();
    order.SetShown(14, 0);
    order.SetShown(21, 1);
    order.SetShown(26, 2);
    TCustomViewChooser chooser(order);

    // Several fields at one point come out reversed; a displayed one moves.
    chooser.Add({38, 26}, 1);
    EXPECT_EQ(chooser.Display(), (std::vector<int>{14, 26, 38, 21}));
    EXPECT_EQ(chooser.Selected(), (std::vector<bool>{false, true, true, false}));
    // An index of -1 appends.
    chooser.Add({40}, -1);
    EXPECT_EQ(chooser.Display(), (std::vector<int>{14, 26, 38, 21, 40}));

    chooser.Select({0});
    EXPECT_FALSE(chooser.CanMoveUp());
    EXPECT_TRUE(chooser.CanMoveDown());
    chooser.Select({1, 2});
    // The two rows move as a block past 14 and stay selected, so the moves down below act on the
    // same fields without a new Select.
    chooser.MoveSelectionUp();
    EXPECT_EQ(chooser.Display(), (std::vector<int>{26, 38, 14, 21, 40}));
    chooser.MoveSelectionDown();
    chooser.MoveSelectionDown();
    EXPECT_EQ(chooser.Display(), (std::vector<int>{14, 21, 26, 38, 40}));
    chooser.Select({4});
    EXPECT_FALSE(chooser.CanMoveDown());
    chooser.DeleteSelection();
    EXPECT_FALSE(chooser.CanDelete());

    chooser.Apply(order);
    EXPECT_EQ(order.ShownFieldIds(), (std::vector<int>{14, 21, 26, 38}));
    // Field 40 was deleted from the display only; its group remains in the order as a hidden one.
    EXPECT_EQ(order.GetCount(), 28);
}
