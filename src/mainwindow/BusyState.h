// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's busy state: one piece of long work at a time on the UI
// thread, a cancel flag the work polls, the percentage in the title, and the
// deferrable actions refused meanwhile, posted again when the work ends.
// Headless: the window plugs its cursor, progress bar, title and action timer
// into the hooks.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TBusyState {
public:
    // False, changing nothing, while work is running.
    bool BeginWork(int max, const QString &caption);
    void EndWork();
    // Escape: stops an export and sets the cancel flag that work loops poll.
    void Cancel();
    // Remembers a deferrable action refused while busy; the same action may be
    // remembered more than once (the action timer then runs it once).
    void Defer(QObject *action) { DeferredActions.append(action); }
    // The progress bar moved.
    void SetPosition(int position);
    // Shows the progress bar over max steps with the caption, for work that
    // sets the working flag itself; hides it again.
    void ShowWorkProgress(int max, const QString &caption);
    void HideWorkProgress();

    // "Lodestamp 42%": the base title and the truncated percentage while work
    // runs past 0, the base title otherwise.
    [[nodiscard]] static QString Title(const QString &baseTitle, bool working, int position, int max);
    // The progress bar's caption format: the work's caption, how many of its
    // items are done ("3 of 20") and the percentage.
    [[nodiscard]] static QString ProgressFormat(const QString &caption);

    bool Working = false;
    bool Cancelled = false;
    QString WorkCaption;
    QString BaseTitle = QStringLiteral("Lodestamp");
    QList<QPointer<QObject>> DeferredActions;
    int Max = 0;
    int Position = 0;
    bool ProgressShown = false;

    std::function<void(bool on)> SetWaitCursor;
    std::function<void()> UpdateActionStates;
    std::function<void(const QString &title)> SetTitle;
    // Shows the progress bar with its maximum and caption, or hides it.
    std::function<void(bool shown, int max, const QString &caption)> ShowProgress;
    std::function<void(QObject *action)> PostAction;
    std::function<void()> StopExportThread;
};
