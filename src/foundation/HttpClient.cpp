// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/HttpClient.h"

#include "foundation/VuskLogger.h"
#include "platform/OnDemandLibrary.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

THttpClient::~THttpClient() = default;

namespace {

// libcurl and the dozens of libraries it brings (TLS, Kerberos, LDAP ...)
// are loaded with the first transfer, not at every start of the program:
// resolving their symbols took a good part of the time to the first window.
struct TCurlApi {
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_perform) EasyPerform = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

TCurlApi LoadCurl()
{
    TCurlApi api = platform::OnDemandLibrary::LoadTable<TCurlApi>("libcurl.so.4", [](auto &library, TCurlApi &table) {
        return library.Resolve("curl_global_init", table.GlobalInit)
               && library.Resolve("curl_easy_init", table.EasyInit)
               && library.Resolve("curl_easy_cleanup", table.EasyCleanup)
               && library.Resolve("curl_easy_setopt", table.EasySetopt)
               && library.Resolve("curl_easy_getinfo", table.EasyGetinfo)
               && library.Resolve("curl_easy_perform", table.EasyPerform)
               && library.Resolve("curl_easy_strerror", table.EasyStrerror)
               && library.Resolve("curl_slist_append", table.SlistAppend)
               && library.Resolve("curl_slist_free_all", table.SlistFreeAll);
    });
    if (!api.Error.isEmpty())
        return api;
    // libcurl wants its global set-up once, before the first transfer.
    api.GlobalInit(CURL_GLOBAL_DEFAULT);
    return api;
}

// Loaded once, by whichever thread sends first.
const TCurlApi &Curl()
{
    static const TCurlApi api = LoadCurl();
    return api;
}

struct TTransfer {
    CURL *Curl = nullptr;
    QIODevice *Target = nullptr;
    qint64 MaxSize = 0;
    qint64 Written = 0;
    bool TooLarge = false;
    bool WriteFailed = false;
    QIODevice *Body = nullptr;
    qint64 BodySize = 0;
    qint64 BodyRead = 0;
    bool ReadFailed = false;
    bool KeepsRedirects = false; // redirects are followed by us, their bodies dropped
    const std::function<void(const THttpProgress &, bool &)> *OnProgress = nullptr;
    const std::atomic<bool> *Cancelled = nullptr;
};

// The body of an error reply is not the content asked for: it never reaches
// the target, so a stream holds nothing but a good reply.
size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<TTransfer *>(user);
    const size_t bytes = size * count;
    long status = 0;
    Curl().EasyGetinfo(transfer->Curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 || (transfer->KeepsRedirects && status >= 300))
        return bytes;
    if (transfer->MaxSize > 0 && qint64(bytes) > transfer->MaxSize - transfer->Written) {
        transfer->TooLarge = true;
        return 0; // makes curl end the transfer with a write error
    }
    if (transfer->Target->write(data, qint64(bytes)) != qint64(bytes)) {
        transfer->WriteFailed = true;
        return 0;
    }
    transfer->Written += qint64(bytes);
    return bytes;
}

// The body from its device, never more than the size announced: a device
// that yields less (a file that shrank since) fails the request instead of
// sending a short body the server would wait on.
size_t ReadBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<TTransfer *>(user);
    const qint64 wanted = std::min(qint64(size * count), transfer->BodySize - transfer->BodyRead);
    if (wanted <= 0)
        return 0;
    const qint64 read = transfer->Body->read(data, wanted);
    if (read <= 0) {
        transfer->ReadFailed = true;
        return CURL_READFUNC_ABORT;
    }
    transfer->BodyRead += read;
    return size_t(read);
}

// Curl rewinds the body when it must send it again (a redirect, an
// authentication round).
int SeekBody(void *user, curl_off_t offset, int origin)
{
    auto *transfer = static_cast<TTransfer *>(user);
    if (origin != SEEK_SET || offset < 0 || offset > transfer->BodySize || !transfer->Body->seek(qint64(offset)))
        return CURL_SEEKFUNC_CANTSEEK;
    transfer->BodyRead = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

int TransferProgress(void *user, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal, curl_off_t sent)
{
    auto *transfer = static_cast<TTransfer *>(user);
    if (transfer->Cancelled->load())
        return 1;
    bool abort = false;
    if (*transfer->OnProgress)
        (*transfer->OnProgress)({qint64(received), qint64(receiveTotal), qint64(sent), qint64(sendTotal)}, abort);
    return abort ? 1 : 0;
}

// The certificate bundle the environment names, empty for the system's.
QByteArray CertificateBundle()
{
    QByteArray bundle = qgetenv("CURL_CA_BUNDLE");
    if (bundle.isEmpty())
        bundle = qgetenv("SSL_CERT_FILE");
    return bundle;
}

void LogFailure(const THttpRequest &request, const QByteArray &message)
{
    LogWriteLine(lcError, QStringLiteral("HTTP %1 %2: %3")
                              .arg(QString::fromLatin1(request.Method),
                                   QString::fromLatin1(MaskSecretsInUrl(request.Url)), QString::fromUtf8(message)));
}

} // namespace

