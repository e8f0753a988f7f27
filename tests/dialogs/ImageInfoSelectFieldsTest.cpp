// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ImageInfoSelectFields.h"
#include "dialogs/ufrmImageInfoSelectFields.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifTool.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The word serves as both the shown text and the UTF-8 Name. The focus is a separate argument
// because the notation has no mark for it.
TFieldList Make(const QString &spec, int focused = -1)
{
    // "A B* C": names, a star marks a selected entry.
    TFieldList list;
    for (QString word : spec.split(u' ', Qt::SkipEmptyParts)) {
        // The star is read before it is cut off: "B*" gives the text "B" with Selected set.
        const bool selected = word.endsWith(u'*');
        if (selected)
            word.chop(1);
        list.Entries.append({word, word.toUtf8(), selected});
    }
    list.Focused = focused;
    return list;
}

// Writes the notation Make reads, so whole lists compare as one string. Focused and Name are left
// out and need checks of their own.
QString Spec(const TFieldList &list)
{
    QStringList words;
    for (const TFieldEntry &e : list.Entries)
        words << e.Text + (e.Selected ? QStringLiteral("*") : QString());
    return words.join(u' ');
}

} // namespace

TEST(ImageInfoSelectFields, AddingInsertsAfterTheFocusedSelectedEntryAndMovesRepeats)
{
    struct Case {
        const char *Target;
        int Focused;
        const char *Source;
        const char *Expected;
        int ExpectedFocus;
    };
    // Last repeat row traced: C and A leave "A* B C", which leaves B. The point after A was 1 and
    // drops to 0 because A stood before it, so C and A go in ahead of B. Old selections are
    // cleared: B loses its star in the "A B* C" row.
    const Case cases[] = {
        {"", -1, "X* Y", "X*", 0},
        {"A B C", -1, "B*", "A C B*", 2},                    // re-adding moves to the end
        {"A B* C", 1, "X* Y Z*", "A B X* Z* C", 2},          // after the focused one, in source order
        {"A B C", 1, "X*", "A B C X*", 3},                   // focused but not selected: at the end
        {"A B C*", 2, "A* X*", "B C A* X*", 2},              // a repeat before the point moves the point up
        {"A* B C", 0, "C* A*", "C* A* B", 0},                // repeats on both sides of the point
        {"A B", -1, "", "A B", -1},
    };
    for (const Case &c : cases) {
        TFieldList target = Make(QString::fromLatin1(c.Target), c.Focused);
        AddToSelection(Make(QString::fromLatin1(c.Source)), target);
        EXPECT_EQ(Spec(target), c.Expected) << c.Target << " + " << c.Source;
        // The row with the empty source has no focus to check. In the others the focus lands on
        // the first entry added.
        if (c.ExpectedFocus >= 0)
            EXPECT_EQ(target.Focused, c.ExpectedFocus) << c.Target << " + " << c.Source;
    }
}

