// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Location favourites: named places with a radius and, optionally, an
// altitude, a time zone, the five IPTC location texts and keywords, kept in
// "favorites.xml" (section "LodestampPositions" of a TINIXML store). The list
// is sorted by name, names unique without regard to case.

#include "foundation/GeoCoordinate.h"
#include "imagedata/LocationFavoritesSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TimageData;

namespace platform {
class IniFile;
}

inline constexpr double FavoriteNoAltitude = -10000;

// A programming error of the list ("Name exists already...").
class ELocationFavoritesAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TLocationFavorite : public TCustomLocationFavorite {
public:
    // An empty favourite: position 0, 0, radius 25, altitude 0, auto-assign on.
    TLocationFavorite();
    TLocationFavorite(const QString &name, double latitude, double longitude, int radius, bool autoAssign,
                      bool snap, double altitude, const QByteArray &timeZone, const QString &countryCode,
                      const QString &country, const QString &state, const QString &city,
                      const QString &sublocation, const QStringList *keywords);
    // A copy of the other's values with an id of its own.
    static std::unique_ptr<TLocationFavorite> CreateCopy(const TLocationFavorite &other);
    TLocationFavorite(const TLocationFavorite &) = delete;
    TLocationFavorite &operator=(const TLocationFavorite &) = delete;

    // Everything but the id.
    void Assign(const TLocationFavorite &other);
    void SetKeywords(const QStringList &keywords) { Keywords = keywords; }
    [[nodiscard]] int GetId() const { return FId; }
    [[nodiscard]] bool HasAltitude() const { return IsAltitudeSet(Altitude); }
    [[nodiscard]] bool HasCompleteLocation() const;
    // Positions and altitude within 1e-7, time zones ignoring case, radius,
    // the five texts; of the keywords the count only. Auto-assign and snap
    // are not compared.
    [[nodiscard]] static bool IsEqual(const TLocationFavorite &a, const TLocationFavorite &b, bool compareNames);
    // Writes the favourite's set values into the image's edited values;
    // applied (when given) takes the altitude and the texts that were set.
    static void ApplyToImage(const TLocationFavorite &favorite, TimageData &image, bool withDaylightSaving,
                             bool noSnap, TLocationFavorite *applied);

    [[nodiscard]] QString GetName() const override { return Name; }
    [[nodiscard]] double GetLatitude() const override { return Latitude; }
    [[nodiscard]] double GetLongitude() const override { return Longitude; }
    [[nodiscard]] double GetRadius() const override { return Radius; }

    QString Name;
    double Latitude = 0;
    double Longitude = 0;
    int Radius = 25;
    double Altitude = 0;
    QByteArray TimeZone;
    QString CountryCode;
    QString Country;
    QString State;
    QString City;
    QString Sublocation;
    QStringList Keywords;
    bool AutoAssign = true;
    bool Snap = false;

private:
    int FId;
};

class TLocationFavorites : public TCustomLocationFavorites {
public:
    TLocationFavorites();
    ~TLocationFavorites() override;
    TLocationFavorites(const TLocationFavorites &) = delete;
    TLocationFavorites &operator=(const TLocationFavorites &) = delete;

    // Index of the new favourite in the sorted list. Throws
    // ELocationFavoritesAssertion when the name exists already.
    int Add(const QString &name, int radius, double latitude, double longitude, bool autoAssign, bool snap,
            double altitude, const QByteArray &timeZone, const QString &countryCode, const QString &country,
            const QString &state, const QString &city, const QString &sublocation, const QStringList *keywords);
    // Radius 0, auto-assign on, no altitude, texts or keywords.
    int AddPosition(const QString &name, double latitude, double longitude);
    void Assign(const TLocationFavorites &other);
    void Clear();
    void Delete(int index);
    void Remove(const TLocationFavorite *favorite);
    [[nodiscard]] bool Contains(const TLocationFavorite *favorite) const;

    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] TLocationFavorite *GetFavorite(int index) const;
    [[nodiscard]] const TCustomLocationFavorite *GetItem(int index) const override { return GetFavorite(index); }
    [[nodiscard]] int IndexOfName(const QString &name) const override;
    [[nodiscard]] TLocationFavorite *FindById(int id) const;
    [[nodiscard]] int IndexOfEqual(const TLocationFavorite &favorite) const;
    [[nodiscard]] int GetHomeIndex() const { return IndexOfName(HomeName); }
    [[nodiscard]] TLocationFavorite *GetHome() const { return GetFavorite(GetHomeIndex()); }

    // Favourites whose circle holds the position (distance <= radius), nearest
    // first, then the smaller radius first.
    void FindInRadius(std::vector<TLocationFavorite *> &result, bool autoAssignOnly, double latitude,
                      double longitude) const;
    [[nodiscard]] bool HasAutoAssignAt(double latitude, double longitude) const;
    // The auto-assign favourites around a geotagged image, the farthest first,
    // so the nearest one's values win.
    void ApplyToImage(TimageData &image, bool withDaylightSaving, TLocationFavorite *applied) const;
    void ApplyToImages(const std::vector<TimageData *> &images, bool withDaylightSaving,
                       TLocationFavorite *applied) const;

    // Raises the store's EINIXMLError for a file that cannot be read; in
    // replace mode the list is cleared first, and the file is then never
    // saved over by this list until a later load of it succeeds.
    void LoadFromFile(const QString &fileName, bool merge);
    void MergeFromFile(const QString &fileName) { LoadFromFile(fileName, true); }
    void SaveToFile(const QString &fileName);
    // The older layout in the registry stand-in: sections root + "\Items\N"
    // (or root + "\N") with "Name", "Latitude", "Longitude".
    void ImportFromRegistry(platform::IniFile &registry, const QString &root);

    QString ImportExportFolder;
    QString HomeName;

private:
    int Insert(std::unique_ptr<TLocationFavorite> favorite);

    std::vector<std::unique_ptr<TLocationFavorite>> FItems;
    // The file a replace-mode load failed on.
    QString FUnreadableFile;
};
