// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditLocationRules.h"

#include "foundation/GeoCoordinate.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Tests the rules behind the location and date editors as plain functions, with texts and numbers
// in and results out. The location part covers paired decimal and sexagesimal edits, altitude,
// direction and destination, ranges and address lookups. The date part covers splitting a time
// shift and choosing a time zone by offset. Missing values travel as the markers NoCoordinate,
// NoAltitude and NoTimeZoneOffset, and many cases check that these pass through or are set
// correctly.
const QString En = QStringLiteral("EN");
}

TEST(EditLocationRules, CoordinateEditsMirrorEachOther)
{
    // Typing into a sexagesimal edit: the decimal sister shows the value.
    const struct {
        const char *typed;
        const char *decimal;
    } sexagesimal[] = {
        {"N52\xC2\xB0" "33'7.76\"", "52.55215556"},
        {"52 33 7.76 N", "52.55215556"},
        {"S33\xC2\xB0" "30'", "-33.50000000"},
        {"letters", ""},
        {"", ""},
    };
    for (const auto &c : sexagesimal) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(DecimalSisterText(QString::fromUtf8(c.typed), En), QString::fromUtf8(c.decimal));
    }

    // Typing into a decimal edit: the sexagesimal sister follows or is emptied.
    EXPECT_EQ(SexagesimalSisterText(QStringLiteral("52,5"), true, En, true), QString::fromUtf8("N52\xC2\xB0" "30'0.00\""));
    EXPECT_EQ(SexagesimalSisterText(QStringLiteral("13.5"), false, En, false), QString::fromUtf8("E13\xC2\xB0" "30.0000'"));
    EXPECT_EQ(SexagesimalSisterText(QStringLiteral("x"), true, En, true), QString());

    // Leaving a decimal edit rewrites it while its sister holds text.
    EXPECT_EQ(DecimalTextOnExit(QStringLiteral(" 52,5 "), QStringLiteral("N52")), "52.50000000");
    EXPECT_EQ(DecimalTextOnExit(QStringLiteral("52.5"), QString()), QString());
}

TEST(EditLocationRules, EditNumbers)
{
    EXPECT_DOUBLE_EQ(ReadEditNumber(QStringLiteral(" 1,25 "), 1000), 1.25);
    for (const char *none : {"", "  ", "abc", "1.2.3", "nan", "inf"})
        EXPECT_EQ(ReadEditNumber(QString::fromUtf8(none), 1000), 1000) << none;
}

TEST(EditLocationRules, Altitude)
{
    // 100 / 0.3048 = 328.084. Feet are shown with two decimals, metres with one.
    EXPECT_EQ(FormatAltitudeForEdit(100, true), "328.08");
    EXPECT_EQ(FormatAltitudeForEdit(100, false), "100.0");
    // Altitudes are kept in metres, so 1000 feet come back as 304.8.
    EXPECT_DOUBLE_EQ(AltitudeFromEdit(QStringLiteral("1000"), true), 304.8);
    EXPECT_DOUBLE_EQ(AltitudeFromEdit(QStringLiteral("12,5"), false), 12.5);
    EXPECT_EQ(AltitudeFromEdit(QString(), true), NoAltitude);

    // The edit shows metres with one decimal, so a difference of 0.04 is only rounding while 0.06
    // is a change. Zero is a real altitude and differs from an absent one.
    const struct {
        double edit, original;
        bool changed;
    } marks[] = {
        {NoAltitude, -1e8, false}, // an empty edit and an absent altitude agree
        {NoAltitude, NoAltitude, false},
        {100, 100.04, false},
        {100, 100.06, true},
        {NoAltitude, 5, true},
        {0, -1e8, true},
    };
    for (const auto &c : marks) {
        SCOPED_TRACE(testing::Message() << c.edit << " / " << c.original);
        EXPECT_EQ(IsAltitudeChanged(c.edit, c.original), c.changed);
    }
}

TEST(EditLocationRules, LeavingTheDirection)
{
    const double lat = 52.5, lon = 13.4;
    // A destination 1 km north of the position.
    double destLat = 0, destLon = 0;
    // The first two arguments receive the result; 1000 is the distance in metres and 0 the
    // bearing.
    CalcDestinationPoint(destLat, destLon, lat, lon, 1000, 0);

    // The range ends before 360, and 359.9995 is already too close to it. A refused direction
    // leaves the reference and the destination as they were.
    for (const char *bad : {"360", "-1", "359.9995"}) {
        const TDirectionExit exit = LeaveDirection(QString::fromUtf8(bad), drMagnetic, lat, lon, destLat, destLon);
        EXPECT_TRUE(exit.OutOfRange) << bad;
        EXPECT_EQ(exit.DirectionRef, drMagnetic);
        EXPECT_EQ(exit.DestLatitude, destLat);
    }

    // 90 with no reference: geographic, the destination turns east at its old distance.
    TDirectionExit exit = LeaveDirection(QStringLiteral("90"), drNone, lat, lon, destLat, destLon);
    EXPECT_FALSE(exit.OutOfRange);
    EXPECT_EQ(exit.DirectionRef, drGeographic);
    EXPECT_NEAR(CalcBearing(lat, lon, exit.DestLatitude, exit.DestLongitude), 90, 0.01);
    // The distance goes through the new point and back, hence a tolerance of half a metre instead
    // of an exact match.
    EXPECT_NEAR(GetDistanceInMeters(true, lat, lon, exit.DestLatitude, exit.DestLongitude), 1000, 0.5);

    // A kept reference stays; no destination stays none.
    exit = LeaveDirection(QStringLiteral("45"), drMagnetic, lat, lon, NoCoordinate, NoCoordinate);
    EXPECT_EQ(exit.DirectionRef, drMagnetic);
    EXPECT_FALSE(IsPositionSet(exit.DestLatitude, exit.DestLongitude));

    // An emptied direction drops its reference and the destination.
    exit = LeaveDirection(QString(), drGeographic, lat, lon, destLat, destLon);
    EXPECT_FALSE(exit.OutOfRange);
    EXPECT_EQ(exit.DirectionRef, drNone);
    EXPECT_FALSE(IsPositionSet(exit.DestLatitude, exit.DestLongitude));
}

