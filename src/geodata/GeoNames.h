// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The GeoNames web service: the settings that choose its address, the request
// forms, the readers of its replies and the place finder. All requests are
// synchronous HTTP GETs on the calling (UI) thread.
#include "geodata/Countries.h"
#include "foundation/HttpClient.h"
#include "geodata/LocationInfo.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

// The address of the free service; the settings may name another.
inline constexpr char GeoNamesDefaultPublicUrl[] = "http://api.geonames.org/";
// The commercial service's account-status address.
inline constexpr char GeoNamesDefaultAccountUrl[] = "https://secure.geonames.net/";

class TGeoNamesSettings {
public:
    QByteArray PublicUrl;      // ends in "/" whenever it is not empty
    QByteArray CommercialUrl;  // the same
    QByteArray CommercialUser;
    QByteArray CommercialPassword; // sent as "token"; never logged
    bool UseCommercial = false;
    bool ServerProbed = false;
    bool ServerAvailable = false;
    std::function<void(QByteArray &url)> OnFetchPublicUrl;
    std::function<bool(const QByteArray &url)> OnTestServer;
    // Where a failed probe falls back to, and where the account status is
    // asked: constants of the program that tests point at a local server.
    QByteArray DefaultPublicUrl = GeoNamesDefaultPublicUrl;
    QByteArray AccountUrl = GeoNamesDefaultAccountUrl;

    void SetPublicUrl(const QByteArray &url);
    void SetCommercialUrl(const QByteArray &url);
    // The base address of the next request; outside commercial mode the
    // public address is chosen and probed once per run.
    [[nodiscard]] QByteArray GetServerUrl();
    [[nodiscard]] bool IsServerAvailable();
    void ResetServerCheck() { ServerProbed = false; }
    // "&username=..&token=.." in commercial mode, each value URL-escaped.
    [[nodiscard]] QByteArray GetAccountParams() const;
    // Requests with the account's parameters carry its token.
    [[nodiscard]] bool CarriesCredentials() const { return UseCommercial && !CommercialPassword.isEmpty(); }
    [[nodiscard]] QByteArray GetLanguageParams() const { return "&lang=de"; }

    struct TAccountInfo {
        qint32 CreditsPerIpAddress = -1;
        qint32 CreditsTotal = -1;
        qint32 CreditsTotalUsed = -1;
        qint32 CreditLimitPerHour = -1;
        qint32 CreditLimitPerDay = -1;
        qint32 CreditLimitPerWeek = -1;
        TDateTime ValidTill = 0;
        QString Error;
    };
    // Never raises: false when the request or its parsing failed; true with
    // the service's message in Error for a problem it reports.
    bool GetGeoNamesAccountInfo(const QByteArray &proxyServer, int proxyPort, const QByteArray &proxyPassword,
                                const QByteArray &user, TAccountInfo &info);
};

// Created before and freed after everything that uses it; never null while
// the program runs.
extern TGeoNamesSettings *GGeoNamesSettings;
[[nodiscard]] TGeoNamesSettings *GetGeoNamesSettings();

// The body of the address; raises EHttpError.
// A request that carries a password or token goes over https only (THttpRequest).
[[nodiscard]] QByteArray HttpGetText(THttpClient &client, const QByteArray &url, bool carriesCredentials = false);

// Request addresses. Numbers always use "." whatever the locale; every text
// value is URL-escaped.
namespace GeoNamesRequest {
[[nodiscard]] QByteArray NearbyPlace(const QByteArray &base, double latitude, double longitude,
                                     const QByteArray &languageTail, const QByteArray &accountTail);
[[nodiscard]] QByteArray NearbyPostalCodes(const QByteArray &base, double latitude, double longitude,
                                           const QByteArray &languageTail, const QByteArray &accountTail);
[[nodiscard]] QByteArray Search(const QByteArray &base, const QString &name, const QByteArray &countryCode,
                                const QByteArray &languageTail, const QByteArray &accountTail);
[[nodiscard]] QByteArray Srtm3(const QByteArray &base, double latitude, double longitude,
                               const QByteArray &accountTail);
[[nodiscard]] QByteArray Gtopo30(const QByteArray &base, double latitude, double longitude,
                                 const QByteArray &accountTail);
[[nodiscard]] QByteArray TimeZone(const QByteArray &base, double latitude, double longitude,
                                  const QByteArray &accountTail);
[[nodiscard]] QByteArray Account(const QByteArray &accountUrl, const QByteArray &user);
} // namespace GeoNamesRequest

// Readers of the replies. A reply that is no XML document raises
// EGeoNamesReplyError.
class EGeoNamesReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace GeoNamesReply {
struct TNearbyPlace {
    QString Name;
    QByteArray CountryCode;
    QString CountryName;
    QString StatusMessage; // the service's problem, read only without a country code
};
struct TPostalCode {
    QByteArray CountryCode;
    QString Name;
    std::optional<QString> AdminName1;
    std::optional<QString> AdminName3;
    double Distance = 0;
};
[[nodiscard]] TNearbyPlace ReadNearbyPlace(const QByteArray &reply);
[[nodiscard]] std::vector<TPostalCode> ReadPostalCodes(const QByteArray &reply);
// The "adminName1" of the nearest "geoname" element of a search reply.
[[nodiscard]] QString ReadNearestState(const QByteArray &reply, double latitude, double longitude);
// -10000 when the body is no number.
[[nodiscard]] double ReadHeight(const QByteArray &reply);
// Empty when the reply names none.
[[nodiscard]] QByteArray ReadTimeZoneId(const QByteArray &reply);
} // namespace GeoNamesReply

// Finds the places of positions, through the per-position cache first.
class TGeoNames {
public:
    // The proxy is the one of the cache's client, password included.
    TGeoNames(TGeoNamesSettings *settings, const QByteArray &proxyServer, int proxyPort,
              const QByteArray &proxyPassword, int readTimeout, const QByteArray &countryNamesLanguage);
    ~TGeoNames();

    // True with the places found (none over open sea, or with the service's
    // problem in error); false with a message in error when a request failed
    // or a reply could not be read. Never raises.
    bool FindPlaces(QString &error, double latitude, double longitude);
    [[nodiscard]] bool HasPlaces() const { return !FPlaces.empty(); }
    [[nodiscard]] int GetPlaceCount() const { return static_cast<int>(FPlaces.size()); }
    [[nodiscard]] std::vector<std::unique_ptr<TLocationInfo>> &Places() { return FPlaces; }

private:
    TGeoNamesSettings *FSettings;
    TCountries FCountries;
    std::unique_ptr<THttpClient> FClient;
    std::vector<std::unique_ptr<TLocationInfo>> FPlaces;
};

// Height in metres (-10000 none) of kind 0 SRTM3, 1 GTOPO30, 2 SRTM3 then
// GTOPO30, through the cache.
bool GetAltitudeFromWeb(double &height, int kind, bool onlyWhenReachable, double latitude, double longitude);
// The zone id and UTC offset (day fraction, 1000 none) at the date-time.
bool GetTimeZoneFromWeb(bool withDaylightSaving, QByteArray &zoneId, double &offset, TDateTime dateTime,
                        double latitude, double longitude, bool onlyWhenReachable);
