// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/BusyState.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the window: it records what TBusyState asks for through its callbacks. These
// capture this, so a Recorder has to stay where it was built.
struct Recorder {
    TBusyState Busy;
    QStringList Titles;
    QList<QObject *> Posted;
    int Cursor = 0;
    bool Progress = false;
    QString Format;

    Recorder()
    {
        Busy.SetTitle = [this](const QString &t) { Titles << t; };
        Busy.PostAction = [this](QObject *a) { Posted << a; };
        // Counts up and down, so 0 at the end means every wait cursor was taken back.
        Busy.SetWaitCursor = [this](bool on) { Cursor += on ? 1 : -1; };
        Busy.ShowProgress = [this](bool shown, int, const QString &format) {
            Progress = shown;
            Format = format;
        };
    }
};

} // namespace

TEST(BusyState, OnePieceOfWorkAtATime)
{
    Recorder r;
    ASSERT_TRUE(r.Busy.BeginWork(10, QStringLiteral("Reading")));
    EXPECT_TRUE(r.Progress);
    // The placeholders %v, %m and %p are those of QProgressBar, which fills in value, maximum and
    // percentage.
    EXPECT_EQ(r.Format, QStringLiteral("Reading %v of %m (%p%)"));
    EXPECT_EQ(r.Cursor, 1);
    // Cancelling first gives the refused BeginWork() a flag it could wrongly reset.
    r.Busy.Cancel();
    EXPECT_FALSE(r.Busy.BeginWork(5, QStringLiteral("Other")));
    EXPECT_TRUE(r.Busy.Cancelled) << "a refusal changes nothing";
    EXPECT_EQ(r.Busy.WorkCaption, QStringLiteral("Reading"));
    r.Busy.EndWork();
    EXPECT_FALSE(r.Busy.Working);
    EXPECT_FALSE(r.Busy.Cancelled);
    EXPECT_FALSE(r.Progress);
    EXPECT_EQ(r.Cursor, 0);
}

TEST(BusyState, EmptyCaptionIsBusyWithoutProgressBarAndEscapeBeforeWorkHasNoLastingEffect)
{
    Recorder r;
    // Cancelled while idle; the next BeginWork() must start with the flag clear.
    r.Busy.Cancel();
    ASSERT_TRUE(r.Busy.BeginWork(10, {}));
    EXPECT_FALSE(r.Busy.Cancelled);
    EXPECT_FALSE(r.Progress);
    EXPECT_EQ(r.Cursor, 1);
    r.Busy.EndWork();
}

TEST(BusyState, DeferredActionsArePostedInOrderAtTheEnd)
{
    Recorder r;
    QObject readAll, showAll;
    ASSERT_TRUE(r.Busy.BeginWork(1, {}));
    r.Busy.Defer(&readAll);
    r.Busy.Defer(&showAll);
    // Deferred a second time on purpose: duplicates are kept, and each is posted in its turn.
    r.Busy.Defer(&readAll);
    EXPECT_TRUE(r.Posted.isEmpty());
    r.Busy.EndWork();
    EXPECT_EQ(r.Posted, (QList<QObject *>{&readAll, &showAll, &readAll}));
    EXPECT_TRUE(r.Busy.DeferredActions.isEmpty());
    r.Posted.clear();
    // A second run without deferrals shows that the list was emptied and nothing is posted twice.
    ASSERT_TRUE(r.Busy.BeginWork(1, {}));
    r.Busy.EndWork();
    EXPECT_TRUE(r.Posted.isEmpty());
}

TEST(BusyState, TitleCarriesTheTruncatedPercentageOnlyWhileWorking)
{
    struct Case {
        bool Working;
        int Position, Max;
        const char *Title;
    };
    // The percentage is cut, not rounded: 2 of 3 is 66.7 and shows 66%. 1 of 1000 shows 0%, while
    // position 0 shows no percentage at all. A maximum of 0 gives the plain title.
    const Case cases[] = {
        {true, 42, 100, "Lodestamp 42%"}, {true, 2, 3, "Lodestamp 66%"}, {true, 1, 1000, "Lodestamp 0%"},
        {true, 3, 3, "Lodestamp 100%"},   {true, 0, 10, "Lodestamp"},    {false, 5, 10, "Lodestamp"},
        {true, 5, 0, "Lodestamp"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBusyState::Title(QStringLiteral("Lodestamp"), c.Working, c.Position, c.Max),
                  QLatin1String(c.Title));

    Recorder r;
    ASSERT_TRUE(r.Busy.BeginWork(100, QStringLiteral("Saving")));
    r.Busy.SetPosition(42);
    EXPECT_EQ(r.Titles.last(), QStringLiteral("Lodestamp 42%"));
    r.Busy.EndWork();
    EXPECT_EQ(r.Titles.last(), QStringLiteral("Lodestamp"));
    // Cancelled at 0 %.
    ASSERT_TRUE(r.Busy.BeginWork(100, QStringLiteral("Saving")));
    // No SetPosition() came before, so EndWork() must still leave the plain title.
    r.Busy.Cancel();
    r.Busy.EndWork();
    EXPECT_EQ(r.Titles.last(), QStringLiteral("Lodestamp"));
}
