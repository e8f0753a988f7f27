// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The camera clock's offset, from what a photo shows (the true date and time
// typed for it) or from a waypoint recorded when it was taken: true time
// minus the photo's taken date, in days.

#include "platform/DateTime.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>
#include <memory>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class TGpsTracks;
class TfrmSyncGps;
class TSettings;
class TSyncGpsPreview;
class TimageData;

class TfrmSyncGPSTakenDateOffset : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // The picture's fit, automatic fit and centring come from the settings
    // (may be null) and go back there when the dialog closes.
    TfrmSyncGPSTakenDateOffset(TfrmSyncGps *owner, const std::vector<TimageData *> &images, const QString &folder,
                               TSettings *settings = nullptr);
    ~TfrmSyncGPSTakenDateOffset() override;

    void SetImageIndex(int index);
    void SetMode(int mode);
    [[nodiscard]] int Mode() const { return FMode; }
    void SetDateFromOffset(double offset);
    void SetWaypointTracks(TGpsTracks *tracks);
    [[nodiscard]] double GetOffset() const;
    void UpdateControls();
    // The waypoint tree from a collection: a root per track with waypoints,
    // a child per timed point.
    void FillTree(const TGpsTracks &tracks);

    QLabel *lblDescription = nullptr, *lblResult = nullptr, *lblImageInfo = nullptr, *lblValue = nullptr;
    QDateEdit *edDateOnImage = nullptr;
    QTimeEdit *edTimeOnImage = nullptr;
    QTreeWidget *tvWaypoints = nullptr;
    QPushButton *btnGetFromSync = nullptr, *btnOpenWaypoints = nullptr;
    QPushButton *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    TSyncGpsPreview *Preview = nullptr;
    // Shows the chooser of "Open Waypoint File(s)" (exec when empty).
    std::function<int(QDialog &)> FileDialogRunner;

protected:
    void done(int result) override;

private:
    [[nodiscard]] TDateTime ShownTakenDate() const;

    TfrmSyncGps *FOwner = nullptr;
    std::vector<TimageData *> FImages;
    QString FFolder;
    int FCurrentIndex = -1;
    int FMode = 0;
    std::unique_ptr<TGpsTracks> FWaypointTracks;
    TGpsTracks *FOfferedTracks = nullptr;
};
