// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"
#include "common/TestSupport.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using imagedatatest::MakeReadRecord;

namespace {

// Checks the text a record shows for its fields: units, lists, dates, coordinates, and the value
// each source will hold after an edit. Each test but the variant one fills a record through
// MakeReadRecord, may edit it, and compares what Text returns. Number and date formats come from
// settings shared by the whole process, so the fixture installs default ones before a test and
// puts the saved ones back afterwards. A test may therefore change the settings midway without
// restoring them.
class ImageDataValueText : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the defaults go in; the other way round TearDown would restore the defaults
        // instead.
        FSaved = platform::userFormatSettings();
        platform::setUserFormatSettings(platform::FormatSettings{});
    }
    void TearDown() override { platform::setUserFormatSettings(FSaved); }

    // The defaults ask for source 0, metric units with their symbols, and no width limit, since a
    // maxLength of 0 leaves the text uncut.
    static QString Text(TimageData &record, int field, int source = 0, bool units = true, bool imperial = false,
                        int maxLength = 0)
    {
        return record.GetItemText(field, source, units, false, 0, imperial, QByteArray(), maxLength);
    }

private:
    platform::FormatSettings FSaved;
};

} // namespace

TEST_F(ImageDataValueText, NumbersWithUnits)
{
    auto record = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiSpeed, srcExif, 10.0);
        r.AddSourceValue(fiAltitude, srcExif, 100.0);
        r.AddSourceValue(fiAperture, srcExif, 2.8);
        r.AddSourceValue(fiExposureTime, srcExif, QStringLiteral("1/250"));
        r.AddSourceValue(fiGpsDirection, srcExif, 90.0);
        r.AddSourceValue(fiISO, srcExif, 200);
    });
    // The stored speed is in metres per second: 10 x 3.6 = 36 km/h, and 36 / 1.609344 = 22.369
    // mph. The altitude is stored in metres: 100 / 0.3048 = 328.1 ft.
    EXPECT_EQ(Text(*record, fiSpeed), QStringLiteral("36.000 km/h"));
    EXPECT_EQ(Text(*record, fiSpeed, 0, true, true), QStringLiteral("22.369 mph"));
    EXPECT_EQ(Text(*record, fiSpeed, 0, false, true), QStringLiteral("22.369"));
    EXPECT_EQ(Text(*record, fiAltitude, 0, true, true), QStringLiteral("328.1 ft"));
    EXPECT_EQ(Text(*record, fiAltitude, 0, true), QStringLiteral("100.0 m"));
    EXPECT_EQ(Text(*record, fiAperture), QStringLiteral("F2.8"));
    EXPECT_EQ(Text(*record, fiExposureTime), QStringLiteral("1/250 s"));
    EXPECT_EQ(Text(*record, fiExposureTime, 0, false), QStringLiteral("1/250"));
    EXPECT_EQ(Text(*record, fiISO), QStringLiteral("200"));
    // A direction without a known reference is marked (?), and the mark stays when units are off;
    // only the degree sign goes. Setting the position below supplies the reference.
    EXPECT_EQ(Text(*record, fiGpsDirection, 0, false), QStringLiteral("90.00 (?)"));
    record->SetPosition(false, 2, 1000, 1000, 90, 1000, 1000, false);
    EXPECT_EQ(Text(*record, fiGpsDirection), QStringLiteral("90.00° (M)"));
    EXPECT_EQ(Text(*record, fiFocalLength), QStringLiteral("-"));

    // The record was built while the point was the separator, so a comma in its text shows that
    // numbers are formatted on request, not when read.
    platform::FormatSettings comma;
    comma.decimalSeparator = u',';
    platform::setUserFormatSettings(comma);
    EXPECT_EQ(Text(*record, fiSpeed), QStringLiteral("36,000 km/h"));

    // An altitude of -10000 counts as no value, so the text is the "-" of an absent field and not
    // a formatted number.
    record->SetItemValue(fiAltitude, -10000.0);
    EXPECT_EQ(Text(*record, fiAltitude), QStringLiteral("-"));
}

// Whether a value's text is empty is known without making it: only a null
// value and an empty text have none, whatever the number and the separator.
TEST_F(ImageDataValueText, OnlyNullAndEmptyTextShowNothing)
{
    // The near misses matter here: a single space, zero, negative zero, NaN, infinity and date 0
    // all have a text, though a careless test for emptiness could take them for nothing.
    const TVariant values[] = {
        TVariant(), TVariant(QString()), TVariant(QStringLiteral(" ")), TVariant(QStringLiteral("x")),
        TVariant(int32_t(0)), TVariant(int32_t(-7)), TVariant(0.0), TVariant(-0.0), TVariant(1e-300),
        TVariant(-1e300), TVariant(std::nan("")), TVariant(-std::numeric_limits<double>::infinity()),
        TVariant::FromDateTime(0), TVariant::FromDateTime(45000.5),
    };
    for (const char16_t separator : {u'.', u','}) {
        platform::FormatSettings settings;
        settings.decimalSeparator = QChar(separator);
        platform::setUserFormatSettings(settings);
        for (const TVariant &value : values) {
            SCOPED_TRACE(ImageDataVariantText(value).toStdString());
            // The expected answer is taken from the text itself, so the shortcut must change
            // together with the formatting.
            EXPECT_EQ(ImageDataVariantTextIsEmpty(value), ImageDataVariantText(value).isEmpty());
        }
    }
}

