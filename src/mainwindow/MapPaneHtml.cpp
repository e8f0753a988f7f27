// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/MapPaneHtml.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/Tokenizer.h"
#include "foundation/Translation.h"
#include "geodata/LocationFavorites.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <cmath>

namespace {

// Builds the HTML of the info windows, reads and formats typed coordinates, and makes the circle
// menu and the information line, all from values handed in by the caller. The two window builders
// put escaped texts into rows and links whose script calls carry only numbers, with a dot as
// decimal sign. Typed text goes through ReadCoordinatesInput, which tries the decimal reader
// first, then the one for degrees and hemisphere letters, and finally checks the range. Nothing is
// kept between calls, so the functions can be used in any order.
QString Fixed10(double value)
{
    // Script arguments: '.' whatever the user's locale.
    return platform::DelphiFormat(QStringLiteral("%.10f"), {value});
}

// The call sits inside a double-quoted attribute, so it must not contain a double quote itself.
// The caption is inserted as it stands and has to be escaped by the caller. Because of the
// "return", a script function that gives false keeps the browser from following the empty href.
QString Link(const QString &call, const QString &caption)
{
    return QStringLiteral("<a href=\"\"onclick=\"return %1;\">%2</a>").arg(call, caption);
}

} // namespace

QString EscapeHtml(const QString &text)
{
    return QString::fromLatin1(EscapeUrlOrHtml(text, false, false));
}

// Pass escapeValue as false only for a value that is already markup, with its outside texts
// escaped one by one, as the keyword list does. The three texts are filled in with a single arg
// call, so a "%1" inside a file name or field value is shown and not replaced.
QString FormatInfoRow(const QString &caption, const QString &value, bool escapeValue)
{
    return QStringLiteral("<tr><td><b>%1%2</b></td><td>%3</td></tr>")
        .arg(EscapeHtml(caption), EscapeHtml(GetText(":")), escapeValue ? EscapeHtml(value) : value);
}

QString BuildMarkerInfoHtml(const TMarkerInfoInput &in)
{
    QString html;
    const QString id = QString::number(in.MarkerId);
    // Decides which script functions the links use: those taking coordinates when a position is
    // given, otherwise those that work from the drag marker or the marker id.
    const bool withPosition = IsPositionSet(in.Latitude, in.Longitude);
    if (in.HasItem) {
        html = QStringLiteral("<h3>") + EscapeHtml(in.DisplayName) + QStringLiteral("</h3><table>");
        for (const TMarkerInfoRow &row : in.Rows)
            html += FormatInfoRow(row.Caption, row.Value, true);
        html += QStringLiteral("</table><br>");
        // Copying needs a target other than this item: several selected items, or a focused item
        // that is not this one. With one item that is both selected and focused the link is left
        // out.
        if (in.SelectedCount > 1 || (in.AnyItemFocused && !in.IsFocusedItem))
            html += QStringLiteral("<b>") +
                    Link(QStringLiteral("OnCopyData(%1,0)").arg(id),
                         EscapeHtml(GetText("Copy Data to Selected Images")) + QStringLiteral("...")) +
                    QStringLiteral("<br>");
        html += QStringLiteral("<b>") +
                Link(QStringLiteral("OnCopyData(%1,1)").arg(id), EscapeHtml(GetText("Copy Data to Clipboard"))) +
                QStringLiteral("<br>");
        if (in.IsFocusedItem && !in.HasDirection)
            html += QStringLiteral("<b>") +
                    Link(QStringLiteral("OnAddDirection(%1,0)").arg(id), EscapeHtml(GetText("Add Image Direction"))) +
                    QStringLiteral("<br>");
    } else if (in.SelectedCount > 0) {
        // Reached only for a plain map position, and only with a selection that can receive it.
        const QString call = withPosition ? QStringLiteral("OnAssignPosToImages(%1,%2)")
                                                .arg(Fixed10(in.Latitude), Fixed10(in.Longitude))
                                          : QStringLiteral("OnAssignDragmarkerToImages()");
        html += QStringLiteral("<b>") + Link(call, EscapeHtml(GetText("Assign Position to Selected Images"))) +
                QStringLiteral("<br>");
    }
    if (in.VisibleGeotaggedCount > 0) {
        // The call is left open after its last comma, and each link adds its radius and the
        // bracket. For marker 7 without a position, the 50 m link becomes
        // "OnSelectSamePositionImages(7,50)"; radius 0 stands for the same position.
        const QString prefix = withPosition ? QStringLiteral("OnSelectSamePositionImagesByCoord(%1,%2,")
                                                  .arg(Fixed10(in.Latitude), Fixed10(in.Longitude))
                                            : QStringLiteral("OnSelectSamePositionImages(%1,").arg(id);
        html += EscapeHtml(GetText("Select Images Nearby") + GetText(":")) + QStringLiteral(" <b><br>") +
                Link(prefix + QStringLiteral("0)"), EscapeHtml(GetText("Same Position")));
        // The radius goes to the page in metres in both unit systems.
        static const struct {
            int Metres;
            // The captions are HTML already ("&lt;"), so they go into the link without EscapeHtml,
            // which would escape the ampersand again.
            const char *Metric;
            // The feet of the caption rounded to whole metres: 150 ft are 45.72 m and are sent as
            // 46.
            int ImperialMetres;
            const char *Imperial;
        } radii[] = {{10, "&lt;10 m", 15, "&lt;50 ft"},
                     {50, "&lt;50 m", 46, "&lt;150 ft"},
                     {100, "&lt;100 m", 152, "&lt;500 ft"},
                     {500, "&lt;500 m", 305, "&lt;1000 ft"},
                     {1000, "&lt;1000 m", 762, "&lt;2500 ft"}};
        for (const auto &r : radii)
            html += QStringLiteral(" ") + Link(prefix + QString::number(in.Imperial ? r.ImperialMetres : r.Metres) +
                                                   QStringLiteral(")"),
                                               QLatin1String(in.Imperial ? r.Imperial : r.Metric));
        html += QStringLiteral("</b><br>");
    }
    return html;
}

