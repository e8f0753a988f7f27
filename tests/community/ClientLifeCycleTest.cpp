// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityMavelo.h"
#include "community/ImageCommunityWuro.h"

#include "foundation/Strings2.h"
#include "settings/Settings.h"

#include "CommunityFakes.h"
#include "FakeProductSite.h"
#include "TestSettings.h"

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace communitytest;

namespace {

// Runs a community client with a scripted worker in place of a real upload and checks how runs
// start, report, stop and free their workers. The fixture's factory gives each run a
// ScriptedWorker, which acts on the shared Script and counts there what happened to it. A test
// fills in the script, starts a run, then turns the event loop until the counters show the
// expected state. The remaining tests check sign-in against local servers and the text helpers.
constexpr int Patience = 60000; // ms; only a hang ever waits this long

// What a scripted run does, and what happened to its workers.
struct Script {
    bool WaitForStop = false;
    bool Throw = false;
    int Uploaded = 0;
    QByteArray AlbumId;
    // The counters are atomic because worker threads and the test's thread both use them. The
    // plain fields above must be set before the run starts.
    std::atomic<int> TerminateCalls{0};
    std::atomic<int> Freed{0};
    std::atomic<int> Started{0};
    std::mutex Lock;
    std::condition_variable Stop;
};

class ScriptedWorker : public TImageCommunityWorker {
public:
    ScriptedWorker(TImageCommunity &client, Script &script) : TImageCommunityWorker(client), S(script) {}
    ~ScriptedWorker() override
    {
        // The thread must end before this part of the object goes, since Execute uses it. Counting
        // afterwards means that Freed also proves the thread has finished.
        wait();
        ++S.Freed;
    }
    void Terminate() override
    {
        ++S.TerminateCalls;
        TImageCommunityWorker::Terminate();
        // Taken after the base class has noted the termination. A worker has then either seen it
        // or is already asleep; without the lock the notification could fall between its check and
        // its sleep and be lost.
        std::lock_guard lock(S.Lock);
        S.Stop.notify_all();
    }

protected:
    void Execute() override
    {
        ++S.Started;
        // The event goes through Synchronize, since the first test expects it on the application's
        // thread.
        Synchronize([this] {
            if (Events.OnImageStart)
                Events.OnImageStart(&FClient, QStringLiteral("a.jpg"), 0);
        });
        // Set before the wait and the throw, so a stopped or failed run has its results in place
        // too.
        UploadedCount = S.Uploaded;
        AlbumId = S.AlbumId;
        if (S.WaitForStop) {
            std::unique_lock lock(S.Lock);
            // The condition is checked before sleeping, so a Terminate that came earlier does not
            // leave the worker waiting, nor does a spurious wake-up end the wait.
            S.Stop.wait(lock, [this] { return IsTerminated(); });
        }
        if (S.Throw)
            throw std::runtime_error("connection lost");
    }

private:
    Script &S;
};

struct LifeCycle : ::testing::Test {
    HttpClients Clients;
    Script S;
    // Declared after Clients and S and so destroyed before them: a worker stopped by the client's
    // destructor still finds its script.
    std::unique_ptr<TImageCommunityWuro> Client = std::make_unique<TImageCommunityWuro>(nullptr, nullptr,
                                                                                         Clients.Factory());
    int Finished = 0;
    QList<TimageData *> Images;

    LifeCycle()
    {
        Client->WorkerFactory = [this](TImageCommunity &client, const TImageCommunityRun &) {
            return std::make_unique<ScriptedWorker>(client, S);
        };
        Client->Events.OnFinished = [this](TImageCommunity *) { ++Finished; };
    }
    // The run points to the fixture's list rather than owning one. It stays empty, as the scripted
    // worker reads no images.
    [[nodiscard]] TImageCommunityRun Run()
    {
        TImageCommunityRun run;
        run.Images = &Images;
        return run;
    }
};

} // namespace

