// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageView.h"

#include "foundation/VuskLogger.h"
#include "foundation/ui/WindowRoutines.h"
#include "imagedata/ImageLayer.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/DateTime.h"
#include "views/ImageOrientation.h"
#include "views/ImageViewWidget.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Decodes pictures on two worker threads and shows them in one view widget, holding an earlier and
// a prefetched picture so that stepping can skip the read. ShowImage leads to DisplayFile, which
// either shows a held picture or has LoadIntoView queue a job. LoaderExecute decodes it,
// DrainLoads and LoadDone take the result back on the object's thread, and ViewFinishWork fits and
// reveals it. Threads and object share only the queue, the finished list and the stop flag, under
// one lock. Each slot's Generation tells outdated results from current ones, and Running counts
// its unfinished reads.
bool LoadPreviewStream(TImageLayer &layer, bool found, const QBuffer &buffer)
{
    if (!found || buffer.data().isEmpty())
        return false;
    layer.LoadFromBuffer(buffer.data());
    return true;
}

// The RAW file's small EXIF thumbnail: the native reader's, else LibRaw's.
QImage RawExifThumbnail(TImageLayer &layer, const QString &fileName)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    int orientation = 0;
    // The orientation read here is dropped: both callers turn the returned image by
    // ReadImageOrientation instead.
    if (LoadPreviewStream(layer, TVuskImageDataIO::ReadExifThumbnail(buffer, fileName, orientation), buffer))
        return layer.Image();
    layer.LoadRawPreview(fileName);
    return layer.Image();
}

// The stored argument receives the size that zoom and fit count in, after turning. It equals the
// image's own size except for the File source, which may decode smaller than the file. The early
// returns give a null image and leave it unset.
QImage LoadByPlan(const TLoadPlan &plan, const TViewLoadRequest &request, QSize &stored)
{
    const QString &fileName = request.FileName;
    TImageLayer layer;
    layer.Params.FastDct = true;
    QImage image;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    int orientation = 0;
    switch (plan.Source) {
    case TLoadSource::MrwPreview:
        if (!LoadPreviewStream(layer, TVuskImageDataIO::ReadMrwPreview(buffer, fileName), buffer))
            return {};
        image = layer.Image();
        break;
    case TLoadSource::ExifThumbnail:
    case TLoadSource::OrfPreview: {
        const bool found = plan.Source == TLoadSource::OrfPreview
                               ? TVuskImageDataIO::ReadOrfPreview(buffer, fileName, orientation)
                               : TVuskImageDataIO::ReadExifThumbnail(buffer, fileName, orientation);
        if (!LoadPreviewStream(layer, found, buffer))
            return {};
        image = QuarterTurnedImage(layer.Image(), orientation);
        break;
    }
    case TLoadSource::RawHalfSize:
        layer.Params.RawHalfSize = true;
        layer.LoadFromFile(fileName);
        image = QuarterTurnedImage(layer.Image(), layer.Params.ExifOrientation);
        break;
    case TLoadSource::Thm:
        layer.LoadFromFileAuto(fileName);
        orientation = layer.Params.ExifOrientation;
        // Only a thumbnail wider than tall is turned; an upright one is used as it is, since
        // turning it again would lay it on its side. A 160x120 thumbnail goes through the turn, a
        // 120x160 one does not.
        image = layer.Width() > layer.Height() ? QuarterTurnedImage(layer.Image(), orientation) : layer.Image();
        break;
    case TLoadSource::EmbeddedPreview:
        try {
            layer.LoadRawPreview(fileName);
            image = layer.Image();
        } catch (const EImageError &) {
            image = QImage();
        }
        // The fallback is turned whatever the plan says, because plan.Turn is about the embedded
        // preview and not about the thumbnail.
        if (image.isNull()) {
            // No usable preview: the EXIF thumbnail instead.
            image = RawExifThumbnail(layer, fileName);
            image = TurnedImage(image, TVuskImageDataIO::ReadImageOrientation(fileName));
        } else if (plan.Turn == TLoadTurn::ImageOrientation) {
            image = TurnedImage(image, TVuskImageDataIO::ReadImageOrientation(fileName));
        }
        break;
    case TLoadSource::CrwPreview:
        layer.LoadRawPreview(fileName);
        image = TurnedImage(layer.Image(), TVuskImageDataIO::GetCrwOrientation(fileName));
        break;
    case TLoadSource::RawExifThumbnail:
        image = TurnedImage(RawExifThumbnail(layer, fileName), TVuskImageDataIO::ReadImageOrientation(fileName));
        break;
    case TLoadSource::File:
        // Params works in both directions: decoding options go in before the load, and the
        // orientation is read from it afterwards.
        layer.Params.RawHalfSize = plan.RawHalfSize;
        layer.Params.DecodeMaxSize = request.CoverSize;
        layer.Params.ScreenFormat = true;
        layer.LoadFromFile(fileName);
        orientation = layer.Params.ExifOrientation;
        image = OrientedImage(layer.Image(), orientation);
        stored = layer.StoredSize();
        // EXIF orientations 5 to 8 include a quarter turn, so the stored size must swap sides to
        // match the turned image: 6000x4000 with orientation 6 becomes 4000x6000.
        if (orientation >= 5 && orientation <= 8)
            stored.transpose();
        return image;
    }
    // Previews report their own size as stored, so RequestFullSize finds nothing larger to read
    // for them.
    stored = image.size();
    return image;
}

} // namespace