QString BuildFavoriteInfoHtml(const TLocationFavorite &f, const TFavoriteInfoInput &in)
{
    const QString id = QString::number(f.GetId());
    const auto &user = platform::userFormatSettings();
    QString html = QStringLiteral("<div style=\"font-family: Arial, Helvetica, sans-serif; font-size: small;\">"
                                  "<h3><img src=\"favorite.png\">&nbsp;&nbsp;") +
                   EscapeHtml(f.GetName()) + QStringLiteral("</h3>");
    // Here the user's number format applies, since this text is read by people; coordinates in
    // script calls go through Fixed10 instead.
    const QString coordinates =
        in.FormattedCoordinates
            ? platform::fromAnsi(FormatLatitude(in.LanguageCode, in.SexagesimalSeconds, f.Latitude)) +
                  QStringLiteral("; ") +
                  platform::fromAnsi(FormatLongitude(in.LanguageCode, in.SexagesimalSeconds, f.Longitude))
            : platform::DelphiFormat(QStringLiteral("%.8f; %.8f"), {f.Latitude, f.Longitude}, user);
    html += EscapeHtml(coordinates) + QStringLiteral("<br>");
    const QString miles = GetText("miles");
    if (f.Radius > 0)
        html += QStringLiteral("%1%2 %3<br>")
                    .arg(EscapeHtml(GetText("Radius")), EscapeHtml(GetText(":")),
                         in.Imperial ? FormatDistanceImperial(miles, f.Radius) : FormatDistanceMetric(f.Radius));
    html += QStringLiteral("<br><table>");
    if (f.HasAltitude())
        html += FormatInfoRow(GetText("Altitude"),
                              in.Imperial ? FormatDistanceImperial(miles, f.Altitude)
                                          : platform::FloatToStr(f.Altitude, user) + QStringLiteral(" m"),
                              true);
    if (!in.TimeZoneCaption.isEmpty())
        html += FormatInfoRow(GetText("Time Zone"), in.TimeZoneCaption, true);
    const struct {
        const char *Caption;
        // A reference into the favourite, not a copy, so the table is valid only while f lives.
        const QString &Value;
    } texts[] = {{"Country Code", f.CountryCode},
                 {"Country", f.Country},
                 {"State/Province", f.State},
                 {"City", f.City},
                 {"Sublocation", f.Sublocation}};
    for (const auto &t : texts)
        if (!t.Value.isEmpty())
            html += FormatInfoRow(GetText(t.Caption), t.Value, true);
    // Joining first makes a list of nothing but empty strings count as no keywords, so no blank
    // row appears.
    if (!f.Keywords.join(QString()).isEmpty()) {
        QStringList shown;
        // At most five keywords are shown. With seven, the row lists the first five and then
        // "..."; with exactly five there are no dots.
        for (qsizetype i = 0; i < f.Keywords.size() && i < 5; ++i)
            shown << EscapeHtml(f.Keywords[i]);
        QString value = shown.join(QStringLiteral("<br>"));
        if (f.Keywords.size() > 5)
            value += QStringLiteral("<br>...");
        // Each keyword was escaped above; escaping the joined value again would show the "<br>"
        // tags as text.
        html += FormatInfoRow(GetText("Keywords"), value, false);
    }
    html += QStringLiteral("</table><br>");
    // The function name gets the favourite's id as its only argument, and the caption is the
    // English key that GetText translates.
    const auto boldLink = [&](const char *function, const char *caption) {
        return QStringLiteral("<b>") + Link(QStringLiteral("%1(%2)").arg(QLatin1String(function), id),
                                            EscapeHtml(GetText(caption))) +
               QStringLiteral("</b>");
    };
    if (in.AnySelectedFile)
        html += boldLink("OnAssignFavoriteToImages", "Assign Position and Data to Selected Images") +
                QStringLiteral("<br>");
    html += boldLink("OnAssignFavoriteToNearbyImages", "Assign Data to Nearby Images") + QStringLiteral("<br>") +
            boldLink("OnZoomFavorite", "Zoom") + QStringLiteral("<br>") + boldLink("OnEditFavorite", "Edit") +
            QStringLiteral("</div>");
    return html;
}

