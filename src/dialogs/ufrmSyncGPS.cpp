// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSyncGPS.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/SyncGpsDialogs.h"
#include "dialogs/ufrmSyncGPSTakenDateOffset.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GpsTracks.h"
#include "geodata/OlsonTZData.h"
#include "geodata/TimeZoneList.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The sync file typed last in this program run (not stored).
QString GLastSyncFile;

// Modes in the combo box's order; pages are in the order local, zone,
// track point, waypoint.
constexpr int ComboModes[4] = {0, 1, 3, 2};
// Indexed by mode, where ComboModes is indexed by combo position. Modes 2 and 3 are swapped
// against the visible order: the third combo entry is mode 3 and opens page 2, the fourth is mode
// 2 and opens page 3. New entries must keep both tables in step.
constexpr int PageOfMode[4] = {0, 1, 3, 2};

// The taken date plus the shift set on the image, in days. An image without a taken date counts as
// 0, so the result is then the shift alone.
TDateTime TakenDateOf(TimageData *image)
{
    const std::optional<double> taken = image->GetItemValue(fiTakenDate).ToNumber();
    return (taken ? *taken : 0) + image->GetTakenDateShift();
}

QLabel *WrapLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds all pages first, then applies the settings, then connects most of the signals, and calls
// UpdateControls last. The tracks, images and settings stay owned by the caller and must outlive
// the dialog. Settings may be null; the defaults are then local time, no offset, interpolation,
// the web service switched on and a limit of 3600 seconds.
TfrmSyncGps::TfrmSyncGps(QWidget *owner, const std::vector<TimageData *> &images, int focusIndex,
                         TGpsTracks &windowTracks, TGpsTracks &syncTracks, TDateTime trackPointTime,
                         const QString &folder, TSettings *settings, const TOlsonTZData *zoneData)
    : TfrmLodestampCustomForm(owner), FImages(images), FCurrentIndex(std::max(0, focusIndex)),
      FWindowTracks(windowTracks), FSyncTracks(syncTracks), FTrackPointTime(trackPointTime), FFolder(folder),
      FSettings(settings), FZoneData(zoneData)
{
    setObjectName(QStringLiteral("frmSyncGps"));
    SetHelpContext(1710);
    FWindowTracks.CompleteWaypoints(FWindowTracks);
    FSyncTracks.CompleteWaypoints(FSyncTracks);
    // Counted once here; AllImagesHoldZone and the labels rely on it, so the images' zone values
    // are expected to stay unchanged while the dialog is open.
    for (TimageData *image : FImages)
        FZoneCount += IsTimeZoneOffsetSet(image->GetTakenDateOffset()) ? 1 : 0;
    setWindowTitle(GetText("Synchronize with GPS Data Files"));

    auto *layout = new QVBoxLayout(ContentPanel());
    // Source of tracks.
    rbtnSyncWithCurrentDirTracks = new QRadioButton(GetText("Synchronize with Tracks in Current Directory"));
    rbtnSyncWithShownTracks = new QRadioButton(GetText("Synchronize with Visible Tracks"));
    rbtnSyncWithFile = new QRadioButton(GetText("Synchronize with Data File") + QLatin1Char(':'));
    rbtnSyncWithDir =
        new QRadioButton(GetText("Synchronize with a Directory containing Data Files") + QLatin1Char(':'));
    edSyncFile = new QLineEdit(GLastSyncFile);
    edSyncDir = new QLineEdit(FSettings ? FSettings->SyncDirectory : QString());
    auto *btnFile = btnSyncFile = new QPushButton(QStringLiteral("..."));
    auto *btnDir = new QPushButton(QStringLiteral("..."));
    for (QPushButton *b : {btnFile, btnDir})
        b->setFixedWidth(32);
    layout->addWidget(rbtnSyncWithCurrentDirTracks);
    layout->addWidget(rbtnSyncWithShownTracks);
    for (auto [radio, edit, button] : {std::tuple{rbtnSyncWithFile, edSyncFile, btnFile},
                                       std::tuple{rbtnSyncWithDir, edSyncDir, btnDir}}) {
        layout->addWidget(radio);
        auto *row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(edit, 1);
        row->addWidget(button);
        layout->addLayout(row);
    }
    connect(btnFile, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QString(), FSettings ? FSettings->SyncDirectory : QString(),
                           QtFileFilter(GetTrackFileFilter()));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (RunDialog(FileDialogRunner, dialog) != QDialog::Accepted)
            return;
        // value(0) gives an empty string for an empty selection, and the field then keeps its
        // text.
        if (const QString path = dialog.selectedFiles().value(0); !path.isEmpty())
            edSyncFile->setText(path);
    });
    connect(btnDir, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getExistingDirectory(this, GetText("Select Directory"), edSyncDir->text());
        if (!path.isEmpty())
            edSyncDir->setText(path);
    });

    auto *interpolation = new QGroupBox(GetText("Assignment of Found Positions"));
    auto *interpolationLayout = new QVBoxLayout(interpolation);
    rbtnExact = new QRadioButton(GetText("Assign Exactly to Found Position"));
    rbtnInterpolate = new QRadioButton(GetText("Interpolate Regarding Shoot Time With Last or Next Position"));
    interpolationLayout->addWidget(rbtnExact);
    interpolationLayout->addWidget(rbtnInterpolate);
    layout->addWidget(interpolation);
    auto *maxRow = new QHBoxLayout;
    maxRow->addWidget(
        WrapLabel(GetText("Maximum Time Difference between Taken Dates and Trackpoints [seconds]") + QLatin1Char(':'),
                  this),
        1);
    edMaxTimeDifference = new QSpinBox;
    edMaxTimeDifference->setRange(0, 9999999);
    maxRow->addWidget(edMaxTimeDifference);
    layout->addLayout(maxRow);

    // Time adjustment.
    auto *adjust = new QGroupBox(GetText("Time Adjustment"));
    auto *adjustLayout = new QVBoxLayout(adjust);
    adjustLayout->addWidget(WrapLabel(
        GetText("Since track files recorded by GPS receivers contain the date and time in UTC format (nearly "
                "Greenwich Mean Time, GMT), possibly the date time of your images have to be adjusted by adding or "
                "subtracting a time value depending for example on the time zone in which the images were taken. "
                "Furthermore the images maybe were taken while daylight saving time which you have considered when "
                "adjusting the clock of your camera. \r\n\r\nPlease use 1 of the following 4 options below to "
                "adjust the date time of your images:")
            .replace(QLatin1String("\r\n"), QLatin1String("\n")),
        this));
    coTimeAdjustment = new QComboBox;
    for (const char *item : {"Use Local System Settings", "Use Time Zone", "Use Track Point From Map", "Use Waypoint"})
        coTimeAdjustment->addItem(GetText(item));
    adjustLayout->addWidget(coTimeAdjustment);
    pcTimeAdjust = new QStackedWidget;
    adjustLayout->addWidget(pcTimeAdjust);
    layout->addWidget(adjust);

    // The computer's zones at the images' dates.
    QStringList localZones;
    // One entry for each different offset and zone name, because the offset depends on the date:
    // images from January and July in a zone with summer time give two entries, joined by a comma
    // in the texts below.
    for (TimageData *image : FImages) {
        const TDateTime taken = TakenDateOf(image);
        const QString entry =
            QString::fromUtf8(FormatUtcOffset(false, GetLocalTimeZoneOffset(true, taken))) + QLatin1Char(' ') +
            QTimeZone::systemTimeZone().displayName(platform::ToQDateTime(taken), QTimeZone::LongName);
        if (!localZones.contains(entry))
            localZones << entry;
    }
    const QString localList = localZones.join(QStringLiteral(", "));

    // Page 0: local settings.
    auto *local = new QWidget;
    auto *localLayout = new QVBoxLayout(local);
    localLayout->addWidget(WrapLabel(
        GetText("Use this option when your images were taken in the same time zone as specified in your system "
                "settings (%s).")
            .replace(QLatin1String("%s"), localList),
        local));
    cbtnTALocalTimeTimeZoneAddToTakenDate = new QCheckBox(
        GetText("Take Time Zone \"%s\" over to EXIF Taken Date").replace(QLatin1String("%s"), localList));
    localLayout->addWidget(cbtnTALocalTimeTimeZoneAddToTakenDate);
    auto *camera = new QGroupBox(GetText("Additional Time Adjustment"));
    auto *cameraLayout = new QVBoxLayout(camera);
    cameraLayout->addWidget(WrapLabel(
        GetText("Take a look at your camera's date time settings and adjust the following values until the same "
                "date and time is shown below as it is  set on your camera (this requires a properly adjusted "
                "system clock)") +
            QLatin1Char(':'),
        camera));
    // MakePanel also creates btnReset[0] and cbtnAddOffset[0], so it has to run before those are
    // placed in the layout below. The same holds for the other two panels.
    cameraLayout->addWidget(MakePanel(0, -99999));
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(new QLabel(GetText("Camera Date Time") + QLatin1Char(':')));
    stTALocalTimeCameraTime = new QLabel;
    cameraRow->addWidget(stTALocalTimeCameraTime, 1);
    cameraRow->addWidget(btnReset[0]);
    cameraLayout->addLayout(cameraRow);
    cameraLayout->addWidget(cbtnAddOffset[0]);
    localLayout->addWidget(camera);
    localLayout->addStretch();
    pcTimeAdjust->addWidget(local);

    // Page 1: time zone.
    auto *zone = new QWidget;
    auto *zoneLayout = new QVBoxLayout(zone);
    zoneLayout->addWidget(WrapLabel(
        GetText("Use this option when your images were taken in another time zone as specified in your system "
                "settings (%s).")
            .replace(QLatin1String("%s"), localList),
        zone));
    auto *zoneGroup = new QGroupBox(GetText("Time Zone"));
    auto *zoneGroupLayout = new QVBoxLayout(zoneGroup);
    lblTimeZoneInfo = WrapLabel(QString(), zoneGroup);
    cbtnTATZDSTTimeZoneIgnoreExistingTimeZone = new QCheckBox(GetText("Ignore Existing Time Zone in Taken Date"));
    cbtnTATZDSTTimeZoneUseWebservice = new QCheckBox;
    lblTATZDSTTimeZone = new QLabel;
    coTATZDSTTimeZone = new QComboBox;
    cbtnTATZDSTTimeZoneAddToTakenDate = new QCheckBox(GetText("Add Time Zone(s) to EXIF Taken Date"));
    for (QWidget *w : std::initializer_list<QWidget *>{lblTimeZoneInfo, cbtnTATZDSTTimeZoneIgnoreExistingTimeZone,
                                                       cbtnTATZDSTTimeZoneUseWebservice, lblTATZDSTTimeZone,
                                                       coTATZDSTTimeZone, cbtnTATZDSTTimeZoneAddToTakenDate})
        zoneGroupLayout->addWidget(w);
    zoneLayout->addWidget(zoneGroup);
    auto *additional = new QGroupBox(GetText("Additional Time Adjustment"));
    auto *additionalLayout = new QVBoxLayout(additional);
    auto *byContent = new QPushButton(GetText("Adjust by Image Content") + QStringLiteral("..."));
    connect(byContent, &QPushButton::clicked, this, [this] { AdjustOffset(0); });
    additionalLayout->addWidget(byContent);
    additionalLayout->addWidget(MakePanel(1, -99999));
    auto *zoneResult = new QHBoxLayout;
    zoneResult->addWidget(new QLabel(GetText("Time will be adjusted by") + QLatin1Char(':')));
    stTATZDSTResult = new QLabel;
    zoneResult->addWidget(stTATZDSTResult, 1);
    zoneResult->addWidget(btnReset[1]);
    additionalLayout->addLayout(zoneResult);
    additionalLayout->addWidget(cbtnAddOffset[1]);
    zoneLayout->addWidget(additional);
    zoneLayout->addStretch();
    pcTimeAdjust->addWidget(zone);

    // Page 2: track point from the map.
    auto *trackPoint = new QWidget;
    auto *trackPointLayout = new QVBoxLayout(trackPoint);
    trackPointLayout->addWidget(WrapLabel(
        GetText("Use this option if you already selected a location in the map by using the red position marker "
                "which refers to a point of a visible track. The time offset between track point time values and "
                "all selected images will then be calculated by selecting one image below."),
        trackPoint));
    lblTATrackpointInfo2 = WrapLabel(QString(), trackPoint);
    lblTATrackpointInfo3 = new QLabel;
    btnTATrackpointSelect = new QPushButton(GetText("Go Back and Select Track Point"));
    // A track point time of 0 means that no point was chosen on the map. Only otherwise is a
    // preview created, so Preview may be null everywhere else.
    if (FTrackPointTime != 0) {
        auto *row = new QHBoxLayout;
        Preview = new TSyncGpsPreview(trackPoint, FSettings);
        row->addWidget(Preview, 1);
        auto *texts = new QVBoxLayout;
        texts->addWidget(lblTATrackpointInfo2);
        texts->addWidget(lblTATrackpointInfo3);
        texts->addStretch();
        row->addLayout(texts, 1);
        trackPointLayout->addLayout(row, 1);
        btnTATrackpointSelect->hide();
        // The moves 0 to 3 stand for first, previous, next and last. Previous on the first image
        // yields -1 and next on the last yields the image count; ShowImage ignores both.
        Preview->OnMove = [this](int move) {
            const int last = int(FImages.size()) - 1;
            const int targets[4] = {0, FCurrentIndex - 1, FCurrentIndex + 1, last};
            ShowImage(targets[std::clamp(move, 0, 3)]);
        };
    } else {
        trackPointLayout->addWidget(
            WrapLabel(GetText("You didn't select a time value by setting the red position marker in the main window "
                              "nearby a track containing time values by now."),
                      trackPoint));
        lblTATrackpointInfo2->hide();
        lblTATrackpointInfo3->hide();
    }
    trackPointLayout->addWidget(btnTATrackpointSelect, 0, Qt::AlignLeft);
    if (!Preview)
        trackPointLayout->addStretch();
    pcTimeAdjust->addWidget(trackPoint);
    // Result 4 sets this way out apart from accept, which ends with 1. The options are stored here
    // because accept is not passed.
    connect(btnTATrackpointSelect, &QPushButton::clicked, this, [this] {
        StoreOptions();
        done(4);
    });

    // Page 3: waypoint.
    auto *waypoint = new QWidget;
    auto *waypointLayout = new QVBoxLayout(waypoint);
    waypointLayout->addWidget(
        WrapLabel(GetText("Use this option if you have recorded a waypoint together with taking an image."), waypoint));
    auto *assign = new QPushButton(GetText("Assign Waypoint") + QStringLiteral("..."));
    connect(assign, &QPushButton::clicked, this, [this] { AdjustOffset(1); });
    waypointLayout->addWidget(assign);
    waypointLayout->addWidget(MakePanel(2, -99999));
    auto *waypointResult = new QHBoxLayout;
    waypointResult->addWidget(new QLabel(GetText("Time will be adjusted by") + QLatin1Char(':')));
    stTAWaypointResult = new QLabel;
    waypointResult->addWidget(stTAWaypointResult, 1);
    waypointResult->addWidget(btnReset[2]);
    waypointLayout->addLayout(waypointResult);
    waypointLayout->addWidget(cbtnAddOffset[2]);
    waypointLayout->addStretch();
    pcTimeAdjust->addWidget(waypoint);

    btnOk->setText(GetText("Ok"));
    btnCancel->setText(GetText("Cancel"));

    // Start state.
    const bool haveTracks = FWindowTracks.GetCount() > 0;
    // The four sources exclude each other, so the last setChecked(true) wins: folder, then file if
    // the settings say so, then the window's tracks if there are any.
    rbtnSyncWithDir->setChecked(true);
    if (FSettings && !FSettings->SyncUseDirectory)
        rbtnSyncWithFile->setChecked(true);
    rbtnSyncWithCurrentDirTracks->setEnabled(haveTracks);
    rbtnSyncWithShownTracks->setEnabled(haveTracks && FWindowTracks.GetVisibleCount() > 0);
    if (haveTracks) {
        if (FWindowTracks.GetVisibleCount() == 0)
            rbtnSyncWithCurrentDirTracks->setChecked(true);
        else {
            rbtnSyncWithShownTracks->setChecked(true);
            // Copies the visible tracks into FSyncTracks at once, so they are present before OK is
            // pressed.
            LoadSyncTracks(false);
        }
    }
    // Has to come before SelectTimeZone, which looks for the stored zone among the entries filled
    // in here.
    FillZoneList();
    (FSettings ? FSettings->SyncInterpolate : true) ? rbtnInterpolate->setChecked(true)
                                                    : rbtnExact->setChecked(true);
    SetTimeAdjustMode(FSettings ? FSettings->TimeAdjustMode : 0);
    // Ends in UpdateControls, which touches widgets on every page, so it cannot move above the
    // building of the pages.
    SetOffset(FSettings ? FSettings->TimeAdjustCameraCorrection : 0);
    for (QCheckBox *box : cbtnAddOffset)
        box->setChecked(FSettings && FSettings->TimeAdjustAddTimeOffsetToTakenDate);
    for (QCheckBox *box : {cbtnTALocalTimeTimeZoneAddToTakenDate, cbtnTATZDSTTimeZoneAddToTakenDate})
        box->setChecked(FSettings && FSettings->TimeAdjustAddTimeZoneToTakenDate);
    cbtnTATZDSTTimeZoneUseWebservice->setChecked(!FSettings || FSettings->TimeAdjustGetTimezoneFromWeb);
    SelectTimeZone(FSettings ? FSettings->TimeAdjustTimeZoneID : QString());
    edMaxTimeDifference->setValue(FSettings ? FSettings->MaxDiffSeconds : 3600);

    // The mirrored check boxes and the state after every change.
    for (int i = 0; i < 3; ++i)
        connect(cbtnAddOffset[i], &QCheckBox::clicked, this, [this, i](bool on) {
            for (QCheckBox *box : cbtnAddOffset)
                if (box != cbtnAddOffset[i])
                    box->setChecked(on);
        });
    // The two zone boxes mirror each other through clicked, which user action emits and setChecked
    // does not, so the crossed connections cannot loop.
    connect(cbtnTALocalTimeTimeZoneAddToTakenDate, &QCheckBox::clicked, cbtnTATZDSTTimeZoneAddToTakenDate,
            &QCheckBox::setChecked);
    connect(cbtnTATZDSTTimeZoneAddToTakenDate, &QCheckBox::clicked, cbtnTALocalTimeTimeZoneAddToTakenDate,
            &QCheckBox::setChecked);
    connect(coTimeAdjustment, &QComboBox::currentIndexChanged, this,
            [this](int index) {
                const int mode = ComboModes[std::clamp(index, 0, 3)];
                pcTimeAdjust->setCurrentIndex(PageOfMode[mode]);
                // The track-point page shows its picture when first opened.
                if (mode == 3 && Preview && Preview->IsEmpty())
                    ShowImage(FCurrentIndex);
            });
    for (QRadioButton *radio : {rbtnSyncWithCurrentDirTracks, rbtnSyncWithShownTracks, rbtnSyncWithFile,
                                rbtnSyncWithDir})
        connect(radio, &QRadioButton::toggled, this, &TfrmSyncGps::UpdateControls);
    for (QLineEdit *edit : {edSyncFile, edSyncDir})
        connect(edit, &QLineEdit::textChanged, this, &TfrmSyncGps::UpdateControls);
    for (QCheckBox *box : {cbtnTATZDSTTimeZoneIgnoreExistingTimeZone, cbtnTATZDSTTimeZoneUseWebservice})
        connect(box, &QCheckBox::toggled, this, &TfrmSyncGps::UpdateControls);
    // Connected after the handler that switches the page, so the controls are updated with the new
    // page already in place.
    connect(coTimeAdjustment, &QComboBox::currentIndexChanged, this, &TfrmSyncGps::UpdateControls);

    // Only the shown page counts for the dialog's height.
    const auto sizePages = [this](int current) {
        // A stacked widget takes its size from the largest page; pages with an Ignored policy drop
        // out of that, which leaves the current one to decide.
        for (int i = 0; i < pcTimeAdjust->count(); ++i)
            pcTimeAdjust->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                  i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        pcTimeAdjust->adjustSize();
    };
    connect(pcTimeAdjust, &QStackedWidget::currentChanged, this, sizePages);
    sizePages(pcTimeAdjust->currentIndex());

    // One offset dialog is kept for the lifetime of this one and reused by each AdjustOffset call,
    // starting at the image that has the focus.
    FOffsetDialog = std::make_unique<TfrmSyncGPSTakenDateOffset>(this, FImages, FFolder, FSettings);
    FOffsetDialog->SetImageIndex(FCurrentIndex);

    timCameraTime = new QTimer(this);
    timCameraTime->setInterval(200);
    // Shows the clock minus the offset, which is what the camera should display: for a camera one
    // hour slow, an offset of plus one hour gives a time one hour behind the system clock.
    connect(timCameraTime, &QTimer::timeout, this, [this] {
        stTALocalTimeCameraTime->setText(platform::DateTimeToStr(platform::Now() - PanelOffset(0)));
    });
    UpdateControls();
}

