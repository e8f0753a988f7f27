// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageSearchControls.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/ui/MenuRoutines.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// An editor on a panel with a condition group and a counter of its events.
struct TEditor {
    // The condition is parsed into the group before the editor is built on it, and Rebuild then
    // creates the rows. Both callbacks are already set at that point, yet the tests expect their
    // counters to be 0 afterwards, so building rows must not count as a change. An empty condition
    // leaves only the empty row.
    explicit TEditor(const QByteArray &condition = {}, bool imperial = false)
    {
        panel.resize(600, 400);
        if (!condition.isEmpty())
            EXPECT_TRUE(group.SetAsText(condition));
        TImageSearchControls::TOptions options;
        options.Imperial = imperial;
        options.MapLatitude = 48;
        options.MapLongitude = 11;
        // The settings file lies in the temporary folder, so each editor starts without histories
        // and leaves the user's own settings alone.
        options.SettingsFileName = dir.filePath("config.ini");
        options.Templates = &templates;
        editor = std::make_unique<TImageSearchControls>(&group, options, &panel);
        editor->SetOnChange([this](TCustomImageSearchItem *) { ++changes; });
        editor->SetOnLayoutChange([this] { ++layouts; });
        editor->Rebuild();
    }
    ~TEditor()
    {
        // The editor works on the group, the templates and the panel by pointer, so it goes first,
        // while they still exist. No event loop runs here, so the deferred deletions have to be
        // delivered by hand.
        editor.reset();
        // Rows hand their widgets to deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts rows of the root level only; the empty row is the last one. The editor owns the row,
    // so fetch it again after a step that may rebuild rows.
    TImageSearchItemSelectorCtrl *Row(int index) const { return editor->Root()->GetRow(index); }
    // Finds a row's control by object name and position, since the same name occurs in several
    // rows. Less than 12 pixels from the field button's top counts as the same row. Returns null
    // when the row shows no such control, which some tests expect.
    template <class T> T *Find(int row, const char *name) const
    {
        // Row controls sit on the panel; the row's field button tells its top.
        const int top = Row(row)->FieldButton()->y();
        // The panel is never shown, so isVisible would be false for its children. isHidden tells
        // only whether the widget itself was hidden.
        for (T *widget : panel.findChildren<T *>(QString::fromLatin1(name)))
            if (std::abs(widget->y() - top) < 12 && !widget->isHidden())
                return widget;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder, panel, group and templates outlast
    // the editor that points to them.
    QTemporaryDir dir;
    QWidget panel;
    TImageSearchItemsGroup group;
    TImageSearch templates;
    std::unique_ptr<TImageSearchControls> editor;
    int changes = 0, layouts = 0;
};

// Separators are left out, so the size of the list is the number of choices.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

} // namespace

// Choosing a field on a condition row swaps the condition in place, while choosing one on the
// empty row appends. Both go through FieldMenuClick.
TEST(ImageSearchControls, FieldMenuReplacesAndAppends)
{
    TEditor e("(City = 'Rome') AND (Country = 'Italy') AND (State = 'Lazio')");
    // Three conditions and the empty row. The empty row is not part of the group, so the row count
    // stays one above the group's count.
    ASSERT_EQ(e.editor->Root()->GetRowCount(), 4);
    // The row's own field again: nothing, no event.
    e.Row(1)->FieldMenuClick(fiCountry);
    EXPECT_EQ(e.changes, 0);
    EXPECT_EQ(e.layouts, 0);
    // A replaced middle condition keeps its place.
    e.Row(1)->FieldMenuClick(fiHeadline);
    ASSERT_EQ(e.group.GetCount(), 3);
    EXPECT_EQ(e.group.GetItem(1)->GetAsText().left(8), "Headline");
    // One replacement raises each event once, not once for removing and again for inserting.
    EXPECT_EQ(e.changes, 1);
    EXPECT_EQ(e.layouts, 1);
    EXPECT_EQ(e.Row(1)->FieldButton()->text(), GetFieldCaption(fiHeadline, true));
    // The empty row becomes a condition row and a new empty row follows.
    e.Row(3)->FieldMenuClick(rkFileName);
    EXPECT_EQ(e.group.GetCount(), 4);
    EXPECT_EQ(e.editor->Root()->GetRowCount(), 5);
    EXPECT_EQ(e.Row(4)->GetRowKey(), rkEmptyRow);
    EXPECT_EQ(e.Row(4)->FieldButton()->text(), QString());
}

TEST(ImageSearchControls, TemplatesInsertAtTheirPlace)
{
    TEditor e("(City = 'Rome') AND (Country = 'Italy')");
    // The editor's template list is empty here, so the submenu is disabled and holds just a single
    // entry.
    e.Row(0)->UpdateTemplateMenu();
    EXPECT_FALSE(e.Row(0)->TemplateMenu()->isEnabled());
    EXPECT_EQ(menuTexts(e.Row(0)->TemplateMenu()), QStringList("dummy"));

    TImageSearchItemsGroup templ;
    ASSERT_TRUE(templ.SetAsText("(Rating >= 3) AND (Keywords HAS 'sea') AND (WuroUser = 'anna')"));
    // On the empty row: three rows appended, then the empty row.
    e.Row(2)->TemplateMenuClick(templ);
    ASSERT_EQ(e.group.GetCount(), 5);
    EXPECT_EQ(e.editor->Root()->GetRowCount(), 6);
    // The items are compared with the template after the insertion: the template keeps its own
    // conditions and can be used again below.
    EXPECT_EQ(e.group.GetItem(4)->GetAsText(), templ.GetItem(2)->GetAsText());
    EXPECT_EQ(e.Row(5)->GetRowKey(), rkEmptyRow);
    // On a condition row: the three copies replace it at its place.
    e.Row(0)->TemplateMenuClick(templ);
    // Five conditions, less the replaced one, plus three copies make 7. Country moves from index 1
    // to index 3.
    ASSERT_EQ(e.group.GetCount(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e.group.GetItem(i)->GetAsText(), templ.GetItem(i)->GetAsText()) << i;
    EXPECT_EQ(e.group.GetItem(3)->GetAsText().left(7), "Country");
    EXPECT_EQ(e.Row(2)->GetRowKey(), rkWuroUser);
    // An empty template leaves the row as it was.
    TImageSearchItemsGroup empty;
    e.Row(7)->TemplateMenuClick(empty);
    EXPECT_EQ(e.Row(7)->GetRowKey(), rkEmptyRow);
}

TEST(ImageSearchControls, RemoveLiftsRowsAndGroupsNest)
{
    TEditor e("(City = 'Rome') AND (Country = 'Italy')");
    // The distances are measured before the removal, so the test holds for whatever button height
    // the platform style gives.
    const int gap = e.Row(1)->FieldButton()->y() - e.Row(0)->FieldButton()->y();
    const int emptyTop = e.Row(2)->FieldButton()->y();
    e.Row(0)->RemoveClick();
    EXPECT_EQ(e.group.GetCount(), 1);
    // The empty row is now row 1 and must have moved up by exactly one row.
    EXPECT_EQ(e.Row(1)->FieldButton()->y(), emptyTop - gap);
    EXPECT_EQ(gap, e.Row(0)->FieldButton()->height() + 2);
    EXPECT_EQ(e.layouts, 1);

    // A group on the empty row: AND header, its own empty row indented 30.
    e.Row(1)->FieldMenuClick(rkGroup);
    // The group control exists only after the menu click, and the cast gives null if the row got
    // another kind of control.
    auto *group = dynamic_cast<TImageSearchItemCtrlGroup *>(e.Row(1)->GetCtrl());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->Header()->text().startsWith("AND (All Conditions Have To Be True"));
    ASSERT_EQ(group->GetRowCount(), 1);
    EXPECT_EQ(group->GetRow(0)->FieldButton()->x(), e.Row(0)->FieldButton()->x() + 30);
    // Two levels down, no further group is offered.
    group->GetRow(0)->FieldMenuClick(rkGroup);
    auto *inner = dynamic_cast<TImageSearchItemCtrlGroup *>(group->GetRow(0)->GetCtrl());
    ASSERT_NE(inner, nullptr);
    // The menu caption found for the group tag is empty when the menu has no such entry.
    const auto offers = [](TImageSearchItemSelectorCtrl *row) {
        return GetMenuCaptionByTag(row->FieldMenu(), rkGroup).isEmpty() ? 0 : 1;
    };
    // The row that holds the inner group lies one level down and may still become a group. The row
    // inside the inner group may not, which limits the nesting.
    EXPECT_EQ(offers(group->GetRow(0)), 1);
    EXPECT_EQ(offers(inner->GetRow(0)), 0);
    // The header's menu switches the group to OR and tells the owner.
    const int before = e.changes;
    // The second entry of the header menu is OR.
    group->ModeMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(group->GetGroupItem()->IsOr());
    EXPECT_TRUE(group->Header()->text().startsWith("OR (At Least One Condition"));
    EXPECT_EQ(e.changes, before + 1);
    // Removing the group row takes its subtree.
    e.Row(1)->RemoveClick();
    // Only Country is left: City was removed at the start, and the inner group went with the outer
    // one.
    EXPECT_EQ(e.group.GetCount(), 1);
}

TEST(ImageSearchControls, RowOperatorsAndUnits)
{
    TEditor e("(FILE_NAME HAS 'x') AND (City = 'Rome') AND (Altitude > 1000) AND (Speed > 10)", true);
    // A file name can be compared in four ways, an ordinary text field such as City in six,
    // because it can also be empty or not empty.
    EXPECT_EQ(menuTexts(e.Find<QToolButton>(0, "btnOperator")->menu()).size(), 4);
    EXPECT_EQ(menuTexts(e.Find<QToolButton>(1, "btnOperator")->menu()).size(), 6);
    auto *altitude = e.Find<QDoubleSpinBox>(2, "edValue");
    ASSERT_NE(altitude, nullptr);
    EXPECT_EQ(e.Find<QLabel>(2, "lblUnit")->text(), "ft");
    altitude->setValue(1000);
    // setValue doesn't emit editingFinished, which Qt sends when the user leaves the box or
    // presses Enter, so the test sends it itself.
    emit altitude->editingFinished();
    // The item keeps metres whatever unit is shown: 1000 ft * 0.3048 = 304.8. The display unit
    // must not leak into the stored condition.
    EXPECT_NEAR(static_cast<TImageSearchItemNumeric *>(e.group.GetItem(2))->Value, 304.8, 1e-9);
    EXPECT_EQ(e.changes, 1);

    TEditor metric("Speed > 1");
    auto *speed = metric.Find<QDoubleSpinBox>(0, "edValue");
    EXPECT_EQ(metric.Find<QLabel>(0, "lblUnit")->text(), "km/h");
    speed->setValue(36);
    emit speed->editingFinished();
    // Speed is stored in metres per second: 36 km/h / 3.6 = 10.
    EXPECT_NEAR(static_cast<TImageSearchItemNumeric *>(metric.group.GetItem(0))->Value, 10, 1e-9);
}

TEST(ImageSearchControls, UnsetAltitudeRatingAndExposure)
{
    TEditor e("(Rating = 3) AND (ExposureTime = 1)");
    e.Row(2)->FieldMenuClick(fiAltitude);
    auto *altitude = static_cast<TImageSearchItemNumeric *>(e.group.GetItem(2));
    // Asks for an altitude equal to the marker for "no altitude". UpdateControls turns this into
    // the operator for an empty field, and the value box disappears.
    altitude->Operator = cmpEqual;
    altitude->Value = NoAltitude;
    e.Row(2)->GetCtrl()->UpdateControls();
    EXPECT_EQ(altitude->Operator, cmpIsEmpty);
    // The item is changed in place, so pointers to it stay valid.
    EXPECT_EQ(e.Row(2)->GetCtrl()->GetItem(), altitude);
    EXPECT_EQ(e.Find<QDoubleSpinBox>(2, "edValue"), nullptr);

    EXPECT_EQ(e.Find<QComboBox>(0, "coRating")->currentText(), "3");
    // 9 is no rating the box can offer, so it falls back to its entry for no rating.
    static_cast<TImageSearchItemNumeric *>(e.group.GetItem(0))->Value = 9;
    e.Row(0)->GetCtrl()->UpdateControls();
    EXPECT_EQ(e.Find<QComboBox>(0, "coRating")->currentText(), "No Rating");

    auto *presets = e.Find<QComboBox>(1, "coPresets");
    auto *edit = e.Find<QDoubleSpinBox>(1, "edValue");
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->count(), 19);
    // Here setValue alone is enough: the preset box follows the number while it is being edited.
    edit->setValue(0.004);
    EXPECT_EQ(presets->currentText(), "1/250");
    edit->setValue(0.003);
    // 0.003 s lies between presets, so none is selected instead of the nearest one.
    EXPECT_EQ(presets->currentIndex(), -1);
}

