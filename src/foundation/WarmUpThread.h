// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <thread>

// A piece of the program's start done on a thread of its own while the
// start goes on; the destructor waits for it.
class TWarmUpThread {
public:
    explicit TWarmUpThread(const std::function<void()> &job);
    ~TWarmUpThread();
    TWarmUpThread(const TWarmUpThread &) = delete;
    TWarmUpThread &operator=(const TWarmUpThread &) = delete;

    // Waits until the job is done.
    void Wait();

private:
    std::thread FThread;
};
