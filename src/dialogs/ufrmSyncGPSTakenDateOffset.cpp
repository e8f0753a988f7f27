// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSyncGPSTakenDateOffset.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/SyncGpsDialogs.h"
#include "dialogs/SyncGpsRules.h"
#include "dialogs/ufrmSyncGPS.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Finds how far the camera clock was off, as a number of days to add to taken dates. The photo on
// show is compared with a true time, typed into the pickers in mode 0 or read from the selected
// waypoint in mode 1. Image moves, mode changes, picker edits and tree selections all end in
// UpdateControls, which recomputes GetOffset and sets the result line and OK. The constructor
// leaves the image index at -1, so the caller has to call SetImageIndex before an offset means
// anything. Waypoints come from files opened here, which the dialog owns, or from a collection
// offered by pointer, which it does not.
enum { RoleTrack = Qt::UserRole + 1, RolePoint };

} // namespace

TfrmSyncGPSTakenDateOffset::TfrmSyncGPSTakenDateOffset(TfrmSyncGps *owner, const std::vector<TimageData *> &images,
                                                       const QString &folder, TSettings *settings)
    : TfrmLodestampCustomForm(owner), FOwner(owner), FImages(images), FFolder(folder),
      FWaypointTracks(std::make_unique<TGpsTracks>())
{
    setObjectName(QStringLiteral("frmSyncGPSTakenDateOffset"));
    InstallTrackLoading(*FWaypointTracks);
    btnHelp->hide();
    auto *layout = new QVBoxLayout(ContentPanel());
    auto *navigation = new QHBoxLayout;
    btnFirst = new QPushButton(QStringLiteral("|<"));
    btnPrior = new QPushButton(QStringLiteral("<"));
    btnNext = new QPushButton(QStringLiteral(">"));
    btnLast = new QPushButton(QStringLiteral(">|"));
    btnFirst->setToolTip(GetText("Goto first image"));
    btnPrior->setToolTip(GetText("Goto previous image"));
    btnNext->setToolTip(GetText("Goto next image"));
    btnLast->setToolTip(GetText("Goto last image"));
    for (QPushButton *b : {btnFirst, btnPrior, btnNext, btnLast})
        navigation->addWidget(b);
    lblImageInfo = new QLabel;
    navigation->addWidget(lblImageInfo, 1);
    layout->addLayout(navigation);
    // The preview's own moves and status line replace the plain buttons.
    Preview = new TSyncGpsPreview(this, settings);
    Preview->lblImageInfo->hide();
    Preview->OnMove = [this](int move) {
        // The array order fixes the meaning of the move number: 0 first, 1 prior, 2 next, 3 last.
        // A click() on a disabled button does nothing, so the states set in UpdateControls also
        // limit the preview's moves.
        QPushButton *buttons[4] = {btnFirst, btnPrior, btnNext, btnLast};
        // Numbers outside the range go to the nearest end: -1 acts as first, 7 as last.
        buttons[std::clamp(move, 0, 3)]->click();
    };
    // The hidden buttons must stay alive and connected, because the preview moves through their
    // click().
    for (QPushButton *b : {btnFirst, btnPrior, btnNext, btnLast})
        b->hide();
    layout->addWidget(Preview, 1);
    connect(btnFirst, &QPushButton::clicked, this, [this] { SetImageIndex(0); });
    // No range check is needed here: from index 0 this asks for -1, which SetImageIndex ignores.
    connect(btnPrior, &QPushButton::clicked, this, [this] { SetImageIndex(FCurrentIndex - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { SetImageIndex(FCurrentIndex + 1); });
    connect(btnLast, &QPushButton::clicked, this, [this] { SetImageIndex(int(FImages.size()) - 1); });

    lblDescription = new QLabel;
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);
    auto *pickers = new QHBoxLayout;
    lblValue = new QLabel;
    pickers->addWidget(lblValue);
    edDateOnImage = new QDateEdit;
    edDateOnImage->setCalendarPopup(true);
    edTimeOnImage = new QTimeEdit;
    edTimeOnImage->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    pickers->addWidget(edDateOnImage);
    pickers->addWidget(edTimeOnImage);
    pickers->addStretch();
    layout->addLayout(pickers);
    tvWaypoints = new QTreeWidget;
    tvWaypoints->setHeaderHidden(true);
    tvWaypoints->setFixedHeight(150);
    layout->addWidget(tvWaypoints);
    auto *buttons = new QHBoxLayout;
    btnGetFromSync = new QPushButton(GetText("Get from Synchronization Track(s)"));
    btnOpenWaypoints = new QPushButton(GetText("Open Waypoint File(s)") + QStringLiteral("..."));
    buttons->addWidget(btnGetFromSync);
    buttons->addWidget(btnOpenWaypoints);
    buttons->addStretch();
    layout->addLayout(buttons);
    lblResult = new QLabel;
    layout->addWidget(lblResult);
    btnOk->setText(GetText("Ok"));
    btnCancel->setText(GetText("Cancel"));

    // These connections come after the result label and the buttons exist, since UpdateControls
    // uses them on any change.
    connect(edDateOnImage, &QDateEdit::dateChanged, this, &TfrmSyncGPSTakenDateOffset::UpdateControls);
    connect(edTimeOnImage, &QTimeEdit::timeChanged, this, &TfrmSyncGPSTakenDateOffset::UpdateControls);
    connect(tvWaypoints, &QTreeWidget::currentItemChanged, this, &TfrmSyncGPSTakenDateOffset::UpdateControls);
    // All nodes stay expanded.
    connect(tvWaypoints, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) { item->setExpanded(true); });
    // A double click stands for OK, so it has to respect the same condition; with a zero offset it
    // does nothing.
    connect(tvWaypoints, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnOk->isEnabled())
            accept();
    });
    connect(btnGetFromSync, &QPushButton::clicked, this, [this] {
        if (FOwner)
            FOwner->LoadSyncTracks(true);
        // The pointer is tested after the owner's loading, so a collection handed over by then is
        // used. Filling replaces the whole tree, including waypoints from files opened earlier.
        if (FOfferedTracks)
            FillTree(*FOfferedTracks);
        if (!FOfferedTracks || FOfferedTracks->GetWaypointCount() == 0)
            ShowMessageDialog(this, GetText("The track/waypoint file(s) don't contain any waypoints."),
                              mtInformation, mbOK);
    });
    connect(btnOpenWaypoints, &QPushButton::clicked, this, [this] {
        QString start = FFolder;
        // The chooser starts in the image folder unless the owner synchronizes with another
        // source. A source that is a folder is used itself; for a file such as tracks/a.gpx its
        // folder tracks is used.
        if (FOwner && !FOwner->rbtnSyncWithCurrentDirTracks->isChecked()) {
            const QFileInfo source(FOwner->GetSourcePath());
            start = source.isDir() ? source.filePath() : source.absolutePath();
        }
        QFileDialog dialog(this, QString(), start, QtFileFilter(GetTrackFileFilter()));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // Cancelling returns before anything is cleared, so the earlier waypoints stay in the
        // tree.
        if (RunDialog(FileDialogRunner, dialog) != QDialog::Accepted)
            return;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return;
        // Newly opened files replace the earlier ones instead of adding to them. The tree still
        // shows old entries at this moment, which is harmless because its items hold copies of the
        // times and no pointers to points.
        FWaypointTracks->Clear();
        for (const QString &file : files)
            LoadTrackFile(*FWaypointTracks, file, nullptr, false, true);
        // The opened files are completed from their own tracks first and from the offered tracks
        // second. Both passes must come before FillTree, which leaves out points without a time.
        FWaypointTracks->CompleteWaypoints(*FWaypointTracks);
        // Stale synchronization tracks are loaded again first, so that the second pass works on
        // current ones.
        if (FOwner && FOwner->NeedsReload())
            FOwner->LoadSyncTracks(true);
        if (FOfferedTracks)
            FWaypointTracks->CompleteWaypoints(*FOfferedTracks);
        FillTree(*FWaypointTracks);
        if (FWaypointTracks->GetWaypointCount() == 0)
            ShowMessageDialog(this, GetText("The track/waypoint file(s) don't contain any waypoints."),
                              mtInformation, mbOK);
    });
    // This has to be last: it shows and hides the widgets created above and calls UpdateControls,
    // which reads the pickers and the tree.
    SetMode(0);
}