TViewLoadResult LoadViewImage(const TViewLoadRequest &request)
{
    TViewLoadResult result;
    auto tags = std::make_shared<TVuskImageDataList>();
    // ApplyFitMode reads 4 and 5 as width and height and 13 as orientation; GetOrientation reads
    // 13 too. A tag added there must be listed here.
    for (int tag : {13, 4, 5})
        tags->AddTag(tag);
    // Tags are read apart from the picture, so they survive a failed decode. When reading them
    // fails, the result's Tags stay null.
    if (TVuskImageDataIO().ReadFromFile(request.FileName, tags.get(), false))
        result.Tags = tags;
    try {
        const QString ext = QFileInfo(request.FileName).suffix().toLower();
        // -1 tells the planner that nothing was counted. The file is opened for the count only for
        // a DNG in embedded preview mode.
        int subIfds = -1;
        if (ext == QLatin1String("dng") && request.Mode == rlmEmbeddedPreview)
            subIfds = TImageLayer::ReadTiffTagCount(request.FileName, 330);
        const TLoadPlan plan = PlanLoadIntoView(request.FileName, request.Mode, subIfds);
        result.Image = LoadByPlan(plan, request, result.StoredSize);
    } catch (const std::exception &e) {
        result.Image = QImage();
        result.Error = QString::fromUtf8(e.what());
    }
    return result;
}

// What the worker threads and the object exchange. Queue, Done and Stop may be touched only while
// Lock is held.
struct TImageView::TLoaderShared {
    struct TJob {
        TSlot Slot;
        // The slot's counter when the job was queued. LoadDone compares it with the counter's
        // current value to see whether the result is still wanted.
        uint64_t Generation;
        TViewLoadRequest Request;
        // A copy per job, so SetLoader changes later jobs and leaves those already queued alone.
        std::function<TViewLoadResult(const TViewLoadRequest &)> Loader;
    };
    struct TDone {
        TSlot Slot;
        uint64_t Generation;
        TViewLoadRequest Request;
        TViewLoadResult Result;
    };
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Queue;
    std::deque<TDone> Done;
    bool Stop = false;
};