// A date can be compared with another date field of the same image. The row's own field is left
// out, since comparing it with itself would tell nothing.
TEST(ImageSearchControls, DateRowOffersOtherDateFields)
{
    TEditor e("TakenDate = 2024-05-01");
    auto *mode = e.Find<QToolButton>(0, "btnMode");
    ASSERT_NE(mode, nullptr);
    const QStringList texts = menuTexts(mode->menu());
    for (const int field : {fiFileDate, fiGpsDate, fiCreatedDate, fiReleaseDate})
        EXPECT_TRUE(texts.contains(GetFieldCaption(field))) << field;
    EXPECT_FALSE(texts.contains(GetFieldCaption(fiTakenDate)));
}

TEST(ImageSearchControls, HistoriesSurviveTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    {
        // The inner scope ends this object before the file is read, so the lists must be on disk
        // by then.
        TImageSearchItemsMRU mru(file, "Search");
        mru.SetList(fiCity, {"Zürich", "Αθήνα"});
        mru.SetList(rkWuroUser, {"anna"});
    }
    platform::IniFile ini(file);
    // A history is stored under its row key, with its entries numbered from 1. The non-Latin
    // entries check that the text survives the file's encoding.
    EXPECT_EQ(ini.ReadString("Search\\" + QString::number(fiCity), "1", ""), QString::fromUtf8("Zürich"));
    TImageSearchItemsMRU again(file, "Search");
    EXPECT_EQ(again.GetList(fiCity), QStringList({QString::fromUtf8("Zürich"), QString::fromUtf8("Αθήνα")}));
    EXPECT_EQ(again.GetList(rkWuroUser), QStringList("anna"));
    // A field without stored entries gives an empty list.
    EXPECT_TRUE(again.GetList(fiCountry).isEmpty());
}

