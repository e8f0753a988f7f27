// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeGeoNamesServer.h"
#include "../common/TestSupport.h"

#include "foundation/VuskLogger.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

using namespace geonamestest;

namespace {

// Switches the C and Qt number formats to ones with "," as decimal separator
// for the scope, where the system has such a locale.
class CommaLocale {
public:
    // The Qt default is captured before the body replaces it, so the destructor can put it back.
    CommaLocale() : FOldQt(QLocale())
    {
        // Copied into a string because later setlocale calls may overwrite the buffer behind the
        // returned pointer.
        FOldC = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_CH.UTF-8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name))
                break;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, FOldC.c_str());
        QLocale::setDefault(FOldQt);
    }

private:
    std::string FOldC;
    QLocale FOldQt;
};

} // namespace

TEST(GeoNamesSettings, AddressesEndInSlash)
{
    // A missing slash is added, an existing one is not doubled, and an empty address stays empty
    // instead of turning into "/".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"http://geo.example", "http://geo.example/"}, {"http://geo.example/", "http://geo.example/"}, {"", ""}};
    for (const auto &[given, stored] : cases) {
        TGeoNamesSettings settings;
        settings.SetPublicUrl(given);
        settings.SetCommercialUrl(given);
        EXPECT_EQ(settings.PublicUrl, stored);
        EXPECT_EQ(settings.CommercialUrl, stored);
    }
}

TEST(GeoNamesSettings, PublicAddressChosenAndProbedOncePerRun)
{
    int fetches = 0, tests = 0;
    TGeoNamesSettings settings;
    settings.DefaultPublicUrl = "http://default.example/";
    // Leaves its argument untouched, so no public address is obtained and the default has to
    // serve.
    settings.OnFetchPublicUrl = [&](QByteArray &) { ++fetches; };
    settings.OnTestServer = [&](const QByteArray &) { ++tests; return false; };
    EXPECT_EQ(settings.GetServerUrl(), "http://default.example/");
    EXPECT_FALSE(settings.IsServerAvailable());
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(tests, 1) << "the default is not probed twice";
    // Forgets the result of the probe, so the next question reaches the server again and the count
    // rises from 1 to 2.
    settings.ResetServerCheck();
    EXPECT_FALSE(settings.IsServerAvailable());
    EXPECT_EQ(tests, 2);

    // A configured address that fails falls back to a default that answers.
    TGeoNamesSettings configured;
    configured.DefaultPublicUrl = "http://default.example/";
    configured.SetPublicUrl("http://mirror.example");
    configured.OnFetchPublicUrl = [&](QByteArray &url) { url = "http://never.example/"; };
    // Neither the mirror nor the fetched address passes this probe, so only the default can make
    // the server available. It then also replaces the configured PublicUrl.
    configured.OnTestServer = [](const QByteArray &url) { return url == "http://default.example/"; };
    EXPECT_TRUE(configured.IsServerAvailable());
    EXPECT_EQ(configured.PublicUrl, "http://default.example/");

    // Commercial mode probes nothing and counts as reachable.
    TGeoNamesSettings commercial;
    commercial.UseCommercial = true;
    commercial.SetCommercialUrl("http://paid.example");
    // Both hooks fail the test when called, which proves that commercial mode uses its address as
    // given.
    commercial.OnFetchPublicUrl = [&](QByteArray &) { ADD_FAILURE() << "fetched"; };
    commercial.OnTestServer = [&](const QByteArray &) { ADD_FAILURE() << "probed"; return false; };
    EXPECT_EQ(commercial.GetServerUrl(), "http://paid.example/");
    EXPECT_TRUE(commercial.IsServerAvailable());
}

