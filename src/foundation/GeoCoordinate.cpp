// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/GeoCoordinate.h"

#include "foundation/Numbers.h"
#include "foundation/StringRoutines.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <stdexcept>

using namespace platform;

namespace {

// The conversion factors of the original, kept at this precision so that
// distances and bearings come out exactly as stored data expects them.
constexpr double DegToRad = 0.01745329252;
constexpr double RadToDeg = 57.2957795129;
// Carries more digits than DegToRad, so HalfPi and 90 * DegToRad differ slightly, by about 5e-12;
// do not compare the two for equality.
constexpr double HalfPi = 1.57079632679489661923;

// Delphi's Copy with a 1-based start; out-of-range parts are empty.
QByteArray copyBytes(const QByteArray &text, int start, int count)
{
    // A start past the end gives an empty text, which strToIntDef turns into its default. The date
    // parsers rely on this for parts that are absent, such as the seconds in "10:20".
    if (start < 1 || start > text.size())
        return {};
    return text.mid(start - 1, count);
}

// Delphi's StrToIntDef on an 8-bit text: an optional sign and decimal digits.
int strToIntDef(const QByteArray &text, int def)
{
    // An empty text, stray letters and a number too large for an int all clear ok and so give the
    // default.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : def;
}

// Delphi's StrToFloatDef with '.' as decimal separator.
double strToFloatDef(const QByteArray &text, double def)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : def;
}

// Returns the piece cut off and leaves the remainder in text, so successive calls walk through a
// text from left to right.
QByteArray cutToken(QByteArray &text, char separator, bool skipRepeated)
{
    QByteArray token;
    CutNextToken(text, separator, skipRepeated, token);
    return token;
}

bool isSameLanguage(const QString &languageCode, const char *code)
{
    return languageCode.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// The sign is dropped here, so the caller must choose the letter by it. 48.5125 with "N" gives d =
// 48, m = 30 and s = 45: N48°30'45.00" with seconds, N48°30.7500' without.
QByteArray formatCoordinate(const QByteArray &letter, bool secondsMode, double value)
{
    // A value that is no number prints as 0 rather than through an undefined
    // cast; the degrees stay a double, since a typed text may hold any number.
    const double a = std::isfinite(value) ? std::fabs(value) : 0.0;
    const double d = std::trunc(a);
    const int m = static_cast<int>((a - d) * 60);
    const double s = (a - d - m / 60.0) * 3600;
    // The degree sign is written in the ANSI code page (byte 0xB0 in 1252).
    if (secondsMode)
        return toAnsi(DelphiFormat(QStringLiteral(u"%s%.0f°%d'%.2f\""), {QString::fromLatin1(letter), d, m, s}));
    return toAnsi(DelphiFormat(QStringLiteral(u"%s%.0f°%.4f'"), {QString::fromLatin1(letter), d, m + s / 60}));
}

// Knows more letters than the formatting methods print. Each of them can end a value in
// ParseCoordinate, but only those in its list of negative letters change the sign; a "J", for
// instance, leaves the value positive.
bool isHemisphereLetter(char c)
{
    switch (c) {
    case 'E': case 'J': case 'N': case 'O': case 'S': case 'V': case 'W': case 'Z':
    case 'e': case 'j': case 'n': case 'o': case 's': case 'v': case 'w': case 'z':
        return true;
    default:
        return false;
    }
}

// Compares directly instead of calling std::isdigit, which is undefined for negative char values
// such as the degree byte 0xB0 where char is signed.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII-only case folding, as the keyword matching compares 8-bit texts.
bool startsWithAsciiNoCase(const QString &text, QLatin1String prefix)
{
    // Only the text is folded to lower case, so the prefix must be passed in lower case or it
    // cannot match.
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        if (c != static_cast<unsigned char>(prefix.at(i).toLatin1()))
            return false;
    }
    return true;
}

bool isGeoTagKeyword(const QString &text)
{
    // The size test makes "geotagged" match as a whole word only, while the other two match by
    // their beginning, whatever value follows.
    return (text.size() == 9 && startsWithAsciiNoCase(text, QLatin1String("geotagged"))) ||
           startsWithAsciiNoCase(text, QLatin1String("geo:lat")) ||
           startsWithAsciiNoCase(text, QLatin1String("geo:lon"));
}

QString latitudeKeyword(double latitude)
{
    // The text up to and including "=" is 8 characters long, which is where ReadGeoTagKeywords
    // starts reading the number. Change both together.
    return DelphiFormat(QStringLiteral("geo:lat=%.8f"), {latitude});
}

QString longitudeKeyword(double longitude)
{
    return DelphiFormat(QStringLiteral("geo:lon=%.8f"), {longitude});
}

// --- the computer's zone ---------------------------------------------------