// --- Coordinate boxes ------------------------------------------------------------

bool ParseDecimalCoordinatesInput(const QString &input, double &latitude, double &longitude)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    // After this a comma can only be a decimal sign and a semicolon only a gap: "52,55;13,41"
    // becomes "52.55 13.41". Two numbers joined by a bare comma, as in "52.5,13.4", turn into one
    // unreadable number and are refused.
    text.replace(u',', u'.').replace(u';', u' ');
    const qsizetype blank = text.indexOf(u' ');
    QString first = (blank < 0 ? text : text.left(blank)).trimmed();
    const QString rest = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    // Drops what trails the latitude. In "52.55, 13.41" the comma has become a dot, and "52.55."
    // is cut back to "52.55".
    while (!first.isEmpty() && !first.back().isDigit())
        first.chop(1);
    const auto number = [](const QString &part) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        return ok && std::isfinite(value) ? value : NoCoordinate;
    };
    // Both outputs are written even when the result is false, so callers must not use them without
    // checking it.
    latitude = number(first);
    longitude = number(rest);
    return IsPositionSet(latitude, longitude);
}

bool ParseCoordinatesInput(const QString &input, const QString &languageCode, double &latitude, double &longitude)
{
    const QByteArray text = platform::toAnsi(input.trimmed());
    double lat = NoCoordinate;
    // The result is the place in the text where the first coordinate ends, and the second is read
    // from there; 0 means that none was found.
    const int end = ParseCoordinate(text, languageCode, lat);
    if (end == 0)
        return false;
    double lng = NoCoordinate;
    if (ParseCoordinate(text.mid(end), languageCode, lng) == 0)
        return false;
    // Written only once both coordinates have been read, so a failure leaves the caller's values
    // alone.
    latitude = lat;
    longitude = lng;
    return true;
}

TCoordinatesInput ReadCoordinatesInput(const QString &text, const QString &languageCode, double &latitude,
                                       double &longitude)
{
    // Works on local copies, because the decimal reader writes its outputs even on failure. The
    // caller's variables change only for a Position result.
    double lat = NoCoordinate, lng = NoCoordinate;
    if (!ParseDecimalCoordinatesInput(text, lat, lng) && !ParseCoordinatesInput(text, languageCode, lat, lng))
        return TCoordinatesInput::WrongFormat;
    // The map would wrap such numbers onto another place than the one typed.
    if (std::abs(lat) > 90 || std::abs(lng) > 180)
        return TCoordinatesInput::OutOfRange;
    latitude = lat;
    longitude = lng;
    return TCoordinatesInput::Position;
}

bool ParseAnyCoordinatesInput(const QString &text, const QString &languageCode, double &latitude, double &longitude)
{
    return ReadCoordinatesInput(text, languageCode, latitude, longitude) == TCoordinatesInput::Position;
}

QString CoordinatesFormatMessage(QChar decimalSeparator)
{
    QString examples = QStringLiteral("  52.552154; 13.411367\r\n  52,552154 13,411367\r\n"
                                      "  N52\u00B033'7.76\" E13\u00B024'40.92\"\r\n"
                                      "  N52 33 7.76 E13 24 40.92\r\n"
                                      "  N52\u00B033.13' E13\u00B024.68'\r\n  N52 33.13 E13 24.68");
    // Done before the translated sentences are put in front, so their full stops are not replaced.
    // With a comma, the first example reads "52,552154; 13,411367".
    examples.replace(u'.', decimalSeparator);
    return GetText("You put in the coordinate values in a wrong format.\r\nPlease put them in like this:") +
           QStringLiteral("\r\n\r\n") + examples;
}

