// SPDX-License-Identifier: GPL-3.0-or-later
#include "GeoNames.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "foundation/VuskLogger.h"
#include "geodata/CoordinateInfoItems.h"
#include "platform/CodePage.h"
#include "platform/XmlDepth.h"

#include <pugixml.hpp>

#include <cmath>

// Turns a latitude and longitude into place names through HTTP queries to the GeoNames service. A
// request builder makes the address, HttpGetText fetches it, and a reply reader turns the body
// into plain values. TGeoNames::FindPlaces looks in the shared cache first and runs up to three
// such queries on a miss, then stores what it found. The settings object chooses and probes the
// server and supplies the account tail. The two free functions at the end leave height and time
// zone to the same cache. Both globals belong to one static object, which sets their order of
// creation and release.
TGeoNamesSettings *GGeoNamesSettings = nullptr;
TCoordinateInfoItems *GCoordinateInfoItems = nullptr;

namespace {

// The settings exist before the cache, which asks them for addresses, and
// outlive it: the cache saves itself when it is freed.
struct TGeoNamesUnit {
    // Runs during static initialization, so the initializers of other translation units have no
    // guaranteed order against it and must not rely on these two pointers.
    TGeoNamesUnit()
    {
        GGeoNamesSettings = new TGeoNamesSettings;
        GCoordinateInfoItems = new TCoordinateInfoItems;
    }
    ~TGeoNamesUnit()
    {
        delete GCoordinateInfoItems;
        GCoordinateInfoItems = nullptr;
        delete GGeoNamesSettings;
        GGeoNamesSettings = nullptr;
    }
} GeoNamesUnit;

// Converts from the ANSI code page to Unicode before escaping, so these values go through the same
// escaping as the QString name in Search.
QByteArray EscapeValue(const QByteArray &ansiText)
{
    return EscapeUrlOrHtml(platform::fromAnsi(ansiText), true, false);
}

// Fixed notation keeps exponents out of the address: 0.00001 with 6 decimals gives 0.000010, where
// a general format could give 1e-05.
QByteArray Coordinate(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

// Replies nest a few levels; a deeper document is no reply of the service and
// is not walked further.
constexpr int MaxDepth = 64;

// Ignores ASCII case, unlike ChildText, whose pugixml lookup needs the exact spelling.
bool SameName(const pugi::xml_node &node, const char *name)
{
    return qstricmp(node.name(), name) == 0;
}

// The element's text: its text content, descendants included.
QString ElementText(const pugi::xml_node &node)
{
    QString text;
    // The recursion has no depth limit of its own; it relies on ParseReply having turned down
    // documents that are nested too deeply.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
        else if (child.type() == pugi::node_element)
            text += ElementText(child);
    }
    return text;
}

// Keeps a missing element (nullopt) apart from an empty one (empty text). FindPlaces needs the
// difference, as it replaces a missing adminName3 but keeps an empty one.
std::optional<QString> ChildText(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_node child = node.child(name);
    if (!child)
        return std::nullopt;
    return ElementText(child);
}

// Returns a document that has a root element and has passed the depth check, or raises
// EGeoNamesReplyError. load_buffer works on a copy of the bytes, so the document does not depend
// on the reply staying alive.
pugi::xml_document ParseReply(const QByteArray &reply)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(reply.constData(), size_t(reply.size()), pugi::parse_default, pugi::encoding_auto);
    if (!result || !document.document_element())
        throw EGeoNamesReplyError(std::string("The reply of the web service is no XML document (") +
                                  (result ? "no element" : result.description()) + ").");
    if (const platform::Status shallow = platform::checkXmlDepth(document); !shallow)
        throw EGeoNamesReplyError(shallow.error().toStdString());
    return document;
}

// Depth first in document order; visit returns true for a node it consumed,
// which is then not entered.
template <typename Visit>
void Walk(const pugi::xml_node &parent, const Visit &visit, int depth = 0)
{
    // The top elements are walked at depth 0, so elements down to depth 64 are visited and deeper
    // ones are passed over without an error.
    if (depth > MaxDepth)
        return;
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        if (!visit(node) && node.first_child())
            Walk(node, visit, depth + 1);
    }
}

double ParseDecimal(const QString &text, bool &ok)
{
    return text.trimmed().toDouble(&ok); // QString::toDouble reads "." whatever the locale
}

} // namespace

// --- Settings ----------------------------------------------------------------

void TGeoNamesSettings::SetPublicUrl(const QByteArray &url)
{
    // The request builders append the method name directly to the base, so the slash must be
    // there. ServerProbed stays as it is: an address set after the probe is used untested until
    // ResetServerCheck is called.
    PublicUrl = AddTrailingSlash(url);
}