TfrmSyncGPSTakenDateOffset::~TfrmSyncGPSTakenDateOffset() = default;

// The baseline for every offset: the taken date of the current image plus the shift already set on
// it, or 0 while no valid image is selected.
TDateTime TfrmSyncGPSTakenDateOffset::ShownTakenDate() const
{
    if (FCurrentIndex < 0 || FCurrentIndex >= int(FImages.size()))
        return 0;
    TimageData *image = FImages[size_t(FCurrentIndex)];
    const std::optional<double> taken = image->GetItemValue(fiTakenDate).ToNumber();
    // A missing taken date counts as 0, leaving just the shift. A date of 45000.5 with a shift of
    // 0.25 gives 45000.75.
    return (taken ? *taken : 0) + image->GetTakenDateShift();
}

// Makes another image the baseline. An index outside the list is ignored and the current image
// stays; with an empty list nothing is ever accepted.
void TfrmSyncGPSTakenDateOffset::SetImageIndex(int index)
{
    if (index < 0 || index >= int(FImages.size()))
        return;
    // The index must be set before ShownTakenDate is called, because that reads the image through
    // it.
    FCurrentIndex = index;
    const TDateTime taken = ShownTakenDate();
    Preview->ShowFile(FImages[size_t(index)]->GetFileName(), index, int(FImages.size()), taken);
    lblImageInfo->setText(QStringLiteral("%1/%2 %3")
                              .arg(index + 1)
                              .arg(FImages.size())
                              .arg(platform::DateTimeToStr(taken)));
    const QDateTime when = platform::ToQDateTime(taken);
    // Both pickers go back to the new image's own time, so a time typed for the image before is
    // dropped. Between the two setters the offset is briefly a mix of new date and old time.
    edDateOnImage->setDate(when.date());
    edTimeOnImage->setTime(when.time());
    // The pickers signal only real changes. If the new image has the same time, this call is what
    // updates the buttons and the position.
    UpdateControls();
}