QString CoordinatesRangeMessage()
{
    return GetText("The coordinate values are out of range.\r\nThe latitude must lie between -90 and 90 degrees, "
                   "the longitude between -180 and 180 degrees.");
}

QString FormatCoordinatesInput(double latitude, double longitude, QChar decimalSeparator)
{
    platform::FormatSettings settings;
    settings.decimalSeparator = decimalSeparator;
    return platform::DelphiFormat(QStringLiteral("%.6f; %.6f"), {latitude, longitude}, settings);
}

// --- Favourite circles menu ------------------------------------------------------

std::vector<TCircleMenuItem> FavoriteCircleMenuItems(bool imperial, int stored)
{
    // Indexed by position. Entry 0 is never read and there is no entry for 6, since both ends have
    // captions of their own; the entries from 3 on end in a blank for the unit word added below.
    static const char *const imperialLimits[] = {nullptr, " <= 50 ft", " <= 500 ft", " <= 1 ", " <= 10 ",
                                                 " <= 100 "};
    std::vector<TCircleMenuItem> items;
    for (int position = 0; position <= 6; ++position) {
        TCircleMenuItem item;
        // The tags are 0, 10, 100 and so on up to 1000000, the same numbers in both unit systems;
        // only the captions differ. Rounding protects against a power that comes out just below
        // the whole number.
        item.Tag = position == 0 ? 0 : int(std::lround(std::pow(10.0, position)));
        if (position == 0)
            item.Caption = GetText("Show None");
        else if (position == 6)
            item.Caption = GetText("Show All");
        else if (!imperial)
            item.Caption = GetText("Radius") + QStringLiteral(" <= ") + FormatDistanceMetric(item.Tag);
        else {
            item.Caption = GetText("Radius") + QLatin1String(imperialLimits[position]);
            if (position == 3)
                item.Caption += GetText("mile");
            else if (position > 3)
                item.Caption += GetText("miles");
        }
        // An item covers the span from its tag up to, but not including, the next power of ten, so
        // a stored value between two limits still finds its item. 250 checks the item with tag
        // 100, 5 checks "Show None", and a negative value or one from 10000000 on checks nothing.
        const double upper = std::pow(10.0, position + 1);
        item.Checked = stored >= item.Tag && stored < upper;
        items.push_back(item);
    }
    return items;
}

// --- Information line ----------------------------------------------------------------

QString FormatMapInfoLine(const std::vector<TNearbyFavorite> &favorites, const TTrackDistance &track, bool imperial)
{
    const auto &user = platform::userFormatSettings();
    QString text;
    if (!favorites.empty()) {
        QStringList entries;
        // Distances are kept in metres and converted only for display: 100 m / 0.3048 gives
        // 328.08, shown as 328 ft.
        for (const TNearbyFavorite &f : favorites)
            entries << (imperial ? QStringLiteral("%1 (%2 ft)").arg(f.Name).arg(std::lround(f.DistanceMetres / 0.3048))
                                 : QStringLiteral("%1 (%2 m)").arg(f.Name).arg(std::lround(f.DistanceMetres)));
        text = GetText("Nearby Favorites") + GetText(":") + QStringLiteral(" ") + entries.join(QStringLiteral("; "));
    }
    if (track.Found) {
        // The separator is needed only when favourites stand before the track distance.
        if (!text.isEmpty())
            text += QStringLiteral(" / ");
        QString distance;
        if (imperial)
            distance = FormatDistanceImperial(GetText("miles"), track.DistanceMetres);
        else if (track.DistanceMetres >= 1000)
            distance = platform::DelphiFormat(QStringLiteral("%.1f km"), {track.DistanceMetres / 1000}, user);
        else
            distance = platform::DelphiFormat(QStringLiteral("%.1f m"), {track.DistanceMetres}, user);
        if (track.Time <= 1e-4)
            text += platform::DelphiFormat(GetText("Distance to Track: %s (%s)"),
                                           {distance, GetText("no date time values available")});
        else
            text += platform::DelphiFormat(GetText("Distance to Track: %s (%s UTC)"),
                                           {distance, platform::DateTimeToStr(track.Time)});
    }
    return text.isEmpty() ? QStringLiteral(" ") : text;
}
