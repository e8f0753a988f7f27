// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts the map pane builds without touching the page or the list: the
// HTML of the info windows, the coordinate box readers, the favourite circle
// menu and the information line. Every outside text (file names, field
// values, favourite names and keywords) is HTML-escaped, so a name holding
// "<", "&" or quotes is shown and never taken as markup; the bridge then
// hands the whole HTML to the page as a JavaScript string literal.

#include <QString>
#include <QStringList>

#include <vector>

class TLocationFavorite;

// One row of an info window's table: "<tr><td><b>caption:</b></td><td>value</td></tr>".
[[nodiscard]] QString FormatInfoRow(const QString &caption, const QString &value, bool escapeValue);
// The HTML form of EscapeUrlOrHtml as a text.
[[nodiscard]] QString EscapeHtml(const QString &text);

struct TMarkerInfoRow {
    QString Caption;
    QString Value;
};

// What the image and position window shows.
struct TMarkerInfoInput {
    bool HasItem = false;           // a file item's window (else a map position's)
    int MarkerId = 0;               // the item's serial number, 0 without an item
    QString DisplayName;            // the item's shown file name
    std::vector<TMarkerInfoRow> Rows; // the map-hint fields with their texts
    bool IsFocusedItem = false;     // the item is the focused one
    bool AnyItemFocused = false;
    bool HasDirection = false;      // the item's image has a direction
    int SelectedCount = 0;          // selected items
    int VisibleGeotaggedCount = 0;  // visible geotagged file items
    double Latitude = 1000;         // the clicked map position; 1000 for none
    double Longitude = 1000;
    bool Imperial = false;
};

// Empty when there is nothing to show (a map position with nothing selected
// and no geotagged image).
[[nodiscard]] QString BuildMarkerInfoHtml(const TMarkerInfoInput &input);

struct TFavoriteInfoInput {
    bool FormattedCoordinates = true; // [Misc] "CoordFormat" 1
    QString LanguageCode;             // hemisphere letters
    bool SexagesimalSeconds = true;
    bool Imperial = false;
    QString TimeZoneCaption;          // the zone's caption now; empty for none
    bool AnySelectedFile = false;
};

[[nodiscard]] QString BuildFavoriteInfoHtml(const TLocationFavorite &favorite, const TFavoriteInfoInput &input);

// --- Coordinate boxes ----------------------------------------------------------

// "52.552154; 13.411367" or "52,552154 13,411367": latitude first, ',' or
// '.' as decimal separator, ';' or blanks between.
[[nodiscard]] bool ParseDecimalCoordinatesInput(const QString &text, double &latitude, double &longitude);
// Degrees with minutes and seconds and hemisphere letters of the language.
[[nodiscard]] bool ParseCoordinatesInput(const QString &text, const QString &languageCode, double &latitude,
                                         double &longitude);
// What a typed text gives: a position on the globe, text that neither
// reader takes, or numbers off the globe (a latitude beyond 90 degrees, a
// longitude beyond 180), which no marker may take.
enum class TCoordinatesInput { Position, WrongFormat, OutOfRange };
[[nodiscard]] TCoordinatesInput ReadCoordinatesInput(const QString &text, const QString &languageCode,
                                                     double &latitude, double &longitude);
// Either of the two readers, and a position on the globe.
[[nodiscard]] bool ParseAnyCoordinatesInput(const QString &text, const QString &languageCode, double &latitude,
                                            double &longitude);
// The message for text that neither reader takes, with the examples in the
// given decimal notation.
[[nodiscard]] QString CoordinatesFormatMessage(QChar decimalSeparator);
// The message for numbers off the globe.
[[nodiscard]] QString CoordinatesRangeMessage();
// "%.6f; %.6f" with the given decimal separator.
[[nodiscard]] QString FormatCoordinatesInput(double latitude, double longitude, QChar decimalSeparator);

// --- Favourite circles menu ----------------------------------------------------

struct TCircleMenuItem {
    int Tag = 0;
    QString Caption;
    bool Checked = false;
};
// The seven radius limits with the stored one checked.
[[nodiscard]] std::vector<TCircleMenuItem> FavoriteCircleMenuItems(bool imperial, int storedMaxRadius);

// --- Information line ------------------------------------------------------------

struct TNearbyFavorite {
    QString Name;
    double DistanceMetres = 0;
};
struct TTrackDistance {
    bool Found = false;
    double DistanceMetres = 0;
    double Time = 0; // UTC; at most 1e-4 means no time
};
// The caption of the label under the map: the favourites holding the marker,
// then the distance to the nearest track point; a single blank when empty.
[[nodiscard]] QString FormatMapInfoLine(const std::vector<TNearbyFavorite> &favorites, const TTrackDistance &track,
                                        bool imperial);
