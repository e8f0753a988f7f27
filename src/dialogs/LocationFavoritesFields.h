// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The detail values of the location-favourites editor without widgets: what
// the fields show for one or several selected favourites, what writing them
// back changes, whether they differ from a favourite, and where a favourite
// sits in the grouped tree. The dialog only moves these values in and out of
// its controls.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TLocationFavorite;

// The grouping levels of the tree, in their order; the bits of the grouping set.
enum TFavoriteGroupKind {
    gkCountryCode = 0,
    gkCountry = 1,
    gkState = 2,
    gkCity = 3,
    gkSublocation = 4,
    gkCoordinate = 5,
};

// The group levels a favourite sits under: kind and text for every set bit
// whose value is not empty, in level order. The coordinate level is the
// position rounded to two decimals, "lat; lng".
[[nodiscard]] std::vector<std::pair<int, QString>> FavoriteGroupPath(const TLocationFavorite &favorite,
                                                                     unsigned groupBits);
// "%s (%d)": a group's text and the number of favourites below it.
[[nodiscard]] QString FavoriteGroupCaption(const QString &text, int count);

// Keyword marks of the editor's keyword list.
enum TFavoriteKeywordMark { kmPlain = 0, kmPartial = 1, kmNew = 2 };

struct TFavoriteKeyword {
    QString Text;
    int Mark = kmPlain;
    bool operator==(const TFavoriteKeyword &) const = default;
};

// Which fields take part: the detail fields are all active for one favourite;
// with several selected only those whose check box is ticked.
struct TFavoriteActiveFields {
    bool Radius = true, Altitude = true, TimeZone = true, CountryCode = true, Country = true, State = true,
         City = true, Sublocation = true, Keywords = true;
    // Writes touch only enabled controls; the name only when one favourite is edited.
    bool Name = true;
};

// The texts and states of the detail fields. Grey is a tri-state box showing
// that the selected favourites differ.
struct TFavoriteFieldValues {
    QString Name;
    QString Coordinate;
    int Radius = 0; // metres, or feet with the imperial unit
    bool AutoAssign = false, AutoAssignGrey = false;
    bool Snap = false, SnapGrey = false;
    QString Altitude; // empty: none
    QByteArray TimeZone;
    QString CountryCode, Country, State, City, Sublocation;
    std::vector<TFavoriteKeyword> Keywords;
};

// The altitude box's text: empty for none, else one decimal (feet when imperial)
// with the user's decimal separator.
[[nodiscard]] QString FormatFavoriteAltitude(double metres, bool imperial);
// The altitude box read back: "," taken as "."; not a number gives no altitude
// (-10000); an imperial value becomes metres.
[[nodiscard]] double ParseFavoriteAltitude(const QString &text, bool imperial);

// The fields for the first favourite of the selection (or the given one),
// merged over the whole selection: differing flags grey, the keywords of all
// of them, in list mode those some favourite lacks marked partial. Name and
// coordinate only with one favourite selected (the coordinate text is the
// caller's, it knows the display format).
[[nodiscard]] TFavoriteFieldValues LoadFavoriteFields(const TLocationFavorite &favorite,
                                                      const std::vector<const TLocationFavorite *> &selection,
                                                      bool imperial, bool listMode, bool withName,
                                                      const QString &coordinate);

// Writes the active fields into the favourite; a snapshot takes them all.
void StoreFavoriteFields(const TFavoriteFieldValues &values, const TFavoriteActiveFields &active, bool imperial,
                         bool snapshot, TLocationFavorite &favorite);

// Whether the fields show the favourite unchanged (see the dialog's change
// detection: radius through the unit, altitude within 0.01, texts trimmed and
// ignoring case, no new keyword).
[[nodiscard]] bool FavoriteFieldsEqual(const TFavoriteFieldValues &values, const TFavoriteActiveFields &active,
                                       bool imperial, const TLocationFavorite &favorite);

// Enter in the keyword box: an equal keyword (ignoring case) takes the text
// and is marked new, else the text is added marked new. Returns the index of
// the added keyword, -1 when it replaced or the text was blank.
int EnterFavoriteKeyword(std::vector<TFavoriteKeyword> &keywords, const QString &text);
// Pasted text: ";" and "," split it into lines; each line, untrimmed, replaces
// an equal keyword or is added plain.
void PasteFavoriteKeywords(std::vector<TFavoriteKeyword> &keywords, const QString &clipboard);
