// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditLocationRules.h"

#include "foundation/GeoCoordinate.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <cmath>

namespace {

// Feet in one metre, kept as the inverse of the 0.3048 that AltitudeFromEdit multiplies by, so the
// two directions of the conversion agree.
constexpr double FeetPerMetre = 1 / 0.3048;

} // namespace

// The caller picks the "none" value and gets it back unchanged, so it can be compared exactly
// afterwards. "12,5" reads as 12.5, while "1.234,5" turns into "1.234.5", which does not parse and
// gives none.
double ReadEditNumber(const QString &text, double none)
{
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : none;
}

QString FormatDecimalCoordinate(double value)
{
    return platform::DelphiFormat(QStringLiteral("%.8f"), {value});
}

QString FormatSexagesimalCoordinate(double value, bool latitude, const QString &languageCode, bool secondsMode)
{
    return platform::fromAnsi(latitude ? FormatLatitude(languageCode, secondsMode, value)
                                       : FormatLongitude(languageCode, secondsMode, value));
}

QString SexagesimalSisterText(const QString &decimalText, bool latitude, const QString &languageCode,
                              bool secondsMode)
{
    // Unreadable text and an unset coordinate take the same path here: both leave the sister edit
    // empty.
    const double value = ReadEditNumber(decimalText, NoCoordinate);
    if (!IsCoordinateSet(value))
        return {};
    return FormatSexagesimalCoordinate(value, latitude, languageCode, secondsMode);
}

QString DecimalSisterText(const QString &sexagesimalText, const QString &languageCode)
{
    double value = 0;
    // A result of 0 from ParseCoordinate means the text could not be read; value is used only
    // after any other result.
    if (ParseCoordinate(platform::toAnsi(sexagesimalText), languageCode, value) == 0)
        return {};
    return FormatDecimalCoordinate(value);
}

QString DecimalTextOnExit(const QString &decimalText, const QString &sexagesimalText)
{
    // A blank sister edit clears this one too, even if its own text is readable. Otherwise the
    // value is normalised, for example "12,5" becomes "12.50000000".
    if (sexagesimalText.trimmed().isEmpty())
        return {};
    const double value = ReadEditNumber(decimalText, NoCoordinate);
    return IsCoordinateSet(value) ? FormatDecimalCoordinate(value) : QString();
}

// The value is formatted as it comes, without a test for an unset altitude. 100 m is shown as
// "100.0" or, in feet, as "328.08".
QString FormatAltitudeForEdit(double metres, bool imperial)
{
    return imperial ? platform::DelphiFormat(QStringLiteral("%.2f"), {metres * FeetPerMetre})
                    : platform::DelphiFormat(QStringLiteral("%.1f"), {metres});
}

double AltitudeFromEdit(const QString &text, bool imperial)
{
    const double value = ReadEditNumber(text, NoAltitude);
    // Must come before the conversion: in feet mode the -10000 marker would otherwise become -3048
    // and pass for a real altitude.
    if (value == NoAltitude)
        return NoAltitude;
    return imperial ? value * 0.3048 : value;
}

bool IsAltitudeChanged(double editMetres, double originalMetres)
{
    const bool editSet = IsAltitudeSet(editMetres);
    const bool originalSet = IsAltitudeSet(originalMetres);
    // With at least one side unset there is no meaningful difference to measure, so only set
    // against unset counts as a change.
    if (!editSet || !originalSet)
        return editSet != originalSet;
    // The tolerance absorbs the rounding of the edit's text. 123.44 m is shown as "123.4" and
    // reads back 0.04 lower, which is not a change; 100 m shown as 328.08 ft reads back as about
    // 99.999 m.
    return std::abs(editMetres - originalMetres) > 0.05;
}

