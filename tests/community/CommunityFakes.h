// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins of the two photo-community services on https://127.0.0.1 (random
// port; the client trusts the tests' certificate):
// scripted replies per request, every request recorded with its query in
// order and the parts of a multipart body in order. HTTP clients for the
// community clients that refuse every host but 127.0.0.1 and can break one
// request as a lost connection would.
#include "community/ImageCommunity.h"
#include "foundation/HttpClient.h"

#include "../common/TestCertificate.h"

#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace communitytest {

struct TPart {
    std::string Name;
    std::string FileName;
    std::string ContentType;
    std::string Content;
};

struct TRequest {
    std::string Method;
    std::string Target; // path and query as sent
    std::string Key;    // the "cmd" of the query, else the path without "/"
    std::vector<TPart> Parts;
    bool BodyRead = true; // false: the body ended before its multipart close

    // The value of a query key as sent (still percent-encoded).
    [[nodiscard]] std::string Query(const std::string &key) const
    {
        const size_t question = Target.find('?');
        if (question == std::string::npos)
            return {};
        std::string rest = Target.substr(question + 1);
        size_t start = 0;
        while (start <= rest.size()) {
            const size_t end = std::min(rest.find('&', start), rest.size());
            const std::string pair = rest.substr(start, end - start);
            if (pair.rfind(key + "=", 0) == 0)
                return pair.substr(key.size() + 1);
            start = end + 1;
        }
        return {};
    }
    [[nodiscard]] std::vector<std::string> PartNames() const
    {
        std::vector<std::string> names;
        for (const TPart &part : Parts)
            names.push_back(part.Name);
        return names;
    }
    [[nodiscard]] const TPart *FindPart(const std::string &name) const
    {
        for (const TPart &part : Parts)
            if (part.Name == name)
                return &part;
        return nullptr;
    }
};

class FakeCommunityServer {
public:
    // Plain HTTP only where a test watches the requests through a proxy.
    explicit FakeCommunityServer(bool https = true)
        : FServer(https ? std::make_unique<httplib::SSLServer>(
                              testsupport::TrustedTestCertificate().CertificateFile.toLocal8Bit().constData(),
                              testsupport::TrustedTestCertificate().KeyFile.toLocal8Bit().constData())
                        : std::make_unique<httplib::Server>()),
          FHttps(https)
    {
        FServer->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            Handle(request, {}, response);
        });
        FServer->Post(".*", [this](const httplib::Request &request, httplib::Response &response,
                                  const httplib::ContentReader &reader) {
            WhileHeld(KeyOf(request));
            std::vector<TPart> parts;
            bool read = true;
            if (request.is_multipart_form_data()) {
                read = reader(
                    [&](const httplib::MultipartFormData &file) {
                        parts.push_back({file.name, file.filename, file.content_type, {}});
                        return true;
                    },
                    [&](const char *data, size_t size) {
                        // Bytes before any part header belong to no part.
                        if (!parts.empty())
                            parts.back().Content.append(data, size);
                        return true;
                    });
            } else {
                reader([](const char *, size_t) { return true; });
            }
            Handle(request, std::move(parts), response, read);
        });
        FPort = FServer->bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer->listen_after_bind(); });
        while (!FServer->is_running())
            std::this_thread::yield();
    }
    ~FakeCommunityServer()
    {
        Release();
        FServer->stop();
        FThread.join();
    }
    FakeCommunityServer(const FakeCommunityServer &) = delete;
    FakeCommunityServer &operator=(const FakeCommunityServer &) = delete;

    [[nodiscard]] QByteArray Base() const
    {
        return (FHttps ? "https://127.0.0.1:" : "http://127.0.0.1:") + QByteArray::number(FPort) + "/";
    }
    [[nodiscard]] int Port() const { return FPort; }

    // The reply to every request of the key from now on.
    void On(const std::string &key, const std::string &body, int status = 200)
    {
        std::lock_guard lock(FLock);
        FReplies[key] = {status, body};
    }
    // Replies given once each, in order, before the lasting one.
    void Next(const std::string &key, const std::string &body)
    {
        std::lock_guard lock(FLock);
        FQueued[key].push_back(body);
    }
    [[nodiscard]] std::vector<TRequest> Requests() const
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    [[nodiscard]] std::vector<TRequest> RequestsOf(const std::string &key) const
    {
        std::vector<TRequest> found;
        for (const TRequest &request : Requests())
            if (request.Key == key)
                found.push_back(request);
        return found;
    }
    [[nodiscard]] int CountOf(const std::string &key) const { return int(RequestsOf(key).size()); }
    [[nodiscard]] std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const TRequest &request : Requests())
            keys.push_back(request.Key);
        return keys;
    }
    void ClearRequests()
    {
        std::lock_guard lock(FLock);
        FRequests.clear();
    }
    // The bodies of the key's POSTs are not read until Release: the sender
    // sits in its request as behind a slow line.
    void Hold(const std::string &key)
    {
        std::lock_guard lock(FLock);
        FHeld = key;
    }
    void Release()
    {
        std::lock_guard lock(FLock);
        FHeld.clear();
        FHeldChanged.notify_all();
    }
    // How many POSTs of the held key wait now.
    [[nodiscard]] int Waiting() const
    {
        std::lock_guard lock(FLock);
        return FWaiting;
    }

