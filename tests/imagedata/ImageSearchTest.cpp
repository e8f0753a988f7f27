// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"
#include "common/TestSupport.h"
#include "geodata/LogCapture.h"

#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"
#include "imagedata/MatchPattern.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string_view>

using imagedatatest::MakeReadRecord;
using namespace platform;

namespace {

// The group is new on each call, so its operator and items come from this text alone. A refused
// parse is recorded with EXPECT_TRUE, which does not leave the function, so the text is still
// returned and the caller's comparison runs as well.
QByteArray Roundtrip(const QByteArray &text)
{
    TImageSearchItemsGroup group;
    EXPECT_TRUE(group.SetAsText(text)) << text.constData();
    return group.GetAsText();
}

// A favourite with a fixed radius of 100. The position test relies on that radius not widening a
// NEARBY search: a favourite about 556 m away must fail a 500 m condition, which it would not do
// if 100 m were added to the limit.
class TFavorite : public TCustomLocationFavorite {
public:
    TFavorite(QString name, double latitude, double longitude) : FName(std::move(name)), FLat(latitude), FLng(longitude) {}
    QString GetName() const override { return FName; }
    double GetLatitude() const override { return FLat; }
    double GetLongitude() const override { return FLng; }
    double GetRadius() const override { return 100; }

private:
    QString FName;
    double FLat, FLng;
};

// Favourites held in memory for the NEARBY conditions, with a count of the name lookups. The
// pointers GetItem returns lead into the vector, so adding a favourite afterwards can leave them
// dangling; fill Items before evaluating anything.
class TFavorites : public TCustomLocationFavorites {
public:
    // Compares without regard to case and returns the first match or -1. The count goes up before
    // the search, so a lookup that finds nothing is counted too.
    int IndexOfName(const QString &name) const override
    {
        ++Lookups;
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i].GetName().compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    const TCustomLocationFavorite *GetItem(int index) const override
    {
        // The lower bound matters as much as the upper one: the -1 of a failed IndexOfName can be
        // passed straight in and gives null.
        return index >= 0 && index < int(Items.size()) ? &Items[size_t(index)] : nullptr;
    }
    std::vector<TFavorite> Items;
    // Mutable because IndexOfName is const in the interface and still has to count.
    mutable int Lookups = 0;
};

} // namespace

TEST(ImageSearchText, GroupParsingFollowsTheLanguage)
{
    TImageSearchItemsGroup group;
    // A group has one operator for its whole flat list. AND comes first here and OR second, and
    // the group ends up as OR with three items side by side; there is no precedence between the
    // two words without parentheses.
    ASSERT_TRUE(group.SetAsText("(City = 'Rome') AND (Rating >= 3) OR (Caption HAS 'x')"));
    EXPECT_TRUE(group.IsOr());
    EXPECT_EQ(group.GetCount(), 3);

    // This must reuse the group that the text before turned into OR. On a new group the check
    // would not show that the operator was carried over from the earlier text.
    ASSERT_TRUE(group.SetAsText("City = 'Rome'"));
    EXPECT_EQ(group.GetCount(), 1);
    EXPECT_EQ(group.GetAsText(), "(City = 'Rome')");
    EXPECT_TRUE(group.IsOr()) << "a text without AND or OR keeps the group's operator";

    // A new group is needed because the other one is already OR. XOR ends in the letters of OR but
    // must not be read as it, while the condition after it is still taken, giving two items.
    TImageSearchItemsGroup fresh;
    ASSERT_TRUE(fresh.SetAsText("(City = 'Rome') XOR (Country = 'Italy')"));
    EXPECT_FALSE(fresh.IsOr());
    EXPECT_EQ(fresh.GetCount(), 2);

    // An unknown field does not fail the parse. Its condition is dropped and the call still
    // returns true, so a caller who needs to know has to look at the count or the text.
    ASSERT_TRUE(fresh.SetAsText("(Unknownfield = 'x')"));
    EXPECT_EQ(fresh.GetCount(), 0);
    EXPECT_EQ(fresh.GetAsText(), "");

    ASSERT_TRUE(fresh.SetAsText("(City = 'x') OR (())"));
    EXPECT_EQ(fresh.GetAsText(), "(City = 'x')") << "an empty nested group has no text, so it is not kept";

    // A file type condition prints with "=" whichever of the two operators was written, so the
    // text that comes back differs from the text that went in.
    ASSERT_TRUE(fresh.SetAsText("(FILE_TYPE != RawCanon)"));
    ASSERT_EQ(fresh.GetCount(), 1);
    EXPECT_EQ(fresh.GetAsText(), "(FILE_TYPE = RawCanon)");

    ASSERT_TRUE(fresh.SetAsText("(City = 'A') AND ((Country = 'B') OR (State = 'C'))"));
    ASSERT_EQ(fresh.GetCount(), 2);
    const auto *nested = dynamic_cast<TImageSearchItemsGroup *>(fresh.GetItem(1));
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->IsOr());
    // The level counts the groups above an item. State lies in the nested group, which lies in the
    // outer one, so its level is 2.
    EXPECT_EQ(nested->GetItem(1)->GetLevel(), 2);
    // In the indented form the operator stands in front of every item but the first of its group,
    // lines end in CR LF, and each nested group moves its items in by two spaces. The closing
    // parenthesis returns to the indent of the line that opened the group.
    EXPECT_EQ(fresh.GetAsIndentedText(), "(City = 'A')\r\nAND (\r\n  (Country = 'B')\r\n  OR (State = 'C'))");
}

