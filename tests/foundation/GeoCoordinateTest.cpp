// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/GeoCoordinate.h"
#include "common/TestSupport.h"

#include "platform/CodePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

// Rounds to seven decimals, the precision of the table: 48 degrees 7 minutes 24.44 seconds is
// 48.12345555..., which becomes 48.1234556.
double round7(double v)
{
    return std::round(v * 1e7) / 1e7;
}

// Seeds the fuzz target of these readers with the texts of the tables; the
// first byte selects the reader there (0 coordinate, 1 ISO 8601, 2 RFC 822).
void seedFuzzCorpus(char reader, const QByteArray &text)
{
    const QString folder = QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/geo_texts");
    QDir().mkpath(folder);
    const QByteArray bytes = reader + text;
    // The name is a hash of the contents, so another run writes the same files again and equal
    // texts share one file.
    QFile file(folder + u'/' + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    // A corpus that cannot be written is passed over, since no check here depends on it.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Installs a fixed zone for one test and puts the previous source back.
class ZoneGuard {
public:
    // The setter returns the source it replaces, so installing the new one and saving the old one
    // are a single step. With available false the source reports no zone information.
    explicit ZoneGuard(const TTimeZoneInformation &info, bool available = true)
        : FPrevious(SetLocalTimeZoneSource(std::make_shared<TFixedTimeZoneSource>(info, available)))
    {
    }
    // Guards must end in the reverse order of their creation, as nested scopes do, or an older
    // source would stay installed.
    ~ZoneGuard() { SetLocalTimeZoneSource(FPrevious); }

private:
    // Shares ownership, so the earlier source stays alive while it is replaced.
    std::shared_ptr<const TLocalTimeZoneSource> FPrevious;
};

// Builds a zone whose clock goes forward by one hour between the two rules.
TTimeZoneInformation zoneWithDaylight(int bias, const char *name, TTimeZoneRule daylightStart,
                                      TTimeZoneRule daylightEnd)
{
    TTimeZoneInformation info;
    // In minutes, and counted from local time to UTC, so zones east of Greenwich are negative.
    info.Bias = bias;
    info.StandardName = QString::fromLatin1(name) + QStringLiteral(" Standard Time");
    info.DaylightName = QString::fromLatin1(name) + QStringLiteral(" Daylight Time");
    info.DaylightDate = daylightStart;
    info.StandardDate = daylightEnd;
    // Added to Bias during daylight time: -60 and -60 make -120, which is UTC+2.
    info.DaylightBias = -60;
    return info;
}

// UTC+1, daylight from the last Sunday of March 02:00 to the last Sunday of
// October 03:00.
TTimeZoneInformation centralEurope()
{
    // A rule reads year, month, day of week, day, then the clock time. With year 0 the day is a
    // week of the month, where 5 means the last, and day of week 0 is Sunday. Each time is on the
    // clock in force just before the change.
    return zoneWithDaylight(-60, "Central Europe", {0, 3, 0, 5, 2, 0, 0, 0}, {0, 10, 0, 5, 3, 0, 0, 0});
}

// UTC+10, daylight from the first Sunday of October to the first Sunday of
// April, across the turn of the year.
TTimeZoneInformation easternAustralia()
{
    // The start month (10) is after the end month (4), so daylight time lies outside the span
    // between them and not within it.
    return zoneWithDaylight(-600, "AUS Eastern", {0, 10, 0, 1, 2, 0, 0, 0}, {0, 4, 0, 1, 3, 0, 0, 0});
}

} // namespace

TEST(GeoCoordinate, NotSetValues)
{
    EXPECT_FALSE(IsCoordinateSet(NoCoordinate));
    // This asks only whether a value is present, not whether it is a possible coordinate: 999.9
    // passes.
    EXPECT_TRUE(IsCoordinateSet(999.9));
    EXPECT_TRUE(IsCoordinateSet(-180));
    // A position needs both of its coordinates.
    EXPECT_FALSE(IsPositionSet(48, NoCoordinate));
    // Zero is a real place, so it must not be taken for a missing value.
    EXPECT_TRUE(IsPositionSet(0, 0));
    double c = 5;
    ClearCoordinate(c);
    EXPECT_FALSE(IsCoordinateSet(c));

    // Offsets are fractions of a day, so a real one stays below a whole day: -0.99 counts as set,
    // 1.0 does not.
    EXPECT_TRUE(IsTimeZoneOffsetSet(-0.99));
    EXPECT_FALSE(IsTimeZoneOffsetSet(1.0));
    double o = 0.1;
    ClearTimeZoneOffset(o);
    EXPECT_EQ(o, 1000.0);

    // Half a millisecond still counts as no date, one millisecond after midnight as a date. Date
    // zero is thus free to mean not set.
    EXPECT_FALSE(IsDateTimeSet(0.5 / MSecsPerDay));
    EXPECT_TRUE(IsDateTimeSet(EncodeTime(0, 0, 0, 1)));
    EXPECT_FALSE(IsAltitudeSet(NoAltitude));
    // Low values far outside normal use still count as set for altitude and direction, while a
    // negative speed does not.
    EXPECT_TRUE(IsAltitudeSet(-9999));
    EXPECT_FALSE(IsSpeedSet(-1));
    EXPECT_TRUE(IsSpeedSet(0));
    EXPECT_FALSE(IsDirectionSet(NoDirection));
    EXPECT_TRUE(IsDirectionSet(-399));
}

TEST(GeoCoordinate, SamePosition)
{
    // Two positions that are both not set are the same.
    EXPECT_TRUE(IsSamePosition(1000, 1000, 1000, 1000));
    // The tolerance lies between these two cases: a difference of 5e-9 degrees is ignored, 5e-8 is
    // not.
    EXPECT_TRUE(IsSamePosition(48, 48 + 5e-9, 11, 11));
    EXPECT_FALSE(IsSamePosition(48, 48 + 5e-8, 11, 11));
    // A set latitude never equals one that is not set.
    EXPECT_FALSE(IsSamePosition(48, 1000, 11, 11));
    // The latitudes come first: (48, 11) and (11, 48) are different places.
    EXPECT_FALSE(IsSamePosition(48, 11, 11, 48));
}

TEST(GeoCoordinate, FormatsSexagesimalTexts)
{
    struct Case { double value; const char *seconds; const char *minutes; };
    // The literals are split after \xB0, the degree sign in Latin-1, because a hex escape would
    // swallow the digit that follows. In the first row 0.1234567 degrees are 7.4074 minutes, and
    // 0.4074 minutes are 24.44 seconds.
    const Case cases[] = {
        {48.1234567, "N48\xB0" "7'24.44\"", "N48\xB0" "7.4074'"},
        {0, "N0\xB0" "0'0.00\"", "N0\xB0" "0.0000'"},
        {-0.5, "S0\xB0" "30'0.00\"", "S0\xB0" "30.0000'"},
        // Rounding does not carry into the next unit.
        {10.99999999, "N10\xB0" "59'60.00\"", "N10\xB0" "60.0000'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatLatitude(QStringLiteral("EN"), true, c.value), QByteArray(c.seconds));
        EXPECT_EQ(FormatLatitude(QStringLiteral("EN"), false, c.value), QByteArray(c.minutes));
    }
    // In Dutch south is Z, for zuid, while west stays W. The language code may be in lower case.
    EXPECT_EQ(FormatLatitude(QStringLiteral("nl"), true, -1.5), QByteArray("Z1\xB0" "30'0.00\""));
    EXPECT_EQ(FormatLongitude(QStringLiteral("nl"), true, -1.5), QByteArray("W1\xB0" "30'0.00\""));
    EXPECT_EQ(FormatLongitude(QStringLiteral("EN"), false, 11.5), QByteArray("E11\xB0" "30.0000'"));
    // A typed text may give any number of degrees (callers check the range).
    EXPECT_EQ(FormatLatitude(QStringLiteral("EN"), false, -1e19), QByteArray("S1.00000000000000000E+019\xB0" "0.0000'"));
}

TEST(GeoCoordinate, ParsesTypedCoordinates)
{
    struct Case { const char *text; const char *language; double value; int position; };
    // The position counts from 1 and names the character that ended the coordinate, or the length
    // plus one when the text ended it; 0 means failure. "48N 11E" gives 3, the place of the N, and
    // "48 7.5" with its six characters gives 7. Sixty seconds are accepted and carry over (48 59
    // 60 is 49), but sixty minutes are refused.
    const Case cases[] = {
        {"N 48\xB0 7' 24.44\"", "EN", 48.1234556, 16},
        {"48 7 24.44 S", "EN", -48.1234556, 12},
        {"-48 7 24", "EN", 48.1233333, 9}, // a minus sign never negates
        {"48,5", "EN", 48.0, 5},           // the degrees are whole
        {"48 7.5", "EN", 48.125, 7},
        {"48 7.5 10", "EN", 48.125, 10}, // fractional minutes replace the seconds
        {"48 59 60", "EN", 49.0, 9},
        {"N48 7 24 E11 30 0", "EN", 48.1233333, 9},
        {"z 10 30", "EN", 10.5, 8},
        {"z 10 30", "NL", -10.5, 8},
        {"10 30W", "EN", -10.5, 6}, // a letter right after a number ends it
        {"48N 11E", "EN", 48.0, 3},
        {"1.2.3", "EN", 100000.0, 6}, // not a number
        {"48 60", "EN", 0, 0},
        {"48 7 60.5", "EN", 0, 0},
        {"1 2 3 4", "EN", 0, 0},
        {"N", "EN", 0, 0},
        {"", "EN", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        seedFuzzCorpus(0, c.text);
        // A marker that no text yields: after a failure it must still be there, since the parser
        // leaves the caller's value alone.
        double value = 777;
        const int position = ParseCoordinate(QByteArray(c.text), QString::fromLatin1(c.language), value);
        EXPECT_EQ(position, c.position);
        EXPECT_DOUBLE_EQ(round7(value), position == 0 ? 777.0 : c.value);
    }

    // A caller reads the longitude from the text after the latitude.
    const QByteArray text = "N48 7 24 E11 30 0";
    double latitude = 0, longitude = 0;
    // The end is 9, the blank counted from 1. As mid() counts from 0, the rest begins right after
    // it, at E11.
    const int end = ParseCoordinate(text, QStringLiteral("EN"), latitude);
    EXPECT_EQ(ParseCoordinate(text.mid(end), QStringLiteral("EN"), longitude), 9);
    EXPECT_DOUBLE_EQ(longitude, 11.5);

    // What FormatLatitude writes reads back to the same value.
    double back = 0;
    // Greater than 0 means that it was parsed at all. The sign travels in the letter S, as a minus
    // would be ignored.
    EXPECT_GT(ParseCoordinate(FormatLatitude(QStringLiteral("EN"), true, -33.5), QStringLiteral("EN"), back), 0);
    EXPECT_DOUBLE_EQ(back, -33.5);
}

TEST(GeoCoordinate, DistancesOnTheSphere)
{
    // One degree along the equator and one along a meridian are equally long on a sphere.
    EXPECT_NEAR(GetDistanceInMeters(true, 0, 0, 0, 1), 111319.46, 0.01);
    EXPECT_NEAR(GetDistanceInMeters(true, 48, 11, 49, 11), 111319.46, 0.01);
    // At latitude 48 a degree of longitude shrinks by the cosine of 48 degrees, about 0.669. With
    // false as first argument the same pair gives the full length, so that form suits no exact
    // distance.
    EXPECT_NEAR(GetDistanceInMeters(true, 48, 11, 48, 12), 74486.73, 0.01);
    EXPECT_NEAR(GetDistanceInMeters(false, 48, 11, 48, 12), 111319.46, 0.01);
    // Equal positions leave the cosine rule's domain by rounding.
    EXPECT_EQ(GetDistanceInMeters(true, 48.1234567, 11.7654321, 48.1234567, 11.7654321), 0.0);
    // Without a guard one NaN would spread into each sum of distances; it counts as no distance.
    EXPECT_EQ(GetDistanceInMeters(true, NAN, 11, 48, 11), 0.0);
}

// A walk along a track works out each point's terms once: the metres are
// the very same as from the positions, to the last bit.
TEST(GeoCoordinate, DistancesFromTermsMatchDistancesFromPositions)
{
    struct Case { double lat1, lon1, lat2, lon2, metres; };
    // Hex literals give the expected doubles bit for bit, and EXPECT_EQ allows no tolerance. The
    // first is about 1113.19 m, a hundredth of a degree of latitude.
    const Case cases[] = {
        {48, 11, 48.01, 11, 0x1.164c738deacadp+10},
        {47.000001, 11.00001, 47.000002, 11.00002, 0x1.8851ec29669eap-1},
        {48, 11, 48, 11, 0},
        {-33.9, -70.6, -33.9000001, -70.6, 0}, // rounds out of the cosine rule's domain
        {89.9999, 0.5, -89.9999, -179.5, 0x1.31bf7df6ed8e6p+24},
        {10, 179.9999, 10.0001, -179.9999, 0x1.896eb48964a2p+4},
        {0, 0, 0, 180, 0x1.31bf7e0f42342p+24},
        {51.5, -0.12, 40.7, -74, 0x1.5470098c2b5d4p+22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "/" << c.lon1 << " " << c.lat2 << "/" << c.lon2);
        // Both forms are held against the same number, so a change in the order of the arithmetic
        // in either one shows up here.
        EXPECT_EQ(GetDistanceInMeters(true, c.lat1, c.lon1, c.lat2, c.lon2), c.metres);
        // The terms depend on one position only, so a walk can keep those of the last point for
        // the next distance.
        EXPECT_EQ(GetDistanceInMeters(GetDistanceTerms(c.lat1, c.lon1), GetDistanceTerms(c.lat2, c.lon2)), c.metres);
    }
    EXPECT_EQ(GetDistanceInMeters(false, 48, 11, 48, 12), 0x1.b2d774b50383fp+16);
    EXPECT_EQ(GetDistanceInMeters(GetDistanceTerms(NAN, 11), GetDistanceTerms(48, 11)), 0.0);
}

TEST(GeoCoordinate, Bearings)
{
    // Bearings are degrees clockwise from north, and equal points give 0. From 48/11 to 48/12 the
    // result is 89.63 and not 90, because the shortest way sets out slightly north of the
    // parallel; the way back is 360 - 89.63 = 270.37.
    struct Case { double lat1, lon1, lat2, lon2, bearing; };
    const Case cases[] = {
        {48, 11, 49, 11, 0},        {49, 11, 48, 11, 180},      {48, 11, 48, 11, 0},
        {48, 11, 48, 12, 89.63},    {48, 12, 48, 11, 270.37},   {48, 11, 49, 12, 33.16},
        {49, 12, 48, 11, 213.90},   {49, 11, 48, 12, 146.10},   {48, 12, 49, 11, 326.84},
        // Across the ±180° meridian the short way round counts.
        {48, 179.5, 48, -179.5, 89.63}, {48, -179.5, 48, 179.5, 270.37}, {48, 179.5, 49, -179.5, 33.16},
        // Due east or west on one latitude, where rounding leaves the sine rule's domain.
        {0, 0, 0, 1, 90}, {0, 1, 0, 0, 270}, {47.5, 8, 47.5, 8.0001, 90}, {47.5, 8.0001, 47.5, 8, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        // Half a unit of the table's second decimal.
        EXPECT_NEAR(CalcBearing(c.lat1, c.lon1, c.lat2, c.lon2), c.bearing, 0.005);
    }
}

TEST(GeoCoordinate, DestinationPoints)
{
    double lat = 0, lon = 0;
    // The results come first, then the start, the metres and the bearing. Going east, 1000 m are
    // 0.0089832 degrees on a meridian, and divided by the cosine of 48 degrees 0.0134251 of
    // longitude. The latitude drops a little, as the great circle bends away from the parallel.
    CalcDestinationPoint(lat, lon, 48, 11, 1000, 90);
    EXPECT_NEAR(lat, 47.9999992, 1e-7);
    EXPECT_NEAR(lon, 11.0134251, 1e-7);
    CalcDestinationPoint(lat, lon, 48, 11, 1000, 0);
    EXPECT_NEAR(lat, 48.0089832, 1e-7);
    EXPECT_NEAR(lon, 11.0, 1e-9);
    // At the pole the longitude is undefined: the start's is kept, not a NaN.
    CalcDestinationPoint(lat, lon, 90, 11, 0, 45);
    EXPECT_NEAR(lat, 90, 1e-6);
    EXPECT_NEAR(lon, 11, 1e-9);
}

TEST(GeoCoordinate, GeoTagKeywords)
{
    // A mix of old tags, in other case and incomplete, that the next position has to replace.
    QStringList list{QStringLiteral("holiday"), QStringLiteral("GEOTAGGED"), QStringLiteral("geo:lat=1")};
    EXPECT_TRUE(HasGeoTagKeywords(list));
    EXPECT_TRUE(HasGeoTagKeywords(QStringList{QStringLiteral("GEO:LON=3")}));
    // The plain tag must match whole, and the other two need their complete beginning up to the
    // equals sign.
    EXPECT_FALSE(HasGeoTagKeywords(QStringList{QStringLiteral("geotagged2"), QStringLiteral("geo:la")}));

    SetGeoTagKeywords(list, 48.5, 11.25);
    // The old tags are removed wherever they stood, the other keywords keep their order, and the
    // three new ones go to the end with eight decimals.
    EXPECT_EQ(list, (QStringList{QStringLiteral("holiday"), QStringLiteral("geotagged"),
                                 QStringLiteral("geo:lat=48.50000000"), QStringLiteral("geo:lon=11.25000000")}));
    // 1000 means not set: the old tags are removed and none are written.
    SetGeoTagKeywords(list, 1000, 1000);
    EXPECT_EQ(list, QStringList{QStringLiteral("holiday")});

    QStringList lines{QStringLiteral("geo:lon=3"), QStringLiteral("sea")};
    // A lone longitude is enough to be cleared out. Left in place, it would contradict the new
    // one.
    SetGeoTagKeywords(lines, -1.5, 2);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("sea"), QStringLiteral("geotagged"),
                                  QStringLiteral("geo:lat=-1.50000000"), QStringLiteral("geo:lon=2.00000000")}));

    double lat = 0, lon = 0;
    EXPECT_TRUE(ReadGeoTagKeywords(QStringList{QStringLiteral("geo:lat=48.5"), QStringLiteral("GEO:LON=11.25")}, lat, lon));
    EXPECT_EQ(lat, 48.5);
    EXPECT_EQ(lon, 11.25);
    // Half a position is a failure, yet the latitude is filled in and the longitude marked as not
    // set, so callers must look at the result before using either.
    EXPECT_FALSE(ReadGeoTagKeywords(QStringList{QStringLiteral("geo:lat=48.5")}, lat, lon));
    EXPECT_EQ(lat, 48.5);
    EXPECT_EQ(lon, 1000.0);
    // A number that cannot be read counts as missing.
    EXPECT_FALSE(ReadGeoTagKeywords(QStringList{QStringLiteral("geo:lat=x"), QStringLiteral("geo:lon=1")}, lat, lon));
    EXPECT_EQ(lat, 1000.0);
}

TEST(DateTexts, ParsesIsoDateTimes)
{
    const double noOffset = NoTimeZoneOffset;
    struct Case { const char *text; TDateTime value; double offset; };
    // Missing parts default to the first month and day, and a clock time alone gives just the
    // fraction of a day. Z leaves the offset not set, and only +02:00 and the like give one, here
    // 2/24 of a day. The T may be in either case, but a blank in its place or an impossible date
    // makes the whole text invalid, with 0 as the result.
    const Case cases[] = {
        {"2010", EncodeDate(2010, 1, 1), noOffset},
        {"2010-04", EncodeDate(2010, 4, 1), noOffset},
        {"2010-04-10T12:30:15.25+02:00", testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 15, 250), 2.0 / 24},
        {"2010-04-10t12:30-05:30", testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 0, 0), -5.5 / 24},
        {"2010-04-10T12:30:15Z", testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 15, 0), noOffset},
        {"2010-04-10T12:00:00.5Z", testsupport::EncodeDateTime(2010, 4, 10, 12, 0, 0, 0), noOffset},
        {"2010-04-10T12:30:00+0530", testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 0, 0), 5.0 / 24},
        {"12:30:15", EncodeTime(12, 30, 15, 0), noOffset},
        // An exponent in the fraction makes the clock invalid; the date stays.
        {"2010-04-10T12:30:15.21e18", EncodeDate(2010, 4, 10), noOffset},
        {"2010-13-01", 0, noOffset},
        {"2010-02-29", 0, noOffset},
        {"2010-04-10 12:00:00", 0, noOffset},
        {"", 0, noOffset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        seedFuzzCorpus(1, c.text);
        // Preset to a valid offset, so a text without one passes only when the parser writes the
        // not-set value itself.
        double offset = 0;
        EXPECT_NEAR(ParseIsoDateTime(QByteArray(c.text), offset), c.value, 1e-9);
        EXPECT_NEAR(offset, c.offset, 1e-9);
    }
}

