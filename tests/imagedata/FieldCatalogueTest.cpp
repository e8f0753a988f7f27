// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageDataFields.h"

#include <gtest/gtest.h>

#include <set>

// Checks the field catalogue, which ties the field ids 1 to 58 to keys, persistent numbers, value
// kinds, categories, groups, captions and sources. Ids 0 and 59, just outside that range, probe
// the edges. Lookups of a key, number, kind or source answer them with a neutral value, while
// category, group and caption lookups throw TImageDataAssertion. The tests call free functions and
// share no state, so they can run in any order.
TEST(FieldCatalogue, KeysAndPersistentNumbersRoundTrip)
{
    // Collects the numbers over the whole loop, so that insert reports a number already taken by
    // an earlier id.
    std::set<int> numbers;
    for (int id = 1; id <= 58; ++id) {
        SCOPED_TRACE(id);
        const QByteArray key = GetFieldKey(id);
        // An empty key ends the test here, as the reverse lookup below would then say nothing
        // about this id.
        ASSERT_FALSE(key.isEmpty());
        // The key is lower-cased first, so the lookup has to ignore case to find the id again.
        EXPECT_EQ(GetFieldIdByKey(key.toLower()), id);
        const int number = GetFieldPersistentNumber(id);
        // The range 1 to 59 without 15 leaves 58 numbers for 58 ids. Together with the uniqueness
        // check, this means no allowed number is left unused.
        EXPECT_TRUE(number >= 1 && number <= 59 && number != 15);
        EXPECT_TRUE(numbers.insert(number).second) << "number used twice";
        EXPECT_EQ(GetFieldIdByPersistentNumber(number), id);
    }
    EXPECT_EQ(GetFieldIdByKey("coordinates"), fiCoordinates);
    // A key without its last letter is not found: the whole key has to match, and 0 stands for no
    // field.
    EXPECT_EQ(GetFieldIdByKey("Coordinate"), 0);
    EXPECT_EQ(GetFieldIdByKey(""), 0);
    EXPECT_EQ(GetFieldIdByPersistentNumber(15), 0);
    // 59 is a valid persistent number although it is no valid id, so the two number ranges must
    // not be mixed up.
    EXPECT_EQ(GetFieldIdByPersistentNumber(59), fiOwner);
    EXPECT_EQ(GetFieldPersistentNumber(fiCameraMake), 8);
    EXPECT_EQ(GetFieldPersistentNumber(0), -1);
    EXPECT_EQ(GetFieldPersistentNumber(59), -1);
    EXPECT_TRUE(GetFieldKey(59).isEmpty());
}

TEST(FieldCatalogue, KindsCategoriesAndGroups)
{
    EXPECT_EQ(GetFieldValueKind(fiKeywords), TImageDataValueKind::LineList);
    EXPECT_EQ(GetFieldValueKind(fiCopyright), TImageDataValueKind::MultiLineText);
    EXPECT_EQ(GetFieldValueKind(fiExposureTime), TImageDataValueKind::Text);
    EXPECT_EQ(GetFieldValueKind(0), TImageDataValueKind::None);
    EXPECT_EQ(GetFieldValueKind(59), TImageDataValueKind::None);
    // The camera category holds the taken date, the file category the foreign keys.
    EXPECT_EQ(GetFieldCategory(fiTakenDate), TImageDataFieldCategory::Camera);
    EXPECT_EQ(GetFieldGroup(fiTakenDate), TImageDataFieldGroup::Dates);
    EXPECT_EQ(GetFieldCategory(fiForeignKeys), TImageDataFieldCategory::File);
    EXPECT_EQ(GetFieldGroup(fiContactRegion), TImageDataFieldGroup::Contact);
    EXPECT_THROW((void)GetFieldCategory(0), TImageDataAssertion);
    EXPECT_THROW((void)GetFieldGroup(59), TImageDataAssertion);
}

TEST(FieldCatalogue, CaptionsAndUnits)
{
    EXPECT_EQ(GetFieldCaption(fiContactRegion, true), QStringLiteral("Contact State/Province"));
    EXPECT_EQ(GetFieldCaption(fiFocalLength35mm), QStringLiteral("Focal Length (35mm)"));
    EXPECT_EQ(GetFieldCaption(fiOwner), QStringLiteral("Owner Name"));
    EXPECT_EQ(GetFieldCaption(fiForeignKeys), QStringLiteral("Foreign Keys"));
    EXPECT_EQ(GetFieldCaption(fiState, true), GetUiText(203));
    // The two text tables are numbered separately: 412 is the owner caption here and the credit
    // caption in GetUiText.
    EXPECT_EQ(GetFieldCaption(fiOwner), GetUiText2(412));
    EXPECT_EQ(GetFieldCaption(fiCredit), GetUiText(412));
    EXPECT_EQ(GetFieldCaption(fiFocalLength35mm), GetUiText(196) + QStringLiteral(" (35mm)"));
    EXPECT_THROW((void)GetFieldCaption(0), TImageDataAssertion);
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        (void)GetFieldCaption(59);
        FAIL() << "no assertion";
    } catch (const TImageDataAssertion &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field Has no Caption"));
    }
    const QString altitude = GetFieldCaption(fiAltitude);
    // The flag picks feet or metres for an altitude. A direction is given in degrees, and a rating
    // comes back without a unit.
    EXPECT_EQ(GetFieldCaptionWithUnit(fiAltitude, true, altitude), altitude + QStringLiteral(" [ft]"));
    EXPECT_EQ(GetFieldCaptionWithUnit(fiAltitude, false, altitude), altitude + QStringLiteral(" [m]"));
    EXPECT_EQ(GetFieldCaptionWithUnit(fiSpeed, true, QStringLiteral("S")), QStringLiteral("S [mph]"));
    EXPECT_EQ(GetFieldCaptionWithUnit(fiGpsDirection, false, QStringLiteral("D")), QStringLiteral("D [°]"));
    EXPECT_EQ(GetFieldCaptionWithUnit(fiRating, true, QStringLiteral("R")), QStringLiteral("R"));
}

TEST(FieldCatalogue, FieldsPerSource)
{
    // Id 0 and source 5 are expected to answer false, not to throw.
    struct Case { int field; int source; bool expected; };
    const Case cases[] = {
        {fiCoordinates, 3, false}, {fiGpsDestCoordinates, 3, true}, {fiCoordinates, 1, true},
        {fiArtist, 1, true},       {fiLens, 2, false},              {fiKeywords, 2, true},
        {fiPeople, 2, false},      {fiOwner, 4, true},              {fiForeignKeys, 4, false},
        {fiForeignKeys, 0, true},  {0, 0, false},                   {fiCity, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << "/" << c.source);
        EXPECT_EQ(IsFieldInSource(c.field, c.source), c.expected);
    }
}
