// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TimeZoneList.h"

#include "foundation/GeoCoordinate.h"
#include "platform/DateTime.h"

#include <cmath>

namespace {

// Offsets are day fractions in floating point and may be sums, so anything below a millisecond
// counts as zero instead of testing for equality.
bool isZeroOffset(double offset)
{
    return std::fabs(offset) < platform::OneMillisecond;
}

QString utcOffsetText(double offset)
{
    return QString::fromLatin1(FormatUtcOffset(true, offset));
}

QString zoneName(const QString &zoneId)
{
    QString main, city;
    GetTimeZoneRegionAndCity(zoneId, main, city);
    // An id without "/" comes back with "-" as its city and is shown by its main name alone;
    // "America/St_Johns" becomes "America / St. Johns".
    return city == QLatin1String("-") ? main : main + QStringLiteral(" / ") + city;
}

} // namespace

// The old entries are dropped first, which also destroys the zone summaries they own, so pointers
// to those end here.
void FillTimeZoneListForDates(const TOlsonTZData &data, TTimeZoneList &list, const std::vector<TDateTime> &dates,
                              bool withDaylightSaving)
{
    list.clear();
    std::vector<std::unique_ptr<TOlsonTZSimpleItem>> items;
    data.GetZoneList(dates, withDaylightSaving, items);
    list.reserve(items.size());
    for (auto &item : items) {
        QString offset = QStringLiteral("(UTC");
        if (!isZeroOffset(item->StandardOffset))
            offset += utcOffsetText(item->StandardOffset);
        // The saving is shown as an amount beside the standard offset, not added to it. With two
        // dates, a count of 2 gives ", DST" and a count of 1 gives ", some with DST".
        if (withDaylightSaving && !isZeroOffset(item->DaylightSaving))
            offset += (item->DaylightSavingCount == item->DateCount ? QStringLiteral(", DST")
                                                                    : QStringLiteral(", some with DST"))
                      + utcOffsetText(item->DaylightSaving);
        offset += u')';
        // The caption has to be finished before the item is moved into the list, since it reads
        // the item's id.
        QString caption = offset + u' ' + zoneName(item->Id);
        list.push_back({std::move(caption), std::move(item)});
    }
}

void FillTimeZoneList(const TOlsonTZData &data, TTimeZoneList &list, bool withDaylightSaving, TDateTime date)
{
    FillTimeZoneListForDates(data, list, {date}, withDaylightSaving);
}

// Unlike the list captions, this one shows a single total: one hour of standard offset and one
// hour of saving give "(UTC+02:00)".
void GetTimeZoneCaption(const TOlsonTZData &data, const QString &zoneId, bool withDaylightSaving, bool nameFirst,
                        QString &caption, TDateTime date)
{
    double offset = 0;
    if (!data.GetStandardOffset(zoneId, date, offset))
        offset = 0; // an id the database does not know is shown at UTC
    double amount = 0;
    if (withDaylightSaving && data.GetDaylightSaving(zoneId, date, amount))
        offset += amount;
    const QString offsetPart =
        isZeroOffset(offset) ? QStringLiteral("(UTC)") : QStringLiteral("(UTC%1)").arg(utcOffsetText(offset));
    const QString name = zoneName(zoneId);
    caption = nameFirst ? name + u' ' + offsetPart : offsetPart + u' ' + name;
}

// Looks the zone up once and queries it directly, taking the date as wall-clock time. The sum is
// built in a local, so the caller's offset changes only on success; a zone without a standard
// offset for the date also gives false.
bool GetTimeZoneOffset(const TOlsonTZData &data, const QString &zoneId, bool withDaylightSaving, double &offset,
                       TDateTime date)
{
    const TOlsonTZZone *zone = data.FindZone(zoneId);
    double standard = 0;
    if (!zone || !zone->GetStandardOffset(standard, date))
        return false;
    double amount = 0;
    if (withDaylightSaving && zone->GetDaylightSaving(amount, date))
        standard += amount;
    offset = standard;
    return true;
}
