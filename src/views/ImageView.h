// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The image preview: shows one file at a time and makes stepping through a
// folder fast. Besides the view on screen it keeps three pictures: the file
// the caller expects next (prefetched), the picture shown before the last
// load (kept), and a spare one for swapping. Showing a file one of them holds
// is a copy, not a read. Every read runs on the preview's loader thread; a
// load that is stopped keeps running there but its result is dropped by its
// generation number, and the finish of every load reaches the UI thread
// queued. A request while the view is loading waits (the latest wins).

#include "imagedata/reader/VuskImageDataList.h"
#include "views/ImageTransition.h"
#include "views/ImageViewRules.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QWidget;
class TImageViewWidget;

// One load: what the loader thread is asked and what it gives back.
struct TViewLoadRequest {
    QString FileName;
    uint8_t Mode = rlmEmbeddedPreview;
    // The longer side the picture must cover; 0 decodes at full size.
    int CoverSize = 0;
};
struct TViewLoadResult {
    QImage Image;                 // null: the view is blanked
    QSize StoredSize;             // the picture's size in the file, turned
    std::shared_ptr<TVuskImageDataList> Tags; // items 13, 4, 5; null when unreadable
    QString Error;                // set when the file is damaged
};
// The read of one file into a picture, as the loader thread runs it.
[[nodiscard]] TViewLoadResult LoadViewImage(const TViewLoadRequest &request);

class TImageView : public QObject {
    Q_OBJECT
public:
    using TNotify = std::function<void(TImageView *sender)>;

    explicit TImageView(QObject *parent = nullptr);
    // Waits for the loader thread's running reads (they never wait for the
    // UI thread); their results are dropped.
    ~TImageView() override;

    void SetParentPanel(QWidget *panel);
    void AdjustToParent();
    void ShowImage(const QString &fileName, const QString &nextFileName, int direction);
    void SetTransitionEffect(int index);
    void SetRawLoadMode(uint8_t mode);
    void SetFitMode(uint8_t mode);
    void SetAutoFit(bool on);
    void SetAutoCenter(bool on);
    void Fit();
    void SetZoom(int percent);
    [[nodiscard]] int GetZoom() const;
    [[nodiscard]] bool IsEmpty() const;
    void SetBackgroundColor(const QColor &color);
    void AddRegionRectangle(double left, double top, double width, double height);
    void SetHint(const QString &text);
    [[nodiscard]] int GetOrientation() const;

    [[nodiscard]] TImageViewWidget *ShownView() const { return FShown; }
    [[nodiscard]] const QString &CurrentFileName() const { return FCurrentFileName; }
    [[nodiscard]] const QString &PendingFileName() const { return FPendingFileName; }
    [[nodiscard]] const QString &ShownFileName() const { return FShownState.FileName; }
    [[nodiscard]] const QString &PrefetchedFileName() const { return FPrefetch.FileName; }
    [[nodiscard]] const QString &KeptFileName() const { return FKeep.FileName; }
    [[nodiscard]] const TVuskImageDataList *Tags() const { return FTags.get(); }
    [[nodiscard]] uint8_t FitMode() const { return FFitMode; }
    [[nodiscard]] bool AutoFit() const { return FAutoFit; }
    [[nodiscard]] bool AutoCenter() const { return FAutoCenter; }
    [[nodiscard]] uint8_t RawLoadMode() const { return FRawLoadMode; }
    [[nodiscard]] const TImageTransition &Transition() const { return FTransition; }
    [[nodiscard]] bool IsLoading() const { return FShownState.Running > 0 || FPrefetch.Running > 0; }

    int TransitionDuration = 350;
    int Direction = 0;
    double LastFinishTime = 0;

    TNotify OnImageShown;
    std::function<void(double x, double y)> OnMouseMove;
    TNotify OnMouseLeave;
    // May change the key to stop the zoom keys' handling (0).
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    std::function<void(QObject *sender)> OnZoomChanged;
    TNotify OnDblClick;

    // For tests: another reader than LoadViewImage (called on the loader thread).
    void SetLoader(std::function<TViewLoadResult(const TViewLoadRequest &)> loader);
    // The current time in days; tests replace it.
    std::function<double()> Now;

private slots:
    // Takes the finished loads; called queued by name, so the loader threads
    // pass their results only through the shared, locked list.
    void DrainLoads();

private:
    // A picture held off screen, or the state of the shown view's loads.
    struct THeld {
        QImage Image;
        QSize StoredSize;
        QString FileName;
        std::shared_ptr<TVuskImageDataList> Tags;
        bool Aborted = false;
        int Running = 0;
        uint64_t Generation = 0;
        [[nodiscard]] THeldImage Facts() const { return {FileName, Image.width() < 2 && Image.height() < 2, Aborted}; }
    };
    enum class TSlot { Shown, Prefetch, FullSize };

    void DisplayFile(const QString &fileName, uint8_t mode);
    void LoadIntoView(TSlot slot, const QString &fileName, uint8_t mode);
    void LoadDone(TSlot slot, uint64_t generation, const TViewLoadRequest &request, const TViewLoadResult &result);
    void ViewFinishWork(bool aborted);
    void ApplyFitMode();
    void ApplyFit();
    void UpdateCursor();
    void ShowHeld(const THeld &held);
    void AbortShownLoad();
    void RaiseImageShown();
    void RunTransition();
    void RequestFullSize();
    void ViewKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ViewMouseMove(QPoint position);
    void ZoomChangedNotify();
    [[nodiscard]] int CoverSize() const;

    QPointer<TImageViewWidget> FShown;
    THeld FShownState;
    THeld FPrefetch;
    THeld FKeep;
    THeld FSpare;
    THeld FFullSize;
    QString FCurrentFileName;
    QString FPendingFileName;
    bool FPrefetchAllowed = true;
    std::shared_ptr<TVuskImageDataList> FTags;
    uint8_t FFitMode = fmWidthAndHeight;
    bool FAutoFit = true;
    bool FAutoCenter = true;
    uint8_t FRawLoadMode = rlmEmbeddedPreview;
    TImageTransition FTransition;
    bool FTransitionPrepared = false;
    std::function<TViewLoadResult(const TViewLoadRequest &)> FLoader;
    struct TLoaderShared;
    void LoaderExecute();
    std::shared_ptr<TLoaderShared> FLoad;
    std::vector<std::thread> FLoadThreads;
};
