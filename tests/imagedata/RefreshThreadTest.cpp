// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataRefreshThread.h"

#include <QCoreApplication>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records which files the background reads reached, in order.
struct TReadLog {
    std::mutex Lock;
    QStringList Names;

    void Install()
    {
        SetImageDataReadFunction([this](TimageData &record) {
            std::lock_guard guard(Lock);
            Names << record.GetFileName();
            return true;
        });
    }
    QStringList Snapshot()
    {
        std::lock_guard guard(Lock);
        return Names;
    }
};

struct TNamedItem : TImageDataListItem {
    explicit TNamedItem(QString path) : Path(std::move(path)) {}
    [[nodiscard]] QString GetPath() const override { return Path; }
    QString Path;
};

// The constructor queues the record, so its name comes from its list item
// (which outlives every record of the test).
std::unique_ptr<TimageData> MakeRecord(const QString &name, TImageDataRefreshQueue *queue, QStringList *events)
{
    static std::deque<TNamedItem> items;
    auto record = std::make_unique<TimageData>(&items.emplace_back(name), queue);
    if (events)
        record->SetOnDataRead([events](TimageData *sender) { *events << sender->GetFileName(); });
    return record;
}

// Holds the worker on a record whose lock the test thread keeps, so that the
// queue can be arranged while the worker is busy.
class RefreshThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        FReads.Install();
        FBlocker->SetFileName(QStringLiteral("blocker"));
        FBlocker->Lock().lock();
        FThread.Enqueue(FBlocker.get(), false);
        ASSERT_TRUE(QTest::qWaitFor([this] { return FThread.QueuedRecords().empty(); }));
    }
    void TearDown() override { SetImageDataReadFunction(nullptr); }
    void ReleaseWorker() { FBlocker->Lock().unlock(); }

    TReadLog FReads;
    TImageDataRefreshThread FThread;
    std::unique_ptr<TimageData> FBlocker = std::make_unique<TimageData>();
    QStringList FEvents;
};

} // namespace

TEST_F(RefreshThread, PriorityRequestsReadTheLastAskedFirst)
{
    auto a = MakeRecord(QStringLiteral("A"), &FThread, &FEvents);
    auto b = MakeRecord(QStringLiteral("B"), &FThread, &FEvents);
    auto c = MakeRecord(QStringLiteral("C"), &FThread, &FEvents);
    FThread.Enqueue(c.get(), true);
    FThread.Enqueue(b.get(), true);
    // Asking a queued record without priority keeps the order.
    FThread.Enqueue(a.get(), false);
    EXPECT_EQ(FThread.QueuedRecords(), (std::vector<TimageData *>{b.get(), c.get(), a.get()}));
    ReleaseWorker();
    ASSERT_TRUE(QTest::qWaitFor([this] { return FEvents.size() == 3; }));
    EXPECT_EQ(FEvents, (QStringList{"B", "C", "A"}));
    EXPECT_EQ(FReads.Snapshot(), (QStringList{"blocker", "B", "C", "A"}));
    EXPECT_TRUE(a->IsRead() && b->IsRead() && c->IsRead());
}

TEST_F(RefreshThread, DestroyedQueuedOrReadRecordsAreSkipped)
{
    auto gone = MakeRecord(QStringLiteral("gone"), &FThread, &FEvents);
    auto throwing = MakeRecord(QStringLiteral("throwing"), &FThread, nullptr);
    throwing->SetOnDataRead([](TimageData *) { throw std::runtime_error("handler fails"); });
    auto readBefore = MakeRecord(QStringLiteral("readBefore"), &FThread, &FEvents);
    auto last = MakeRecord(QStringLiteral("last"), &FThread, &FEvents);
    gone.reset();
    readBefore->Refresh(false);
    ReleaseWorker();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FEvents.isEmpty(); }));
    // A failing handler and an already read record leave the worker reading.
    EXPECT_EQ(FEvents, QStringList{"last"});
    EXPECT_EQ(FReads.Snapshot(), (QStringList{"readBefore", "blocker", "throwing", "last"}));
}

// A record destroyed on another thread while the worker reads it: the
// destructor waits for the read, and the record's event never comes.
TEST(RefreshThreadLifetime, RecordDestroyedDuringItsReadIsNotUsedAfterwards)
{
    std::atomic<bool> started{false}, release{false};
    // The thread installs the file reader; the test's read replaces it.
    TImageDataRefreshThread thread;
    SetImageDataReadFunction([&](TimageData &record) {
        if (record.GetFileName() == u"slow") {
            started = true;
            while (!release)
                std::this_thread::yield();
        }
        return true;
    });
    QStringList events;
    // The worker waits on a locked record until the slow one has its handler.
    TimageData blocker;
    blocker.Lock().lock();
    thread.Enqueue(&blocker, false);
    auto slow = MakeRecord(QStringLiteral("slow"), &thread, &events);
    blocker.Lock().unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }));
    std::thread destroyer([&] { slow.reset(); });
    release = true;
    destroyer.join();
    auto next = MakeRecord(QStringLiteral("next"), &thread, &events);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{"next"});
    SetImageDataReadFunction(nullptr);
}