private:
    static std::string KeyOf(const httplib::Request &request)
    {
        return request.has_param("cmd") ? request.get_param_value("cmd") : request.path.substr(1);
    }
    void WhileHeld(const std::string &key)
    {
        std::unique_lock lock(FLock);
        if (FHeld.empty() || FHeld != key)
            return;
        ++FWaiting;
        // A release that never comes ends a test's wait, not the server.
        FHeldChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FHeld != key; });
        --FWaiting;
    }
    void Handle(const httplib::Request &request, std::vector<TPart> parts, httplib::Response &response,
                bool bodyRead = true)
    {
        TRequest record{request.method, request.target, {}, std::move(parts), bodyRead};
        record.Key = KeyOf(request);
        std::lock_guard lock(FLock);
        FRequests.push_back(record);
        // A body the service cannot read to its end is refused at once, as
        // a real service does, with the reason.
        if (!bodyRead) {
            response.status = 400;
            response.set_content("multipart body without its closing boundary", "text/plain");
            return;
        }
        std::deque<std::string> &queued = FQueued[record.Key];
        if (!queued.empty()) {
            response.set_content(queued.front(), "text/xml");
            queued.pop_front();
            return;
        }
        const auto found = FReplies.find(record.Key);
        if (found == FReplies.end()) {
            response.status = 404;
            return;
        }
        response.status = found->second.first;
        response.set_content(found->second.second, "text/xml");
    }

    std::unique_ptr<httplib::Server> FServer;
    bool FHttps;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FLock;
    std::map<std::string, std::pair<int, std::string>> FReplies;
    std::map<std::string, std::deque<std::string>> FQueued;
    std::vector<TRequest> FRequests;
    std::string FHeld;
    int FWaiting = 0;
    std::condition_variable FHeldChanged;
};

// Refuses any host but 127.0.0.1, for the request and for its proxy, and
// breaks the next request when asked.
class LoopbackHttpClient : public TCurlHttpClient {
public:
    LoopbackHttpClient(std::atomic<int> &failures, bool plainHttp) : FFailures(failures), FPlainHttp(plainHttp) {}
    void Send(const THttpRequest &sent, QIODevice &reply) override
    {
        THttpRequest request = sent;
        if (FPlainHttp)
            request.CarriesCredentials = false;
        const QString host = QUrl(QString::fromLatin1(request.Url)).host();
        if (host != QLatin1String("127.0.0.1") || (!GetProxyServer().isEmpty() && GetProxyServer() != "127.0.0.1")) {
            ADD_FAILURE() << "request outside this machine: " << request.Url.constData();
            throw EHttpConnectionError("Only 127.0.0.1 is asked in the tests.");
        }
        if (FFailures > 0) {
            --FFailures;
            throw EHttpConnectionError("Connection reset by peer");
        }
        TCurlHttpClient::Send(request, reply);
    }

private:
    std::atomic<int> &FFailures;
    bool FPlainHttp;
};

// The HTTP clients a community client makes in a test.
struct HttpClients {
    std::atomic<int> Made{0};
    std::atomic<int> Failures{0};
    // Lets the sign-in go over plain HTTP, for a test that watches it pass a proxy.
    bool PlainHttp = false;
    THttpClientFactory Factory()
    {
        return [this] {
            ++Made;
            auto client = std::make_unique<LoopbackHttpClient>(Failures, PlainHttp);
            client->SetReadTimeout(10000);
            return std::unique_ptr<THttpClient>(std::move(client));
        };
    }
};

inline QByteArray Md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The token of the services: md5hex(md5hex(password) + signature).
inline std::string Token(const QByteArray &password, const QByteArray &signature)
{
    return Md5Hex(Md5Hex(password) + signature).toStdString();
}

} // namespace communitytest
