// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageSearchRules.h"

#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"
#include "settings/ImageInfoFieldSets.h"
#include "SearchFixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <memory>

using searchfixtures::TFavorites;

// Checks the rules behind the image search editor and its dialogs as plain functions, without
// creating widgets. Most tests run a table of cases through one function and print the input on
// failure. They cover operators, units, dates, histories, row positions, button states and
// template names. The last test writes a layout template into a memory buffer, reads it back and
// also tries a truncated copy.
TEST(ImageSearchRules, OperatorTables)
{
    EXPECT_EQ(GetOperatorCaptions(TOperatorTable::Text, rkFileName),
              QStringList({"=", "<>", "contains", "does not contain"}));
    EXPECT_EQ(GetOperatorCaptions(TOperatorTable::Text, fiCity).size(), 6);
    EXPECT_EQ(GetOperatorCaptions(TOperatorTable::Text, rkWuroUser).size(), 6);
    // The captions are indexed by the operator constants, so a caption's place in the list must
    // match its operator's value.
    EXPECT_EQ(GetOperatorCaptions(TOperatorTable::Coordinate, fiCoordinates).at(coNearby), "nearby of");
    const QStringList compare = GetOperatorCaptions(TOperatorTable::Compare, fiRating);
    // Stops here if the size is wrong, because the at() calls below need valid indices.
    ASSERT_EQ(compare.size(), 8);
    EXPECT_EQ(compare.at(cmpLessEqual), "<=");
    EXPECT_EQ(compare.at(cmpIsNotEmpty), "is not empty");
    // The two "empty" operators take no value, so the row has nothing to ask for beside them.
    EXPECT_FALSE(TextOperatorNeedsValue(toIsEmpty));
    EXPECT_TRUE(TextOperatorNeedsValue(toHasNot));
    EXPECT_FALSE(CompareOperatorNeedsValue(cmpIsEmpty));
}

TEST(ImageSearchRules, DistanceConversions)
{
    using C = TImageSearchItemCoordinate;
    struct TCase {
        double Value;
        int From, To;
        double Expected;
    };
    // Expected values come from 1609.344 m to the mile and 0.3048 m to the foot. The first two
    // rows are each other's inverse, and equal units must return the number unchanged.
    const TCase cases[] = {
        {1.5, C::cuKilometres, C::cuMiles, 1500 / 1609.344},
        {1500 / 1609.344, C::cuMiles, C::cuKilometres, 1.5},
        {1, C::cuMiles, C::cuFeet, 5280},
        {10, C::cuFeet, C::cuMetres, 3.048},
        {250, C::cuMetres, C::cuMetres, 250},
    };
    for (const TCase &c : cases)
        EXPECT_NEAR(ConvertDistance(c.Value, c.From, c.To), c.Expected, 1e-9) << c.Value << " " << c.From;
    EXPECT_NEAR(ConvertDistance(1.5, C::cuKilometres, C::cuMiles), 0.932, 0.0005);
}

// Turns a favourite's radius in metres into a distance and a unit. Shorter radii stay in metres
// and lose their fraction, so 999.7 gives 999, while 2500 becomes 2.5 km. A radius of zero or less
// returns false.
TEST(ImageSearchRules, FavoriteRadius)
{
    using C = TImageSearchItemCoordinate;
    struct TCase {
        double Radius;
        bool Set;
        double Distance;
        int Unit;
    };
    const TCase cases[] = {{250, true, 250, C::cuMetres},     {999.7, true, 999, C::cuMetres},
                           {2500, true, 2.5, C::cuKilometres}, {3000, true, 3, C::cuKilometres},
                           {0, false, 7, C::cuMiles},          {-5, false, 7, C::cuMiles}};
    for (const TCase &c : cases) {
        // 7 miles is not the result of any conversion in the table, so the last two cases show
        // that a refused radius leaves both outputs untouched.
        double distance = 7;
        int unit = C::cuMiles;
        EXPECT_EQ(FavoriteRadiusToDistance(c.Radius, distance, unit), c.Set) << c.Radius;
        EXPECT_DOUBLE_EQ(distance, c.Distance) << c.Radius;
        EXPECT_EQ(unit, c.Unit) << c.Radius;
    }
}

