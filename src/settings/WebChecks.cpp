// SPDX-License-Identifier: GPL-3.0-or-later
// How the program reaches the web: the proxy (tested once per server and
// port), the preparation of every HTTP client, and the small requests to the
// product's web site.
#include "settings/WebChecks.h"

#include "settings/Settings.h"

#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "foundation/VuskLogger.h"
#include "geodata/CommaText.h"
#include "settings/LanguagePacks.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

namespace {

// The proxy test and the elevation test wait this long at most, and never
// longer than the configured time-out.
constexpr int TestTimeout = 5000;

// A configured value of zero or less means the client's default, and a cap of 0 means no cap. With
// a cap of 5000, 8000 becomes 5000 and 3000 stays.
int Timeout(int configured, int cap = 0)
{
    const int value = configured > 0 ? configured : THttpClient::DefaultReadTimeout;
    return cap > 0 ? std::min(value, cap) : value;
}

// Callers append file names directly to the result.
QByteArray WithSlash(const QString &url)
{
    return AddTrailingSlash(url.trimmed().toUtf8());
}

// An address the program may ask: http or https with a host, nothing that
// could end or extend the request line.
bool IsWebAddress(const QByteArray &text)
{
    // Only bytes 33 to 126 pass, which shuts out spaces, line breaks and control characters and
    // makes the Latin-1 conversion below exact.
    for (const char c : text)
        if (uchar(c) <= 32 || uchar(c) >= 127)
            return false;
    const QUrl url(QString::fromLatin1(text), QUrl::StrictMode);
    // An address with a user name or password before the host is refused as well.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

// The site's texts are shown as they stand: one line of printable text.
QString PlainLine(const QByteArray &bytes)
{
    // Trimming comes first so that a leading line break does not leave an empty first line. The
    // bytes of "\n 1.2\r\nmore" become "1.2": the cut leaves "1.2\r", and the control character
    // goes next.
    QString text = QString::fromUtf8(bytes).trimmed();
    if (const qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0)
        text.truncate(end);
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text.trimmed().left(200);
}

// The callers go on without a date on None, but give up the whole check on Impossible.
enum class TDateText { None, Date, Impossible };

// "dd.mm.yyyy": day, month and the rest as year; a part that is no number
// means no date, three numbers that name no day are an error.
TDateText ReadReleaseDate(const QByteArray &text, TDateTime &date)
{
    // "5.3.2021" gives 5, 3 and 2021. "31.2.2021" has three numbers but names no day, so it is
    // Impossible. The third part is all that remains, so "1.2.2021.5" ends in "2021.5", which is
    // no number, and gives None.
    QByteArray rest = text.trimmed();
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        QByteArray part;
        if (i < 2)
            CutNextToken(rest, '.', false, part);
        else
            part = rest;
        bool ok = false;
        parts[i] = part.toInt(&ok);
        if (!ok)
            parts[i] = -1;
    }
    if (parts[0] < 0 || parts[1] < 0 || parts[2] < 0)
        return TDateText::None;
    return platform::TryEncodeDate(parts[2], parts[1], parts[0], date) ? TDateText::Date : TDateText::Impossible;
}

// Fetches the site's test file through the client's proxy: true when it came.
bool ProxyAnswers(THttpClient &client, const QByteArray &site)
{
    // Only the arrival counts; the content is dropped. A cancelled request is treated like a
    // failed one.
    try {
        (void)client.Get(site + "proxytest.dat");
        return true;
    } catch (const EHttpError &) {
        return false;
    } catch (const ECancelException &) {
        return false;
    }
}

} // namespace

