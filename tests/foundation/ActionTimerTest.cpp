// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ActionTimer.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Deferred actions that record their runs in one shared log.
struct Recorder {
    // The tests compare this log whole, so the order of the runs and any repeats both count.
    QStringList log;
    std::vector<std::unique_ptr<TDeferredAction>> actions;

    // The action captures this, so a Recorder must stay where it was built. Growing the vector
    // moves only the owning pointers, so a returned action stays valid until the Recorder dies.
    TDeferredAction *make(const QString &name, std::function<void()> extra = {})
    {
        actions.push_back(std::make_unique<TDeferredAction>([this, name, extra] {
            // The name goes in before extra runs, so an action that throws still shows in the log.
            log.append(name);
            if (extra)
                extra();
        }));
        return actions.back().get();
    }
    [[nodiscard]] bool waitFor(qsizetype count)
    {
        // Handles events until the condition holds, for at most 5000 ms. It returns as soon as
        // count is reached, so a run that comes later goes unseen.
        return QTest::qWaitFor([&] { return log.size() >= count; }, 5000);
    }
};

} // namespace

TEST(ActionTimer, RunsOneActionPerTickOldestFirst)
{
    Recorder r;
    TActionTimer timer;
    int pendingWhileARuns = -1;
    TDeferredAction *a = r.make("A", [&] { pendingWhileARuns = timer.PendingCount(); });
    TDeferredAction *b = r.make("B");
    TDeferredAction *c = r.make("C");

    timer.AddAction(a);
    timer.AddAction(b);
    timer.AddAction(c);
    EXPECT_TRUE(r.log.isEmpty()); // nothing runs inside the posting handler
    ASSERT_TRUE(r.waitFor(3));
    EXPECT_EQ(r.log, (QStringList{"A", "B", "C"}));
    // A has left the queue before it runs, so it counts only B and C.
    EXPECT_EQ(pendingWhileARuns, 2);
    EXPECT_FALSE(timer.IsActive());

    // Posting A again while it waits moves it behind B.
    r.log.clear();
    timer.AddAction(a);
    timer.AddAction(b);
    timer.AddAction(a);
    EXPECT_EQ(timer.PendingCount(), 2);
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.log, (QStringList{"B", "A"}));
}

TEST(ActionTimer, ActionPostingItselfRunsAfterWaitingOnes)
{
    Recorder r;
    TActionTimer timer;
    TDeferredAction *b = r.make("B");
    TDeferredAction *self = nullptr;
    bool again = true;
    // The lambda takes self by reference because the pointer is assigned only after make() has
    // returned.
    self = r.make("S", [&] {
        // std::exchange gives true once, so S posts itself a single time and the log ends at three
        // entries.
        if (std::exchange(again, false))
            timer.AddAction(self);
    });
    timer.AddAction(self);
    timer.AddAction(b);
    ASSERT_TRUE(r.waitFor(3));
    EXPECT_EQ(r.log, (QStringList{"S", "B", "S"}));
}

TEST(ActionTimer, RunsQActionsAndSkipsDestroyedOnes)
{
    Recorder r;
    TActionTimer timer;
    QAction action;
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    // Owned by the test and not by the Recorder, so that it can be deleted while it is queued.
    auto *gone = new TDeferredAction([&] { r.log.append("gone"); });

    timer.AddAction(&action);
    timer.AddAction(gone);
    timer.AddAction(r.make("last"));
    delete gone;
    // "last" was posted after the other two, so once it has run, both of them have had their turn.
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(r.log, QStringList{"last"});
}

TEST(ActionTimer, FailedActionStopsTheTimerUntilTheNextPosting)
{
    Recorder r;
    TActionTimer timer;
    QString error;
    timer.OnActionError = [&](const std::exception &e) { error = QString::fromUtf8(e.what()); };
    TDeferredAction *failing = r.make("F", [] { throw std::runtime_error("broken"); });

    timer.AddAction(r.make("B"));
    timer.AddAction(failing);
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.log, (QStringList{"B", "F"}));
    EXPECT_EQ(error, "broken");

    // An entry still waiting behind the failed one is held back.
    r.log.clear();
    TDeferredAction *waiting = r.make("W");
    timer.AddAction(failing);
    timer.AddAction(waiting);
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.log, QStringList{"F"});
    EXPECT_FALSE(timer.IsActive());
    // W stays queued although the timer has stopped.
    EXPECT_EQ(timer.PendingCount(), 1);

    timer.AddAction(r.make("N"));
    // The log still holds F, so three entries mean that W and N have both run. Posting N restarts
    // the timer, and the older W goes first.
    ASSERT_TRUE(r.waitFor(3));
    EXPECT_EQ(r.log, (QStringList{"F", "W", "N"}));
}

TEST(ActionTimer, DestroyingDropsQueuedActions)
{
    Recorder r;
    auto timer = std::make_unique<TActionTimer>();
    timer->AddAction(r.make("dropped"));
    // Only the timer goes here; the Recorder still owns the action, so a late run would be logged.
    timer.reset();

    // A later timer's action running shows the event loop has had its turn.
    TActionTimer later;
    later.AddAction(r.make("later"));
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.log, QStringList{"later"});
}
