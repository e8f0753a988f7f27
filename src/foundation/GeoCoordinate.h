// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <cstdint>
#include <memory>

// Geographic values shared by every subsystem: the not-set values and their
// tests, sexagesimal coordinate texts, distances and bearings on the earth
// sphere, the geotag machine keywords, ISO 8601 / RFC 822 date texts and the
// computer's own time zone.
//
// Coordinates are decimal degrees (latitude positive north, longitude
// positive east). Date-times are TDateTime day counts; UTC offsets and
// daylight-saving amounts are signed day fractions, west of Greenwich
// negative. Coordinate and date texts are 8-bit ANSI texts (QByteArray) and
// always use '.' as decimal separator.

// ---------------------------------------------------------------------------
// Not-set values

inline constexpr double NoCoordinate = 1000.0;
inline constexpr double NoTimeZoneOffset = 1000.0;
inline constexpr double NoAltitude = -10000.0;
inline constexpr double NoSpeed = -1.0;
inline constexpr double NoDirection = 1000.0;

[[nodiscard]] bool IsCoordinateSet(double value);
[[nodiscard]] bool IsPositionSet(double latitude, double longitude);
void ClearCoordinate(double &value);
[[nodiscard]] bool IsTimeZoneOffsetSet(double offset);
void ClearTimeZoneOffset(double &offset);
[[nodiscard]] bool IsDateTimeSet(TDateTime dateTime);
[[nodiscard]] bool IsAltitudeSet(double altitude);
[[nodiscard]] bool IsSpeedSet(double speed);
[[nodiscard]] bool IsDirectionSet(double direction);

// Both latitudes first, then both longitudes. Two unset coordinates agree, a
// set and an unset one differ, two set ones agree within 1e-8 degrees.
[[nodiscard]] bool IsSamePosition(double latitude1, double latitude2, double longitude1, double longitude2);

// ---------------------------------------------------------------------------
// Coordinate texts

// Hemisphere letters for a user-interface language code (any case); only
// Dutch ("NL") writes south differently ("Z").
[[nodiscard]] QByteArray GetNorthLetter(const QString &languageCode);
[[nodiscard]] QByteArray GetSouthLetter(const QString &languageCode);
[[nodiscard]] QByteArray GetEastLetter(const QString &languageCode);
[[nodiscard]] QByteArray GetWestLetter(const QString &languageCode);

// "N48°7'24.44\"" in seconds mode, "N48°7.4074'" otherwise (the degree sign
// is the ANSI byte 0xB0). Rounding never carries into the next unit, so
// values just below a whole minute print 60.00 seconds or 60.0000 minutes.
[[nodiscard]] QByteArray FormatLatitude(const QString &languageCode, bool secondsMode, double latitude);
[[nodiscard]] QByteArray FormatLongitude(const QString &languageCode, bool secondsMode, double longitude);

// Reads one coordinate typed as degrees [minutes [seconds]] with an optional
// hemisphere letter before or after it; ',' counts as decimal point. Returns
// 0 on failure (value untouched), else the 1-based byte position where the
// reading stopped, from which a second coordinate of the same text is read.
// A minus sign does not negate: only a south or west letter does.
[[nodiscard]] int ParseCoordinate(const QByteArray &text, const QString &languageCode, double &value);

// One position kept as an object (the map-position history owns these).
class TGeoCoordinate {
public:
    TGeoCoordinate(double latitude, double longitude) : Latitude(latitude), Longitude(longitude) {}
    const double Latitude;
    const double Longitude;
};

// ---------------------------------------------------------------------------
// Distances, bearings and destinations on a sphere of radius EarthRadius

inline constexpr double EarthRadius = 6378135.0;

// Metres between two positions: the spherical law of cosines when spherical
// is true (all callers), else a flat estimate that also stands in where the
// cosine rule leaves its domain (equal or nearly equal positions).
[[nodiscard]] double GetDistanceInMeters(bool spherical, double latitude1, double longitude1, double latitude2,
                                         double longitude2);
// The terms of one position that GetDistanceInMeters uses: worked out once
// per point, a walk along a track spares half of its trigonometry, with the
// same results.
struct TDistanceTerms {
    double Phi = 0;
    double Lambda = 0;
    double SinPhi = 0;
    double CosPhi = 0;
};
[[nodiscard]] TDistanceTerms GetDistanceTerms(double latitude, double longitude);
// The spherical distance of GetDistanceInMeters from the terms of both ends.
[[nodiscard]] double GetDistanceInMeters(const TDistanceTerms &from, const TDistanceTerms &to);
// Initial bearing in degrees clockwise from north, 0 <= result < 360; 0 for
// equal positions and whenever the computation fails.
[[nodiscard]] double CalcBearing(double latitude1, double longitude1, double latitude2, double longitude2);
// The position reached from a start by a distance (metres) along a bearing
// (degrees). The longitude is not brought back into -180..180.
void CalcDestinationPoint(double &destLatitude, double &destLongitude, double latitude, double longitude,
                          double distance, double bearing);