TImageView::TImageView(QObject *parent)
    : QObject(parent), FLoader(LoadViewImage), FLoad(std::make_shared<TLoaderShared>())
{
    // The clock is a replaceable function; ShowImage and ViewFinishWork both go through it.
    Now = [] { return platform::Now(); };
    LastFinishTime = Now();
    // One thread for what is shown, one for the prefetch beside it.
    for (int i = 0; i < 2; ++i)
        FLoadThreads.emplace_back([this] { LoaderExecute(); });
    // Created without a parent, so it belongs to this object until SetParentPanel gives it to a
    // panel.
    FShown = new TImageViewWidget();
    FShown->SetBackground(Qt::black);
    connect(FShown, &TImageViewWidget::KeyDown, this, &TImageView::ViewKeyDown);
    connect(FShown, &TImageViewWidget::ZoomChanged, this, [this] {
        UpdateCursor();
        ZoomChangedNotify();
        RequestFullSize();
    });
    connect(FShown, &TImageViewWidget::DoubleClicked, this, [this] {
        if (OnDblClick)
            OnDblClick(this);
    });
    connect(FShown, &TImageViewWidget::MouseMoved, this, &TImageView::ViewMouseMove);
    connect(FShown, &TImageViewWidget::MouseLeft, this, [this] {
        if (OnMouseLeave)
            OnMouseLeave(this);
    });
    UpdateCursor();
}

TImageView::~TImageView()
{
    {
        std::lock_guard guard(FLoad->Lock);
        // Set under the lock so that a thread between checking its condition and going to sleep
        // cannot miss it. Queued jobs are dropped, while a decode under way runs to its end and
        // its result is discarded.
        FLoad->Stop = true;
        FLoad->Queue.clear();
    }
    FLoad->Wake.notify_all();
    // The threads use members of this object, so they must be finished before those are destroyed.
    // This can wait for as long as the running decode takes.
    for (std::thread &thread : FLoadThreads)
        thread.join();
    // With a parent, the widget is deleted by Qt's parent ownership; deleting it here as well
    // would take it from its panel.
    if (FShown && !FShown->parent())
        delete FShown;
}

void TImageView::SetLoader(std::function<TViewLoadResult(const TViewLoadRequest &)> loader)
{
    FLoader = std::move(loader);
}

void TImageView::SetParentPanel(QWidget *panel)
{
    // A null panel detaches the widget, which makes the destructor responsible for it again.
    FShown->setParent(panel);
    if (!panel)
        return;
    if (!panel->layout()) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(FShown);
    FShown->show();
    AdjustToParent();
}

void TImageView::AdjustToParent()
{
    if (!FShown->parentWidget())
        return;
    FShown->setGeometry(FShown->parentWidget()->contentsRect());
    ApplyFit();
}

int TImageView::CoverSize() const
{
    // The longer side in device pixels bounds the decode. A viewport of 800x600 at ratio 1.5 gives
    // 1200 when both sides must fit and 2400 in the other modes.
    const int longer = std::max(FShown->viewport()->width(), FShown->viewport()->height());
    const double ratio = FShown->devicePixelRatioF();
    // Filling one side lets the other run out: the picture must cover more.
    return int(longer * ratio * (FFitMode == fmWidthAndHeight ? 1 : 2));
}

// --- showing ---------------------------------------------------------------

void TImageView::ShowImage(const QString &fileName, const QString &nextFileName, int direction)
{
    FCurrentFileName = fileName;
    Direction = direction;
    FPrefetchAllowed = true;
    // The previous picture's width, height and orientation must not steer the fit while the new
    // file is still loading.
    FTags.reset();
    if (!CanShowFile(fileName) || !QFileInfo::exists(fileName)) {
        FShown->AbortTransition();
        FShown->ReleaseAllLocks();
        AbortShownLoad();
        // Cleared along with the abort, because the aborted load still ends in ViewFinishWork,
        // which would otherwise display the waiting file over the blank view.
        FPendingFileName.clear();
        FShown->Blank();
        FShownState.Image = QImage();
        FShownState.StoredSize = QSize();
        FShownState.FileName.clear();
        FShownState.Tags.reset();
        // Listeners hear about the blank view too, not just about pictures.
        RaiseImageShown();
    } else {
        FShown->AbortTransition();
        // While a load is to be waited for, only the newest name is remembered. Stepping from A to
        // B and C during A's load leaves C pending; A's result comes back outdated and
        // ViewFinishWork then displays C, so B is never read.
        if (ShouldWaitForLoad(FShownState.Running > 0, FPendingFileName, LastFinishTime, Now())) {
            FPendingFileName = fileName;
            FShown->ReleaseAllLocks();
            AbortShownLoad();
            FPrefetchAllowed = false;
        } else {
            FPendingFileName.clear();
            DisplayFile(fileName, FRawLoadMode);
        }
    }
    const TPrefetchAction prefetch = GetPrefetchAction(FPrefetchAllowed, nextFileName,
                                                       !nextFileName.isEmpty() && QFileInfo::exists(nextFileName),
                                                       FRawLoadMode, FPrefetch.Running > 0);
    // Raising the generation makes the result of the running prefetch outdated; the read itself is
    // not interrupted.
    if (prefetch == TPrefetchAction::AbortBusy)
        ++FPrefetch.Generation;
    else if (prefetch == TPrefetchAction::Load)
        LoadIntoView(TSlot::Prefetch, nextFileName, FRawLoadMode);
}