TfrmSyncGps::~TfrmSyncGps() = default;

// Lets the user find the offset with the help of the images: mode 0 starts from the current
// offset, mode 1 works with waypoints. Only an accepted result is taken over, and SetOffset
// spreads it to all three panels.
void TfrmSyncGps::AdjustOffset(int mode)
{
    TfrmSyncGPSTakenDateOffset &dialog = *FOffsetDialog;
    dialog.SetMode(mode);
    if (mode == 0)
        dialog.SetDateFromOffset(PanelOffset(0));
    else
        dialog.SetWaypointTracks(rbtnSyncWithCurrentDirTracks->isChecked() || rbtnSyncWithShownTracks->isChecked()
                                     ? &FWindowTracks
                                     : &FSyncTracks);
    const int result = OffsetDialogRunner ? OffsetDialogRunner(dialog) : dialog.exec();
    if (result == QDialog::Accepted)
        SetOffset(dialog.GetOffset());
}

// Builds one row of days, hours, minutes and seconds and stores the spin boxes in Spins[panel] in
// that order, which the offset functions rely on. It also creates the panel's Reset button and
// check box, but leaves placing them to the caller.
QWidget *TfrmSyncGps::MakePanel(int panel, int daysMinimum)
{
    auto *widget = new QWidget;
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    const char *labels[4] = {"Days", "Hours", "Minutes", "Seconds"};
    // Wide ranges, so that 90 seconds can be typed and carried.
    const int minimum[4] = {daysMinimum, -99999, -99999, -99999};
    const int maximum[4] = {panel == 0 ? 999999 : 99999, 99999, 99999, 99999};
    for (int i = 0; i < 4; ++i) {
        row->addWidget(new QLabel(GetText(labels[i]) + QLatin1Char(':')));
        Spins[panel][i] = new QSpinBox;
        Spins[panel][i]->setRange(minimum[i], maximum[i]);
        Spins[panel][i]->setObjectName(QStringLiteral("Spin%1%2").arg(panel).arg(i));
        row->addWidget(Spins[panel][i]);
        connect(Spins[panel][i], &QSpinBox::valueChanged, this, [this, panel] { PanelChanged(panel); });
    }
    btnReset[panel] = new QPushButton(GetText("Reset"));
    connect(btnReset[panel], &QPushButton::clicked, this, [this] { SetOffset(0); });
    cbtnAddOffset[panel] = new QCheckBox(GetText("Add Offset Values to EXIF Taken Date"));
    return widget;
}