TEST(GeoNamesRequests, NumbersWithPointAndValuesEscaped)
{
    // With a comma as decimal separator, a formatter that follows the locale would write 47,500000
    // into the requests below.
    CommaLocale locale;
    TGeoNamesSettings settings;
    settings.CommercialUser = "a&b";
    settings.CommercialPassword = "p w=#";
    EXPECT_EQ(settings.GetAccountParams(), "") << "no account outside commercial mode";
    settings.UseCommercial = true;
    const QByteArray account = settings.GetAccountParams();
    // Without escaping, the "&" in the user name would begin a new parameter and the "#" in the
    // password would cut off the rest of the address.
    EXPECT_EQ(account, "&username=a%26b&token=p%20w%3D%23");
    EXPECT_EQ(settings.GetLanguageParams(), "&lang=de");

    const QByteArray b = "http://g/";
    EXPECT_EQ(GeoNamesRequest::NearbyPlace(b, 47.5, 8, "&lang=de", ""),
              "http://g/findNearbyPlaceName?lat=47.500000&lng=8.000000&lang=de");
    // The account text already starts with "&" and is escaped, so it is appended as it stands;
    // escaping it again would turn %26 into %2526.
    EXPECT_EQ(GeoNamesRequest::NearbyPostalCodes(b, -33.25, 151.5, "&lang=de", account),
              "http://g/findNearbyPostalCodes?lat=-33.250000&lng=151.500000&maxRows=10&lang=de" + account);
    EXPECT_EQ(GeoNamesRequest::Search(b, QStringLiteral("Zürich & Co"), "C&H", "&lang=de", ""),
              "http://g/search?q=Z%C3%BCrich%20%26%20Co&country=C%26H&style=FULL&lang=de");
    EXPECT_EQ(GeoNamesRequest::Srtm3(b, 47.5, 8, ""), "http://g/srtm3?lat=47.500000&lng=8.000000");
    EXPECT_EQ(GeoNamesRequest::Gtopo30(b, 47.5, 8, ""), "http://g/gtopo30?lat=47.500000&lng=8.000000");
    // The time zone request carries eight decimals, where the other position requests carry six.
    EXPECT_EQ(GeoNamesRequest::TimeZone(b, 47.5, 8, ""), "http://g/timezone?lat=47.50000000&lng=8.00000000");
    EXPECT_EQ(GeoNamesRequest::Account(b, "me&you"), "http://g/viewAccount?username=me%26you");
}

TEST(GeoNamesAccount, ReadsCountsStatusAndFailures)
{
    FakeGeoNamesServer server;
    TGeoNamesSettings &settings = *GGeoNamesSettings;
    TGeoNamesSettings::TAccountInfo info;

    server.On("viewAccount", "<account><username>me</username><creditsPerIPAddress>5</creditsPerIPAddress>"
                             "<creditsTotal>1000</creditsTotal><creditsTotalUsed>12</creditsTotalUsed>"
                             "<creditLimitPerHour>100</creditLimitPerHour><creditLimitPerDay>200</creditLimitPerDay>"
                             "<creditLimitPerWeek>300</creditLimitPerWeek><validTillDate>2027-03-31</validTillDate>"
                             "</account>");
    ASSERT_TRUE(settings.GetGeoNamesAccountInfo({}, 0, {}, "me", info));
    EXPECT_EQ(info.CreditsPerIpAddress, 5);
    EXPECT_EQ(info.CreditsTotal, 1000);
    EXPECT_EQ(info.CreditsTotalUsed, 12);
    EXPECT_EQ(info.CreditLimitPerHour, 100);
    EXPECT_EQ(info.CreditLimitPerDay, 200);
    EXPECT_EQ(info.CreditLimitPerWeek, 300);
    EXPECT_DOUBLE_EQ(info.ValidTill, platform::EncodeDate(2027, 3, 31));
    EXPECT_TRUE(info.Error.isEmpty());
    EXPECT_EQ(server.Requests().back(), "/viewAccount?username=me");

    server.On("viewAccount", "<geonames><status message=\"user does not exist.\" value=\"10\"/></geonames>");
    // A well-formed reply with a status counts as a successful call, so callers must look at Error
    // too. The same info object is passed again to show that the 1000 credits read before are
    // reset to -1.
    ASSERT_TRUE(settings.GetGeoNamesAccountInfo({}, 0, {}, "me", info));
    EXPECT_EQ(info.Error, QStringLiteral("user does not exist."));
    EXPECT_EQ(info.CreditsTotal, -1);

    // The first body is cut off although its status is 200, the second is valid XML with status
    // 500. Either problem alone makes the call fail.
    for (const auto &[body, status] : {std::pair<std::string, int>{"<account>", 200}, {"<account/>", 500}}) {
        server.On("viewAccount", body, status);
        EXPECT_FALSE(settings.GetGeoNamesAccountInfo({}, 0, {}, "me", info)) << body;
        EXPECT_EQ(info.CreditsTotal, -1);
    }
}

