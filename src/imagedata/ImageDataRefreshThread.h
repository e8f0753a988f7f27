// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageData.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Reads queued records in the background on one or more workers, each
// reading one record at a time, and hands the read records to the UI thread
// in batches, where their data-read events fire in the order they were read.
// New records join
// the end of the queue; a record whose values are wanted before it is read
// jumps to the front, so the record asked for last is read next.
//
// Records are not owned. A record leaves the queue when it is read or
// destroyed; a record destroyed after the worker took it is never touched
// again: the worker and the data-read event on the UI thread reach a record
// only while holding its lock (which the destructor takes first), and take
// that lock only after checking, under the queue lock, that the record has
// not left.
class TImageDataRefreshThread : public TImageDataRefreshQueue {
public:
    // Creates the empty queue and starts the workers at once (at least one).
    explicit TImageDataRefreshThread(int workers = 1);
    // Terminates the workers and waits for them; reads in progress finish
    // first, pending data-read events are dropped.
    ~TImageDataRefreshThread() override;
    TImageDataRefreshThread(const TImageDataRefreshThread &) = delete;
    TImageDataRefreshThread &operator=(const TImageDataRefreshThread &) = delete;

    void Enqueue(TimageData *record, bool priority) override;
    void Dequeue(TimageData *record) override;
    // Asks the workers to end after their current records.
    void Terminate();
    void WaitFor();
    // The queued records, next to read first.
    [[nodiscard]] std::vector<TimageData *> QueuedRecords() const;
    [[nodiscard]] int WorkerCount() const;
    // The workers the program's refresh thread reads with: one per core the
    // process may run on, at most eight (more only wait for the disk).
    [[nodiscard]] static int ProgramWorkerCount();
    // On the UI thread: runs done once the data-read events of the hand-off
    // running now have fired (at the end of its slice, before the event loop
    // goes on), or at once when no hand-off runs. A handler that has every
    // read record show leaves the drawing to this, once per slice.
    static void AfterHandOff(std::function<void()> done);

private:
    struct TShared;
    class TReceiver;
    void Execute(size_t worker);
    // Takes the record's lock while it is still the worker's current record;
    // false when it left (was destroyed) or the thread ends.
    bool LockCurrent(TimageData *record, size_t worker);
    // Hands the worker's read current record to the UI thread, where its
    // data-read event runs; the worker does not wait for it. Called under
    // the shared lock; true when the caller is to post a hand-off.
    [[nodiscard]] bool Synchronize(TimageData *record, size_t worker);
    // Under the shared lock: no worker holds a record.
    [[nodiscard]] bool NoneReading() const;
    static void PostHandOff(const std::shared_ptr<TShared> &shared);
    // On the UI thread: the data-read events of the records read meanwhile.
    // True when the UI thread is to look again after a short while (records
    // came in this turn, so more are likely on the way); until then the
    // workers post no wake-ups.
    [[nodiscard]] static bool HandOff(const std::shared_ptr<TShared> &shared);

    std::shared_ptr<TShared> F;
    // The first worker's thread, and the others', which the first makes and
    // only it touches until it has ended.
    std::thread FFirst;
    std::vector<std::thread> FOthers;
    // Lives on the UI thread; the workers' wake-ups are posted to it.
    std::unique_ptr<TReceiver> FReceiver;
};

// The refresh threads of the program (not owned; the main window makes one).
// A record made for a file-list item uses the thread at index (the item's
// serial number mod the number of threads).
extern std::vector<TImageDataRefreshThread *> GImageDataRefreshThreads;
[[nodiscard]] TImageDataRefreshThread *GetImageDataRefreshThread(uint64_t serialNumber);