TEST(ImageSearchRules, ReferenceFallback)
{
    using C = TImageSearchItemCoordinate;
    struct TCase {
        int Reference;
        bool Image, Map;
        int Expected;
    };
    // A current image without a position falls back to the map, and without a map to the
    // favourite. A missing map position goes straight to the favourite, even where an image
    // position exists. A favourite is kept as it is.
    const TCase cases[] = {
        {C::crCurrentImage, true, false, C::crCurrentImage}, {C::crCurrentImage, false, true, C::crMapPosition},
        {C::crCurrentImage, false, false, C::crFavorite},    {C::crMapPosition, true, false, C::crFavorite},
        {C::crFavorite, true, true, C::crFavorite},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ResolveCoordinateReference(c.Reference, c.Image, c.Map), c.Expected)
            << c.Reference << c.Image << c.Map;
}

TEST(ImageSearchRules, NumericUnits)
{
    struct TCase {
        int Field;
        bool Imperial;
        double Shown, Stored;
        const char *Label;
    };
    // Only altitude and speed are converted: 10 mph is 10 * 0.44704 = 4.4704 m/s, and 36 km/h is
    // 10 m/s. The other fields show the stored number in either system, and ISO has no unit label.
    const TCase cases[] = {
        {fiAltitude, true, 1000, 304.8, "ft"},  {fiAltitude, false, 1000, 1000, "m"},
        {fiSpeed, false, 36, 10, "km/h"},       {fiSpeed, true, 10, 4.4704, "mph"},
        {fiFocalLength, true, 50, 50, "mm"},    {fiExposureTime, false, 0.5, 0.5, "s"},
        {fiISO, false, 400, 400, ""},
    };
    for (const TCase &c : cases) {
        EXPECT_NEAR(NumericShownToStored(c.Field, c.Imperial, c.Shown), c.Stored, 1e-9) << c.Field;
        // The way back must give the shown number again, otherwise a condition would drift each
        // time its row is refreshed.
        EXPECT_NEAR(NumericStoredToShown(c.Field, c.Imperial, c.Stored), c.Shown, 1e-9) << c.Field;
        EXPECT_EQ(GetNumericUnitLabel(c.Field, c.Imperial), QString::fromLatin1(c.Label)) << c.Field;
    }
    EXPECT_TRUE(IsNumericValueUnset(fiAltitude, NoAltitude));
    EXPECT_TRUE(IsNumericValueUnset(fiSpeed, NoSpeed));
    EXPECT_TRUE(IsNumericValueUnset(fiGpsDirection, NoDirection));
    // Altitude 0 is sea level and a real value, so it must not count as unset.
    EXPECT_FALSE(IsNumericValueUnset(fiAltitude, 0));
    // Each marker belongs to its own field; for ISO the altitude marker is just a number.
    EXPECT_FALSE(IsNumericValueUnset(fiISO, NoAltitude));
}

TEST(ImageSearchRules, ExposurePresetsAndRating)
{
    ASSERT_EQ(ExposureTimePresets().size(), 19u);
    // The presets run from the longest time to the shortest, so 30 s has index 0.
    EXPECT_EQ(ExposureTimePresetText(ExposureTimePresets().front()), "30");
    EXPECT_EQ(ExposureTimePresetText(ExposureTimePresets().back()), "1/8000");
    EXPECT_EQ(ExposureTimePresetText(1.0 / 15), "1/15");
    EXPECT_EQ(ExposureTimePresetText(ExposureTimePresets()[FindExposureTimePreset(0.004)]), "1/250");
    // -1 means that no preset matches, so check the result before using it as an index.
    EXPECT_EQ(FindExposureTimePreset(0.003), -1);
    EXPECT_EQ(FindExposureTimePreset(30), 0);
    struct TCase {
        double Value;
        int Entry;
    };
    // A fraction is rounded, so 2.6 selects entry 3. Values outside the rating range, such as 7
    // and -1, select entry 0, the one for no rating.
    for (const TCase c : {TCase{3, 3}, TCase{2.6, 3}, TCase{0, 0}, TCase{7, 0}, TCase{-1, 0}})
        EXPECT_EQ(RatingEntryOfValue(c.Value), c.Entry) << c.Value;
}