std::mutex gZoneSourceMutex;
// Guarded by gZoneSourceMutex. Null means that the system's zone is used.
std::shared_ptr<const TLocalTimeZoneSource> gZoneSource;

bool readLocalZone(TTimeZoneInformation &info)
{
    std::shared_ptr<const TLocalTimeZoneSource> source;
    {
        const std::lock_guard lock(gZoneSourceMutex);
        // Only the pointer is copied under the lock. The source is then called without it, so a
        // slow source does not hold up other threads, and the copy keeps the source alive if it is
        // replaced meanwhile.
        source = gZoneSource;
    }
    if (source)
        return source->GetTimeZoneInformation(info);
    static const TSystemTimeZoneSource system;
    return system.GetTimeZoneInformation(info);
}

// 1 = Monday .. 7 = Sunday.
int isoDayOfWeek(TDateTime date)
{
    // DayOfWeek counts from 1 = Sunday: Sunday gives (1 + 5) % 7 + 1 = 7 and Monday (2 + 5) % 7 +
    // 1 = 1.
    return (DayOfWeek(date) + 5) % 7 + 1;
}

// Gives the size only, without the sign: -60 and 60 both become 1/24 of a day. A caller that needs
// the direction must take it from the minutes itself.
double minutesToDayFraction(int minutes)
{
    return std::abs(minutes) * 60000.0 / MSecsPerDay;
}

// Whether a local date-time falls into the zone's daylight time; throws for
// rules that name no date.
bool isDaylightTime(const TTimeZoneInformation &info, TDateTime dateTime)
{
    // Month 0 marks a missing rule. InformationOfZone leaves both rules that way for a zone
    // without daylight time, so this test must come before the transition dates are worked out, as
    // month 0 would throw there.
    if (info.StandardDate.Month == 0 || info.DaylightDate.Month == 0)
        return false;
    int year = 0, month = 0, day = 0;
    DecodeDate(dateTime, year, month, day);
    const TDateTime start = GetDaylightTransitionDate(info.DaylightDate, year);
    TDateTime end = GetDaylightTransitionDate(info.StandardDate, year);
    if (end < start) {
        // Daylight time spans the turn of the year (zones south of the
        // equator): the first months still belong to last year's period.
        if (dateTime < end)
            return true;
        // With a start in October and an end in April, a November date now lies before next
        // April's end and counts as daylight time, while a June date is still before the start and
        // does not.
        end = GetDaylightTransitionDate(info.StandardDate, year + 1);
    }
    // The start belongs to daylight time and the end does not, so the moment of each change falls
    // on exactly one side.
    return dateTime >= start && dateTime < end;
}

// A rule naming the weekday of its month on which a transition fell, at the
// given wall-clock time.
TTimeZoneRule ruleOfTransition(const QDateTime &wallClock)
{
    const QDate date = wallClock.date();
    const QTime time = wallClock.time();
    TTimeZoneRule rule;
    rule.Month = date.month();
    // Qt numbers the days 1 = Monday to 7 = Sunday; the rule wants 0 for Sunday, which
    // GetDaylightTransitionDate turns back into 7.
    rule.DayOfWeek = date.dayOfWeek() % 7;
    // 5 stands for the last such weekday of the month. In a month of 31 days, day 31 gives 5
    // because 38 > 31, while day 10 gives (10 - 1) / 7 + 1 = 2, the second one.
    rule.Day = date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1;
    rule.Hour = time.hour();
    rule.Minute = time.minute();
    rule.Second = time.second();
    rule.Milliseconds = time.msec();
    return rule;
}

} // namespace

// ---------------------------------------------------------------------------
// Not-set values

bool IsCoordinateSet(double value)
{
    // This tells set from not set and does not check the range of degrees. A NaN fails the
    // comparison and so counts as not set.
    return value < 999.999999;
}

bool IsPositionSet(double latitude, double longitude)
{
    return IsCoordinateSet(latitude) && IsCoordinateSet(longitude);
}

void ClearCoordinate(double &value)
{
    value = NoCoordinate;
}

bool IsTimeZoneOffsetSet(double offset)
{
    // Offsets are fractions of a day, so 1.0 would be 24 hours; +02:00 is 0.0833 and counts as
    // set.
    return std::fabs(offset) < 1.0;
}

void ClearTimeZoneOffset(double &offset)
{
    offset = NoTimeZoneOffset;
}

bool IsDateTimeSet(TDateTime dateTime)
{
    // The 0 that the date parsers return on failure is therefore not set.
    return dateTime >= OneMillisecond;
}

bool IsAltitudeSet(double altitude)
{
    // Heights below sea level stay valid; only values at or below the limit count as not set.
    return altitude > -9999.999;
}

bool IsSpeedSet(double speed)
{
    return speed >= 0;
}