void TImageView::AbortShownLoad()
{
    // Decoding cannot be stopped midway, so the counter moves on instead: a job queued as
    // generation 7 returns to find 8 and is dropped. Running stays as it is until LoadDone.
    if (FShownState.Running > 0)
        ++FShownState.Generation;
}

// The file name is not taken over here; DisplayFile sets it afterwards.
void TImageView::ShowHeld(const THeld &held)
{
    FShown->SetImage(held.Image, held.StoredSize);
    FShownState.Image = held.Image;
    FShownState.StoredSize = held.StoredSize;
    FShownState.Tags = held.Tags;
    FShownState.Aborted = false;
    FTags = held.Tags;
}

void TImageView::DisplayFile(const QString &fileName, uint8_t mode)
{
    const THolder holder = FindPrefetchedView(fileName, FPrefetch.Facts(), FKeep.Facts());
    if (holder != THolder::None) {
        FShown->RemoveBoxes();
        FShown->LockUpdate();
        // Only stepping onto the prefetched picture plays a transition; going back to the kept one
        // switches at once.
        const bool transition = holder == THolder::Prefetch && FTransition.EffectIndex() != 0 && TransitionDuration >= 1;
        if (holder == THolder::Keep) {
            // Going back: the kept picture and the shown one trade places.
            FSpare = FKeep;
            // The shown picture must move into FKeep before ShowHeld overwrites FShownState.
            // FSpare carries the old kept picture across the exchange and is emptied afterwards to
            // let go of its pixels.
            FKeep.Image = FShownState.Image;
            FKeep.StoredSize = FShownState.StoredSize;
            FKeep.Tags = FShownState.Tags;
            FKeep.FileName = FShownState.FileName;
            FKeep.Aborted = false;
            ShowHeld(FSpare);
            FSpare = THeld();
        } else {
            // The order matters: prepare while the old picture is still in the widget, then set,
            // fit and unlock the new one, and only then run the transition.
            if (transition)
                FShown->PrepareTransition();
            ShowHeld(FPrefetch);
        }
        FShownState.FileName = fileName;
        ApplyFit();
        FShown->ReleaseAllLocks();
        if (transition)
            FShown->RunTransition(FTransition.GetCode(Direction), TransitionDuration);
        RaiseImageShown();
        return;
    }
    // A blank view or an aborted load has no picture worth going back to, so FKeep then stays as
    // it was.
    if (!FShown->IsEmpty() && !FShownState.Aborted) {
        FKeep.Image = FShownState.Image;
        FKeep.StoredSize = FShownState.StoredSize;
        FKeep.Tags = FShownState.Tags;
        FKeep.FileName = FShownState.FileName;
        FKeep.Aborted = false;
    }
    FTransitionPrepared = FTransition.EffectIndex() != 0 && TransitionDuration >= 1;
    if (FTransitionPrepared)
        FShown->PrepareTransition();
    // This lock outlasts the method: it stays until ViewFinishWork or a newer ShowImage releases
    // it, so the new picture appears already fitted.
    FShown->LockUpdate();
    LoadIntoView(TSlot::Shown, fileName, mode);
}