// Accepting and cancelling both pass through here, so the preview's settings are stored whichever
// way the dialog ends.
void TfrmSyncGPSTakenDateOffset::done(int result)
{
    Preview->StoreSettings();
    TfrmLodestampCustomForm::done(result);
}

void TfrmSyncGPSTakenDateOffset::SetMode(int mode)
{
    // Any value other than 1 means mode 0, so FMode holds just these two values.
    FMode = mode == 1 ? 1 : 0;
    const bool content = FMode == 0;
    setWindowTitle(content ? GetText("Adjust by Image Content") : GetText("Assign Waypoint"));
    // Line breaks are converted after the translation, so that the look-up still receives the text
    // with its \r\n.
    lblDescription->setText(
        (content ? GetText("Adjust the date time of the image shown left to a value which is perhaps visible on the "
                           "image itself.\r\n\r\nFor example a good idea is to take a photo of your wristwatch or the "
                           "display of your GPS receiver when starting a track to get the exact time.")
                 : GetText("Adjust the date time of the image shown left to a track waypoint recorded at the same "
                           "time as the image."))
            .replace(QLatin1String("\r\n"), QLatin1String("\n")));
    lblValue->setText((content ? GetText("Date and Time") : GetText("Waypoints")) + QLatin1Char(':'));
    // The inputs of the other mode are hidden but not reset; switching back finds the typed time
    // or the selected waypoint again.
    edDateOnImage->setVisible(content);
    edTimeOnImage->setVisible(content);
    for (QWidget *w : std::initializer_list<QWidget *>{tvWaypoints, btnGetFromSync, btnOpenWaypoints})
        w->setVisible(!content);
    UpdateControls();
}