// Gives the proxy to use, or an empty server for a direct connection. The first call for a server
// and port makes a request and waits for it; later calls use the remembered result, a failure
// included, until either of the two changes.
void TSettings::GetProxy(QString &server, int &port, QString &password)
{
    QString candidateServer = ProxyFromIE ? SystemProxyServer : ProxyServer;
    const int candidatePort = ProxyFromIE ? SystemProxyPort : ProxyPort;
    // The stored password belongs to the proxy entered by hand and is not sent to the system's.
    const QString candidatePassword = ProxyFromIE ? QString() : ProxyPassword;
    // The outputs are emptied before the early returns, so no proxy and a failed test both leave a
    // direct connection.
    server.clear();
    port = 0;
    password.clear();
    // No proxy asks nothing.
    if (candidateServer.trimmed().isEmpty())
        return;
    if (candidateServer != TestedProxyServer || candidatePort != TestedProxyPort) {
        TestedProxyServer = candidateServer;
        TestedProxyPort = candidatePort;
        const std::unique_ptr<THttpClient> client = CreateHttpClient();
        // The candidate is set directly, because PrepareHttp would call back into this method.
        client->SetProxy(candidateServer.toUtf8(), candidatePort, {}, candidatePassword.toUtf8());
        client->SetReadTimeout(Timeout(InternetTimeout, TestTimeout));
        ProxyTestPassed = ProxyAnswers(*client, WithSlash(ProductSite));
    }
    if (!ProxyTestPassed)
        return;
    server = candidateServer;
    port = candidatePort;
    password = candidatePassword;
}

// May itself send the proxy test first, so the call can take as long as a request. A proxy that
// failed its test is replaced by an empty one, which makes the client connect directly.
void TSettings::PrepareHttp(THttpClient &client)
{
    QString server;
    int port = 0;
    QString password;
    GetProxy(server, port, password);
    client.SetProxy(server.toUtf8(), port, {}, password.toUtf8());
}

// Runs the check on the calling thread and waits for it. The outputs are written on failure too;
// the version can then be filled already, since it is fetched before the date.
bool TSettings::CheckForNewVersion(bool beta, bool &newer, TDateTime &releaseDate, QString &version)
{
    TWebSiteCheck check(*this);
    TVersionAnswer answer;
    const bool ok = check.CheckForNewVersion(beta, answer);
    // Hands the test result back so that GetProxy need not repeat the request for the same server
    // and port.
    check.StoreProxyTest(*this);
    newer = answer.Newer;
    releaseDate = answer.ReleaseDate;
    version = answer.Version;
    return ok;
}

// Languages gathered before a failure are still appended, so the list can grow even when the
// result is false.
bool TSettings::GetUpdatedLanguages(std::vector<std::unique_ptr<TLanguage>> &list)
{
    TWebSiteCheck check(*this);
    std::vector<TOfferedLanguage> offered;
    const bool ok = check.GetUpdatedLanguages(offered);
    check.StoreProxyTest(*this);
    AppendOfferedLanguages(offered, list);
    return ok;
}

// Adds to what the list already holds; the list owns the new objects.
void AppendOfferedLanguages(const std::vector<TOfferedLanguage> &offered, std::vector<std::unique_ptr<TLanguage>> &list)
{
    for (const TOfferedLanguage &language : offered)
        list.push_back(std::make_unique<TLanguage>(language.IsNew, language.Version, language.Name, language.Code,
                                                   language.Date, language.Flag));
}

// --- Checks off the UI thread ------------------------------------------------------

TWebSiteCheck::TWebSiteCheck(const TSettings &settings)
    : FSite(WithSlash(settings.ProductSite)), FTimeout(Timeout(settings.InternetTimeout)), FEdition(GEdition)
{
    // The choice of TSettings::GetProxy, without its request.
    const QString server = settings.ProxyFromIE ? settings.SystemProxyServer : settings.ProxyServer;
    // Without a proxy the server name stays empty, which NewClient takes as a direct connection.
    if (!server.trimmed().isEmpty()) {
        FProxyServer = server;
        FProxyPort = settings.ProxyFromIE ? settings.SystemProxyPort : settings.ProxyPort;
        FProxyPassword = settings.ProxyFromIE ? QString() : settings.ProxyPassword;
        // The earlier result taken over below counts only if it was for this same server and port;
        // otherwise NewClient tests again before using it.
        FProxyToTest = FProxyServer != settings.TestedProxyServer || FProxyPort != settings.TestedProxyPort;
        FProxyPassed = settings.ProxyTestPassed;
    }
    // Codes and versions are copied so that the requests can run on another thread without
    // touching the settings or their languages.
    if (settings.Languages)
        for (int i = 0; i < settings.Languages->GetCount(); ++i)
            if (const TLanguage *language = settings.Languages->GetItem(i))
                FInstalled.emplace_back(language->Code, language->Version);
}