void TGeoNamesSettings::SetCommercialUrl(const QByteArray &url)
{
    CommercialUrl = AddTrailingSlash(url);
}

// Commercial mode skips the probe. Otherwise the first call with both callbacks set settles
// PublicUrl and ServerAvailable, and later calls return the stored address. While a callback is
// missing, PublicUrl is returned as it stands and the probe stays due.
QByteArray TGeoNamesSettings::GetServerUrl()
{
    if (UseCommercial)
        return CommercialUrl;
    if (!ServerProbed && OnFetchPublicUrl && OnTestServer) {
        ServerAvailable = true;
        // A configured address wins over a fetched one, and the default fills in when both are
        // empty.
        if (PublicUrl.isEmpty())
            OnFetchPublicUrl(PublicUrl);
        if (PublicUrl.isEmpty())
            PublicUrl = DefaultPublicUrl;
        if (!OnTestServer(PublicUrl)) {
            // A failing address is replaced by the default, which gets a test of its own: if
            // address A fails and the default answers, PublicUrl becomes the default and the
            // server counts as available. If the default itself was the one that failed, a second
            // test would only repeat the first.
            if (PublicUrl != DefaultPublicUrl) {
                PublicUrl = DefaultPublicUrl;
                ServerAvailable = OnTestServer(PublicUrl);
            } else {
                ServerAvailable = false;
            }
        }
        ServerProbed = true;
    }
    return PublicUrl;
}

bool TGeoNamesSettings::IsServerAvailable()
{
    if (UseCommercial)
        return true;
    (void)GetServerUrl();
    // GetServerUrl is called for its side effect, the probe. Without both callbacks no probe runs,
    // and ServerAvailable keeps its value, initially false.
    return ServerAvailable;
}

// The result starts with an ampersand, so it must follow an address that already has a query
// parameter.
QByteArray TGeoNamesSettings::GetAccountParams() const
{
    if (!UseCommercial)
        return {};
    return "&username=" + EscapeValue(CommercialUser) + "&token=" + EscapeValue(CommercialPassword);
}

