// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataRefreshThread.h"

#include "imagedata/ImageDataRefresh.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <utility>

std::vector<TImageDataRefreshThread *> GImageDataRefreshThreads;

TImageDataRefreshThread *GetImageDataRefreshThread(uint64_t serialNumber)
{
    if (GImageDataRefreshThreads.empty())
        return nullptr;
    return GImageDataRefreshThreads[size_t(serialNumber % GImageDataRefreshThreads.size())];
}

// Everything the workers and the hand-offs on the UI thread share.
struct TImageDataRefreshThread::TShared {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TimageData *> Queue;
    // The records of Queue: a folder of thousands queues (and frees) each
    // of them without a walk over the queue.
    std::unordered_set<TimageData *> Queued;
    bool Terminated = false;
    // For each worker, the record it took from the queue; Dequeue marks it
    // left when the record is destroyed, so the worker never reaches it
    // again. Sized before the workers start.
    struct TWorker {
        TimageData *Current = nullptr;
        bool CurrentLeft = false;
    };
    std::vector<TWorker> Workers;
    // Read records waiting for their data-read event on the UI thread, in
    // the order they were read; one posted hand-off runs them in a batch.
    std::deque<TimageData *> Ready;
    // Set while the UI thread is sure to look at Ready again (a hand-off is
    // posted, or the receiver's timer runs): the workers post none then.
    bool HandOffPosted = false;
    // The record whose event runs now; Dequeue marks it left when the
    // event's handler destroys it.
    TimageData *Firing = nullptr;
    bool FiringLeft = false;
    // Where the wake-ups go: set before the workers start, cleared (with the
    // workers ended) before the receiver goes.
    QObject *Receiver = nullptr;
};

// The wake-up that reaches the UI thread carries nothing: what it is about
// waits in the shared state under its lock, an order ThreadSanitizer sees. It
// is called by name, so Qt makes and frees the queued call itself; a functor
// or an event made by a worker would reach the UI thread through Qt's event
// queue, whose order the sanitizer cannot see. After a hand-off that had
// records the receiver looks again on a short timer of its own instead of
// waiting for the workers' next wake-up: a folder being read then costs the
// UI thread one wake-up per few milliseconds, not one per record.
class TImageDataRefreshThread::TReceiver : public QObject {
    Q_OBJECT
public:
    explicit TReceiver(std::shared_ptr<TShared> shared) : FShared(std::move(shared)) {}
    Q_INVOKABLE void HandOff();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    std::shared_ptr<TShared> FShared;
    QBasicTimer FLookAgain;
};

namespace {

// A batch of data-read events should not hold the UI thread much longer
// than this; the rest follows in a later turn of its event loop.
constexpr qint64 HandOffSliceMs = 10;
// How long a record read after a hand-off waits at most for the next look.
constexpr int LookAgainMs = 4;

// What waits for the end of the hand-off that runs now (UI thread only).
int GHandOffDepth = 0;
std::vector<std::function<void()>> GAfterHandOff;

void RunAfterHandOff()
{
    // Whatever a callback asks to run afterwards runs in this same pass.
    while (!GAfterHandOff.empty()) {
        std::vector<std::function<void()>> due;
        due.swap(GAfterHandOff);
        for (const std::function<void()> &done : due) {
            try {
                done();
            } catch (...) {
                // As with a failing data-read handler: the others still run.
            }
        }
    }
}

// Marks a hand-off on the UI thread and, when it ends (by any way out), runs
// what its handlers left for its end.
class THandOffScope {
public:
    THandOffScope() { ++GHandOffDepth; }
    ~THandOffScope()
    {
        --GHandOffDepth;
        RunAfterHandOff();
    }
    THandOffScope(const THandOffScope &) = delete;
    THandOffScope &operator=(const THandOffScope &) = delete;
};

} // namespace

void TImageDataRefreshThread::TReceiver::HandOff()
{
    if (TImageDataRefreshThread::HandOff(FShared))
        FLookAgain.start(LookAgainMs, Qt::PreciseTimer, this);
}

void TImageDataRefreshThread::TReceiver::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != FLookAgain.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FLookAgain.stop();
    HandOff();
}

void TImageDataRefreshThread::AfterHandOff(std::function<void()> done)
{
    if (!done)
        return;
    if (GHandOffDepth == 0) {
        done();
        return;
    }
    GAfterHandOff.push_back(std::move(done));
}