QByteArray THttpClient::SendForText(THttpRequest request)
{
    request.MaxReplySize = MaxTextReply;
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    Send(request, buffer);
    return body;
}

QByteArray THttpClient::Get(const QByteArray &url, bool carriesCredentials)
{
    THttpRequest request;
    request.Url = url;
    request.CarriesCredentials = carriesCredentials;
    return SendForText(std::move(request));
}

QByteArray THttpClient::Post(const QByteArray &url, QIODevice &body, const QByteArray &contentType,
                             bool carriesCredentials)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = url;
    request.BodyStream = &body;
    request.ContentType = contentType;
    request.CarriesCredentials = carriesCredentials;
    return SendForText(std::move(request));
}

void THttpClient::GetToStream(const QByteArray &url, QIODevice &target)
{
    THttpRequest request;
    request.Url = url;
    Send(request, target);
}

void HttpGetToStream(THttpClient &client, const QByteArray &url, QIODevice &stream)
{
    client.GetToStream(url, stream);
}

void TCurlHttpClient::Send(const THttpRequest &request, QIODevice &reply)
{
    const TCurlApi &api = Curl();
    if (!api.Error.isEmpty())
        throw EHttpConnectionError("The HTTP client could not be loaded: " + api.Error.toStdString());
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api.EasyInit(), api.EasyCleanup);
    if (!curl)
        throw EHttpConnectionError("The HTTP client could not be created.");
    CURL *c = curl.get();
    TTransfer transfer;
    transfer.Curl = c;
    transfer.Target = &reply;
    transfer.MaxSize = request.MaxReplySize;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_slist *headers = nullptr;
    for (const QByteArray &header : request.Headers)
        headers = api.SlistAppend(headers, header.constData());
    // A large body goes at once, without waiting for a "100 Continue" that
    // some servers and proxies never send.
    if (request.BodyStream)
        headers = api.SlistAppend(headers, "Expect:");
    if (!request.ContentType.isEmpty())
        headers = api.SlistAppend(headers, ("Content-Type: " + request.ContentType).constData());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers, api.SlistFreeAll);

    api.EasySetopt(c, CURLOPT_URL, request.Url.constData());
    api.EasySetopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    api.EasySetopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    api.EasySetopt(c, CURLOPT_WRITEDATA, &transfer);
    api.EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
    // Passwords and tokens never go in clear, nor to a host the request
    // was not meant for: such a request follows its redirects itself.
    const char *protocols = request.HttpsOnly || request.CarriesCredentials ? "https" : "http,https";
    api.EasySetopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    transfer.KeepsRedirects = request.CarriesCredentials;
    api.EasySetopt(c, CURLOPT_FOLLOWLOCATION, request.CarriesCredentials ? 0L : 1L);
    api.EasySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    const QByteArray caBundle = CertificateBundle();
    if (!caBundle.isEmpty())
        api.EasySetopt(c, CURLOPT_CAINFO, caBundle.constData());
    const QByteArray caFolder = qgetenv("SSL_CERT_DIR");
    if (!caFolder.isEmpty())
        api.EasySetopt(c, CURLOPT_CAPATH, caFolder.constData());
    api.EasySetopt(c, CURLOPT_MAXREDIRS, long(std::max(0, request.MaxRedirects)));
    api.EasySetopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (headers)
        api.EasySetopt(c, CURLOPT_HTTPHEADER, headers);
    if (request.Method == "POST" && request.BodyStream) {
        transfer.Body = request.BodyStream;
        transfer.BodySize = request.BodyStream->size();
        if (!transfer.Body->seek(0))
            throw EHttpError("The request body could not be read.");
        api.EasySetopt(c, CURLOPT_POST, 1L);
        api.EasySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.BodySize));
        api.EasySetopt(c, CURLOPT_READFUNCTION, &ReadBody);
        api.EasySetopt(c, CURLOPT_READDATA, &transfer);
        api.EasySetopt(c, CURLOPT_SEEKFUNCTION, &SeekBody);
        api.EasySetopt(c, CURLOPT_SEEKDATA, &transfer);
    } else if (request.Method == "POST") {
        api.EasySetopt(c, CURLOPT_POST, 1L);
        api.EasySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        api.EasySetopt(c, CURLOPT_POSTFIELDS, "");
    } else if (request.Method != "GET") {
        api.EasySetopt(c, CURLOPT_CUSTOMREQUEST, request.Method.constData());
    }
    {
        // The time-out bounds the whole request, so a server that trickles
        // bytes cannot hold the calling thread longer than configured. 0 (or
        // less) is the default, never "wait for ever".
        const long timeout = FReadTimeout > 0 ? long(FReadTimeout) : long(DefaultReadTimeout);
        api.EasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        if (request.MaxReplySize > 0 && !transfer.Body) {
            api.EasySetopt(c, CURLOPT_TIMEOUT_MS, timeout);
        } else {
            // A stream or an upload may be long: it ends when no byte moved
            // for that time.
            api.EasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            api.EasySetopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeout + 999) / 1000));
        }
    }
    // Without a proxy of our own none is used, not even one of the
    // environment: a proxy that failed its test must stay unused.
    api.EasySetopt(c, CURLOPT_PROXY, FProxyServer.constData());
    if (!FProxyServer.isEmpty()) {
        // Every address goes through the proxy the settings chose.
        api.EasySetopt(c, CURLOPT_NOPROXY, "");
        if (FProxyPort > 0)
            api.EasySetopt(c, CURLOPT_PROXYPORT, long(FProxyPort));
        if (!FProxyUser.isEmpty())
            api.EasySetopt(c, CURLOPT_PROXYUSERNAME, FProxyUser.constData());
        if (!FProxyPassword.isEmpty())
            api.EasySetopt(c, CURLOPT_PROXYPASSWORD, FProxyPassword.constData());
    }
    // Always watched, so that a cancel from another thread is seen.
    transfer.OnProgress = &OnProgress;
    transfer.Cancelled = &FCancelled;
    api.EasySetopt(c, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    api.EasySetopt(c, CURLOPT_XFERINFODATA, &transfer);
    api.EasySetopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = api.EasyPerform(c);
    if (transfer.ReadFailed) {
        LogFailure(request, "The request body could not be read.");
        throw EHttpError("The request body could not be read.");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw ECancelException();
    if (code == CURLE_UNSUPPORTED_PROTOCOL && request.CarriesCredentials) {
        const QByteArray message = "A password or token is sent over https only.";
        LogFailure(request, message);
        throw EHttpConnectionError(message.toStdString());
    }
    if (code != CURLE_OK) {
        const QByteArray message = transfer.TooLarge      ? QByteArray("The reply of the web server is too large.")
                                   : transfer.WriteFailed ? QByteArray("The reply could not be stored.")
                                                          : QByteArray(errorBuffer[0] ? errorBuffer
                                                                                      : api.EasyStrerror(code));
        LogFailure(request, message);
        throw EHttpConnectionError(message.toStdString());
    }
    long status = 0;
    api.EasyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        const QByteArray message = "HTTP/1.1 " + QByteArray::number(qlonglong(status)) + " error from the web server";
        LogFailure(request, message);
        throw EHttpStatusError(int(status), message.toStdString());
    }
    if (transfer.KeepsRedirects && status >= 300) {
        const char *location = nullptr;
        api.EasyGetinfo(c, CURLINFO_REDIRECT_URL, &location);
        const QUrl from(QString::fromUtf8(request.Url));
        const QUrl to(QString::fromUtf8(location ? location : ""));
        const bool sameHost = to.isValid() && to.scheme() == QLatin1String("https")
            && to.host().compare(from.host(), Qt::CaseInsensitive) == 0 && to.port(443) == from.port(443);
        if (!sameHost || request.MaxRedirects <= 0) {
            const QByteArray message = sameHost ? QByteArray("Too many redirects.")
                                                : QByteArray("The web server sent the request to another host; "
                                                             "a request with a password or token does not follow.");
            LogFailure(request, message);
            throw EHttpConnectionError(message.toStdString());
        }
        THttpRequest next = request;
        next.Url = to.toEncoded();
        next.MaxRedirects = request.MaxRedirects - 1;
        // As browsers do: 303, and 301 or 302 after a POST, fetch the new address.
        if (status == 303 || ((status == 301 || status == 302) && request.Method == "POST")) {
            next.Method = "GET";
            next.BodyStream = nullptr;
            next.ContentType.clear();
        }
        curl.reset();
        Send(next, reply);
    }
}

std::unique_ptr<THttpClient> CreateHttpClient()
{
    return std::make_unique<TCurlHttpClient>();
}

QByteArray MaskSecretsInUrl(const QByteArray &url)
{
    static const QRegularExpression secret(QStringLiteral("([?&](?:token|password|auth_token|api_signature|api_sig|auth_user|auth_user_name)=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@]*@"));
    return QString::fromLatin1(url)
        .replace(userInfo, QStringLiteral("\\1***@"))
        .replace(secret, QStringLiteral("\\1***"))
        .toLatin1();
}
