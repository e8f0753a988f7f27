// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-position cache of web-service answers, kept between runs in
// "location_cache.dat". One item per position rounded to 0.0001 degree. The
// cache also owns the HTTP client for heights and time zones and the one
// time-zone database of the program.
#include "foundation/HttpClient.h"
#include "geodata/LocationInfo.h"
#include "geodata/OlsonTZData.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

inline constexpr double HeightNotAsked = -100000;
inline constexpr double HeightNone = -10000;
// The file keeps this many items, the newest; memory keeps all for the run.
inline constexpr int LocationCacheFileLimit = 2000;
inline constexpr char LocationCacheFileName[] = "location_cache.dat";

class TCoordinateInfoItem {
public:
    TDateTime Time = 0;
    double Latitude = 0;
    double Longitude = 0;
    double Srtm3 = HeightNotAsked;
    double Gtopo30 = HeightNotAsked;
    QByteArray TimeZoneId;
    std::vector<std::unique_ptr<TLocationInfo>> Places;

    TCoordinateInfoItem(double latitude, double longitude);
    // Copies of the list's records; renews Time.
    void SetPlaces(const std::vector<std::unique_ptr<TLocationInfo>> &places);
    [[nodiscard]] int GetPlaceCount() const { return static_cast<int>(Places.size()); }
};

class TCoordinateInfoItems {
public:
    TCoordinateInfoItems();
    // Saves to the cache folder when one was set.
    ~TCoordinateInfoItems();
    TCoordinateInfoItems(const TCoordinateInfoItems &) = delete;
    TCoordinateInfoItems &operator=(const TCoordinateInfoItems &) = delete;

    // "%.4f;%.4f" with "." whatever the locale.
    [[nodiscard]] static QByteArray GetKey(double latitude, double longitude);
    [[nodiscard]] TCoordinateInfoItem *Find(double latitude, double longitude) const;
    [[nodiscard]] TCoordinateInfoItem *FindOrAdd(double latitude, double longitude);
    void StorePlaces(const std::vector<std::unique_ptr<TLocationInfo>> &places, double latitude, double longitude);
    [[nodiscard]] int GetCount() const { return static_cast<int>(FItems.size()); }
    void Clear();

    void LoadFromFolder(const QString &folder);
    // A missing file changes nothing; a damaged one adds the items before the
    // damage and is kept beside itself (see platform::keepCopyBeside), since
    // the next save replaces it by what was read. Never raises.
    void LoadFromFile(const QString &path);
    // The same for the file's bytes; false when they were not read whole.
    bool LoadFromBytes(const QByteArray &bytes);
    // The newest items up to the file limit, written through a temporary
    // file; false when the file could not be written.
    bool SaveToFile(const QString &path) const;
    [[nodiscard]] QByteArray SaveToBytes() const;
    [[nodiscard]] const QString &GetCacheFolder() const { return FCacheFolder; }

    void LoadTimeZoneDatabase(const QString &folder);
    [[nodiscard]] TOlsonTZData &GetTimeZoneDatabase() { return *FTimeZones; }

    void SetReadTimeout(int milliseconds);
    void SetProxy(const QByteArray &server, int port, const QByteArray &user, const QByteArray &password);
    [[nodiscard]] int GetReadTimeout() const { return FReadTimeout; }
    [[nodiscard]] const QByteArray &GetProxyServer() const { return FProxyServer; }
    [[nodiscard]] int GetProxyPort() const { return FProxyPort; }
    [[nodiscard]] const QByteArray &GetProxyPassword() const { return FProxyPassword; }

    // Heights and time zones through the cache (see GetAltitudeFromWeb and
    // GetTimeZoneFromWeb).
    bool GetHeight(double &height, int kind, double latitude, double longitude);
    bool GetTimeZone(bool withDaylightSaving, QByteArray &zoneId, double &offset, TDateTime dateTime,
                     double latitude, double longitude);

private:
    THttpClient &Client();
    bool FetchHeight(double &value, bool gtopo30, double latitude, double longitude);

    std::map<QByteArray, std::unique_ptr<TCoordinateInfoItem>> FItems;
    std::unique_ptr<THttpClient> FClient; // made at the first request
    int FReadTimeout = 3000;
    QByteArray FProxyServer;
    int FProxyPort = 0;
    QByteArray FProxyUser;
    QByteArray FProxyPassword;
    std::unique_ptr<TOlsonTZData> FTimeZones;
    QString FCacheFolder;
};

extern TCoordinateInfoItems *GCoordinateInfoItems;

void LoadLocationCache(const QString &folder);
void LoadTimeZoneDatabase(const QString &folder);
void SetWebServiceTimeout(int milliseconds);
void SetWebServiceProxy(const QByteArray &server, int port, const QByteArray &user, const QByteArray &password);