void TImageView::LoadIntoView(TSlot slot, const QString &fileName, uint8_t mode)
{
    THeld &held = slot == TSlot::Shown ? FShownState : slot == TSlot::Prefetch ? FPrefetch : FFullSize;
    if (slot == TSlot::Shown)
        FShown->RemoveBoxes();
    if (slot == TSlot::Prefetch) {
        // Until the read is done the view holds nothing usable.
        held.Image = QImage();
        held.FileName.clear();
    }
    // Counts queued and decoding reads alike. LoadDone takes one off for each result, outdated or
    // not, so the two must stay paired.
    ++held.Running;
    // The new number outdates earlier reads for the same slot, so the latest request wins whatever
    // order they finish in.
    const uint64_t generation = ++held.Generation;
    // The cover size is taken here because it asks the widget, which the worker threads must not
    // do. 0 is passed for the full-size slot, which needs the whole picture.
    TViewLoadRequest request{fileName, mode, slot == TSlot::FullSize ? 0 : CoverSize()};
    {
        std::lock_guard guard(FLoad->Lock);
        FLoad->Queue.push_back({slot, generation, request, FLoader});
    }
    FLoad->Wake.notify_one();
}

void TImageView::LoaderExecute()
{
    for (;;) {
        TLoaderShared::TJob job;
        {
            std::unique_lock guard(FLoad->Lock);
            // The condition is checked again after each wake-up, so a spurious one or a job
            // already taken by the other thread just leads back to waiting.
            FLoad->Wake.wait(guard, [this] { return FLoad->Stop || !FLoad->Queue.empty(); });
            if (FLoad->Stop)
                return;
            job = std::move(FLoad->Queue.front());
            FLoad->Queue.pop_front();
        }
        // Decoding runs without the lock, so the other thread and the object can use the queue
        // meanwhile.
        TViewLoadResult result = job.Loader(job.Request);
        {
            std::lock_guard guard(FLoad->Lock);
            if (FLoad->Stop)
                return;
            FLoad->Done.push_back({job.Slot, job.Generation, std::move(job.Request), std::move(result)});
        }
        // The queued call runs DrainLoads on the object's own thread, where the widget may be
        // touched. One drain may collect several results; the calls posted for the others then
        // find an empty list.
        QMetaObject::invokeMethod(this, "DrainLoads", Qt::QueuedConnection);
    }
}

void TImageView::DrainLoads()
{
    std::deque<TLoaderShared::TDone> done;
    {
        std::lock_guard guard(FLoad->Lock);
        // The results are moved out first because LoadDone can reach LoadIntoView through
        // ViewFinishWork and DisplayFile, and that takes the same lock; holding it here would
        // deadlock.
        done.swap(FLoad->Done);
    }
    for (const TLoaderShared::TDone &load : done)
        LoadDone(load.Slot, load.Generation, load.Request, load.Result);
}

void TImageView::LoadDone(TSlot slot, uint64_t generation, const TViewLoadRequest &request,
                          const TViewLoadResult &result)
{
    THeld &held = slot == TSlot::Shown ? FShownState : slot == TSlot::Prefetch ? FPrefetch : FFullSize;
    --held.Running;
    const bool aborted = generation != held.Generation;
    // Failures of outdated loads go unlogged. Passing both texts in one arg call keeps a "%2"
    // inside a file name from being replaced.
    if (!result.Error.isEmpty() && !aborted)
        LogWriteLine(lcError, QStringLiteral("Cannot show \"%1\": %2").arg(request.FileName, result.Error));
    switch (slot) {
    case TSlot::Prefetch:
        if (aborted)
            return;
        held.Image = result.Image;
        held.StoredSize = result.StoredSize;
        held.Tags = result.Tags;
        held.FileName = request.FileName;
        held.Aborted = false;
        return;
    case TSlot::FullSize:
        // Only while the same picture is still on screen.
        if (!aborted && !result.Image.isNull() && request.FileName == FShownState.FileName &&
            result.StoredSize == FShownState.StoredSize) {
            // The stored size is unchanged by the condition above, so only the sharper pixels are
            // swapped in. ViewFinishWork is not called: no refit, no transition and no
            // OnImageShown.
            FShownState.Image = result.Image;
            FShown->SetImage(result.Image, result.StoredSize);
        }
        return;
    case TSlot::Shown:
        break;
    }
    if (aborted) {
        // Tells DisplayFile not to keep this state as the picture to go back to. ViewFinishWork is
        // still needed, since it starts the pending file.
        FShownState.Aborted = true;
        ViewFinishWork(true);
        return;
    }
    FShownState.Aborted = false;
    FShownState.FileName = request.FileName;
    FShownState.Image = result.Image;
    FShownState.StoredSize = result.StoredSize;
    FShownState.Tags = result.Tags;
    // FCurrentFileName may already name a newer request than the one that finished; its tags must
    // not be mixed with this file's.
    if (request.FileName == FCurrentFileName)
        FTags = result.Tags;
    // The error text is empty when the file simply had no preview to show.
    if (result.Image.isNull())
        FShown->Blank(result.Error);
    else
        FShown->SetImage(result.Image, result.StoredSize);
    ViewFinishWork(false);
}

