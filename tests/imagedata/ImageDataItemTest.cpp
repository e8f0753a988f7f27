// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataItem.h"
#include "foundation/GeoCoordinate.h"
#include "platform/DelphiFormat.h"

#include <gtest/gtest.h>

// Checks how an item turns the values of several sources into one, and how it tells an edit from a
// read value. AddValue records what a source gave and works out the merged value anew, until
// SetValue puts in an edited value that later sources no longer replace. Single values go by
// source precedence and validity, while line lists are united. Further tests cover face rectangles
// under image orientation and the text form of a coordinate pair.
TEST(ImageDataItem, SingleValueTakesFirstValidSource)
{
    TImageDataItem city(fiCity);
    city.AddValue(srcExif, QStringLiteral("Exif"));
    city.AddValue(srcIptc, QStringLiteral("Iptc"));
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Iptc"));
    city.AddValue(srcSidecarXmp, QStringLiteral("Sidecar"));
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Sidecar"));
    EXPECT_FALSE(city.IsChanged());

    // A not-set altitude in the sidecar does not beat a real one in EXIF.
    TImageDataItem altitude(fiAltitude);
    altitude.AddValue(srcSidecarXmp, -10000.0);
    altitude.AddValue(srcExif, 812.0);
    EXPECT_DOUBLE_EQ(altitude.GetValue().AsDouble(), 812.0);

    TImageDataItem position(fiCoordinates);
    // 1000 marks a coordinate that is not set, so XMP is passed over here although it ranks before
    // EXIF.
    position.AddValue(srcXmp, QStringLiteral("1000.00000000 1000.00000000"));
    position.AddValue(srcExif, QStringLiteral("48.10000000 11.50000000"));
    EXPECT_EQ(position.GetValue().AsText(), QStringLiteral("48.10000000 11.50000000"));

    // Nothing valid: the first value found stands.
    TImageDataItem speed(fiSpeed);
    speed.AddValue(srcExif, -5.0);
    EXPECT_DOUBLE_EQ(speed.GetValue().AsDouble(), -5.0);
}

TEST(ImageDataItem, LineListsMergeAsSortedUnion)
{
    TImageDataItem keywords(fiKeywords);
    keywords.AddValue(srcIptc, QStringLiteral("a\r\nB"));
    keywords.AddValue(srcXmp, QStringLiteral("b\nc\n  \n"));
    // "B" and "b" are one line when case is ignored, and the spelling of IPTC stays. The blank
    // line is dropped.
    EXPECT_EQ(keywords.GetValue().AsText(), QStringLiteral("a\nB\nc"));
    // The count is of the separate source values behind the merge, not of lines or merged values.
    EXPECT_EQ(keywords.GetValueCount(), 2);
}

