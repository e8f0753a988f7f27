// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Requests to the product's web site on a thread of their own, so that the
// window goes on while the site takes its time (or never answers): the work
// runs with the check's copy of the settings, and the end is called on the
// UI thread afterwards. An object that goes before the end stops the request
// under way, waits for its thread and calls nothing. The end takes the check
// first (the proxy test's result), before it shows anything.

#include "settings/WebChecks.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

// Tells the UI thread that the requests are over. The queued connection and
// its slot are made on the UI thread; the request's thread only emits, so
// nothing the UI thread reads is made on the other thread, and the end joins
// that thread before it reads the answers.
class TBackgroundWebCheckSignal : public QObject {
    Q_OBJECT
signals:
    void Ended();
};

class TBackgroundWebCheck {
public:
    using TStep = std::function<void(TWebSiteCheck &check)>;

    // UI thread: copies what the requests need from the settings and starts.
    TBackgroundWebCheck(const TSettings &settings, TStep work, TStep end)
        : FCheck(settings), FEnd(std::move(end))
    {
        QObject::connect(&FSignal, &TBackgroundWebCheckSignal::Ended, &FSignal, [this] {
            if (FThread.joinable())
                FThread.join();
            FRunning = false;
            // The end may show dialogs, in which this object can go:
            // nothing of it is touched after the end's first steps.
            const TStep end = std::move(FEnd);
            if (end)
                end(FCheck);
        }, Qt::QueuedConnection);
        FThread = std::thread([this, work = std::move(work)] {
            try {
                work(FCheck);
            } catch (...) {
                // A failed request is a failed check: the end decides.
            }
            emit FSignal.Ended();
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
    TBackgroundWebCheckSignal FSignal;
    std::atomic<bool> FRunning{true};
    std::thread FThread;
};
