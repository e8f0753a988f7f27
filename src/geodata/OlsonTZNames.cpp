// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/OlsonTZTables.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace olsontz {

const TZoneCountry *FindZoneCountry(const QString &zoneId)
{
    const QByteArray key = zoneId.toLatin1();
    const TZoneCountry *end = kZoneCountries + kZoneCountryCount;
    const TZoneCountry *it = std::lower_bound(kZoneCountries, end, key, [](const TZoneCountry &row, const QByteArray &k) {
        return std::strcmp(row.ZoneId, k.constData()) < 0;
    });
    if (it != end && key == it->ZoneId && zoneId.size() == key.size())
        return it;
    return nullptr;
}

} // namespace olsontz

namespace {

// Sub-locations whose English form is not the plain split of the id.
struct TSpecialCity {
    const char *ZoneId;
    const char *City;
};
const TSpecialCity kSpecialCities[] = {
    {"Africa/Dar_es_Salaam", "Dar Es Salaam"}, {"America/Port-au-Prince", "Port-Au-Prince"},
    {"America/Port_of_Spain", "Port Of Spain"}, {"America/St_Johns", "St. Johns"},
    {"America/St_Kitts", "St. Kitts"},          {"America/St_Lucia", "St. Lucia"},
    {"America/St_Thomas", "St. Thomas"},        {"America/St_Vincent", "St. Vincent"},
    {"Atlantic/St_Helena", "St. Helena"},
};

// The one place where zone names meet the "tzdata" translation domain; the
// English message id is its own fallback.
QString tzdataText(const QString &msgid)
{
    return msgid;
}

} // namespace

void GetTimeZoneRegionAndCity(const QString &TimeZoneID, QString &AMainLocation, QString &ASubLocation)
{
    // The name table holds exactly the split of its ids, so an id that is
    // newer than the table gets its names by the same rule instead of failing.
    const qsizetype slash = TimeZoneID.lastIndexOf(u'/');
    if (slash < 0) {
        AMainLocation = tzdataText(TimeZoneID);
        ASubLocation = QStringLiteral("-");
        return;
    }
    QString main = TimeZoneID.left(slash);
    main.replace(u'_', u' ');
    QString city;
    for (const TSpecialCity &s : kSpecialCities)
        if (TimeZoneID == QLatin1String(s.ZoneId))
            city = QLatin1String(s.City);
    if (city.isEmpty()) {
        city = TimeZoneID.mid(slash + 1);
        city.replace(u'_', u' ');
    }
    AMainLocation = tzdataText(main);
    ASubLocation = tzdataText(city);
}
