// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageViewRules.h"

#include "views/DrawingRoutines.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>

namespace {

// Decides how the preview behaves, from arguments alone and with no state kept between calls.
// Zooming walks the ascending table below, and a fit is worked out in two steps: GetFitAction
// picks the side to fit and GetFitZoom turns that into a percentage. Files are told apart by their
// lower-case extension, never by content. GetPrefetchAction and PlanLoadIntoView share the list in
// IsPreviewRawFile, so an extension added there changes both what is prefetched and how it is
// read.
constexpr std::array<int, ZoomStepCount> ZoomSteps = {1,   2,   3,   5,    7,    10,   15,   20,
                                                      30,  50,  70,  100,  150,  200,  300,  500,
                                                      700, 1000, 2000, 3000, 5000, 7000, 10000};

// Takes what follows the last dot, so "a.b.JPG" gives "jpg" and a name without a dot gives an
// empty string. The file need not exist.
QString Suffix(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

} // namespace

int GetZoomStepPercent(int index)
{
    if (index < 0 || index >= ZoomStepCount)
        return 100;
    return ZoomSteps[size_t(index)];
}

int GetNextZoomStepUp(int zoom)
{
    // The first larger step is the nearest one only because the table ascends: 100 and 120 both go
    // to 150, and 10000 finds nothing.
    for (int step : ZoomSteps)
        if (step > zoom)
            return step;
    return 0;
}

int GetNextZoomStepDown(int zoom)
{
    // Walks from the largest step down, so 120 goes to 100, 100 goes to 70, and 1 finds nothing.
    for (auto it = ZoomSteps.rbegin(); it != ZoomSteps.rend(); ++it)
        if (*it < zoom)
            return *it;
    return 0;
}

TFitAction GetFitAction(uint8_t fitMode, const QSize &viewSize, int storedWidth, int storedHeight, int orientation)
{
    switch (fitMode) {
    case fmWidth: return TFitAction::FitWidth;
    case fmHeight: return TFitAction::FitHeight;
    case fmWidthOrHeight: {
        int w = storedWidth, h = storedHeight;
        // Orientations 5 to 8 include a quarter turn, so the stored width is the height on screen.
        if (orientation >= 5 && orientation <= 8)
            std::swap(w, h);
        if (w <= 0 || h <= 0)
            return TFitAction::BestFit;
        TRect fitted;
        const TRect client{0, 0, viewSize.width(), viewSize.height()};
        // A 1200x1800 image in an 800x600 view fits as 400x600. That is narrower than the view, so
        // the width is filled and the height overflows to 1200.
        FitRectProportional(client, TRect{0, 0, w, h}, fitted);
        // The image fits in by its height: filling the width lets it run out
        // downwards.
        return GetRectWidth(fitted) < viewSize.width() ? TFitAction::FitWidth : TFitAction::FitHeight;
    }
    default: return TFitAction::BestFit;
    }
}

double GetFitZoom(TFitAction action, const QSize &viewSize, const QSize &imageSize)
{
    // Keeps the divisions below from a zero size.
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || viewSize.isEmpty())
        return 100;
    const double byWidth = 100.0 * viewSize.width() / imageSize.width();
    const double byHeight = 100.0 * viewSize.height() / imageSize.height();
    switch (action) {
    case TFitAction::FitWidth: return byWidth;
    case TFitAction::FitHeight: return byHeight;
    // The smaller ratio keeps both sides inside: 4000x3000 in 800x800 gives 20 and 26.7, so 20 is
    // used.
    default: return std::min(byWidth, byHeight);
    }
}

bool IsPreviewRawFile(const QString &fileName)
{
    static const QStringList extensions = {"dng", "cr2", "raf", "orf", "arw", "sr2", "srf", "nef"};
    return extensions.contains(Suffix(fileName));
}

bool CanShowFile(const QString &fileName)
{
    static const QStringList ours = {"rwl", "thm", "jpg", "jpeg", "jpe", "jfif", "jp2", "j2k", "jpc", "j2c",
                                     "dng", "cr2", "cr3", "crw", "nef", "nrw", "raf", "orf", "rw2", "pef",
                                     "arw", "srw", "srf", "sr2", "mrw", "3fr", "kdc", "dcr", "erf", "mef",
                                     "mos", "x3f", "iiq"};
    const QString ext = Suffix(fileName);
    if (ext.isEmpty())
        return false;
    // The second test depends on the image plugins Qt finds at run time, so the answer can differ
    // between installations.
    return ours.contains(ext) || QImageReader::supportedImageFormats().contains(ext.toLatin1());
}