TEST(ImageSearchText, TypedValuesAreReadAsWritten)
{
    // A month or year of 0 means that the field is not checked for that case, since neither is a
    // value the parser is expected to give here.
    struct Case {
        const char *text;
        int mode;
        int month;
        int year;
    };
    // The form of the value picks the mode: a bare number is a year, a full date a day, a value
    // with colons a time of day, and MONTH a month in any year. Month 13 lies outside 1 to 12 and
    // becomes 1 instead of failing the parse.
    for (const Case &c : {Case{"(TakenDate > 2009)", TImageSearchItemDate::dmYear, 0, 2009},
                          Case{"(TakenDate > 2009-01-05)", TImageSearchItemDate::dmDay, 0, 0},
                          Case{"(TakenDate = 14:30:00)", TImageSearchItemDate::dmTime, 0, 0},
                          Case{"(TakenDate = MONTH 13)", TImageSearchItemDate::dmMonth, 1, 0},
                          Case{"(TakenDate = MONTH 7)", TImageSearchItemDate::dmMonth, 7, 0}}) {
        TImageSearchItemsGroup group;
        ASSERT_TRUE(group.SetAsText(c.text)) << c.text;
        const auto *date = dynamic_cast<TImageSearchItemDate *>(group.GetItem(0));
        ASSERT_NE(date, nullptr) << c.text;
        EXPECT_EQ(date->DateMode, c.mode) << c.text;
        if (c.month)
            EXPECT_EQ(date->Month, c.month) << c.text;
        if (c.year)
            EXPECT_EQ(date->Year, c.year) << c.text;
    }

    TImageSearchItemsGroup group;
    // Three readings at once: a comma is taken as the decimal point, two quotes inside a quoted
    // value stand for one, and a field name in place of a date makes the condition compare two
    // fields of the same image.
    ASSERT_TRUE(group.SetAsText("(Rating >= 3,5) AND (Caption = 'It''s') AND (CreatedDate != TakenDate)"));
    EXPECT_DOUBLE_EQ(dynamic_cast<TImageSearchItemNumeric *>(group.GetItem(0))->Value, 3.5);
    EXPECT_EQ(dynamic_cast<TImageSearchItemText *>(group.GetItem(1))->GetValue(), QStringLiteral("It's"));
    EXPECT_EQ(dynamic_cast<TImageSearchItemDate *>(group.GetItem(2))->OtherFieldId, fiTakenDate);
    // The rating is rounded only when printed. The item still holds 3.5, but its text says 4, so
    // storing and reading this condition again changes what it matches.
    EXPECT_EQ(group.GetAsText(), "(Rating >= 4) AND (Caption = 'It''s') AND (CreatedDate != TakenDate)");
}

TEST(ImageSearchText, PrintThenParseRoundTripsEveryKind)
{
    // Each text must be written exactly as the printer writes it, or the comparison fails: two
    // decimals for distances, six for the exposure time, eight for the altitude, none for the
    // rating. The very large numbers are values a double holds exactly, so their digits can all
    // come back. The København literal is split in two because the "b" after \xb8 is a hex digit
    // and would be taken into the escape.
    for (const char *text : {
             "(FILE_TYPE = Raw)",
             "(FILE_TYPE = All)",
             "(Coordinates NEARBY 2.50 km 'Home')",
             "(Coordinates NEARBY 100.00 m CURRENT_IMAGE)",
             "(Coordinates NEARBY 3.00 mi MAP_POSITION)",
             "(Coordinates NEARBY 10.00 ft 'It''s')",
             "(GpsDestCoordinates = MAP_POSITION)",
             "(Coordinates != CURRENT_IMAGE)",
             "(Coordinates IS_EMPTY)",
             "(GpsDestCoordinates IS_NOT_EMPTY)",
             "(TakenDate >= 2009-05-01)",
             "(TakenDate < 12:00:00)",
             "(TakenDate = MONTH 12)",
             "(GpsDate <= 1999)",
             "(TakenDate = THIS_WEEK)",
             "(TakenDate != THIS_MONTH)",
             "(ReleaseDate > THIS_YEAR)",
             "(CreatedDate != TakenDate)",
             "(TakenDate IS_EMPTY)",
             "(City = 'Rome')",
             "(Keywords HAS 'beach')",
             "(Keywords HAS_NOT 'x y')",
             "(FILE_NAME = 'IMG_*')",
             "(ALL_TEXT_FIELDS != '[A-C]?')",
             "(Caption IS_EMPTY)",
             "(Caption IS_NOT_EMPTY)",
             "(City = 'K\xc3\xb8" "benhavn \xe2\x82\xac')",
             "(Rating >= 3)",
             "(ExposureTime < 0.004000)",
             "(Altitude > -500.25000000)",
             "(Aperture IS_NOT_EMPTY)",
             "(WuroUser = 'anna*')",
             "(WuroUser IS_EMPTY)",
             "(City = 'A') OR ((Rating = 5) AND (FILE_TYPE = Jpeg))",
             // From 1e18 on numbers keep all their digits (no exponent).
             "(Rating = 30000000200000000753664)",
             "(Altitude < -100000000000000008388608.00000000)",
             "(Coordinates NEARBY 200000000000000000000.00 km 'Home')",
         })
        EXPECT_EQ(Roundtrip(text), QByteArray(text));

    // The indented form reads back to the same compact text.
    TImageSearchItemsGroup group;
    // Three levels of nesting, so that the reader has to skip the line breaks and the indent at
    // more than one depth.
    ASSERT_TRUE(group.SetAsText("(City = 'A') OR ((Rating = 5) AND ((FILE_TYPE = Jpeg) OR (Caption IS_EMPTY)))"));
    TImageSearchItemsGroup reread;
    ASSERT_TRUE(reread.SetAsText(group.GetAsIndentedText()));
    EXPECT_EQ(reread.GetAsText(), group.GetAsText());
}

TEST(ImageSearchText, TimeIsPrintedWithColonWhateverTheLocale)
{
    // The format settings are shared by the whole process, so they are saved here and put back at
    // the end. The checks between use EXPECT, not ASSERT, because an ASSERT that fails returns at
    // once and would leave the dotted time and the decimal comma in force for the tests that
    // follow.
    const FormatSettings saved = userFormatSettings();
    FormatSettings dotted = saved;
    dotted.timeSeparator = u'.';
    dotted.decimalSeparator = u',';
    setUserFormatSettings(dotted);
    EXPECT_EQ(Roundtrip("(TakenDate = 14:30:00)"), "(TakenDate = 14:30:00)");
    EXPECT_EQ(Roundtrip("(Altitude > 1.5)"), "(Altitude > 1.50000000)");
    setUserFormatSettings(saved);
}

TEST(ImageSearchText, ParseErrorNamesThePositionAndKeepsTheCondition)
{
    // A single item takes its text without parentheses, while a group accepts both forms. The
    // first text gives the item a condition to lose, which the last check needs.
    TImageSearchItemText item(nullptr);
    ASSERT_TRUE(item.SetAsText("City = 'Rome'"));
    TSearchParseError error;
    EXPECT_FALSE(item.SetAsText("City LIKE 'Paris'", &error));
    // Positions count from 1: "City" and the space fill 1 to 5, so the unknown operator starts at
    // 6.
    EXPECT_EQ(error.Position, 6);
    EXPECT_TRUE(error.Message.contains(QStringLiteral("6"))) << error.Message.toStdString();
    EXPECT_EQ(item.GetAsText(), "City = 'Rome'");

    TImageSearchItemsGroup group;
    ASSERT_TRUE(group.SetAsText("(Rating = 2)"));
    // Positions are counted from the start of the whole text, also for an error inside a nested
    // group. In the first text "(City = 'A')" fills 1 to 12, " AND " 13 to 17, "(Rating >= " 18 to
    // 28, so "many" starts at 29.
    for (const auto &[text, position] : std::vector<std::pair<QByteArray, int>>{
             {"(City = 'A') AND (Rating >= many)", 29},
             {"(City = 'A') AND ((Country = 'B') OR (TakenDate = someday))", 51},
             {"(Coordinates NEARBY 5 km somewhere)", 26},
             {"(City = Rome)", 9},
         }) {
        TSearchParseError groupError;
        EXPECT_FALSE(group.SetAsText(text, &groupError)) << text.constData();
        EXPECT_EQ(groupError.Position, position) << text.constData();
        // One group goes through all the refused texts. Some of them begin with a condition that
        // is correct, so this also shows that a parse failing halfway leaves none of its items
        // behind.
        EXPECT_EQ(group.GetAsText(), "(Rating = 2)");
    }
}