// The leading :: is needed, because inside the class the name would otherwise find this method and
// not the free function. The result is in days, like TDateTime, so it can be added to or
// subtracted from dates.
double TfrmSyncGps::PanelOffset(int panel) const
{
    return ::PanelOffset({Spins[panel][0]->value(), Spins[panel][1]->value(), Spins[panel][2]->value(),
                          Spins[panel][3]->value()});
}

// Normalises the edited panel and copies the result to all three. After that the panels agree,
// which is why other methods read panel 0 whatever page is shown.
void TfrmSyncGps::PanelChanged(int panel)
{
    if (FNormalising)
        return;
    const TOffsetPanel normal = NormalizePanel(
        {Spins[panel][0]->value(), Spins[panel][1]->value(), Spins[panel][2]->value(), Spins[panel][3]->value()});
    // Each setValue below emits valueChanged and comes back to this method. Without the flag it
    // would normalise a half-written panel and overwrite the values still to be set.
    FNormalising = true;
    for (auto &spins : Spins) {
        spins[0]->setValue(normal.Days);
        spins[1]->setValue(normal.Hours);
        spins[2]->setValue(normal.Minutes);
        spins[3]->setValue(normal.Seconds);
    }
    FNormalising = false;
    UpdateControls();
}

// Sets all panels from an offset in days. PanelChanged is held off while the four values are
// written, so UpdateControls runs once, with a complete offset.
void TfrmSyncGps::SetOffset(double offset)
{
    const TOffsetPanel p = PanelOfOffset(offset);
    FNormalising = true;
    for (auto &spins : Spins) {
        spins[0]->setValue(p.Days);
        spins[1]->setValue(p.Hours);
        spins[2]->setValue(p.Minutes);
        spins[3]->setValue(p.Seconds);
    }
    FNormalising = false;
    UpdateControls();
}