TEST_F(ImageDataValueText, TextsListsAndDates)
{
    const double taken = testsupport::EncodeDateTime(2024, 5, 17, 14, 30, 15, 0);
    auto record = MakeReadRecord([&](TimageData &r) {
        r.AddSourceValue(fiCaption, srcXmp, QStringLiteral("first\nsecond"));
        r.AddSourceValue(fiKeywords, srcXmp, QStringLiteral("a\nb\nc"));
        r.AddSourceValue(fiTakenDate, srcExif, taken);
    });
    // Both values hold line breaks, but a caption's becomes a space while a keyword list's
    // separates its items with "; ".
    EXPECT_EQ(Text(*record, fiCaption), QStringLiteral("first second"));
    EXPECT_EQ(Text(*record, fiKeywords), QStringLiteral("a; b; c"));
    EXPECT_EQ(Text(*record, fiTakenDate), QStringLiteral("5/17/2024 2:30:15 PM"));
    // Offset and shift are fractions of a day. The offset of 2/24 only appends +02:00 and leaves
    // the clock alone; the shift of 1/24 moves 2:30:15 to 3:30:15 and leaves the offset alone.
    record->SetTakenDateOffset(2.0 / 24);
    EXPECT_EQ(Text(*record, fiTakenDate), QStringLiteral("5/17/2024 2:30:15 PM+02:00"));
    record->SetTakenDateShift(1.0 / 24);
    EXPECT_EQ(Text(*record, fiTakenDate), QStringLiteral("5/17/2024 3:30:15 PM+02:00"));
    EXPECT_EQ(Text(*record, fiCity), QStringLiteral("-"));
    EXPECT_EQ(Text(*record, fiCreatedDate), QStringLiteral("-"));
    // No place in the source: empty, not "-".
    EXPECT_EQ(Text(*record, fiCoordinates, srcXmp), QString());
    EXPECT_EQ(Text(*record, fiCity, 9), QString());
}

TEST_F(ImageDataValueText, CoordinatesCutToWidth)
{
    auto record = MakeReadRecord([](TimageData &) {});
    EXPECT_EQ(Text(*record, fiCoordinates), QStringLiteral("-"));
    record->SetPosition(false, 0, 48.12345678, 11.87654321, 1000, 1000, 1000, false);
    EXPECT_EQ(Text(*record, fiCoordinates), QStringLiteral("48.12345678; 11.87654321"));
    // The full text has 24 characters, so for 20 each number loses two decimals. They are cut, not
    // rounded: 48.12345678 would round to 48.123457.
    EXPECT_EQ(Text(*record, fiCoordinates, 0, true, false, 20), QStringLiteral("48.123456; 11.876543"));
    EXPECT_EQ(Text(*record, fiGpsDestCoordinates), QStringLiteral("-"));
}

TEST_F(ImageDataValueText, ChangedFieldShowsWhatEachSourceWillHold)
{
    // Both sources start with the same old text, so each later expectation shows whether the edit
    // reached that source.
    auto record = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiCaption, srcIptc, QStringLiteral("old"));
        r.AddSourceValue(fiCaption, srcXmp, QStringLiteral("old"));
    });
    record->SetIptcCodePage(1252);
    record->SetItemValue(fiCaption, QStringLiteral("Ωmega"));
    // Default options: embedded XMP is written, so XMP shows the edit; IPTC
    // shows it through the code page, whose substitute replaces the Ω.
    EXPECT_TRUE(record->WritesXmp());
    EXPECT_EQ(Text(*record, fiCaption, srcXmp), QStringLiteral("Ωmega"));
    EXPECT_EQ(Text(*record, fiCaption, srcIptc), QStringLiteral("?mega"));
    // No sidecar is written under these options, so its column stays without a value despite the
    // edit.
    EXPECT_EQ(Text(*record, fiCaption, srcSidecarXmp), QStringLiteral("-"));
    EXPECT_EQ(Text(*record, fiCaption), QStringLiteral("Ωmega"));

    // Writing neither XMP nor a sidecar: the list shows the IPTC text.
    record->SetSaveOptions(1u << 3);
    // The texts below depend on neither form being written, so the test stops here if the options
    // mean something else.
    ASSERT_FALSE(record->WritesXmp());
    ASSERT_FALSE(record->WritesSidecar());
    EXPECT_EQ(Text(*record, fiCaption), QStringLiteral("?mega"));
    // XMP is no longer written, so it keeps what was read from the file.
    EXPECT_EQ(Text(*record, fiCaption, srcXmp), QStringLiteral("old"));
}