TEST(ImageSearchText, EditingOperations)
{
    TImageSearchItemsGroup group;
    group.AddNewItem(skText);
    // 99 is no item kind, so nothing is inserted and the result is null. The counts further down
    // depend on this call adding nothing.
    EXPECT_EQ(group.InsertNewItem(0, 99), nullptr);
    group.SetFileTypeItem(fiDummy + 2);
    // Setting a file type again replaces the item already there, so the group holds one file type
    // at a time. The item also goes to the front, which is why it is found at index 0 though the
    // text item was added first.
    group.SetFileTypeItem(1);
    EXPECT_TRUE(group.HasFileTypeItem(1));
    EXPECT_FALSE(group.HasFileTypeItem(2));
    EXPECT_EQ(group.GetItem(0)->GetKind(), skFileType);
    group.SetEmptyCoordinatesItem(true);
    group.SetEmptyCoordinatesItem(true);
    // The text item, one file type item and one item for empty coordinates. The second call with
    // true finds its item present and adds none.
    EXPECT_EQ(group.GetCount(), 3);
    EXPECT_TRUE(group.HasEmptyCoordinatesItem());
    group.SetEmptyCoordinatesItem(false);
    group.SetRatingItem(3, cmpGreaterEqual);
    group.SetRatingItem(4, cmpGreaterEqual);
    EXPECT_TRUE(group.HasRatingItem(4, cmpGreaterEqual));
    EXPECT_FALSE(group.HasRatingItem(3, cmpGreaterEqual));
    // Still three: the coordinates item has gone and one rating item has come. The second rating
    // call changed that item from 3 to 4 instead of adding another.
    EXPECT_EQ(group.GetCount(), 3);
    // A file type of 0 removes the file type item, leaving the text item and the rating.
    group.SetFileTypeItem(0);
    EXPECT_EQ(group.GetCount(), 2);

    // Assign copies the condition, never the enabled flag; a deleted item leaves its parent.
    TImageSearchItemsGroup source;
    ASSERT_TRUE(source.SetAsText("(City = 'A') OR ((Rating = 5) AND (FILE_TYPE = Jpeg))"));
    source.SetEnabled(false);
    group.Assign(source);
    EXPECT_TRUE(group.IsEnabled());
    EXPECT_EQ(group.GetAsText(), source.GetAsText());
    // Deleting an item directly is allowed, because it takes itself out of its parent. The items
    // after it move up, so the nested group that was at index 1 now answers with index 0.
    delete group.GetItem(0);
    EXPECT_EQ(group.GetCount(), 1);
    EXPECT_EQ(group.GetItem(0)->GetIndex(), 0);
}

TEST(ImageSearchMatch, MatchPatternWildcards)
{
    struct Case {
        const char *text, *pattern;
        bool match;
    };
    // A pattern has to cover the whole text, hence the failing JPGX. An empty set, a "[" inside a
    // set and a set left open match nothing, while a "-" at the end of a set does no harm. The
    // last case has many stars and no C to end on: a matcher that retried every way of sharing out
    // the A's would take far too long over it.
    for (const Case &c : {Case{"", "*", true}, Case{"ABC", "A?C", true}, Case{"AC", "A?C", false},
                          Case{"BX", "[A-C]X", true}, Case{"DX", "[^A-C]X", true}, Case{"BX", "[^A-C]X", false},
                          Case{"A", "[]", false}, Case{"A", "[[A]", false}, Case{"ABC", "AB[C", false},
                          Case{"IMG_0001.JPG", "IMG_*.JPG", true}, Case{"IMG_0001.JPGX", "IMG_*.JPG", false},
                          Case{"AXBXC", "*X*C", true}, Case{"AB", "AB*", true}, Case{"A", "A?", false},
                          Case{"X-", "[X-]-", true}, Case{"AAAAAAAAAAAAAAAAAAAAAAAAB", "*A*A*A*A*A*A*C", false}})
        EXPECT_EQ(MatchPattern(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " ~ " << c.pattern;
}

TEST(ImageSearchMatch, TextNumericAndUserConditions)
{
    // The keywords are held one to a line, and so are the foreign keys, each line with a service,
    // a user and a number. The WuroUser conditions are expected to see "anna" from the first line,
    // not "bob" from the other service.
    auto image = MakeReadRecord([](TimageData &r) {
        r.SetFileName(QStringLiteral("/photos/IMG_0001.JPG"));
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("ROME"));
        r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("Beach\nSun"));
        r.AddSourceValue(fiCaption, srcIptc, QStringLiteral("Trip to Oslo"));
        r.AddSourceValue(fiForeignKeys, srcXmp, QStringLiteral("wuro anna:123\nmavelo bob:5"));
    });
    // The counterpart with nothing but a file name, to show what each condition says of a field
    // without a value. Its extension makes it a raw file, which the FILE_TYPE case needs.
    auto bare = MakeReadRecord([](TimageData &r) { r.SetFileName(QStringLiteral("/photos/b.cr2")); });

    struct Case {
        const char *condition;
        bool image, bare;
    };
    // Keywords are compared one at a time, so "beach" equals one of two, and without regard to
    // case. A negated text condition is true for an image without the field. Numbers differ: an
    // image without a rating counts as 0 and matches "Rating = 0", but one without an aperture is
    // empty and does not match "Aperture = 0".
    for (const Case &c : {
             Case{"City = 'rome'", true, false},
             Case{"City = 'R?M*'", true, false},
             Case{"Keywords = 'beach'", true, false},
             Case{"Keywords != 'beach'", false, true},
             Case{"Keywords HAS 'un'", true, false},
             Case{"ALL_TEXT_FIELDS HAS 'oslo'", true, false},
             Case{"ALL_TEXT_FIELDS IS_EMPTY", true, true},
             Case{"Caption IS_NOT_EMPTY", true, false},
             Case{"FILE_NAME = 'img_*.jpg'", true, false},
             Case{"FILE_TYPE = Raw", false, true},
             Case{"Rating = 0", true, true},
             Case{"Rating > 0", false, false},
             Case{"Aperture IS_EMPTY", true, true},
             Case{"Aperture = 0", false, false},
             Case{"WuroUser = 'an*'", true, false},
             Case{"WuroUser != 'anna'", false, true},
             Case{"WuroUser HAS 'NN'", true, false},
             Case{"WuroUser IS_EMPTY", false, true},
             Case{"(City = 'x') OR (Keywords HAS 'sun')", true, false},
         }) {
        TImageSearchItemsGroup group;
        ASSERT_TRUE(group.SetAsText(c.condition)) << c.condition;
        EXPECT_EQ(group.Matches(image.get()), c.image) << c.condition;
        EXPECT_EQ(group.Matches(bare.get()), c.bare) << c.condition;
    }

    auto rated = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiRating, srcXmp, 3);
        r.SetExposureSeconds(0.004);
        r.AddSourceValue(fiExposureTime, srcExif, QStringLiteral("1/250"));
    });
    // Numbers are compared with a tolerance: 3 and 3.0000001 differ by one ten-millionth and count
    // as equal, so "!=" is false. The exposure of 1/250 s is 0.004, which must satisfy "<=" and
    // not "<" at its own value.
    for (const auto &[condition, expected] : std::vector<std::pair<QByteArray, bool>>{
             {"Rating >= 3", true}, {"Rating > 3", false}, {"Rating != 3.0000001", false},
             {"ExposureTime <= 0.004", true}, {"ExposureTime < 0.004", false}}) {
        TImageSearchItemsGroup group;
        ASSERT_TRUE(group.SetAsText(condition));
        EXPECT_EQ(group.Matches(rated.get()), expected) << condition.constData();
    }
    TImageSearchItemsGroup none;
    // A group without items, asked about no image at all, answers false and does not reach for the
    // record.
    EXPECT_FALSE(none.Matches(nullptr));

    // Taking values from the focused image.
    TImageSearchItemText city(nullptr);
    // The text comes first because it chooses the field; AssignFromImage then fills in the value
    // from that field of the image. The same order is kept for the exposure below.
    ASSERT_TRUE(city.SetAsText("City = ''"));
    city.AssignFromImage(image.get());
    EXPECT_EQ(city.GetValue(), QStringLiteral("ROME"));
    TImageSearchItemNumeric exposure(nullptr);
    ASSERT_TRUE(exposure.SetAsText("ExposureTime = 1"));
    exposure.AssignFromImage(rated.get());
    EXPECT_DOUBLE_EQ(exposure.Value, 0.004);
    // This kind of item needs no text first, as it has just one field to read. Only the user's
    // name is taken from "wuro anna:123", without the service and the number.
    TImageSearchItemWuroUser user(nullptr);
    user.AssignFromImage(image.get());
    EXPECT_EQ(user.UserName, QStringLiteral("anna"));
}