TEST_F(LifeCycle, ARunReportsOnThisThreadAndAddsItsCounters)
{
    bool onThisThread = false;
    Client->Events.OnImageStart = [&](TImageCommunity *client, const QString &, int) {
        onThisThread = QThread::currentThread() == qApp->thread() && client == Client.get();
    };
    S.Uploaded = 2;
    S.AlbumId = "7";
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(Client->UploadAndSync(Run()), 0);
        // The end of a run arrives through the event loop, so the client is still busy here even
        // if the worker has already finished.
        EXPECT_TRUE(Client->Busy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Finished == run; }, Patience));
        EXPECT_FALSE(Client->Busy());
        EXPECT_TRUE(onThisThread);
    }
    EXPECT_EQ(Client->UploadedCount(), 4); // totals over both runs
    EXPECT_EQ(Client->LastAlbumId(), "7");
    EXPECT_EQ(S.Freed, 1); // the first worker went when the second run began
    // A worker that ended by itself is kept until the next run or, as here, until the client goes.
    Client.reset();
    EXPECT_EQ(S.Freed, 2);
}

TEST_F(LifeCycle, CancellingTwiceStartsOneStopper)
{
    S.WaitForStop = true;
    Client->Cancel(); // without a run it only notes the wish
    EXPECT_TRUE(Client->Cancelled());
    Client->UploadAndSync(Run());
    // A new run clears the wish noted before it.
    EXPECT_FALSE(Client->Cancelled());
    // Makes sure that the worker is really running before it is cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return S.Started == 1; }, Patience));
    Client->Cancel();
    Client->Cancel();
    EXPECT_TRUE(Client->Cancelled());
    // Unlike a run that ends by itself, a cancelled one has its worker freed without a new run or
    // the client's end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished == 1 && S.Freed == 1; }, Patience));
    EXPECT_EQ(S.TerminateCalls, 1);
    EXPECT_FALSE(Client->Cancelled());
    EXPECT_FALSE(Client->Busy());
}

TEST_F(LifeCycle, ANewRunStopsTheOldWorkerAndItsStopperLeavesTheNewOne)
{
    S.WaitForStop = true;
    Client->UploadAndSync(Run());
    Client->Cancel(); // a stopper is under way ...
    Client->UploadAndSync(Run()); // ... and the old worker is stopped and freed at once
    // No event loop has run since the first start, so UploadAndSync itself must have waited for
    // the old worker and freed it.
    EXPECT_EQ(S.Freed, 1);
    EXPECT_TRUE(Client->Busy());
    Client->Cancel();
    // Two workers, two frees: the second one goes through its own Cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return S.Freed == 2; }, Patience));
    EXPECT_FALSE(Client->Busy());
}

TEST_F(LifeCycle, DestroyingTheClientStopsItsWorker)
{
    S.WaitForStop = true;
    Client->UploadAndSync(Run());
    // The worker is now running and waits for a stop, so the destructor has a live thread to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return S.Started == 1; }, Patience));
    Client.reset();
    EXPECT_EQ(S.Freed, 1);
    EXPECT_EQ(Finished, 0); // the owner going away is not told
}

TEST_F(LifeCycle, AFailedRunReachesOnError)
{
    S.Throw = true;
    QString message;
    // The error arrives as an exception_ptr and is rethrown to read its text.
    Client->Events.OnError = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
    };
    Client->UploadAndSync(Run());
    // OnFinished is called after a failed run as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished == 1; }, Patience));
    EXPECT_EQ(message, "connection lost");

    // Without a worker factory no run starts.
    Client->WorkerFactory = nullptr;
    EXPECT_THROW(Client->UploadAndSync(Run()), std::logic_error);
    EXPECT_FALSE(Client->Busy());
}