// Resets info first, so counts the reply lacks or spells badly stay at -1 and a failed request
// leaves no values of an earlier call. The request names the user but carries no token.
bool TGeoNamesSettings::GetGeoNamesAccountInfo(const QByteArray &proxyServer, int proxyPort,
                                               const QByteArray &proxyPassword, const QByteArray &user,
                                               TAccountInfo &info)
{
    info = TAccountInfo();
    try {
        std::unique_ptr<THttpClient> client = CreateHttpClient();
        client->SetProxy(proxyServer, proxyPort, {}, proxyPassword);
        const pugi::xml_document document =
            ParseReply(HttpGetText(*client, GeoNamesRequest::Account(AddTrailingSlash(AccountUrl), user)));
        struct TCount {
            const char *Name;
            qint32 *Value;
        };
        // Pairs element names with the fields they fill, so another count needs one more row here
        // and its field in TAccountInfo.
        const TCount counts[] = {{"creditsPerIPAddress", &info.CreditsPerIpAddress},
                                 {"creditsTotal", &info.CreditsTotal},
                                 {"creditsTotalUsed", &info.CreditsTotalUsed},
                                 {"creditLimitPerHour", &info.CreditLimitPerHour},
                                 {"creditLimitPerDay", &info.CreditLimitPerDay},
                                 {"creditLimitPerWeek", &info.CreditLimitPerWeek}};
        Walk(document, [&](const pugi::xml_node &node) {
            if (SameName(node, "status")) {
                if (const pugi::xml_attribute message = node.attribute("message")) {
                    info.Error = QString::fromUtf8(message.value());
                    return true;
                }
                // A status element without a message is entered like an unknown one, so values
                // nested in it are still found.
                return false;
            }
            for (const TCount &count : counts) {
                if (SameName(node, count.Name)) {
                    bool ok = false;
                    const int value = ElementText(node).trimmed().toInt(&ok);
                    if (ok)
                        *count.Value = value;
                    return true;
                }
            }
            if (SameName(node, "validTillDate")) {
                // Reads year, month and day by position, without looking at the separators:
                // 2031-05-09 gives 2031 from offset 0, 05 from offset 5 and 09 from offset 8. A
                // date that does not encode leaves ValidTill at 0.
                const QString text = ElementText(node).trimmed();
                bool okYear = false, okMonth = false, okDay = false;
                const int year = text.mid(0, 4).toInt(&okYear);
                const int month = text.mid(5, 2).toInt(&okMonth);
                const int day = text.mid(8, 2).toInt(&okDay);
                TDateTime date = 0;
                if (okYear && okMonth && okDay && platform::TryEncodeDate(year, month, day, date))
                    info.ValidTill = date;
                return true;
            }
            return false;
        });
        return true;
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("GeoNames account status: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

TGeoNamesSettings *GetGeoNamesSettings()
{
    return GGeoNamesSettings;
}

QByteArray HttpGetText(THttpClient &client, const QByteArray &url, bool carriesCredentials)
{
    return client.Get(url, carriesCredentials);
}

// --- Requests ------------------------------------------------------------------

namespace GeoNamesRequest {

// The base must end in a slash, and both tails must be empty or start with an ampersand and be
// escaped already. Six decimals resolve about 0.1 m of latitude.
QByteArray NearbyPlace(const QByteArray &base, double latitude, double longitude, const QByteArray &languageTail,
                       const QByteArray &accountTail)
{
    return base + "findNearbyPlaceName?lat=" + Coordinate(latitude, 6) + "&lng=" + Coordinate(longitude, 6) +
           languageTail + accountTail;
}

QByteArray NearbyPostalCodes(const QByteArray &base, double latitude, double longitude,
                             const QByteArray &languageTail, const QByteArray &accountTail)
{
    // maxRows caps the reply at ten postal codes, and with it the places FindPlaces can list.
    return base + "findNearbyPostalCodes?lat=" + Coordinate(latitude, 6) + "&lng=" + Coordinate(longitude, 6) +
           "&maxRows=10" + languageTail + accountTail;
}

// Looks the name up within one country. ReadNearestState then picks from the hits by distance,
// since a name can occur many times in a country.
QByteArray Search(const QByteArray &base, const QString &name, const QByteArray &countryCode,
                  const QByteArray &languageTail, const QByteArray &accountTail)
{
    return base + "search?q=" + EscapeUrlOrHtml(name, true, false) + "&country=" + EscapeValue(countryCode) +
           "&style=FULL" + languageTail + accountTail;
}

QByteArray Srtm3(const QByteArray &base, double latitude, double longitude, const QByteArray &accountTail)
{
    return base + "srtm3?lat=" + Coordinate(latitude, 6) + "&lng=" + Coordinate(longitude, 6) + accountTail;
}

QByteArray Gtopo30(const QByteArray &base, double latitude, double longitude, const QByteArray &accountTail)
{
    return base + "gtopo30?lat=" + Coordinate(latitude, 6) + "&lng=" + Coordinate(longitude, 6) + accountTail;
}

QByteArray TimeZone(const QByteArray &base, double latitude, double longitude, const QByteArray &accountTail)
{
    return base + "timezone?lat=" + Coordinate(latitude, 8) + "&lng=" + Coordinate(longitude, 8) + accountTail;
}

QByteArray Account(const QByteArray &accountUrl, const QByteArray &user)
{
    return accountUrl + "viewAccount?username=" + EscapeValue(user);
}

} // namespace GeoNamesRequest

// --- Replies -------------------------------------------------------------------

namespace GeoNamesReply {

// Matches elements at whatever level they stand. If a name or country element occurs more than
// once the last one wins, while for status messages the first one is kept.
TNearbyPlace ReadNearbyPlace(const QByteArray &reply)
{
    const pugi::xml_document document = ParseReply(reply);
    TNearbyPlace place;
    QString status;
    Walk(document, [&](const pugi::xml_node &node) {
        if (SameName(node, "name")) {
            place.Name = ElementText(node);
        } else if (SameName(node, "countryCode")) {
            place.CountryCode = ElementText(node).toLatin1();
        } else if (SameName(node, "countryName")) {
            place.CountryName = ElementText(node);
        } else if (SameName(node, "status")) {
            const pugi::xml_attribute message = node.attribute("message");
            if (!message)
                return false;
            if (status.isNull())
                status = QString::fromUtf8(message.value());
        } else {
            return false;
        }
        return true;
    });
    // A country code means a place was found, so a status message beside it is dropped.
    if (place.CountryCode.isEmpty())
        place.StatusMessage = status;
    return place;
}

std::vector<TPostalCode> ReadPostalCodes(const QByteArray &reply)
{
    const pugi::xml_document document = ParseReply(reply);
    std::vector<TPostalCode> codes;
    Walk(document, [&](const pugi::xml_node &node) {
        if (!SameName(node, "code"))
            return false;
        TPostalCode code;
        code.CountryCode = ChildText(node, "countryCode").value_or(QString()).toLatin1();
        code.Name = ChildText(node, "name").value_or(QString());
        code.AdminName1 = ChildText(node, "adminName1");
        code.AdminName3 = ChildText(node, "adminName3");
        bool ok = false;
        const double distance = ParseDecimal(ChildText(node, "distance").value_or(QString()), ok);
        // A missing or unreadable distance becomes 0 and does not discard the entry.
        code.Distance = ok && std::isfinite(distance) ? distance : 0;
        codes.push_back(std::move(code));
        return true;
    });
    return codes;
}

// Keeps the state of the closest hit: with distances of 900, 300 and 500 m the second one's state
// is returned. Hits without adminName1 are passed over, and the result is empty when none has it.
QString ReadNearestState(const QByteArray &reply, double latitude, double longitude)
{
    const pugi::xml_document document = ParseReply(reply);
    double best = 1.7e308;
    QString state;
    Walk(document, [&](const pugi::xml_node &node) {
        if (std::strcmp(node.name(), "geoname") != 0 || !node.first_child())
            return false;
        const std::optional<QString> candidate = ChildText(node, "adminName1");
        if (!candidate)
            return true;
        bool okLat = false, okLng = false;
        double lat = ParseDecimal(ChildText(node, "lat").value_or(QString()), okLat);
        double lng = ParseDecimal(ChildText(node, "lng").value_or(QString()), okLng);
        // A failed conversion yields 0, which is a real coordinate. Clearing it keeps such a hit
        // out of the distance comparison.
        if (!okLat || !std::isfinite(lat))
            ClearCoordinate(lat);
        if (!okLng || !std::isfinite(lng))
            ClearCoordinate(lng);
        if (IsPositionSet(lat, lng)) {
            const double distance = GetDistanceInMeters(true, latitude, longitude, lat, lng);
            if (distance < best) {
                best = distance;
                state = *candidate;
            }
        }
        // Lets a hit without a usable position supply the state while none is known. It leaves
        // best untouched, so a later hit with a position still replaces it.
        if (state.isEmpty())
            state = *candidate;
        return true;
    });
    return state;
}

double ReadHeight(const QByteArray &reply)
{
    QByteArray text = reply;
    // Drops trailing control characters such as the line end, so that 206 followed by CR and LF is
    // read as 206.
    while (!text.isEmpty() && uchar(text.back()) < 32)
        text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : HeightNone;
}

// Searches the raw bytes and does no XML parsing, so a malformed reply raises nothing and entities
// stay undecoded. The opening tag is 12 bytes long: found at 40 with the closing tag at 65, it
// leaves 65 - 40 - 12 = 13 bytes, the length of Europe/Berlin.
QByteArray ReadTimeZoneId(const QByteArray &reply)
{
    static const QByteArray open = "<timezoneId>";
    const qsizetype start = reply.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = reply.indexOf("</timezoneId>", start + open.size());
    if (end < 0)
        return {};
    return reply.mid(start + open.size(), end - start - open.size());
}

} // namespace GeoNamesReply

// --- Place finder --------------------------------------------------------------

TGeoNames::TGeoNames(TGeoNamesSettings *settings, const QByteArray &proxyServer, int proxyPort,
                     const QByteArray &proxyPassword, int readTimeout, const QByteArray &countryNamesLanguage)
    : FSettings(settings), FCountries(countryNamesLanguage), FClient(CreateHttpClient())
{
    FClient->SetProxy(proxyServer, proxyPort, {}, proxyPassword);
    FClient->SetReadTimeout(readTimeout);
}

TGeoNames::~TGeoNames() = default;

// Works in steps: cache, nearest place name, postal codes around it, and a state search only when
// no postal code fits. Each call replaces the places of the one before, so pointers taken from
// Places() end here.
bool TGeoNames::FindPlaces(QString &error, double latitude, double longitude)
{
    FPlaces.clear();
    error.clear();
    TCoordinateInfoItem *cached = GCoordinateInfoItems->Find(latitude, longitude);
    // An entry may exist without places; it then counts as a miss here but is filled in at the
    // end. The pointer is kept across the requests, so the entry must not be freed meanwhile.
    if (cached && cached->GetPlaceCount() > 0) {
        for (const auto &place : cached->Places)
            FPlaces.push_back(std::make_unique<TLocationInfo>(*place));
        return true;
    }

    // Fetched once, so that all requests of this search go to the same server with the same
    // language and account.
    const QByteArray base = FSettings->GetServerUrl();
    const QByteArray language = FSettings->GetLanguageParams();
    const QByteArray account = FSettings->GetAccountParams();
    GeoNamesReply::TNearbyPlace nearby;
    try {
        nearby = GeoNamesReply::ReadNearbyPlace(
            HttpGetText(*FClient, GeoNamesRequest::NearbyPlace(base, latitude, longitude, language, account),
                        FSettings->CarriesCredentials()));
    } catch (const std::exception &e) {
        // Transport and HTTP errors, and replies that are no XML: nothing is
        // stored, the caller shows the message.
        error = QString::fromUtf8(e.what());
        return false;
    }

    const QByteArray code = nearby.CountryCode;
    // Without a country code there is no place to build. Nothing is cached, so the next call for
    // this position asks the service again.
    if (code.isEmpty()) {
        error = nearby.StatusMessage;
        return true;
    }
    // The name from the local country table takes precedence; the service's own name serves for
    // codes the table lacks.
    QString country = nearby.CountryName;
    if (const TCountry *row = FCountries.GetItem(FCountries.IndexOfCode(code)))
        country = row->Name;
    const QByteArray code3 = FCountries.GetCode3(code);

    std::vector<GeoNamesReply::TPostalCode> postalCodes;
    try {
        postalCodes = GeoNamesReply::ReadPostalCodes(
            HttpGetText(*FClient, GeoNamesRequest::NearbyPostalCodes(base, latitude, longitude, language, account),
                        FSettings->CarriesCredentials()));
    } catch (const EGeoNamesReplyError &e) {
        error = QString::fromUtf8(e.what());
        return false;
    } catch (const EHttpError &) {
        return false;
    }
    for (const GeoNamesReply::TPostalCode &entry : postalCodes) {
        // Near a border the reply can hold codes of the neighbouring country, which do not belong
        // to the place found.
        if (entry.CountryCode != code)
            continue;
        const QString state = entry.AdminName1.value_or(QString());
        // The first two places take the nearby name as sublocation, later ones their own
        // adminName3 if they have that element. Repeats of a state and city are dropped and do not
        // count: for cities A, A, B, C in one state, A and B get the nearby name and C its
        // adminName3.
        const QString sublocation = FPlaces.size() < 2 ? nearby.Name : entry.AdminName3.value_or(nearby.Name);
        const bool known = std::any_of(FPlaces.begin(), FPlaces.end(), [&](const auto &place) {
            return place->State == state && place->City == entry.Name;
        });
        if (!known)
            FPlaces.push_back(std::make_unique<TLocationInfo>(code, code3, country, state, entry.Name, sublocation,
                                                              entry.Distance));
    }
    // No postal code matched, so one place is made from the nearby name alone, with an empty city
    // and distance 0. The result therefore has at least one place from here on.
    if (FPlaces.empty()) {
        QString state;
        try {
            state = GeoNamesReply::ReadNearestState(
                HttpGetText(*FClient, GeoNamesRequest::Search(base, nearby.Name, code, language, account),
                            FSettings->CarriesCredentials()),
                latitude, longitude);
        } catch (const std::exception &) {
            // The state is a refinement: without it the place is still right.
        }
        FPlaces.push_back(std::make_unique<TLocationInfo>(code, code3, country, state, QString(), nearby.Name, 0));
    }

    // An entry that was found without places is completed in place; StorePlaces is for positions
    // that had no entry.
    if (cached)
        cached->SetPlaces(FPlaces);
    else
        GCoordinateInfoItems->StorePlaces(FPlaces, latitude, longitude);
    return true;
}

// With onlyWhenReachable set, the first call may run the server probe, and an unreachable server
// leaves height untouched. Commercial mode counts as reachable without a test.
bool GetAltitudeFromWeb(double &height, int kind, bool onlyWhenReachable, double latitude, double longitude)
{
    if (onlyWhenReachable && !GGeoNamesSettings->IsServerAvailable())
        return false;
    return GCoordinateInfoItems->GetHeight(height, kind, latitude, longitude);
}

// Follows the same rule as GetAltitudeFromWeb: when the server is not reachable, zoneId and offset
// keep the caller's values.
bool GetTimeZoneFromWeb(bool withDaylightSaving, QByteArray &zoneId, double &offset, TDateTime dateTime,
                        double latitude, double longitude, bool onlyWhenReachable)
{
    if (onlyWhenReachable && !GGeoNamesSettings->IsServerAvailable())
        return false;
    return GCoordinateInfoItems->GetTimeZone(withDaylightSaving, zoneId, offset, dateTime, latitude, longitude);
}