TEST(ImageSearchMatch, DateConditions)
{
    // Builds a record that has a taken date and nothing else, and evaluates one condition on it. A
    // text that does not parse is recorded as a failure, and the group is still evaluated so that
    // the lambda can return.
    const auto at = [](TDateTime taken, const QByteArray &condition) {
        auto image = MakeReadRecord([taken](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken)); });
        TImageSearchItemsGroup group;
        EXPECT_TRUE(group.SetAsText(condition));
        return group.Matches(image.get());
    };
    // A year is compared as a whole, so both its first minute and its last hour equal 2009.
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2009, 1, 1, 0, 0, 0, 0), "TakenDate = 2009"));
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2009, 12, 31, 23, 59, 0, 0), "TakenDate = 2009"));
    EXPECT_FALSE(at(testsupport::EncodeDateTime(2008, 12, 31, 12, 0, 0, 0), "TakenDate = 2009"));
    // A day is compared without its time: 18:00 on May 1 still satisfies "<= 2009-05-01", and one
    // second past the next midnight is already greater.
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2009, 5, 1, 18, 0, 0, 0), "TakenDate <= 2009-05-01"));
    EXPECT_FALSE(at(testsupport::EncodeDateTime(2009, 5, 2, 0, 0, 1, 0), "TakenDate <= 2009-05-01"));
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2009, 5, 2, 0, 0, 1, 0), "TakenDate > 2009-05-01"));
    // A time condition looks at the time of day alone, whatever the date.
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2001, 7, 2, 9, 0, 0, 0), "TakenDate < 12:00:00"));
    EXPECT_FALSE(at(testsupport::EncodeDateTime(2001, 7, 2, 13, 0, 0, 0), "TakenDate < 12:00:00"));
    // MONTH compares the number of the month in any year, so July 2001 satisfies ">= MONTH 7".
    EXPECT_TRUE(at(testsupport::EncodeDateTime(2001, 7, 2, 13, 0, 0, 0), "TakenDate >= MONTH 7"));
    EXPECT_TRUE(at(Now(), "TakenDate = THIS_WEEK"));
    EXPECT_TRUE(at(Now(), "TakenDate = THIS_YEAR"));
    // A TDateTime counts days. 400 days are more than the longest year has, so this date falls in
    // an earlier year on whatever day the test runs.
    EXPECT_FALSE(at(Now() - 400, "TakenDate = THIS_YEAR"));
    EXPECT_FALSE(at(Now(), "TakenDate IS_EMPTY"));

    // The taken date is local time, the GPS date UTC: the taken date's zone brings them together.
    auto zoned = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(testsupport::EncodeDateTime(2010, 3, 4, 12, 0, 0, 0)));
        r.AddSourceValue(fiGpsDate, srcExif, TVariant::FromDateTime(testsupport::EncodeDateTime(2010, 3, 4, 10, 0, 0, 0)));
    });
    TImageSearchItemsGroup same;
    ASSERT_TRUE(same.SetAsText("TakenDate = GpsDate"));
    EXPECT_FALSE(same.Matches(zoned.get()));
    // The offset is a fraction of a day: 2.0 / 24 is two hours. 12:00 local time less two hours is
    // 10:00 UTC, the GPS time, so the two dates that differed before are now equal.
    zoned->SetTakenDateOffset(2.0 / 24);
    EXPECT_TRUE(same.Matches(zoned.get()));
    // The same two dates the other way round. The offset belongs to the taken date on whichever
    // side it stands: ignored, it would compare 10:00 with 12:00, and applied to the wrong side it
    // would not bring them together either.
    ASSERT_TRUE(same.SetAsText("GpsDate >= TakenDate"));
    EXPECT_TRUE(same.Matches(zoned.get()));

    auto empty = MakeReadRecord([](TimageData &) {});
    TImageSearchItemsGroup group;
    ASSERT_TRUE(group.SetAsText("(TakenDate IS_EMPTY) AND (CreatedDate IS_EMPTY)"));
    EXPECT_TRUE(group.Matches(empty.get()));
    // A missing date fails "!=" as well, unlike a missing text, for which "!=" is true. To find
    // images without a date the condition has to say IS_EMPTY.
    ASSERT_TRUE(group.SetAsText("TakenDate != 2009"));
    EXPECT_FALSE(group.Matches(empty.get()));
}

