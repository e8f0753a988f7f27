// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Requests to the product's web site on a thread of their own, so that the
// window goes on while the site takes its time (or never answers): the work
// runs with the check's copy of the settings, and the end is called on the
// UI thread afterwards. An object that goes before the end stops the request
// under way, waits for its thread and calls nothing. The end takes the check
// first (the proxy test's result), before it shows anything.

#include "settings/WebChecks.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class TBackgroundWebCheck {
public:
    using TStep = std::function<void(TWebSiteCheck &check)>;

    // UI thread: copies what the requests need from the settings and starts.
    TBackgroundWebCheck(const TSettings &settings, TStep work, TStep end)
        : FCheck(settings), FEnd(std::move(end))
    {
        FThread = std::thread([this, work = std::move(work)] {
            try {
                work(FCheck);
            } catch (...) {
                // A failed request is a failed check: the end decides.
            }
            QMetaObject::invokeMethod(&FContext, [this] {
                if (FThread.joinable())
                    FThread.join();
                FRunning = false;
                // The end may show dialogs, in which this object can go:
                // nothing of it is touched after the end's first steps.
                const TStep end = std::move(FEnd);
                if (end)
                    end(FCheck);
            }, Qt::QueuedConnection);
        });
    }
    ~TBackgroundWebCheck()
    {
        FCheck.Cancel();
        if (FThread.joinable())
            FThread.join();
    }
    TBackgroundWebCheck(const TBackgroundWebCheck &) = delete;
    TBackgroundWebCheck &operator=(const TBackgroundWebCheck &) = delete;

    // True until the end was called.
    [[nodiscard]] bool Running() const { return FRunning; }

private:
    TWebSiteCheck FCheck;
    TStep FEnd;
    // The end's call waits here; it goes with the object.
    QObject FContext;
    std::atomic<bool> FRunning{true};
    std::thread FThread;
};