TEST(CommunityClient, AfterAConnectionFailureANewClientKeepsTheProxyAndSignsInAgain)
{
    testsupport::TestSettings fixture;
    TSettings &settings = *fixture.Settings;
    testsupport::FakeProductSite site; // also the proxy
    site.Serve(settings);
    settings.ProxyFromIE = false;
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = site.Port();
    settings.ProxyPassword = QStringLiteral("proxy-secret");
    // Plain HTTP, so that the proxy sees the requests it passes on.
    FakeCommunityServer server(false);
    server.On("get_api_signature.php", "SIG");
    server.On("get_albums_xml.php", "<?xml version=\"1.0\"?><album_list status=\"ok\"><albums/></album_list>");

    HttpClients clients;
    // Without this the client refuses plain HTTP, as the last test shows.
    clients.PlainHttp = true;
    TImageCommunityWuro client(&settings, nullptr, clients.Factory());
    client.SetApiUrl(server.Base());
    client.SetUserName("me");
    EXPECT_EQ(client.ProxyServer(), "127.0.0.1");
    EXPECT_EQ(client.ProxyPort(), site.Port());
    EXPECT_EQ(client.ProxyPassword(), "proxy-secret");
    ASSERT_TRUE(client.Login());
    EXPECT_EQ(server.CountOf("get_api_signature.php"), 1);
    // Counts album list requests that came through the proxy; the server's own count could not
    // tell them from direct ones.
    const auto proxied = [&] {
        int count = 0;
        for (const testsupport::TRecordedRequest &request : site.Recorded())
            count += request.Proxied && request.Path == "/get_albums_xml.php" ? 1 : 0;
        return count;
    };
    EXPECT_EQ(proxied(), 1);

    clients.Failures = 1;
    EXPECT_THROW((void)client.Login(), EHttpConnectionError);
    // The factory has now been asked twice: the failed connection made the client take a new HTTP
    // client, which must be given the proxy settings again.
    EXPECT_EQ(clients.Made, 2);
    EXPECT_EQ(client.ProxyServer(), "127.0.0.1");
    EXPECT_EQ(client.ProxyPort(), site.Port());
    EXPECT_EQ(client.ProxyPassword(), "proxy-secret");
    ASSERT_TRUE(client.Login()); // within the 45 s, yet signed in anew
    EXPECT_EQ(server.CountOf("get_api_signature.php"), 2);
    // The second list request also went through the proxy, so the settings reached the new HTTP
    // client and not just the getters.
    EXPECT_EQ(proxied(), 2);

    // An HTTP status is no connection failure: the client stays.
    server.On("get_albums_xml.php", "", 500);
    EXPECT_THROW((void)client.Login(), EHttpStatusError);
    EXPECT_EQ(clients.Made, 2);
}

TEST(CommunityClient, SharedHelpers)
{
    EXPECT_EQ(PrivacyText(0), GetUiText2(11));
    EXPECT_EQ(PrivacyText(7), GetUiText2(14));
    // CR, LF and CRLF each count as one line end and become CRLF, and a last line without one gets
    // it. Empty text stays empty, while "\r\r" is two ends with a blank line between.
    const std::pair<QString, QString> lines[] = {
        {"", ""}, {"a", "a\r\n"}, {"a\nb\r\n", "a\r\nb\r\n"}, {"a\r\rb", "a\r\n\r\nb\r\n"}};
    for (const auto &[text, normal] : lines)
        EXPECT_EQ(NormalizeLines(text), normal) << text.toStdString();
    // Items are trimmed, empty ones dropped and the order kept.
    EXPECT_EQ(SplitCommaList(QStringLiteral(" b ,, a,")), QStringList({"b", "a"}));
    EXPECT_TRUE(SplitCommaList({}).isEmpty());
    // The blank line at the end adds no empty item.
    EXPECT_EQ(LinesToCommaList(QStringLiteral("a\r\nb\nc\r\n\r\n")), "a,b,c");
    EXPECT_EQ(EncodeQueryValue("abc-1.2_3~"), "abc-1.2_3~");
    // A space becomes %20, not "+", and the hex digits are upper case.
    EXPECT_EQ(EncodeQueryValue("a&b=c d#\n"), "a%26b%3Dc%20d%23%0A");
}

// The sign-in and every call after it carry the user's token: over plain
// HTTP nothing is sent, whatever address the settings hold.
TEST(CommunityClient, PlainHttpIsRefusedForTheService)
{
    testsupport::TestSettings fixture;
    FakeCommunityServer server(false);
    server.On("get_api_signature.php", "SIG");
    HttpClients clients;
    // PlainHttp keeps its default here, unlike in the proxy test.
    TImageCommunityWuro client(fixture.Settings.get(), nullptr, clients.Factory());
    client.SetApiUrl(server.Base());
    client.SetUserName("me");
    client.SetPassword("secret");
    EXPECT_THROW((void)client.Login(), EHttpConnectionError);
    // The count of zero shows that the refusal came before the signature request reached the
    // server.
    EXPECT_EQ(server.CountOf("get_api_signature.php"), 0);
}
