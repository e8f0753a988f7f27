// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>

// The fixed table of ISO 3166-1 codes per zone id that labels the zones of
// the time-zone database (GetTimeZoneRegionAndCity names them).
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