TEST(ImageSearchMatch, PositionConditionsUseTheContext)
{
    auto image = MakeReadRecord([](TimageData &) {});
    // 1000 is beyond any latitude or longitude, so where it is given, here and in the contexts
    // below, there is no position that could match by chance.
    image->SetPosition(false, 0, 48.0, 11.0, 1000, 1000, 1000, false);
    auto nowhere = MakeReadRecord([](TimageData &) {});
    TFavorites favorites;
    favorites.Items.emplace_back(QStringLiteral("Home"), 48.005, 11.0);

    TImageSearchItemsGroup group;
    ASSERT_TRUE(group.SetAsText("Coordinates NEARBY 1.00 km 'home'"));
    // The context holds the favourites, then the position of the map, then that of the current
    // image, each as latitude and longitude. The favourite lies 0.005 degrees north of the image,
    // about 556 m: inside 1 km here and outside the 500 m further down. Its name is found although
    // the case differs.
    EXPECT_TRUE(group.Evaluate(image.get(), {&favorites, 1000, 1000, 1000, 1000}));
    EXPECT_FALSE(group.Evaluate(nowhere.get(), {&favorites, 1000, 1000, 1000, 1000}));
    // Without favourites a named place cannot be found, and the condition is false instead of
    // failing.
    EXPECT_FALSE(group.Evaluate(image.get(), {nullptr, 1000, 1000, 1000, 1000}));
    ASSERT_TRUE(group.SetAsText("Coordinates NEARBY 500.00 m 'Home'"));
    EXPECT_FALSE(group.Evaluate(image.get(), {&favorites, 1000, 1000, 1000, 1000}));
    ASSERT_TRUE(group.SetAsText("Coordinates NEARBY 1.00 mi MAP_POSITION"));
    // 0.01 degrees of latitude are about 1112 m, and a mile is about 1609 m. The favourites may be
    // null here, since the map position comes from the context itself.
    EXPECT_TRUE(group.Evaluate(image.get(), {nullptr, 48.01, 11.0, 1000, 1000}));
    ASSERT_TRUE(group.SetAsText("Coordinates = CURRENT_IMAGE"));
    EXPECT_TRUE(group.Evaluate(image.get(), {nullptr, 1000, 1000, 48.0, 11.0}));
    ASSERT_TRUE(group.SetAsText("Coordinates IS_EMPTY"));
    EXPECT_TRUE(group.Matches(nowhere.get()));
    EXPECT_FALSE(group.Matches(image.get()));

    // AND stops at its first false item; the favourite is never looked up.
    favorites.Lookups = 0;
    ASSERT_TRUE(group.SetAsText("(Coordinates IS_EMPTY) AND (Coordinates NEARBY 1.00 km 'Home')"));
    EXPECT_FALSE(group.Evaluate(image.get(), {&favorites, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(favorites.Lookups, 0);
    // The same two items joined by OR: the first is still false, so the second has to be
    // evaluated, which takes exactly one lookup.
    group.SetOr(true);
    EXPECT_TRUE(group.Evaluate(image.get(), {&favorites, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(favorites.Lookups, 1);
}

TEST(ImageSearchMatch, FileNamePreCheck)
{
    // The check knows the file name and nothing else, so it can only rule images out. A condition
    // on other data, such as the city, counts as possibly true; a false answer means that the file
    // need not be read at all.
    TImageSearchItemsGroup group;
    ASSERT_TRUE(group.SetAsText("City = 'Rome'"));
    EXPECT_TRUE(group.MatchesFileName(QStringLiteral("/a/x.cr2")));
    // The city stays open, but under AND the file type alone can decide against the file. A name
    // without an extension is no JPEG.
    ASSERT_TRUE(group.SetAsText("(City = 'Rome') AND (FILE_TYPE = Jpeg)"));
    EXPECT_TRUE(group.MatchesFileName(QStringLiteral("/a/x.JPG")));
    EXPECT_FALSE(group.MatchesFileName(QStringLiteral("/a/x.cr2")));
    EXPECT_FALSE(group.MatchesFileName(QStringLiteral("/a/noextension")));
    // Both conditions can be decided from the name, so OR can be false here. The name pattern is
    // held against the last part of the path, without regard to case: "/z/a.jpg" matches "A*"
    // though its folder does not begin with an A.
    ASSERT_TRUE(group.SetAsText("(FILE_NAME = 'A*') OR (FILE_TYPE = Raw)"));
    EXPECT_TRUE(group.MatchesFileName(QStringLiteral("/a/b.nef")));
    EXPECT_TRUE(group.MatchesFileName(QStringLiteral("/z/a.jpg")));
    EXPECT_FALSE(group.MatchesFileName(QStringLiteral("/a/b.jpg")));
}

TEST(ImageSearchStore, NamedSearchesAndTheCurrentOne)
{
    TImageSearch store;
    ASSERT_TRUE(store.GetCurrent().SetAsText("City = 'Rome'"));
    store.StoreCurrentAs(QStringLiteral("  Rome  "));
    // A name that is blank once trimmed is ignored: it adds no search and leaves the current name
    // at "Rome".
    store.StoreCurrentAs(QStringLiteral("   "));
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetName(0), QStringLiteral("Rome"));
    EXPECT_EQ(store.GetCurrentName(), QStringLiteral("Rome"));
    // Changing the current condition separates it from the stored one, so it has no name until it
    // is stored again. The stored "Rome" is not touched by the change.
    ASSERT_TRUE(store.GetCurrent().SetAsText("City = 'Paris'"));
    EXPECT_EQ(store.GetCurrentName(), QString());
    store.StoreCurrentAs(QStringLiteral("rome"));
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.FindByName(QStringLiteral("ROME"))->GetAsText(), "(City = 'Paris')");

    store.StoreCurrentAs(QStringLiteral("B"));
    ASSERT_TRUE(store.GetCurrent().SetAsText("Rating = 5"));
    store.StoreCurrentAs(QStringLiteral("A"));
    // Names are unique without regard to case, so renaming A to "b" replaces the B that was there:
    // of A, B and Rome, two are left. The list is in order of name, which puts "b" first, and the
    // condition that survives is that of the renamed search.
    store.Rename(QStringLiteral("A"), QStringLiteral("b"));
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetName(0), QStringLiteral("b"));
    EXPECT_EQ(store.FindNameByCondition("(Rating = 5)"), QStringLiteral("b"));
    store.SelectByName(QStringLiteral("Rome"));
    EXPECT_EQ(store.GetCurrent().GetAsText(), "(City = 'Paris')");

    TImageSearch copy;
    copy.Assign(store);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetCurrentName(), QStringLiteral("Rome"));
    // The copy has searches of its own, so deleting from the store leaves both of them in place.
    store.Delete(QStringLiteral("ROME"));
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(copy.GetCount(), 2);
}

TEST(ImageSearchStore, FileRoundTripAndMerge)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    TImageSearch store;
    // A value whose UTF-8 bytes include ones a Windows code page leaves undefined (0x81, 0x8D).
    ASSERT_TRUE(store.GetCurrent().SetAsText("City = 'K\xc3\xb8" "benhavn \xc3\x81 \xc5\x8d'"));
    store.StoreCurrentAs(QStringLiteral("Dänemark"));
    ASSERT_TRUE(store.GetCurrent().SetAsText("(Rating >= 3) AND (FILE_TYPE = Raw)"));
    store.StoreCurrentAs(QStringLiteral("Good"));
    store.SaveToFile(file);

    // A lambda run at once, so that the file is closed again before it is loaded below.
    const QByteArray xml = [&] {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    // Fixes the layout of the file, two spaces to a level, and the writing of names as plain
    // UTF-8.
    EXPECT_TRUE(xml.contains("<searchitems>\n  <item>\n    <name>D\xc3\xa4nemark</name>")) << xml.constData();

    TImageSearch loaded;
    loaded.LoadFromFile(file, false);
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.FindByName(QStringLiteral("dänemark"))->GetAsText(),
              store.FindByName(QStringLiteral("Dänemark"))->GetAsText());
    EXPECT_EQ(dynamic_cast<TImageSearchItemText *>(loaded.GetItem(0)->GetItem(0))->GetValue(),
              QStringLiteral("København Á ō"));

    // Same names with same conditions change nothing; a clash comes in numbered.
    loaded.MergeFromFile(file);
    EXPECT_EQ(loaded.GetCount(), 2);
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<searchitems><item><name>Beach</name><condition>(City = 'A')</condition></item>"
                "<item><name>beach</name><condition>(City = 'B')</condition></item>"
                "<item><name>good</name><condition>(Rating &gt;= 3) AND (FILE_TYPE = Raw)</condition></item>"
                "<item><name>Good</name><condition>(Rating = 1)</condition></item></searchitems>");
    }
    TImageSearch plain;
    plain.LoadFromFile(other, false);
    // Four items give two searches, because a plain load keeps the first of several names that
    // differ only in case and passes over the rest, even where the condition is another.
    EXPECT_EQ(plain.GetCount(), 2);
    EXPECT_EQ(plain.FindByName(QStringLiteral("beach"))->GetAsText(), "(City = 'A')");
    loaded.MergeFromFile(other);
    // The store held two. Beach is new and makes three, and "beach" has another condition and
    // comes in as "beach_1". "good" has the condition of the stored Good and adds nothing, while
    // the last Good differs and becomes "Good_1". That makes five.
    EXPECT_EQ(loaded.GetCount(), 5);
    EXPECT_EQ(loaded.FindByName(QStringLiteral("beach_1"))->GetAsText(), "(City = 'B')");
    EXPECT_EQ(loaded.FindByName(QStringLiteral("Good_1"))->GetAsText(), "(Rating = 1)");

    // Missing and broken files give nothing and keep what is there.
    loaded.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")), false);
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The cut falls within the first item, so there is no complete search to read and the five
    // already loaded stay.
    broken.write("<searchitems><item><name>X");
    broken.close();
    loaded.LoadFromFile(broken.fileName(), false);
    EXPECT_EQ(loaded.GetCount(), 5);

    // A file cut short: the searches before the cut are read, and the file's
    // bytes are kept as ".bak" before anything can be saved over them.
    QByteArray full;
    {
        TImageSearch two;
        ASSERT_TRUE(two.GetCurrent().SetAsText("(City = 'A')"));
        two.StoreCurrentAs(QStringLiteral("first"));
        ASSERT_TRUE(two.GetCurrent().SetAsText("(City = 'B')"));
        two.StoreCurrentAs(QStringLiteral("second"));
        const QString whole = dir.filePath(QStringLiteral("whole.xml"));
        two.SaveToFile(whole);
        full = testsupport::readFile(whole);
    }
    // Cuts two letters into the name of the second search. The first item is complete before that
    // point, as the searches are written in order of name.
    const QByteArray cut = full.left(full.indexOf("second") + 2);
    const QString damaged = dir.filePath(QStringLiteral("search.xml"));
    testsupport::writeFile(damaged, cut);
    TImageSearch partial;
    partial.LoadFromFile(damaged, false);
    EXPECT_EQ(partial.GetCount(), 1);
    EXPECT_NE(partial.FindByName(QStringLiteral("first")), nullptr);
    EXPECT_EQ(testsupport::readFile(damaged + QStringLiteral(".bak")), cut);
}