bool IsDirectionSet(double direction)
{
    // The limit leaves room for both 360 and negative directions.
    return std::fabs(direction) < 400;
}

// Takes both latitudes first and then both longitudes, unlike GetDistanceInMeters, which takes the
// values position by position.
bool IsSamePosition(double latitude1, double latitude2, double longitude1, double longitude2)
{
    const auto agree = [](double a, double b) {
        const bool setA = IsCoordinateSet(a);
        if (setA != IsCoordinateSet(b))
            return false;
        // Two values that are both not set agree. Set values may differ by 1e-8 degree, one unit
        // in the last decimal that the geotag keywords store.
        return !setA || std::fabs(a - b) <= 1e-8;
    };
    return agree(latitude1, latitude2) && agree(longitude1, longitude2);
}

// ---------------------------------------------------------------------------
// Coordinate texts

QByteArray GetNorthLetter(const QString &)
{
    return QByteArrayLiteral("N");
}

QByteArray GetSouthLetter(const QString &languageCode)
{
    // ParseCoordinate asks this method too, so the "Z" written for Dutch is read back as south
    // with the same language code.
    return isSameLanguage(languageCode, "NL") ? QByteArrayLiteral("Z") : QByteArrayLiteral("S");
}

QByteArray GetEastLetter(const QString &)
{
    return QByteArrayLiteral("E");
}

QByteArray GetWestLetter(const QString &)
{
    return QByteArrayLiteral("W");
}

QByteArray FormatLatitude(const QString &languageCode, bool secondsMode, double latitude)
{
    // The equator gets the north letter; likewise a longitude of 0 gets the east letter.
    const QByteArray letter = latitude >= 0 ? GetNorthLetter(languageCode) : GetSouthLetter(languageCode);
    return formatCoordinate(letter, secondsMode, latitude);
}

QByteArray FormatLongitude(const QString &languageCode, bool secondsMode, double longitude)
{
    const QByteArray letter = longitude >= 0 ? GetEastLetter(languageCode) : GetWestLetter(languageCode);
    return formatCoordinate(letter, secondsMode, longitude);
}

// Reads up to three numbers as degrees, minutes and seconds, with a letter before or after them.
// Returns how far it read, so that a caller can go on to a second value, or 0 with value left
// unchanged. "N48 7.4 E11 30" gives 48.12333 and returns 8, just before the "E".
int ParseCoordinate(const QByteArray &text, const QString &languageCode, double &value)
{
    QByteArray s = text;
    // Allows a decimal comma: "48 7,4" is read as 48 degrees and 7.4 minutes.
    s.replace(',', '.');
    const int length = static_cast<int>(s.size());

    char letter = 0;
    QByteArray number;
    int count = 0;
    double degrees = 0, minutes = 0, seconds = 0;
    int position = 0;

    // One step past the end only ends a pending number.
    for (int i = 1; i <= length + 1; ++i) {
        const bool atEnd = i > length;
        const char c = atEnd ? '\0' : s.at(i - 1);
        // A point belongs to a number only when a digit follows it, so a full stop after a number
        // ends it.
        if (!atEnd && (isDigit(c) || (c == '.' && i < length && isDigit(s.at(i))))) {
            number += c;
            position = i;
            continue;
        }
        // Any other character ends a pending number, a hemisphere letter too,
        // so that "48 7 24N" keeps its seconds.
        if (!number.isEmpty()) {
            // Text that is no number, such as "1.2.3", becomes 100000, which the range check after
            // the loop rejects when it stands for minutes or seconds.
            const double v = strToFloatDef(number, 100000.0);
            if (count == 0)
                degrees = std::trunc(v);
            else if (count == 1)
                minutes = v;
            else if (count == 2)
                seconds = v;
            number.clear();
            ++count;
        }
        if (!atEnd && isHemisphereLetter(c)) {
            // The first letter decides the hemisphere; later ones do not replace it. A letter in
            // front of the numbers is noted and reading goes on, since count is still 0.
            if (letter == 0) {
                letter = c;
                position = i;
            }
            // A letter after the numbers ends this value; a second letter
            // belongs to the next value.
            if (count >= 1)
                break;
        }
        // Positions count from 1. When the scan runs through the whole text, this becomes one more
        // than its length: "48 7" returns 5.
        position = i;
    }

    // Seconds may be exactly 60, because formatCoordinate prints 59.998 seconds as 60.00; minutes
    // must stay below 60. Four or more numbers are refused.
    if (count < 1 || count > 3 || minutes >= 60 || seconds > 60)
        return 0;
    // Minutes with a fraction supply the seconds themselves and replace a third number: 7.4
    // becomes 7 minutes and 24 seconds. The tolerance ignores mere rounding noise.
    if (std::fabs(minutes - std::trunc(minutes)) > 1e-7) {
        seconds = (minutes - std::trunc(minutes)) * 60;
        minutes = std::trunc(minutes);
    }
    double result = degrees + minutes / 60 + seconds / 3600;
    // "S" and "W" are negative in every language; the language's own letters are added, so "Z"
    // means south only where GetSouthLetter returns it.
    const QByteArray negative = "SW" + GetSouthLetter(languageCode) + GetWestLetter(languageCode);
    if (letter != 0 && negative.contains(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))))
        result = -result;
    value = result;
    return position;
}