TEST(GeoNamesHttp, TokenNeverLogged)
{
    std::vector<QByteArray> lines;
    TVuskLogger logger(QByteArray{});
    logger.SetAllEnabled(true);
    logger.SetActive(true);
    logger.SetDebugOutput([&](const QByteArray &line) { lines.push_back(line); });
    // The global logger is replaced by a local object, so the old pointer has to be kept and put
    // back.
    TVuskLogger *previous = GLogger;
    GLogger = &logger;

    FakeGeoNamesServer server(testsupport::Transport::Https); // the token goes over https only
    // The error status makes the request fail, which gives the logger something to write about.
    server.On("srtm3", "error", 503);
    GGeoNamesSettings->UseCommercial = true;
    GGeoNamesSettings->SetCommercialUrl(server.Base());
    GGeoNamesSettings->CommercialUser = "me";
    GGeoNamesSettings->CommercialPassword = "s3cr3t-token";
    double height = 0;
    EXPECT_FALSE(GetAltitudeFromWeb(height, 0, false, 47.5, 8));
    // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the global pointing to a destroyed logger.
    GLogger = previous;

    // With no lines at all, the loop below would pass without having checked anything.
    ASSERT_FALSE(lines.empty()) << "the failure is logged";
    for (const QByteArray &line : lines)
        EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
    // Shows that the token really was part of the request, so its absence from the log is not due
    // to its never having been used.
    EXPECT_NE(server.Requests().back().find("token=s3cr3t-token"), std::string::npos);
}

// The members are built in order, so the server exists before the finder and outlives it. Each
// test gets fresh ones.
class FindPlaces : public ::testing::Test {
protected:
    FakeGeoNamesServer server;
    TGeoNames finder{GGeoNamesSettings, {}, 0, {}, 5000, {}};
    QString error;
};

TEST_F(FindPlaces, PostalCodesGiveDistinctPlacesCachedForLaterLookups)
{
    // Here the locale matters both ways: positions must be written with a point, and distances
    // such as "1.5" must be read with one.
    CommaLocale locale;
    server.On("findNearbyPlaceName", NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    // Six rows shrink to three places. Zürich is kept once with its nearest distance, 1.5, while
    // 1.7 and 1.9 are dropped as repeats. Waldshut goes because its country is not the CH of the
    // nearby place.
    server.On("findNearbyPostalCodes",
              PostalCodesReply({{"CH", "Zürich", "Zurich", "Bezirk Zürich", "1.5"},
                                {"CH", "Zürich", "Zurich", "Bezirk Zürich", "1.7"},
                                {"DE", "Waldshut", "Baden-Württemberg", "Waldshut", "2.0"},
                                {"CH", "Zürich", "Zurich", "Bezirk Zürich", "1.9"},
                                {"CH", "Bülach", "Zurich", "Bezirk Bülach", "2.5"},
                                {"CH", "Baden", "Aargau", "Bezirk Baden", "3.25"}}));
    ASSERT_TRUE(finder.FindPlaces(error, 47.5, 8));
    EXPECT_TRUE(error.isEmpty());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "/findNearbyPlaceName?lat=47.500000&lng=8.000000&lang=de");
    EXPECT_EQ(requests[1], "/findNearbyPostalCodes?lat=47.500000&lng=8.000000&maxRows=10&lang=de");

    // Stops the test if the count is wrong, since the loop below indexes three places without
    // checking.
    ASSERT_EQ(finder.GetPlaceCount(), 3);
    struct Expected {
        const char16_t *City, *State, *Sublocation;
        double Distance;
    };
    // Both places in the state of Zurich take their sublocation from the nearby place, Kloten;
    // Baden in Aargau takes the district from its own row.
    const Expected expected[] = {{u"Zürich", u"Zurich", u"Kloten", 1.5},
                                 {u"Bülach", u"Zurich", u"Kloten", 2.5},
                                 {u"Baden", u"Aargau", u"Bezirk Baden", 3.25}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TLocationInfo *place = finder.Places()[size_t(i)].get();
        EXPECT_EQ(place->City, QString::fromUtf16(expected[i].City));
        EXPECT_EQ(place->State, QString::fromUtf16(expected[i].State));
        EXPECT_EQ(place->Sublocation, QString::fromUtf16(expected[i].Sublocation));
        EXPECT_DOUBLE_EQ(place->Distance, expected[i].Distance);
        EXPECT_EQ(place->CountryCode, "CH");
        EXPECT_EQ(place->CountryCode3, "CHE");
        EXPECT_EQ(place->Country, QStringLiteral("Switzerland")) << "the table's name replaces the service's";
    }

    // The same rounded position again: copies from the cache, no request.
    finder.Places()[0]->City = QStringLiteral("edited");
    TGeoNames second(GGeoNamesSettings, {}, 0, {}, 5000, {});
    // The offsets of 0.00001 and 0.00002 would still show in a request with six decimals, so the
    // cache must compare positions more coarsely than that.
    ASSERT_TRUE(second.FindPlaces(error, 47.50001, 8.00002));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(second.GetPlaceCount(), 3);
    EXPECT_EQ(second.Places()[0]->City, QStringLiteral("Zürich"));
}

