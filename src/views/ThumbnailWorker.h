// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file list's thumbnail workers: a few threads that make thumbnail
// records (MakeThumbInfo) for the items the list shows. Requests carry the
// item's key; the list says which keys are visible, and a request whose item
// scrolled away is dropped before it is made. Finished records reach the UI
// thread through a queued call; the workers touch no widget and draw only
// into QImages of their own.

#include "views/VirtualThumbnails.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

class TThumbnailWorker : public QObject {
    Q_OBJECT
public:
    using TMaker = std::function<std::unique_ptr<TThumbInfo>(const TThumbRequest &)>;

    // threadCount 0 takes the number of processors (at most 8). The threads
    // start with the first requests, one with each, so that a window that
    // shows no thumbnail starts none.
    explicit TThumbnailWorker(int threadCount = 0, QObject *parent = nullptr);
    // Stops the threads after their current item and waits for them; records
    // not yet handed over are dropped.
    ~TThumbnailWorker() override;

    // Queues the item (or moves it to the front when already queued). Asked
    // on the thread that made the worker.
    void Request(uint64_t key, const TThumbRequest &request);
    // Drops every queued item whose key is not in the set; later requests of
    // keys outside it are dropped too until the next call.
    void SetVisibleKeys(const std::set<uint64_t> &keys);
    void Clear();
    [[nodiscard]] int QueuedCount() const;
    // For tests and benchmarks: another maker than MakeThumbInfo.
    void SetMaker(TMaker maker);

signals:
    // On the UI thread; record is null when the file gave no thumbnail.
    void ThumbnailReady(quint64 key, std::shared_ptr<TThumbInfo> record);

private slots:
    // Hands the finished records over; called queued by name, so the workers
    // pass nothing but through the shared, locked list.
    void DrainResults();

private:
    struct TShared;
    void Execute();

    std::shared_ptr<TShared> F;
    std::vector<std::thread> FThreads;
    size_t FThreadCount = 0;
};