TEST(DateTexts, WritesIsoDateTimesAndOffsets)
{
    const TDateTime t = testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 15, 123);
    // Seconds have two decimals, so 123 ms become .12; with no milliseconds the fraction is left
    // out. A missing offset is written as Z.
    EXPECT_EQ(FormatIsoDateTime(t, NoTimeZoneOffset), "2010-04-10T12:30:15.12Z");
    EXPECT_EQ(FormatIsoDateTime(t, -5.5 / 24), "2010-04-10T12:30:15.12-05:30");
    // An offset of zero is a known offset and is written as +00:00, not as Z.
    EXPECT_EQ(FormatIsoDateTime(EncodeDate(2011, 1, 1), 0), "2011-01-01T00:00:00+00:00");
    EXPECT_EQ(FormatIsoDateTime(testsupport::EncodeDateTime(2010, 4, 10, 12, 0, 0, 0), 2.0 / 24), "2010-04-10T12:00:00+02:00");
    // The fraction is rounded, not cut: 5 ms become .01 and 3 ms .00.
    EXPECT_EQ(FormatIsoDateTime(testsupport::EncodeDateTime(2010, 4, 10, 12, 0, 0, 5), NoTimeZoneOffset), "2010-04-10T12:00:00.01Z");
    EXPECT_EQ(FormatIsoDateTime(testsupport::EncodeDateTime(2010, 4, 10, 12, 0, 0, 3), NoTimeZoneOffset), "2010-04-10T12:00:00.00Z");
    // Close below the next second the fraction must not read .00.
    EXPECT_EQ(FormatIsoDateTime(testsupport::EncodeDateTime(2010, 4, 10, 12, 0, 0, 997), NoTimeZoneOffset), "2010-04-10T12:00:00.99Z");

    // The flag pads the hour to two digits. The sign is written in both forms.
    EXPECT_EQ(FormatUtcOffset(true, 5.5 / 24), "+05:30");
    EXPECT_EQ(FormatUtcOffset(false, 5.5 / 24), "+5:30");
    EXPECT_EQ(FormatUtcOffset(true, 0), "+00:00");
    EXPECT_EQ(FormatUtcOffset(true, -3.0 / 24), "-03:00");

    // What is written reads back.
    double offset = 0;
    // Only hundredths were written, so 123 ms come back as 120.
    EXPECT_NEAR(ParseIsoDateTime(FormatIsoDateTime(t, -5.5 / 24), offset), testsupport::EncodeDateTime(2010, 4, 10, 12, 30, 15, 120), 1e-9);
    EXPECT_NEAR(offset, -5.5 / 24, 1e-9);
}