TEST(ImageSearchControls, HistoryBoxLeaving)
{
    TEditor e("City = 'Rome'");
    e.editor->MRU().SetList(fiCity, {"Paris", "Rome"});
    auto *box = e.Find<TImageSearchComboBox>(0, "coValue");
    ASSERT_NE(box, nullptr);
    // Entering and leaving are called directly, because the panel is not shown and can't take the
    // focus. Entering fills the list from the history, which was set only after the editor had
    // been built.
    box->DoEnter();
    EXPECT_EQ(box->count(), 2);
    box->setEditText("  rome  ");
    box->DoExit();
    // The typed text is trimmed, replaces "Rome" despite the different case and moves to the
    // front. The condition receives the same trimmed text.
    EXPECT_EQ(e.editor->MRU().GetList(fiCity), QStringList({"rome", "Paris"}));
    EXPECT_EQ(static_cast<TImageSearchItemText *>(e.group.GetItem(0))->GetValue(), "rome");
    // An emptied box clears the condition and keeps the history.
    box->setEditText("");
    box->DoExit();
    EXPECT_EQ(static_cast<TImageSearchItemText *>(e.group.GetItem(0))->GetValue(), "");
    EXPECT_EQ(e.editor->MRU().GetList(fiCity).size(), 2);
}

