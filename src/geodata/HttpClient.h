// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small synchronous HTTP GET client for the web-service look-ups. The
// interface lets tests count or refuse requests; the program uses libcurl.
#include <QByteArray>

#include <functional>
#include <memory>
#include <stdexcept>

class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THttpClient {
public:
    // Milliseconds for a whole request unless set otherwise (0 means this too).
    static constexpr int DefaultReadTimeout = 3000;

    virtual ~THttpClient();

    // The body of a successful reply. Transport errors, time-outs and HTTP
    // statuses of 400 and above raise EHttpError with a message for the user.
    virtual QByteArray Get(const QByteArray &url) = 0;

    void SetReadTimeout(int milliseconds) { FReadTimeout = milliseconds; }
    [[nodiscard]] int GetReadTimeout() const { return FReadTimeout; }
    // An empty server means no proxy of our own.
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

protected:
    int FReadTimeout = DefaultReadTimeout;
    QByteArray FProxyServer;
    int FProxyPort = 0;
    QByteArray FProxyUser;
    QByteArray FProxyPassword;
};

class TCurlHttpClient : public THttpClient {
public:
    QByteArray Get(const QByteArray &url) override;
};

// Makes the clients of the look-ups; a test installs its own and gets the
// previous one back. Null restores libcurl.
using THttpClientFactory = std::function<std::unique_ptr<THttpClient>()>;
THttpClientFactory SetHttpClientFactory(THttpClientFactory factory);
[[nodiscard]] std::unique_ptr<THttpClient> CreateHttpClient();

// The address with the values of "token" and "password" replaced by "***",
// for logs and messages.
[[nodiscard]] QByteArray MaskSecretsInUrl(const QByteArray &url);
