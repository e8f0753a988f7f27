// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpClient.h"

#include "foundation/VuskLogger.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <mutex>

// Fetches documents by blocking HTTP GET through libcurl and hands out the client objects that do
// it. CreateHttpClient asks the installed factory, or makes a TCurlHttpClient when none is set.
// Get then builds a new curl handle for each call, collects the reply through AppendBody, and
// turns failed transfers and error statuses into a log line plus an EHttpError. The factory is
// shared state guarded by FactoryLock.
THttpClient::~THttpClient() = default;

namespace {

// Replies of the service are small documents; anything far larger is not
// one of them and must not fill memory.
constexpr size_t MaxBodySize = 16 * 1024 * 1024;

struct TBody {
    QByteArray Data;
    bool TooLarge = false;
};

// libcurl calls this for each chunk of the reply. The room left is taken from a clamped size, so
// the subtraction cannot wrap: with 16777000 bytes held, 216 more fit, while 217 set TooLarge,
// which later tells Get why the transfer ended.
size_t AppendBody(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<TBody *>(user);
    const size_t bytes = size * count;
    if (bytes > MaxBodySize - std::min(MaxBodySize, size_t(body->Data.size()))) {
        body->TooLarge = true;
        return 0; // makes curl end the transfer with a write error
    }
    body->Data.append(data, qsizetype(bytes));
    return bytes;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex FactoryLock;
THttpClientFactory Factory;

} // namespace

QByteArray TCurlHttpClient::Get(const QByteArray &url)
{
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw EHttpError("The HTTP client could not be created.");
    TBody body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // Time-outs then work without signals, which matters when several threads use libcurl.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    {
        // The time-out bounds the whole request, so a server that trickles
        // bytes cannot hold the UI thread longer than configured. 0 (or less)
        // is the default, never "wait for ever".
        const long timeout = FReadTimeout > 0 ? long(FReadTimeout) : long(DefaultReadTimeout);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    }
    if (!FProxyServer.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, FProxyServer.constData());
        // Port 0 leaves the choice to libcurl or to a port given in the server text.
        if (FProxyPort > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, long(FProxyPort));
        if (!FProxyUser.isEmpty())
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, FProxyUser.constData());
        if (!FProxyPassword.isEmpty())
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, FProxyPassword.constData());
    }

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        // curl knows an oversized reply only as a write error, so TooLarge picks the clearer
        // message. An empty errorBuffer falls back to the general text for the code.
        QByteArray message = body.TooLarge ? QByteArray("The reply of the web server is too large.")
                                           : QByteArray(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        LogWriteLine(lcError, QStringLiteral("HTTP GET %1: %2")
                                  .arg(QString::fromLatin1(MaskSecretsInUrl(url)), QString::fromUtf8(message)));
        throw EHttpError(message.toStdString());
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl counts a 404 as a completed transfer, so the status needs its own check.
    if (status >= 400) {
        const QByteArray message = "HTTP/1.1 " + QByteArray::number(qlonglong(status)) + " error from the web server";
        LogWriteLine(lcError, QStringLiteral("HTTP GET %1: %2")
                                  .arg(QString::fromLatin1(MaskSecretsInUrl(url)), QString::fromLatin1(message)));
        throw EHttpError(message.toStdString());
    }
    return body.Data;
}

THttpClientFactory SetHttpClientFactory(THttpClientFactory factory)
{
    std::lock_guard lock(FactoryLock);
    // After the swap the parameter holds the previous factory, which goes back to the caller.
    std::swap(Factory, factory);
    return factory;
}

std::unique_ptr<THttpClient> CreateHttpClient()
{
    {
        std::lock_guard lock(FactoryLock);
        // The factory runs with FactoryLock held, so it must not call CreateHttpClient or
        // SetHttpClientFactory itself.
        if (Factory)
            return Factory();
    }
    return std::make_unique<TCurlHttpClient>();
}

QByteArray MaskSecretsInUrl(const QByteArray &url)
{
    // Group 1 keeps the separator and the name; the value up to the next "&" or "#" is replaced,
    // so "?id=7&Token=abc#x" becomes "?id=7&Token=***#x".
    static const QRegularExpression secret(QStringLiteral("([?&](?:token|password)=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    return QString::fromLatin1(url).replace(secret, QStringLiteral("\\1***")).toLatin1();
}
