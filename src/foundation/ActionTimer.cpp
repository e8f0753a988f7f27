// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ActionTimer.h"

#include "foundation/VuskLogger.h"

#include <QAction>

TDeferredAction::TDeferredAction(std::function<void()> onExecute, QObject *parent)
    : QObject(parent), OnExecute(std::move(onExecute))
{
}

void TDeferredAction::Execute()
{
    if (OnExecute)
        OnExecute();
}

TActionTimer::TActionTimer(QObject *parent) : QObject(parent)
{
    FTimer.setInterval(1);
    FTimer.setSingleShot(false);
    connect(&FTimer, &QTimer::timeout, this, &TActionTimer::TimerTick);
}

TActionTimer::~TActionTimer()
{
    FTimer.stop();
}

void TActionTimer::AddAction(QAction *action)
{
    Post(action);
}

void TActionTimer::AddAction(TDeferredAction *action)
{
    Post(action);
}

void TActionTimer::Post(QObject *action)
{
    if (!action)
        return;
    FTimer.stop();
    FQueue.removeIf([action](const QPointer<QObject> &entry) { return entry.data() == action; });
    FQueue.prepend(action);
    FTimer.start();
}

void TActionTimer::TimerTick()
{
    FTimer.stop();
    QPointer<QObject> action;
    while (!action && !FQueue.isEmpty())
        action = FQueue.takeLast();

    if (action) {
        // The action may post itself again, run a nested event loop in which
        // further ticks happen, or even destroy this timer.
        const QPointer<TActionTimer> self(this);
        try {
            if (auto *qaction = qobject_cast<QAction *>(action.data()))
                qaction->trigger();
            else if (auto *deferred = qobject_cast<TDeferredAction *>(action.data()))
                deferred->Execute();
        } catch (const std::exception &error) {
            // No exception may unwind into the event loop: report it and leave
            // the timer stopped, as a failed action ends its tick.
            if (!self)
                return;
            if (OnActionError)
                OnActionError(error);
            else
                LogWriteLine(lcError, QStringLiteral("Deferred action %1 failed").arg(action->objectName()), &error);
            return;
        }
        if (!self)
            return;
    }
    if (!FQueue.isEmpty())
        FTimer.start();
}
