// SPDX-License-Identifier: GPL-3.0-or-later
// How the program reaches the web: the proxy (tested once per server and
// port), the preparation of every HTTP client, and the small requests to the
// product's web site.
#include "settings/Settings.h"

#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "foundation/VuskLogger.h"
#include "geodata/CommaText.h"
#include "settings/LanguagePacks.h"

#include <QBuffer>
#include <QUrl>

namespace {

// The proxy test and the elevation test wait this long at most, and never
// longer than the configured time-out.
constexpr int TestTimeout = 5000;

int Timeout(int configured, int cap = 0)
{
    const int value = configured > 0 ? configured : THttpClient::DefaultReadTimeout;
    return cap > 0 ? std::min(value, cap) : value;
}

QByteArray WithSlash(const QString &url)
{
    return AddTrailingSlash(url.trimmed().toUtf8());
}

// An address the program may ask: http or https with a host, nothing that
// could end or extend the request line.
bool IsWebAddress(const QByteArray &text)
{
    for (const char c : text)
        if (uchar(c) <= 32 || uchar(c) >= 127)
            return false;
    const QUrl url(QString::fromLatin1(text), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

// The site's texts are shown as they stand: one line of printable text.
QString PlainLine(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes).trimmed();
    if (const qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0)
        text.truncate(end);
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text.trimmed().left(200);
}

enum class TDateText { None, Date, Impossible };

// "dd.mm.yyyy": day, month and the rest as year; a part that is no number
// means no date, three numbers that name no day are an error.
TDateText ReadReleaseDate(const QByteArray &text, TDateTime &date)
{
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

} // namespace

void TSettings::GetProxy(QString &server, int &port, QString &password)
{
    QString candidateServer = ProxyFromIE ? SystemProxyServer : ProxyServer;
    const int candidatePort = ProxyFromIE ? SystemProxyPort : ProxyPort;
    const QString candidatePassword = ProxyFromIE ? QString() : ProxyPassword;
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
        client->SetProxy(candidateServer.toUtf8(), candidatePort, {}, candidatePassword.toUtf8());
        client->SetReadTimeout(Timeout(InternetTimeout, TestTimeout));
        try {
            (void)client->Get(WithSlash(ProductSite) + "proxytest.dat");
            ProxyTestPassed = true;
        } catch (const EHttpError &) {
            ProxyTestPassed = false;
        }
    }
    if (!ProxyTestPassed)
        return;
    server = candidateServer;
    port = candidatePort;
    password = candidatePassword;
}

void TSettings::PrepareHttp(THttpClient &client)
{
    QString server;
    int port = 0;
    QString password;
    GetProxy(server, port, password);
    client.SetProxy(server.toUtf8(), port, {}, password.toUtf8());
}

bool TSettings::CheckForNewVersion(bool beta, bool &newer, TDateTime &releaseDate, QString &version)
{
    newer = false;
    releaseDate = 0;
    version.clear();
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    PrepareHttp(*client);
    client->SetReadTimeout(Timeout(InternetTimeout));
    const QByteArray name = beta ? "version_beta" : GEdition == 1 ? "version_wuro" : "version";
    try {
        const QByteArray site = WithSlash(ProductSite);
        version = PlainLine(client->Get(site + name));
        const QByteArray dateText = client->Get(site + name + "_release_date");
        TDateTime date = 0;
        switch (ReadReleaseDate(dateText, date)) {
        case TDateText::Date:
            releaseDate = date;
            break;
        case TDateText::None:
            break;
        case TDateText::Impossible:
            LogWriteLine(lcError, QStringLiteral("Release date \"%1\" is no date").arg(PlainLine(dateText)));
            return false;
        }
    } catch (const EHttpError &) {
        return false;
    }
    newer = IsNewerThanProgramVersion(version.toLatin1());
    return true;
}

bool TSettings::GetUpdatedLanguages(std::vector<std::unique_ptr<TLanguage>> &list)
{
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    PrepareHttp(*client);
    client->SetReadTimeout(Timeout(InternetTimeout));
    const QByteArray site = WithSlash(ProductSite);
    QByteArray versions;
    try {
        versions = client->Get(site + "languages/versions");
    } catch (const EHttpError &) {
        return false;
    }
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
        if (ReadReleaseDate(items[3], date) == TDateText::Impossible)
            return false;
        const int installed = Languages ? Languages->IndexOfCode(code) : -1;
        const bool isNew = installed < 0;
        if (!isNew && CompareVersionText(Languages->GetItem(installed)->Version, version) != -1)
            continue;
        try {
            QByteArray bytes;
            QBuffer stream(&bytes);
            stream.open(QIODevice::WriteOnly);
            HttpGetToStream(*client, site + "languages/" + EscapeUrlOrHtml(QString::fromLatin1(code), true, false) +
                                         ".bmp",
                            stream);
            QImage picture;
            if (picture.loadFromData(bytes, "BMP"))
                flag = picture;
        } catch (const EHttpError &) {
            // The flag stays the one before.
        }
        list.push_back(std::make_unique<TLanguage>(isNew, version, PlainLine(items[1]), code, date, flag));
    }
    return true;
}

QByteArray TSettings::FetchGeoNamesUrl()
{
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    PrepareHttp(*client);
    client->SetReadTimeout(Timeout(InternetTimeout));
    try {
        const QByteArray url = client->Get(WithSlash(ProductSite) + "geonames_url").trimmed();
        if (IsWebAddress(url))
            return url;
        LogWriteLine(lcError, QStringLiteral("The site names no web address for GeoNames"));
    } catch (const EHttpError &) {
    }
    return {};
}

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
    const QString site = QString::fromUtf8(WithSlash(ProductSite)).toLower();
    if (page.isEmpty() || (!site.isEmpty() && page.toLower().startsWith(site)))
        return QString::fromLatin1(DefaultMapPage);
    return MapFile;
}