void TImageView::ViewFinishWork(bool aborted)
{
    // Aborted loads count as well; ShowImage hands this time to ShouldWaitForLoad.
    LastFinishTime = Now();
    if (!FPendingFileName.isEmpty()) {
        // The name is copied and cleared before DisplayFile, which can raise OnImageShown at once;
        // a handler calling ShowImage may then set a new pending name that must survive.
        const QString pending = FPendingFileName;
        FPendingFileName.clear();
        DisplayFile(pending, FRawLoadMode);
        return;
    }
    if (aborted)
        return;
    // Fitting happens while updates are still locked, so the picture is not seen at its old zoom
    // first.
    ApplyFit();
    FShown->ReleaseAllLocks();
    // The settings are checked again because they may have changed while the file was loading.
    if (FTransitionPrepared && FTransition.EffectIndex() != 0 && TransitionDuration >= 1)
        FShown->RunTransition(FTransition.GetCode(Direction), TransitionDuration);
    else
        FShown->AbortTransition();
    FTransitionPrepared = false;
    RaiseImageShown();
}

void TImageView::RaiseImageShown()
{
    if (OnImageShown)
        OnImageShown(this);
}

void TImageView::RequestFullSize()
{
    // Zoomed past the decoded picture: read the file's full size beside.
    const QImage &image = FShownState.Image;
    // Nothing to gain when the decoded image is already as wide as the stored picture, which is
    // also what ends the requests once the full size has arrived.
    if (image.isNull() || FShownState.FileName.isEmpty() || FShownState.StoredSize.width() <= image.width())
        return;
    // With 6000 stored and 2400 decoded pixels, a zoom of 50 needs 3000 and starts the read, while
    // a zoom of 30 needs 1800 and does not.
    const double shownWidth = FShownState.StoredSize.width() * FShown->Zoom() / 100.0;
    if (shownWidth <= image.width() || FFullSize.Running > 0)
        return;
    LoadIntoView(TSlot::FullSize, FShownState.FileName, FRawLoadMode);
}

// --- settings and fit ------------------------------------------------------

void TImageView::SetTransitionEffect(int index)
{
    // Index 0 turns transitions off: DisplayFile and ViewFinishWork test for it before playing
    // one.
    FTransition.SetEffect(uint8_t(index));
}

void TImageView::SetRawLoadMode(uint8_t mode)
{
    if (mode == FRawLoadMode)
        return;
    FRawLoadMode = mode;
    // Prefetched and kept pictures were decoded in the old mode. They are dropped, and the new
    // generation keeps a prefetch still running from putting one back.
    ++FPrefetch.Generation;
    FPrefetch.Image = QImage();
    FPrefetch.FileName.clear();
    FKeep.Image = QImage();
    FKeep.FileName.clear();
    FKeep.Tags.reset();
    if (!FShownState.FileName.isEmpty())
        DisplayFile(FShownState.FileName, mode);
}

void TImageView::SetFitMode(uint8_t mode)
{
    FFitMode = mode;
    ApplyFit();
}

void TImageView::SetAutoFit(bool on)
{
    FAutoFit = on;
    ApplyFit();
}

void TImageView::SetAutoCenter(bool on)
{
    FAutoCenter = on;
    if (on)
        FShown->Center();
}

void TImageView::Fit()
{
    // Applies the fit even when FAutoFit is off, unlike ApplyFit, which the automatic paths use.
    ApplyFitMode();
    if (FAutoCenter)
        FShown->Center();
}