TDirectionExit LeaveDirection(const QString &directionText, int directionRef, double latitude, double longitude,
                              double destLatitude, double destLongitude)
{
    TDirectionExit result;
    const double direction = ReadEditNumber(directionText, NoDirection);
    // Blank text skips the range check, since it means "no direction" and is handled below. 360
    // itself is rejected; north is entered as 0.
    if (!directionText.trimmed().isEmpty() && (direction < 0 || direction > 359.999)) {
        // The reference and destination passed in are handed back, so a caller that copies the
        // whole result changes nothing.
        result.OutOfRange = true;
        result.DirectionRef = directionRef;
        result.DestLatitude = destLatitude;
        result.DestLongitude = destLongitude;
        return result;
    }
    if (!IsDirectionSet(direction)) {
        result.DirectionRef = drNone;
        return result; // the destination goes with the direction
    }
    // A set direction needs a reference, so a record without one gets geographic; an existing
    // reference is kept.
    result.DirectionRef = directionRef == drNone ? drGeographic : directionRef;
    // These stay as the answer when the position or the destination is unset and no distance can
    // be measured.
    result.DestLatitude = destLatitude;
    result.DestLongitude = destLongitude;
    if (IsPositionSet(latitude, longitude) && IsPositionSet(destLatitude, destLongitude)) {
        // The distance is taken to the old destination, then laid off along the new bearing. A
        // destination 500 m north of the position ends up 500 m east of it when 90 is entered.
        const double distance = GetDistanceInMeters(true, latitude, longitude, destLatitude, destLongitude);
        CalcDestinationPoint(result.DestLatitude, result.DestLongitude, latitude, longitude, distance, direction);
    }
    return result;
}

// On false, direction is left untouched, so the caller's value survives.
bool DirectionFromDestination(double latitude, double longitude, double destLatitude, double destLongitude,
                              double &direction)
{
    if (!IsPositionSet(destLatitude, destLongitude))
        return false;
    direction = CalcBearing(latitude, longitude, destLatitude, destLongitude);
    return true;
}

// An unset coordinate has to be let through explicitly, because its marker lies outside the range.
// Both limits are inclusive, as they are for longitude.
bool IsLatitudeInRange(double latitude)
{
    return !IsCoordinateSet(latitude) || (latitude >= -90 && latitude <= 90);
}

bool IsLongitudeInRange(double longitude)
{
    return !IsCoordinateSet(longitude) || (longitude >= -180 && longitude <= 180);
}

TShiftParts SplitShift(TDateTime shift)
{
    TShiftParts parts;
    // The sign is kept apart and the parts are computed from the absolute value, so a shift of
    // -1.25 gives "-", 1 day and 6 hours.
    parts.Positive = shift >= 0;
    const double seconds = std::abs(shift) * 86400.0;
    // Counted in milliseconds first so that a day fraction just below a whole
    // second (1.0833333 d) is not cut to the second before it.
    const double milliseconds = std::nearbyint(seconds * 1000.0);
    // For 1.0833333 d there are 93599997 ms: the cut gives 93599 s, the remaining 997 ms exceed
    // 500 and raise it to 93600 s, which is 1 day and 2 hours. Splitting starts after this step,
    // so a rounded-up second carries into minutes, hours and days.
    auto whole = static_cast<long long>(milliseconds / 1000.0);
    if (milliseconds - double(whole) * 1000.0 > 500.0)
        ++whole;
    parts.Days = int(whole / 86400);
    const long long rest = whole % 86400;
    parts.Hours = int(rest / 3600);
    parts.Minutes = int(rest / 60 % 60);
    parts.Seconds = int(rest % 60);
    return parts;
}

// The inverse of SplitShift, to the whole second. The sign applies to the sum of all parts, not
// just to the days.
TDateTime JoinShift(const TShiftParts &parts)
{
    const double shift = parts.Days + (parts.Hours * 3600.0 + parts.Minutes * 60.0 + parts.Seconds) / 86400.0;
    return parts.Positive ? shift : -shift;
}

double ZoneChoiceOffset(const TZoneChoice &zone, bool considerDst)
{
    return considerDst ? zone.UtcOffset + zone.DstOffset : zone.UtcOffset;
}

bool IsSameZoneOffset(double offset1, double offset2)
{
    return std::abs(offset1 - offset2) < platform::OneMillisecond;
}

