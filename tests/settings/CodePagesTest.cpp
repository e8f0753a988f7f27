// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CodePages.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks how code page names as Windows writes them are split into a display name and a group, and
// how a list of them is sorted, grouped, searched and reduced. Lists are built from literal
// entries, from the full Windows table, or on first use as the program's own list of convertible
// code pages. Lookups that find nothing give a null item or an empty name.
TEST(CodePages, NamesAndGroupsFromWindowsNames)
{
    // The part in brackets is split and turned round: "(ISO 8859-1 Latin I)" becomes "Latin I (ISO
    // 8859-1)" in group ISO. A name without such a prefix keeps an empty group, and "ANSI/OEM"
    // counts as OEM.
    struct Case {
        int number;
        const char *windowsName;
        const char *name;
        const char *group;
    } cases[] = {
        {1252, "1252  (ANSI - Latin I)", "Latin I (ANSI)", "ANSI"},
        {28591, "28591 (ISO 8859-1 Latin I)", "Latin I (ISO 8859-1)", "ISO"},
        {437, "437   (OEM - United States)", "United States (OEM)", "OEM"},
        {10000, "10000 (MAC - Roman)", "Roman (MAC)", "MAC"},
        {65001, "65001 (UTF-8)", "UTF-8", ""},
        {20127, "US-ASCII", "US-ASCII", ""},           // no number in the name: kept
        {932, "932   (ANSI/OEM - Japanese Shift-JIS)", "Japanese Shift-JIS (OEM)", "OEM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windowsName);
        const TCodePage page(c.number, c.windowsName);
        EXPECT_EQ(page.Name, QByteArray(c.name));
        EXPECT_EQ(page.Group, QByteArray(c.group));
    }
}

TEST(CodePages, SortingGroupsAndRemoval)
{
    TCodePages pages({{65001, "65001 (UTF-8)"},
                      {1252, "1252  (ANSI - Latin I)"},
                      {10000, "10000 (MAC - Roman)"},
                      {28591, "28591 (ISO 8859-1 Latin I)"},
                      {1251, "1251  (ANSI - Cyrillic)"},
                      {437, "437   (OEM - United States)"},
                      {65000, "65000 (UTF-7)"},
                      {1, "   "}});
    ASSERT_EQ(pages.GetCount(), 7) << "a blank name is skipped";
    QList<int> order;
    for (int i = 0; i < pages.GetCount(); ++i)
        order.append(pages.GetItem(i)->Number);
    // Groups come in alphabetical order, except that entries without a group go last.
    EXPECT_EQ(order, (QList<int>{1251, 1252, 28591, 10000, 437, 65000, 65001}));
    EXPECT_EQ(pages.GetItem(7), nullptr);

    EXPECT_EQ(pages.GetGroupCount(), 5);
    const QByteArray groups[] = {"ANSI", "ISO", "MAC", "OEM", ""};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pages.GetGroupName(i), groups[i]);
    // An index past the end gives the same empty text as the nameless group at index 4, so only
    // the group count tells them apart.
    EXPECT_EQ(pages.GetGroupName(5), QByteArray());
    EXPECT_EQ(pages.GetGroupItemCount("ANSI"), 2);
    EXPECT_EQ(pages.GetGroupItemCount("ansi"), 0) << "groups compare exactly";
    EXPECT_EQ(pages.GetGroupItem("ANSI", 1)->Number, 1252);
    EXPECT_EQ(pages.GetGroupItem("ANSI", 2), nullptr);

    EXPECT_EQ(pages.GetName(65000), QByteArray("UTF-7"));
    pages.Remove(65000);
    EXPECT_EQ(pages.GetName(65000), QByteArray());
    EXPECT_EQ(pages.GetCount(), 6);
}

TEST(CodePages, ProgramListHoldsOnlyConvertibleCodePages)
{
    const TCodePages &pages = GCodePages();
    EXPECT_EQ(pages.GetName(1252), QByteArray("Latin I (ANSI)"));
    EXPECT_EQ(pages.GetName(28605), QByteArray("Latin 9 (ISO 8859-15)"));
    EXPECT_EQ(pages.GetName(65000), QByteArray()) << "iconv has no UTF-7 by that number";
    // The bound is loose because the number depends on what iconv can convert.
    EXPECT_GT(pages.GetCount(), 40);
}

// The program's list is made on its first use, which may come from two
// threads at once; a code page removed before that stays out of it.
TEST(CodePages, RemovedBeforeFirstUseStaysOutAndTwoThreadsMayMakeTheList)
{
    TCodePages pages;
    pages.Remove(1252);
    int otherCount = 0;
    // Either this call or GetName() below may be the first use that makes the list.
    std::thread other([&pages, &otherCount] { otherCount = pages.GetCount(); });
    const QByteArray removed = pages.GetName(1252);
    // otherCount is a plain int, so it may be read only after the join.
    other.join();
    EXPECT_EQ(removed, QByteArray());
    EXPECT_EQ(pages.GetName(28605), QByteArray("Latin 9 (ISO 8859-15)"));
    EXPECT_EQ(otherCount, pages.GetCount());
    // The table passed in directly still holds 1252, which accounts for the difference of one.
    EXPECT_EQ(pages.GetCount() + 1, TCodePages(TCodePages::WindowsCodePages()).GetCount());
    pages.Remove(28605);
    EXPECT_EQ(pages.GetName(28605), QByteArray()) << "a removal after the list was made";
}

} // namespace