void TImageView::ApplyFitMode()
{
    const int width = TagInteger(FTags.get(), 4), height = TagInteger(FTags.get(), 5);
    const int orientation = TagInteger(FTags.get(), 13);
    const TFitAction action = GetFitAction(FFitMode, FShown->viewport()->size(), width, height, orientation);
    // The action is chosen from the file's tagged size and orientation, but the percentage is
    // worked out on the size the widget holds.
    FShown->SetZoom(GetFitZoom(action, FShown->viewport()->size(), FShown->StoredSize()));
    ZoomChangedNotify();
    UpdateCursor();
}

void TImageView::ApplyFit()
{
    if (FAutoFit)
        ApplyFitMode();
    // Centring follows the zoom, because the zoom changes how much of the picture overhangs.
    if (FAutoCenter)
        FShown->Center();
}

void TImageView::UpdateCursor()
{
    // The hand shows when the picture is larger than its best fit. The small margin keeps
    // floating-point rounding from showing it for a picture that fits exactly.
    const bool hand = !FShown->IsEmpty() && FShown->Zoom() > FShown->BestFitZoom() + 0.0001;
    FShown->viewport()->setCursor(hand ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void TImageView::SetZoom(int percent)
{
    // Locked so that the zoom and the centring appear as one step.
    FShown->LockUpdate();
    FShown->SetZoom(percent);
    if (FAutoCenter)
        FShown->Center();
    FShown->UnlockUpdate();
    UpdateCursor();
    ZoomChangedNotify();
    RequestFullSize();
}

int TImageView::GetZoom() const
{
    // Rounded to whole percent, so a fitted zoom of 33.4 reads as 33, and the zoom keys step from
    // that value.
    return FShown ? int(std::lround(FShown->Zoom())) : 0;
}

bool TImageView::IsEmpty() const
{
    return !FShown || FShown->IsEmpty();
}

void TImageView::SetBackgroundColor(const QColor &color)
{
    FShown->SetBackground(color);
}

void TImageView::AddRegionRectangle(double left, double top, double width, double height)
{
    const QSize size = FShown->StoredSize();
    if (FShown->Image().isNull() || size.isEmpty())
        return;
    // The arguments are fractions of the stored picture: on 4000x3000, left 0.25 and top 0.5 start
    // the box at 1000, 1500. Boxes are removed when another file is displayed, so they must be
    // added after its picture is shown.
    FShown->AddBox(QRect(int(std::trunc(size.width() * left)), int(std::trunc(size.height() * top)),
                         int(std::trunc(size.width() * width)), int(std::trunc(size.height() * height))));
}

void TImageView::SetHint(const QString &text)
{
    // Names of people in the picture's metadata, shown as they stand.
    FShown->setToolTip(PlainToolTip(text));
}

int TImageView::GetOrientation() const
{
    return TagInteger(FTags.get(), 13);
}

// --- the shown view's events -------------------------------------------------

void TImageView::ZoomChangedNotify()
{
    if (OnZoomChanged)
        OnZoomChanged(FShown);
}

void TImageView::ViewKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (OnKeyDown)
        OnKeyDown(FShown, key, modifiers);
    int step = 0;
    if (key == Qt::Key_Plus || key == Qt::Key_Equal)
        step = GetNextZoomStepUp(GetZoom());
    else if (key == Qt::Key_Minus)
        step = GetNextZoomStepDown(GetZoom());
    // Other keys leave step at 0 and change nothing here, though OnKeyDown has already received
    // them.
    if (step > 0)
        SetZoom(step);
}

void TImageView::ViewMouseMove(QPoint position)
{
    const QSize size = FShown->StoredSize();
    // An empty size must stop here, as the division below would be by zero.
    if (!OnMouseMove || FShown->Image().isNull() || size.isEmpty())
        return;
    const QPointF p = FShown->ScreenToBitmap(position);
    // Reported as fractions of the stored picture, the same measure AddRegionRectangle takes:
    // 1000, 750 on 4000x3000 gives 0.25, 0.25.
    OnMouseMove(p.x() / size.width(), p.y() / size.height());
}