TEST(DateTexts, Rfc822InLocalTime)
{
    const ZoneGuard zone(centralEurope());
    // 00:24 UTC in April is 02:24 daylight time in Central Europe.
    EXPECT_NEAR(ParseRfc822DateTime("Sat, 10 Apr 2010 02:24:00 +0200"), testsupport::EncodeDateTime(2010, 4, 10, 2, 24, 0, 0), 1e-9);
    EXPECT_NEAR(ParseRfc822DateTime("Tue, 10 Nov 2009 10:00:00 GMT"), testsupport::EncodeDateTime(2009, 11, 10, 11, 0, 0, 0), 1e-9);
    EXPECT_NEAR(ParseRfc822DateTime("Tue,  10  Nov 2009 10:00:00 -0500"), testsupport::EncodeDateTime(2009, 11, 10, 16, 0, 0, 0), 1e-9);
    seedFuzzCorpus(2, "Sat, 10 Apr 2010 02:24:00 +0200");
    // The weekday is required, month names must match in case, and the date and clock must be
    // possible. Each failure gives 0, which counts as no date.
    for (const char *bad : {"10 Apr 2010 02:24:00 +0200", "Sat, 10 apr 2010 02:24:00 +0200",
                            "Sat, 31 Apr 2010 02:24:00 +0200", "Sat, 10 Apr 2010 02:x:00 +0200", "Sat, 10 Apr 2010 24:00:00",
                            "Sat,", ""}) {
        SCOPED_TRACE(bad);
        seedFuzzCorpus(2, bad);
        EXPECT_EQ(ParseRfc822DateTime(bad), 0.0);
    }
}

