// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "geodata/GeoNames.h"
#include "platform/DateTime.h"

#include "FakeProductSite.h"
#include "TestSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

using testsupport::FakeHttpServer;
using testsupport::FakeProductSite;

namespace {

// Checks the settings' dealings with the web: proxy choice, version check, language list, GeoNames
// address, what the log may contain and the choice of map page. The constructor points the
// settings at a local HTTP server. A test then scripts that server's answers with Site.On, calls a
// method on S, and compares the results and often the number of requests the server recorded. S
// refers to the settings owned by Fixture, so Fixture has to be declared before it.
struct WebChecks : ::testing::Test {
    testsupport::TestSettings Fixture;
    TSettings &S = *Fixture.Settings;
    FakeProductSite Site;
    WebChecks() { Site.Serve(S); }

    // Gathers the three output arguments of TSettings::GetProxy. Every call starts from empty
    // strings and port 0, so nothing from an earlier call can pass for an answer.
    struct Proxy {
        QString Server;
        int Port = 0;
        QString Password;
    };
    Proxy GetProxy()
    {
        Proxy p;
        S.GetProxy(p.Server, p.Port, p.Password);
        return p;
    }
};

} // namespace

// An empty system proxy means a direct connection, so no proxy test may go out. The second round
// covers a repeated call as well as the first use.
TEST_F(WebChecks, SystemProxyWithoutAProxyAsksNothing)
{
    S.ProxyFromIE = true;
    S.SystemProxyServer.clear();
    S.SystemProxyPort = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(GetProxy().Server.isEmpty());
    EXPECT_EQ(Site.RequestCount(), 0u);
}

// GetProxy tests a proxy before handing it out and remembers the outcome for the current server
// and port. The steps share one settings object, so their order matters.
TEST_F(WebChecks, EachChangeOfServerOrPortTestsOnce)
{
    // The site serves as its own proxy; a second server forwards to it.
    FakeHttpServer other;
    S.ProxyFromIE = false;
    S.ProxyServer = "127.0.0.1";
    S.ProxyPort = Site.Port();
    S.ProxyPassword = "secret";
    // Tests is a running total, not the number of requests in that step: a step that repeats the
    // total of the one before expects no new request.
    struct Step {
        const char *What;
        QString Server;
        int Port;
        bool TestPasses;
        bool ProxyUsed;
        int Tests; // proxy tests the site has seen so far
    };
    // In the fourth step the site would answer 200 again, yet the total stays 2: a failure is
    // remembered too. The fifth step returns to the port that passed at first and is tested anew,
    // so just the latest pair is remembered. The last step names the same machine differently,
    // which counts as a change.
    const Step steps[] = {
        {"first use", "127.0.0.1", Site.Port(), true, true, 1},
        {"same again", "127.0.0.1", Site.Port(), true, true, 1},
        {"port changed, test fails", "127.0.0.1", other.Port(), false, false, 2},
        {"failed: no proxy, no new test", "127.0.0.1", other.Port(), true, false, 2},
        {"port back, test fails", "127.0.0.1", Site.Port(), false, false, 3},
        {"server changed, test passes", "localhost", Site.Port(), true, true, 4},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.What);
        // This has to come before GetProxy, which sends the test request itself. The body stays
        // "ok" in both cases, so the status alone decides.
        Site.On("proxytest.dat", "ok", step.TestPasses ? 200 : 404);
        S.ProxyServer = step.Server;
        S.ProxyPort = step.Port;
        const Proxy proxy = GetProxy();
        // A proxy that failed its test yields an empty server, port 0 and no password, not the
        // configured values.
        EXPECT_EQ(proxy.Server, step.ProxyUsed ? step.Server : QString());
        EXPECT_EQ(proxy.Port, step.ProxyUsed ? step.Port : 0);
        EXPECT_EQ(proxy.Password, step.ProxyUsed ? QStringLiteral("secret") : QString());
        EXPECT_EQ(Site.CountOf("proxytest.dat"), step.Tests);
    }
    EXPECT_TRUE(Site.Recorded().front().Proxied);
    // The third step sent its test through this server; the fourth used the same port and sent
    // nothing. The assertion also guards front() below against an empty list.
    ASSERT_EQ(other.RequestCount(), 1u);
    EXPECT_TRUE(other.Recorded().front().Proxied);

    // Every client is prepared with that proxy.
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    // The last step left "localhost" with a passed test, so these are the values the client must
    // receive.
    S.PrepareHttp(*client);
    EXPECT_EQ(client->GetProxyServer(), "localhost");
    EXPECT_EQ(client->GetProxyPort(), Site.Port());
    EXPECT_EQ(client->GetProxyPassword(), "secret");
}