TEST_F(FindPlaces, WithoutPostalCodesTheSearchGivesTheNearestState)
{
    server.On("findNearbyPlaceName", NearbyPlaceReply("Insel", "DE", "Deutschland"));
    // The only postal row lies in another country than the nearby place and is discarded, which
    // forces the search by name.
    server.On("findNearbyPostalCodes", PostalCodesReply({{"AT", "Bregenz", "Vorarlberg", "Bregenz", "1"}}));
    // The nearest match comes last, so taking the first would give "Far". It lies 0.1 degrees away
    // in each direction, against 6.5 and 2 degrees for "Far". The middle entry has no readable
    // latitude and cannot be chosen.
    server.On("search", "<geonames><totalResultsCount>3</totalResultsCount>"
                        "<geoname><name>Insel</name><lat>54.0</lat><lng>10.0</lng><adminName1>Far</adminName1></geoname>"
                        "<geoname><name>Insel</name><lat>x</lat><lng>8.0</lng><adminName1>Unplaced</adminName1></geoname>"
                        "<geoname><name>Insel</name><lat>47.6</lat><lng>8.1</lng><adminName1>Near</adminName1></geoname>"
                        "</geonames>");
    ASSERT_TRUE(finder.FindPlaces(error, 47.5, 8));
    EXPECT_EQ(server.Requests().back(), "/search?q=Insel&country=DE&style=FULL&lang=de");
    ASSERT_EQ(finder.GetPlaceCount(), 1);
    EXPECT_EQ(finder.Places()[0]->State, QStringLiteral("Near"));
    EXPECT_EQ(finder.Places()[0]->City, QString());
    EXPECT_EQ(finder.Places()[0]->Sublocation, QStringLiteral("Insel"));
    EXPECT_EQ(finder.Places()[0]->CountryCode3, "DEU");

    // A failing search still yields the place, without a state.
    GCoordinateInfoItems->Clear();
    server.On("search", "", 500);
    ASSERT_TRUE(finder.FindPlaces(error, 47.5, 8));
    ASSERT_EQ(finder.GetPlaceCount(), 1);
    EXPECT_EQ(finder.Places()[0]->State, QString());
}

TEST_F(FindPlaces, OpenSeaGivesNoPlaceAndTheServiceMessage)
{
    server.On("findNearbyPlaceName", "<geonames></geonames>");
    // An empty result is no failure: the call returns true with no places and no error text.
    ASSERT_TRUE(finder.FindPlaces(error, 0, -30));
    EXPECT_FALSE(finder.HasPlaces());
    EXPECT_TRUE(error.isEmpty());

    server.On("findNearbyPlaceName", "<geonames><status message=\"the daily limit of 20000 credits has been "
                                     "exceeded.\" value=\"18\"/></geonames>");
    // A service message also comes back with true, so a caller has to look at the error text as
    // well. That the new reply is seen for the same position shows that the empty result before it
    // was not cached.
    ASSERT_TRUE(finder.FindPlaces(error, 0, -30));
    EXPECT_FALSE(finder.HasPlaces());
    EXPECT_TRUE(error.startsWith(QStringLiteral("the daily limit")));
    EXPECT_EQ(GCoordinateInfoItems->Find(0, -30), nullptr);
}