TEST(DateTexts, OffsetBetweenUtcAndLocal)
{
    const TDateTime utc = testsupport::EncodeDateTime(2010, 4, 10, 10, 0, 0, 0);
    // The difference is rounded to a multiple of 1800 seconds, which absorbs a clock that is a
    // little off. 134 minutes are 4.47 half hours, so 4, which is 2 hours; 340 minutes are 11.33,
    // so 11, which is 5.5 hours.
    EXPECT_NEAR(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 10, 12, 14, 0, 0)), 2.0 / 24, 1e-9);
    EXPECT_NEAR(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 10, 15, 40, 0, 0)), 5.5 / 24, 1e-9);
    EXPECT_NEAR(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 10, 4, 50, 0, 0)), -5.0 / 24, 1e-9);
    // Halves go to the even multiple.
    EXPECT_NEAR(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 10, 10, 15, 0, 0)), 0.0, 1e-9);
    // 45 minutes are 1.5 half hours and go up to 2, while the 15 minutes above are 0.5 and go down
    // to 0.
    EXPECT_NEAR(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 10, 10, 45, 0, 0)), 1.0 / 24, 1e-9);
    // Two days apart cannot be a zone offset, so nothing is guessed.
    EXPECT_EQ(CalcTimeZoneOffset(1800, utc, testsupport::EncodeDateTime(2010, 4, 12, 10, 0, 0, 0)), NoTimeZoneOffset);
}

