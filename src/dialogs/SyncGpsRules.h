// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The GPS synchronisation dialogs' arithmetic and texts without widgets: the
// offset panels (days, hours, minutes, seconds), the offset texts, the
// summary's question and the report's correction column.

#include "geodata/OlsonTZData.h"
#include "geodata/TrackMatching.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

// One panel of four spin values.
struct TOffsetPanel {
    int Days = 0, Hours = 0, Minutes = 0, Seconds = 0;
    friend bool operator==(const TOffsetPanel &, const TOffsetPanel &) = default;
};

// The panel's value in days (carries truncate toward zero).
[[nodiscard]] double PanelOffset(const TOffsetPanel &panel);
// The panel showing an offset: every part with the offset's sign.
[[nodiscard]] TOffsetPanel PanelOfOffset(double offset);
// Seconds carried into minutes at 60, minutes into hours at 60, hours into
// days at 24; each remainder keeps its sign.
[[nodiscard]] TOffsetPanel NormalizePanel(const TOffsetPanel &panel);

// "1 Day 2:30 Hours", "-1:30 Hours"; empty for 0.
[[nodiscard]] QString FormatOffset(double offset);
// FormatOffset with "+" or "-" always in front (the track-point difference).
[[nodiscard]] QString FormatSignedOffset(double offset);
// "-" for 0, else "+0:01:30", "-1 Days 12".
[[nodiscard]] QString FormatSyncOffset(double offset);

// The summary's question for n rows of which a have a position.
[[nodiscard]] QString SyncSummaryText(int assigned, int count);
// The report's column "Corrections (Time Zone, Manual)" of a row.
[[nodiscard]] QString SyncCorrectionText(const TGpsSyncItem &row);
// A report group's caption: path, " - " name, and the time span.
[[nodiscard]] QString SyncGroupCaption(const TGpsSyncItem &row);

// The zone list's caption of a zone summarised over the images' dates:
// "(UTC+01:00) Europe / Berlin (plus DST+01:00 for some images)".
[[nodiscard]] QString SyncZoneCaption(const TOlsonTZSimpleItem &zone);

// The zone list's entry to select: the index of the id (ignoring case), else
// of "Europe/Dublin", else -1.
[[nodiscard]] int SelectTimeZoneIndex(const QStringList &zoneIds, const QString &wanted);
