// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The decisions of the image preview as plain functions: zoom steps, fit
// modes, which view already holds a file, when a request waits, what is
// prefetched, and how each kind of file is loaded. TImageView only carries
// them out.

#include "foundation/Geometry.h"

#include <QSize>
#include <QString>

// Fit modes (stored as bytes by the owners).
enum TFitMode : uint8_t { fmWidthAndHeight = 0, fmWidth = 1, fmHeight = 2, fmWidthOrHeight = 3 };
// RAW load modes.
enum TRawLoadMode : uint8_t {
    rlmDecode = 1,
    rlmDecodeHalfSize = 2,
    rlmEmbeddedPreview = 3,
    rlmExifThumbnail = 4
};

constexpr int ZoomStepCount = 23;
// Percent of zoom step 0..22; 100 outside the table.
[[nodiscard]] int GetZoomStepPercent(int index);
// The first step above the zoom, or 0 when there is none (plus key).
[[nodiscard]] int GetNextZoomStepUp(int zoom);
// The last step below the zoom, or 0 when there is none (minus key).
[[nodiscard]] int GetNextZoomStepDown(int zoom);

// How a fit mode is carried out.
enum class TFitAction { BestFit, FitWidth, FitHeight };
// fmWidthOrHeight fills the view both ways: the image, turned by its EXIF
// orientation, is fitted to the side that leaves the other running out.
// Without a known size (0) it fits both sides.
[[nodiscard]] TFitAction GetFitAction(uint8_t fitMode, const QSize &viewSize, int storedWidth, int storedHeight,
                                      int orientation);
// The zoom in percent of the image's own pixels for an action.
[[nodiscard]] double GetFitZoom(TFitAction action, const QSize &viewSize, const QSize &imageSize);

[[nodiscard]] bool IsPreviewRawFile(const QString &fileName);
// Files the preview can show: those an image reader knows, ".rwl" and ".thm".
[[nodiscard]] bool CanShowFile(const QString &fileName);

// What one of the hidden views holds.
struct THeldImage {
    QString FileName;
    bool Empty = true;
    bool Aborted = false;
};
enum class THolder { None, Prefetch, Keep };
// The prefetch view, then the keep view, when it holds the file (names
// compared exactly), is not empty and its load was not aborted.
[[nodiscard]] THolder FindPrefetchedView(const QString &fileName, const THeldImage &prefetch, const THeldImage &keep);

// A request waits when the shown view is loading, or another request waits
// and the last finish is less than 0.00005 days (4.32 s) ago; an older waiting
// request is taken as lost and the new file is loaded at once.
constexpr double PendingTimeoutDays = 0.00005;
[[nodiscard]] bool ShouldWaitForLoad(bool shownViewLoading, const QString &pendingFileName, double lastFinishTime,
                                     double now);

enum class TPrefetchAction { None, AbortBusy, Load };
// Prefetching of the expected next file: never for a RAW file that would be
// read from its embedded images (modes 3 and 4), and a busy prefetch view is
// stopped instead of queued.
[[nodiscard]] TPrefetchAction GetPrefetchAction(bool allowed, const QString &nextFileName, bool nextExists,
                                                uint8_t rawLoadMode, bool prefetchViewLoading);

// How LoadIntoView reads a file.
enum class TLoadSource {
    MrwPreview,        // the MRW's embedded JPEG; blank without one
    ExifThumbnail,     // the EXIF thumbnail (NEF); blank without one
    OrfPreview,        // the ORF's embedded preview; blank without one
    RawHalfSize,       // RAW data decoded at half size
    Thm,               // a THM companion JPEG
    EmbeddedPreview,   // the RAW file's largest embedded image
    CrwPreview,        // the CRW's embedded JPEG
    RawExifThumbnail,  // the RAW file's EXIF thumbnail
    File,              // by extension: any other image, or RAW decoded
};
enum class TLoadTurn {
    None,
    Reported,          // by the orientation the read itself gave
    ImageOrientation,  // by ReadImageOrientation(file)
    CrwOrientation,    // by GetCrwOrientation(file)
    WideByReported,    // only when stored wider than high (THM)
};
struct TLoadPlan {
    TLoadSource Source = TLoadSource::File;
    TLoadTurn Turn = TLoadTurn::None;
    bool RawHalfSize = false;
    bool Synchronous = false;
    // A failed or empty embedded preview falls back to the EXIF thumbnail.
    bool FallBackToThumbnail = false;
    friend bool operator==(const TLoadPlan &, const TLoadPlan &) = default;
};
// dngSubIfdCount: the number of sub-IFDs of a DNG (tag 330), -1 when missing;
// only asked for a DNG in mode 3 (a DNG without a second one has no preview).
[[nodiscard]] TLoadPlan PlanLoadIntoView(const QString &fileName, uint8_t mode, int dngSubIfdCount);
