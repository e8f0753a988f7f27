// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SyncGpsRules.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"

#include <cmath>
#include <cstdlib>

namespace {

// The whole days and the time of day of |offset|, rounded to the second.
struct TSplitOffset {
    // Split drops the sign, so these parts are magnitudes and a caller that needs the direction
    // takes it from the offset itself.
    long long Days = 0;
    int Hours = 0, Minutes = 0, Seconds = 0;
    // Set when a part below a whole day is left over. Together with Days 0, a false value here
    // means the offset rounds to nothing.
    bool HasFraction = false;
};

TSplitOffset Split(double offset)
{
    // Rounding to whole seconds comes before the split; cutting each unit straight from the double
    // could turn 2:24:00 into 2:23:59. For example 0.1 day becomes 8640 s, which is 2 hours, 24
    // minutes and 0 seconds.
    const long long total = std::llround(std::abs(offset) * platform::SecsPerDay);
    TSplitOffset s;
    s.Days = total / 86400;
    const long long rest = total % 86400;
    s.Hours = int(rest / 3600);
    s.Minutes = int(rest / 60 % 60);
    s.Seconds = int(rest % 60);
    s.HasFraction = rest != 0;
    return s;
}

} // namespace

double PanelOffset(const TOffsetPanel &p)
{
    // Carries run from the smallest unit up, because the hours need the minutes that already hold
    // the seconds' carry. 59 minutes and 90 seconds become 60 minutes, hence one more hour, 0
    // minutes and 30 seconds.
    const int minutes = p.Minutes + p.Seconds / 60;
    const int hours = p.Hours + minutes / 60;
    // hours / 24 is an integer division that yields whole days, while the divisors with a decimal
    // point give the fraction of a day. 25 hours thus add 1 + 1/24.
    return p.Days + hours / 24 + (hours % 24) / 24.0 + (minutes % 60) / 1440.0 + (p.Seconds % 60) / 86400.0;
}

TOffsetPanel PanelOfOffset(double offset)
{
    // The parts share one sign so that PanelOffset can add them up again: -0.0625 gives 0 days, -1
    // hour, -30 minutes, and these sum to -0.0625.
    const int sign = offset >= 0 ? 1 : -1;
    const TSplitOffset s = Split(offset);
    return {sign * int(s.Days), sign * s.Hours, sign * s.Minutes, sign * s.Seconds};
}

TOffsetPanel NormalizePanel(const TOffsetPanel &p)
{
    TOffsetPanel n = p;
    // Each quotient must be carried before the remainder overwrites its field, and seconds go
    // first so that a carry can travel all the way: 23:59:60 becomes 1 day 0:00:00. Negative
    // values carry the same way, -90 seconds giving -1 minute and -30 seconds.
    n.Minutes += n.Seconds / 60;
    n.Seconds %= 60;
    n.Hours += n.Minutes / 60;
    n.Minutes %= 60;
    n.Days += n.Hours / 24;
    n.Hours %= 24;
    return n;
}

QString FormatOffset(double offset)
{
    const TSplitOffset s = Split(offset);
    QStringList parts;
    if (s.Days == 1)
        parts << QStringLiteral("1 ") + GetText("Day");
    else if (s.Days >= 2)
        parts << QString::number(s.Days) + QLatin1Char(' ') + GetText("Days");
    // The hours are written even when they are 0, so one minute reads "0:01" before the unit word.
    if (s.HasFraction) {
        QString hours = QString::number(s.Hours);
        // Seconds force the minutes into the text too, otherwise 1:00:05 would read as 1:05.
        if (s.Minutes != 0 || s.Seconds != 0)
            hours += QStringLiteral(":%1").arg(s.Minutes, 2, 10, QLatin1Char('0'));
        if (s.Seconds != 0)
            hours += QStringLiteral(":%1").arg(s.Seconds, 2, 10, QLatin1Char('0'));
        parts << hours + QLatin1Char(' ') + GetText("Hours");
    }
    // Offsets that round to 0 seconds end here, before a lone minus sign could be returned.
    if (parts.isEmpty())
        return {};
    return (offset < 0 ? QStringLiteral("-") : QString()) + parts.join(QLatin1Char(' '));
}

QString FormatSignedOffset(double offset)
{
    // The magnitude is passed on so that FormatOffset does not add a second minus.
    const QString text = FormatOffset(std::abs(offset));
    return (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) + text;
}

