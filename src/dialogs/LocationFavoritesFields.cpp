// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/LocationFavoritesFields.h"

#include "dialogs/LocationFavoritesNaming.h"
#include "foundation/GeoCoordinate.h"
#include "geodata/LocationFavorites.h"
#include "platform/DelphiFormat.h"

#include <cmath>

namespace {

// Carries location favorites between their records and the values of an edit form, for one
// favorite or several at once. LoadFavoriteFields merges the selection into one set of values,
// StoreFavoriteFields writes those values into one record at a time, and FavoriteFieldsEqual
// compares them with a record. Grey flags and keyword marks remember where the selected favorites
// disagree, so that storing does not level out differences the user left alone. Altitudes are
// metres in the record and become feet only in the form's text. The remaining functions build
// group paths and edit the keyword list.
constexpr double MetresPerFoot = 0.3048;

bool SameTrimmed(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

int IndexOfKeyword(const std::vector<TFavoriteKeyword> &keywords, const QString &text)
{
    for (size_t i = 0; i < keywords.size(); ++i)
        if (keywords[i].Text.compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool HasKeyword(const TLocationFavorite &favorite, const QString &text)
{
    return favorite.Keywords.contains(text, Qt::CaseInsensitive);
}

} // namespace

std::vector<std::pair<int, QString>> FavoriteGroupPath(const TLocationFavorite &favorite, unsigned groupBits)
{
    std::vector<std::pair<int, QString>> path;
    // Levels come out in the order of the kind values, whatever bits are set; bit number kind
    // switches each one on.
    for (int kind = gkCountryCode; kind <= gkCoordinate; ++kind) {
        if (!(groupBits & (1u << kind)))
            continue;
        QString text;
        switch (kind) {
        case gkCountryCode: text = favorite.CountryCode; break;
        case gkCountry: text = favorite.Country; break;
        case gkState: text = favorite.State; break;
        case gkCity: text = favorite.City; break;
        case gkSublocation: text = favorite.Sublocation; break;
        default:
            // Rounding to two decimals puts nearby favorites into one group: 48.137 and 11.576
            // give "48.14; 11.58".
            text = QStringLiteral("%1; %2")
                       .arg(std::round(favorite.Latitude * 100) / 100, 0, 'f', 2)
                       .arg(std::round(favorite.Longitude * 100) / 100, 0, 'f', 2);
        }
        // An empty field adds no level, so favorites grouped by the same bits can have paths of
        // different length.
        if (!text.isEmpty())
            path.emplace_back(kind, text);
    }
    return path;
}

QString FavoriteGroupCaption(const QString &text, int count)
{
    return QStringLiteral("%1 (%2)").arg(text).arg(count);
}

QString FormatFavoriteAltitude(double metres, bool imperial)
{
    // An unset altitude becomes an empty text, which ParseFavoriteAltitude turns back into
    // FavoriteNoAltitude.
    if (!IsAltitudeSet(metres))
        return {};
    return platform::DelphiFormat(QStringLiteral("%.1f"), {imperial ? metres / MetresPerFoot : metres},
                                  platform::userFormatSettings());
}

double ParseFavoriteAltitude(const QString &text, bool imperial)
{
    QString s = text.trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return FavoriteNoAltitude;
    return imperial ? value * MetresPerFoot : value;
}

TFavoriteFieldValues LoadFavoriteFields(const TLocationFavorite &favorite,
                                        const std::vector<const TLocationFavorite *> &selection, bool imperial,
                                        bool listMode, bool withName, const QString &coordinate)
{
    TFavoriteFieldValues v;
    const bool several = selection.size() > 1;
    // Name and coordinate belong to a single favorite, so they stay blank when several are
    // selected.
    if (!several) {
        if (withName)
            v.Name = favorite.Name;
        v.Coordinate = coordinate;
    }
    v.AutoAssign = favorite.AutoAssign;
    v.Snap = favorite.Snap;
    // Comparing neighbours is enough: if no neighbouring pair differs, the whole selection agrees.
    // The |= keeps a difference once found, so on, off, off ends grey.
    for (size_t i = 1; i < selection.size(); ++i) {
        v.AutoAssignGrey |= selection[i]->AutoAssign != selection[i - 1]->AutoAssign;
        v.SnapGrey |= selection[i]->Snap != selection[i - 1]->Snap;
    }
    v.Radius = RadiusToBox(favorite.Radius, imperial);
    v.Altitude = FormatFavoriteAltitude(favorite.Altitude, imperial);
    v.TimeZone = favorite.TimeZone;
    v.CountryCode = favorite.CountryCode;
    v.Country = favorite.Country;
    v.State = favorite.State;
    v.City = favorite.City;
    v.Sublocation = favorite.Sublocation;
    for (const QString &k : favorite.Keywords)
        v.Keywords.push_back({k, kmPlain});
    // Adds what the other favorites have beyond the first list, ignoring case, so the form shows
    // the union of the keywords.
    for (const TLocationFavorite *other : selection)
        for (const QString &k : other->Keywords)
            if (IndexOfKeyword(v.Keywords, k) < 0)
                v.Keywords.push_back({k, kmPlain});
    // A keyword that at least one selected favorite lacks becomes partial: with "sea" in one and
    // "sea", "sun" in the other, "sea" stays plain and "sun" is partial.
    if (listMode)
        for (TFavoriteKeyword &k : v.Keywords)
            if (k.Mark != kmNew)
                for (const TLocationFavorite *other : selection)
                    if (!HasKeyword(*other, k.Text))
                        k.Mark = kmPartial;
    return v;
}

// A snapshot takes the text, radius, time zone and keyword fields even if they are not active. The
// two check boxes follow their grey flags alone.
void StoreFavoriteFields(const TFavoriteFieldValues &v, const TFavoriteActiveFields &active, bool imperial,
                         bool snapshot, TLocationFavorite &f)
{
    if (snapshot || active.Name)
        f.Name = v.Name.trimmed();
    if (snapshot || active.Radius)
        f.Radius = RadiusFromBox(v.Radius, imperial);
    // Grey means that the selected favorites differ, so the record keeps its own value, even for a
    // snapshot.
    if (!v.AutoAssignGrey)
        f.AutoAssign = v.AutoAssign;
    if (!v.SnapGrey)
        f.Snap = v.Snap;
    if (snapshot || active.Altitude)
        f.Altitude = ParseFavoriteAltitude(v.Altitude, imperial);
    if (snapshot || active.TimeZone)
        f.TimeZone = v.TimeZone;
    if (snapshot || active.CountryCode)
        f.CountryCode = v.CountryCode;
    if (snapshot || active.Country)
        f.Country = v.Country.trimmed();
    if (snapshot || active.State)
        f.State = v.State.trimmed();
    if (snapshot || active.City)
        f.City = v.City.trimmed();
    if (snapshot || active.Sublocation)
        f.Sublocation = v.Sublocation.trimmed();
    if (snapshot || active.Keywords) {
        QStringList keywords;
        // A partial keyword stays where it was and does not spread: "sun" is kept by the record
        // that has it and not added to the other. The test reads the record's old keywords, so the
        // new list must be complete before SetKeywords replaces them.
        for (const TFavoriteKeyword &k : v.Keywords)
            if (k.Mark != kmPartial || HasKeyword(f, k.Text))
                keywords.append(k.Text);
        f.SetKeywords(keywords);
    }
}

bool FavoriteFieldsEqual(const TFavoriteFieldValues &v, const TFavoriteActiveFields &active, bool imperial,
                         const TLocationFavorite &f)
{
    if (v.Name.trimmed().compare(f.Name, Qt::CaseInsensitive) != 0)
        return false;
    if (active.Radius && RadiusFromBox(v.Radius, imperial) != f.Radius)
        return false;
    if (!v.AutoAssignGrey && v.AutoAssign != f.AutoAssign)
        return false;
    if (!v.SnapGrey && v.Snap != f.Snap)
        return false;
    // Leaves room for the rounding of the shown text: 100 m appears as 328.1 ft, which reads back
    // as about 100.005 m.
    if (active.Altitude && std::abs(ParseFavoriteAltitude(v.Altitude, imperial) - f.Altitude) > 0.01)
        return false;
    if (active.TimeZone && v.TimeZone != f.TimeZone)
        return false;
    if ((active.CountryCode && !SameTrimmed(v.CountryCode, f.CountryCode)) ||
        (active.Country && !SameTrimmed(v.Country, f.Country)) || (active.State && !SameTrimmed(v.State, f.State)) ||
        (active.City && !SameTrimmed(v.City, f.City)) ||
        (active.Sublocation && !SameTrimmed(v.Sublocation, f.Sublocation)))
        return false;
    if (active.Keywords) {
        // With equal counts and no keyword repeated, finding each of the form's keywords in the
        // record proves both sets the same, in any order.
        if (int(v.Keywords.size()) != f.Keywords.size())
            return false;
        // A newly entered keyword counts as a change even if this record already has its text,
        // because other selected favorites may lack it.
        for (const TFavoriteKeyword &k : v.Keywords)
            if (k.Mark == kmNew || !HasKeyword(f, k.Text))
                return false;
    }
    return true;
}

// Returns the index of an appended keyword, or -1 when the text is blank or an existing entry was
// updated instead.
int EnterFavoriteKeyword(std::vector<TFavoriteKeyword> &keywords, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return -1;
    bool replaced = false;
    for (TFavoriteKeyword &k : keywords)
        if (k.Text.compare(trimmed, Qt::CaseInsensitive) == 0) {
            // The new spelling wins and the mark is raised to new. Typing "Sun" over a partial
            // "sun" thus makes StoreFavoriteFields give it to records that lacked it.
            k = {trimmed, kmNew};
            replaced = true;
        }
    if (replaced)
        return -1;
    keywords.push_back({trimmed, kmNew});
    return int(keywords.size()) - 1;
}

void PasteFavoriteKeywords(std::vector<TFavoriteKeyword> &keywords, const QString &clipboard)
{
    QString text = clipboard;
    // Semicolons, commas and line breaks all separate keywords: "a;b,c" followed by CR LF and "d"
    // gives four. Dropping the CR keeps it from sticking to the end of "c".
    text.replace(u';', u'\n').replace(u',', u'\n').remove(u'\r');
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const int i = IndexOfKeyword(keywords, line);
        // Only the spelling changes and the mark stays, so a partial keyword remains partial after
        // pasting, unlike in EnterFavoriteKeyword.
        if (i >= 0)
            keywords[size_t(i)].Text = line;
        else
            keywords.push_back({line, kmPlain});
    }
}