TImageDataRefreshThread::TImageDataRefreshThread(int workers) : F(std::make_shared<TShared>())
{
    InstallImageDataReader();
    if (QCoreApplication *application = QCoreApplication::instance()) {
        FReceiver = std::make_unique<TReceiver>(F);
        FReceiver->moveToThread(application->thread());
        F->Receiver = FReceiver.get();
    }
    F->Workers.resize(size_t(std::max(workers, 1)));
    // The first worker starts the others: a thread takes the process's
    // memory lock to be made, which the start's other threads hold often
    // while they load and fault in, and the UI thread does not wait for that
    // once for every worker. A worker the system cannot start leaves its
    // part to the others.
    FFirst = std::thread([this] {
        FOthers.reserve(F->Workers.size() - 1);
        for (size_t worker = 1; worker < F->Workers.size(); ++worker) {
            try {
                FOthers.emplace_back([this, worker] { Execute(worker); });
            } catch (const std::system_error &) {
                break;
            }
        }
        Execute(0);
    });
}

int TImageDataRefreshThread::WorkerCount() const
{
    return int(F->Workers.size());
}

int TImageDataRefreshThread::ProgramWorkerCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

TImageDataRefreshThread::~TImageDataRefreshThread()
{
    Terminate();
    WaitFor();
    // No worker posts any more; a wake-up still queued goes with the receiver.
    {
        std::lock_guard guard(F->Lock);
        F->Receiver = nullptr;
    }
    FReceiver.reset();
}

void TImageDataRefreshThread::Terminate()
{
    {
        std::lock_guard guard(F->Lock);
        F->Terminated = true;
    }
    F->Changed.notify_all();
}

void TImageDataRefreshThread::WaitFor()
{
    // The others are all made once the first has ended.
    if (FFirst.joinable())
        FFirst.join();
    for (std::thread &thread : FOthers)
        if (thread.joinable())
            thread.join();
}

void TImageDataRefreshThread::Enqueue(TimageData *record, bool priority)
{
    if (!record)
        return;
    {
        std::lock_guard guard(F->Lock);
        if (F->Queued.insert(record).second) {
            if (priority)
                F->Queue.push_front(record);
            else
                F->Queue.push_back(record);
        } else if (priority) {
            F->Queue.erase(std::find(F->Queue.begin(), F->Queue.end(), record));
            F->Queue.push_front(record);
        } else {
            return;
        }
    }
    // One record is work for one worker: waking them all for each record of
    // a folder made them queue up for the lock the UI thread enqueues under.
    F->Changed.notify_one();
}

void TImageDataRefreshThread::Dequeue(TimageData *record)
{
    std::lock_guard guard(F->Lock);
    if (F->Queued.erase(record) > 0)
        F->Queue.erase(std::find(F->Queue.begin(), F->Queue.end(), record));
    // The worker and the pending events drop a record that has left.
    F->Ready.erase(std::remove(F->Ready.begin(), F->Ready.end(), record), F->Ready.end());
    for (TShared::TWorker &worker : F->Workers)
        if (worker.Current == record)
            worker.CurrentLeft = true;
    if (F->Firing == record)
        F->FiringLeft = true;
}

std::vector<TimageData *> TImageDataRefreshThread::QueuedRecords() const
{
    std::lock_guard guard(F->Lock);
    return {F->Queue.begin(), F->Queue.end()};
}

