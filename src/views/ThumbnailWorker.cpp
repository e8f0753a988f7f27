// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ThumbnailWorker.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

// Makes thumbnail records on background threads and hands them back on the worker object's own
// thread. Request puts a job at the front of the queue, Execute takes it and runs the maker
// without holding the lock, and the finished record waits in Done until a queued DrainResults
// emits it. Queue, finished list, visible keys, maker and stop flag share one mutex; the thread
// vector has none and belongs to the thread that calls Request.
struct TThumbnailWorker::TShared {
    struct TJob {
        uint64_t Key;
        TThumbRequest Request;
    };
    mutable std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Queue;
    std::deque<std::pair<uint64_t, std::shared_ptr<TThumbInfo>>> Done;
    bool HasVisible = false;
    std::set<uint64_t> Visible;
    bool Stop = false;
    TMaker Maker = MakeThumbInfo;
};

TThumbnailWorker::TThumbnailWorker(int threadCount, QObject *parent) : QObject(parent), F(std::make_shared<TShared>())
{
    // A negative count is treated like 0; with 16 processors the clamp gives 8 threads.
    if (threadCount <= 0)
        threadCount = std::clamp(QThread::idealThreadCount(), 1, 8);
    FThreadCount = size_t(threadCount);
    FThreads.reserve(FThreadCount);
}

TThumbnailWorker::~TThumbnailWorker()
{
    {
        std::lock_guard guard(F->Lock);
        // Set under the lock, so that a thread that has just tested the wait condition cannot fall
        // asleep after the notify and leave join waiting for ever.
        F->Stop = true;
        F->Queue.clear();
    }
    F->Wake.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TThumbnailWorker::Request(uint64_t key, const TThumbRequest &request)
{
    {
        std::lock_guard guard(F->Lock);
        if (F->HasVisible && !F->Visible.count(key))
            return;
        auto &queue = F->Queue;
        // A key is queued once, with its newest request in front: asking for 1, 2, 1 leaves 1, 2.
        queue.erase(std::remove_if(queue.begin(), queue.end(), [key](const TShared::TJob &job) { return job.Key == key; }),
                    queue.end());
        queue.push_front({key, request});
    }
    F->Wake.notify_one();
    if (FThreads.size() < FThreadCount) {
        try {
            FThreads.emplace_back([this] { Execute(); });
        } catch (const std::system_error &) {
            // The system has no more threads to give: those there are do
            // the work.
            FThreadCount = FThreads.size();
        }
    }
}

void TThumbnailWorker::SetVisibleKeys(const std::set<uint64_t> &keys)
{
    std::lock_guard guard(F->Lock);
    F->HasVisible = true;
    F->Visible = keys;
    auto &queue = F->Queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&keys](const TShared::TJob &job) { return !keys.count(job.Key); }),
                queue.end());
}

void TThumbnailWorker::Clear()
{
    std::lock_guard guard(F->Lock);
    F->Queue.clear();
}

int TThumbnailWorker::QueuedCount() const
{
    std::lock_guard guard(F->Lock);
    return int(F->Queue.size());
}

void TThumbnailWorker::SetMaker(TMaker maker)
{
    std::lock_guard guard(F->Lock);
    F->Maker = std::move(maker);
}

void TThumbnailWorker::Execute()
{
    for (;;) {
        TShared::TJob job;
        TMaker maker;
        {
            std::unique_lock guard(F->Lock);
            F->Wake.wait(guard, [this] { return F->Stop || !F->Queue.empty(); });
            if (F->Stop)
                return;
            job = std::move(F->Queue.front());
            F->Queue.pop_front();
            // A copy, so that SetMaker can replace the maker while this one runs.
            maker = F->Maker;
        }
        std::shared_ptr<TThumbInfo> record(maker(job.Request));
        {
            std::lock_guard guard(F->Lock);
            if (F->Stop)
                return;
            F->Done.emplace_back(job.Key, std::move(record));
        }
        // Dropped with the object when the worker is gone by then.
        QMetaObject::invokeMethod(this, "DrainResults", Qt::QueuedConnection);
    }
}

void TThumbnailWorker::DrainResults()
{
    std::deque<std::pair<uint64_t, std::shared_ptr<TThumbInfo>>> done;
    {
        std::lock_guard guard(F->Lock);
        // Taking the whole list lets a slot call Request without meeting the held lock; a second
        // queued call may then find nothing to emit.
        done.swap(F->Done);
    }
    for (auto &[key, record] : done)
        emit ThumbnailReady(key, std::move(record));
}