// The list item sets its handler after the record queued itself: when the
// read wins that race, the handler fires once as it is set, and the read's
// pending hand-off must not fire it a second time.
TEST(RefreshThreadLifetime, HandlerSetAfterTheReadHasTheEventOnce)
{
    TImageDataRefreshThread thread;
    SetImageDataReadFunction([](TimageData &) { return true; });
    QStringList events;
    auto record = MakeRecord(QStringLiteral("early"), &thread, nullptr);
    // Waits without serving events, so the hand-off stays pending.
    while (!record->IsRead())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    record->SetOnDataRead([&events](TimageData *sender) { events << sender->GetFileName(); });
    EXPECT_EQ(events, QStringList{"early"});
    auto after = MakeRecord(QStringLiteral("after"), &thread, &events);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (QStringList{"early", "after"}));
    // A later read is a new event.
    record->Refresh(true);
    EXPECT_EQ(events, (QStringList{"early", "after", "early"}));
    SetImageDataReadFunction(nullptr);
}

TEST(RefreshThreadLifetime, ThreadEndsWhileItsEventWaitsForTheUiThread)
{
    // A handler set on a read record fires at once; only a late one counts.
    bool ended = false, firedLate = false;
    std::unique_ptr<TimageData> record;
    {
        TImageDataRefreshThread thread;
        SetImageDataReadFunction([](TimageData &) { return true; });
        record = MakeRecord(QStringLiteral("x"), &thread, nullptr);
        record->SetOnDataRead([&](TimageData *) { firedLate = ended; });
        // Without running the event loop, so that the event stays pending.
        while (!record->IsRead())
            std::this_thread::yield();
        // The worker now waits for the event loop; ending the thread must not
        // wait for it in turn.
        record.reset();
    }
    ended = true;
    QCoreApplication::processEvents();
    EXPECT_FALSE(firedLate);
    SetImageDataReadFunction(nullptr);
}

// Several workers share one queue: every record is read once, also one asked
// for again while it is read, and records freed on another thread meanwhile
// are never reached afterwards.
TEST(RefreshThreadLifetime, WorkersReadEachRecordOnceWhileRecordsGo)
{
    TImageDataRefreshThread thread(4);
    ASSERT_EQ(thread.WorkerCount(), 4);
    std::mutex lock;
    QHash<QString, int> reads;
    SetImageDataReadFunction([&](TimageData &record) {
        std::lock_guard guard(lock);
        ++reads[record.GetFileName()];
        return true;
    });
    QStringList events;
    std::vector<std::unique_ptr<TimageData>> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(MakeRecord(QString::number(i), &thread, &events));
    for (size_t i = 0; i < records.size(); i += 7)
        thread.Enqueue(records[i].get(), true);
    std::thread destroyer([&] {
        for (size_t i = 0; i < records.size(); i += 3)
            records[i].reset();
    });
    destroyer.join();
    const auto survivorsDone = [&] {
        for (const auto &record : records)
            if (record && !events.contains(record->GetFileName()))
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(survivorsDone));
    EXPECT_TRUE(thread.QueuedRecords().empty());
    std::lock_guard guard(lock);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const int count = reads.value(QString::number(i));
        if (records[i])
            EXPECT_EQ(count, 1);
        else
            EXPECT_LE(count, 1);
    }
    SetImageDataReadFunction(nullptr);
}

// What a data-read handler leaves for the end of its hand-off runs once
// every record handed off with it has had its event (outside a hand-off it
// runs at once); a record read after the UI thread went idle again still
// reaches it.
TEST(RefreshThreadLifetime, WorkLeftForTheHandOffsEndRunsAfterItsEvents)
{
    QStringList log;
    TImageDataRefreshThread::AfterHandOff([&log] { log << QStringLiteral("at once"); });
    EXPECT_EQ(log, QStringList{"at once"});
    log.clear();
    TImageDataRefreshThread thread;
    // The one worker is held on a record of no interest until the handlers
    // are set: a record being read keeps its lock, which setting a handler
    // takes, so the records that matter wait in the queue meanwhile.
    std::atomic<bool> go = false;
    std::atomic<bool> holding = false;
    SetImageDataReadFunction([&go, &holding](TimageData &record) {
        if (record.GetFileName() == QLatin1String("hold")) {
            holding = true;
            while (!go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    std::vector<std::unique_ptr<TimageData>> records;
    const auto holdWorker = [&] {
        go = false;
        holding = false;
        records.push_back(MakeRecord(QStringLiteral("hold"), &thread, nullptr));
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto handler = [&log](TimageData *sender) {
        if (log.isEmpty())
            TImageDataRefreshThread::AfterHandOff([&log] { log << QStringLiteral("end"); });
        log << sender->GetFileName();
    };
    holdWorker();
    for (const char *name : {"a", "b", "c"}) {
        records.push_back(MakeRecord(QString::fromLatin1(name), &thread, nullptr));
        records.back()->SetOnDataRead(handler);
    }
    go = true;
    // All three wait for the event loop, so one hand-off has them all.
    for (const auto &record : records)
        while (!record->IsRead())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("end")); }));
    EXPECT_EQ(log, (QStringList{"a", "b", "c", "end"}));
    // Long enough for the UI thread to stop looking for more.
    QTest::qWait(50);
    log.clear();
    holdWorker();
    records.push_back(MakeRecord(QStringLiteral("late"), &thread, nullptr));
    records.back()->SetOnDataRead(handler);
    go = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"late", "end"}));
    SetImageDataReadFunction(nullptr);
}
