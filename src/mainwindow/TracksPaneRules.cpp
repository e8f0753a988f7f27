// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/TracksPaneRules.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "geodata/GoogleMap.h"
#include "geodata/TrackLoading.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Dates that differ only by rounding count as equal.
int CompareDates(double a, double b)
{
    // The tolerance grows with the smaller of the two values but never falls below 1e-12, which
    // also covers a date of 0. For dates around 45000 it is 4.5e-8 days, roughly 4 milliseconds.
    const double tolerance = std::max(std::min(std::abs(a), std::abs(b)) * 1e-12, 1e-12);
    if (std::abs(a - b) <= tolerance)
        return 0;
    return a < b ? -1 : 1;
}

int CompareText(const QString &a, const QString &b)
{
    const int result = QString::compare(a, b, Qt::CaseInsensitive);
    // QString::compare only promises the sign, so the result is brought to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

TDateTime FileSortDate(const TGpsTracks &tracks, const QString &path)
{
    TDateTime first = 0, last = 0;
    int length = 0, waypoints = 0, points = 0, count = 0;
    tracks.GetFileStatistics(path, first, last, length, waypoints, points, count);
    // A first date of 0 means the file has none. The largest date puts such files at the end.
    return first != 0 ? first : MaxDateTime;
}

QString NodePath(const TTrackNode &node)
{
    // File nodes have no track and carry the path themselves.
    return node.Track ? node.Track->FileName : node.FilePath;
}

QString FileNameOf(const QString &path)
{
    // Accepts both kinds of separator. If there is none, both searches return -1 and mid(0) gives
    // the whole string.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString JoinParts(const QString &first, const QString &second, const QString &time, const QString &info)
{
    // Empty parts vanish together with their separators. "a.gpx", "Ride", no time and "12 Points"
    // give "a.gpx - Ride (12 Points)", and with neither time nor info there are no brackets.
    QString text = !first.isEmpty() && !second.isEmpty() ? first + QStringLiteral(" - ") + second
                                                          : (first.isEmpty() ? second : first);
    if (!time.isEmpty() && !info.isEmpty())
        text += QStringLiteral(" (%1, %2)").arg(time, info);
    else if (!time.isEmpty() || !info.isEmpty())
        text += QStringLiteral(" (%1)").arg(time.isEmpty() ? info : time);
    return text;
}

} // namespace

// Returns a negative value if a belongs before b, a positive one if after, and 0 if they are
// equal. Waypoint-like nodes are settled first, whatever sortByDate says. Past that point both
// nodes are files or lines.
int CompareTrackNodes(const TTrackNode &a, const TTrackNode &b, bool sortByDate, const TGpsTracks &tracks)
{
    if (a.IsWaypointLike() && b.IsWaypointLike()) {
        // If at least one node is a waypoint list, the tracks' sort times decide and then the
        // paths. Both nodes need a track for this.
        if (!a.IsPoint() || !b.IsPoint()) {
            if (const int byDate = CompareDates(a.Track->GetSortTime(), b.Track->GetSortTime()))
                return byDate;
            return CompareText(NodePath(a), NodePath(b));
        }
        const TGpsTrackItem *pa = a.Point(), *pb = b.Point();
        // A missing point goes behind an existing one: with only pa set the sum is -1, with only
        // pb set it is 1, with neither it is 0.
        if (!pa || !pb)
            return (pa ? -1 : 0) + (pb ? 1 : 0);
        // Points with a time come before those without. Equal times fall back to the index, which
        // keeps the order the points have in the track.
        if (pa->HasTime() != pb->HasTime())
            return pa->HasTime() ? -1 : 1;
        if (const int byTime = CompareDates(pa->Time, pb->Time))
            return byTime;
        return a.PointIndex < b.PointIndex ? -1 : (a.PointIndex > b.PointIndex ? 1 : 0);
    }
    // Files come before waypoint lists, waypoint lists before lines.
    if (a.IsWaypointLike() || b.IsWaypointLike()) {
        const TTrackNode &other = a.IsWaypointLike() ? b : a;
        // The sign is written for a file as the other node. If a is waypoint-like and b is a file,
        // the result is 1 and the file goes first. If b is a line, it is -1 and a goes first.
        const int sign = a.IsWaypointLike() ? 1 : -1;
        return other.IsFile() ? sign : -sign;
    }
    // A file node has no track, so its date comes from the file's statistics. The waypoint cases
    // are already dealt with, so the other nodes reaching this are lines with a track.
    const auto dateOf = [&](const TTrackNode &node) {
        return node.IsFile() ? FileSortDate(tracks, node.FilePath) : node.Track->GetSortTime();
    };
    if (a.IsFile() && b.IsFile()) {
        if (sortByDate)
            if (const int byDate = CompareDates(dateOf(a), dateOf(b)))
                return byDate;
        return CompareText(a.FilePath, b.FilePath);
    }
    if (a.IsFile() != b.IsFile()) {
        // A file and a line are compared by path unless sorting by date. With equal dates the file
        // goes first.
        if (!sortByDate)
            return CompareText(NodePath(a), NodePath(b));
        if (const int byDate = CompareDates(dateOf(a), dateOf(b)))
            return byDate;
        return a.IsFile() ? -1 : 1;
    }
    if (sortByDate) {
        if (const int byDate = CompareDates(dateOf(a), dateOf(b)))
            return byDate;
        return CompareText(a.Track->DisplayName, b.Track->DisplayName);
    }
    // Without date sorting, lines of one file stay together and are ordered by time among
    // themselves.
    if (const int byPath = CompareText(a.Track->FileName, b.Track->FileName))
        return byPath;
    return CompareDates(dateOf(a), dateOf(b));
}

// A unit of 1 divides by the metres in a mile, other values give kilometres. 5000 metres come out
// as 3.11 miles or 5.00 kilometres.
QString FormatTrackLength(double meters, int lengthUnit)
{
    if (lengthUnit == 1)
        return QString::asprintf("%.2f m", meters / 1609.344);
    return QString::asprintf("%.2f km", meters / 1000);
}

// The file name is added only for top-level nodes, since a node below a file node already has it
// above it. A waypoint list shows its number of points in place of a name.
QString TrackNodeText(const TGpsTrack &track, bool topLevel, int lengthUnit)
{
    const QString filePart = topLevel ? FileNameOf(track.FileName) : QString();
    QString namePart = track.DrawsAsWaypoints()
                           ? QStringLiteral("%1 %2").arg(track.GetPointCount()).arg(QStringLiteral("Waypoints"))
                           : track.DisplayName;
    if (filePart.isEmpty() && namePart.isEmpty())
        namePart = QStringLiteral("Noname");
    QString timePart, infoPart;
    // Start and end time are asked for only if the track is loaded, timed and has at least one
    // point.
    if (track.Loaded && track.Timed && track.GetPointCount() > 0)
        timePart = FormatTrackTimeRange(track.GetStartTime(), track.GetEndTime());
    if (!track.Loaded)
        infoPart = QStringLiteral("not loaded");
    else if (!track.DrawsAsWaypoints()) {
        infoPart = QStringLiteral("%1 %2").arg(track.GetPointCount()).arg(QStringLiteral("Points"));
        // A length of 0 is left out rather than shown as zero.
        if (track.Length > 0)
            infoPart += QStringLiteral(", ") + FormatTrackLength(track.Length, lengthUnit);
    }
    QString text = JoinParts(filePart, namePart, timePart, infoPart);
    // The error goes on a line of its own below the regular text.
    if (!track.ErrorText.isEmpty())
        text += QLatin1Char('\n') + QString::fromUtf8(track.ErrorText);
    return text;
}

QString FileNodeText(const TGpsTracks &tracks, const QString &filePath, int lengthUnit)
{
    TDateTime first = 0, last = 0;
    int length = 0, waypoints = 0, points = 0, count = 0;
    tracks.GetFileStatistics(filePath, first, last, length, waypoints, points, count);
    QString timePart, infoPart;
    // Cutting off the fraction drops the time of day, as dates count in whole days. A first date
    // of 0 means there is no range to show.
    if (first != 0)
        timePart = FormatTrackTimeRange(std::trunc(first), std::trunc(last));
    if (points > 0 && waypoints > 0)
        infoPart = QStringLiteral("%1 Trackpoints, %2 Waypoints").arg(points).arg(waypoints);
    else if (points > 0)
        infoPart = QStringLiteral("%1 Trackpoints").arg(points);
    else if (waypoints > 0)
        infoPart = QStringLiteral("%1 Waypoints").arg(waypoints);
    // Appended with a comma only if counts came before it: 120 points, 3 waypoints and 5000 metres
    // give "120 Trackpoints, 3 Waypoints, 5.00 km".
    if (length > 0)
        infoPart += (infoPart.isEmpty() ? QString() : QStringLiteral(", ")) + FormatTrackLength(length, lengthUnit);
    return JoinParts(FileNameOf(filePath), QString(), timePart, infoPart);
}

QString WaypointNodeText(const TGpsTrackItem &point)
{
    if (!point.HasTime())
        return point.Name;
    return QStringLiteral("%1 (%2)").arg(point.Name, platform::DateTimeToStr(point.Time));
}

// Leaves a field empty if the point has no such value: a time of 0, a negative distance or speed,
// an altitude that is not set, or a course of 400 or more in size. TrackPointRowText and
// TrackPointHint both depend on empty meaning absent.
TTrackPointValues FormatTrackPointValues(const TGpsTrackItem &point, int lengthUnit)
{
    TTrackPointValues values;
    const bool imperial = lengthUnit == 1;
    if (point.Time != 0)
        values.Time = platform::TimeToStr(point.Time) + QLatin1Char(' ');
    if (point.Distance >= 0)
        values.Distance = FormatTrackLength(point.Distance, lengthUnit);
    if (IsAltitudeSet(point.Altitude))
        values.Altitude = imperial ? QString::asprintf("%.1f ft", point.Altitude / 0.3048)
                                   : QString::asprintf("%.1f m", point.Altitude);
    // Speed is held in metres per second: 10 gives 36.00 km/h or 22.37 mph.
    if (point.Speed >= 0)
        values.Speed = imperial ? QString::asprintf("%.2f mph", point.Speed / 0.44704)
                                : QString::asprintf("%.2f km/h", point.Speed / 1000 * 3600);
    if (std::abs(point.GetCourse()) < 400)
        values.Course = QString::asprintf("%.1f", point.GetCourse()) + QChar(0x00B0);
    return values;
}

QString TrackPointRowText(const TGpsTrackItem &point, int row, int count, const TTrackPointFormat &format)
{
    // Row numbers are padded to the width of the count: with 250 points the row with index 6 is
    // shown as 007. Beyond 99999 points longer numbers simply take more room.
    const int digits = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : count < 10000 ? 4 : 5;
    const TTrackPointValues v = FormatTrackPointValues(point, format.LengthUnit);
    // Each optional value brings its own separator, so an absent one leaves no stray semicolon.
    const auto part = [](const QString &value) { return value.isEmpty() ? value : QStringLiteral("; ") + value; };
    QString latitude, longitude;
    if (format.CoordFormat == 1) {
        // The formatted coordinates are 8-bit text: the degree sign is one byte.
        latitude = platform::fromAnsi(FormatLatitude(format.LanguageCode, format.SexagesimalSeconds, point.Latitude));
        longitude =
            platform::fromAnsi(FormatLongitude(format.LanguageCode, format.SexagesimalSeconds, point.Longitude));
    } else {
        latitude = QString::asprintf("%.8f", point.Latitude);
        longitude = QString::asprintf("%.8f", point.Longitude);
    }
    // The second arg() call fills all seven texts in one pass, so a percent sign inside a value is
    // not taken for a placeholder. Without time, altitude, speed and course a row reads "007:
    // (47.10000000; 8.50000000; 1.20 km)".
    return QStringLiteral("%1: %2(%3; %4%5%6%7%8)")
        .arg(row + 1, digits, 10, QLatin1Char('0'))
        .arg(v.Time, latitude, longitude, part(v.Distance), part(v.Altitude), part(v.Speed), part(v.Course));
}

// The hint always has the same five lines, with a dash for each absent value, unlike the row text,
// which leaves such values out.
QString TrackPointHint(const TGpsTrackItem &point, int lengthUnit)
{
    const TTrackPointValues v = FormatTrackPointValues(point, lengthUnit);
    const auto line = [](const char *label, const QString &value) {
        return QStringLiteral("%1: %2").arg(QLatin1String(label), value.isEmpty() ? QStringLiteral("-") : value);
    };
    return QStringList{line("Date/Time [UTC]", v.Time.trimmed()), line("Distance", v.Distance),
                       line("Altitude", v.Altitude), line("Speed", v.Speed), line("Direction", v.Course)}
        .join(QLatin1Char('\n'));
}

// Must contain each name that EnabledTrackActions can return. UpdateTrackActionStates walks this
// list, so a name not in it would never be switched on or off.
const QStringList &TrackActionNames()
{
    static const QStringList names{
        "acTracksSetColor",      "acTrackZoom",           "acWaypointToFavorite",  "acTracksRemove",
        "acTracksRenameTrackFile", "coTracksMaxZoomLevel", "acTracksSaveSelecteds", "acTrackOpen",
        "subTracksSortOrder",    "acTracksExpandAll",     "acTracksCollapseAll",   "acTracksShowSelecteds",
        "acTracksHideSelecteds", "acWaypointsAutoHint"};
    return names;
}

QStringList EnabledTrackActions(const TTrackActionInput &in)
{
    QStringList on;
    // While work is running the list stays empty, which disables all the actions.
    if (in.Working)
        return on;
    // The conditions build on each other: zoom needs a focused node and both panes shown.
    const bool paneFocus = in.TracksPaneShown && in.NodeFocused;
    const bool zoom = paneFocus && in.MapPaneShown;
    if (in.TracksPaneShown && in.SelectedTrackExists)
        on << "acTracksSetColor";
    if (zoom)
        on << "acTrackZoom";
    if (zoom && in.FocusedIsWaypoint)
        on << "acWaypointToFavorite";
    if (paneFocus)
        on << "acTracksRemove" << "acTracksRenameTrackFile";
    if (zoom)
        on << "coTracksMaxZoomLevel" << "acTracksSaveSelecteds";
    // These need no focus and no visible pane, only that no work is running.
    on << "acTrackOpen" << "subTracksSortOrder" << "acTracksExpandAll" << "acTracksCollapseAll"
       << "acTracksShowSelecteds" << "acTracksHideSelecteds";
    if (in.MapPaneShown && in.MapLoaded)
        on << "acWaypointsAutoHint";
    return on;
}

QString WaypointInfoHtml(const QString &pointName, const QString &id, int order14, int order24, int order28,
                         const TWaypointInfoTexts &texts)
{
    // The id reaches the page's script through an attribute: a string
    // literal, escaped once more for the attribute.
    const QString idArgument = JsString(id).toHtmlEscaped();
    const auto link = [&](int order, const QString &caption) {
        // The return in onclick matters: the link has an empty address, so unless the script
        // function returns false, the click would also make the browser navigate. The order number
        // is passed to the script unchanged.
        return QStringLiteral("<a href=\"\" onclick=\"return OnAssignWaypointToImages2(%1, %2);\">%3</a>")
            .arg(idArgument)
            .arg(order)
            .arg(caption.toHtmlEscaped());
    };
    // The point name and the captions are escaped here, so callers must pass them as plain text.
    return QStringLiteral("<div style=\"font-family: Arial, Helvetica, sans-serif; font-size: small;\">"
                          "<h3><img src=\"waypoint.png\">&nbsp;&nbsp;") +
           pointName.toHtmlEscaped() + QStringLiteral("</h3>") + QStringLiteral("<b>") +
           link(order14, texts.AssignPosition) + QStringLiteral("<br>") + texts.AssignName.toHtmlEscaped() +
           QStringLiteral(" <b>") + link(order24, texts.SublocationCaption) + QStringLiteral("</b>") +
           QStringLiteral(", <b>") + link(order28, texts.ObjectNameCaption) + QStringLiteral("</b>") +
           QStringLiteral("</div>");
}

// The number of paths opened, not the number of failures, picks the wording. The names are
// inserted after translation, so translated texts must keep the %s. No failures give an empty
// string.
QString FailedTrackFilesMessage(const QStringList &fileNames, int pathCount)
{
    if (fileNames.isEmpty())
        return {};
    if (pathCount == 1)
        return GetText("The file \"%s\" doesn't seem to be a valid GPS track file.")
            .replace(QLatin1String("%s"), fileNames.first());
    return GetText("The files\r\n\r\n%s\r\n\r\ndoesn't seem to be valid GPS track files.")
        .replace(QLatin1String("%s"), fileNames.join(QStringLiteral("\r\n")).trimmed());
}