QString FormatSyncOffset(double offset)
{
    // The test works on the rounded value, so an offset of less than half a second also shows as
    // "-".
    const TSplitOffset s = Split(offset);
    if (s.Days == 0 && !s.HasFraction)
        return QStringLiteral("-");
    QString text;
    if (s.Days > 0)
        text = QStringLiteral("%1 %2 ").arg(s.Days).arg(GetText("Days"));
    text += QString::number(s.Hours);
    if (s.Seconds != 0)
        text += QStringLiteral(":%1:%2")
                    .arg(s.Minutes, 2, 10, QLatin1Char('0'))
                    .arg(s.Seconds, 2, 10, QLatin1Char('0'));
    else if (s.Minutes != 0)
        text += QStringLiteral(":%1").arg(s.Minutes, 2, 10, QLatin1Char('0'));
    return (offset >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + text;
}

QString SyncSummaryText(int assigned, int count)
{
    if (assigned == count)
        return GetText("GPS data has been found for all %d images.\r\n\r\nWould you like to continue with this result?")
            .replace(QLatin1String("%d"), QString::number(count));
    if (assigned <= 0)
        return GetText("No GPS data has been found for any of the %d images: the tracks do not cover the times "
                       "they were taken.\r\n\r\nCheck the camera clock's time offset and time zone, allow a larger "
                       "time difference, or choose the track recorded when the photos were taken.\r\n\r\n"
                       "Would you like to try again?")
            .replace(QLatin1String("%d"), QString::number(count));
    QString text = GetText(
        "GPS data has been found only for %d of %d images.\r\n\r\nWould you like to continue with this result?");
    // The first mark takes the assigned number and what remains takes the count, so a translation
    // must name them in that order.
    const qsizetype first = text.indexOf(QLatin1String("%d"));
    if (first >= 0)
        text.replace(first, 2, QString::number(assigned));
    return text.replace(QLatin1String("%d"), QString::number(count));
}

QString SyncCorrectionText(const TGpsSyncItem &row)
{
    // An offset of 1000 days or more in either direction stands for "no zone offset" and is kept
    // out of the text and the total.
    const bool offsetSet = std::abs(row.Offset) < 1000;
    QString zonePart;
    // "failed" appears when the track's zone was asked for but not used; an offset that is set
    // then follows in brackets.
    if (!row.UseTrackZone || row.UsedTrackZone)
        zonePart = offsetSet ? FormatSyncOffset(row.Offset) : QStringLiteral("-");
    else
        zonePart = offsetSet ? QStringLiteral("failed (") + FormatSyncOffset(row.Offset) + QLatin1Char(')')
                             : QStringLiteral("failed");
    const QString text = zonePart + QLatin1Char(',') + FormatSyncOffset(row.Shift);
    // With an offset of one hour and a shift of 90 seconds the column reads "+1:01:30
    // (+1,+0:01:30)".
    const double total = offsetSet ? row.Shift + row.Offset : row.Shift;
    return FormatSyncOffset(total) + QStringLiteral(" (") + text + QLatin1Char(')');
}

QString SyncGroupCaption(const TGpsSyncItem &row)
{
    QString caption = row.TrackFileName;
    if (!row.TrackName.isEmpty())
        caption += QStringLiteral(" - ") + row.TrackName;
    // The whole part of a date value is its day, so a track that starts and ends on one day shows
    // the date once.
    if (std::trunc(row.TrackStart) == std::trunc(row.TrackEnd))
        caption += QStringLiteral(" (%1 %2 - %3)")
                       .arg(platform::DateToStr(row.TrackStart), platform::TimeToStr(row.TrackStart),
                            platform::TimeToStr(row.TrackEnd));
    else
        caption += QStringLiteral(" (%1 - %2)")
                       .arg(platform::DateTimeToStr(row.TrackStart), platform::DateTimeToStr(row.TrackEnd));
    return caption;
}

int SelectTimeZoneIndex(const QStringList &zoneIds, const QString &wanted)
{
    // An empty id skips the search and goes straight to the fallback entry.
    if (!wanted.isEmpty())
        for (qsizetype i = 0; i < zoneIds.size(); ++i)
            if (zoneIds[i].compare(wanted, Qt::CaseInsensitive) == 0)
                return int(i);
    return int(zoneIds.indexOf(QStringLiteral("Europe/Dublin")));
}

QString SyncZoneCaption(const TOlsonTZSimpleItem &zone)
{
    // Offsets are fractions of a day in doubles; the tolerance keeps a rounding remainder from
    // showing as a signed offset or as daylight saving.
    const auto isZero = [](double offset) { return std::abs(offset) < platform::OneMillisecond; };
    const auto offsetText = [](double offset) { return QString::fromLatin1(FormatUtcOffset(true, offset)); };
    const QString offset =
        isZero(zone.StandardOffset) ? QStringLiteral("(UTC)") : QStringLiteral("(UTC%1)").arg(offsetText(zone.StandardOffset));
    QString region, city;
    GetTimeZoneRegionAndCity(zone.Id, region, city);
    // A city of "-" marks a zone without one, and the region then stands alone.
    const QString name = city == QLatin1String("-") ? region : region + QStringLiteral(" / ") + city;
    QString daylightSaving;
    // Daylight saving holds for all images when it was counted on as many dates as the zone was
    // summarised over. The offset goes in after translation, so both translated texts must keep
    // their "%s".
    if (!isZero(zone.DaylightSaving))
        daylightSaving = QStringLiteral(" (%1)").arg(
            GetText(zone.DaylightSavingCount == zone.DateCount ? "plus DST%s for all images" : "plus DST%s for some images")
                .replace(QLatin1String("%s"), offsetText(zone.DaylightSaving)));
    return offset + u' ' + name + daylightSaving;
}
