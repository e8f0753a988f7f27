// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/SaveDataThread.h"

#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

void TSaveQueue::Add(TimageData *image)
{
    QMutexLocker guard(&FLock);
    FItems.push_back(image);
}

TimageData *TSaveQueue::Take()
{
    QMutexLocker guard(&FLock);
    if (FItems.empty())
        return nullptr;
    TimageData *image = FItems.front();
    FItems.pop_front();
    return image;
}

TImageDataSaveRequest MakeSaveRequest(const TSaveDataOptions &options,
                                      const std::vector<TFileFormatOptions> *formatOptions, const QString &fileName)
{
    TImageDataSaveRequest request;
    request.DropUnencodable = options.IgnoreIptcProblems;
    request.ExifToolPath = options.ExifToolPath;
    request.Options = formatOptions ? &FindFileFormatOptions(*formatOptions, fileName) : nullptr;
    request.CommandsBefore = options.CommandsBefore;
    request.CommandsAfter = options.CommandsAfter;
    request.CopyTakenDateToAllExifDates = options.CopyTakenDateToAllExifDates;
    request.WriteTimeZoneToExif = options.TimeZoneSaveToExif;
    request.SaveLookAtPosition = options.SaveLookAtPos;
    request.ImperialLengthUnit = options.ImperialLengthUnit;
    return request;
}

TSaveFunction MakeExifToolSaveFunction(const TSaveDataOptions &options,
                                       const std::vector<TFileFormatOptions> *formatOptions)
{
    return [options, formatOptions](TimageData &image, TImageDataLogItems &log, TExifToolSession &exifTool) {
        TImageDataSaveRequest request = MakeSaveRequest(options, formatOptions, image.GetFileName());
        request.Session = &exifTool;
        return image.Save(request, log);
    };
}

// One save worker: a thread of its own that lives as long as its pool. It
// waits for a part in a run, drains the run's queue into its own log with its
// own ExifTool, tells the run's owner that it is done and waits again.
class TSaveDataThread {
public:
    // What a worker needs of one run; every pointer outlives the run.
    struct TPart {
        TSaveQueue *Queue = nullptr;
        TSaveFunction Save;
        const std::atomic<bool> *Cancelled = nullptr;
        const std::atomic<bool> *Aborted = nullptr;
        // Lives on the run's thread, which serves the hand-offs and the end.
        QObject *Owner = nullptr;
        std::function<void(TimageData *)> OnDataSaved;
        std::function<void()> OnDone;
    };

    explicit TSaveDataThread(std::chrono::milliseconds idleClose)
        : FIdleClose(idleClose), FThread([this] { Run(); })
    {
    }

    ~TSaveDataThread()
    {
        Stop();
        FThread.join();
    }

    // Asks the worker to end once it has no part to finish; it closes its ExifTool.
    void Stop()
    {
        std::lock_guard guard(FLock);
        FStop = true;
        FChanged.notify_all();
    }

    void Begin(TPart part)
    {
        std::lock_guard guard(FLock);
        FPart = std::move(part);
        FChanged.notify_all();
    }

    // Called once OnDone has run: the worker's entries move into the log.
    void MoveLogTo(TImageDataLogItems &log)
    {
        std::lock_guard guard(FLock);
        log.TakeItemsFrom(FLog);
    }

    [[nodiscard]] qint64 ExifToolProcessId() const
    {
        std::lock_guard guard(FLock);
        return FProcessId;
    }

private:
    void Run()
    {
        // Lives as long as the thread: the ExifTool is tied to this thread
        // and dies with it.
        TExifToolSession exifTool;
        std::unique_lock lock(FLock);
        for (;;) {
            const auto ready = [this] { return FStop || FPart.Queue; };
            if (FProcessId == 0) {
                FChanged.wait(lock, ready);
            } else if (!FChanged.wait_for(lock, FIdleClose, ready)) {
                lock.unlock();
                exifTool.Close();
                lock.lock();
                FProcessId = 0;
                continue;
            }
            if (FStop && !FPart.Queue)
                break;
            const TPart part = std::exchange(FPart, TPart());
            lock.unlock();
            Work(part, exifTool);
            lock.lock();
            FProcessId = exifTool.ProcessId();
            PostDone(part);
        }
        lock.unlock();
        exifTool.Close();
        lock.lock();
        FProcessId = 0;
    }