// An offset missing from the record is filled in only if the user picked the zone.
std::optional<double> ZoneOffsetToApply(bool selected, double selectedOffset, double recordOffset,
                                        bool pickedByUser)
{
    if (!selected || (!IsTimeZoneOffsetSet(recordOffset) && !pickedByUser))
        return std::nullopt;
    // Returning the selected offset here would replace the record's value by one that may differ
    // below a millisecond.
    if (IsTimeZoneOffsetSet(recordOffset) && IsSameZoneOffset(selectedOffset, recordOffset))
        return std::nullopt;
    return selectedOffset;
}

int SelectZoneByOffset(const std::vector<TZoneChoice> &zones, const QString &preferredId, double offset,
                       const QString &countryCode, const QString &imageZoneId, bool considerDst)
{
    // Returns the first entry in list order that passes both the given test and the offset
    // comparison. An entry with the right id but another offset is therefore refused, and the
    // next, weaker criterion gets its turn.
    const auto find = [&](auto &&accept) {
        for (size_t i = 0; i < zones.size(); ++i)
            if (accept(zones[i]) && IsSameZoneOffset(ZoneChoiceOffset(zones[i], considerDst), offset))
                return int(i);
        return -1;
    };
    int index = -1;
    if (!preferredId.isEmpty())
        index = find([&](const TZoneChoice &zone) { return zone.Id == preferredId; });
    if (index < 0)
        index = find([&](const TZoneChoice &zone) {
        // The Vatican has no zone of its own in the database: Rome's counts.
        return !countryCode.isEmpty()
               && (zone.CountryCode == countryCode
                   || (countryCode == QLatin1String("VAT") && zone.CountryCode == QLatin1String("ITA")));
    });
    if (index < 0 && !imageZoneId.isEmpty())
        index = find([&](const TZoneChoice &zone) { return zone.Id == imageZoneId; });
    if (index < 0)
        index = find([](const TZoneChoice &) { return true; });
    return index;
}

// Keeps the order of the list, so an index found in the result also fits the list. Each entry's
// Item must not be null.
std::vector<TZoneChoice> ZoneChoices(const TTimeZoneList &list)
{
    std::vector<TZoneChoice> zones;
    zones.reserve(list.size());
    for (const TTimeZoneListEntry &entry : list)
        zones.push_back({entry.Item->Id, entry.Item->Alpha3, entry.Item->StandardOffset, entry.Item->DaylightSaving});
    return zones;
}

TLookupSummary LookupSummary(int found, int count, bool completed, int severalTextId, int oneTextId)
{
    // found >= count also covers a run over no images.
    if (!completed || found >= count)
        return {};
    return {count > 1 ? severalTextId : oneTextId, count - found, count};
}

int RefilledZoneSelection(const std::vector<TZoneChoice> &zones, const QString &selectedBefore,
                          const QString &zoneId, double offset, const QString &countryCode,
                          const QString &imageZoneId, bool considerDst, const QString &defaultZoneId)
{
    // A zone id that differs from the earlier selection takes precedence over the offset, which is
    // then not compared at all.
    if (IsTimeZoneOffsetSet(offset) && (zoneId.isEmpty() || zoneId == selectedBefore))
        return SelectZoneByOffset(zones, selectedBefore, offset, countryCode, imageZoneId, considerDst);
    const QString id = !zoneId.isEmpty() ? zoneId : !selectedBefore.isEmpty() ? selectedBefore : defaultZoneId;
    for (size_t i = 0; i < zones.size(); ++i)
        if (zones[i].Id == id)
            return int(i);
    return -1;
}

// Found keeps the hits made so far even if the run fails or is stopped. With a count of 0 the run
// is complete at once.
TLookupRunResult RunLookups(int count, const std::function<bool(int)> &hasPosition,
                            const std::function<int(int)> &lookUp, const std::function<bool(int done)> &step)
{
    TLookupRunResult result;
    for (int i = 0; i < count; ++i) {
        if (hasPosition(i)) {
            const int answer = lookUp(i);
            if (answer < 0) {
                // The run ends before step is called, so the failed image is not reported as done.
                result.Failed = true;
                return result;
            }
            if (answer > 0)
                ++result.Found;
        }
        // step is called for images without a position too, so progress reaches count. A stop
        // request after the last image is ignored, because nothing is left to skip and the run
        // counts as completed.
        if (step(i + 1) && i + 1 < count)
            return result;
    }
    result.Completed = true;
    return result;
}
