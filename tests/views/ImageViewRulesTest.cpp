// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageViewRules.h"

#include <gtest/gtest.h>

// Checks the decisions of the picture preview as plain functions of their arguments: zoom steps,
// fit modes, accepted file names, reuse of pictures already held, waiting, loading ahead and the
// way a file is to be read. No widget, thread or real file takes part; whether a file exists, for
// example, is passed in as a flag. Some answers build on others: a fit action becomes a percentage
// in GetFitZoom, and the raw load mode steers both the loading ahead and the load plan.
TEST(ImageViewRules, ZoomSteps)
{
    EXPECT_EQ(GetZoomStepPercent(0), 1);
    EXPECT_EQ(GetZoomStepPercent(11), 100);
    EXPECT_EQ(GetZoomStepPercent(22), 10000);
    // Index 22 is the last step; a number past it falls back to 100 percent.
    EXPECT_EQ(GetZoomStepPercent(23), 100);
    struct TCase {
        int Zoom, Up, Down;
    };
    // 0 means the key does nothing.
    const TCase cases[] = {{100, 150, 70}, {120, 150, 100}, {10000, 0, 7000}, {1, 2, 0}, {0, 1, 0}, {20000, 0, 10000}};
    // A zoom between two steps moves to the neighbour on the asked side, so 120 goes to 150 or
    // 100. Values outside the steps find their way back: 0 goes up to 1 and 20000 goes down to
    // 10000.
    for (const TCase &c : cases) {
        EXPECT_EQ(GetNextZoomStepUp(c.Zoom), c.Up) << c.Zoom;
        EXPECT_EQ(GetNextZoomStepDown(c.Zoom), c.Down) << c.Zoom;
    }
}

TEST(ImageViewRules, FitModes)
{
    const QSize landscape(800, 600);
    struct TCase {
        uint8_t Mode;
        int W, H, Orientation;
        TFitAction Expected;
    };
    const TCase cases[] = {
        {fmWidthAndHeight, 4000, 3000, 1, TFitAction::BestFit},
        {fmWidth, 4000, 3000, 1, TFitAction::FitWidth},
        {fmHeight, 4000, 3000, 1, TFitAction::FitHeight},
        // Turned portrait: fills the width and scrolls down.
        {fmWidthOrHeight, 4000, 3000, 6, TFitAction::FitWidth},
        {fmWidthOrHeight, 4000, 3000, 8, TFitAction::FitWidth},
        // Orientation 3 keeps the stored size: a wide picture fills the height.
        {fmWidthOrHeight, 4000, 3000, 3, TFitAction::FitHeight},
        {fmWidthOrHeight, 8000, 1000, 1, TFitAction::FitHeight},
        {fmWidthOrHeight, 0, 3000, 1, TFitAction::BestFit},
    };
    // Orientations 6 and 8 swap the sides, so 4000 x 3000 is judged as 3000 x 4000. A zero side
    // gives no shape to judge and ends in BestFit.
    for (const TCase &c : cases)
        EXPECT_EQ(GetFitAction(c.Mode, landscape, c.W, c.H, c.Orientation), c.Expected) << int(c.Mode) << " " << c.Orientation;
    // A square of 1600 in 800 x 600 needs 50 percent for the width and 37.5 for the height;
    // BestFit takes the smaller so that both sides fit. The last case shows that a small picture
    // is enlarged: 600 / 300 gives 200.
    EXPECT_DOUBLE_EQ(GetFitZoom(TFitAction::BestFit, landscape, QSize(1600, 1600)), 37.5);
    EXPECT_DOUBLE_EQ(GetFitZoom(TFitAction::FitWidth, landscape, QSize(1600, 1600)), 50);
    EXPECT_DOUBLE_EQ(GetFitZoom(TFitAction::FitHeight, landscape, QSize(400, 300)), 200);
}

