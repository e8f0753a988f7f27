// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Parts.h"

// Runs the numbered parts of a job on a fixed set of threads and on the caller. Starting a round
// sets its function, count and part counter under the lock, raises the round number and wakes the
// threads. They and the waiting caller then draw numbers from the atomic counter until it reaches
// the count. A round must be waited for before the next starts, because the function and count are
// read without the lock.
TPartsCrew::TPartsCrew(size_t threads)
{
    FThreads.reserve(threads);
    for (size_t k = 0; k < threads; ++k) {
        try {
            FThreads.emplace_back([this] { Serve(); });
        } catch (const std::system_error &) {
            break;
        }
    }
}

TPartsCrew::~TPartsCrew()
{
    {
        std::lock_guard guard(FLock);
        // Set under the lock, so a thread between testing its condition and falling asleep cannot
        // miss the wake-up.
        FEnd = true;
    }
    FWake.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TPartsCrew::Start(size_t parts, std::function<void(size_t)> run)
{
    {
        std::lock_guard guard(FLock);
        FRun = std::move(run);
        FParts = parts;
        FNext.store(0, std::memory_order_relaxed);
        // Counts every thread, even one that will find no part left, since each reports back once
        // a round.
        FBusy = FThreads.size();
        FError = nullptr;
        FStarted = true;
        ++FRound;
    }
    FWake.notify_all();
}

void TPartsCrew::TakeParts()
{
    for (;;) {
        const size_t part = FNext.fetch_add(1, std::memory_order_relaxed);
        if (part >= FParts)
            return;
        try {
            FRun(part);
        } catch (...) {
            std::lock_guard guard(FLock);
            if (!FError)
                FError = std::current_exception();
        }
    }
}

void TPartsCrew::Wait()
{
    if (!FStarted)
        return;
    TakeParts();
    std::unique_lock lock(FLock);
    FDone.wait(lock, [this] { return FBusy == 0; });
    FStarted = false;
    const std::exception_ptr error = FError;
    FError = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void TPartsCrew::Serve()
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [&] { return FEnd || FRound != seen; });
            if (FEnd)
                return;
            seen = FRound;
        }
        // The round's function and count stay as they are until every
        // thread of the crew is through it.
        TakeParts();
        std::lock_guard guard(FLock);
        if (--FBusy == 0)
            FDone.notify_one();
    }
}