TEST(LocalTimeZone, TransitionDates)
{
    struct Case { TTimeZoneRule rule; int year; TDateTime expected; };
    // With year 0 the day counts weeks, and 5 takes the last such weekday even if the month has
    // only four: 28 March 2010 is the fourth Sunday. With a year given, the day is the day of the
    // month; that year itself is not used, so 1999 yields a date in 2010.
    const Case cases[] = {
        {{0, 3, 0, 5, 2, 0, 0, 0}, 2010, testsupport::EncodeDateTime(2010, 3, 28, 2, 0, 0, 0)},  // last Sunday
        {{0, 10, 0, 5, 3, 0, 0, 0}, 2010, testsupport::EncodeDateTime(2010, 10, 31, 3, 0, 0, 0)}, // last Sunday on the 31st
        {{0, 3, 0, 2, 2, 0, 0, 0}, 2010, testsupport::EncodeDateTime(2010, 3, 14, 2, 0, 0, 0)},  // second Sunday
        {{0, 11, 0, 1, 2, 0, 0, 0}, 2010, testsupport::EncodeDateTime(2010, 11, 7, 2, 0, 0, 0)}, // first Sunday
        {{0, 9, 5, 1, 23, 59, 59, 999}, 2010, testsupport::EncodeDateTime(2010, 9, 3, 23, 59, 59, 999)}, // first Friday
        {{1999, 4, 0, 15, 1, 0, 0, 0}, 2010, testsupport::EncodeDateTime(2010, 4, 15, 1, 0, 0, 0)}, // fixed date
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule.Month << "/" << c.rule.Day);
        EXPECT_NEAR(GetDaylightTransitionDate(c.rule, c.year), c.expected, 1e-9);
    }
    // 2010 has no 29 February, and the routine throws rather than move to a neighbouring day.
    EXPECT_THROW((void)GetDaylightTransitionDate({2000, 2, 0, 29, 0, 0, 0, 0}, 2010), std::invalid_argument);
}

