// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/HttpClient.h"

#include "FakeHttpServer.h"
#include "LibraryAbsence.h"

#include <QBuffer>

#include <thread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether libcurl is in the process; asked once before any test has run.
bool CurlLoaded()
{
    // RTLD_NOLOAD only looks the library up, so asking does not load it.
    return dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}
// Set during static initialisation, before main runs. Asked inside a test, the answer would depend
// on which tests had already made a transfer in this process.
const bool GCurlLoadedAtStart = CurlLoaded();

// A port of this machine that takes connections but never answers.
class SilentPort {
public:
    // The port stays 0 for bind, so the system picks a free one. Nothing calls accept: the kernel
    // completes the connection from the listen queue, so a client gets connected and then waits
    // for a reply.
    SilentPort()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(FSocket, 4);
        socklen_t length = sizeof address;
        // Overwrites the address with the one really bound, which is the only way to learn the
        // chosen port. The length goes in as the room available and comes back as the size used.
        getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~SilentPort() { close(FSocket); }
    [[nodiscard]] QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(FPort) + "/x"; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// Restores an environment variable at the end of a test.
class ScopedEnv {
public:
    // The old value is read here, before the body overwrites it. FHad is kept apart because
    // qgetenv returns an empty array both for an unset variable and for one set to nothing.
    ScopedEnv(const char *name, const QByteArray &value) : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

} // namespace

TEST(HttpClient, FailuresComeAsConnectionOrStatusErrors)
{
    testsupport::FakeHttpServer server;
    server.On("ok", "fine");
    server.On("gone", "not here", 404);
    server.On("broken", "oops", 500);
    SilentPort silent;
    // A port nobody listens on: the silent one, closed.
    QByteArray closed;
    {
        // The destructor closes the socket at the end of this block, so the address taken from it
        // leads to a port that refuses connections.
        SilentPort gone;
        closed = gone.Url();
    }
    struct Case {
        QByteArray Url;
        int Status; // 0: a connection error; 200: success
    };
    // The path "none" was never registered, and the fake server answers it with 404 just like the
    // page set up to do so.
    const Case cases[] = {{server.Base() + "ok", 200},  {server.Base() + "gone", 404}, {server.Base() + "broken", 500},
                          {server.Base() + "none", 404}, {closed, 0},                   {silent.Url(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        std::unique_ptr<THttpClient> client = CreateHttpClient();
        // The silent port sends nothing, so this limit is what ends its row, as a connection
        // error.
        client->SetReadTimeout(300);
        try {
            EXPECT_EQ(client->Get(c.Url), "fine");
            // Reached only if Get returned. A row that expects a failure but succeeds is caught
            // here, while the handlers below compare the kind of failure with the row.
            EXPECT_EQ(c.Status, 200);
        } catch (const EHttpStatusError &e) {
            EXPECT_EQ(e.Status(), c.Status);
        } catch (const EHttpConnectionError &) {
            EXPECT_EQ(c.Status, 0);
        }
    }
}

// The program starts without libcurl and the libraries it brings; the first
// transfer loads it.
TEST(HttpClient, LibcurlIsLoadedByTheFirstTransferNotAtStart)
{
    // Uses the value from program start, since an earlier test may have loaded the library by now.
    EXPECT_FALSE(GCurlLoadedAtStart);
    testsupport::FakeHttpServer server;
    server.On("first", "<ok/>");
    EXPECT_EQ(CreateHttpClient()->Get(server.Base() + "first"), "<ok/>");
    EXPECT_TRUE(CurlLoaded());
}

// Without libcurl a transfer fails as a connection error that names it.
TEST(HttpClient, WithoutLibcurlATransferFailsWithAMessage)
{
    // The dots are escaped because the expected text is a pattern. The lambda hands back the
    // message of the caught error for comparison.
    EXPECT_MESSAGE_WITHOUT_LIBRARY("libcurl.so.4", "message: The HTTP client could not be loaded: libcurl\\.so\\.4: ", [] {
        try {
            (void)CreateHttpClient()->Get("http://127.0.0.1:9/");
        } catch (const EHttpConnectionError &e) {
            return QString::fromUtf8(e.what());
        }
        // Without an exception the text is empty and so lacks the expected message. It is a
        // QString like the other return, as a lambda's deduced return type must be the same in
        // both.
        return QString();
    });
}

TEST(HttpClient, PostSendsItsBodyWithTheContentType)
{
    testsupport::FakeHttpServer server;
    server.On("upload", "<ok/>");
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    // QBuffer works on this array through a pointer, so the array must outlive it. The "%20" has
    // to arrive unchanged, which shows that the body is neither decoded nor encoded again.
    QByteArray form("a=1&b=%20");
    QBuffer body(&form);
    body.open(QIODevice::ReadOnly);
    EXPECT_EQ(client->Post(server.Base() + "upload", body, "application/x-www-form-urlencoded"), "<ok/>");
    const testsupport::TRecordedRequest request = server.Recorded().back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Body, "a=1&b=%20");
    EXPECT_EQ(request.ContentType, "application/x-www-form-urlencoded");
}

TEST(HttpClient, StreamGetsTheBodyAndNothingOfAnErrorReply)
{
    testsupport::FakeHttpServer server;
    // Large enough that libcurl hands it over in many pieces, so the size check below also shows
    // that the pieces are all written.
    const std::string big(300000, 'x');
    server.On("flag.bmp", big);
    server.On("missing.bmp", "error page", 404);
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    HttpGetToStream(*client, server.Base() + "flag.bmp", stream);
    EXPECT_EQ(stream.data().size(), qsizetype(big.size()));

    QBuffer failed;
    failed.open(QIODevice::WriteOnly);
    // The 404 reply does carry a body, "error page". It must not reach the stream, or a caller
    // saving a picture would store the error text in its place.
    EXPECT_THROW(HttpGetToStream(*client, server.Base() + "missing.bmp", failed), EHttpStatusError);
    EXPECT_TRUE(failed.data().isEmpty());
}

TEST(HttpClient, AnAbortInTheProgressHandlerCancels)
{
    testsupport::FakeHttpServer server;
    server.On("big", std::string(500000, 'y'));
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    qint64 seen = 0;
    // Aborts only once bytes have arrived, so the cancel falls within the transfer and not before
    // it. The lambda holds seen by reference, so seen must live as long as the handler is in use.
    client->OnProgress = [&](const THttpProgress &progress, bool &abort) {
        seen = std::max(seen, progress.Received);
        abort = progress.Received > 0;
    };
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    EXPECT_THROW(client->GetToStream(server.Base() + "big", stream), ECancelException);
    // Shows that the handler really saw data, so the exception came from the abort.
    EXPECT_GT(seen, 0);
}

TEST(HttpClient, ABodyIsReadFromItsDeviceAndAFailedReadIsNoConnectionError)
{
    testsupport::FakeHttpServer server;
    server.On("upload", "<ok/>");
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    QByteArray bytes(200000, 'b');
    QBuffer body(&bytes);
    body.open(QIODevice::ReadOnly);
    body.seek(1000); // read from its start, whatever its position
    EXPECT_EQ(client->Post(server.Base() + "upload", body, "application/octet-stream"), "<ok/>");
    // Compares all 200000 bytes, so the 1000 skipped by the seek must be there too.
    EXPECT_EQ(server.Recorded().back().Body, bytes.toStdString());

    // A device that fails half-way.
    class Broken : public QBuffer {
    public:
        using QBuffer::QBuffer;

    protected:
        // Hands out at most the first 100 bytes, then reports an error with -1. The failure
        // therefore comes after the body has begun, not on the first read.
        qint64 readData(char *data, qint64 size) override
        {
            return pos() >= 100 ? -1 : QBuffer::readData(data, std::min<qint64>(size, 100 - pos()));
        }
    };
    Broken broken(&bytes);
    // Unbuffered, so pos() within readData is the number of bytes already handed out, not a
    // position moved on by reading ahead.
    broken.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Passes only for an EHttpError that is no connection error. The connection handler stands
    // first, so such an error cannot slip into the general handler below.
    try {
        (void)client->Post(server.Base() + "upload", broken, "application/octet-stream");
        ADD_FAILURE() << "a body that could not be read was sent";
    } catch (const EHttpConnectionError &) {
        ADD_FAILURE() << "a local read error is no connection failure";
    } catch (const EHttpError &) {
    }
}

TEST(HttpClient, ACancelFromAnotherThreadEndsTheRequest)
{
    SilentPort silent;
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    // Far longer than the test should take, so that only the cancel can end the request.
    client->SetReadTimeout(600000);
    // The request waits on a server that never answers until the cancel,
    // whenever it comes, ends it.
    std::thread canceller([&] { client->Cancel(); });
    // The other thread may cancel before Get has started or while it waits. Both must throw, which
    // works because a cancel stays in force until it is cleared.
    EXPECT_THROW((void)client->Get(silent.Url()), ECancelException);
    // Joined before the next call, so Cancel has surely finished. A std::thread destroyed while
    // still joinable would end the program.
    canceller.join();
    EXPECT_THROW((void)client->Get(silent.Url()), ECancelException); // until cleared
    testsupport::FakeHttpServer server;
    server.On("ok", "fine");
    client->ClearCancel();
    EXPECT_EQ(client->Get(server.Base() + "ok"), "fine");
}

TEST(HttpClient, TheProxyOfTheClientIsTheOnlyOne)
{
    testsupport::FakeHttpServer target;
    target.On("page", "direct");
    testsupport::FakeHttpServer proxy;
    // A proxy of the environment that would fail every request.
    const ScopedEnv env("http_proxy", "http://127.0.0.1:1");
    std::unique_ptr<THttpClient> client = CreateHttpClient();
    // Succeeds only if the environment's proxy is ignored, since a request sent to it would fail.
    EXPECT_EQ(client->Get(target.Base() + "page"), "direct");
    EXPECT_FALSE(target.Recorded().back().Proxied);

    // The proxy's port is its own; the address keeps the target's port.
    client->SetProxy("127.0.0.1", proxy.Port(), {}, {});
    // The page is registered on the target alone, so "direct" coming back through the proxy shows
    // that the proxy passed on the target's answer.
    EXPECT_EQ(client->Get(target.Base() + "page?a=1"), "direct");
    // An assertion that stops the test, because back() on an empty list would be undefined.
    ASSERT_EQ(proxy.RequestCount(), 1u);
    const testsupport::TRecordedRequest seen = proxy.Recorded().back();
    EXPECT_TRUE(seen.Proxied);
    // A proxied request names the full address, with host, port and query, where a direct one
    // names just the path.
    EXPECT_EQ(seen.Target, (target.Base() + "page?a=1").toStdString());
}

TEST(HttpClient, SecretsAreMaskedInAddresses)
{
    // Parameter names match as a whole and in either case: "tokens" stays, "PASSWORD" is masked.
    // The name, the other parameters and the fragment are kept. Before a host, user and password
    // become a single "***".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"http://h/viewAccount?username=me&token=abc&x=1", "http://h/viewAccount?username=me&token=***&x=1"},
        {"http://h/a?PASSWORD=x#f", "http://h/a?PASSWORD=***#f"},
        {"http://user:pw@proxy:3128/p", "http://***@proxy:3128/p"},
        {"http://h/a?tokens=1", "http://h/a?tokens=1"},
        {"http://h/g.php?auth_user_name=me&api_signature=S1&auth_token=abc&count=2",
         "http://h/g.php?auth_user_name=***&api_signature=***&auth_token=***&count=2"},
        {"http://h/index.php?cmd=x&auth_user=me&api_sig=S&auth_token=t", "http://h/index.php?cmd=x&auth_user=***&api_sig=***&auth_token=***"},
    };
    for (const auto &[url, masked] : cases)
        EXPECT_EQ(MaskSecretsInUrl(url), masked) << url.constData();
}

TEST(HttpClient, HttpsChecksTheServerAndHttpsOnlyRefusesPlainAddresses)
{
    testsupport::FakeHttpServer secure(testsupport::Transport::Https);
    secure.On("page", "secure");
    testsupport::FakeHttpServer plain;
    plain.On("page", "plain");
    secure.Redirect("moved", (plain.Base() + "page").toStdString());
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    EXPECT_EQ(client->Get(secure.Base() + "page"), "secure");

    // Sends with the HttpsOnly flag set and returns the body. The buffer writes straight into
    // body, so it is filled once Send returns.
    const auto httpsOnly = [&](const QByteArray &url) {
        THttpRequest request;
        request.Url = url;
        request.HttpsOnly = true;
        QByteArray body;
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        client->Send(request, buffer);
        return body;
    };
    EXPECT_EQ(httpsOnly(secure.Base() + "page"), "secure");
    EXPECT_THROW(httpsOnly(plain.Base() + "page"), EHttpConnectionError);
    EXPECT_THROW(httpsOnly(secure.Base() + "moved"), EHttpConnectionError);
    // Neither refused request reached the plain server: the address and the redirect are rejected
    // before anything is sent there. This must be checked before the next line, which does reach
    // that server.
    EXPECT_EQ(plain.RequestCount(), 0u);
    EXPECT_EQ(client->Get(secure.Base() + "moved"), "plain"); // without the flag redirects go anywhere

    // A certificate no trusted authority signed is refused.
    const ScopedEnv trusted("CURL_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt");
    // The same client fetched this page above, so the changed variable takes effect on a client
    // that already exists.
    EXPECT_THROW((void)client->Get(secure.Base() + "page"), EHttpConnectionError);
}

// A password or token goes over https alone, and only to the host it was
// meant for: a redirect on that host is followed, one to another host is not
// (even one that answers with a trusted certificate).
TEST(HttpClient, RequestsWithCredentialsStayOnHttpsAndOnTheirHost)
{
    testsupport::FakeHttpServer secure(testsupport::Transport::Https);
    testsupport::FakeHttpServer other(testsupport::Transport::Https);
    testsupport::FakeHttpServer plain;
    secure.On("page", "secure");
    secure.Redirect("here", (secure.Base() + "page").toStdString());
    other.On("page", "other");
    secure.Redirect("away", (other.Base() + "page").toStdString());
    // The same server under another name is another host.
    const QByteArray otherName = "https://localhost:" + QByteArray::number(secure.Port()) + "/page";
    secure.Redirect("renamed", otherName.toStdString());
    plain.On("page", "plain");
    const std::unique_ptr<THttpClient> client = CreateHttpClient();

    // The last argument marks the request as carrying credentials. The server finds "page" without
    // regard to the query.
    EXPECT_EQ(client->Get(secure.Base() + "page?token=t", true), "secure");
    EXPECT_EQ(client->Get(secure.Base() + "here?token=t", true), "secure");
    EXPECT_THROW((void)client->Get(plain.Base() + "page?token=t", true), EHttpConnectionError);
    // The refusal comes before the token leaves the machine, not after a reply.
    EXPECT_EQ(plain.RequestCount(), 0u);
    EXPECT_THROW((void)client->Get(secure.Base() + "renamed?token=t", true), EHttpConnectionError);
    // Another port of the same address counts as another server too.
    EXPECT_THROW((void)client->Get(secure.Base() + "away?token=t", true), EHttpConnectionError);
    QByteArray bodyBytes = "password=secret";
    QBuffer body(&bodyBytes);
    body.open(QIODevice::ReadOnly);
    // A redirected POST must not carry its body, here a password, to the other server.
    EXPECT_THROW((void)client->Post(secure.Base() + "away", body, "text/plain", true), EHttpConnectionError);
    // Covers both the GET and the POST above. It has to come before the last line, which does
    // reach this server.
    EXPECT_EQ(other.RequestCount(), 0u);
    // Requests without credentials keep following redirects.
    EXPECT_EQ(client->Get(secure.Base() + "away"), "other");
}