TEST(ImageViewRules, FilesThePreviewTakes)
{
    // The case of the extension does not matter, and a name without one is refused below.
    for (const char *name : {"a.JPG", "b.rwl", "c.THM", "d.png", "e.nef", "f.tif"})
        EXPECT_TRUE(CanShowFile(QString::fromLatin1(name))) << name;
    for (const char *name : {"a.txt", "noextension", "g.exe"})
        EXPECT_FALSE(CanShowFile(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(IsPreviewRawFile("x.Cr2"));
    EXPECT_FALSE(IsPreviewRawFile("x.crw"));
    EXPECT_FALSE(IsPreviewRawFile("x.pef"));
}

TEST(ImageViewRules, HeldViewsAndWaiting)
{
    const THeldImage none;
    // The two flags after the path mark an empty view and an aborted load, in that order.
    const THeldImage a{"/p/a.jpg", false, false}, aborted{"/p/a.jpg", false, true}, empty{"/p/a.jpg", true, false};
    // The prefetch view is asked before the keep view and wins when both hold the file. A view
    // that is empty or was aborted does not count even if its path matches, so the search moves on
    // and may end in None.
    EXPECT_EQ(FindPrefetchedView("/p/a.jpg", a, a), THolder::Prefetch);
    EXPECT_EQ(FindPrefetchedView("/p/a.jpg", aborted, a), THolder::Keep);
    EXPECT_EQ(FindPrefetchedView("/p/a.jpg", empty, aborted), THolder::None);
    // Paths are compared with their case.
    EXPECT_EQ(FindPrefetchedView("/p/A.jpg", a, none), THolder::None);

    const double finish = 1000.0;
    // A running load means waiting even when the clock is well past the finish time.
    EXPECT_TRUE(ShouldWaitForLoad(true, QString(), finish, finish + 1));
    EXPECT_FALSE(ShouldWaitForLoad(false, QString(), finish, finish));
    // With nothing running, a pending name still means waiting for a short moment after the
    // finish; the limit lies between 0.00004 and 0.00006 in the unit of the clock values. Without
    // a pending name there is no such grace.
    EXPECT_TRUE(ShouldWaitForLoad(false, "b.jpg", finish, finish + 0.00004));
    EXPECT_FALSE(ShouldWaitForLoad(false, "b.jpg", finish, finish + 0.00006));
}

TEST(ImageViewRules, Prefetching)
{
    struct TCase {
        bool Allowed;
        const char *Next;
        bool Exists;
        uint8_t Mode;
        bool Busy;
        TPrefetchAction Expected;
    };
    const TCase cases[] = {
        {true, "c.jpg", true, rlmEmbeddedPreview, false, TPrefetchAction::Load},
        {true, "c.jpg", true, rlmEmbeddedPreview, true, TPrefetchAction::AbortBusy},
        {false, "c.jpg", true, rlmEmbeddedPreview, false, TPrefetchAction::None},
        {true, "", true, rlmEmbeddedPreview, false, TPrefetchAction::None},
        {true, "c.jpg", false, rlmEmbeddedPreview, false, TPrefetchAction::None},
        {true, "c.txt", true, rlmEmbeddedPreview, false, TPrefetchAction::None},
        {true, "c.nef", true, rlmEmbeddedPreview, false, TPrefetchAction::None},
        {true, "c.nef", true, rlmExifThumbnail, false, TPrefetchAction::None},
        {true, "c.nef", true, rlmDecodeHalfSize, false, TPrefetchAction::Load},
        {true, "c.crw", true, rlmEmbeddedPreview, false, TPrefetchAction::Load},
    };
    // The first row meets every condition for loading ahead. The next ones change one input each:
    // a busy loader is aborted instead, while a missing permission, name or file, or an extension
    // the preview does not take, gives None. For a .nef the mode decides, and only the half-size
    // decode is loaded ahead here.
    for (const TCase &c : cases)
        EXPECT_EQ(GetPrefetchAction(c.Allowed, QString::fromLatin1(c.Next), c.Exists, c.Mode, c.Busy), c.Expected)
            << c.Next << " mode " << int(c.Mode);
}

TEST(ImageViewRules, LoadPlans)
{
    using S = TLoadSource;
    using T = TLoadTurn;
    struct TCase {
        const char *File;
        uint8_t Mode;
        // -1 stands for no known count; for a .dng it is treated like too few.
        int SubIfds;
        S Source;
        T Turn;
        bool HalfSize, Fallback;
    };
    const TCase cases[] = {
        {"a.MRW", 3, -1, S::MrwPreview, T::None, false, false},
        {"a.nef", 3, -1, S::ExifThumbnail, T::Reported, false, false},
        {"a.nef", 1, -1, S::ExifThumbnail, T::Reported, false, false},
        {"a.orf", 3, -1, S::OrfPreview, T::Reported, false, false},
        {"a.arw", 3, -1, S::RawHalfSize, T::Reported, true, false},
        {"a.pef", 1, -1, S::RawHalfSize, T::Reported, true, false},
        {"a.thm", 3, -1, S::Thm, T::WideByReported, false, false},
        {"a.cr2", 3, -1, S::EmbeddedPreview, T::None, false, true},
        {"a.raf", 3, -1, S::EmbeddedPreview, T::ImageOrientation, false, true},
        // A DNG with fewer than two sub-IFDs has only its EXIF thumbnail.
        {"a.dng", 3, 1, S::RawExifThumbnail, T::ImageOrientation, false, false},
        {"a.dng", 3, -1, S::RawExifThumbnail, T::ImageOrientation, false, false},
        {"a.dng", 3, 2, S::EmbeddedPreview, T::ImageOrientation, false, true},
        {"a.crw", 3, -1, S::CrwPreview, T::CrwOrientation, false, false},
        {"a.crw", 4, -1, S::RawExifThumbnail, T::ImageOrientation, false, false},
        {"a.cr2", 4, -1, S::RawExifThumbnail, T::ImageOrientation, false, false},
        // ".srf" always takes the thumbnail, even when asked to decode.
        {"a.srf", 1, -1, S::RawExifThumbnail, T::ImageOrientation, false, false},
        {"a.cr2", 2, -1, S::File, T::Reported, true, false},
        {"a.cr2", 1, -1, S::File, T::Reported, false, false},
        {"a.jpg", 3, -1, S::File, T::Reported, false, false},
    };
    // The extension picks the kind of source, whatever its case, and the mode refines it. The .cr2
    // rows show this best: mode 3 takes the embedded preview, 4 the EXIF thumbnail, and 2 and 1
    // read the file itself, at half size only for 2.
    for (const TCase &c : cases) {
        const TLoadPlan plan = PlanLoadIntoView(QString::fromLatin1(c.File), c.Mode, c.SubIfds);
        EXPECT_EQ(plan.Source, c.Source) << c.File << " mode " << int(c.Mode);
        EXPECT_EQ(plan.Turn, c.Turn) << c.File << " mode " << int(c.Mode);
        EXPECT_EQ(plan.RawHalfSize, c.HalfSize) << c.File;
        // In these rows the fallback is set exactly where the source is the embedded preview.
        EXPECT_EQ(plan.FallBackToThumbnail, c.Fallback) << c.File;
    }
}