TEST(ImageSearchRules, DateRows)
{
    using D = TImageSearchItemDate;
    struct TCase {
        int Op, Mode, Other;
        bool ModeButton;
        TDateValueControl Value;
    };
    // The value control follows the mode, with three exceptions: a relative period such as this
    // month needs no value, a comparison with another date field replaces the value, and an "is
    // empty" operator hides the mode button too.
    const TCase cases[] = {
        {cmpEqual, D::dmDay, 0, true, TDateValueControl::Date},
        {cmpLess, D::dmTime, 0, true, TDateValueControl::Time},
        {cmpEqual, D::dmYear, 0, true, TDateValueControl::Year},
        {cmpEqual, D::dmMonth, 0, true, TDateValueControl::Month},
        {cmpEqual, D::dmThisMonth, 0, true, TDateValueControl::None},
        {cmpGreater, D::dmDay, fiGpsDate, true, TDateValueControl::None},
        {cmpIsEmpty, D::dmDay, 0, false, TDateValueControl::None},
    };
    for (const TCase &c : cases) {
        const TDateRowVisibility v = GetDateRowVisibility(c.Op, c.Mode, c.Other);
        EXPECT_EQ(v.ModeButton, c.ModeButton) << c.Op << " " << c.Mode;
        EXPECT_EQ(v.Value, c.Value) << c.Op << " " << c.Mode;
    }
    // The field itself is missing from its list, and the order of the others is part of the check.
    EXPECT_EQ(GetOtherDateFields(fiTakenDate),
              (std::vector<int>{fiFileDate, fiGpsDate, fiCreatedDate, fiReleaseDate}));
    EXPECT_EQ(GetDateModeCaption(D::dmMonth), "Month");
    EXPECT_EQ(GetDateModeCaption(D::dmThisWeek), "This Week");
    EXPECT_EQ(GetMonthEntryText(3), "03: March");
    // The years count down from 2030, so the index is 2030 - year: 1970 gives 60. Years outside
    // this range give -1.
    EXPECT_EQ(YearEntryIndex(2030), 0);
    EXPECT_EQ(YearEntryIndex(1970), 60);
    EXPECT_EQ(YearEntryIndex(1969), -1);
    EXPECT_EQ(YearEntryIndex(2031), -1);
}

TEST(ImageSearchRules, Histories)
{
    struct TCase {
        QStringList Before;
        QString Typed;
        bool Changed;
        QStringList After;
    };
    // "rome" is trimmed, takes the place of "Rome" and moves to the front. "PARIS" already matches
    // the first entry, so nothing changes and the old spelling stays. Blank input is ignored.
    const TCase cases[] = {
        {{"Paris", "Rome"}, "  rome ", true, {"rome", "Paris"}},
        {{"Paris", "Rome"}, "PARIS", false, {"Paris", "Rome"}},
        {{"Paris"}, "   ", false, {"Paris"}},
        {{}, "Zürich", true, {"Zürich"}},
    };
    for (const TCase &c : cases) {
        QStringList history = c.Before;
        EXPECT_EQ(AddToSearchHistory(history, c.Typed), c.Changed) << c.Typed.toStdString();
        EXPECT_EQ(history, c.After) << c.Typed.toStdString();
    }
    // The history is filled to its limit of 20 with "0" to "19". Adding one more pushes out the
    // oldest entry, "19", so "18" becomes the last.
    QStringList full;
    for (int i = 0; i < 20; ++i)
        full << QString::number(i);
    EXPECT_TRUE(AddToSearchHistory(full, "new"));
    ASSERT_EQ(full.size(), 20);
    EXPECT_EQ(full.first(), "new");
    EXPECT_EQ(full.last(), "18");

    const std::vector<int> keys = GetSearchHistoryKeys();
    // The first three keys and their order are fixed by this check.
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 3), (std::vector<int>{1000, 3000, 4000}));
    EXPECT_NE(std::find(keys.begin(), keys.end(), int(fiCity)), keys.end());
    // Dates are picked rather than typed, so they have no history.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), int(fiTakenDate)), keys.end());
}

