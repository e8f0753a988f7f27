// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewsFixtures.h"
#include "views/ThumbnailWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace viewsfixtures;

namespace {

// Holds the first job until released, so that the others stay queued.
struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    // Set under Lock before the wait begins, so WaitEntered can return even if the job got here
    // first.
    bool Entered = false;

    void WaitOpen()
    {
        std::unique_lock guard(Lock);
        Entered = true;
        Changed.notify_all();
        // The wait gives up the lock while it blocks, which lets WaitEntered and Release in. Open
        // is not reset, so later callers pass straight through.
        Changed.wait(guard, [this] { return Open; });
    }
    void WaitEntered()
    {
        std::unique_lock guard(Lock);
        // Both flags share one condition variable; the predicate sorts out a wake-up that was
        // meant for the other flag.
        Changed.wait(guard, [this] { return Entered; });
    }
    void Release()
    {
        std::lock_guard guard(Lock);
        Open = true;
        Changed.notify_all();
    }
};

// Collects the records handed over, on the thread that receives them.
struct TReceived {
    std::map<quint64, std::shared_ptr<TThumbInfo>> Records;
    bool AllOnUiThread = true;
};

// The worker is also the context object, so a signal emitted on another thread is queued for the
// worker's own thread. Nothing arrives until that thread processes events, which WaitFor does.
void Collect(TThumbnailWorker &worker, TReceived &received)
{
    QObject::connect(&worker, &TThumbnailWorker::ThumbnailReady, &worker,
                     [&received](quint64 key, std::shared_ptr<TThumbInfo> record) {
                         // One delivery on a wrong thread turns the flag false for good.
                         received.AllOnUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
                         // Keyed by request, so the size of the map counts distinct keys; a null
                         // record counts too.
                         received.Records[key] = std::move(record);
                     });
}

// Each round sleeps 5 ms, so 3000 rounds give up after 15 seconds at the earliest. A timeout is
// not reported: callers check the condition again.
void WaitFor(const std::function<bool()> &done)
{
    // Bounded only as a guard against a hang; the condition decides.
    for (int i = 0; i < 3000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

TEST(ThumbnailWorker, DropsItemsScrolledAway)
{
    TGate gate;
    std::atomic<bool> offUiThread{true};
    const auto uiThread = QThread::currentThread();
    // One thread only: while it stands in the gate with item 1, nothing takes the later requests
    // from the queue.
    TThumbnailWorker worker(1);
    worker.SetMaker([&](const TThumbRequest &request) {
        offUiThread = offUiThread && QThread::currentThread() != uiThread;
        if (request.FileName == "1")
            gate.WaitOpen();
        auto record = std::make_unique<TThumbInfo>();
        record->FileName = request.FileName;
        return record;
    });
    TReceived received;
    Collect(worker, received);
    TThumbRequest request;
    request.FileName = "1";
    worker.Request(1, request);
    // Without this wait item 1 might still be queued, and the count below could be 4 instead of 3.
    gate.WaitEntered();
    for (quint64 key : {2, 3, 4}) {
        request.FileName = QString::number(key);
        worker.Request(key, request);
    }
    EXPECT_EQ(worker.QueuedCount(), 3);
    // Items 2 and 4 scrolled away; a later request of 5 is not visible either.
    worker.SetVisibleKeys({1, 3});
    request.FileName = "5";
    worker.Request(5, request);
    // Of 2, 3, 4 and 5 only 3 is in the visible set; item 1 is already being made and is not
    // counted.
    EXPECT_EQ(worker.QueuedCount(), 1);
    gate.Release();
    WaitFor([&] { return received.Records.size() == 2; });
    ASSERT_EQ(received.Records.size(), 2u);
    EXPECT_EQ(received.Records[1]->FileName, "1");
    EXPECT_EQ(received.Records[3]->FileName, "3");
    EXPECT_TRUE(received.AllOnUiThread);
    EXPECT_TRUE(offUiThread);
}

// The process's threads, as the kernel lists them.
int ThreadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

TEST(ThumbnailWorker, ThreadsStartWithTheFirstRequestsUpToTheCount)
{
    // Taken before the worker exists, so that threads already running in the process drop out of
    // the comparison.
    const int before = ThreadCount();
    TThumbnailWorker worker(3);
    // A window that shows no thumbnail starts no thread for them.
    EXPECT_EQ(ThreadCount(), before);
    std::mutex lock;
    std::set<std::thread::id> makers;
    TGate gate;
    worker.SetMaker([&](const TThumbRequest &) {
        {
            // Up to three threads run the maker at once, so the set needs the lock; the block ends
            // it before the wait in the gate.
            std::lock_guard guard(lock);
            makers.insert(std::this_thread::get_id());
        }
        gate.WaitOpen();
        return std::make_unique<TThumbInfo>();
    });
    TReceived received;
    Collect(worker, received);
    for (quint64 key = 1; key <= 6; ++key) {
        worker.Request(key, TThumbRequest());
        // The gate keeps each started thread busy, so none is idle to take the next request: 1, 2
        // and 3 add a thread each, 4 to 6 stay at three.
        EXPECT_EQ(ThreadCount(), before + int(std::min<quint64>(key, 3)));
    }
    gate.Release();
    WaitFor([&] { return received.Records.size() == 6; });
    EXPECT_EQ(received.Records.size(), 6u);
    // At most, not exactly: a thread that is slow to start may find the other two have done its
    // share.
    EXPECT_LE(makers.size(), 3u);
}

TEST(ThumbnailWorker, MakesRecordsOfRealFiles)
{
    QTemporaryDir dir;
    TThumbnailWorker worker(3);
    TReceived received;
    Collect(worker, received);
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QString("%1.jpg").arg(i));
        // Each file has its own width, so a record delivered under the wrong key shows. File 5 is
        // no JPEG; its null record still counts towards the 12.
        WriteFile(path, i == 5 ? QByteArray("damaged") : Jpeg(Solid(40 + i, 30, qRgb(i * 20, 0, 0))));
        TThumbRequest request;
        request.FileName = path;
        worker.Request(quint64(i), request);
    }
    WaitFor([&] { return received.Records.size() == 12; });
    ASSERT_EQ(received.Records.size(), 12u);
    EXPECT_EQ(received.Records[5], nullptr);
    ASSERT_NE(received.Records[7], nullptr);
    EXPECT_EQ(received.Records[7]->ImageWidth, 47);
    QImage bitmap;
    ASSERT_TRUE(received.Records[7]->ReadBitmap(bitmap));
    // The 47 x 30 picture is enlarged to a width of 100; 30 * 100 / 47 = 63.8 is cut to 63.
    EXPECT_EQ(bitmap.size(), QSize(100, 63));
}

TEST(ThumbnailWorker, DestroyedWhileBusy)
{
    // Records still under way when the list goes are dropped, never delivered
    // to a freed object.
    auto worker = std::make_unique<TThumbnailWorker>(2);
    for (quint64 i = 0; i < 50; ++i) {
        TThumbRequest request;
        request.FileName = QString("/nonexistent/%1.jpg").arg(i);
        worker->Request(i, request);
    }
    worker.reset();
    // Runs whatever is still queued after the worker is gone; getting past this line is the test.
    QCoreApplication::processEvents();
    SUCCEED();
}