// ---------------------------------------------------------------------------
// Geotag machine keywords: "geotagged", "geo:lat=%.8f", "geo:lon=%.8f"

// Keyword lines as the Keywords field holds them; the tests ignore case.
[[nodiscard]] bool HasGeoTagKeywords(const QStringList &keywords);
// Removes the geotag keywords and, for a set position, appends new ones.
void SetGeoTagKeywords(QStringList &keywords, double latitude, double longitude);
// True when the keywords give a set position; the outputs start as not set.
[[nodiscard]] bool ReadGeoTagKeywords(const QStringList &keywords, double &latitude, double &longitude);

// ---------------------------------------------------------------------------
// Date texts

// ISO 8601 date, year-month or date-time, or a time of day alone; 0 when the
// text cannot be read. offset becomes the numeric UTC offset of the text, or
// NoTimeZoneOffset ("Z" is not read as an offset).
[[nodiscard]] TDateTime ParseIsoDateTime(const QByteArray &text, double &offset);
// yyyy-mm-ddThh:nn:ss[.ff] followed by +hh:nn / -hh:nn, or "Z" when offset is
// not set. The fraction has two digits.
[[nodiscard]] QByteArray FormatIsoDateTime(TDateTime dateTime, double offset);
// "+05:30" with leading zero, "+5:30" without.
[[nodiscard]] QByteArray FormatUtcOffset(bool leadingZero, double offset);
// "Sat, 10 Apr 2010 02:24:00 +0200" as the computer's local time; 0 on any
// failure (a named zone such as GMT counts as UTC).
[[nodiscard]] TDateTime ParseRfc822DateTime(const QByteArray &text);
// local - utc rounded to a multiple of the given seconds; NoTimeZoneOffset
// when that is a day or more.
[[nodiscard]] double CalcTimeZoneOffset(int seconds, TDateTime utc, TDateTime local);

// ---------------------------------------------------------------------------
// The computer's time zone

// A transition rule in the layout of a Windows SYSTEMTIME. With Year 0 the
// rule names the Day-th DayOfWeek (0 = Sunday) of Month, 5 meaning the last;
// otherwise it is a fixed date (its Year is not used). Month 0: no rule.
struct TTimeZoneRule {
    int Year = 0;
    int Month = 0;
    int DayOfWeek = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
};

// The computer's zone as the system describes it: biases in minutes, UTC
// minus local time (so west of Greenwich is positive). DaylightDate is the
// local standard time at which daylight time starts, StandardDate the local
// daylight time at which it ends.
struct TTimeZoneInformation {
    int Bias = 0;
    QString StandardName;
    TTimeZoneRule StandardDate;
    int StandardBias = 0;
    QString DaylightName;
    TTimeZoneRule DaylightDate;
    int DaylightBias = 0;
};

// Where the computer's zone comes from; read at every call, so a change of
// the system zone takes effect at once. Tests install a fixed zone.
class TLocalTimeZoneSource {
public:
    virtual ~TLocalTimeZoneSource() = default;
    // False when the system cannot tell.
    [[nodiscard]] virtual bool GetTimeZoneInformation(TTimeZoneInformation &info) const = 0;
};

// The system zone (QTimeZone::systemTimeZone()), its rules taken from the
// transitions of the current year.
class TSystemTimeZoneSource : public TLocalTimeZoneSource {
public:
    [[nodiscard]] bool GetTimeZoneInformation(TTimeZoneInformation &info) const override;
    // The same for a given zone and year, so the conversion is testable.
    [[nodiscard]] static bool InformationOfZone(const QTimeZone &zone, int year, TTimeZoneInformation &info);
};

// A zone given by value; Available false makes every call fail.
class TFixedTimeZoneSource : public TLocalTimeZoneSource {
public:
    explicit TFixedTimeZoneSource(TTimeZoneInformation info, bool available = true)
        : FInfo(std::move(info)), FAvailable(available) {}
    [[nodiscard]] bool GetTimeZoneInformation(TTimeZoneInformation &info) const override;

private:
    TTimeZoneInformation FInfo;
    bool FAvailable;
};

// Installs the zone source used by the routines below and returns the
// previous one; nullptr goes back to the system zone. Thread-safe.
std::shared_ptr<const TLocalTimeZoneSource> SetLocalTimeZoneSource(std::shared_ptr<const TLocalTimeZoneSource> source);

// The date-time at which a rule takes effect in the given year; raises
// std::invalid_argument for a rule that names no date in that year.
[[nodiscard]] TDateTime GetDaylightTransitionDate(const TTimeZoneRule &rule, int year);
[[nodiscard]] bool IsLocalDaylightTime(TDateTime dateTime);
// The daylight-saving amount in force at the date (0 in standard time).
[[nodiscard]] double GetLocalDstOffset(TDateTime dateTime);
[[nodiscard]] double GetLocalStandardOffset();
[[nodiscard]] double GetLocalTimeZoneOffset(bool withDaylightSaving, TDateTime dateTime);
[[nodiscard]] QString GetLocalTimeZoneName(bool daylightNameWanted, TDateTime dateTime);