TEST(ImageSearchRules, RowStacking)
{
    // Root header 22 high, a row of 22, a group (header 22) holding a row and
    // its empty row, then the root's empty row.
    TSearchRowNode group{22, true, {{22, false, {}}, {22, false, {}}}};
    TSearchRowNode root{22, true, {{22, false, {}}, group, {22, false, {}}}};
    // The places come in reading order with the root header first, each group before its children:
    // 1 + 1 + 1 + 2 + 1 = 6.
    const std::vector<TSearchRowPlace> places = StackSearchRows(root);
    ASSERT_EQ(places.size(), 6u);
    // Each step is the height of 22 plus a gap of 2. Only rows inside the nested group are
    // indented by 30; the root's own rows stay at the left edge.
    const int tops[] = {0, 24, 48, 72, 96, 120};
    const int lefts[] = {0, 0, 0, 30, 30, 0};
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].Top, tops[i]) << i;
        EXPECT_EQ(places[i].Left, lefts[i]) << i;
    }
    // The last row starts at 120 and is 22 high; no gap is added below it.
    EXPECT_EQ(SearchRowsBottom(root), 142);
    // Removing the first row lifts every row below by its height + 2.
    root.Children.erase(root.Children.begin());
    const std::vector<TSearchRowPlace> after = StackSearchRows(root);
    // After the removal, row i is the former row i + 1. The root header at index 0 doesn't move,
    // so the loop starts at 1.
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i].Top, places[i + 1].Top - 24) << i;
    // A group without rows ends at its header.
    EXPECT_EQ(SearchRowsBottom(TSearchRowNode{22, true, {}}), 22);
}

TEST(ImageSearchRules, SearchDialogRules)
{
    struct TCase {
        bool Selected;
        int Count;
        bool Image;
        TSearchButtons Expected;
    };
    // Rename and delete follow the selection alone. The next three buttons need at least one
    // condition, and taking values from the image needs a condition and an image.
    const TCase cases[] = {
        {false, 0, true, {false, false, false, false, false, false}},
        {true, 0, true, {true, true, false, false, false, false}},
        {false, 2, false, {false, false, true, true, true, false}},
        {false, 1, true, {false, false, true, true, true, true}},
    };
    for (const TCase &c : cases) {
        const TSearchButtons b = GetSearchButtons(c.Selected, c.Count, c.Image);
        EXPECT_EQ(b.Rename, c.Expected.Rename);
        EXPECT_EQ(b.Delete, c.Expected.Delete);
        EXPECT_EQ(b.ClearAll, c.Expected.ClearAll);
        EXPECT_EQ(b.AddTemplate, c.Expected.AddTemplate);
        EXPECT_EQ(b.ClearValues, c.Expected.ClearValues);
        EXPECT_EQ(b.UseImageValues, c.Expected.UseImageValues) << c.Count << c.Image;
    }
    const QStringList names = {"Beach", "Mountains"};
    // Names are compared without regard to case. The last argument is true for a rename, where the
    // template's old name doesn't count as a clash but another template's name does.
    EXPECT_TRUE(IsTemplateNameClash(names, "beach", "", false));
    EXPECT_FALSE(IsTemplateNameClash(names, "BEACH", "Beach", true)); // own name in other case
    EXPECT_TRUE(IsTemplateNameClash(names, "mountains", "Beach", true));
    EXPECT_FALSE(IsTemplateNameClash(names, "Lakes", "Beach", true));
}

TEST(ImageSearchRules, NearbyCondition)
{
    TFavorites favorites;
    favorites.Items.emplace_back("Home", 0);
    using C = TImageSearchItemCoordinate;
    struct TCase {
        QByteArray Text;
        QString Favorite;
        bool ImagePosition;
        int Reference;
        double Distance;
        int Unit;
    };
    // A usable distance is kept even if its favourite "Gone" no longer exists; only the reference
    // then falls back to the image position or else the map. Without a distance in the text, 100 m
    // is used. The last case keeps its map reference while its operator becomes "nearby".
    const TCase cases[] = {
        {"", "", true, C::crCurrentImage, 100, C::cuMetres},
        {"", "", false, C::crMapPosition, 100, C::cuMetres},
        {"Coordinates NEARBY 2.50 mi 'Gone'", "", true, C::crCurrentImage, 2.5, C::cuMiles},
        {"Coordinates NEARBY 2.50 mi 'Gone'", "", false, C::crMapPosition, 2.5, C::cuMiles},
        {"Coordinates NEARBY 3.00 km 'Gone'", "Home", false, C::crFavorite, 3, C::cuKilometres},
        {"Coordinates = MAP_POSITION", "", true, C::crMapPosition, 100, C::cuMetres},
    };
    for (const TCase &c : cases) {
        // A fresh item for each case, so no value carries over from the one before.
        C item(nullptr);
        PrepareNearbyCondition(item, c.Text, c.Favorite, &favorites, c.ImagePosition);
        EXPECT_EQ(item.Operator, coNearby) << c.Text.constData();
        EXPECT_EQ(item.Reference, c.Reference) << c.Text.constData();
        EXPECT_DOUBLE_EQ(item.Distance, c.Distance) << c.Text.constData();
        EXPECT_EQ(item.DistanceUnit, c.Unit) << c.Text.constData();
    }
    EXPECT_EQ(GetFavoriteCount(&favorites), 1);
    // A missing source counts as having no favourites.
    EXPECT_EQ(GetFavoriteCount(nullptr), 0);
}