TEST(LocalTimeZone, DaylightTimeAndOffsets)
{
    {
        // Each block has its own guard, so one zone is put back before the next is installed.
        const ZoneGuard zone(centralEurope());
        // The start belongs to daylight time and the end does not: 02:00 is in, 03:00 is out. Both
        // are read on the local clock.
        EXPECT_FALSE(IsLocalDaylightTime(testsupport::EncodeDateTime(2010, 3, 28, 1, 59, 0, 0)));
        EXPECT_TRUE(IsLocalDaylightTime(testsupport::EncodeDateTime(2010, 3, 28, 2, 0, 0, 0)));
        EXPECT_TRUE(IsLocalDaylightTime(testsupport::EncodeDateTime(2010, 10, 31, 2, 59, 0, 0)));
        EXPECT_FALSE(IsLocalDaylightTime(testsupport::EncodeDateTime(2010, 10, 31, 3, 0, 0, 0)));
        // The sign turns round here: a bias of -60 minutes is an offset of +1 hour.
        EXPECT_NEAR(GetLocalStandardOffset(), 1.0 / 24, 1e-12);
        EXPECT_NEAR(GetLocalDstOffset(EncodeDate(2010, 7, 1)), 1.0 / 24, 1e-12);
        EXPECT_EQ(GetLocalDstOffset(EncodeDate(2010, 1, 1)), 0.0);
        // The flag says whether daylight time is to be counted in. With false, even a July date
        // gets the standard offset, and the same holds for the name below.
        EXPECT_NEAR(GetLocalTimeZoneOffset(true, EncodeDate(2010, 7, 1)), 2.0 / 24, 1e-12);
        EXPECT_NEAR(GetLocalTimeZoneOffset(false, EncodeDate(2010, 7, 1)), 1.0 / 24, 1e-12);
        // The daylight name needs both the flag and a date within daylight time.
        EXPECT_EQ(GetLocalTimeZoneName(true, EncodeDate(2010, 7, 1)), QStringLiteral("Central Europe Daylight Time"));
        EXPECT_EQ(GetLocalTimeZoneName(false, EncodeDate(2010, 7, 1)), QStringLiteral("Central Europe Standard Time"));
        EXPECT_EQ(GetLocalTimeZoneName(true, EncodeDate(2010, 1, 1)), QStringLiteral("Central Europe Standard Time"));
    }
    {
        // Daylight time across the turn of the year holds in January too.
        const ZoneGuard zone(easternAustralia());
        EXPECT_TRUE(IsLocalDaylightTime(EncodeDate(2010, 1, 15)));
        EXPECT_FALSE(IsLocalDaylightTime(EncodeDate(2010, 6, 15)));
        EXPECT_TRUE(IsLocalDaylightTime(EncodeDate(2010, 12, 15)));
        // Ten hours standard and one hour daylight make 11.
        EXPECT_NEAR(GetLocalTimeZoneOffset(true, EncodeDate(2010, 1, 15)), 11.0 / 24, 1e-12);
    }
    {
        // The rules are left at their defaults, which describes a zone that never changes its
        // clock.
        TTimeZoneInformation west;
        west.Bias = 300;
        west.StandardName = QStringLiteral("West");
        const ZoneGuard zone(west);
        EXPECT_NEAR(GetLocalStandardOffset(), -5.0 / 24, 1e-12);
        EXPECT_FALSE(IsLocalDaylightTime(EncodeDate(2010, 7, 1)));
        EXPECT_EQ(GetLocalDstOffset(EncodeDate(2010, 7, 1)), 0.0);
        EXPECT_EQ(GetLocalTimeZoneName(true, EncodeDate(2010, 7, 1)), QStringLiteral("West"));
    }
    {
        // With no zone information the offsets are 0, there is no name, and a time in GMT comes
        // back unconverted at 10:00.
        const ZoneGuard zone(centralEurope(), false);
        EXPECT_FALSE(IsLocalDaylightTime(EncodeDate(2010, 7, 1)));
        EXPECT_EQ(GetLocalDstOffset(EncodeDate(2010, 7, 1)), 0.0);
        EXPECT_EQ(GetLocalStandardOffset(), 0.0);
        EXPECT_TRUE(GetLocalTimeZoneName(false, EncodeDate(2010, 7, 1)).isEmpty());
        EXPECT_EQ(ParseRfc822DateTime("Tue, 10 Nov 2009 10:00:00 GMT"), testsupport::EncodeDateTime(2009, 11, 10, 10, 0, 0, 0));
    }
}