TEST_F(WebChecks, VersionCheck)
{
    // Version, Newer and Expected are compared only where Success is true.
    struct Case {
        bool Beta;
        const char *Version;
        const char *Date;
        bool Success;
        bool Newer;
        TDateTime Expected;
    };
    // A date that does not have the day.month.year form, such as "soon" or "1.2", still lets the
    // check succeed and gives 0. "31.02.2009" has the form but names no real day, and the whole
    // check fails.
    const Case cases[] = {
        {false, "999.1.0", "15.03.2009", true, true, platform::EncodeDate(2009, 3, 15)},
        {true, "0.0.1", "soon", true, false, 0},
        {false, "999.1.0", "31.02.2009", false, true, 0},
        {false, "0.0.0", "1.2", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Date);
        const std::string name = c.Beta ? "version_beta" : "version";
        // A beta check that read the release file would return this text. In the other cases name
        // is "version" and the next line replaces it.
        Site.On("version", "wrong one");
        Site.On(name, std::string(c.Version) + "\r\n");
        Site.On(name + "_release_date", c.Date);
        bool newer = false;
        // Starting from -1 shows that an expected 0 was written by the call and not left over.
        TDateTime date = -1;
        QString version;
        EXPECT_EQ(S.CheckForNewVersion(c.Beta, newer, date, version), c.Success);
        if (!c.Success)
            continue;
        // The served text ends in a line break, which must not be part of the returned version.
        EXPECT_EQ(version, QString::fromLatin1(c.Version));
        EXPECT_EQ(newer, c.Newer);
        EXPECT_DOUBLE_EQ(date, c.Expected);
    }
    Site.On("version", "", 404);
    bool newer = false;
    TDateTime date = 0;
    QString version;
    EXPECT_FALSE(S.CheckForNewVersion(false, newer, date, version));
}