TEST(ImageSearchRules, LayoutTemplateNames)
{
    // Names ending in _1 to _20 are dropped, even where no base name exists, as with "x_1". "A_21"
    // and "x_0" lie outside that range and stay. The result is sorted.
    EXPECT_EQ(LayoutTemplateNames({"b", "A", "A_2", "A_20", "A_21", "x_1", "x_0"}),
              QStringList({"A", "A_21", "b", "x_0"}));
    // The check returns a message, and an empty one means the name is accepted. An underscore
    // followed by a number is refused, also _0, but "Wide_" has no number and passes. A semicolon
    // is refused only at the start.
    for (const char *bad : {"Wide_2", "Wide_0", "a=b", "[x]", ";note", "two\nlines"})
        EXPECT_FALSE(CheckLayoutTemplateName(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char *good : {"Wide", "Wide_", "Größe 2", "a;b"})
        EXPECT_TRUE(CheckLayoutTemplateName(QString::fromUtf8(good)).isEmpty()) << good;
}

TEST(ImageSearchRules, LayoutTemplateBlob)
{
    TImageInfoFields sets[5];
    SetDefaultImageInfoFields(sets[0], sets[1], sets[2], sets[3], sets[4]);
    // The first and the last set are changed from the defaults, so the test covers sets on both
    // sides of the values stored between them.
    sets[0].MoveField(fiCity, 0);
    sets[0].SetFieldVisible(fiCity, true);
    sets[4].SetEnabled(true);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteLayoutTemplate(buffer, {&sets[0], &sets[1], &sets[2], &sets[3], &sets[4]}, 150, false);

    // The version, size and switch follow the first two sets.
    QBuffer head;
    head.open(QIODevice::ReadWrite);
    // Saving the first two sets again gives their length, and with it the offset of the values
    // behind them.
    sets[0].SaveToStream(head);
    sets[1].SaveToStream(head);
    const QByteArray bytes = buffer.data();
    // Two 32-bit numbers with the low byte first, 3 and 150 (0x96), then one byte for false. The
    // length 9 must be given, since the text would otherwise end at its first zero byte.
    EXPECT_EQ(bytes.mid(head.size(), 9), QByteArray("\x03\0\0\0\x96\0\0\0\0", 9));

    TImageInfoFields loaded[5];
    SetDefaultImageInfoFields(loaded[0], loaded[1], loaded[2], loaded[3], loaded[4]);
    // Writing left the position at the end, so reading has to start over from 0.
    buffer.seek(0);
    // Both start values differ from the written 150 and false, so they must really be read.
    int size = 0;
    bool caption = true;
    ASSERT_TRUE(ReadLayoutTemplate(buffer, {&loaded[0], &loaded[1], &loaded[2], &loaded[3], &loaded[4]}, size,
                                   caption));
    EXPECT_EQ(size, 150);
    EXPECT_FALSE(caption);
    EXPECT_EQ(loaded[0].GetField(0)->GetFieldId(), fiCity);
    EXPECT_TRUE(loaded[0].GetField(0)->Visible);
    EXPECT_TRUE(loaded[4].IsEnabled());

    QBuffer cut;
    // Cuts the data right after the version number, where the size is missing. Reading must then
    // report failure instead of going on with a partial template.
    cut.setData(bytes.left(head.size() + 4));
    cut.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadLayoutTemplate(cut, {&loaded[0], &loaded[1], &loaded[2], &loaded[3], &loaded[4]}, size,
                                    caption));
}
