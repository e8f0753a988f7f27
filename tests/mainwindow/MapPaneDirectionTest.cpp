// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapPaneTestSupport.h"

#include "foundation/GeoCoordinate.h"

#include <QAction>

using mappanetest::MapPaneFixture;

namespace {

// Covers how selected images get a direction from a target point, when existing directions
// survive, and how often a hint is repeated. The fixture replaces the pane's hint callback with
// one that records number and text, so hints can be compared as strings such as "5 Cam <1>". The
// callback's return value matters as well, since it tells the pane whether the hint was shown.
class MapPaneDirection : public MapPaneFixture {
protected:
    MapPaneDirection()
    {
        Pane->ShowCoachingHint = [this](int hint, const QString &text) {
            Hints << QStringLiteral("%1 %2").arg(hint).arg(text);
            return true;
        };
    }
    mappanetest::FakeItem &WithDirection(double direction)
    {
        return Files.Add(47.5, 8.25, true, [direction](TimageData &record) {
            record.AddSourceValue(fiGpsDirection, srcExif, direction);
        });
    }
    QStringList Hints;
};

} // namespace

TEST_F(MapPaneDirection, AddDirectionLeavesImagesWithDirectionsAndHintsNothing)
{
    WithDirection(30).Selected = true;
    WithDirection(60).Selected = true;
    Files.Focused = 0;
    LoadPage();
    // Both selected images already have a direction, so the action has nothing to fill in and
    // leaves the records unmodified.
    Window->Action("acMapAddDirection")->trigger();
    EXPECT_NEAR(Files.Items[0].Image->GetDirection(), 30, 1e-9);
    EXPECT_NEAR(Files.Items[1].Image->GetDirection(), 60, 1e-9);
    EXPECT_FALSE(Files.Items[0].Image->IsModified());
    EXPECT_TRUE(Hints.isEmpty());
}

TEST_F(MapPaneDirection, TargetGivesBearingsAndTheAngleLockKeepsFileDirections)
{
    Files.Add(47.5, 8.25).Selected = true; // no direction
    WithDirection(90).Selected = true;     // direction from the file
    Files.Focused = 0;
    LoadPage();
    double northLat = 0, northLng = 0;
    // Places the target 1000 m due north of both images, which makes the expected bearing 0.
    CalcDestinationPoint(northLat, northLng, 47.5, 8.25, 1000, 0);

    Window->Action("acMapLockDirectionAngle")->setChecked(true);
    // NoDirection as the angle leaves the bearing to be worked out from the target point.
    Pane->SetImageDirection(false, NoDirection, northLat, northLng);
    EXPECT_NEAR(Files.Items[0].Image->GetDirection(), 0, 1e-6);
    EXPECT_NEAR(Pane->LastDirection, 0, 1e-6);
    // With the lock on, the image keeps 90 from its file, so its destination ends up 1000 m to the
    // east and not at the target.
    TimageData &locked = *Files.Items[1].Image;
    EXPECT_NEAR(locked.GetDirection(), 90, 1e-9);
    // Its destination lies along its own direction at the target's distance.
    EXPECT_NEAR(GetDistanceInMeters(true, 47.5, 8.25, locked.GetLatitude(1), locked.GetLongitude(1)), 1000, 1);
    EXPECT_NEAR(CalcBearing(47.5, 8.25, locked.GetLatitude(1), locked.GetLongitude(1)), 90, 0.01);
    // Hint 4 comes with an empty text, hence the trailing space. value(0) gives an empty string if
    // no hint was recorded, so the check fails without a crash.
    EXPECT_EQ(Hints.value(0), "4 ");
    EXPECT_TRUE(Window->Action("acMapShowFocusedDirection")->isChecked());

    Window->Action("acMapLockDirectionAngle")->setChecked(false);
    Pane->SetImageDirection(false, NoDirection, northLat, northLng);
    // Without the lock the same call replaces the 90 with the bearing to the target.
    EXPECT_NEAR(locked.GetDirection(), 0, 1e-6);
}

TEST_F(MapPaneDirection, CropFactorHintOncePerModelAndOnlyWhenShown)
{
    auto &a = Files.Add(47.5, 8.25, true, [](TimageData &record) {
        record.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("Cam <1>"));
        record.SetCameraData(0, 50, 4000, 3000, false);
    });
    if (!a.Image->IsCropFactorMissing())
        GTEST_SKIP() << "the record derives no missing crop factor from this data";
    bool show = false;
    Pane->ShowCoachingHint = [&](int hint, const QString &text) {
        Hints << QStringLiteral("%1 %2").arg(hint).arg(text);
        return show;
    };
    // A hint that was not shown does not count as given. The first call is refused and the second
    // accepted, so the third stays silent: three calls, two entries.
    Pane->CheckCropFactorHint(*a.Image);
    show = true;
    Pane->CheckCropFactorHint(*a.Image);
    Pane->CheckCropFactorHint(*a.Image);
    EXPECT_EQ(Hints, QStringList({"5 Cam <1>", "5 Cam <1>"}));
}