TEST(LocalTimeZone, RulesFromSystemZones)
{
    TTimeZoneInformation info;
    // Turns the zone's changes in the given year into rules: the change on 28 March 2010, the last
    // Sunday, becomes week 5. The hours are 2 and 3, since the start is read on the standard clock
    // and the end on the daylight clock.
    ASSERT_TRUE(TSystemTimeZoneSource::InformationOfZone(QTimeZone("Europe/Berlin"), 2010, info));
    EXPECT_EQ(info.Bias, -60);
    EXPECT_EQ(info.DaylightBias, -60);
    EXPECT_EQ(info.DaylightDate.Month, 3);
    EXPECT_EQ(info.DaylightDate.Day, 5);
    EXPECT_EQ(info.DaylightDate.DayOfWeek, 0);
    EXPECT_EQ(info.DaylightDate.Hour, 2);
    EXPECT_EQ(info.StandardDate.Month, 10);
    EXPECT_EQ(info.StandardDate.Day, 5);
    EXPECT_EQ(info.StandardDate.Hour, 3);
    EXPECT_FALSE(info.StandardName.isEmpty());

    ASSERT_TRUE(TSystemTimeZoneSource::InformationOfZone(QTimeZone("America/New_York"), 2010, info));
    EXPECT_EQ(info.Bias, 300);
    EXPECT_EQ(info.DaylightDate.Month, 3);
    // 14 March 2010 is the second Sunday and 7 November the first, so the weeks are 2 and 1.
    EXPECT_EQ(info.DaylightDate.Day, 2);
    EXPECT_EQ(info.StandardDate.Month, 11);
    EXPECT_EQ(info.StandardDate.Day, 1);
    EXPECT_EQ(info.StandardDate.Hour, 2);

    ASSERT_TRUE(TSystemTimeZoneSource::InformationOfZone(QTimeZone("Asia/Tokyo"), 2010, info));
    EXPECT_EQ(info.Bias, -540);
    // Month 0 marks a zone without daylight time. info still held New York's rules, so the call
    // has to clear them.
    EXPECT_EQ(info.DaylightDate.Month, 0);

    // An unknown zone is reported as a failure, not treated as UTC.
    EXPECT_FALSE(TSystemTimeZoneSource::InformationOfZone(QTimeZone("No/Such_Zone"), 2010, info));
}

TEST(LocalTimeZone, FollowsTheSystemZone)
{
    // Without an installed source the routines read the system zone.
    const QByteArray oldTz = qgetenv("TZ");
    // The variable changes twice within one process, so a zone remembered from the first call
    // would fail the second group of checks.
    qputenv("TZ", "Asia/Tokyo");
    EXPECT_NEAR(GetLocalStandardOffset(), 9.0 / 24, 1e-12);
    EXPECT_FALSE(IsLocalDaylightTime(EncodeDate(2030, 7, 1)));
    qputenv("TZ", "America/New_York");
    EXPECT_NEAR(GetLocalStandardOffset(), -5.0 / 24, 1e-12);
    // Standard time is -5 hours, and a July date adds one.
    EXPECT_NEAR(GetLocalTimeZoneOffset(true, EncodeDate(2030, 7, 1)), -4.0 / 24, 1e-12);
    // An unset variable and an empty one are told apart. The zone must be put back because later
    // tests in this process read it too.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
}