TEST(ImageSearchControls, ClearAndTakeValuesFromImage)
{
    TEditor e("(City = 'Rome') AND (Coordinates NEARBY 2.00 km MAP_POSITION)");
    e.editor->ClearAllValues();
    // Taken after clearing, to compare with the text after the image has been applied.
    const QByteArray coordinate = e.group.GetItem(1)->GetAsText();
    EXPECT_EQ(static_cast<TImageSearchItemText *>(e.group.GetItem(0))->GetValue(), "");
    EXPECT_EQ(e.Find<TImageSearchComboBox>(0, "coValue")->currentText(), "");
    // Both conditions are cleared, but the owner hears of it once.
    EXPECT_EQ(e.changes, 1);

    // The image has a city but no position, so only the city condition may change.
    TimageData image;
    image.SetItemValue(fiCity, QStringLiteral("Thun"));
    e.editor->AssignFromImage(&image);
    EXPECT_EQ(static_cast<TImageSearchItemText *>(e.group.GetItem(0))->GetValue(), "Thun");
    EXPECT_EQ(e.Find<TImageSearchComboBox>(0, "coValue")->currentText(), "Thun");
    EXPECT_EQ(e.group.GetItem(1)->GetAsText(), coordinate);
    EXPECT_EQ(e.changes, 2);
}