// May be called from another thread during a request. The flag stays set, so clients made later
// are cancelled as well, and the lock keeps Release from destroying the client in the middle of
// the call.
void TWebSiteCheck::Cancel()
{
    std::lock_guard guard(FLock);
    FCancelled = true;
    if (FClient)
        FClient->Cancel();
}

std::unique_ptr<THttpClient> TWebSiteCheck::NewClient()
{
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    {
        // The client is registered before the proxy test so that Cancel reaches that request too.
        // A Cancel that came earlier found no client, so it is passed on here.
        std::lock_guard guard(FLock);
        FClient = client.get();
        if (FCancelled)
            client->Cancel();
    }
    if (FProxyToTest && !FProxyTested) {
        // Each check object tests its proxy at most once, whatever the outcome.
        FProxyTested = true;
        client->SetProxy(FProxyServer.toUtf8(), FProxyPort, {}, FProxyPassword.toUtf8());
        client->SetReadTimeout(std::min(FTimeout, TestTimeout));
        FProxyPassed = ProxyAnswers(*client, FSite);
    }
    // After a failed test the client still holds the tested proxy, so the direct connection has to
    // be set expressly.
    if (!FProxyServer.isEmpty() && FProxyPassed)
        client->SetProxy(FProxyServer.toUtf8(), FProxyPort, {}, FProxyPassword.toUtf8());
    else
        client->SetProxy({}, 0, {}, {});
    // Replaces the shorter time-out the test may have left.
    client->SetReadTimeout(FTimeout);
    return client;
}

void TWebSiteCheck::Release(std::unique_ptr<THttpClient> &client)
{
    std::lock_guard guard(FLock);
    // Another client may have been registered since; its pointer must stay.
    if (FClient == client.get())
        FClient = nullptr;
    // Destroyed while the lock is held, so that Cancel never calls into a client that is gone.
    client.reset();
}

void TWebSiteCheck::Request(int timeout, const std::function<void(THttpClient &client)> &request)
{
    std::unique_ptr<THttpClient> client = NewClient();
    // Releases the client on every way out, an exception from the request included; the exception
    // itself goes on to the caller.
    const auto release = qScopeGuard([&] { Release(client); });
    client->SetReadTimeout(timeout);
    request(*client);
}

// Server, port and result are written together, since GetProxy trusts the result only for the
// server and port stored with it. If no test ran, the settings keep what they had.
void TWebSiteCheck::StoreProxyTest(TSettings &settings) const
{
    if (!FProxyTested)
        return;
    settings.TestedProxyServer = FProxyServer;
    settings.TestedProxyPort = FProxyPort;
    settings.ProxyTestPassed = FProxyPassed;
}

bool TWebSiteCheck::CheckForNewVersion(bool beta, TVersionAnswer &answer)
{
    answer = {};
    std::unique_ptr<THttpClient> client = NewClient();
    const auto release = qScopeGuard([&] { Release(client); });
    // Beta goes before the edition. The name serves twice: for a beta the requests are
    // "version_beta" and "version_beta_release_date".
    const QByteArray name = beta ? "version_beta" : FEdition == 1 ? "version_wuro" : "version";
    try {
        answer.Version = PlainLine(client->Get(FSite + name));
        const QByteArray dateText = client->Get(FSite + name + "_release_date");
        TDateTime date = 0;
        switch (ReadReleaseDate(dateText, date)) {
        case TDateText::Date:
            answer.ReleaseDate = date;
            break;
        // A missing or unreadable date is no failure; the version counts without it.
        case TDateText::None:
            break;
        case TDateText::Impossible:
            LogWriteLine(lcError, QStringLiteral("Release date \"%1\" is no date").arg(PlainLine(dateText)));
            return false;
        }
    } catch (const EHttpError &) {
        return false;
    } catch (const ECancelException &) {
        return false;
    }
    // Reached only when both answers came, so a failed check never reports a newer version.
    answer.Newer = IsNewerThanProgramVersion(answer.Version.toLatin1());
    return true;
}