bool TImageDataRefreshThread::LockCurrent(TimageData *record, size_t worker)
{
    // The destructor holds the record's lock while it calls Dequeue, so
    // blocking on that lock here could wait for a record that is being
    // freed. Trying it under the queue lock instead gives one of two sound
    // outcomes: the lock (the record cannot be freed until it is released),
    // or a record that has left.
    for (;;) {
        {
            std::lock_guard guard(F->Lock);
            if (F->Workers[worker].CurrentLeft || F->Terminated)
                return false;
            if (record->Lock().try_lock())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TImageDataRefreshThread::Synchronize(TimageData *record, size_t worker)
{
    // The worker goes on with the next record at once: waiting for the UI
    // thread after every record made reading a folder a matter of the two
    // threads taking turns instead of the reads. Called under the lock;
    // true when a hand-off is to be posted.
    if (!QCoreApplication::instance())
        return false;
    if (F->Workers[worker].CurrentLeft || F->Terminated)
        return false;
    F->Ready.push_back(record);
    const bool post = !F->HandOffPosted;
    F->HandOffPosted = true;
    return post;
}

bool TImageDataRefreshThread::NoneReading() const
{
    return std::all_of(F->Workers.begin(), F->Workers.end(),
                       [](const TShared::TWorker &worker) { return worker.Current == nullptr; });
}

void TImageDataRefreshThread::PostHandOff(const std::shared_ptr<TShared> &shared)
{
    QObject *receiver = nullptr;
    {
        std::lock_guard guard(shared->Lock);
        receiver = shared->Receiver;
        if (!receiver || !QCoreApplication::instance()) {
            shared->Ready.clear();
            shared->HandOffPosted = false;
            return;
        }
    }
    QMetaObject::invokeMethod(receiver, "HandOff", Qt::QueuedConnection);
}

bool TImageDataRefreshThread::HandOff(const std::shared_ptr<TShared> &shared)
{
    const THandOffScope scope;
    QElapsedTimer slice;
    slice.start();
    bool fired = false;
    for (;;) {
        TimageData *record = nullptr;
        // As the worker does: the record's lock, taken only while the record
        // is still waiting (Dequeue removes a destroyed one), keeps it alive
        // for the event.
        while (!record) {
            {
                std::lock_guard guard(shared->Lock);
                // A thread that ends drops its pending events.
                if (shared->Terminated)
                    shared->Ready.clear();
                if (shared->Ready.empty()) {
                    // After records the receiver looks again soon, and the
                    // workers leave the wake-up to it meanwhile; a look
                    // that finds nothing ends the watch.
                    const bool lookAgain = fired && !shared->Terminated && shared->Receiver;
                    shared->HandOffPosted = lookAgain;
                    return lookAgain;
                }
                if (slice.elapsed() >= HandOffSliceMs)
                    break;
                TimageData *next = shared->Ready.front();
                if (next->Lock().try_lock()) {
                    shared->Ready.pop_front();
                    shared->Firing = next;
                    shared->FiringLeft = false;
                    record = next;
                    continue;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!record) {
            // The rest waits for the next turn of the event loop.
            PostHandOff(shared);
            return false;
        }
        fired = true;
        try {
            record->DoPendingDataRead();
        } catch (...) {
            // A failing handler must not end the reading of other records.
        }
        bool destroyedByHandler = false;
        {
            std::lock_guard guard(shared->Lock);
            // Only this thread can have destroyed the record meanwhile
            // (others wait for its lock); its lock is gone with it then.
            destroyedByHandler = shared->FiringLeft;
            shared->Firing = nullptr;
            shared->FiringLeft = false;
        }
        if (!destroyedByHandler)
            record->Lock().unlock();
    }
}

void TImageDataRefreshThread::Execute(size_t worker)
{
    // The record read last, whose event is queued in the same turn of the
    // shared lock that takes the next record: eight workers reading a folder
    // take turns at that lock once per record.
    TimageData *read = nullptr;
    bool fireEvent = false;
    bool post = false;
    for (;;) {
        TimageData *record = nullptr;
        bool locked = false;
        post = false;
        {
            std::unique_lock guard(F->Lock);
            if (read) {
                post = fireEvent && Synchronize(read, worker);
                F->Workers[worker] = {};
                read = nullptr;
                // The last record of a burst does not wait for the UI
                // thread's next look: the folder shows whole at once.
                post = post || (fireEvent && !F->Ready.empty() && F->Queue.empty() && NoneReading());
            }
            if (F->Queue.empty() && !F->Terminated) {
                // Nothing more to read for now: the bytes kept for the next
                // read go.
                guard.unlock();
                if (std::exchange(post, false))
                    PostHandOff(F);
                TVuskImageDataIO::ReleaseThreadBytes();
                guard.lock();
            }
            F->Changed.wait(guard, [this] { return F->Terminated || !F->Queue.empty(); });
            if (F->Terminated)
                break;
            record = F->Queue.front();
            F->Queue.pop_front();
            F->Queued.erase(record);
            F->Workers[worker] = {record, false};
            // As LockCurrent tries it first: the record is alive while the
            // queue lock is held and it has not left.
            locked = record->Lock().try_lock();
        }
        if (post)
            PostHandOff(F);
        fireEvent = false;
        try {
            // A record queued again while another worker reads it waits
            // here for that read and is then found read.
            if (locked || LockCurrent(record, worker)) {
                std::unique_lock<std::recursive_mutex> recordLock(record->Lock(), std::adopt_lock);
                if (!record->IsRead())
                    fireEvent = record->Refresh(false);
            }
        } catch (...) {
            // A read that fails leaves the worker running for the next record.
        }
        read = record;
    }
    // Its pending events are dropped by the hand-off of a thread that ends.
    if (post)
        PostHandOff(F);
    std::lock_guard guard(F->Lock);
    F->Workers[worker] = {};
}

#include "ImageDataRefreshThread.moc"
