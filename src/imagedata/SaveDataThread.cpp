// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/SaveDataThread.h"

#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"

#include <QEventLoop>
#include <QMutexLocker>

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

TSaveDataThread::TSaveDataThread(TSaveQueue &queue, TSaveFunction save, const std::atomic<bool> &cancelled,
                                 QObject *handOffTarget)
    : FQueue(queue), FSave(std::move(save)), FCancelled(cancelled), FHandOffTarget(handOffTarget)
{
}

TSaveDataThread::~TSaveDataThread()
{
    // The owner waits for the finished signal first; this only reaps the thread.
    WaitDone();
}

void TSaveDataThread::WaitDone()
{
    wait();
    // Stored before run() returned, so before wait() did (false only for a
    // worker never started); the acquire orders the worker's writes before
    // what follows here.
    [[maybe_unused]] const bool done = FDone.load(std::memory_order_acquire);
}

void TSaveDataThread::run()
{
    Work();
    FDone.store(true, std::memory_order_release);
}

void TSaveDataThread::Work()
{
    // Started by the first image that needs it; it ends with this run, before
    // the owner learns that the worker is done.
    TExifToolSession exifTool;
    while (!isInterruptionRequested() && !FCancelled.load()) {
        TimageData *image = FQueue.Take();
        if (!image)
            break;
        try {
            if (FSave(*image, FLog, exifTool))
                DoDataSaved(image);
        } catch (...) {
            // One image that cannot be written must not stop the others; its
            // changes stay in memory and the log says what went wrong.
        }
        yieldCurrentThread();
    }
}

void TSaveDataThread::DoDataSaved(TimageData *image)
{
    if (!OnDataSaved || !FHandOffTarget)
        return;
    // Blocks this worker until the owner's thread has run the handler; the
    // owner serves the call from its event loop while it waits for us.
    QMetaObject::invokeMethod(
        FHandOffTarget,
        [this, image] {
            try {
                OnDataSaved(image);
            } catch (...) {
            }
        },
        Qt::BlockingQueuedConnection);
}

TSaveRun::TSaveRun(TSaveFunction save, int workerCount) : FSave(std::move(save)), FWorkerCount(std::max(1, workerCount))
{
}

int TSaveRun::Execute(const std::vector<TimageData *> &images, const std::function<void(TimageData *)> &onDataSaved,
                      TImageDataLogItems &mergedLog)
{
    TSaveQueue queue;
    for (TimageData *image : images)
        if (image)
            queue.Add(image);

    // The hand-offs are delivered to this object, which lives on the calling
    // thread; the workers themselves belong to the calling thread as well.
    QObject handOff;
    int handedBack = 0;
    auto countingHandOff = [&](TimageData *image) {
        ++handedBack;
        if (onDataSaved)
            onDataSaved(image);
    };

    std::vector<std::unique_ptr<TSaveDataThread>> workers;
    QEventLoop wait;
    int finished = 0;
    for (int i = 0; i < FWorkerCount; ++i) {
        auto worker = std::make_unique<TSaveDataThread>(queue, FSave, FCancelled, &handOff);
        worker->OnDataSaved = countingHandOff;
        // Queued: counted on this thread, after the worker left run(), so no
        // hand-off of it can still be pending.
        QObject::connect(worker.get(), &QThread::finished, &handOff, [&] {
            if (++finished == FWorkerCount)
                wait.quit();
        }, Qt::QueuedConnection);
        workers.push_back(std::move(worker));
    }
    for (auto &worker : workers)
        worker->start();
    if (OnWaitStarted)
        OnWaitStarted();
    // Never block this thread on a worker that may sit in a hand-off: pump
    // events until each one has said it is done. Escape only stops new images.
    if (finished < FWorkerCount)
        wait.exec();

    for (auto &worker : workers) {
        worker->WaitDone(); // already finished: only reaps the thread
        mergedLog.TakeItemsFrom(worker->GetLog());
    }
    workers.clear();
    return handedBack;
}

int GetSaveWorkerCount()
{
    return std::max(1, QThread::idealThreadCount());
}