TEST_F(FindPlaces, FailuresStoreNothingAndSayWhy)
{
    struct Case {
        const char *Name;
        std::string Nearby;
        int NearbyStatus;
        std::string Postal;
        int PostalStatus;
        bool ErrorExpected;
    };
    const std::string nearby = NearbyPlaceReply("Kloten", "CH", "Schweiz");
    // The first case has a perfectly good body, so the status alone must cause the failure. A
    // failed postal request returns false but leaves the error empty, so the text alone does not
    // tell whether a lookup worked.
    const Case cases[] = {
        {"nearby HTTP error", nearby, 500, "", 200, true},
        {"nearby no XML", "Service temporarily unavailable <html", 200, "", 200, true},
        {"nearby empty body", "", 200, "", 200, true},
        {"postal HTTP error", nearby, 200, "", 503, false},
        {"postal no XML", nearby, 200, "<geonames><code>", 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        server.On("findNearbyPlaceName", c.Nearby, c.NearbyStatus);
        server.On("findNearbyPostalCodes", c.Postal, c.PostalStatus);
        // The error string is reused from case to case, so the fourth one passes only if the call
        // clears the text left by the third.
        EXPECT_FALSE(finder.FindPlaces(error, 47.5, 8));
        EXPECT_EQ(!error.isEmpty(), c.ErrorExpected) << error.toStdString();
        EXPECT_FALSE(finder.HasPlaces());
        // A stored item would also answer the next case from the cache and hide its reply.
        EXPECT_EQ(GCoordinateInfoItems->Find(47.5, 8), nullptr);
    }
}

TEST_F(FindPlaces, PlacesJoinAnItemMadeForItsHeight)
{
    // The height arrives with a line end, which must not keep it from being read as 412.
    server.On("srtm3", "412\r\n");
    double height = 0;
    ASSERT_TRUE(GetAltitudeFromWeb(height, 0, false, 47.5, 8));
    server.On("findNearbyPlaceName", NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    server.On("findNearbyPostalCodes", PostalCodesReply({{"CH", "Kloten", "Zurich", "Bezirk Bülach", "0.4"}}));
    // The item for this position already exists but holds only a height, so it must not pass for a
    // finished place lookup.
    ASSERT_TRUE(finder.FindPlaces(error, 47.5, 8));
    // One item carries both results: the places are added to it, and the height read earlier is
    // kept.
    EXPECT_EQ(GCoordinateInfoItems->GetCount(), 1);
    const TCoordinateInfoItem *item = GCoordinateInfoItems->Find(47.5, 8);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPlaceCount(), 1);
    EXPECT_DOUBLE_EQ(item->Srtm3, 412);
}

// A reply nested far deeper than any the service gives is refused with its
// reason before anything walks it, and nothing of it is stored.
TEST_F(FindPlaces, DeeplyNestedReplyIsRefusedWithItsReason)
{
    // Apart from its 400000 nested levels the reply is complete, with position and country, so
    // depth is the only reason to refuse it.
    const QByteArray deep = "<geonames><geoname><name>" + testsupport::nestedXml("b", 400000, "Kloten")
                            + "</name><lat>47.5</lat><lng>8.0</lng><countryCode>CH</countryCode></geoname></geonames>";
    server.On("findNearbyPlaceName", deep.toStdString());
    EXPECT_FALSE(finder.FindPlaces(error, 47.5, 8));
    EXPECT_TRUE(error.contains(QStringLiteral("deeper than 256 levels"))) << error.toStdString();
    EXPECT_FALSE(finder.HasPlaces());
    EXPECT_EQ(GCoordinateInfoItems->Find(47.5, 8), nullptr);
}
