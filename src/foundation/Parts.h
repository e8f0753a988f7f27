// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work split into parts done side by side: the calling thread takes parts
// itself, the other threads the rest.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Threads kept for work split into parts again and again, as a file read
// block by block is: started once, not once for every block. In a round the
// crew's threads take the parts one after another, each the next one left,
// while the caller goes on with work of its own; Wait() has the caller take
// the parts still left too, and returns once every part has ended. More
// parts than threads even out parts that take longer than others. One round
// at a time.
class TPartsCrew {
public:
    // Up to THREADS threads; fewer, or none, when the system has no more to
    // give: the caller then does every part in Wait().
    explicit TPartsCrew(size_t threads);
    ~TPartsCrew();
    TPartsCrew(const TPartsCrew &) = delete;
    TPartsCrew &operator=(const TPartsCrew &) = delete;

    size_t Size() const { return FThreads.size(); }
    void Start(size_t parts, std::function<void(size_t)> run);
    // The first exception a part threw is thrown here, after all have ended.
    void Wait();

private:
    void Serve();
    // Does parts until none is left; the first exception is kept.
    void TakeParts();

    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::function<void(size_t)> FRun;
    size_t FParts = 0;
    std::atomic<size_t> FNext{0};
    size_t FBusy = 0; // threads of the crew not through the round yet
    uint64_t FRound = 0;
    bool FEnd = false;
    bool FStarted = false;
    std::exception_ptr FError;
};

// Calls run(k) for every part k in [0, parts) side by side, on this thread
// and threads started for the others, and returns once all have ended; a
// part whose thread cannot be started (the system has none left) is done on
// this thread as well.
template <typename TRun>
void RunInParts(size_t parts, const TRun &run)
{
    TPartsCrew crew(parts > 0 ? parts - 1 : 0);
    crew.Start(parts, [&run](size_t k) { run(k); });
    crew.Wait();
}