// The check for an empty list matters: with no images both counts are 0 and would compare as
// equal.
bool TfrmSyncGps::AllImagesHoldZone() const
{
    return !FImages.empty() && FZoneCount == int(FImages.size());
}

// Returns 0 if there is no image at the current index, so callers need no check of their own.
TDateTime TfrmSyncGps::ShownTakenDate() const
{
    if (FCurrentIndex < 0 || FCurrentIndex >= int(FImages.size()))
        return 0;
    return TakenDateOf(FImages[size_t(FCurrentIndex)]);
}

// Fills the zone box and the note on zones already stored in the images. Each entry keeps the zone
// id as item data, and this id, not the caption, is what gets saved and returned.
void TfrmSyncGps::FillZoneList()
{
    coTATZDSTTimeZone->clear();
    // Without a zone database (its folder missing) the system's zones stand in.
    if (FZoneData && FZoneData->ZoneCount() > 0) {
        std::vector<TDateTime> dates;
        for (TimageData *image : FImages)
            dates.push_back(TakenDateOf(image));
        // Offsets are worked out for dates, so with no images the present moment stands in.
        if (dates.empty())
            dates.push_back(platform::Now());
        TTimeZoneList list;
        FillTimeZoneListForDates(*FZoneData, list, dates, true);
        // List entries without an Item have no zone id and are left out.
        for (const TTimeZoneListEntry &entry : list)
            if (entry.Item)
                coTATZDSTTimeZone->addItem(SyncZoneCaption(*entry.Item), entry.Item->Id);
    } else {
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            coTATZDSTTimeZone->addItem(QString::fromUtf8(id), QString::fromUtf8(id));
    }
    if (FZoneCount > 0) {
        // The set removes duplicates and sorts: five images with two different offsets give a list
        // of two values.
        std::set<QString> offsets;
        for (TimageData *image : FImages)
            if (IsTimeZoneOffsetSet(image->GetTakenDateOffset()))
                offsets.insert(QString::fromUtf8(FormatUtcOffset(false, image->GetTakenDateOffset())));
        const QString list = QStringList(offsets.begin(), offsets.end()).join(QLatin1Char(','));
        lblTimeZoneInfo->setText(
            (AllImagesHoldZone()
                 ? GetText("All images contain a time zone value already (%s) which can be used for synchronization.")
                 : GetText("Some images contain a time zone in their taken date (%s) which can be used for "
                           "synchronization."))
                .replace(QLatin1String("%s"), list));
    } else {
        lblTimeZoneInfo->hide();
        cbtnTATZDSTTimeZoneIgnoreExistingTimeZone->hide();
    }
}