// ---------------------------------------------------------------------------
// Distances, bearings, destinations

TDistanceTerms GetDistanceTerms(double latitude, double longitude)
{
    // Keeps the sine and cosine of the latitude, so a caller comparing one position with many
    // works them out once per position.
    const double phi = latitude * DegToRad;
    return {phi, longitude * DegToRad, std::sin(phi), std::cos(phi)};
}

namespace {

// The distance on a plane of radians, where the cosine rule cannot answer.
double FlatDistance(const TDistanceTerms &from, const TDistanceTerms &to)
{
    return EarthRadius * std::sqrt((from.Phi - to.Phi) * (from.Phi - to.Phi)
                                   + (from.Lambda - to.Lambda) * (from.Lambda - to.Lambda));
}

} // namespace

double GetDistanceInMeters(const TDistanceTerms &from, const TDistanceTerms &to)
{
    // The flat distance is the fallback. For nearly equal positions rounding can lift x just above
    // 1, where acos would give NaN; the flat formula still answers there. NaN input fails both
    // comparisons and ends as 0.
    double result = FlatDistance(from, to);
    const double x = from.SinPhi * to.SinPhi + from.CosPhi * to.CosPhi * std::cos(from.Lambda - to.Lambda);
    if (x >= -1.0 && x <= 1.0)
        result = EarthRadius * std::acos(x);
    return std::isnan(result) ? 0.0 : result;
}

double GetDistanceInMeters(bool spherical, double latitude1, double longitude1, double latitude2, double longitude2)
{
    const TDistanceTerms from = GetDistanceTerms(latitude1, longitude1);
    const TDistanceTerms to = GetDistanceTerms(latitude2, longitude2);
    if (spherical)
        return GetDistanceInMeters(from, to);
    const double flat = FlatDistance(from, to);
    return std::isnan(flat) ? 0.0 : flat;
}

// Returns degrees clockwise from north, from 0 to below 360. The result is also 0 when the
// positions coincide or an input is not finite, so 0 alone does not prove a northward course.
double CalcBearing(double latitude1, double longitude1, double latitude2, double longitude2)
{
    if (!std::isfinite(latitude1) || !std::isfinite(longitude1) || !std::isfinite(latitude2) ||
        !std::isfinite(longitude2))
        return 0;
    // Across the ±180° meridian the quadrant is decided on the shorter way
    // round; the trigonometry below is unaffected by a whole turn.
    if (longitude2 - longitude1 > 180)
        longitude2 -= 360;
    else if (longitude1 - longitude2 > 180)
        longitude2 += 360;

    // Positions compare on a grid of 1/360000 degree.
    const auto key = [](double v) { return delphiTrunc(v * 360000 + 0.5); };
    const int64_t lat1 = key(latitude1), lon1 = key(longitude1), lat2 = key(latitude2), lon2 = key(longitude2);
    // One grid step is 0.01 second of arc, about 0.3 m of latitude. Leaving here avoids dividing
    // by a sine of d that is 0 for equal positions.
    if (lat1 == lat2 && lon1 == lon2)
        return 0;
    if (lon1 == lon2)
        return lat1 > lat2 ? 180 : 0;

    const double phi1 = latitude1 * DegToRad;
    const double phi2 = latitude2 * DegToRad;
    const double deltaLambda = (longitude2 - longitude1) * DegToRad;
    // Rounding can push the cosine and sine arguments a hair past ±1 (due east
    // or west on one latitude): clamp them, or the bearing becomes NaN.
    const double d = std::acos(std::clamp(
        std::sin(phi2) * std::sin(phi1) + std::cos(phi2) * std::cos(phi1) * std::cos(deltaLambda), -1.0, 1.0));
    // The arcsine yields only -90 to 90 degrees and cannot tell north from south; the comparisons
    // below choose the quadrant. Clamping lets a NaN through, which the next test catches.
    double b = std::asin(std::clamp(std::cos(phi2) * std::sin(deltaLambda) / std::sin(d), -1.0, 1.0));
    if (!std::isfinite(b))
        return 0;
    b *= RadToDeg;

    // With an arcsine of 60 degrees, a target to the south-east becomes 180 - 60 = 120. With -60,
    // one to the south-west becomes 240 and one to the north-west 300.
    if (lat1 > lat2)
        b = 180 - b;
    else if (lat1 < lat2 && lon1 > lon2)
        b += 360;
    // Due west on one latitude passes both branches above unchanged and arrives here as about -90,
    // which becomes 270.
    if (b < 0)
        b += 360;
    if (b >= 360)
        b -= 360;
    return std::isfinite(b) ? b : 0;
}