// One source's list is merged to its sorted lines without blanks or lines
// alike but for case (the first of them stays); a list already in that form
// is kept as it came.
TEST(ImageDataItem, OneSourcesListMergesToItsSortedLines)
{
    // Sorting comes before trimming, and trimming touches only the two ends of the whole text.
    // "x\n\ty" sorts to "\ty\nx", as a tab comes before letters, and loses the tab to give "y\nx".
    // In "a \nb" the blank is inside the text and stays.
    const struct {
        const char16_t *Text, *Merged;
    } cases[] = {
        {u"a\nb", u"a\nb"},       {u"b\na", u"a\nb"},         {u"a\nA", u"a"},           {u"A\na", u"A"},
        {u"a\nb\na", u"a\nb"},   {u"a\r\nb", u"a\nb"},      {u"a\rb", u"a\nb"},       {u" a\nb", u"a\nb"},
        {u"a\nb ", u"a\nb"},      {u"a\n\nb", u"a\nb"},      {u"a\n \nb", u"a\nb"},   {u"Solo", u"Solo"},
        {u"a b\nc", u"a b\nc"},   {u"a \nb", u"a \nb"},       {u"x\n\ty", u"y\nx"}, {u"Zoo\nant", u"ant\nZoo"},
        {u"Äpfel\näpfel", u"Äpfel"}, {u"\n\n", u""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        TImageDataItem keywords(fiKeywords);
        keywords.AddValue(srcIptc, text);
        EXPECT_EQ(keywords.GetValue().AsText(), QString::fromUtf16(c.Merged));
        EXPECT_FALSE(keywords.IsChanged());
        // Nothing from another source leaves the merge as it was; nothing
        // from the same one takes its list away.
        keywords.AddValue(srcXmp, QString());
        EXPECT_EQ(keywords.GetValue().AsText(), QString::fromUtf16(c.Merged));
        // An empty value withdraws the list this source gave before. No other source holds one, so
        // nothing is left to merge.
        keywords.AddValue(srcIptc, QString());
        EXPECT_TRUE(keywords.GetValue().AsText().isEmpty());
        EXPECT_EQ(keywords.GetValueCount(), 0);
    }
}

TEST(ImageDataItem, EqualValueOnlyGainsSourceAndEmptyValueTakesSourceAway)
{
    TImageDataItem city(fiCity);
    city.AddValue(srcIptc, QStringLiteral("Bern"));
    city.AddValue(srcXmp, QStringLiteral("Bern"));
    ASSERT_EQ(city.GetValueCount(), 1);
    // Sources is a bit set with one bit per source, so two equal values share one entry.
    EXPECT_EQ(city.GetValueAt(0).Sources, (1 << srcIptc) | (1 << srcXmp));

    // A new value from XMP moves that source out of the shared entry: "Bern" is left to IPTC
    // alone, and a second entry appears.
    city.AddValue(srcXmp, QStringLiteral("Zürich"));
    EXPECT_EQ(city.GetValueCount(), 2);
    EXPECT_EQ(city.GetSourceValue(srcIptc).AsText(), QStringLiteral("Bern"));
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Zürich"));

    // IPTC was the last source of "Bern", so the entry goes with it.
    city.AddValue(srcIptc, QString());
    EXPECT_EQ(city.GetValueCount(), 1);
    EXPECT_EQ(city.GetSourceValue(srcIptc).AsText(), QString());
    // Nothing from a source that gave nothing changes nothing.
    city.AddValue(srcExif, QString());
    EXPECT_EQ(city.GetValueCount(), 1);
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Zürich"));
    city.AddValue(srcXmp, QString());
    EXPECT_EQ(city.GetValueCount(), 0);
    EXPECT_TRUE(city.GetValue().AsText().isEmpty());
}

TEST(ImageDataItem, EditedItemKeepsItsValue)
{
    TImageDataItem city(fiCity);
    city.AddValue(srcIptc, QStringLiteral("Bern"));
    city.SetValue(QStringLiteral("Basel"));
    EXPECT_TRUE(city.IsChanged());
    // The sidecar ranks first among read values, yet it does not replace an edit.
    city.AddValue(srcSidecarXmp, QStringLiteral("Genf"));
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Basel"));
    EXPECT_TRUE(city.IsChangedFromSource(srcIptc));
    city.AddValue(srcExif, QString());
    EXPECT_EQ(city.GetValue().AsText(), QStringLiteral("Basel"));
    EXPECT_TRUE(city.IsChanged());

    TImageDataItem altitude(fiAltitude);
    altitude.AddValue(srcExif, 812.0);
    // Altitudes are compared with a tolerance: a difference of 0.004 is no change, one of 0.02 is.
    altitude.SetValue(812.004);
    EXPECT_FALSE(altitude.IsChanged());
    altitude.SetValue(812.02);
    EXPECT_TRUE(altitude.IsChanged());
}

TEST(ImageDataItem, DefaultsAndEmptiness)
{
    struct Case { int field; TVariant expected; };
    // These are the values that stand for "not set". They differ by field, so a test for 0 does
    // not tell whether an altitude or a direction is missing.
    const Case cases[] = {
        {fiAltitude, -10000.0}, {fiSpeed, -1.0},  {fiGpsDirection, 1000.0}, {fiRating, 0.0},
        {fiFileSize, 0.0},      {fiTakenDate, 0.0}, {fiCity, QString()},     {fiISO, TVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(TImageDataItem(c.field).GetValue(), c.expected);
    }
    TImageDataItem position(fiCoordinates);
    position.SetValue(QStringLiteral("1000.00000000 1000.00000000"));
    EXPECT_TRUE(position.IsEmpty());
    TImageDataItem altitude(fiAltitude);
    altitude.SetValue(-10000.0);
    EXPECT_TRUE(altitude.IsEmpty());
    // 0 is a real altitude, at sea level, and must not be taken for a missing one.
    altitude.SetValue(0.0);
    EXPECT_FALSE(altitude.IsEmpty());
    TImageDataItem taken(fiTakenDate);
    // Dates count in days, so this is less than a tenth of a millisecond and still counts as no
    // date.
    taken.SetValue(1e-9);
    EXPECT_TRUE(taken.IsEmpty());
}

TEST(ImageDataPerson, GeometryFollowsOrientation)
{
    const TImageDataPerson person(QStringLiteral("Ann"), 0.1, 0.2, 0.3, 0.4);
    // Orientation 6 is a quarter turn clockwise. The new left is what remained below the
    // rectangle, 1 - (0.2 + 0.4) = 0.4, the new top is the old left, and width and height change
    // places.
    EXPECT_DOUBLE_EQ(person.GetLeft(6), 0.4);
    EXPECT_DOUBLE_EQ(person.GetTop(6), 0.1);
    EXPECT_DOUBLE_EQ(person.GetWidth(6), 0.4);
    EXPECT_DOUBLE_EQ(person.GetHeight(6), 0.3);
    EXPECT_DOUBLE_EQ(person.GetLeft(8), 0.2);
    // Turned the other way, the new top is what remained on the right: 1 - (0.1 + 0.3) = 0.6.
    EXPECT_DOUBLE_EQ(person.GetTop(8), 1 - 0.4);
    EXPECT_DOUBLE_EQ(person.GetLeft(1), 0.1);
    EXPECT_DOUBLE_EQ(person.GetHeight(3), 0.4);
    EXPECT_EQ(person.GetName(), QStringLiteral("Ann"));
}

// A position's text is the same whether it repeats the one before, follows
// another, or is no position at all.
TEST(ImageDataItem, CoordinatePairTextIsTheFormattedPosition)
{
    // The order matters: a position is repeated, left and taken up again. 0.0 and -0.0 compare
    // equal, so those pairs test whether a text is wrongly reused for a position that only
    // compares the same.
    const std::pair<double, double> positions[] = {
        {48.1404166667, 11.57}, {48.1404166667, 11.57}, {-33.8567844, 151.213108}, {NoCoordinate, NoCoordinate},
        {-33.8567844, 151.213108}, {0.0, -0.0}, {-0.0, 0.0}, {NoCoordinate, 11.57}, {1e-9, -179.999999995}};
    for (const auto &[latitude, longitude] : positions) {
        SCOPED_TRACE(latitude);
        EXPECT_EQ(CoordinatePairText(latitude, longitude),
                  platform::DelphiFormat(QStringLiteral("%.8f %.8f"), {latitude, longitude}));
    }
}
