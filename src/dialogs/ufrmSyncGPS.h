// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options of a GPS synchronisation run: where the tracks come from,
// interpolation, the maximum time difference and how taken dates become UTC
// (four modes, one page each). The one offset shows in three mirrored panels.

#include "dialogs/SyncGpsRules.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class TGpsTracks;
class TOlsonTZData;
class TSettings;
class TimageData;
class TfrmSyncGPSTakenDateOffset;
class TSyncGpsPreview;

class TfrmSyncGps : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // Settings and zone data may be null (defaults; the computer's zone ids).
    TfrmSyncGps(QWidget *owner, const std::vector<TimageData *> &images, int focusIndex, TGpsTracks &windowTracks,
                TGpsTracks &syncTracks, TDateTime trackPointTime, const QString &folder, TSettings *settings,
                const TOlsonTZData *zoneData = nullptr);
    ~TfrmSyncGps() override;

    // The run's getters.
    [[nodiscard]] int GetTimeAdjustMode() const;
    void SetTimeAdjustMode(int mode);
    [[nodiscard]] QByteArray GetTimeZoneId() const;
    [[nodiscard]] double GetTimeOffset() const;
    [[nodiscard]] bool GetUseWebServiceTimeZone() const;
    [[nodiscard]] bool GetIgnoreExistingTimeZone() const;
    [[nodiscard]] bool IsLocalTimeMode() const { return GetTimeAdjustMode() == 0; }
    [[nodiscard]] bool GetInterpolate() const;
    [[nodiscard]] double GetMaxTimeDifference() const;
    [[nodiscard]] bool GetAddOffsetToTakenDate() const;
    [[nodiscard]] bool GetAddTimeZoneToTakenDate() const;

    bool LoadSyncTracks(bool completeWaypoints);
    [[nodiscard]] bool NeedsReload() const;
    [[nodiscard]] QString GetSourcePath() const;
    // The chosen source radio: 0 folder tracks, 1 visible tracks, 2 file, 3 folder.
    [[nodiscard]] int GetSourceKind() const;
    void StoreOptions();
    void UpdateControls();
    [[nodiscard]] double PanelOffset(int panel) const;
    void SetOffset(double offset);
    // The track-point page's picture: the image of that index of the list
    // (an index outside the list is ignored).
    void ShowImage(int index);
    [[nodiscard]] int CurrentImageIndex() const { return FCurrentIndex; }
    void SelectTimeZone(const QString &zoneId);
    // The offset dialog in mode 0 (image content) or 1 (waypoint); on OK its
    // offset goes into the panels.
    void AdjustOffset(int mode);
    [[nodiscard]] TfrmSyncGPSTakenDateOffset &OffsetDialog() const { return *FOffsetDialog; }
    // Shows the offset dialog (exec when empty); replaceable for tests.
    std::function<int(QDialog &)> OffsetDialogRunner;
    // Shows the track file chooser of the file box's "..." (exec when empty).
    std::function<int(QDialog &)> FileDialogRunner;
    QPushButton *btnSyncFile = nullptr;
    // How often the sync tracks were (re)loaded; for the tests.
    int LoadCount = 0;

    QRadioButton *rbtnSyncWithCurrentDirTracks = nullptr, *rbtnSyncWithShownTracks = nullptr,
                 *rbtnSyncWithFile = nullptr, *rbtnSyncWithDir = nullptr;
    QLineEdit *edSyncFile = nullptr, *edSyncDir = nullptr;
    QRadioButton *rbtnExact = nullptr, *rbtnInterpolate = nullptr;
    QSpinBox *edMaxTimeDifference = nullptr;
    QComboBox *coTimeAdjustment = nullptr;
    QStackedWidget *pcTimeAdjust = nullptr;
    // The three panels: camera (local page), additional (zone page), waypoint page.
    QSpinBox *Spins[3][4] = {};
    QLabel *stTALocalTimeCameraTime = nullptr, *stTATZDSTResult = nullptr, *stTAWaypointResult = nullptr;
    QCheckBox *cbtnAddOffset[3] = {};
    QCheckBox *cbtnTALocalTimeTimeZoneAddToTakenDate = nullptr, *cbtnTATZDSTTimeZoneAddToTakenDate = nullptr;
    QCheckBox *cbtnTATZDSTTimeZoneIgnoreExistingTimeZone = nullptr, *cbtnTATZDSTTimeZoneUseWebservice = nullptr;
    QLabel *lblTimeZoneInfo = nullptr, *lblTATZDSTTimeZone = nullptr;
    QComboBox *coTATZDSTTimeZone = nullptr;
    QPushButton *btnReset[3] = {};
    QPushButton *btnTATrackpointSelect = nullptr;
    QLabel *lblTATrackpointInfo2 = nullptr, *lblTATrackpointInfo3 = nullptr;
    QTimer *timCameraTime = nullptr;
    // Only with a track-point time.
    TSyncGpsPreview *Preview = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *MakePanel(int panel, int daysMinimum);
    void PanelChanged(int panel);
    void FillZoneList();
    [[nodiscard]] int ZoneCount() const { return FZoneCount; }
    [[nodiscard]] bool AllImagesHoldZone() const;
    [[nodiscard]] TDateTime ShownTakenDate() const;

    std::vector<TimageData *> FImages;
    int FCurrentIndex = 0;
    TGpsTracks &FWindowTracks;
    TGpsTracks &FSyncTracks;
    TDateTime FTrackPointTime = 0;
    QString FFolder;
    TSettings *FSettings = nullptr;
    const TOlsonTZData *FZoneData = nullptr;
    int FZoneCount = 0;
    QString FLastLoadedPath;
    bool FLastWasVisible = false;
    // The source radio of the last load (the four radios in their order).
    int FLastSourceKind = -1;
    bool FLoadedOnce = false;
    bool FNormalising = false;
    std::unique_ptr<TfrmSyncGPSTakenDateOffset> FOffsetDialog;
};
