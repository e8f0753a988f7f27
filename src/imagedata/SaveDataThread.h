// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TimageData;
class TFileFormatOptions;
class TExifToolSession;

// Writes one record into its file and its entries into the log; true when the
// file was written without an error. exifTool is the worker's own ExifTool,
// kept open from its first image to the end of the run.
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

// One save worker: drains the shared queue into its own log. Each record
// written without an error is handed to OnDataSaved on the thread that owns
// the worker object, through a blocking queued call, before the next record.
// The worker's last act is to mark itself done with a release store; the
// owner reads the mark (acquire) before it takes the log or deletes the
// worker, an order ThreadSanitizer sees (QThread::wait waits inside Qt,
// where it cannot). No Q_OBJECT: nothing of this class runs on the worker
// after the mark, not even its meta-object as Qt reports the end.
class TSaveDataThread : public QThread {
public:
    // handOffTarget lives on the thread that runs OnDataSaved.
    TSaveDataThread(TSaveQueue &queue, TSaveFunction save, const std::atomic<bool> &cancelled,
                    QObject *handOffTarget);
    ~TSaveDataThread() override;

    // Runs on the owner's thread, once per written record.
    std::function<void(TimageData *)> OnDataSaved;

    // Read only after the worker has finished.
    [[nodiscard]] TImageDataLogItems &GetLog() { return FLog; }
    // Waits until run() has returned (at once for a worker never started);
    // everything the worker did is then visible to the caller.
    void WaitDone();

protected:
    void run() final;

private:
    void Work();
    void DoDataSaved(TimageData *image);

    std::atomic<bool> FDone{false};

    TSaveQueue &FQueue;
    TSaveFunction FSave;
    const std::atomic<bool> &FCancelled;
    QObject *FHandOffTarget;
    TImageDataLogItems FLog;
};

// One save run on the calling (UI) thread: starts the workers, waits for them
// in a local event loop that keeps serving their hand-offs, and merges their
// logs in creation order. Cancel() (Escape) stops every worker before its
// next record; hand-offs still running are served until the last worker ends.
class TSaveRun {
public:
    TSaveRun(TSaveFunction save, int workerCount);

    // Safe from any thread; records not yet taken stay unsaved.
    void Cancel() { FCancelled.store(true); }
    [[nodiscard]] bool IsCancelled() const { return FCancelled.load(); }

    // Saves the records into mergedLog (appended) and returns the number of
    // records handed back. onDataSaved runs on the calling thread.
    int Execute(const std::vector<TimageData *> &images, const std::function<void(TimageData *)> &onDataSaved,
                TImageDataLogItems &mergedLog);

    // Called on the calling thread once every worker has been started; lets a
    // caller (or a test) act while the wait loop runs.
    std::function<void()> OnWaitStarted;

private:
    TSaveFunction FSave;
    int FWorkerCount;
    std::atomic<bool> FCancelled{false};
};

// The number of save workers: one per processor the system reports.
[[nodiscard]] int GetSaveWorkerCount();