// Installs German 1.2 in a temporary folder, then lets the site offer a list. Lines that are
// malformed or bring nothing new are skipped without failing the call, while an impossible date or
// a server error fails it.
TEST_F(WebChecks, UpdatedLanguagesSkipShortAndEqualLines)
{
    QTemporaryDir locale;
    QDir().mkpath(locale.filePath("de"));
    QFile info(locale.filePath("de/info.txt"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("Deutsch\r\n1.2\r\n");
    info.close();
    S.Languages->LoadFromDir(locale.path());
    ASSERT_EQ(S.Languages->IndexOfCode("de"), 0);

    // The odd size of 4 by 3 lets the checks below recognise this picture.
    QImage flag(4, 3, QImage::Format_RGB32);
    flag.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    flag.save(&buffer, "BMP");
    Site.On("languages/fr.bmp", bmp.toStdString());
    // The first line has the installed version 1.2 and is skipped whatever its date. 1.10 must be
    // listed, although both as text and as a decimal number it would sort before 1.2.
    Site.On("languages/versions", "de,Deutsch,1.2,01.02.2010\n"    // equal to the installed one
                                  "it,Italiano,1.0\n"               // three items
                                  "fr,\"Fran ais\",1.0,15.03.2009\n" // not installed
                                  "de,Deutsch,1.10,16.03.2009\n"    // newer
                                  "../x,Evil,1.0,15.03.2009\n"      // no language code
                                  "de_de,Laut,1.0,15.03.2009\n");   // nor is this
    std::vector<std::unique_ptr<TLanguage>> list;
    ASSERT_TRUE(S.GetUpdatedLanguages(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Code, "fr");
    EXPECT_TRUE(list[0]->IsNew);
    EXPECT_EQ(list[0]->Version, "1.0");
    EXPECT_DOUBLE_EQ(list[0]->PackDate, platform::EncodeDate(2009, 3, 15));
    EXPECT_EQ(list[0]->Flag.size(), QSize(4, 3));
    EXPECT_EQ(list[1]->Code, "de");
    EXPECT_FALSE(list[1]->IsNew);
    // The flag of a failed download is the one before.
    EXPECT_EQ(list[1]->Flag.size(), QSize(4, 3));
    // German was fetched once, for the 1.10 line: the skipped 1.2 line caused no download.
    EXPECT_EQ(Site.CountOf("languages/de.bmp"), 1);

    // An impossible date ends the list with what came before it.
    Site.On("languages/versions", "fr,Francais,1.0,15.03.2009\nes,Espanol,1.0,30.02.2009\n");
    // Cleared so that the size below counts the entries of the next call alone.
    list.clear();
    // The call reports failure because of 30.02.2009, but the French entry read before it stays in
    // the list.
    EXPECT_FALSE(S.GetUpdatedLanguages(list));
    EXPECT_EQ(list.size(), 1u);
    Site.On("languages/versions", "", 500);
    EXPECT_FALSE(S.GetUpdatedLanguages(list));
}

// An accepted address comes back without surrounding white space, so the first case loses its
// newline. Other schemes, a line break inside the address, a user name and password, or an empty
// body give an empty result, as does a 404.
TEST_F(WebChecks, TheGeoNamesAddressIsAWebAddressOrNothing)
{
    const std::pair<const char *, bool> cases[] = {
        {"http://api.example.org/\n", true},  {"https://127.0.0.1:8080/geo/", true}, {"ftp://api.example.org/", false},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false},      {"http://h/a\r\nX-Evil: 1", false},
        {"http://user:pw@host/", false},       {"", false},
    };
    for (const auto &[body, accepted] : cases) {
        Site.On("geonames_url", body);
        const QByteArray url = S.FetchGeoNamesUrl();
        EXPECT_EQ(url, accepted ? QByteArray(body).trimmed() : QByteArray()) << body;
    }
    Site.On("geonames_url", "", 404);
    EXPECT_TRUE(S.FetchGeoNamesUrl().isEmpty());
}

TEST_F(WebChecks, GeoNamesAsksTheSiteProbesAndFallsBack)
{
    FakeHttpServer named;    // the address the site names: its probe fails
    FakeHttpServer fallback; // the built-in default: its probe answers
    fallback.On("gtopo30", "1234");
    Site.On("geonames_url", named.Base().toStdString());
    // These settings are global, so the end of the test has to put them back: the fallback address
    // belongs to a server that ends with this test.
    TGeoNamesSettings &geo = *GGeoNamesSettings;
    // The settings object binds the site's two checks.
    ASSERT_TRUE(geo.OnFetchPublicUrl && geo.OnTestServer);
    // With no stored address and the earlier check forgotten, GetServerUrl has to choose anew: it
    // asks the site, probes the address named there, and on failure probes the default.
    geo.PublicUrl.clear();
    geo.UseCommercial = false;
    geo.ResetServerCheck();
    geo.DefaultPublicUrl = fallback.Base();
    EXPECT_EQ(geo.GetServerUrl(), fallback.Base());
    EXPECT_TRUE(geo.IsServerAvailable());
    EXPECT_EQ(Site.CountOf("geonames_url"), 1);
    ASSERT_EQ(named.RequestCount(), 1u);
    EXPECT_EQ(named.Targets()[0], "/gtopo30?lat=47.01&lng=10.2");
    // Both GetServerUrl and IsServerAvailable have run by now, so one probe shows that they share
    // the result.
    EXPECT_EQ(fallback.CountOf("gtopo30"), 1);
    // Chosen once per run.
    (void)geo.GetServerUrl();
    EXPECT_EQ(Site.CountOf("geonames_url"), 1);
    geo.DefaultPublicUrl = GeoNamesDefaultPublicUrl;
    geo.PublicUrl.clear();
    geo.ResetServerCheck();
}

// Sends failing requests that carry passwords, tokens and account names, then searches the log
// file for them.
TEST_F(WebChecks, NoSecretReachesTheLog)
{
    const QString logName = Fixture.Dir.filePath("lodestamp.log");
    TVuskLogger logger(QFile::encodeName(logName));
    logger.SetDebugOutput({});
    logger.SetAllEnabled(true);
    logger.SetActive(true);
    TVuskLogger *const saved = GLogger;
    GLogger = &logger;
    // Puts the global logger back even when an assertion leaves the test early. The guard is
    // declared after logger and so runs before logger is destroyed.
    const auto restore = qScopeGuard([saved] { GLogger = saved; });

    // The site is its own proxy: every request below goes through it.
    S.ProxyFromIE = false;
    S.ProxyServer = "127.0.0.1";
    S.ProxyPort = Site.Port();
    S.ProxyPassword = "Pr0xyPassw0rd";
    Site.On("version", "", 404);
    Site.On("geonames_url", "", 500);
    bool newer = false;
    TDateTime date = 0;
    QString version;
    EXPECT_FALSE(S.CheckForNewVersion(false, newer, date, version));
    EXPECT_TRUE(S.FetchGeoNamesUrl().isEmpty());
    // No answer is set up for this path, so the probe fails and gets logged like the others.
    EXPECT_FALSE(S.TestElevationService(Site.Base() + "geo/"));
    // Failed requests with the sign-in of an account in the address.
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    S.PrepareHttp(*client);
    // Without the password on the client, its absence from the log would prove nothing.
    ASSERT_EQ(client->GetProxyPassword(), "Pr0xyPassw0rd");
    const QByteArray base = Site.Base();
    // Cuts off the scheme and puts it back with a user name and password in front of the host.
    const QByteArray withUser = "http://someone:Us3rPassw0rd@" + base.mid(int(strlen("http://")));
    const QByteArray urls[] = {
        base + "upload?auth_token=T0kenSecret&api_sig=S1gSecret&password=Acc0untPassw0rd",
        base + "photo?token=T0kenSecret&auth_user=UserSecret&auth_user_name=NameSecret&api_signature=S1gSecret",
        withUser + "private",
    };
    for (const QByteArray &url : urls)
        EXPECT_THROW((void)client->Get(url), EHttpStatusError) << url.constData();

    // Every request went out through the proxy, and each failure was logged.
    EXPECT_EQ(Site.CountOf("proxytest.dat"), 1);
    EXPECT_EQ(Site.CountOf("version"), 1);
    EXPECT_EQ(Site.CountOf("geonames_url"), 1);
    EXPECT_EQ(Site.CountOf("geo/gtopo30"), 1);
    EXPECT_EQ(Site.CountOf("upload") + Site.CountOf("photo") + Site.CountOf("private"), 3);
    for (const auto &request : Site.Recorded())
        EXPECT_TRUE(request.Proxied) << request.Target;
    QFile file(logName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // The paths are looked for first: an empty log would also pass the search for secrets below.
    for (const char *logged : {"/version", "/geonames_url", "/geo/gtopo30", "/upload", "/photo", "/private"})
        EXPECT_TRUE(log.contains(logged)) << logged << "\n" << log.constData();
    for (const char *secret : {"Pr0xyPassw0rd", "Us3rPassw0rd", "T0kenSecret", "S1gSecret", "Acc0untPassw0rd",
                               "UserSecret", "NameSecret", "someone"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.constData();
}

// An empty or blank setting, or an address on the product site itself, gives the default page.
// Other addresses and local paths are returned unchanged.
TEST_F(WebChecks, MapPage)
{
    const std::pair<QString, QString> cases[] = {
        {"", DefaultMapPage},
        {"   ", DefaultMapPage},
        {"HTTPS://LODESTAMP.ORG/map/old.html", DefaultMapPage},
        {"https://other.example/map.html", "https://other.example/map.html"},
        {"/home/me/my_map.html", "/home/me/my_map.html"},
    };
    // The third case depends on this value: its address matches only when upper and lower case are
    // treated alike.
    S.ProductSite = "https://lodestamp.org/";
    for (const auto &[file, page] : cases) {
        S.MapFile = file;
        EXPECT_EQ(S.GetMapPageUrl(), page) << file.toStdString();
    }
}