TEST(EditLocationRules, DestinationGivesTheDirection)
{
    // Starts outside the valid directions, so a result that was never written would be noticed.
    double direction = -1;
    // Same longitude and a smaller latitude: the destination lies due south.
    ASSERT_TRUE(DirectionFromDestination(52.5, 13.4, 52.4, 13.4, direction));
    EXPECT_NEAR(direction, 180, 1e-6);
    // One missing coordinate is enough to make the destination unusable.
    EXPECT_FALSE(DirectionFromDestination(52.5, 13.4, NoCoordinate, 13.4, direction));
}

TEST(EditLocationRules, RangeChecks)
{
    EXPECT_FALSE(IsLatitudeInRange(95));
    EXPECT_FALSE(IsLatitudeInRange(-90.0001));
    EXPECT_TRUE(IsLatitudeInRange(-90));
    // The marker for an empty coordinate passes the check, so an edit without a value is not
    // reported as out of range.
    EXPECT_TRUE(IsLatitudeInRange(NoCoordinate));
    EXPECT_FALSE(IsLongitudeInRange(200));
    EXPECT_TRUE(IsLongitudeInRange(180));
    EXPECT_TRUE(IsLongitudeInRange(NoCoordinate));
}

TEST(EditDateRules, ShiftSplitIntoControls)
{
    // Shifts are in days. The sign is split off and the rest is rounded to whole seconds before it
    // is divided, so 86399.6 s becomes one day and not 23:59:60. Exactly half a second rounds
    // down. Subtracting two dates leaves a tiny error in the hour, which the rounding removes.
    const struct {
        const char *name;
        double shift;
        TShiftParts parts;
    } cases[] = {
        {"minus one day two hours", -(1 + 2.0 / 24), {false, 1, 2, 0, 0}},
        {"0.49 s is dropped", 0.49 / 86400, {true, 0, 0, 0, 0}},
        {"0.51 s is one second", 0.51 / 86400, {true, 0, 0, 0, 1}},
        {"exactly half a second is dropped", 0.5 / 86400, {true, 0, 0, 0, 0}},
        {"target one hour after the taken date", (45000.5 + 1.0 / 24) - 45000.5, {true, 0, 1, 0, 0}},
        {"zero is plus", 0, {true, 0, 0, 0, 0}},
        {"a second short of a day", -(86399.0 / 86400), {false, 0, 23, 59, 59}},
        {"rounding up crosses into the next day", 86399.6 / 86400, {true, 1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TShiftParts parts = SplitShift(c.shift);
        EXPECT_EQ(parts.Positive, c.parts.Positive);
        EXPECT_EQ(parts.Days, c.parts.Days);
        EXPECT_EQ(parts.Hours, c.parts.Hours);
        EXPECT_EQ(parts.Minutes, c.parts.Minutes);
        EXPECT_EQ(parts.Seconds, c.parts.Seconds);
    }
    // The way back: the sign applies to the whole sum, giving minus 26 hours and not minus one day
    // plus two hours.
    EXPECT_NEAR(JoinShift({false, 1, 2, 0, 0}), -(1 + 2.0 / 24), 1e-12);
}

TEST(EditDateRules, ZoneChosenByOffset)
{
    const double hour = 1.0 / 24;
    // Each zone has its id, country, base offset and daylight saving, both in days. Three zones
    // share one hour, so the tests can tell which rule chose among them.
    const std::vector<TZoneChoice> zones = {
        {"Europe/London", "GBR", 0, hour},
        {"Europe/Berlin", "DEU", hour, hour},
        {"Europe/Rome", "ITA", hour, hour},
        {"Africa/Lagos", "NGA", hour, 0},
        {"Europe/Athens", "GRC", 2 * hour, hour},
    };
    // The offset must fit first; a preferred id, the country or the image's zone only chooses
    // among the zones that fit, otherwise the first one wins. With DST on, the saving is added:
    // Berlin's 1 + 1 hours match two, while without it only Athens does.
    const struct {
        const char *name;
        QString preferredId;
        double offset;
        QString country;
        QString imageZone;
        bool dst;
        int expected;
    } cases[] = {
        {"any equal offset", {}, hour, {}, {}, false, 1},
        {"the preferred id", "Europe/Rome", hour, "DEU", {}, false, 2},
        {"a preferred id of another offset falls back", "Europe/London", hour, {}, {}, false, 1},
        {"the image's country", {}, hour, "NGA", {}, false, 3},
        {"VAT accepts ITA", {}, hour, "VAT", {}, false, 2},
        {"the image's zone id", {}, hour, "FRA", "Africa/Lagos", false, 3},
        {"UTC+01:00 with DST matches two hours", {}, 2 * hour, "DEU", {}, true, 1},
        {"without DST two hours is Athens", {}, 2 * hour, "DEU", {}, false, 4},
        {"within a millisecond", {}, hour + 0.5 / 86400000, {}, {}, false, 1},
        {"nothing fits", {}, 5 * hour, {}, {}, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectZoneByOffset(zones, c.preferredId, c.offset, c.country, c.imageZone, c.dst), c.expected);
    }

    // Filled again for another date.
    const QString berlin = QStringLiteral("Europe/Berlin"), rome = QStringLiteral("Europe/Rome");
    const QString london = QStringLiteral("Europe/London");
    // The first id keeps Rome selected, although Berlin comes earlier with the same offset.
    EXPECT_EQ(RefilledZoneSelection(zones, rome, {}, hour, {}, {}, false, london), 2);
    // Rome still fits two hours because its daylight saving is counted.
    EXPECT_EQ(RefilledZoneSelection(zones, rome, rome, 2 * hour, {}, {}, true, london), 2);
    EXPECT_EQ(RefilledZoneSelection(zones, rome, berlin, hour, {}, {}, false, london), 1); // another id wins
    // With neither an id nor an offset to go by, the last argument supplies the default zone.
    EXPECT_EQ(RefilledZoneSelection(zones, {}, {}, NoTimeZoneOffset, {}, {}, false, london), 0);
    EXPECT_EQ(RefilledZoneSelection(zones, rome, {}, NoTimeZoneOffset, {}, {}, false, london), 2);
    // An id that is not in the list gives no selection; the default does not step in for it.
    EXPECT_EQ(RefilledZoneSelection(zones, {}, QStringLiteral("Mars/Base"), NoTimeZoneOffset, {}, {}, false, london), -1);
}

TEST(EditLocationRules, LookupSummary)
{
    // The number not found is count minus found. Text 711 is used for several images and 710 for a
    // single one; id 0 means that no message is due.
    const struct {
        int found, count;
        bool completed;
        int textId, notFound;
    } cases[] = {
        {2, 3, true, 711, 1}, // three images, one without position
        {0, 1, true, 710, 1},
        {3, 3, true, 0, 0},
        {1, 3, false, 0, 0}, // cancelled or failed: no box
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.found << "/" << c.count);
        const TLookupSummary summary = LookupSummary(c.found, c.count, c.completed, 711, 710);
        EXPECT_EQ(summary.TextId, c.textId);
        EXPECT_EQ(summary.NotFound, c.notFound);
        // Count matters only when a message is shown, so it is not checked for the other rows.
        if (c.textId)
            EXPECT_EQ(summary.Count, c.count);
    }
}

TEST(EditLocationRules, LookupRunSkipsUnpositionedAndStopsOnEscOrFailure)
{
    // An image without a position uses up no answer, so "p-p" asks twice. A place not found lets
    // the run go on, but a failure ends it: "fxf" asks twice and keeps the one found before.
    const struct {
        const char *positions; // one letter per image: p positioned, - not
        const char *answers;   // per positioned image: f found, n not found, x failure
        int escAfter;          // Esc pressed after this many images, 0 never
        int found, asked;
        bool completed, failed;
    } cases[] = {
        {"p-p", "ff", 0, 2, 2, true, false},
        {"ppp", "fnf", 0, 2, 3, true, false},
        {"ppp", "fxf", 0, 1, 2, false, true},
        {"ppp", "fff", 1, 1, 1, false, false},
        {"ppp", "fff", 3, 3, 3, true, false}, // Esc after the last image changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.positions << " " << c.answers << " esc " << c.escAfter);
        // Counts the lookups and also picks the next answer, so it moves on only for positioned
        // images.
        int asked = 0;
        const TLookupRunResult result = RunLookups(
            int(strlen(c.positions)), [&](int i) { return c.positions[i] == 'p'; },
            [&](int) {
                const char answer = c.answers[asked++];
                // The lookup reports 1 for found, 0 for not found and a negative number for a
                // failure.
                return answer == 'f' ? 1 : answer == 'n' ? 0 : -1;
            },
            [&](int done) { return done == c.escAfter; });
        EXPECT_EQ(result.Found, c.found);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(result.Completed, c.completed);
        EXPECT_EQ(result.Failed, c.failed);
    }
}
