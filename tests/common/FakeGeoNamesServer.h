// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A GeoNames look-alike on 127.0.0.1 for the look-up tests: answers per path,
// records what it was asked, and resets the process-wide settings and cache so
// that each test starts from an empty cache pointed at this server.
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GeoNames.h"

#include "FakeHttpServer.h"

#include <string>
#include <vector>

namespace geonamestest {

// Serves canned XML to code that finds its server through the global GeoNames settings. A test
// creates the server, registers replies with On, often built by the two reply functions below,
// runs the look-up and then checks Requests. Since the settings and the cache are global, two of
// these servers alive at once would disturb each other.
class FakeGeoNamesServer : public testsupport::FakeHttpServer {
public:
    explicit FakeGeoNamesServer(testsupport::Transport transport = testsupport::Transport::Http)
        : FakeHttpServer(transport)
    {
        TGeoNamesSettings &settings = *GGeoNamesSettings;
        // The reset comes first, as it would wipe the addresses set below. Base() is usable here
        // because the base class constructor has already bound the port.
        settings = TGeoNamesSettings();
        settings.SetPublicUrl(Base());
        settings.DefaultPublicUrl = Base();
        settings.AccountUrl = Base();
        GCoordinateInfoItems->Clear();
        GCoordinateInfoItems->SetReadTimeout(5000);
    }
    ~FakeGeoNamesServer() override
    {
        // Runs while the server is still listening; the base class destructor stops it afterwards.
        GCoordinateInfoItems->Clear();
        *GGeoNamesSettings = TGeoNamesSettings();
    }

    void On(const std::string &path, const std::string &body, int status = 200)
    {
        // Path comes without its leading slash, which the base class adds.
        FakeHttpServer::On(path, body, status, "text/xml; charset=UTF-8");
    }
    [[nodiscard]] std::vector<std::string> Requests() const { return Targets(); }
};

// Replies in the service's documented forms.
inline std::string NearbyPlaceReply(const std::string &name, const std::string &code, const std::string &country)
{
    // The arguments enter the XML as they are, so special characters must already be escaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<geonames>\n<geoname>\n<toponymName>" + name +
           "</toponymName>\n<name>" + name + "</name>\n<lat>47.5</lat>\n<lng>8.0</lng>\n<geonameId>1</geonameId>\n"
           "<countryCode>" + code + "</countryCode>\n<countryName>" + country +
           "</countryName>\n<fcl>P</fcl>\n<fcode>PPL</fcode>\n<distance>0.5</distance>\n</geoname>\n</geonames>\n";
}

// Code ends up as the countryCode; the postal code itself is fixed at 8000 in the reply.
struct PostalCode {
    std::string Code, Name, Admin1, Admin3, Distance;
};

inline std::string PostalCodesReply(const std::vector<PostalCode> &codes)
{
    // An empty list gives a geonames element without entries, which serves as a reply that found
    // nothing.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<geonames>\n";
    for (const PostalCode &c : codes)
        xml += "<code>\n<postalcode>8000</postalcode>\n<name>" + c.Name + "</name>\n<countryCode>" + c.Code +
               "</countryCode>\n<lat>47.5</lat>\n<lng>8.0</lng>\n<adminCode1>ZH</adminCode1>\n<adminName1>" +
               c.Admin1 + "</adminName1>\n<adminName3>" + c.Admin3 + "</adminName3>\n<distance>" + c.Distance +
               "</distance>\n</code>\n";
    return xml + "</geonames>\n";
}

} // namespace geonamestest