void CalcDestinationPoint(double &destLatitude, double &destLongitude, double latitude, double longitude,
                          double distance, double bearing)
{
    // Distance divided by radius gives the angle travelled. The triangle with the north pole then
    // yields c2, the destination's angle from the pole, and the sine rule the change in longitude.
    // From 0/0 with bearing 90 and an angle of 1 degree, c2 is 90 degrees, so the latitude stays 0
    // and the longitude becomes 1.
    const double delta = distance / EarthRadius;
    const double theta = bearing * DegToRad;
    const double coLatitude = HalfPi - latitude * DegToRad;
    const double c2 = std::acos(std::cos(coLatitude) * std::cos(delta) + std::sin(coLatitude) * std::sin(delta) * std::cos(theta));
    // At a pole the longitude is undefined: keep the start's. Rounding may
    // push the sine just past 1; it is clamped, not turned into a NaN.
    double deltaLambda = 0;
    const double sinC2 = std::sin(c2);
    if (sinC2 != 0 && std::isfinite(sinC2)) {
        const double s = std::sin(theta) * std::sin(delta) / sinC2;
        if (std::isfinite(s))
            deltaLambda = std::asin(std::clamp(s, -1.0, 1.0));
    }
    destLatitude = (HalfPi - c2) * RadToDeg;
    destLongitude = (longitude * DegToRad + deltaLambda) * RadToDeg;
}

// ---------------------------------------------------------------------------
// Geotag keywords

bool HasGeoTagKeywords(const QStringList &keywords)
{
    // A single keyword of any of the three kinds is enough, so True does not promise a readable
    // position; ReadGeoTagKeywords tells that.
    return std::any_of(keywords.cbegin(), keywords.cend(), isGeoTagKeyword);
}

void SetGeoTagKeywords(QStringList &keywords, double latitude, double longitude)
{
    // Old geotags go first, so repeated calls leave no duplicates. When either coordinate is not
    // set, nothing is added and the call just removes the position from the keywords.
    keywords.removeIf(isGeoTagKeyword);
    if (IsPositionSet(latitude, longitude))
        keywords << QStringLiteral("geotagged") << latitudeKeyword(latitude) << longitudeKeyword(longitude);
}

