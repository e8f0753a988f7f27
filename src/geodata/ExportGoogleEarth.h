// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TExportGoogleEarthSettings;
class TGpsTracks;
class TimageData;

// The two kinds of export run.
enum TExportGoogleEarthKind : int {
    ekKmz = 0,    // a KML document with thumbnails and icons, packed into a KMZ archive
    ekFolder = 1, // only thumbnails and the thumbnail cache, written into a folder
};

// How field values read in descriptions: the unit and coordinate options of
// the user's settings.
struct TExportGoogleEarthDisplay {
    bool Imperial = false;
    bool FormattedCoordinates = true;
    bool SexagesimalSeconds = true;
};

// Exports images that have a position, and the visible line tracks, for
// Google Earth, in a worker thread.
//
// The thread works on copies made when it is created: the images (sorted by
// file name without regard to case) and the visible tracks that are not
// waypoint lists. The settings object and the marker image are read while it
// runs, so the owner keeps them alive and unchanged until the thread is gone;
// the settings are saved into their plain section when the thread is freed.
//
// Driving it: create it, set Display, OnProgress and OnTerminate, start() it;
// Terminate() on Escape; Stop() before a new export, a folder change or
// closing. Progress reaches the owner's thread by queued calls, so the worker
// never waits for the user interface.
class TExportGoogleEarthThread : public QObject {
    Q_OBJECT
public:
    TExportGoogleEarthThread(TExportGoogleEarthKind kind, const QImage &markerImage,
                             TExportGoogleEarthSettings &settings, const TGpsTracks &tracks, const QString &target,
                             const std::vector<TimageData *> &images, QObject *parent = nullptr);
    // Stops a running export, then saves the settings.
    ~TExportGoogleEarthThread() override;

    TExportGoogleEarthDisplay Display;
    // Threads that make thumbnails and icons; 0 for one per processor. The
    // document and the archive come out the same for any count.
    int ThumbnailWorkers = 0;
    // Seeds the random thumbnail names (the same seed, the same names);
    // unset, the seed comes from the system's random source.
    std::optional<quint32> NameSeed;
    // Called on a thumbnail worker before it reads an image (its path); for
    // tests that hold a read.
    std::function<void(const QString &)> BeforeThumbnailRead;
    // On the owner's thread, once per image.
    std::function<void(TExportGoogleEarthThread *)> OnProgress;
    // On the owner's thread, once the run has ended (completed, cancelled or
    // failed). It may release the thread only through deleteLater.
    std::function<void(TExportGoogleEarthThread *)> OnTerminate;

    [[nodiscard]] TExportGoogleEarthKind GetKind() const { return FKind; }
    [[nodiscard]] const QString &GetTarget() const { return FTarget; }
    [[nodiscard]] int GetImageCount() const { return int(FImages.size()); }
    // True only after a complete run.
    [[nodiscard]] bool Succeeded() const { return FSucceeded.load(); }
    // Why a run failed; empty after success or a cancel. Read after the run
    // ended (in OnTerminate, after Stop or wait): the join orders the run's
    // writes before it, and so does the flag for a reader that only saw it set.
    [[nodiscard]] const QString &GetErrorText() const
    {
        (void)FRunEnded.load();
        return FErrorText;
    }

    // Starts the run on a thread of its own, made and joined by this object
    // (not Qt's), so that the thread checker sees all the owner did before
    // as coming first, and all the run did as done once it is waited for.
    // Once only.
    void start();
    // Owner's thread: started and not yet waited for.
    [[nodiscard]] bool isRunning() const { return FThread.joinable(); }
    // Owner's thread: the run was waited for.
    [[nodiscard]] bool isFinished() const { return FJoined; }
    // Owner's thread: blocks until the run has ended (at once before start).
    void wait();

    // Asks the run to stop before its next image; before start() the run
    // stops at its first image.
    void Terminate() { FTerminated.store(true); }
    [[nodiscard]] bool IsTerminated() const { return FTerminated.load(); }
    // Terminate and wait for the run to end, serving the owner's events
    // meanwhile. Safe before start and after the end.
    void Stop();

signals:
    void RunEnded();
    // Emitted by the run once per image; OnProgress follows it on the
    // owner's thread.
    void ImageExported();

private:
    void run();
    // The queued end of the run, on the owner's thread: waits for the thread
    // (its end is then seen there), then calls OnTerminate once.
    void TakeEnd();

    class TRun;
    void DoProgress();

    const TExportGoogleEarthKind FKind;
    const QImage FMarkerImage;
    TExportGoogleEarthSettings &FSettings;
    std::unique_ptr<TGpsTracks> FTracks;
    const QString FTarget;
    std::vector<std::unique_ptr<TimageData>> FImages;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FSucceeded{false};
    std::atomic<bool> FRunEnded{false};
    std::thread FThread;
    bool FJoined = false;
    bool FEndTaken = false;
    QString FErrorText;
};

// Full file names compared without regard to case: negative, zero or positive.
[[nodiscard]] int CompareImagesByFileName(const TimageData &a, const TimageData &b);