// Stored conditions read the forms the language gives stored text (an unknown
// operator as "=", an unquoted value as empty); what such a reading loses is
// noted, while typed text is still refused.
TEST(ImageSearchText, StoredTextReadsAsTheLanguageDefaults)
{
    // The last field tells whether the text was read without loss, which is what ReadStoredText
    // returns. The items are filled in either way.
    struct Case {
        const char *text;
        const char *read;
        bool whole;
    };
    for (const Case &c : std::vector<Case>{
             {"(City = 'Rome') AND (Rating >= 3)", "(City = 'Rome') AND (Rating >= 3)", true},
             {"(Keywords HAS beach) AND (City = 'Nice')", "(Keywords HAS '') AND (City = 'Nice')", false},
             {"(City LIKE 'Rome')", "(City = 'Rome')", false},
             {"(Rating >= many)", "(Rating >= 0)", false},
             {"(Coordinates NEARBY 5 km somewhere)", "(Coordinates NEARBY 5.00 km '')", false},
             {"(WuroUser ~ anna)", "(WuroUser = '')", false},
             {"(TakenDate = MONTH 13)", "(TakenDate = MONTH 1)", false},
             {"(City = 'A') XOR (Country = 'B')", "(City = 'A') AND (Country = 'B')", false},
             {"(Unknownfield = 'x')", "", false},
             {"(City = 'A' 'B')", "(City = 'A')", false},
         }) {
        TImageSearchItemsGroup group;
        EXPECT_EQ(group.ReadStoredText(c.text), c.whole) << c.text;
        EXPECT_EQ(group.GetAsText(), c.read) << c.text;
        // Called without an error to fill in, SetAsText reads as leniently as ReadStoredText and
        // returns true even where something was lost. Passing a TSearchParseError, as the last
        // checks do, makes it strict, so a caller with text typed by the user has to pass one.
        TImageSearchItemsGroup viaSetAsText;
        EXPECT_TRUE(viaSetAsText.SetAsText(c.text)) << c.text;
        EXPECT_EQ(viaSetAsText.GetAsText(), c.read) << c.text;
    }
    TImageSearchItemsGroup typed;
    TSearchParseError error;
    EXPECT_FALSE(typed.SetAsText("(Keywords HAS beach)", &error));
    EXPECT_FALSE(typed.SetAsText("(City LIKE 'Rome')", &error));
    EXPECT_EQ(error.Description, QStringLiteral("Unknown operator"));
}

