// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditDataLists.h"

#include <gtest/gtest.h>

namespace {

// Checks the rules behind the data editor without opening a dialog: the line list with its
// sorting, marking and deleting, and free functions for list texts, status text, navigation,
// position ranges and control states. The list tests load a value together with the lines read
// from the file, then edit by index, so each expected index depends on the sort order after the
// step before. The rule tests mostly run tables of inputs and expected results.
QStringList Texts(const TFieldLineList &list)
{
    QStringList texts;
    for (const auto &item : list.Items())
        texts.append(item.Text);
    return texts;
}

} // namespace

TEST(FieldLineList, DeletedFileLineStaysMarkedAndReturnsOnEnter)
{
    TFieldLineList list;
    // The first list is the current value, the second the lines read from the file. "sunset" is
    // only in the second, so it is kept as removed.
    list.Load({"beach", "Alps"}, {"Alps", "beach", "sunset"});
    // Sorted ignoring case; the file's line missing from the value is marked.
    EXPECT_EQ(Texts(list), (QStringList{"Alps", "beach", "sunset"}));
    EXPECT_TRUE(list.IsRemoved(2));
    EXPECT_TRUE(list.IsBold(2));
    EXPECT_FALSE(list.IsBold(0));

    bool added = true;
    // Sorted in between "beach" and "sunset", the new line gets index 2 and pushes "sunset" to 3.
    EXPECT_EQ(list.Enter(QStringLiteral("new one"), &added), 2);
    EXPECT_TRUE(added);
    EXPECT_TRUE(list.IsBold(2)); // not read from the file

    // Deleting a line read from the file keeps it marked; a line added here goes.
    EXPECT_EQ(list.DeleteSelection({1, 2}, 2), 2);
    EXPECT_EQ(Texts(list), (QStringList{"Alps", "beach", "sunset"}));
    EXPECT_TRUE(list.IsRemoved(1));
    EXPECT_TRUE(list.IsBold(1));
    // Removed lines remain visible in the list but are left out of what gets applied.
    EXPECT_EQ(list.AppliedLines(), QStringList{"Alps"});

    // Enter restores it, in the letter case typed, without adding.
    EXPECT_EQ(list.Enter(QStringLiteral(" BEACH "), &added), 1);
    EXPECT_FALSE(added);
    EXPECT_EQ(Texts(list), (QStringList{"Alps", "BEACH", "sunset"}));
    EXPECT_FALSE(list.IsRemoved(1));
    EXPECT_EQ(list.AppliedLines(), (QStringList{"Alps", "BEACH"}));
    EXPECT_TRUE(list.IsBold(1)); // its spelling differs from the file's

    // Blank input is refused with -1 and leaves the three lines alone.
    EXPECT_EQ(list.Enter(QStringLiteral("  ")), -1);
    EXPECT_EQ(list.Items().size(), 3u);
}

TEST(FieldLineList, DeleteMovesTheIndexIntoTheList)
{
    TFieldLineList list;
    list.Load({"a", "b", "c"}, {});
    // Two lines remain, so index 2 is pulled back to the last one, 1. Once the list is empty the
    // result is -1.
    EXPECT_EQ(list.DeleteSelection({2}, 2), 1);
    EXPECT_EQ(list.DeleteSelection({0, 1}, 1), -1);
    EXPECT_TRUE(list.Items().empty());
}

TEST(FieldLineList, SelectionJoinedInListOrder)
{
    TFieldLineList list;
    list.Load({"b", "a", "c"}, {});
    // Indices refer to the sorted list a, b, c, and the order in which they are passed does not
    // matter.
    EXPECT_EQ(list.JoinedText({2, 0}), "a; c");
    EXPECT_EQ(list.JoinedText({1}), "b");
    EXPECT_EQ(list.JoinedText({}), "");
}

TEST(EditDataRules, ListTexts)
{
    EXPECT_EQ(SplitIntoListLines(QStringLiteral("a;b,c")), "a\nb\nc");
    EXPECT_EQ(JoinListLines({"x", "y"}), "x; y");
}

TEST(EditDataRules, StatusAndNavigation)
{
    // The index counts from zero, so 2 is shown as 3. A single image gets no counter.
    EXPECT_EQ(EditorStatusText(QStringLiteral("name"), 2, 12), "name (3/12)");
    EXPECT_EQ(EditorStatusText(QStringLiteral("name"), 0, 1), "name");

    // Images 0 and 3 lack data. The search wraps both ways: forward from 4 reaches 0, and back
    // from 0 passes 4, 2 and 1 have data, and stops at 3.
    const std::vector<bool> data = {false, true, true, false, true};
    const auto hasData = [&data](int i) { return bool(data[size_t(i)]); };
    const struct {
        int current;
        bool forward;
        int expected;
    } cases[] = {
        {4, true, 0},  // wraps at the end
        {0, true, 3},  {3, true, 0}, {0, false, 3}, {3, false, 0},
        {1, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << (c.forward ? " forward" : " back"));
        EXPECT_EQ(FindImageWithoutData(5, c.current, c.forward, hasData), c.expected);
    }
    // Every other image has data: no move.
    EXPECT_EQ(FindImageWithoutData(3, 1, true, [](int i) { return i != 1; }), -1);
    // The only image lacks data, but it is the current one and is not a target for a move.
    EXPECT_EQ(FindImageWithoutData(1, 0, true, [](int) { return false; }), -1);
}

TEST(EditDataRules, PositionRangeCheck)
{
    // Each decimal text is paired with its sexagesimal sister. The limits themselves are valid,
    // and unreadable text beside a filled sister is reported like a value out of range. Text id 0
    // means no error.
    const struct {
        const char *lat, *latSex, *lon, *lonSex;
        int textId, min, max;
    } cases[] = {
        {"95", "N95", "13", "E13", 168, -90, 90},
        {"52", "N52", "200", "E200", 169, -180, 180},
        {"-90", "S90", "-180", "W180", 0, 0, 0},
        {"95", "", "", "", 0, 0, 0}, // without its sister the edit is not checked
        {"abc", "N52", "", "", 168, -90, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lat);
        const TRangeError error = CheckPositionRange(QString::fromUtf8(c.lat), QString::fromUtf8(c.latSex),
                                                     QString::fromUtf8(c.lon), QString::fromUtf8(c.lonSex));
        EXPECT_EQ(error.TextId, c.textId);
        EXPECT_EQ(error.Min, c.min);
        EXPECT_EQ(error.Max, c.max);
    }
}

TEST(EditDataRules, ControlStates)
{
    // The first two inputs are the zero-based index and the image count; the third says that a run
    // is active. With one image, moving and ForAll are off while Free stays on.
    const struct {
        const char *name;
        TEditorControlInput input;
        TEditorControlStates expected;
    } cases[] = {
        {"first of three", {0, 3, false, true, true}, {false, true, true, true, true, true}},
        {"last of three", {2, 3, false, false, false}, {true, false, true, true, false, false}},
        {"one image", {0, 1, false, true, true}, {false, false, true, false, true, false}},
        {"a run disables everything", {1, 3, true, true, true}, {false, false, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TEditorControlStates s = EditorControlStates(c.input);
        EXPECT_EQ(s.FirstPrior, c.expected.FirstPrior);
        EXPECT_EQ(s.NextLast, c.expected.NextLast);
        EXPECT_EQ(s.Free, c.expected.Free);
        EXPECT_EQ(s.ForAll, c.expected.ForAll);
        EXPECT_EQ(s.NeedPosition, c.expected.NeedPosition);
        EXPECT_EQ(s.WithoutDataMoves, c.expected.WithoutDataMoves);
    }
}