TEST(ImageInfoSelectFields, RemovingAndMoving)
{
    TFieldList list = Make("A B* C D*", 3);
    RemoveSelected(list);
    EXPECT_EQ(Spec(list), "A C*") << "the focused index is gone: the last entry takes the focus";
    list = Make("A B C", 1);
    RemoveSelected(list);
    EXPECT_EQ(Spec(list), "A B C") << "nothing chosen: nothing happens";
    list = Make("A* B C*", 0);
    MoveSelectedUp(list);
    EXPECT_EQ(Spec(list), "A* B C*") << "the first entry is chosen: Up does nothing";
    MoveSelectedDown(list);
    EXPECT_EQ(Spec(list), "A* B C*");
    // Neighbouring chosen entries move as a block: B and C both pass A, and the focus follows B
    // from 1 to 0.
    list = Make("A B* C* D", 1);
    MoveSelectedUp(list);
    EXPECT_EQ(Spec(list), "B* C* A D");
    EXPECT_EQ(list.Focused, 0);
    // The first step gives "A B* C* D", the second "A D B* C*". The block then touches the end, so
    // Down is no longer possible.
    MoveSelectedDown(list);
    MoveSelectedDown(list);
    EXPECT_EQ(Spec(list), "A D B* C*");
    EXPECT_FALSE(CanMoveDown(list));
    EXPECT_TRUE(CanMoveUp(list));

    TFieldList groups, tags;
    // Groups come first and carry true, tags follow with false. FillFromTagList splits the list
    // again by that flag.
    const TTagList tagList = BuildTagList(Make("EXIF XMP-dc"), Make("Make Model"));
    EXPECT_EQ(tagList, (TTagList{{"EXIF", true}, {"XMP-dc", true}, {"Make", false}, {"Model", false}}));
    FillFromTagList(tagList, groups, tags, [](const QByteArray &tag) { return "d:" + QString::fromUtf8(tag); });
    EXPECT_EQ(Spec(groups), "EXIF XMP-dc");
    EXPECT_EQ(Spec(tags), "d:Make d:Model");
    // The callback changes just the shown text; Name keeps the raw tag for building the list
    // again.
    EXPECT_EQ(tags.Entries[0].Name, "Make");
}

TEST(ImageInfoSelectFieldsDialog, StartsWithTheCustomListOnlyInTheCustomViewAndSavesTemplates)
{
    QTemporaryDir dir;
    TImageInfoFieldSets sets(dir.filePath(QStringLiteral("ImageInfo.ini")));
    sets.ImageInfoCustomFields = {{"EXIF", true}, {"Make", false}};
    sets.SaveImageInfoFieldSet(QStringLiteral("Camera"), sets.ImageInfoCustomFields);
    // No such program exists in the new folder, so the query for available groups fails.
    TExifTool tool(dir.filePath(QStringLiteral("no-exiftool")), 0);
    {
        TfrmImageInfoSelectFields dialog(nullptr, tool, sets);
        EXPECT_EQ(dialog.lbSelectedGroups->count(), 0) << "another view starts empty";
        EXPECT_EQ(dialog.lbAvailableGroups->count(), 0) << "a failed query leaves the list empty";
    }
    // With the custom tags set, the tool is in the custom view and the dialog starts from the
    // stored list.
    tool.SetCustomTags(sets.ImageInfoCustomFields);
    TfrmImageInfoSelectFields dialog(nullptr, tool, sets);
    ASSERT_EQ(dialog.lbSelectedGroups->count(), 1);
    EXPECT_EQ(dialog.lbSelectedGroups->item(0)->text(), "EXIF");
    ASSERT_EQ(dialog.lbSelectedTags->count(), 1);

    QStringList offered;
    // One answer per prompt: blank is refused, "CAMERA" clashes with "Camera" despite its case,
    // and "Camera 2" is free.
    QStringList answers{QStringLiteral("  "), QStringLiteral("CAMERA"), QStringLiteral("Camera 2")};
    dialog.AskName = [&](QString &name) {
        offered << name;
        name = answers.takeFirst();
        return true;
    };
    // mrOk closes the message about the empty name, mrNo declines the replacement. The script has
    // to exist before the click that raises them.
    TMessageDialogScript script{mrOk, mrNo};
    dialog.btnSaveClick();
    EXPECT_EQ(offered, (QStringList{"", "", "CAMERA"})) << "No asks again with the typed name";
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[0], "The name of the template may not be empty.");
    EXPECT_EQ(script.Texts()[1], "The name \"CAMERA\" exists already.\r\n\r\nReplace?");
    EXPECT_EQ(sets.ImageInfoFieldSetNames(), (QStringList{"Camera", "Camera 2"}));

    // Removing the one selected tag leaves the group, and OK writes that list back to the field
    // sets.
    dialog.lbSelectedTags->item(0)->setSelected(true);
    dialog.btnDeleteTagsSelectionClick();
    dialog.btnOkClick();
    EXPECT_EQ(sets.ImageInfoCustomFields, (TTagList{{"EXIF", true}}));
}
