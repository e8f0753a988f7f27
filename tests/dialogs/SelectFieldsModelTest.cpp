// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SelectFieldsModel.h"

#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A record with a city, changed keywords, a caption changed back to empty and
// a taken date with its zone; everything else empty.
std::map<int, TSelectFieldState> Record()
{
    // The three flags of a field read: empty, changed, offset kept. A field that is missing from
    // the map, such as fiState, counts as empty.
    return {
        {fiCity, {false, false, false}},
        {fiKeywords, {false, true, false}},
        {fiCaption, {true, true, false}},
        {fiTakenDate, {false, false, true}},
        {fiCreatedDate, {false, false, false}},
    };
}

} // namespace

TEST(SelectFieldsModel, NothingTickedWithoutAStoredChoice)
{
    TSelectFieldsModel model(Record());
    EXPECT_TRUE(model.GetSelectedFields().empty());
    EXPECT_FALSE(model.IsOkEnabled());
    // One ticked field is enough to enable OK.
    model.SetChecked(fiCity, true);
    EXPECT_TRUE(model.IsOkEnabled());
}

TEST(SelectFieldsModel, EmptyFieldsInTemplateModeStayInTheStoredChoice)
{
    // Template and paste mode treat empty fields alike, so both run through the same checks.
    for (const int mode : {int(TSelectFieldsModel::smTemplate), int(TSelectFieldsModel::smPaste)}) {
        SCOPED_TRACE(mode);
        TSelectFieldsModel model(Record());
        // The choice is loaded while the state is empty and the created date has no offset, so two
        // of its four fields can't be ticked for this record.
        model.LoadChoice({fiCity, fiState, fiCreatedDate, fiTakenDate}, true, true);
        model.SetMode(mode);
        EXPECT_FALSE(model.IsEnabled(fiState));
        EXPECT_FALSE(model.IsChecked(fiState));
        // A date counts as empty without a kept offset, whatever its value.
        EXPECT_FALSE(model.IsEnabled(fiCreatedDate));
        EXPECT_TRUE(model.IsChecked(fiTakenDate));
        EXPECT_EQ(model.GetSelectedFields(), (std::vector<int>{fiCity, fiTakenDate}));
        // The ticked fields come first, then the loaded ones that this record can't offer. Storing
        // only the ticked ones would drop fiState from the user's choice just because one record
        // lacks it.
        EXPECT_EQ(model.ChoiceToStore(), (QList<int>{fiCity, fiTakenDate, fiState, fiCreatedDate}));

        model.SetIncludeEmpty(true);
        EXPECT_TRUE(model.IsEnabled(fiState));
    }
}

TEST(SelectFieldsModel, TimeZoneOnlyOptions)
{
    TSelectFieldsModel model(Record());
    model.SetMode(TSelectFieldsModel::smTemplate);
    // In template mode the option is on and locked for each of the three dates, ticked or not.
    for (int date = 0; date < 3; ++date) {
        EXPECT_TRUE(model.TimeZoneOnly(date));
        EXPECT_FALSE(model.IsTimeZoneOnlyEnabled(date));
    }
    model.SetChecked(fiTakenDate, false);
    // Has no effect, as the option is locked on in this mode.
    model.SetTimeZoneOnly(TSelectFieldsModel::dtTaken, false);
    EXPECT_TRUE(model.TimeZoneOnly(TSelectFieldsModel::dtTaken));

    // The mode is left at its default here: ticking the date turns the option on, and the user may
    // change it.
    TSelectFieldsModel copy(Record());
    copy.SetChecked(fiTakenDate, true);
    EXPECT_TRUE(copy.TimeZoneOnly(TSelectFieldsModel::dtTaken));
    EXPECT_TRUE(copy.IsTimeZoneOnlyEnabled(TSelectFieldsModel::dtTaken));
    // A hidden option must read as off, even when its date is ticked.
    copy.SetTimeZoneOnlyVisible(TSelectFieldsModel::dtCreated, false);
    copy.SetChecked(fiCreatedDate, true);
    EXPECT_FALSE(copy.TimeZoneOnly(TSelectFieldsModel::dtCreated));

    // Unlike template mode, paste mode leaves the option open once the date is ticked.
    TSelectFieldsModel paste(Record());
    paste.SetMode(TSelectFieldsModel::smPaste);
    paste.SetChecked(fiCity, true);
    paste.SetChecked(fiTakenDate, true);
    EXPECT_TRUE(paste.IsTimeZoneOnlyEnabled(TSelectFieldsModel::dtTaken));
}