// A search in search.xml that cannot be read whole is written back exactly as
// it stood (reported once, on loading) until the user stores it anew.
TEST(ImageSearchStore, UnreadableConditionIsSavedAsItStood)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    // Each character of a condition stands for one byte of UTF-8. In Odd the characters "Ã¶" are
    // the bytes C3 B6 and read as "ö", but its operator is unknown. In Ansi a plain "ö" is the
    // single byte F6, which is no valid UTF-8. With Beach that makes three that cannot be read
    // whole; Plain only lacks the parentheses.
    testsupport::writeFile(file, "<searchitems>"
                                 "<item><name>Beach</name><condition>(Keywords HAS beach) AND (City = 'Nice')</condition></item>"
                                 // The file holds each byte of a condition as one character.
                                 "<item><name>Odd</name><condition>(City LIKE 'R\xc3\x83\xc2\xb6m')</condition></item>"
                                 "<item><name>Ansi</name><condition>(City = 'R\xc3\xb6m')</condition></item>"
                                 "<item><name>Plain</name><condition>city = 'Rome'</condition></item>"
                                 "</searchitems>");
    // Has to exist before the load, since that is when the messages are written.
    LogCapture log;
    TImageSearch store;
    store.LoadFromFile(file, false);
    ASSERT_EQ(store.GetCount(), 4);
    EXPECT_EQ(store.FindByName(QStringLiteral("Beach"))->GetAsText(), "(Keywords HAS '') AND (City = 'Nice')");
    EXPECT_EQ(log.Lines.filter(QStringLiteral("cannot be read whole")).size(), 3) << log.Lines.join(u'\n').toStdString();
    EXPECT_EQ(log.Lines.filter(QStringLiteral("\"Beach\"")).size(), 1);

    // Saves and returns the raw text between the condition tags, in file order. 11 is the length
    // of "<condition>". XML escapes are not undone, so the conditions compared here do without
    // characters such as ">".
    const auto savedConditions = [&](const TImageSearch &searches) {
        searches.SaveToFile(file);
        const QByteArray xml = testsupport::readFile(file);
        QList<QByteArray> conditions;
        for (qsizetype at = xml.indexOf("<condition>"); at >= 0; at = xml.indexOf("<condition>", at + 1))
            conditions << xml.mid(at + 11, xml.indexOf("</condition>", at) - at - 11);
        return conditions;
    };
    // In order of name: Ansi, Beach, Odd, Plain. The first three stand as they did in the file,
    // while Plain was understood in full and is written in the printer's own form.
    const QList<QByteArray> expected = {"(City = 'R\xc3\xb6m')", "(Keywords HAS beach) AND (City = 'Nice')",
                                        "(City LIKE 'R\xc3\x83\xc2\xb6m')", "(City = 'Rome')"};
    EXPECT_EQ(savedConditions(store), expected);
    // The search dialog works on a copy; a second load and save keep the text too.
    TImageSearch copy;
    copy.Assign(store);
    // Renaming a search to the name it has must not count as a change, or the text kept for it
    // would be lost.
    copy.Rename(QStringLiteral("Odd"), QStringLiteral("Odd"));
    EXPECT_EQ(savedConditions(copy), expected);
    TImageSearch again;
    again.LoadFromFile(file, false);
    EXPECT_EQ(savedConditions(again), expected);
    // Merging the same file finds every search there already.
    again.MergeFromFile(file);
    EXPECT_EQ(again.GetCount(), 4);

    // A search the user changes or stores anew is saved as it now reads.
    ASSERT_TRUE(copy.GetCurrent().SetAsText("(Keywords HAS 'beach')"));
    copy.StoreCurrentAs(QStringLiteral("Beach"));
    // Changing a search through the pointer is enough to give up the kept text. From then on it is
    // printed as it was read, with "=" where LIKE stood, followed by the new item.
    copy.FindByName(QStringLiteral("Odd"))->AddNewItem(skNumeric);
    const QList<QByteArray> changed = savedConditions(copy);
    ASSERT_EQ(changed.size(), 4);
    EXPECT_EQ(changed[1], "(Keywords HAS 'beach')");
    EXPECT_TRUE(changed[2].startsWith("(City = 'R\xc3\x83\xc2\xb6m') AND (")) << changed[2].constData();
}

