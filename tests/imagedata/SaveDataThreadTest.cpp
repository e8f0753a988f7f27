// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageData.h"
#include "imagedata/SaveDataThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Drives TSaveRun with a fake save function, so that sharing images among workers, handing them
// back, logging, cancelling and surviving exceptions can be checked without touching a disk.
// TSaveFixture makes records, remembers by address which outcome each one is to have, and supplies
// through Save() the function that acts it out. The workers call that function concurrently, so
// the fixture's counters are atomic or locked, while the outcome map is filled before a run and
// just read during it. A test fills the fixture, builds a run on its function and compares
// Execute's result with the counters and the log.
enum class TOutcome { Ok, Warning, Error, Throw };

// Records built with a file name that tells the fake save what to report.
struct TSaveFixture {
    std::vector<std::unique_ptr<TimageData>> Records;
    std::map<const TimageData *, TOutcome> Outcomes;
    // Guards SaveCounts, which several workers change at once.
    std::mutex Lock;
    std::map<const TimageData *, int> SaveCounts;
    std::atomic<int> Started{0};

    // The returned pointers stay valid while Records grows, because the vector moves the
    // unique_ptrs and not the records they own.
    std::vector<TimageData *> Make(const std::vector<TOutcome> &outcomes)
    {
        std::vector<TimageData *> images;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            auto record = std::make_unique<TimageData>();
            record->SetFileName(QStringLiteral("/photos/IMG_%1.JPG").arg(i));
            Outcomes[record.get()] = outcomes[i];
            images.push_back(record.get());
            Records.push_back(std::move(record));
        }
        return images;
    }

    TSaveFunction Save()
    {
        // The function captures the fixture by pointer, so the fixture must outlive the run; the
        // tests declare it first for that reason.
        return [this](TimageData &image, TImageDataLogItems &log, TExifToolSession &) {
            // Counted before the outcome is looked up, so a save that throws counts as started
            // too.
            Started.fetch_add(1);
            {
                std::lock_guard guard(Lock);
                ++SaveCounts[&image];
            }
            // at() never inserts, so workers can look up outcomes at the same time without taking
            // the lock.
            const TOutcome outcome = Outcomes.at(&image);
            // Thrown before the log entry is added: an image that throws leaves no trace in the
            // log.
            if (outcome == TOutcome::Throw)
                throw std::runtime_error("disk gone");
            const bool error = outcome == TOutcome::Error;
            const QString output = error                           ? QStringLiteral("Error: file is read-only")
                                   : outcome == TOutcome::Warning ? QStringLiteral("Warning: odd maker notes")
                                                                   : QString();
            log.Add(image.GetFileName(), QStringLiteral("exiftool"), 0.01, output, error ? 1 : 0, nullptr, "-m");
            // A warning still counts as written; an error alone returns false.
            return !error;
        };
    }
};

} // namespace

// Every record is written by exactly one worker; only the written ones come
// back, on the calling thread; the logs of all workers end in one.
TEST(SaveDataThread, EachRecordSavedOnceAndOnlyWrittenOnesHandedBack)
{
    TSaveFixture fixture;
    std::vector<TOutcome> outcomes;
    // Of 60 images, 3, 13, ... 53 fail and 7, 17, ... 57 warn: 6 errors, 6 warnings and 48 plain
    // ones, so 54 are written.
    for (int i = 0; i < 60; ++i)
        outcomes.push_back(i % 10 == 3 ? TOutcome::Error : i % 10 == 7 ? TOutcome::Warning : TOutcome::Ok);
    const std::vector<TimageData *> images = fixture.Make(outcomes);

    for (const int workers : {1, 4}) {
        // The same images go through both rounds; without clearing, the second round would count 2
        // saves for each.
        fixture.SaveCounts.clear();
        std::map<const TimageData *, int> handedBack;
        bool allOnCallingThread = true;
        TImageDataLogItems log;
        TSaveRun run(fixture.Save(), workers);
        const int count = run.Execute(images, [&](TimageData *image) {
            // The flag and the map are changed without a lock, which holds only because hand-offs
            // run on the thread that called Execute.
            allOnCallingThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            ++handedBack[image];
        }, log);

        SCOPED_TRACE(workers);
        EXPECT_TRUE(allOnCallingThread);
        EXPECT_EQ(count, 54);
        EXPECT_EQ(log.GetCount(), 60);
        EXPECT_EQ(log.GetErrorCount(), 6);
        EXPECT_EQ(log.GetWarningCount(), 6);
        for (TimageData *image : images) {
            EXPECT_EQ(fixture.SaveCounts[image], 1);
            EXPECT_EQ(handedBack.count(image), fixture.Outcomes[image] == TOutcome::Error ? 0u : 1u);
        }
    }
}

// A save or a hand-off that throws costs only that image.
TEST(SaveDataThread, ExceptionsInSaveOrHandOffDoNotStopTheRun)
{
    TSaveFixture fixture;
    const std::vector<TimageData *> images =
        fixture.Make({TOutcome::Ok, TOutcome::Throw, TOutcome::Ok, TOutcome::Ok, TOutcome::Throw, TOutcome::Ok});
    TImageDataLogItems log;
    int calls = 0;
    TSaveRun run(fixture.Save(), 2);
    // The first hand-off throws, yet its image was written and still counts: 6 images less 2
    // failed saves give 4.
    const int count = run.Execute(images, [&](TimageData *) {
        if (++calls == 1)
            throw std::runtime_error("marker refused");
    }, log);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(log.GetCount(), 4);
}

TEST(SaveDataThread, EmptyRunEndsAtOnce)
{
    TSaveFixture fixture;
    TImageDataLogItems log;
    TSaveRun run(fixture.Save(), 4);
    EXPECT_EQ(run.Execute({}, [](TimageData *) {}, log), 0);
    EXPECT_EQ(log.GetCount(), 0);
    EXPECT_EQ(fixture.Started.load(), 0);
}

// Escape pressed while the UI thread serves a hand-off: the worker that waits
// for it takes no further image, and the others at most the one they had
// already reached; the rest stay in memory.
TEST(SaveDataThread, CancelStopsNewImagesButServesPendingHandOffs)
{
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TSaveFixture fixture;
        const std::vector<TimageData *> images = fixture.Make(std::vector<TOutcome>(40, TOutcome::Ok));
        TImageDataLogItems log;
        TSaveRun run(fixture.Save(), workers);
        // -1 means that no hand-off has cancelled yet, so Cancel is called just once, in the first
        // one.
        int startedAtCancel = -1;
        int handOffs = 0;
        run.Execute(images, [&](TimageData *) {
            ++handOffs;
            if (startedAtCancel < 0) {
                // Read before Cancel, so a save that starts between the two lines counts against
                // the allowance of workers - 1: none for one worker, 2 for three.
                startedAtCancel = fixture.Started.load();
                run.Cancel();
            }
        }, log);
        EXPECT_TRUE(run.IsCancelled());
        ASSERT_GE(startedAtCancel, 1);
        EXPECT_LE(fixture.Started.load() - startedAtCancel, workers - 1);
        // Every image that was written was also handed back.
        EXPECT_EQ(handOffs, fixture.Started.load());
        EXPECT_EQ(log.GetCount(), fixture.Started.load());
        // The single worker is still waiting for the first hand-off when the cancel comes, so it
        // cannot have begun a second image.
        if (workers == 1)
            EXPECT_EQ(fixture.Started.load(), 1);
    }
}

TEST(SaveDataThread, WorkerCountFollowsTheProcessors)
{
    EXPECT_EQ(GetSaveWorkerCount(), std::max(1, QThread::idealThreadCount()));
}