// Collects the ids in the order of the box, so the index found among them can be used directly as
// the box's index.
void TfrmSyncGps::SelectTimeZone(const QString &zoneId)
{
    QStringList ids;
    for (int i = 0; i < coTATZDSTTimeZone->count(); ++i)
        ids << coTATZDSTTimeZone->itemData(i).toString();
    coTATZDSTTimeZone->setCurrentIndex(SelectTimeZoneIndex(ids, zoneId));
}

// An empty selection gives index -1, which the clamp turns into 0, the local settings.
int TfrmSyncGps::GetTimeAdjustMode() const
{
    return ComboModes[std::clamp(coTimeAdjustment->currentIndex(), 0, 3)];
}

// Changes the current image for the preview and, with it, the time offset of the track point mode.
// An index out of range or a missing preview changes nothing.
void TfrmSyncGps::ShowImage(int index)
{
    if (!Preview || index < 0 || index >= int(FImages.size()))
        return;
    // Must be set first: ShownTakenDate in the next line and the offset text in UpdateControls
    // both read it.
    FCurrentIndex = index;
    Preview->ShowFile(FImages[size_t(index)]->GetFileName(), index, int(FImages.size()), ShownTakenDate());
    UpdateControls();
}

// Looks up the combo position of a mode: mode 3 is found at position 2 and shows page 2. The page
// is set explicitly, because the constructor calls this before the combo's signal is connected.
// Values outside 0 to 3 are clamped.
void TfrmSyncGps::SetTimeAdjustMode(int mode)
{
    const int index = int(std::find(std::begin(ComboModes), std::end(ComboModes), std::clamp(mode, 0, 3)) -
                          std::begin(ComboModes));
    coTimeAdjustment->setCurrentIndex(index);
    pcTimeAdjust->setCurrentIndex(PageOfMode[std::clamp(mode, 0, 3)]);
}

