// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>

// The fixed tables that label the zones of the time-zone database: the ISO
// 3166-1 codes per zone id, and the zone's display names (a main location and
// a sub-location) in the translation domain "tzdata".
namespace olsontz {

struct TZoneCountry {
    const char *ZoneId;
    const char *Alpha2;
    const char *Alpha3;
};
extern const TZoneCountry kZoneCountries[];
extern const size_t kZoneCountryCount;

// The row of a zone id (compared exactly, letter case included), or null.
[[nodiscard]] const TZoneCountry *FindZoneCountry(const QString &zoneId);

} // namespace olsontz

// The zone's main location and sub-location, translated in the domain
// "tzdata"; the sub-location is "-" (untranslated) for an id without "/".
// Ids newer than the name table are named by the same splitting rule.
void GetTimeZoneRegionAndCity(const QString &TimeZoneID, QString &AMainLocation, QString &ASubLocation);
