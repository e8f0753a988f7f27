// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"

#include <QMutex>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TimageData;
class TFileFormatOptions;
class TExifToolSession;

// Writes one record into its file and its entries into the log; true when the
// file was written without an error. exifTool is the worker's own ExifTool,
// kept open from its first image on, across runs.
using TSaveFunction = std::function<bool(TimageData &image, TImageDataLogItems &log, TExifToolSession &exifTool)>;

// The records of one save run, shared by every worker. Taking the first record
// and removing it happen under one lock, so each record is saved exactly once.
class TSaveQueue {
public:
    void Add(TimageData *image);
    // The next record, or nullptr when the queue is empty.
    [[nodiscard]] TimageData *Take();

private:
    mutable QMutex FLock;
    std::deque<TimageData *> FItems;
};

// The save options copied from the settings when a run starts.
struct TSaveDataOptions {
    QString ExifToolPath;
    QByteArray CommandsBefore;
    QByteArray CommandsAfter;
    bool CopyTakenDateToAllExifDates = false;
    bool TimeZoneSaveToExif = false;
    bool IgnoreIptcProblems = false;
    bool SaveLookAtPos = false;
    bool ImperialLengthUnit = false;
};

// The request for one record: the options and its format group's options
// (none without a list). The list must outlive the request.
[[nodiscard]] TImageDataSaveRequest MakeSaveRequest(const TSaveDataOptions &options,
                                                    const std::vector<TFileFormatOptions> *formatOptions,
                                                    const QString &fileName);

// The real save: TimageData::Save through the worker's ExifTool with the
// options of the record's format group. The option list must outlive every call.
[[nodiscard]] TSaveFunction MakeExifToolSaveFunction(const TSaveDataOptions &options,
                                                     const std::vector<TFileFormatOptions> *formatOptions);

class TSaveDataThread;

// The save workers of a program: threads started by the first run that needs
// them and parked between runs, each keeping its ExifTool open from one run
// to the next, so that only the first save of a session pays for starting
// ExifTool and loading its writers. A worker left idle for idleClose closes
// its ExifTool (each holds tens of megabytes); the next run starts it again.
// The destructor ends every worker, and each closes its ExifTool. An
// ExifTool dies with the program in every case: it is tied to its worker's
// thread. Used from one thread, the one that runs the saves.
class TSaveWorkers {
public:
    static constexpr std::chrono::milliseconds DefaultIdleClose = std::chrono::minutes(10);

    explicit TSaveWorkers(std::chrono::milliseconds idleClose = DefaultIdleClose);
    ~TSaveWorkers();
    TSaveWorkers(const TSaveWorkers &) = delete;
    TSaveWorkers &operator=(const TSaveWorkers &) = delete;

    // The process ids of the workers' ExifTools as each left its last run or
    // idle close (0: none), in worker order.
    [[nodiscard]] std::vector<qint64> ExifToolProcessIds() const;

private:
    friend class TSaveRun;
    // The worker of that index, started when it is first asked for.
    TSaveDataThread &Worker(int index);

    std::chrono::milliseconds FIdleClose;
    std::vector<std::unique_ptr<TSaveDataThread>> FWorkers;
    bool FBusy = false;
};

// One save run on the calling (UI) thread: hands the records to the workers,
// waits for them in a local event loop that keeps serving their hand-offs,
// and merges their logs in worker order. Each record written without an
// error is handed to onDataSaved on the calling thread, through a blocking
// queued call, before its worker takes the next record. Cancel() stops every
// worker before its next record, Abort() (Escape) ends the records at work
// as well; hand-offs still running are served until the last worker is done.
class TSaveRun {
public:
    // workers: the program's save workers; without them (or while they serve
    // another run) the run has workers of its own, ended with it.
    TSaveRun(TSaveFunction save, int workerCount, TSaveWorkers *workers = nullptr);

    // Safe from any thread; records not yet taken stay unsaved.
    void Cancel() { FCancelled.store(true); }
    // Cancel, and the ExifTools at work end within a fraction of a second:
    // their records stay unsaved too, their files as they were.
    void Abort()
    {
        FAborted.store(true);
        FCancelled.store(true);
    }
    [[nodiscard]] bool IsCancelled() const { return FCancelled.load(); }

    // Saves the records into mergedLog (appended) and returns the number of
    // records handed back. onDataSaved runs on the calling thread.
    int Execute(const std::vector<TimageData *> &images, const std::function<void(TimageData *)> &onDataSaved,
                TImageDataLogItems &mergedLog);

    // Called on the calling thread once every worker has its part of the
    // run; lets a caller (or a test) act while the wait loop runs.
    std::function<void()> OnWaitStarted;

private:
    int ExecuteOn(TSaveWorkers &workers, const std::vector<TimageData *> &images,
                  const std::function<void(TimageData *)> &onDataSaved, TImageDataLogItems &mergedLog);

    TSaveFunction FSave;
    int FWorkerCount;
    TSaveWorkers *FWorkers;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FAborted{false};
};

// The number of save workers: one per processor the system reports.
[[nodiscard]] int GetSaveWorkerCount();
