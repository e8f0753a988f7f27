// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/WarmUpThread.h"

// Starts the job on a std::thread at construction and joins it once; joinable() turns later waits
// into no-ops.
TWarmUpThread::TWarmUpThread(const std::function<void()> &job) : FThread(job) {}

TWarmUpThread::~TWarmUpThread()
{
    Wait();
}

void TWarmUpThread::Wait()
{
    if (FThread.joinable())
        FThread.join();
}