// Gives "local" for the system settings and the chosen id for a time zone. The track point and
// waypoint modes give an empty id, as they work with an offset alone.
QByteArray TfrmSyncGps::GetTimeZoneId() const
{
    switch (GetTimeAdjustMode()) {
    case 0:
        return "local";
    case 1:
        return coTATZDSTTimeZone->currentData().toString().toUtf8();
    default:
        return {};
    }
}

// The value in days to add to the taken dates. In track point mode it comes from the shown image:
// a point at 12:00 and an image taken at 11:30 give half an hour, about 0.0208. The other modes
// use the panels' common offset.
double TfrmSyncGps::GetTimeOffset() const
{
    if (GetTimeAdjustMode() == 3)
        return FTrackPointTime - ShownTakenDate();
    return PanelOffset(0);
}

// The box keeps its state while another mode is chosen, so the mode has to be checked as well.
bool TfrmSyncGps::GetUseWebServiceTimeZone() const
{
    return GetTimeAdjustMode() == 1 && cbtnTATZDSTTimeZoneUseWebservice->isChecked();
}

// Zones stored in the images count only in time zone mode; in every other mode they are reported
// as ignored, whatever the check box says.
bool TfrmSyncGps::GetIgnoreExistingTimeZone() const
{
    return GetTimeAdjustMode() != 1 || cbtnTATZDSTTimeZoneIgnoreExistingTimeZone->isChecked();
}

bool TfrmSyncGps::GetInterpolate() const
{
    return rbtnInterpolate->isChecked();
}

// Converts seconds to days, the unit of the dates: 3600 seconds become about 0.0417.
double TfrmSyncGps::GetMaxTimeDifference() const
{
    return edMaxTimeDifference->value() / 86400.0;
}

// Modes 0, 1 and 2 use the check box of the panel with the same number. Mode 3 has no panel, and
// testing it first keeps it from falling through to the last box.
bool TfrmSyncGps::GetAddOffsetToTakenDate() const
{
    const int mode = GetTimeAdjustMode();
    return mode != 3 && cbtnAddOffset[mode == 0 ? 0 : (mode == 1 ? 1 : 2)]->isChecked();
}

