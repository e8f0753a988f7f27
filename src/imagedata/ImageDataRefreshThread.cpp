// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataRefreshThread.h"

#include "imagedata/ImageDataRefresh.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

std::vector<TImageDataRefreshThread *> GImageDataRefreshThreads;

TImageDataRefreshThread *GetImageDataRefreshThread(uint64_t serialNumber)
{
    if (GImageDataRefreshThreads.empty())
        return nullptr;
    return GImageDataRefreshThreads[size_t(serialNumber % GImageDataRefreshThreads.size())];
}

// Everything the worker and the queued UI calls share. The UI call may still
// sit in the event queue when the thread object is gone, so it holds this
// state, never the thread.
struct TImageDataRefreshThread::TShared {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TimageData *> Queue;
    bool Terminated = false;
    // The record the worker took from the queue; cleared by Dequeue when the
    // record is destroyed, so the worker never reaches it again.
    TimageData *Current = nullptr;
    bool CurrentLeft = false;
};

namespace {

// One queued UI call: done when it ran or was dropped.
struct TSyncCall {
    bool Done = false;
    bool Abandoned = false;
};

} // namespace

TImageDataRefreshThread::TImageDataRefreshThread() : F(std::make_shared<TShared>())
{
    InstallImageDataReader();
    FThread = std::thread([this] { Execute(); });
}

TImageDataRefreshThread::~TImageDataRefreshThread()
{
    Terminate();
    WaitFor();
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
    if (FThread.joinable())
        FThread.join();
}

bool TImageDataRefreshThread::IsTerminated() const
{
    std::lock_guard guard(F->Lock);
    return F->Terminated;
}

void TImageDataRefreshThread::Enqueue(TimageData *record, bool priority)
{
    if (!record)
        return;
    {
        std::lock_guard guard(F->Lock);
        const auto it = std::find(F->Queue.begin(), F->Queue.end(), record);
        if (it == F->Queue.end()) {
            if (priority)
                F->Queue.push_front(record);
            else
                F->Queue.push_back(record);
        } else if (priority) {
            F->Queue.erase(it);
            F->Queue.push_front(record);
        } else {
            return;
        }
    }
    F->Changed.notify_all();
}

void TImageDataRefreshThread::Dequeue(TimageData *record)
{
    std::lock_guard guard(F->Lock);
    F->Queue.erase(std::remove(F->Queue.begin(), F->Queue.end(), record), F->Queue.end());
    // The worker (and its pending event) drop a record that has left.
    if (F->Current == record)
        F->CurrentLeft = true;
}

std::vector<TimageData *> TImageDataRefreshThread::QueuedRecords() const
{
    std::lock_guard guard(F->Lock);
    return {F->Queue.begin(), F->Queue.end()};
}

bool TImageDataRefreshThread::LockCurrent(TimageData *record)
{
    // The destructor holds the record's lock while it calls Dequeue, so
    // blocking on that lock here could wait for a record that is being
    // freed. Trying it under the queue lock instead gives one of two sound
    // outcomes: the lock (the record cannot be freed until it is released),
    // or a record that has left.
    for (;;) {
        {
            std::lock_guard guard(F->Lock);
            if (F->CurrentLeft || F->Terminated)
                return false;
            if (record->Lock().try_lock())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TImageDataRefreshThread::Synchronize(TimageData *record)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    auto call = std::make_shared<TSyncCall>();
    std::shared_ptr<TShared> shared = F;
    QMetaObject::invokeMethod(
        application,
        [shared, call, record] {
            // As the worker does: the record's lock, taken only while the
            // record is still the current one, keeps it alive for the event.
            for (;;) {
                {
                    std::lock_guard guard(shared->Lock);
                    if (call->Abandoned || shared->CurrentLeft || shared->Current != record) {
                        call->Done = true;
                        shared->Changed.notify_all();
                        return;
                    }
                    if (record->Lock().try_lock())
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            try {
                record->DoDataRead();
            } catch (...) {
                // A failing handler must not end the reading of other records.
            }
            bool destroyedByHandler = false;
            {
                std::lock_guard guard(shared->Lock);
                // Only this thread can have destroyed the record meanwhile
                // (others wait for its lock); its lock is gone with it then.
                destroyedByHandler = shared->CurrentLeft;
                call->Done = true;
            }
            if (!destroyedByHandler)
                record->Lock().unlock();
            shared->Changed.notify_all();
        },
        Qt::QueuedConnection);
    // The UI thread may be waiting for this worker to end (the owner's
    // destructor): termination releases the wait and drops the call.
    std::unique_lock guard(F->Lock);
    F->Changed.wait(guard, [&] { return call->Done || F->Terminated; });
    if (!call->Done)
        call->Abandoned = true;
}

void TImageDataRefreshThread::Execute()
{
    for (;;) {
        TimageData *record = nullptr;
        {
            std::unique_lock guard(F->Lock);
            F->Changed.wait(guard, [this] { return F->Terminated || !F->Queue.empty(); });
            if (F->Terminated)
                break;
            record = F->Queue.front();
            F->Queue.pop_front();
            F->Current = record;
            F->CurrentLeft = false;
        }
        try {
            bool fireEvent = false;
            if (LockCurrent(record)) {
                std::unique_lock<std::recursive_mutex> recordLock(record->Lock(), std::adopt_lock);
                if (!record->IsRead())
                    fireEvent = record->Refresh(false);
            }
            if (fireEvent)
                Synchronize(record);
        } catch (...) {
            // A read that fails leaves the worker running for the next record.
        }
        {
            std::lock_guard guard(F->Lock);
            F->Current = nullptr;
            F->CurrentLeft = false;
        }
        // Let the UI thread in between two reads.
        std::this_thread::yield();
    }
    std::lock_guard guard(F->Lock);
    F->Current = nullptr;
}
