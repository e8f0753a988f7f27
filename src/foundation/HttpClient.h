// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one HTTP client of the program: synchronous requests on the calling
// thread through libcurl. Every web request (look-ups, the product site, the
// ExifTool release feed) goes through it, so time-outs, proxies, errors and
// the masking of secrets in logs are decided here once.
//
// A request is a THttpRequest sent by Send into a device; Get, Post and
// GetToStream are its common forms. Whoever needs more of a request adds it
// to THttpRequest and to the progress check of the transfer, where aborts are
// decided.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;

// Every failure of a request. Its message is for the user and holds no
// secret of the address.
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server could not be reached or the transfer broke off: name look-up,
// connection, time-out, a reply larger than allowed, a write to the target.
class EHttpConnectionError : public EHttpError {
public:
    using EHttpError::EHttpError;
};

// The server answered with a status of 400 or above.
class EHttpStatusError : public EHttpError {
public:
    EHttpStatusError(int status, const std::string &message) : EHttpError(message), FStatus(status) {}
    [[nodiscard]] int Status() const { return FStatus; }

private:
    int FStatus;
};

// Work the user stopped. Not an EHttpError: a cancel is no failure to report.
class ECancelException : public std::runtime_error {
public:
    ECancelException() : std::runtime_error("Cancelled") {}
};

struct THttpRequest {
    QByteArray Method = "GET";
    QByteArray Url;
    QByteArray ContentType; // of the body; empty: none sent
    // The body of a POST, read from this device: from
    // position 0 for size() bytes, as the transfer asks for them, so a file
    // in the body need not be held in memory. A read that fails or ends early
    // fails the request with EHttpError. The device stays open and unchanged
    // (but for its position) until Send returns.
    QIODevice *BodyStream = nullptr;
    QList<QByteArray> Headers; // "Name: value"
    // Bytes of the reply beyond this raise EHttpConnectionError; 0: no limit.
    qint64 MaxReplySize = 0;
    // Refuses any address, redirects included, that is not https, for
    // downloads whose content is installed.
    bool HttpsOnly = false;
    // The request carries a password or token (in its address, headers or
    // body): it goes over https only, and a redirect is followed only on the
    // same host; one to another host fails with EHttpConnectionError.
    bool CarriesCredentials = false;
    // Redirects followed at most.
    int MaxRedirects = 5;
};

struct THttpProgress {
    qint64 Received = 0;
    qint64 ReceiveTotal = 0; // 0 while unknown
    qint64 Sent = 0;
    qint64 SendTotal = 0;
};

class THttpClient {
public:
    // Milliseconds for a whole request unless set otherwise (0 means this too).
    static constexpr int DefaultReadTimeout = 3000;
    // What Get and Post keep in memory at most.
    static constexpr qint64 MaxTextReply = 16 * 1024 * 1024;

    virtual ~THttpClient();

    // Sends the request and writes the reply's body into the device (open
    // for writing). Raises EHttpConnectionError, EHttpStatusError, or
    // ECancelException when the progress handler aborted.
    virtual void Send(const THttpRequest &request, QIODevice &reply) = 0;

    // The body of a successful reply.
    QByteArray Get(const QByteArray &url, bool carriesCredentials = false);
    // The body is read from a device (THttpRequest::BodyStream).
    QByteArray Post(const QByteArray &url, QIODevice &body, const QByteArray &contentType,
                    bool carriesCredentials = false);
    // The body of the reply goes into the device as it arrives, without a
    // size limit.
    void GetToStream(const QByteArray &url, QIODevice &target);

    void SetReadTimeout(int milliseconds) { FReadTimeout = milliseconds; }
    [[nodiscard]] int GetReadTimeout() const { return FReadTimeout; }
    // An empty server means no proxy, also none from the environment. The
    // port of the server is its own; the port of a request comes from its
    // address.
    void SetProxy(const QByteArray &server, int port, const QByteArray &user, const QByteArray &password)
    {
        FProxyServer = server;
        FProxyPort = port;
        FProxyUser = user;
        FProxyPassword = password;
    }
    [[nodiscard]] const QByteArray &GetProxyServer() const { return FProxyServer; }
    [[nodiscard]] int GetProxyPort() const { return FProxyPort; }
    [[nodiscard]] const QByteArray &GetProxyUser() const { return FProxyUser; }
    [[nodiscard]] const QByteArray &GetProxyPassword() const { return FProxyPassword; }

    // Called while a transfer runs; setting abort ends it with ECancelException.
    std::function<void(const THttpProgress &progress, bool &abort)> OnProgress;

    // Safe from any thread, as the stop of a worker that sits in a request:
    // the transfer under way, and each one started until ClearCancel, ends
    // with ECancelException at its next progress check (at least once a
    // second while it waits for the server).
    void Cancel() { FCancelled.store(true); }
    void ClearCancel() { FCancelled.store(false); }
    [[nodiscard]] bool IsCancelled() const { return FCancelled.load(); }

protected:
    // The reply's body, at most MaxTextReply bytes of it.
    QByteArray SendForText(THttpRequest request);

    int FReadTimeout = DefaultReadTimeout;
    QByteArray FProxyServer;
    int FProxyPort = 0;
    QByteArray FProxyUser;
    QByteArray FProxyPassword;
    std::atomic<bool> FCancelled{false};
};

// HTTPS servers are checked against the system's certificates, or against
// the bundle named by CURL_CA_BUNDLE or SSL_CERT_FILE (and the folder of
// SSL_CERT_DIR) as with the curl program, for a company's own authority.
class TCurlHttpClient : public THttpClient {
public:
    void Send(const THttpRequest &request, QIODevice &reply) override;
};

// The body of the address written into the stream; the client's errors.
void HttpGetToStream(THttpClient &client, const QByteArray &url, QIODevice &stream);

// A new client of the program, without proxy and with the default time-out;
// the settings prepare it (TSettings::PrepareHttp).
[[nodiscard]] std::unique_ptr<THttpClient> CreateHttpClient();

// The address with the values of "token", "password", "auth_token",
// "api_signature", "api_sig", "auth_user" and "auth_user_name" (the whole
// sign-in of the photo-community services) and the user information before
// the host replaced by "***", for logs and messages.
[[nodiscard]] QByteArray MaskSecretsInUrl(const QByteArray &url);