// Each line holds code, name, version and date. Languages not installed and those with an older
// installed version are added to the list; what was added before a failure stays in it.
bool TWebSiteCheck::GetUpdatedLanguages(std::vector<TOfferedLanguage> &list)
{
    std::unique_ptr<THttpClient> client = NewClient();
    const auto release = qScopeGuard([&] { Release(client); });
    QByteArray versions;
    try {
        versions = client->Get(FSite + "languages/versions");
    } catch (const EHttpError &) {
        return false;
    } catch (const ECancelException &) {
        return false;
    }
    // Declared outside the loop because a language whose picture does not load takes the flag of
    // the one before; it is null until a first picture loads.
    QImage flag;
    for (const QByteArrayView line : SplitByteLines(versions)) {
        const QList<QByteArray> items = SplitCommaText(line);
        if (items.size() != 4)
            continue;
        const QByteArray &code = items[0];
        const QByteArray &version = items[2];
        // The code names a file of the site and, once installed, a folder.
        if (!IsLanguagePackCode(code))
            continue;
        TDateTime date = 0;
        // One impossible date ends the whole check, whereas a line with a wrong item count or code
        // is merely skipped.
        if (ReadReleaseDate(items[3], date) == TDateText::Impossible)
            return false;
        const auto installed = std::find_if(FInstalled.begin(), FInstalled.end(), [&](const auto &entry) {
            // Codes are compared without regard to case, so a different spelling does not make an
            // installed language look new.
            return qstricmp(entry.first.constData(), code.constData()) == 0;
        });
        const bool isNew = installed == FInstalled.end();
        if (!isNew && CompareVersionText(installed->second, version) != -1)
            continue;
        try {
            QByteArray bytes;
            QBuffer stream(&bytes);
            stream.open(QIODevice::WriteOnly);
            HttpGetToStream(*client, FSite + "languages/" + EscapeUrlOrHtml(QString::fromLatin1(code), true, false) +
                                         ".bmp",
                            stream);
            QImage picture;
            // Bytes that are no readable bitmap leave the earlier flag in place, just as a failed
            // request does.
            if (picture.loadFromData(bytes, "BMP"))
                flag = picture;
        } catch (const ECancelException &) {
            // Cancelling stops the whole check, while a picture that cannot be fetched costs only
            // the picture.
            return false;
        } catch (const EHttpError &) {
            // The flag stays the one before.
        }
        list.push_back({isNew, version, PlainLine(items[1]), code, date, flag});
    }
    return true;
}

// An empty result means that the request failed or the answer was no web address.
QByteArray TSettings::FetchGeoNamesUrl()
{
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    PrepareHttp(*client);
    client->SetReadTimeout(Timeout(InternetTimeout));
    try {
        // Trimmed first, because a line break at the end of the answer would fail the address
        // check.
        const QByteArray url = client->Get(WithSlash(ProductSite) + "geonames_url").trimmed();
        if (IsWebAddress(url))
            return url;
        LogWriteLine(lcError, QStringLiteral("The site names no web address for GeoNames"));
    } catch (const EHttpError &) {
    }
    return {};
}

// The request is the base followed directly by the file name, so the base must bring its own final
// slash. As in the proxy test, an answer of any content is enough.
bool TSettings::TestElevationService(const QByteArray &baseUrl)
{
    if (!IsWebAddress(baseUrl))
        return false;
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    PrepareHttp(*client);
    client->SetReadTimeout(Timeout(InternetTimeout, TestTimeout));
    try {
        (void)client->Get(baseUrl + "gtopo30?lat=47.01&lng=10.2");
        return true;
    } catch (const EHttpError &) {
        return false;
    }
}

QString TSettings::GetMapPageUrl() const
{
    const QString page = MapFile.trimmed();
    // Both sides are lowered, so the spelling of the site's address does not matter. The final
    // slash keeps a longer host name that merely begins like the site's from matching.
    const QString site = QString::fromUtf8(WithSlash(ProductSite)).toLower();
    // An empty site has to be ruled out first, since every text starts with the empty one and each
    // page would give way to the default.
    if (page.isEmpty() || (!site.isEmpty() && page.toLower().startsWith(site)))
        return QString::fromLatin1(DefaultMapPage);
    return MapFile;
}
