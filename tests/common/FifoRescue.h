// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// Keeps a test from hanging on a FIFO: when the test has not said it is done
// after a generous while, a writer opens and closes the FIFO again and again,
// which ends every read waiting on it (and the test then fails).
class TFifoRescue {
public:
    explicit TFifoRescue(QByteArray path) : FPath(std::move(path))
    {
        FThread = std::thread([this] {
            std::unique_lock lock(FLock);
            if (FDoneSignal.wait_for(lock, std::chrono::seconds(180), [this] { return FDone; }))
                return;
            FRescued = true;
            while (!FDone) {
                const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                FDoneSignal.wait_for(lock, std::chrono::milliseconds(100), [this] { return FDone; });
            }
        });
    }
    ~TFifoRescue() { Done(); }
    // Whether a read had to be ended from outside.
    bool Done()
    {
        {
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FDoneSignal.notify_all();
        if (FThread.joinable())
            FThread.join();
        return FRescued;
    }

private:
    QByteArray FPath;
    std::mutex FLock;
    std::condition_variable FDoneSignal;
    bool FDone = false;
    bool FRescued = false;
    std::thread FThread;
};

} // namespace testsupport
