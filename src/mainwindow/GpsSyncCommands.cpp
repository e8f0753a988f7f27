// SPDX-License-Identifier: GPL-3.0-or-later
// The synchronisation commands of the tracks pane: the run with the real
// dialogs, and the report of the last preview.

#include "dialogs/SyncGpsDialogs.h"
#include "dialogs/ufrmSyncGPS.h"
#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "geodata/CoordinateInfoItems.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QDir>
#include <QInputDialog>

namespace {

// The options dialog behind the run's interface, shown through the window.
class TSyncGpsDialogAdapter : public IGpsSyncDialog {
public:
    // The adapter owns the dialog, so the run can go on reading the choices through the getters
    // after ShowModal has returned. The window is only referenced and must outlive the adapter.
    TSyncGpsDialogAdapter(TfrmLodestampMain &window, std::unique_ptr<TfrmSyncGps> dialog)
        : FWindow(window), FDialog(std::move(dialog))
    {
    }
    int ShowModal() override { return FWindow.ShowModal(*FDialog); }
    QByteArray GetTimeZoneId() const override { return FDialog->GetTimeZoneId(); }
    double GetTimeOffset() const override { return FDialog->GetTimeOffset(); }
    bool GetUseWebServiceTimeZone() const override { return FDialog->GetUseWebServiceTimeZone(); }
    bool GetIgnoreExistingTimeZone() const override { return FDialog->GetIgnoreExistingTimeZone(); }
    bool IsLocalTimeMode() const override { return FDialog->IsLocalTimeMode(); }
    bool GetInterpolate() const override { return FDialog->GetInterpolate(); }
    double GetMaxTimeDifference() const override { return FDialog->GetMaxTimeDifference(); }
    bool GetAddOffsetToTakenDate() const override { return FDialog->GetAddOffsetToTakenDate(); }
    bool GetAddTimeZoneToTakenDate() const override { return FDialog->GetAddTimeZoneToTakenDate(); }
    // Only source kind 2 yields a path; for every other kind the empty string tells the run that
    // no single track file was chosen.
    QString GetTrackFile() const override { return FDialog->GetSourceKind() == 2 ? FDialog->GetSourcePath() : QString(); }

private:
    TfrmLodestampMain &FWindow;
    std::unique_ptr<TfrmSyncGps> FDialog;
};

} // namespace

void TTracksPane::SynchronizeGps()
{
    // The Busy flag keeps a second run from starting while the modal dialogs of the first are
    // open. SelectedImages and History are tested as hooks before they are called, and History
    // must also return an object, because it is dereferenced for the run below.
    if (FWindow.Busy.Working || !SelectedImages || !History || !History())
        return;
    const std::vector<TGpsSyncCandidate> selected = SelectedImages();
    // The reading hook is optional, but when it is set and returns false the command ends here,
    // before the busy flag is raised.
    if (selected.empty() || (ReadSelectedFilesData && !ReadSelectedFilesData()))
        return;
    if (GSettings)
        SetDisplayOptions(*GSettings);
    // Working on a copy keeps the defaults filled in below out of SyncHooks. A hook already set
    // there wins over its default, except CreateDialog, which is replaced on each call.
    TGpsSyncHooks hooks = SyncHooks;
    hooks.CreateDialog = [this](const std::vector<TimageData *> &images, int focusIndex, TGpsTracks &syncTracks,
                                TDateTime trackPointTime) -> std::unique_ptr<IGpsSyncDialog> {
        const QString folder = AddTrailingSlashW(FWindow.ListedFolder);
        // The zone list names each zone's offsets at the images' dates from
        // the program's own zone database.
        const TOlsonTZData *zones = GCoordinateInfoItems ? &GCoordinateInfoItems->GetTimeZoneDatabase() : nullptr;
        return std::make_unique<TSyncGpsDialogAdapter>(
            FWindow, std::make_unique<TfrmSyncGps>(&FWindow, images, focusIndex, *FTracks, syncTracks, trackPointTime,
                                                   folder, GSettings, zones));
    };
    if (!hooks.ShowSummary)
        hooks.ShowSummary = [this](const TGpsSyncItems &rows) {
            bool show = GSettings ? GSettings->ShowSyncTracks : true;
            const int result = ShowSyncGpsInfo(&FWindow, rows, show,
                                               [this](QDialog &dialog) { return FWindow.ShowModal(dialog); });
            // Only Yes (6) stores the check state; after No or Cancel the setting keeps its
            // earlier value.
            if (result == 6 && GSettings)
                GSettings->ShowSyncTracks = show;
            return result;
        };
    if (!hooks.ShowTrackPointsForChoice)
        hooks.ShowTrackPointsForChoice = [this] { ShowTrackPointsForChoice(); };
    if (!hooks.SaveTracks)
        hooks.SaveTracks = [this](const std::vector<TGpsTracks::SaveItem> &items, const QString &path) {
            return SaveTracks(items, path);
        };
    if (!hooks.AskTrackFileName)
        hooks.AskTrackFileName = [this](QString &name) {
            // The flag tells a cancelled question from an empty name that was confirmed, as the
            // text is empty in both cases.
            bool ok = false;
            name = QInputDialog::getText(&FWindow, GetText("Save Directory Track File"),
                                         GetText("Filename") + QLatin1Char(':'), QLineEdit::Normal, QString(), &ok);
            return ok;
        };
    // Without settings the defaults of the struct stand: daylight saving considered and tracks
    // shown, keywords and location info not added.
    TGpsSyncOptions options;
    if (GSettings) {
        options.ConsiderDst = GSettings->TimeZoneConsiderDst;
        options.AutoAddFlickrKeywords = GSettings->AutoAddFlickrKeywords;
        options.AutoAddLocationInfo = GSettings->AutoAddLocationInfo;
        options.ShowSyncTracks = GSettings->ShowSyncTracks;
    }
    options.CurrentFolder = FWindow.ListedFolder;
    // NoCoordinate remains in both values when there is no marker hook to fill them.
    double latitude = NoCoordinate, longitude = NoCoordinate;
    if (MarkerPosition)
        MarkerPosition(latitude, longitude);
    FWindow.Busy.Working = true;
    FWindow.UpdateActionStates();
    // The destructor lowers the flag and refreshes the actions however the scope is left, an
    // exception included. As it is declared before the run, the run is destroyed first.
    struct Done {
        TfrmLodestampMain &Window;
        ~Done()
        {
            Window.Busy.Working = false;
            Window.UpdateActionStates();
        }
    } done{FWindow};
    // The run gets SyncResults by reference, so the rows outlive it and ShowSyncGpsReport can show
    // them later.
    TGpsSyncRun run(*FTracks, *History(), SyncResults, hooks, options);
    run.Run(selected, FocusedImage ? FocusedImage() : nullptr, latitude, longitude);
}

void TTracksPane::ShowSyncGpsReport()
{
    if (SyncResults.GetCount() == 0)
        return;
    TfrmSyncGPSReport report(&FWindow, SyncResults);
    FWindow.ShowModal(report);
}