THolder FindPrefetchedView(const QString &fileName, const THeldImage &prefetch, const THeldImage &keep)
{
    const auto holds = [&fileName](const THeldImage &held) {
        return held.FileName == fileName && !held.Empty && !held.Aborted;
    };
    // Asked first, so the prefetched picture wins when both hold the file.
    if (holds(prefetch))
        return THolder::Prefetch;
    if (holds(keep))
        return THolder::Keep;
    return THolder::None;
}

bool ShouldWaitForLoad(bool shownViewLoading, const QString &pendingFileName, double lastFinishTime, double now)
{
    // Both times are in days. A finish 2 s ago is about 0.000023 days, so a pending request still
    // makes the new one wait.
    return shownViewLoading || (!pendingFileName.isEmpty() && now - lastFinishTime < PendingTimeoutDays);
}

TPrefetchAction GetPrefetchAction(bool allowed, const QString &nextFileName, bool nextExists, uint8_t rawLoadMode,
                                  bool prefetchViewLoading)
{
    if (!allowed || nextFileName.isEmpty() || !nextExists || !CanShowFile(nextFileName))
        return TPrefetchAction::None;
    if (IsPreviewRawFile(nextFileName) && rawLoadMode != rlmDecode && rawLoadMode != rlmDecodeHalfSize)
        return TPrefetchAction::None;
    return prefetchViewLoading ? TPrefetchAction::AbortBusy : TPrefetchAction::Load;
}

TLoadPlan PlanLoadIntoView(const QString &fileName, uint8_t mode, int dngSubIfdCount)
{
    // The order of the tests matters: extensions with a fixed source come first and ignore the
    // mode, so a NEF, ORF or ARW never reaches the preview branch although IsPreviewRawFile lists
    // it.
    const QString ext = Suffix(fileName);
    // Forces the thumbnail branch further down, whatever mode was asked for.
    if (ext == "srf")
        mode = rlmExifThumbnail;
    TLoadPlan plan;
    plan.Synchronous = true;
    if (ext == "mrw") {
        plan.Source = TLoadSource::MrwPreview;
    } else if (ext == "nef") {
        plan.Source = TLoadSource::ExifThumbnail;
        plan.Turn = TLoadTurn::Reported;
    } else if (ext == "orf") {
        plan.Source = TLoadSource::OrfPreview;
        plan.Turn = TLoadTurn::Reported;
    } else if (ext == "rwl" || ext == "pef" || ext == "arw") {
        plan.Source = TLoadSource::RawHalfSize;
        plan.RawHalfSize = true;
        plan.Turn = TLoadTurn::Reported;
    } else if (ext == "thm") {
        plan.Source = TLoadSource::Thm;
        plan.Turn = TLoadTurn::WideByReported;
    } else if (mode == rlmEmbeddedPreview && IsPreviewRawFile(fileName)) {
        // A missing count of -1 lands here too. The second call runs in thumbnail mode and so
        // cannot come back to this branch.
        if (ext == "dng" && dngSubIfdCount < 2)
            return PlanLoadIntoView(fileName, rlmExifThumbnail, dngSubIfdCount);
        plan.Source = TLoadSource::EmbeddedPreview;
        plan.FallBackToThumbnail = true;
        plan.Turn = ext == "cr2" ? TLoadTurn::None : TLoadTurn::ImageOrientation;
    } else if (mode == rlmEmbeddedPreview && ext == "crw") {
        plan.Source = TLoadSource::CrwPreview;
        plan.Turn = TLoadTurn::CrwOrientation;
        plan.Synchronous = false;
    } else if (mode == rlmExifThumbnail && (IsPreviewRawFile(fileName) || ext == "crw")) {
        plan.Source = TLoadSource::RawExifThumbnail;
        plan.Turn = TLoadTurn::ImageOrientation;
    } else {
        plan.Source = TLoadSource::File;
        plan.RawHalfSize = mode == rlmDecodeHalfSize;
        // JPEG and TIFF readers apply the EXIF orientation themselves.
        plan.Turn = TLoadTurn::Reported;
        // Together with CRW previews, these are the only plans not marked synchronous.
        plan.Synchronous = false;
    }
    return plan;
}
