// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs actions a moment later, once the current event has been handled and
// control is back in the event loop: one action per 1 ms timer tick, oldest
// first. UI thread only; workers post through a queued call.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>

class QAction;

// A small action for deferred work that is not a QAction.
class TDeferredAction : public QObject {
    Q_OBJECT
public:
    explicit TDeferredAction(std::function<void()> onExecute = {}, QObject *parent = nullptr);
    virtual void Execute();

    std::function<void()> OnExecute;
};

// The queue holds the actions without owning them; an action is in it at
// most once, and posting one that is waiting moves it to the newest end.
// Queued actions that are destroyed before their turn are skipped.
class TActionTimer : public QObject {
    Q_OBJECT
public:
    explicit TActionTimer(QObject *parent = nullptr);
    // Queued actions are dropped, never run.
    ~TActionTimer() override;

    void AddAction(QAction *action);
    void AddAction(TDeferredAction *action);

    [[nodiscard]] int PendingCount() const { return static_cast<int>(FQueue.size()); }
    // True while a tick is due.
    [[nodiscard]] bool IsActive() const { return FTimer.isActive(); }

    // Told about an action that failed with an exception (without a handler
    // the failure goes to the program log). The timer then stays stopped and
    // the remaining actions wait until the next posting.
    std::function<void(const std::exception &)> OnActionError;

private:
    void Post(QObject *action);
    void TimerTick();

    QTimer FTimer;
    // Newest first, oldest at the end.
    QList<QPointer<QObject>> FQueue;
};