bool TfrmSyncGps::GetAddTimeZoneToTakenDate() const
{
    switch (GetTimeAdjustMode()) {
    case 0:
        return cbtnTALocalTimeTimeZoneAddToTakenDate->isChecked();
    case 1:
        return cbtnTATZDSTTimeZoneAddToTakenDate->isChecked();
    default:
        return false;
    }
}

// For the two sources taken from the window this returns the folder field, so the path means
// something only together with GetSourceKind.
QString TfrmSyncGps::GetSourcePath() const
{
    return rbtnSyncWithFile->isChecked() ? edSyncFile->text() : edSyncDir->text();
}

int TfrmSyncGps::GetSourceKind() const
{
    if (rbtnSyncWithCurrentDirTracks->isChecked())
        return 0;
    if (rbtnSyncWithShownTracks->isChecked())
        return 1;
    return rbtnSyncWithFile->isChecked() ? 2 : 3;
}

// True if FSyncTracks does not match the chosen source: nothing loaded yet, a change to or from
// the visible tracks, or a different path or kind.
bool TfrmSyncGps::NeedsReload() const
{
    if (!FLoadedOnce || rbtnSyncWithShownTracks->isChecked() != FLastWasVisible)
        return true;
    // Visible tracks have no path, so the comparison below would say nothing about them.
    if (rbtnSyncWithShownTracks->isChecked())
        return false;
    // Tracks taken from another source than the chosen one are stale as well:
    // the folder's tracks after a file, a file after the folder's tracks.
    return GetSourcePath() != FLastLoadedPath || GetSourceKind() != FLastSourceKind;
}

// Brings FSyncTracks in line with the chosen source. Window tracks are copied afresh on every
// call, while a file or folder is read only if the path or kind has changed. Returns false if the
// folder's progress dialog was not accepted.
bool TfrmSyncGps::LoadSyncTracks(bool completeWaypoints)
{
    const TWaitCursor wait;
    if (rbtnSyncWithCurrentDirTracks->isChecked() || rbtnSyncWithShownTracks->isChecked()) {
        const bool visibleOnly = rbtnSyncWithShownTracks->isChecked();
        // Tracks of the current folder may be listed without being loaded yet; they have to be
        // loaded before the copy is made. For visible tracks this step is skipped.
        if (!visibleOnly)
            for (int i = 0; i < FWindowTracks.GetCount(); ++i)
                if (TGpsTrack *t = FWindowTracks.GetTrack(i); t && !t->Loaded)
                    t->SetLoaded(true);
        FSyncTracks.Clear();
        FSyncTracks.AssignFrom(FWindowTracks, visibleOnly);
        // The copied tracks belong to no path, so a path remembered from an earlier load must not
        // stay behind.
        FLastLoadedPath.clear();
        ++LoadCount;
    } else {
        const QString path = GetSourcePath();
        if (path != FLastLoadedPath || GetSourceKind() != FLastSourceKind || !FLoadedOnce) {
            FSyncTracks.Clear();
            if (QFileInfo(path).isDir()) {
                TfrmAddTracksFromDirProgress progress(this, FSyncTracks, path);
                if (progress.exec() != QDialog::Accepted) {
                    FSyncTracks.Clear();
                    return false;
                }
            } else
                LoadTrackFile(FSyncTracks, path, nullptr, false, true);
            if (completeWaypoints)
                FSyncTracks.CompleteWaypoints(FSyncTracks);
            FLastLoadedPath = path;
            ++LoadCount;
        }
    }
    // Records which source the tracks came from; NeedsReload and the next call compare against
    // these values.
    FLastWasVisible = rbtnSyncWithShownTracks->isChecked();
    FLastSourceKind = GetSourceKind();
    FLoadedOnce = true;
    return true;
}

// Saves the choices for the next use. The sync file is kept for this program run only, and this
// works without settings too, as does storing the preview's state.
void TfrmSyncGps::StoreOptions()
{
    GLastSyncFile = edSyncFile->text();
    if (Preview)
        Preview->StoreSettings();
    if (!FSettings)
        return;
    TSettings &s = *FSettings;
    const QString source = GetSourcePath();
    // For a file its folder is stored, so the setting always names a folder. An empty field keeps
    // the earlier value.
    if (!source.isEmpty())
        s.SyncDirectory = QFileInfo(source).isDir() ? source : QFileInfo(source).absolutePath();
    s.SyncInterpolate = rbtnInterpolate->isChecked();
    s.SyncUseDirectory = rbtnSyncWithDir->isChecked();
    s.TimeAdjustMode = GetTimeAdjustMode();
    s.TimeAdjustCameraCorrection = PanelOffset(0);
    s.TimeAdjustAddTimeOffsetToTakenDate = cbtnAddOffset[0]->isChecked();
    s.TimeAdjustAddTimeZoneToTakenDate = cbtnTALocalTimeTimeZoneAddToTakenDate->isChecked();
    // If all images hold a zone, the zone controls are normally hidden, so the stored zone choices
    // are left as they are. Otherwise the box on the zone page has the last word over the one on
    // the local page.
    if (!AllImagesHoldZone()) {
        s.TimeAdjustAddTimeZoneToTakenDate = cbtnTATZDSTTimeZoneAddToTakenDate->isChecked();
        s.TimeAdjustGetTimezoneFromWeb = cbtnTATZDSTTimeZoneUseWebservice->isChecked();
        s.TimeAdjustTimeZoneID = coTATZDSTTimeZone->currentData().toString();
    }
    s.MaxDiffSeconds = edMaxTimeDifference->value();
}