// Seeds for the condition-parser fuzz target.
TEST(ImageSearchText, WritesFuzzSeeds)
{
    // The folder lies in the build directory, which comes in as a string literal from the build.
    // The files are named seed1 to seed4 and written anew on each run, so repeated runs do not add
    // to the corpus.
    const QString folder = QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/searchparser/");
    ASSERT_TRUE(QDir().mkpath(folder));
    int n = 0;
    for (const char *seed : {"(City = 'Rome') AND ((Rating >= 3,5) OR (FILE_TYPE = Raw))",
                             "(Coordinates NEARBY 2.50 km 'Home') OR (TakenDate = MONTH 13)",
                             "(TakenDate < 12:00:00) AND (CreatedDate != TakenDate) AND (WuroUser = 'a*')",
                             "(ALL_TEXT_FIELDS HAS 'It''s') AND (GpsDate >= 2009-05-01) OR (FILE_NAME = '[^A-C]X')"}) {
        QFile f(folder + QStringLiteral("seed%1").arg(++n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(seed);
    }
}

// A file that holds what the store does not keep is kept beside it, as it
// stands, before the store rewrites it with what it read; a file read whole
// leaves no copy.
TEST(ImageSearchStore, AFileNotReadWholeIsKeptBesideItBeforeItIsRewritten)
{
    const QByteArray beach = "<item><name>Beach</name><condition>(City = 'A')</condition></item>";
    // Each case has a name, the bytes of the file and the names expected from it. Every case gives
    // Beach alone, so what tells them apart is whether something else in the file was passed over.
    struct Case {
        const char *Name;
        QByteArray File;
        QStringList Read;
    } const cases[] = {
        {"read whole", "<?xml version=\"1.0\"?>\n<searchitems>\n  " + beach + "\n</searchitems>\n", {"Beach"}},
        {"a name twice in other letters",
         "<searchitems>" + beach + "<item><name>beach</name><condition>(City = 'B')</condition></item></searchitems>",
         {"Beach"}},
        {"an item without a condition", "<searchitems>" + beach + "<item><name>Bare</name></item></searchitems>", {"Beach"}},
        {"items in a group", "<searchitems>" + beach + "<group><item><name>Inner</name><condition>(City = 'C')</condition>"
                                                       "</item></group></searchitems>",
         {"Beach"}},
        {"an unknown child", "<searchitems><item><name>Beach</name><condition>(City = 'A')</condition><note>n</note>"
                             "</item></searchitems>",
         {"Beach"}},
        {"a root attribute", "<searchitems version=\"2\">" + beach + "</searchitems>", {"Beach"}},
        {"a comment", "<searchitems><!-- mine -->" + beach + "</searchitems>", {"Beach"}},
        {"another root", "<searches>" + beach + "</searches>", {"Beach"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new directory for each case, so that a copy kept for one cannot be mistaken for that
        // of the next.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("search.xml"));
        testsupport::writeFile(file, c.File);
        LogCapture log;
        TImageSearch store;
        store.LoadFromFile(file, false);
        QStringList names;
        for (int i = 0; i < store.GetCount(); ++i)
            names << store.GetName(i);
        EXPECT_EQ(names, c.Read);
        // The case expected to leave no copy is known by its name, so changing that text in the
        // table has to be matched here.
        const bool whole = std::string_view(c.Name) == "read whole";
        EXPECT_EQ(QFileInfo::exists(file + ".bak"), !whole);
        EXPECT_EQ(log.Lines.filter(QStringLiteral("could not be read whole")).size(), whole ? 0 : 1)
            << log.Lines.join(u'\n').toStdString();
        // Saved twice, first with what was read and then with a search added. Neither save may
        // touch the copy made on loading or make a second one.
        store.SaveToFile(file);
        ASSERT_TRUE(store.GetCurrent().SetAsText("(City = 'D')"));
        store.StoreCurrentAs(QStringLiteral("Later"));
        store.SaveToFile(file);
        if (!whole)
            EXPECT_EQ(testsupport::readFile(file + ".bak"), c.File);
        EXPECT_FALSE(QFileInfo::exists(file + ".bak2"));
    }
}

// A copy kept earlier is never replaced: the next goes under the next free
// name, and when none can be kept the file is not saved over, nor does the
// load fail.
TEST(ImageSearchStore, KeptCopiesStayAndAFileThatCannotBeKeptIsNotSavedOver)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    const QByteArray damaged = "<searchitems><item><name>A</name><condition>(City = 'A')</condition></item><item><na";
    testsupport::writeFile(file + ".bak", "an earlier copy");
    // A directory takes a name just as a file does. With .bak and .bak2 both in use, the next copy
    // has to go to .bak3.
    ASSERT_TRUE(QDir().mkdir(file + ".bak2"));
    testsupport::writeFile(file, damaged);
    {
        TImageSearch store;
        EXPECT_NO_THROW(store.LoadFromFile(file, false));
        EXPECT_EQ(store.GetCount(), 1);
        store.SaveToFile(file);
    }
    EXPECT_EQ(testsupport::readFile(file + ".bak"), "an earlier copy");
    EXPECT_EQ(testsupport::readFile(file + ".bak3"), damaged);

    // Fills the names from 4 to 99; with the three in use already, none is left up to .bak99.
    for (int n = 4; n <= 99; ++n)
        ASSERT_TRUE(QDir().mkdir(file + ".bak" + QString::number(n)));
    // The added letter makes these bytes differ from the copy in .bak3, so it cannot stand for
    // them. It also lets the last check tell an untouched file from one that was saved over.
    testsupport::writeFile(file, damaged + "x");
    TImageSearch store;
    EXPECT_NO_THROW(store.LoadFromFile(file, false));
    store.SaveToFile(file);
    EXPECT_EQ(testsupport::readFile(file), damaged + "x");
}

// A document nested far deeper than any the store writes is refused whole,
// before anything walks it, and kept.
TEST(ImageSearchStore, ADeeplyNestedFileIsRefusedAndKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    // The first item is complete and could be read by itself. None being loaded shows that the
    // file is refused as a whole, unlike one that was cut short, which gives the searches before
    // the cut.
    const QByteArray deep = "<searchitems><item><name>A</name><condition>(City = 'A')</condition></item>"
                            + testsupport::nestedXml("x", 300000) + "</searchitems>";
    testsupport::writeFile(file, deep);
    LogCapture log;
    TImageSearch store;
    store.LoadFromFile(file, false);
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(log.Lines.filter(QStringLiteral("deeper than 256 levels")).size(), 1) << log.Lines.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::readFile(file + ".bak"), deep);
}

// Conditions are held in the file through Windows-1252, as the program's
// other XML files: a file in which 0x80 stands as "€" reads back that byte.
TEST(ImageSearchStore, ConditionsTravelThroughWindows1252)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    // "Ā" is C4 80 in UTF-8: "Ä€" through 1252.
    testsupport::writeFile(file, "<searchitems><item><name>Macron</name><condition>(City = '\xc3\x84\xe2\x82\xac')"
                                 "</condition></item></searchitems>");
    TImageSearch store;
    store.LoadFromFile(file, false);
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetItem(0)->GetAsText(), "(City = '\xc4\x80')");
    store.SaveToFile(file);
    EXPECT_TRUE(testsupport::readFile(file).contains("<condition>(City = '\xc3\x84\xe2\x82\xac')</condition>"));
    // No copy is kept, as the condition was read without loss and is written back in the same
    // characters.
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
}

// A name longer than any binary text field takes survives the file whole.
TEST(ImageSearchStore, ALongNameSurvivesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("search.xml"));
    const QString name = QString(70000, QLatin1Char('n'));
    TImageSearch store;
    ASSERT_TRUE(store.GetCurrent().SetAsText("(City = 'A')"));
    store.StoreCurrentAs(name);
    // The second name sorts before the long one, which therefore stands at index 1, and shows that
    // the rest of the file is still read properly.
    store.StoreCurrentAs(QStringLiteral("after"));
    store.SaveToFile(file);
    TImageSearch read;
    read.LoadFromFile(file, false);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetName(1), name);
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
}
