// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/WindowState.h"

namespace {

// Turns the window's view state and frame into settings entries, and turns a stored frame back
// into one that can be shown. StoreWindowState builds an ordered list of writes and reduces each
// group of exclusive choices to one number through firstChecked, with a fallback for a group where
// nothing is checked. PlacementToKeys and PlacementFromKeys are counterparts that meet in rectText
// and rectFromText, so the text form of a rectangle must change in both at once. Nothing here
// keeps state between calls.
int firstChecked(const auto &checks, int none)
{
    for (int i = 0; i < int(checks.size()); ++i)
        if (checks[i])
            return i;
    return none;
}

// Stores the right and bottom edges as left + width and top + height, because QRect::right() and
// bottom() lie one pixel short of that. A frame at 100,50 of 800 by 600 becomes "100,50,900,650".
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.left() + r.width()).arg(r.top() + r.height());
}

// Reads what rectText writes: "100,50,900,650" gives 800 by 600 at 100,50. A missing key arrives
// as empty text and fails the count of four parts.
std::optional<QRect> rectFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Equal or swapped edges would give an empty or negative size, so they count as unreadable.
    if (v[2] <= v[0] || v[3] <= v[1])
        return std::nullopt;
    return QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

// Windows' show commands, as the key has always held them.
constexpr int ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3;

} // namespace

QList<TIniWrite> StoreWindowState(const TWindowViewState &s)
{
    QList<TIniWrite> w;
    auto put = [&w](const char *section, const QString &key, const QVariant &value) {
        w.append({QLatin1String(section), key, value});
    };
    put("Files", "ViewMode", s.Thumbnails ? 1 : 0);
    put("Map", "AutoHint", s.MapAutoHint);
    put("Map", "ShowFavorites", s.MapShowFavorites);
    put("Map", "ShowCrosshair", s.MapShowCrosshair);
    put("Map", "ShowPositionMarker", s.MapShowPositionMarker);
    put("Map", "ShowOverviewMap", s.MapShowOverviewMap);
    put("Map", "ShowFocusedDirection", s.MapShowFocusedDirection);
    put("Map", "LockDirectionAngle", s.MapLockDirectionAngle);
    put("Map", "Type", s.MapType);
    // Without a centre neither key is written, so the stored position stays.
    if (s.MapCenter) {
        put("Map", "MapLastLatitude", s.MapCenter->first);
        put("Map", "MapLastLongitude", s.MapCenter->second);
    }
    put("Map", "MapLastZoomLevel", s.MapZoom);
    // The index is padded to two digits: the first search goes to 00_MRUSearch, the eleventh to
    // 10_MRUSearch.
    for (int i = 0; i < s.MapSearches.size(); ++i)
        put("Map", QStringLiteral("%1_MRUSearch").arg(i, 2, 10, QLatin1Char('0')), s.MapSearches[i]);
    put("Preview", "FitMode", s.PreviewFitMode);
    put("Preview", "AutoFit", s.PreviewAutoFit);
    put("Preview", "AutoCenter", s.PreviewAutoCenter);
    put("Tracks", "AutoHint", s.TracksAutoHint);
    bool isNumber = false;
    // Text that is no number, such as "Auto", is stored as -1.
    const int maxZoom = s.TracksMaxZoomText.toInt(&isNumber);
    put("Tracks", "MaxZoomLevel", isNumber ? maxZoom : -1);
    put("Tracks", "ShowPoints", s.ShowTrackPoints);
    put("Map", "CenterFocusedImage", s.MapCenterFocused);
    // With nothing checked the value is one past the last choice: 5 here, 3 for GroupMode and 2
    // for TagFormat.
    put("ImageInfo", "Fields", firstChecked(s.InfoFields, 5));
    put("ImageInfo", "GroupMode", firstChecked(s.InfoGroupBy, 3));
    put("ImageInfo", "ShowHexdump", s.InfoShowHexdump);
    put("ImageInfo", "ShowRawValues", s.InfoShowRawValues);
    put("ImageInfo", "TagFormat", firstChecked(s.InfoTagFormat, 2));
    put("ImageInfo", "ShowEmptyFields", s.InfoShowEmptyFields);
    // This group has no value for "nothing checked", so the key is then left out.
    if (const int format = firstChecked(s.InfoCoordinateFormat, -1); format >= 0)
        put("ImageInfo", "CoordinateFormat", format);
    put("ImageInfo", "ShowWarnings", s.InfoShowWarnings);
    put("ImageInfo", "ShowErrors", s.InfoShowErrors);
    // size to map, 1, 5, 10, 20 are stored as 5, 0, 2, 3, 4; none as 1
    static constexpr int DirectionSizeValues[] = {5, 0, 2, 3, 4};
    const int size = firstChecked(s.DirectionSize, -1);
    put("Map", "MapDirectionSize", size < 0 ? 1 : DirectionSizeValues[size]);
    put("Map", "MapDirectionSizeUsePOVIfAvailable", s.DirectionSizeUsePOV);
    return w;
}

QMap<QString, QString> PlacementToKeys(const TWindowPlacement &p)
{
    return {
        {QStringLiteral("FormVersion"), QString::number(WindowPlacementFormVersion)},
        {QStringLiteral("Flags"), QStringLiteral("0")},
        {QStringLiteral("ShowCmd"),
         QString::number(p.Maximized ? ShowMaximized : p.Minimized ? ShowMinimized : ShowNormal)},
        {QStringLiteral("MinMaxPos"), QStringLiteral("-1,-1,-1,-1")},
        {QStringLiteral("NormPos"), rectText(p.Normal)},
        {QStringLiteral("PixelsPerInch"), QString::number(p.PixelsPerInch)},
    };
}

std::optional<TWindowPlacement> PlacementFromKeys(const QMap<QString, QString> &keys, const QList<QRect> &screens)
{
    const auto normal = rectFromText(keys.value(QStringLiteral("NormPos")));
    if (!normal)
        return std::nullopt;
    TWindowPlacement p;
    p.Normal = *normal;
    // A missing or unreadable ShowCmd reads as 0 and so gives a normal window.
    const int show = keys.value(QStringLiteral("ShowCmd")).toInt();
    p.Maximized = show == ShowMaximized;
    // A window never starts minimised: it would look as if it had not started.
    p.Minimized = false;
    bool ok = false;
    const int ppi = keys.value(QStringLiteral("PixelsPerInch")).toInt(&ok);
    p.PixelsPerInch = ok && ppi > 0 ? ppi : 96;
    // With no screens known the frame is taken as it stands, which also keeps first() below from
    // running on an empty list.
    bool onScreen = screens.isEmpty();
    // On a screen 1920 wide, a frame starting at x = 1880 shows 40 pixels of its top strip, fewer
    // than 50, and is moved.
    for (const QRect &screen : screens)
        // Enough of the frame's top must be visible to grab it.
        if (screen.intersected(QRect(p.Normal.topLeft(), QSize(p.Normal.width(), 30))).width() >= 50)
            onScreen = true;
    if (!onScreen) {
        const QRect screen = screens.first();
        QSize size = p.Normal.size().boundedTo(screen.size());
        // Half the spare room goes on each side: 800 by 600 on a 1920 by 1080 screen lands 560
        // right of and 240 below its corner.
        p.Normal = QRect(screen.topLeft() + QPoint((screen.width() - size.width()) / 2,
                                                   (screen.height() - size.height()) / 2),
                         size);
    }
    return p;
}