    // Written only by this thread while it has a part; read by the owner
    // under the lock once the part is done.
    void Work(const TPart &part, TExifToolSession &exifTool)
    {
        // Escape ends the ExifTool at work, not only the images after it:
        // the kept-open one and every ExifTool of its own that a save runs.
        exifTool.SetCancelFlag(part.Aborted);
        const auto forget = qScopeGuard([&exifTool] { exifTool.SetCancelFlag(nullptr); });
        const TExifToolCancelScope cancelOwnRuns(part.Aborted);
        while (!part.Cancelled->load()) {
            TimageData *image = part.Queue->Take();
            if (!image)
                break;
            try {
                if (part.Save(*image, FLog, exifTool))
                    HandOff(part, image);
            } catch (...) {
                // One image that cannot be written must not stop the others; its
                // changes stay in memory and the log says what went wrong.
            }
        }
    }

    // Counted on the owner's thread, after everything the worker did for the
    // part; the owner takes the log under the lock.
    static void PostDone(const TPart &part) { QMetaObject::invokeMethod(part.Owner, part.OnDone, Qt::QueuedConnection); }

    static void HandOff(const TPart &part, TimageData *image)
    {
        if (!part.OnDataSaved)
            return;
        // Blocks this worker until the owner's thread has run the handler; the
        // owner serves the call from its event loop while it waits for us.
        QMetaObject::invokeMethod(
            part.Owner,
            [&part, image] {
                try {
                    part.OnDataSaved(image);
                } catch (...) {
                }
            },
            Qt::BlockingQueuedConnection);
    }

    const std::chrono::milliseconds FIdleClose;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    TPart FPart;
    bool FStop = false;
    qint64 FProcessId = 0;
    TImageDataLogItems FLog;
    // Last: starts once everything above is in place.
    std::thread FThread;
};

TSaveWorkers::TSaveWorkers(std::chrono::milliseconds idleClose) : FIdleClose(idleClose) {}

TSaveWorkers::~TSaveWorkers()
{
    // All at once: each closes its ExifTool while the others do.
    for (auto &worker : FWorkers)
        worker->Stop();
    FWorkers.clear();
}

std::vector<qint64> TSaveWorkers::ExifToolProcessIds() const
{
    std::vector<qint64> ids;
    for (const auto &worker : FWorkers)
        ids.push_back(worker->ExifToolProcessId());
    return ids;
}

TSaveDataThread &TSaveWorkers::Worker(int index)
{
    while (int(FWorkers.size()) <= index)
        FWorkers.push_back(std::make_unique<TSaveDataThread>(FIdleClose));
    return *FWorkers[size_t(index)];
}

TSaveRun::TSaveRun(TSaveFunction save, int workerCount, TSaveWorkers *workers)
    : FSave(std::move(save)), FWorkerCount(std::max(1, workerCount)), FWorkers(workers)
{
}

int TSaveRun::Execute(const std::vector<TimageData *> &images, const std::function<void(TimageData *)> &onDataSaved,
                      TImageDataLogItems &mergedLog)
{
    if (FWorkers && !FWorkers->FBusy) {
        FWorkers->FBusy = true;
        const auto release = qScopeGuard([this] { FWorkers->FBusy = false; });
        return ExecuteOn(*FWorkers, images, onDataSaved, mergedLog);
    }
    TSaveWorkers own;
    return ExecuteOn(own, images, onDataSaved, mergedLog);
}

int TSaveRun::ExecuteOn(TSaveWorkers &workers, const std::vector<TimageData *> &images,
                        const std::function<void(TimageData *)> &onDataSaved, TImageDataLogItems &mergedLog)
{
    TSaveQueue queue;
    int queued = 0;
    for (TimageData *image : images)
        if (image) {
            queue.Add(image);
            ++queued;
        }

    // The hand-offs and the ends are delivered to this object, which lives on
    // the calling thread.
    QObject owner;
    int handedBack = 0;
    auto countingHandOff = [&](TimageData *image) {
        ++handedBack;
        if (onDataSaved)
            onDataSaved(image);
    };
    // No more workers than records: the first ones, whose ExifTools most
    // likely run already.
    const int count = std::min(FWorkerCount, queued);
    QEventLoop wait;
    int finished = 0;
    for (int i = 0; i < count; ++i) {
        TSaveDataThread::TPart part;
        part.Queue = &queue;
        part.Save = FSave;
        part.Cancelled = &FCancelled;
        part.Aborted = &FAborted;
        part.Owner = &owner;
        part.OnDataSaved = countingHandOff;
        // Queued by the worker after its last hand-off returned.
        part.OnDone = [&] {
            if (++finished == count)
                wait.quit();
        };
        workers.Worker(i).Begin(std::move(part));
    }
    if (OnWaitStarted)
        OnWaitStarted();
    // Never block this thread on a worker that may sit in a hand-off: pump
    // events until each one has said it is done. Escape only stops new images.
    if (finished < count)
        wait.exec();

    for (int i = 0; i < count; ++i)
        workers.Worker(i).MoveLogTo(mergedLog);
    return handedBack;
}

int GetSaveWorkerCount()
{
    return std::max(1, QThread::idealThreadCount());
}
