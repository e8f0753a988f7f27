// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "geodata/OlsonTZData.h"

#include <QString>
#include <memory>
#include <vector>

// Zones of the time-zone database as captioned choices, a caption for one
// zone and a zone's UTC offset at a date, for the dialogs that let the user
// pick a time zone. Offsets are day fractions, east of Greenwich positive.

// One choice: its caption and the zone summary it stands for, which the list
// owns until it is filled again or destroyed.
struct TTimeZoneListEntry {
    QString Caption;
    std::unique_ptr<TOlsonTZSimpleItem> Item;
};
using TTimeZoneList = std::vector<TTimeZoneListEntry>;

// "(UTC+01:00, some with DST+01:00) Europe / Berlin": every zone of the
// database in its order, summarised over the dates (at least one).
void FillTimeZoneListForDates(const TOlsonTZData &data, TTimeZoneList &list, const std::vector<TDateTime> &dates,
                              bool withDaylightSaving);
void FillTimeZoneList(const TOlsonTZData &data, TTimeZoneList &list, bool withDaylightSaving, TDateTime date);

// "(UTC+02:00) Europe / Berlin", or with the name first "Europe / Berlin (UTC+02:00)".
void GetTimeZoneCaption(const TOlsonTZData &data, const QString &zoneId, bool withDaylightSaving, bool nameFirst,
                        QString &caption, TDateTime date);

// False, leaving the offset unwritten, when the database does not know the id.
[[nodiscard]] bool GetTimeZoneOffset(const TOlsonTZData &data, const QString &zoneId, bool withDaylightSaving,
                                     double &offset, TDateTime date);