bool ReadGeoTagKeywords(const QStringList &keywords, double &latitude, double &longitude)
{
    // Both results are reset first, so that values left over from the caller cannot pass as a
    // position found here.
    latitude = NoCoordinate;
    longitude = NoCoordinate;
    for (const QString &text : keywords) {
        // The eighth character (normally "=") is skipped unread.
        if (startsWithAsciiNoCase(text, QLatin1String("geo:lat")))
            latitude = strToFloatDef(text.mid(8).toLatin1(), NoCoordinate);
        else if (startsWithAsciiNoCase(text, QLatin1String("geo:lon")))
            longitude = strToFloatDef(text.mid(8).toLatin1(), NoCoordinate);
        // Stops at the first keyword that completes the pair. Until then a later latitude or
        // longitude replaces an earlier one of its kind. On False, one of the two may still hold a
        // value.
        if (IsPositionSet(latitude, longitude))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Date texts

TDateTime ParseIsoDateTime(const QByteArray &text, double &offset)
{
    // Set before anything can fail, so each early return leaves the offset as not set.
    offset = NoTimeZoneOffset;
    // Upper case lets a small "t" separate date and time as well.
    QByteArray timePart = text.toUpper();
    const QByteArray datePart = cutToken(timePart, 'T', true);

    TDateTime date = 0;
    // The length of the date part alone selects its form: 4 is a year, 7 a year and month, 10 a
    // full date, 8 a time without a date. Missing months and days become 1, and an unreadable part
    // becomes 0, which is no valid month or day.
    switch (datePart.size()) {
    case 4:
        if (!TryEncodeDate(strToIntDef(datePart, 0), 1, 1, date))
            return 0;
        break;
    case 7:
        if (!TryEncodeDate(strToIntDef(copyBytes(datePart, 1, 4), 0), strToIntDef(copyBytes(datePart, 6, 2), 0), 1,
                           date))
            return 0;
        break;
    case 10:
        if (!TryEncodeDate(strToIntDef(copyBytes(datePart, 1, 4), 0), strToIntDef(copyBytes(datePart, 6, 2), 0),
                           strToIntDef(copyBytes(datePart, 9, 2), 0), date))
            return 0;
        break;
    case 8: {
        TDateTime time = 0;
        if (!TryEncodeTime(strToIntDef(copyBytes(datePart, 1, 2), 0), strToIntDef(copyBytes(datePart, 4, 2), 0),
                           strToIntDef(copyBytes(datePart, 7, 2), 0), 0, time))
            return 0;
        // A bare time is returned as a fraction of a day, without date or offset.
        return time;
    }
    default:
        return 0;
    }

    // The sign is sought only behind the "T", so the hyphens of the date are not taken for a zone.
    int signAt = timePart.indexOf('+');
    if (signAt < 0)
        signAt = timePart.indexOf('-');
    const QByteArray clock = signAt < 0 ? timePart : timePart.left(signAt);
    // Everything after the ninth character of the clock is the fraction: "10:20:30.25" gives
    // "0.25" and so 250 ms.
    const double fraction = strToFloatDef("0." + clock.mid(9), 0);
    // An exponent in the fraction ("15.2e18") can carry it past a second and
    // past any integer: such a clock is as invalid as one with 1000 ms.
    const int msec = fraction >= 0 && fraction < 1 ? static_cast<int>(delphiTrunc(fraction * 1000)) : 1000;
    TDateTime time = 0;
    // Parts that are absent count as 0, so "10:20" is valid. An invalid clock does not fail the
    // whole text: the date is kept with midnight as its time.
    if (TryEncodeTime(strToIntDef(copyBytes(clock, 1, 2), 0), strToIntDef(copyBytes(clock, 4, 2), 0),
                      strToIntDef(copyBytes(clock, 7, 2), 0), msec, time))
        date += time;

    // Only a signed zone sets the offset: "-05:00" gives -5/24. A "Z" leaves it not set, the
    // counterpart of FormatIsoDateTime, which writes "Z" for an offset that is not set.
    if (signAt >= 0) {
        const QByteArray zone = timePart.mid(signAt + 1);
        TDateTime zoneTime = 0;
        if (TryEncodeTime(strToIntDef(copyBytes(zone, 1, 2), 0), strToIntDef(copyBytes(zone, 4, 2), 0), 0, 0,
                          zoneTime))
            offset = timePart.at(signAt) == '-' ? -zoneTime : zoneTime;
    }
    // The date and time are returned as written; the offset is reported beside them and not
    // applied.
    return date;
}

QByteArray FormatIsoDateTime(TDateTime dateTime, double offset)
{
    QByteArray result =
        FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"), dateTime, invariantFormatSettings()).toLatin1();
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(dateTime, hour, minute, second, msec);
    if (msec != 0) {
        // Two fraction digits, as stored files expect; from 995 ms on the
        // rounding would reach "1.00" and the fraction would read .00, so it
        // stays at .99 instead of losing almost a second.
        const QByteArray fraction =
            msec >= 995 ? QByteArrayLiteral("0.99") : DelphiFormat(QStringLiteral("%f"), {msec / 1000.0}).toLatin1();
        // Drops the leading 0: 250 ms is formatted as 0.25 and appended as ".25".
        result += fraction.mid(1);
    }
    if (IsTimeZoneOffsetSet(offset))
        result += FormatUtcOffset(true, offset);
    else
        result += 'Z';
    return result;
}

QByteArray FormatUtcOffset(bool leadingZero, double offset)
{
    const QString pattern = leadingZero ? QStringLiteral("hh:nn") : QStringLiteral("h:nn");
    // The sign is written separately, so the time is formatted from the absolute value: -5/24
    // gives "-05:00", or "-5:00" without the leading zero. In these patterns "nn" means minutes,
    // as "mm" is the month.
    return (offset >= 0 ? "+" : "-") +
           FormatDateTime(pattern, std::fabs(offset), invariantFormatSettings()).toLatin1();
}

TDateTime ParseRfc822DateTime(const QByteArray &text)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Cuts the text from left to right, so the order of the cuts must follow the order of the
    // parts. The result is in the computer's local time, or 0 when the text cannot be read.
    QByteArray rest = text;
    (void)cutToken(rest, ',', true); // the weekday
    rest = rest.trimmed();
    if (rest.isEmpty())
        return 0;

    // Missing or unreadable numbers become -1, which is out of range for each part, so the
    // encoding below fails instead of accepting a wrong date.
    const int day = strToIntDef(cutToken(rest, ' ', true), -1);
    const QByteArray monthName = cutToken(rest, ' ', true);
    const int year = strToIntDef(cutToken(rest, ' ', true), -1);
    const int hour = strToIntDef(cutToken(rest, ':', false), -1);
    const int minute = strToIntDef(cutToken(rest, ':', false), -1);
    const int second = strToIntDef(cutToken(rest, ' ', true), -1);
    const QByteArray zone = rest.trimmed();

    int month = 0;
    // Month names are compared exactly, letter case included; an unknown name leaves month at 0
    // and the whole text is refused.
    for (int i = 0; i < 12; ++i)
        if (monthName == months[i])
            month = i + 1;

    TDateTime local = 0, zoneTime = 0;
    // In "+0200" characters 2 and 3 are the hours and 4 and 5 the minutes. "GMT" has no digits
    // there, so it gives a zone time of 0.
    if (month == 0 || !TryEncodeDateTime(year, month, day, hour, minute, second, 0, local) ||
        !TryEncodeTime(strToIntDef(copyBytes(zone, 2, 2), 0), strToIntDef(copyBytes(zone, 4, 2), 0), 0, 0, zoneTime))
        return 0;
    // "-0500" is behind UTC: adding it gives UTC; "+0200" and named zones
    // (read as zero) are subtracted.
    const TDateTime utc = local + (zone.startsWith('-') ? zoneTime : -zoneTime);
    // 10:00 with "+0200" is 08:00 UTC at this point; the computer's own offset is then added.
    return utc + GetLocalStandardOffset() + GetLocalDstOffset(utc);
}

double CalcTimeZoneOffset(int seconds, TDateTime utc, TDateTime local)
{
    const double offset = RoundTimeToSeconds(seconds, local - utc);
    // A difference of a whole day or more cannot be a zone offset; the limit is the same as in
    // IsTimeZoneOffsetSet.
    return std::fabs(offset) >= 1.0 ? NoTimeZoneOffset : offset;
}

// ---------------------------------------------------------------------------
// The computer's time zone

bool TSystemTimeZoneSource::GetTimeZoneInformation(TTimeZoneInformation &info) const
{
    // Deriving the rules walks a year of transitions; callers ask per image,
    // so the result is kept while the system zone and the year stay the same.
    static std::mutex cacheMutex;
    static QByteArray cachedId;
    static int cachedYear = 0;
    static bool cachedOk = false;
    static TTimeZoneInformation cached;

    const QByteArray id = QTimeZone::systemTimeZoneId();
    const int year = QDate::currentDate().year();
    const std::lock_guard lock(cacheMutex);
    // An empty id is never taken from the cache, as it would equal the initial cachedId. A failed
    // reading is kept too and is not repeated until the zone or the year changes.
    if (id.isEmpty() || id != cachedId || year != cachedYear) {
        cachedOk = InformationOfZone(QTimeZone::systemTimeZone(), year, cached);
        cachedId = id;
        cachedYear = year;
    }
    // On failure the caller's info stays as it was, so the result must be checked before info is
    // used.
    if (cachedOk)
        info = cached;
    return cachedOk;
}

bool TSystemTimeZoneSource::InformationOfZone(const QTimeZone &zone, int year, TTimeZoneInformation &info)
{
    if (!zone.isValid())
        return false;
    info = {};
    const QDateTime yearStart(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime yearEnd(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    // The bias is the number of minutes to add to local time to get UTC, the reverse of Qt's sign:
    // one hour east of Greenwich is 3600 seconds in Qt and -60 here.
    info.Bias = -zone.standardTimeOffset(yearStart) / 60;
    info.StandardName = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName).left(32);
    info.DaylightName = zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName).left(32);
    // A zone without transitions is still a success; its rules stay empty, which isDaylightTime
    // reads as no daylight time.
    if (!zone.hasTransitions())
        return true;

    TTimeZoneRule daylightRule, standardRule;
    int daylightBias = 0;
    for (const QTimeZone::OffsetData &t : zone.transitions(yearStart, yearEnd)) {
        // The second before the change shows the old state and the old offset, both needed to tell
        // which way the clock moved and what it showed.
        const QDateTime before = t.atUtc.addSecs(-1);
        const bool wasDaylight = zone.isDaylightTime(before);
        // The rule's time is the wall-clock time of the old offset at the change.
        const QDateTime wallClock = t.atUtc.toUTC().addSecs(zone.offsetFromUtc(before));
        // The month tests keep the first change of each kind in the year. A change at 01:00 UTC on
        // Sunday, 31 March 2024 from an offset of one hour reads 02:00 on the wall: month 3, day
        // 5, weekday 0, hour 2.
        if (t.daylightTimeOffset > 0 && !wasDaylight && daylightRule.Month == 0) {
            daylightRule = ruleOfTransition(wallClock);
            daylightBias = -t.daylightTimeOffset / 60;
        } else if (t.daylightTimeOffset == 0 && wasDaylight && standardRule.Month == 0) {
            standardRule = ruleOfTransition(wallClock);
        }
    }
    // The rules are used only as a pair. A year with just one of the two changes is treated as
    // having no daylight time, since one rule alone gives no period.
    if (daylightRule.Month != 0 && standardRule.Month != 0) {
        info.DaylightDate = daylightRule;
        info.StandardDate = standardRule;
        info.DaylightBias = daylightBias;
    }
    return true;
}

bool TFixedTimeZoneSource::GetTimeZoneInformation(TTimeZoneInformation &info) const
{
    if (FAvailable)
        info = FInfo;
    return FAvailable;
}

std::shared_ptr<const TLocalTimeZoneSource> SetLocalTimeZoneSource(std::shared_ptr<const TLocalTimeZoneSource> source)
{
    const std::lock_guard lock(gZoneSourceMutex);
    // After the swap the parameter holds the previous source, which the caller can keep and pass
    // in again to restore it. Passing null returns to the system's zone.
    std::swap(gZoneSource, source);
    return source;
}

TDateTime GetDaylightTransitionDate(const TTimeZoneRule &rule, int year)
{
    TDateTime time = 0, date = 0;
    if (!TryEncodeTime(rule.Hour, rule.Minute, rule.Second, rule.Milliseconds, time))
        throw std::invalid_argument("Invalid time in time-zone rule");
    // With a year in the rule, month and day name a fixed date instead of a weekday; the year of
    // the result still comes from the argument.
    if (rule.Year != 0) {
        if (!TryEncodeDate(year, rule.Month, rule.Day, date))
            throw std::invalid_argument("Invalid date in time-zone rule");
        return date + time;
    }
    const int weekday = rule.DayOfWeek == 0 ? 7 : rule.DayOfWeek;
    if (weekday < 1 || weekday > 7 || !TryEncodeDate(year, rule.Month, 1, date))
        throw std::invalid_argument("Invalid date in time-zone rule");
    // Starts at the month's last day and steps back, at most six days: for the last Sunday of
    // October 2024 from Thursday the 31st to the 27th.
    if (rule.Day >= 5) {
        date += DaysInAMonth(year, rule.Month) - 1;
        while (isoDayOfWeek(date) != weekday)
            date -= 1;
    } else {
        // Goes to the first such weekday, then on by whole weeks. For the second Sunday of March
        // 2024, the 1st is a Friday, so (7 - 5 + 7) % 7 = 2 leads to the 3rd and 7 more days to
        // the 10th.
        date += (weekday - isoDayOfWeek(date) + 7) % 7 + 7 * (std::max(rule.Day, 1) - 1);
    }
    return date + time;
}

bool IsLocalDaylightTime(TDateTime dateTime)
{
    TTimeZoneInformation info;
    if (!readLocalZone(info))
        return false;
    try {
        return isDaylightTime(info, dateTime);
    } catch (const std::exception &) {
        // Rules that name no valid date make the calculation throw; callers get "no daylight time"
        // instead of an exception.
        return false;
    }
}

double GetLocalDstOffset(TDateTime dateTime)
{
    TTimeZoneInformation info;
    if (!readLocalZone(info))
        return 0;
    try {
        // The bias is negative for a clock set forward, but only its size is used: -60 gives
        // +1/24, ready to be added to the standard offset.
        return minutesToDayFraction(isDaylightTime(info, dateTime) ? info.DaylightBias : info.StandardBias);
    } catch (const std::exception &) {
        return 0;
    }
}

double GetLocalStandardOffset()
{
    TTimeZoneInformation info;
    if (!readLocalZone(info))
        return 0;
    const double offset = minutesToDayFraction(info.Bias);
    // Turns the bias into what is added to UTC to get local time: 300 gives -5/24 and -60 gives
    // +1/24.
    return info.Bias > 0 ? -offset : offset;
}

double GetLocalTimeZoneOffset(bool withDaylightSaving, TDateTime dateTime)
{
    // The date matters only when daylight saving is asked for; the standard offset does not depend
    // on it.
    double offset = GetLocalStandardOffset();
    if (withDaylightSaving)
        offset += GetLocalDstOffset(dateTime);
    return offset;
}

QString GetLocalTimeZoneName(bool daylightNameWanted, TDateTime dateTime)
{
    TTimeZoneInformation info;
    if (!readLocalZone(info))
        return {};
    bool daylight = false;
    try {
        // The daylight name is returned only if it is wanted and the date lies in daylight time.
        // Unusable rules fall back to the standard name.
        daylight = daylightNameWanted && isDaylightTime(info, dateTime);
    } catch (const std::exception &) {
        daylight = false;
    }
    const QString &name = daylight ? info.DaylightName : info.StandardName;
    // A source may supply names padded with zero characters; the name ends at the first one and is
    // at most 32 characters long, the same limit as in InformationOfZone.
    const qsizetype nul = name.indexOf(QChar(0));
    return name.left(nul < 0 ? 32 : std::min<qsizetype>(nul, 32));
}