// Derives every enabled, visible and text state from the current input. It changes no value that
// calls it back, so any handler may call it after a change.
void TfrmSyncGps::UpdateControls()
{
    // A path that does not exist is shown in red even while its field is disabled, and so is an
    // empty field, since neither check accepts it.
    const auto paint = [](QLineEdit *edit, bool enabled, bool exists) {
        edit->setEnabled(enabled);
        edit->setStyleSheet(exists ? QString() : QStringLiteral("color: red"));
    };
    const bool fileExists = QFileInfo(edSyncFile->text()).isFile();
    const bool dirExists = QFileInfo(edSyncDir->text()).isDir();
    paint(edSyncFile, rbtnSyncWithFile->isChecked(), fileExists);
    paint(edSyncDir, rbtnSyncWithDir->isChecked(), dirExists);
    // True only for a mixed set: with three images of which one has a zone it holds, with none or
    // all three it does not.
    const bool someZones = FZoneCount > 0 && !AllImagesHoldZone();
    const bool ignore = cbtnTATZDSTTimeZoneIgnoreExistingTimeZone->isChecked();
    const bool web = cbtnTATZDSTTimeZoneUseWebservice->isChecked();
    cbtnTATZDSTTimeZoneUseWebservice->setText(
        someZones && !ignore ? GetText("Request Time Zone by using Webservice if Image doesn't contain Time Zone already")
                             : GetText("Request Time Zone by using Webservice"));
    const bool a = FZoneCount > 0 && !ignore;
    QString zoneLabel;
    // Names the cases in which the chosen zone is used. In a mixed set without the web service it
    // fills in for images lacking a zone; with existing zones and the service it covers both gaps;
    // with the service alone it covers failed requests.
    if (a || web) {
        if (someZones && !web)
            zoneLabel = GetText("Use Following Time Zone when Image doesn't contain Time Zone already");
        else if (a)
            zoneLabel = GetText("Use Following Time Zone when Image doesn't contain Time Zone already and/or Web "
                                "Request fails");
        else
            zoneLabel = GetText("Use Following Time Zone when Web Request Fails");
    } else
        zoneLabel = GetText("Use Following Time Zone");
    lblTATZDSTTimeZone->setText(zoneLabel + QLatin1Char(':'));
    // If every image brings its own zone and these are not ignored, there is nothing left to
    // choose, so the zone controls disappear.
    const bool zoneControls = !AllImagesHoldZone() || ignore;
    for (QWidget *w : std::initializer_list<QWidget *>{cbtnTATZDSTTimeZoneUseWebservice, lblTATZDSTTimeZone,
                                                       coTATZDSTTimeZone, cbtnTATZDSTTimeZoneAddToTakenDate})
        w->setVisible(zoneControls);
    // With a zero offset there is nothing to reset or to add to the taken date, so both controls
    // are disabled on all panels.
    const double offset = PanelOffset(0);
    for (int i = 0; i < 3; ++i) {
        btnReset[i]->setEnabled(offset != 0);
        cbtnAddOffset[i]->setEnabled(offset != 0);
    }
    stTATZDSTResult->setText(FormatOffset(offset));
    stTAWaypointResult->setText(FormatOffset(offset));
    // The difference is recalculated here because it depends on the image shown, which ShowImage
    // may just have changed.
    if (FTrackPointTime != 0) {
        lblTATrackpointInfo2->setText(
            GetText("By using the date time value %s selected by setting the red marker nearby a track in the main "
                    "window, time offset for synchronization will be calculated with the image shown left as follows")
                .replace(QLatin1String("%s"), platform::DateTimeToStr(FTrackPointTime)) +
            QLatin1Char(':'));
        lblTATrackpointInfo3->setText(FormatSignedOffset(FTrackPointTime - ShownTakenDate()));
    }
    // OK needs a usable source: either of the window's sources will do, while a file or folder
    // must exist at this moment.
    const bool ok = rbtnSyncWithCurrentDirTracks->isChecked() || rbtnSyncWithShownTracks->isChecked() ||
                    (rbtnSyncWithFile->isChecked() && fileExists) || (rbtnSyncWithDir->isChecked() && dirExists);
    btnOk->setEnabled(ok);
}

// Loads the tracks before anything is stored; if loading reports false, the dialog stays open and
// the settings are untouched. The first check also covers accept being called by other means than
// the button.
void TfrmSyncGps::accept()
{
    if (!btnOk->isEnabled())
        return;
    if (!LoadSyncTracks(false))
        return;
    // Moves the focus out of the field being edited, so that a spin box finishes reading its typed
    // text before StoreOptions asks for the values.
    btnOk->setFocus();
    StoreOptions();
    done(1);
}

// The camera clock ticks only while the dialog is visible; hideEvent stops the timer again.
void TfrmSyncGps::showEvent(QShowEvent *event)
{
    TfrmLodestampCustomForm::showEvent(event);
    timCameraTime->start();
}

void TfrmSyncGps::hideEvent(QHideEvent *event)
{
    timCameraTime->stop();
    TfrmLodestampCustomForm::hideEvent(event);
}
