// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A web server on 127.0.0.1 (random port) for the tests of everything that
// speaks HTTP: answers per path, records what it was asked, and serves as a
// proxy too: a request in the absolute form a client sends to its proxy is
// recorded as proxied and answered by the addressed server of this machine
// (or by this one when it is addressed). With Https it speaks TLS with the
// test certificate, which the program's client then trusts.
#include "TestCertificate.h"

#include <httplib.h>

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct TRecordedRequest {
    std::string Method;
    std::string Target; // as sent: absolute when the server was the proxy
    std::string Path;   // the path on the addressed server
    std::string Body;
    std::string ContentType;
    std::string Pragma;
    bool Proxied = false;
};

enum class Transport { Http, Https };

class FakeHttpServer {
public:
    explicit FakeHttpServer(Transport transport = Transport::Http) : FHttps(transport == Transport::Https)
    {
        if (FHttps) {
            const TestCertificate &certificate = TrustedTestCertificate();
            FServer = std::make_unique<httplib::SSLServer>(certificate.CertificateFile.toLocal8Bit().constData(),
                                                           certificate.KeyFile.toLocal8Bit().constData());
        } else {
            FServer = std::make_unique<httplib::Server>();
        }
        const auto handle = [this](const httplib::Request &request, httplib::Response &response) {
            Handle(request, response);
        };
        FServer->Get(".*", handle);
        FServer->Post(".*", handle);
        FPort = FServer->bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer->listen_after_bind(); });
        // stop() before the accept loop runs would be lost and join() hang.
        while (!FServer->is_running())
            std::this_thread::yield();
    }
    virtual ~FakeHttpServer()
    {
        FServer->stop();
        FThread.join();
    }
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    [[nodiscard]] int Port() const { return FPort; }
    [[nodiscard]] QByteArray Base() const
    {
        return (FHttps ? "https://127.0.0.1:" : "http://127.0.0.1:") + QByteArray::number(FPort) + "/";
    }

    // The reply to "/<path>"; any other path answers 404.
    void On(const std::string &path, const std::string &body, int status = 200,
            const std::string &contentType = "text/plain")
    {
        std::lock_guard lock(FLock);
        FReplies["/" + path] = {status, body, contentType, {}};
    }
    void On(const std::string &path, const QByteArray &body, const std::string &contentType)
    {
        On(path, std::string(body.constData(), size_t(body.size())), 200, contentType);
    }
    // "/<path>" answers 302 to the address.
    void Redirect(const std::string &path, const std::string &location)
    {
        std::lock_guard lock(FLock);
        FReplies["/" + path] = {302, {}, "text/plain", location};
    }
    [[nodiscard]] std::vector<TRecordedRequest> Recorded() const
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    // The targets as sent, in order.
    [[nodiscard]] std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const TRecordedRequest &request : Recorded())
            targets.push_back(request.Target);
        return targets;
    }
    [[nodiscard]] size_t RequestCount() const { return Recorded().size(); }
    // How often "/<path>" was asked.
    [[nodiscard]] int CountOf(const std::string &path) const
    {
        int count = 0;
        for (const TRecordedRequest &request : Recorded())
            count += request.Path == "/" + path ? 1 : 0;
        return count;
    }
    void ClearRequests()
    {
        std::lock_guard lock(FLock);
        FRequests.clear();
    }

private:
    struct TReply {
        int Status = 200;
        std::string Body;
        std::string ContentType;
        std::string Location;
    };

    void Handle(const httplib::Request &request, httplib::Response &response)
    {
        TRecordedRequest record{request.method, request.target, request.path, request.body,
                                request.get_header_value("Content-Type"), request.get_header_value("Pragma"), false};
        // "http://host:port/path?query" from a client that uses us as its proxy.
        std::string authority;
        if (record.Target.rfind("http://", 0) == 0) {
            record.Proxied = true;
            const size_t slash = record.Target.find('/', 7);
            authority = record.Target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
            const std::string rest = slash == std::string::npos ? "/" : record.Target.substr(slash);
            record.Path = rest.substr(0, rest.find('?'));
        }
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(record);
        }
        const std::string own = "127.0.0.1:" + std::to_string(FPort);
        if (record.Proxied && authority != own) {
            Forward(authority, record, response);
            return;
        }
        std::lock_guard lock(FLock);
        const auto found = FReplies.find(record.Path);
        if (found == FReplies.end()) {
            response.status = 404;
            return;
        }
        response.status = found->second.Status;
        if (!found->second.Location.empty())
            response.set_header("Location", found->second.Location);
        response.set_content(found->second.Body, found->second.ContentType);
    }

    // Only servers of this machine are ever asked.
    static void Forward(const std::string &authority, const TRecordedRequest &record, httplib::Response &response)
    {
        if (authority.rfind("127.0.0.1:", 0) != 0) {
            response.status = 502;
            return;
        }
        httplib::Client client("127.0.0.1", std::stoi(authority.substr(10)));
        std::string target = record.Target.substr(7 + authority.size());
        if (target.empty())
            target = "/";
        const httplib::Result result = record.Method == "POST"
                                           ? client.Post(target, record.Body, record.ContentType)
                                           : client.Get(target);
        if (!result) {
            response.status = 502;
            return;
        }
        response.status = result->status;
        response.set_content(result->body, result->get_header_value("Content-Type"));
    }

    bool FHttps = false;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FLock;
    std::map<std::string, TReply> FReplies;
    std::vector<TRecordedRequest> FRequests;
};

} // namespace testsupport