// The reverse of GetOffset in mode 0: with 12:00:00 shown, an offset of 1/24 puts 13:00:00 into
// the pickers. Call it after SetImageIndex, which would overwrite the pickers. In waypoint mode it
// does nothing.
void TfrmSyncGPSTakenDateOffset::SetDateFromOffset(double offset)
{
    if (FMode != 0)
        return;
    const QDateTime when = platform::ToQDateTime(ShownTakenDate() + offset);
    edDateOnImage->setDate(when.date());
    edTimeOnImage->setTime(when.time());
}

// Keeps the pointer without owning it, so the collection must stay alive while the dialog may use
// it, or be replaced by null. Null leaves the tree as it is.
void TfrmSyncGPSTakenDateOffset::SetWaypointTracks(TGpsTracks *tracks)
{
    FOfferedTracks = tracks;
    // Waypoints from files the user opened here take precedence over the offered ones.
    if (tracks && FWaypointTracks->GetWaypointCount() == 0)
        FillTree(*tracks);
}

void TfrmSyncGPSTakenDateOffset::FillTree(const TGpsTracks &tracks)
{
    tvWaypoints->clear();
    for (int t = 0; t < tracks.GetCount(); ++t) {
        TGpsTrack *track = tracks.GetTrack(t);
        if (!track->IsWaypointTrack)
            continue;
        // The root carries no RolePoint data, which is how GetOffset tells it from a waypoint. It
        // is added even if none of the track's points has a time.
        auto *root = new QTreeWidgetItem(tvWaypoints, {QFileInfo(track->FileName).fileName()});
        for (int i = 0; i < track->GetPointCount(); ++i) {
            const TGpsTrackItem *point = track->GetPoint(i);
            if (!point->HasTime())
                continue;
            auto *child = new QTreeWidgetItem(
                root, {QStringLiteral("%1: %2").arg(point->Name, platform::DateTimeToStr(point->Time))});
            // The time is copied into the item, so a selection stays usable after the track
            // collection is cleared or reloaded.
            child->setData(0, RolePoint, point->Time);
        }
        root->setExpanded(true);
    }
    // The old selection went with the old items, so the offset and OK have to be worked out again.
    UpdateControls();
}

// True time minus shown time, so a positive result means that the camera clock was slow. Typing
// 10:05:00 for a photo shown as 10:00:00 gives 300/86400, about 0.00347 days.
double TfrmSyncGPSTakenDateOffset::GetOffset() const
{
    if (FMode == 0)
        return platform::FromQDateTime(QDateTime(edDateOnImage->date(), edTimeOnImage->time())) - ShownTakenDate();
    const QTreeWidgetItem *current = tvWaypoints->currentItem();
    // With nothing selected, or with a file's root selected, there is no time to compare and the
    // offset is 0.
    if (!current || !current->data(0, RolePoint).isValid())
        return 0;
    return current->data(0, RolePoint).toDouble() - ShownTakenDate();
}

void TfrmSyncGPSTakenDateOffset::UpdateControls()
{
    btnFirst->setEnabled(FCurrentIndex > 0);
    btnPrior->setEnabled(FCurrentIndex > 0);
    // The size is cast to int before 1 is subtracted; as an unsigned value an empty list would
    // wrap to a huge number and enable the button.
    btnNext->setEnabled(FCurrentIndex < int(FImages.size()) - 1);
    btnLast->setEnabled(FCurrentIndex < int(FImages.size()) - 1);
    Preview->SetPosition(FCurrentIndex, int(FImages.size()));
    const double offset = GetOffset();
    // Rounded to the second: the pickers hold no fractions.
    const bool zero = std::abs(offset) < 0.5 / 86400;
    // Half a second is the limit: 0.4 s counts as no offset and hides this line, 0.6 s shows it.
    lblResult->setText(GetText("Adjust Images by %s").replace(QLatin1String("%s"), FormatOffset(offset)));
    lblResult->setVisible(!zero);
    // In mode 0 a zero offset is a valid answer, as the camera clock may be right. In waypoint
    // mode zero also stands for no selection, so OK stays disabled.
    btnOk->setEnabled(FMode == 0 || !zero);
}
