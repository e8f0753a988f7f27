// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/BusyState.h"

#include "foundation/Translation.h"

// Keeps the state of one long piece of work and passes each change on to hooks; an empty hook is
// skipped. BeginWork refuses a second start, so a caller must check its result and pair just a
// true one with EndWork. In between, the work reports through SetPosition and polls Cancelled;
// EndWork then resets the state and posts the actions refused meanwhile.
bool TBusyState::BeginWork(int max, const QString &caption)
{
    if (Working)
        return false;
    if (SetWaitCursor)
        SetWaitCursor(true);
    Cancelled = false;
    Working = true;
    if (UpdateActionStates)
        UpdateActionStates();
    if (!caption.isEmpty()) {
        WorkCaption = caption;
        Max = max;
        Position = 0;
        ProgressShown = true;
        if (ShowProgress)
            ShowProgress(true, max, ProgressFormat(caption));
    }
    return true;
}

void TBusyState::EndWork()
{
    if (ProgressShown) {
        ProgressShown = false;
        Position = 0;
        if (ShowProgress)
            ShowProgress(false, Max, {});
    }
    // Both flags fall before the hooks run, so UpdateActionStates sees an idle state.
    Working = false;
    Cancelled = false;
    if (UpdateActionStates)
        UpdateActionStates();
    if (SetTitle)
        SetTitle(BaseTitle);
    if (SetWaitCursor)
        SetWaitCursor(false);
    // The list is emptied before posting, so an action deferred again meanwhile lands in a fresh
    // list; the QPointer of an object destroyed since is null and is skipped.
    const QList<QPointer<QObject>> deferred = std::exchange(DeferredActions, {});
    for (const QPointer<QObject> &action : deferred)
        if (action && PostAction)
            PostAction(action);
}

void TBusyState::Cancel()
{
    if (StopExportThread)
        StopExportThread();
    Cancelled = true;
}

void TBusyState::ShowWorkProgress(int max, const QString &caption)
{
    WorkCaption = caption;
    Max = max;
    Position = 0;
    if (ShowProgress)
        ShowProgress(true, max, ProgressFormat(caption));
}

void TBusyState::HideWorkProgress()
{
    WorkCaption.clear();
    if (ShowProgress)
        ShowProgress(false, Max, {});
    Position = 0;
}

void TBusyState::SetPosition(int position)
{
    Position = position;
    if (SetTitle)
        SetTitle(Title(BaseTitle, Working, position, Max));
}

QString TBusyState::ProgressFormat(const QString &caption)
{
    // The bar fills in %v (done) and %m (all).
    QString done = GetText("%d of %d");
    // Replacing the first %d by itself leaves the second for %m: "%d of %d" becomes "%v of %m".
    if (const qsizetype first = done.indexOf(QLatin1String("%d")); first >= 0)
        done.replace(first, 2, QStringLiteral("%v"));
    done.replace(QLatin1String("%d"), QStringLiteral("%m"));
    return caption + QLatin1Char(' ') + done + QStringLiteral(" (%p%)");
}

QString TBusyState::Title(const QString &baseTitle, bool working, int position, int max)
{
    if (!working || position == 0 || max <= 0)
        return baseTitle;
    // qint64 keeps position * 100 from overflowing an int; 1 of 3 gives 33.
    return QStringLiteral("%1 %2%").arg(baseTitle).arg(qint64(position) * 100 / max);
}