TEST(SelectFieldsModel, ButtonsAndChangedItemsOnly)
{
    TSelectFieldsModel model(Record());
    model.SetMode(TSelectFieldsModel::smPaste);
    EXPECT_TRUE(model.HasChangedFields());
    model.SelectChanged(); // the changed caption is empty, so only the keywords
    EXPECT_EQ(model.GetSelectedFields(), std::vector<int>{fiKeywords});
    EXPECT_TRUE(model.ChangedItemsOnly(fiKeywords));
    EXPECT_TRUE(model.IsChangedItemsOnlyEnabled(fiKeywords));

    model.SelectAll();
    // Select all skips the empty caption and the created date without an offset, since neither is
    // enabled.
    EXPECT_EQ(model.GetSelectedFields(), (std::vector<int>{fiCity, fiKeywords, fiTakenDate}));
    // The record has no contact field with a value, so the whole group is disabled.
    EXPECT_FALSE(model.IsGroupEnabled(TSelectFieldGroup::Contact));
    // False unticks the group's fields; the city is the only one ticked there, and the others keep
    // their ticks.
    model.SelectGroup(TSelectFieldGroup::Location, false);
    EXPECT_EQ(model.GetSelectedFields(), (std::vector<int>{fiKeywords, fiTakenDate}));
    model.SelectNone();
    EXPECT_FALSE(model.IsOkEnabled());
    // The option goes off together with the tick on its field.
    EXPECT_FALSE(model.ChangedItemsOnly(fiKeywords));
}

TEST(SelectFieldsModel, StoredChoiceRoundTrip)
{
    // The directory is new, so the first read finds no file and must return the defaults: no
    // fields, and only changed keywords.
    QTemporaryDir dir;
    platform::IniFile ini(dir.filePath(QStringLiteral("config.ini")));
    const QString section = QStringLiteral("Data\\Edit\\Save");
    TSelectFieldsChoice none = ReadSelectFieldsChoice(ini, section);
    EXPECT_TRUE(none.FieldIds.isEmpty());
    EXPECT_TRUE(none.OnlyChangedKeywords);

    // Keywords get false, the opposite of the default, so a value that wasn't stored would show
    // when read back. In the stored text 03000000 is the count of three ids and 13000000 is the
    // city's number, hex 13 = 19, both with the low byte first.
    WriteSelectFieldsChoice(ini, section, {{fiCity, fiKeywords, fiTakenDate}, false, true});
    // Stored as persistent numbers (the city's is 19), not as ids.
    EXPECT_TRUE(ini.ReadString(section, QStringLiteral("Selection"), {}).startsWith("0300000013000000"));
    const TSelectFieldsChoice back = ReadSelectFieldsChoice(ini, section);
    EXPECT_EQ(back.FieldIds, (QList<int>{fiCity, fiKeywords, fiTakenDate}));
    EXPECT_FALSE(back.OnlyChangedKeywords);
    EXPECT_TRUE(back.OnlyChangedSuppCategories);

    // The text holds a count without any number behind it, which must read as no choice at all.
    ini.WriteString(section, QStringLiteral("Selection"), QStringLiteral("FFFFFFFF"));
    EXPECT_TRUE(ReadSelectFieldsChoice(ini, section).FieldIds.isEmpty());
}
