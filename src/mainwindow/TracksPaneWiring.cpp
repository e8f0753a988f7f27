// SPDX-License-Identifier: GPL-3.0-or-later
// Joins the tracks pane to the map pane, the file list and the edit
// commands: the map it draws on, the positions and texts it assigns, the
// images the GPS synchronisation works on and the follow-ups of that run.

#include "dialogs/QtLocationDialogs.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "geodata/GoogleMap.h"
#include "geodata/RetrieveLocationInfo.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/PaneWiring.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"
#include "views/MyExplorerItem.h"

#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QTreeView>

#include <bitset>
#include <utility>

namespace {

// A name the window has no action for counts as unchecked, so callers need no null test of their
// own.
bool ActionChecked(const TfrmLodestampMain &window, const char *name)
{
    const QAction *action = window.Action(QLatin1String(name));
    return action && action->isChecked();
}

// The location fields the settings mirror into the keywords.
std::bitset<64> KeywordFields(const TSettings &settings)
{
    // Each location field is paired with its setting. The field id serves directly as the bit
    // position, so with just country and city switched on, the result has the bits fiCountry and
    // fiCity set and the other three clear. std::bitset::set throws for a position of 64 or more,
    // so a field added here needs an id below that.
    const std::pair<int, bool> choices[] = {{fiCountryCode, settings.AutoAddCountryCode2Keywords},
                                            {fiCountry, settings.AutoAddCountry2Keywords},
                                            {fiState, settings.AutoAddState2Keywords},
                                            {fiCity, settings.AutoAddCity2Keywords},
                                            {fiSublocation, settings.AutoAddSublocation2Keywords}};
    std::bitset<64> fields;
    for (const auto &[field, on] : choices)
        fields.set(size_t(field), on);
    return fields;
}

// The location look-up after a synchronisation, as busy work on the file
// pane's progress bar; Escape stops it after the current image.
void RetrieveSyncedLocations(TfrmLodestampMain &window, TMapPane *map, const std::vector<TimageData *> &images,
                             TChangesHistory *history)
{
    // Leaving here, before the busy state is touched, means an empty run neither disables commands
    // nor flashes the progress bar.
    if (!GSettings || images.empty())
        return;
    TSettings &settings = *GSettings;
    TBusyState &busy = window.Busy;
    // Working goes up before UpdateActionStates so that the commands are recomputed for a busy
    // window. Cancelled is cleared before the run starts, otherwise an Escape left over from
    // earlier work would stop this one at once.
    busy.Working = true;
    window.UpdateActionStates();
    busy.Cancelled = false;
    busy.ShowWorkProgress(int(images.size()), GetText("Retrieving Location Infos (press ESC to cancel)..."));
    QProgressBar *bar = window.pbFiles;
    // The destructor undoes the busy state however the function is left, by an exception too.
    // Working has to drop before UpdateActionStates, or the commands would be recomputed as if the
    // work still ran.
    struct Restore {
        TfrmLodestampMain &Window;
        ~Restore()
        {
            Window.Busy.HideWorkProgress();
            Window.Busy.Working = false;
            Window.UpdateActionStates();
        }
    } restore{window};
    TRetrieveLocationOptions options;
    options.KeywordFields = KeywordFields(settings);
    options.AskBeforeOverwrite = settings.AutoAddLocationInfoAskForOverwrite;
    options.AllowChoice = settings.AutoAddLocationInfoShowSelection;
    options.History = history;
    // The options hold the address of the flag, not its value, so an Escape pressed while the
    // look-up runs is seen by it.
    options.Cancel = &busy.Cancelled;
    // Without a progress bar the callback stays empty. With one, each call moves the bar on by
    // one, against a total of one step per image.
    if (bar)
        options.AdvanceProgress = [bar] { bar->setValue(bar->value() + 1); };
    options.CountryNamesLanguage = settings.GetCountryNamesLanguage().toLatin1();
    options.SettingsFile = settings.ConfigFileName;
    options.UseMiles = settings.LengthUnit == luImperial;
    // The fallback dialogs are built even when the map pane supplies its own, because the
    // reference below may bind to them and they must live until the look-up returns.
    TQtLocationDialogs windowDialogs(&window);
    TLocationDialogs &dialogs = map && map->LocationDialogs ? *map->LocationDialogs : windowDialogs;
    QString error;
    RetrieveLocationInfo(dialogs, images, options, error);
}

// The callbacks hold references to both panes and the window, so all three must outlive any call
// made through them. Most of them ask for the bridge again on each call instead of keeping it,
// which lets them follow a bridge that appears or is replaced later.
void WireMapSide(TfrmLodestampMain &window, TTracksPane &tracks, TMapPane &map)
{
    // The pane binds its waypoint events the first time it reaches a map, so
    // a bridge set on the map pane after the wiring is bound before the
    // pane draws its first waypoint.
    auto bound = std::make_shared<TGoogleMap *>(nullptr);
    // The last bound bridge sits behind a shared pointer, so copies of this callback agree on it
    // and the events are bound once per bridge. A different bridge is bound anew, while a null one
    // is passed on and leaves the record as it was.
    tracks.Map = [&tracks, &map, bound]() -> TGoogleMap * {
        TGoogleMap *bridge = map.Map();
        if (bridge && bridge != *bound) {
            tracks.BindMapEvents(*bridge);
            *bound = bridge;
        }
        return bridge;
    };
    // isHidden() tells about the dock itself, unlike isVisible(), which is also false while the
    // main window is not shown. A pane without a bridge counts as not shown.
    tracks.IsMapPaneShown = [&window, &map] {
        const QDockWidget *dock = window.Pane(QStringLiteral("aqdockMap"));
        return dock && !dock->isHidden() && map.Map();
    };
    tracks.IsMapLoaded = [&map] { return map.Map() && map.Map()->IsLoaded(); };
    tracks.ShowMapProgress = [&map](bool shown, int max) {
        if (!map.pbMap)
            return;
        // The maximum is kept at 1 or more because QProgressBar takes the range 0 to 0 as a busy
        // indicator without an end. A max of 0 therefore gives the range 0 to 1, standing at 0.
        map.pbMap->setRange(0, std::max(1, max));
        map.pbMap->setValue(0);
        map.pbMap->setVisible(shown);
    };
    tracks.StepMapProgress = [&map] {
        // Steps beyond the announced total leave the bar full: at 5 of 5, another step gives
        // min(5, 6) = 5.
        if (map.pbMap && map.pbMap->isVisible())
            map.pbMap->setValue(std::min(map.pbMap->maximum(), map.pbMap->value() + 1));
    };
    tracks.RefreshMapInfo = [&map] { map.UpdateMapInfoLine(false, false); };
    tracks.MoveMarkerToPoint = [&map](const TGpsTrackItem &point) {
        TGoogleMap *bridge = map.Map();
        if (!bridge)
            return;
        TTracksHourglass wait;
        // The flag goes up before the marker moves, so whatever reacts during the call can already
        // tell that a track point caused the move.
        map.MarkerMovedByTrackPoint = true;
        bridge->SetDragMarkerToPosition(true, true, point.Latitude, point.Longitude);
    };
    tracks.MarkerPosition = [&map](double &latitude, double &longitude) {
        const TGoogleMap *bridge = map.Map();
        // On false the two output values are left untouched, so the caller must look at the result
        // first.
        if (!bridge)
            return false;
        latitude = bridge->GetMarkerLatitude();
        longitude = bridge->GetMarkerLongitude();
        return true;
    };
    tracks.AssignPositionToFiles = [&map](double latitude, double longitude, double altitude) {
        map.AssignPositionToFiles(QString(), false, latitude, longitude, altitude, 0, 0, nullptr, false);
    };
    tracks.AddFavorite = [&map](const QString &name, double latitude, double longitude) {
        if (map.OpenFavoritesDialog)
            map.OpenFavoritesDialog(nullptr, name, latitude, longitude);
    };

    // What the map pane asks of the tracks.
    map.NearestTrackPoint = [&tracks](double latitude, double longitude) {
        TTrackDistance result;
        TDateTime time = 0;
        double distance = 0;
        // Distance and time are copied just when a point was found. Otherwise the result keeps its
        // defaults, and Found is what tells the two cases apart.
        if (FindNearestPoint(tracks.Tracks(), latitude, longitude, true, distance, time)) {
            result.Found = true;
            result.DistanceMetres = distance;
            result.Time = time;
        }
        return result;
    };
    map.SelectTrackPoint = [&tracks](double latitude, double longitude) {
        // The list is tested first, which spares a search through the tracks when there is nowhere
        // to show the selection. The time and distance filled in below are needed for the call
        // alone.
        if (!tracks.IsTrackPointListShown())
            return;
        TDateTime time = 0;
        double distance = 0;
        if (TGpsTrackItem *point = FindNearestPoint(tracks.Tracks(), latitude, longitude, true, distance, time))
            tracks.SelectTrackPoint(point);
    };
    map.GetFocusedTrackPoint = [&tracks](double &time, double &latitude, double &longitude) {
        const TGpsTrackItem *point = tracks.GetFocusedTrackPoint();
        if (!point)
            return false;
        time = point->Time;
        latitude = point->Latitude;
        longitude = point->Longitude;
        return true;
    };
    map.ResendVisibleTracks = [&tracks] {
        // The bridge is fetched through the tracks pane's callback, not from the map pane
        // directly, so the waypoint events are bound before the first track is sent again.
        TGoogleMap *bridge = tracks.Map ? tracks.Map() : nullptr;
        if (!bridge)
            return;
        TTracksHourglass wait;
        TGpsTracks &all = tracks.Tracks();
        for (int i = 0; i < all.GetCount(); ++i) {
            TGpsTrack &track = *all.GetTrack(i);
            if (!track.Visible)
                continue;
            // A track is added with its current name, line width and opacity before it is shown.
            // Hidden tracks are left out altogether.
            bridge->AddTrack(track, track.DisplayName, track.GetLineWidth(), track.GetOpacity());
            bridge->ShowTrack(track);
        }
    };
}

// The listed folder's tracks load once per folder load: the file pane's
// flag (cleared when a folder is listed) says whether they did.
void WireFolderTracks(TfrmLodestampMain &window, TTracksPane &tracks)
{
    TFilePane *files = window.FilePane;
    // The same loader goes to the map pane and the file pane, and both consult the one flag, so
    // whichever asks first does the work. Without a file pane there is no such flag and each call
    // loads. The pane pointer is captured by value because the local variable is gone when the
    // loader runs.
    const auto load = [&tracks, files] {
        if (files && files->FolderTracksLoaded)
            return;
        tracks.LoadFolderTracks();
        // The flag takes over what the tracks pane reports instead of being set to true, so a load
        // that leaves the pane's flag false is tried again at the next request.
        if (files)
            files->FolderTracksLoaded = tracks.FolderTracksLoaded;
    };
    if (window.MapPane)
        window.MapPane->LoadFolderTracks = load;
    if (!files)
        return;
    files->LoadFolderTracks = load;
    files->RemoveFolderTracksFromMap = [&tracks, files] {
        // Each removal takes the track off the map through the pane's event.
        TTracksHourglass wait;
        // Both flags are cleared along with the tracks. If the file pane's stayed set, the loader
        // would return early and the folder's tracks could not come back until another listing
        // cleared it.
        tracks.Tracks().RemoveFolderTracks();
        tracks.FolderTracksLoaded = false;
        files->FolderTracksLoaded = false;
    };
    files->ZoomMapToTracks = [&tracks, &window](bool includeFiles) {
        std::vector<TGpsTracks::SaveItem> items;
        TGpsTracks &all = tracks.Tracks();
        // Tracks opened by other means than the folder are passed over, as are hidden ones, so
        // they do not widen the zoomed area.
        for (int i = 0; i < all.GetCount(); ++i)
            if (TGpsTrack *track = all.GetTrack(i); track->IsFolderTrack && track->Visible)
                items.push_back({track, nullptr});
        std::vector<std::pair<double, double>> positions;
        if (includeFiles && window.MapPane && window.MapPane->Files) {
            TMapFiles &list = *window.MapPane->Files;
            for (int i = 0; i < list.Count(); ++i) {
                const TMapFileItem item = list.Item(i);
                // A file counts towards the zoom when it has image data, its marker is on the map
                // and its position is set. An image that has coordinates but no marker is ignored.
                if (!item.Image || !window.MapPane->HasMarker(item.MarkerId))
                    continue;
                const double latitude = item.Image->GetLatitude(0), longitude = item.Image->GetLongitude(0);
                if (IsPositionSet(latitude, longitude))
                    positions.emplace_back(latitude, longitude);
            }
        }
        TTracksHourglass wait;
        tracks.ZoomMapToTracks(items, tracks.MaxZoom(), positions);
    };
}

void WireFilesAndEditsSide(TfrmLodestampMain &window, TTracksPane &tracks)
{
    tracks.IsCollectionView = [&window] { return !window.CollectionFiles.isEmpty(); };
    TFilePane *files = window.FilePane;
    TEditCommands *edits = window.Edits;
    // Callbacks that need the file pane or the edit commands stay unset when those are absent, so
    // code that calls them has to test them first, as the follow-ups of the synchronisation do
    // with RepaintList.
    if (files) {
        tracks.SelectedImages = [files] {
            std::vector<TGpsSyncCandidate> result;
            for (TMyExplorerItem *item : files->SelectedItems())
                result.push_back({item->Data(), IsExplorerFileItem(item)});
            return result;
        };
        tracks.FocusedImage = [files] { return files->FocusedData(); };
        tracks.SyncHooks.RepaintList = [files] {
            TFileListModel *model = files->Model();
            // Reporting every cell as changed refreshes the rows without a model reset, which
            // would lose the selection. With 3 rows and 5 columns the range runs from (0, 0) to
            // (2, 4). An empty model is skipped, since its last row would be -1.
            if (model->rowCount() > 0)
                emit model->dataChanged(model->index(0, 0),
                                        model->index(model->rowCount() - 1, model->columnCount(QModelIndex()) - 1));
        };
    }
    if (!edits)
        return;
    tracks.ReadSelectedFilesData = [edits] {
        // The call needs a list to fill, but here just its result is passed on; the images
        // themselves are fetched through SelectedImages.
        std::vector<TimageData *> images;
        return edits->ReadSelectedFilesData(images, true);
    };
    tracks.History = [edits] { return &edits->History(); };
    tracks.AssignTextToSelectedFiles = [edits](int fieldId, const QString &text) {
        // The edit borrows the text by reference, so it may run during this BatchEdit call but
        // must not be kept for later.
        edits->BatchEdit([fieldId, &text](TimageData &image) { image.SetItemValue(fieldId, TVariant(text)); });
    };
    tracks.SyncHooks.AfterBatchEdits = [edits, &window] {
        TTracksHourglass wait;
        edits->AfterBatchEdit();
        // Zoom to the selected files once the run has let the window go: the
        // command and the reading of the selection wait while it is busy.
        // Work the user started at once (a save) has the window then: the
        // zoom gives way.
        if (TMapPane *map = window.MapPane)
            QTimer::singleShot(0, map, [map, &window] {
                // The busy state is read when the timer fires, not when it is queued. The map pane
                // is the timer's context object, so Qt drops the call if the pane is destroyed in
                // between.
                if (!window.Busy.Working)
                    map->ShowSelectionOnMap(true);
            });
    };
    edits->GetFocusedTrackFileName = [&tracks] { return tracks.FocusedNodeFilePath(); };
    edits->TracksTreeFocused = [&tracks] { return tracks.TracksTree() && tracks.TracksTree()->hasFocus(); };
}

void WireSyncFollowUps(TfrmLodestampMain &window, TTracksPane &tracks)
{
    TMapPane *map = window.MapPane;
    if (map)
        tracks.SyncHooks.UpdateFocusMarker = [map, &window] {
            // The auto-centre action is read at each call, so switching it takes effect without
            // wiring again.
            map->UpdateFocusMarker(ActionChecked(window, "acMapAutoCenterFocused"), false);
        };
    tracks.SyncHooks.RetrieveLocationInfo = [&window, &tracks, map](const std::vector<TimageData *> &images) {
        // History and RepaintList are looked up when the hook runs, so it does not matter which
        // wiring function set them first. The list is repainted after a cancelled look-up too,
        // since some images may have changed by then.
        RetrieveSyncedLocations(window, map, images, tracks.History ? tracks.History() : nullptr);
        if (tracks.SyncHooks.RepaintList)
            tracks.SyncHooks.RepaintList();
    };
    tracks.SyncHooks.ApplyFavorites = [](const std::vector<TimageData *> &images) {
        if (GSettings && GSettings->LocationFavorites)
            GSettings->LocationFavorites->ApplyToImages(images, GSettings->TimeZoneConsiderDst, nullptr);
    };
    tracks.SyncHooks.UpdateLocationKeywords = [](TimageData &image) {
        // The field set is rebuilt for each image, so it follows the settings as they are at that
        // moment.
        if (GSettings)
            image.UpdateLocationKeywords(KeywordFields(*GSettings));
    };
}

} // namespace

// The panes and the edit commands must exist before this runs: their pointers are read now, and
// one created later would stay unconnected. Without a tracks pane nothing is wired, the map and
// file panes' folder-track callbacks included.
void WireTracksPane(TfrmLodestampMain &window)
{
    TTracksPane *tracks = window.TracksPane;
    if (!tracks)
        return;
    if (window.MapPane)
        WireMapSide(window, *tracks, *window.MapPane);
    WireFolderTracks(window, *tracks);
    WireFilesAndEditsSide(window, *tracks);
    WireSyncFollowUps(window, *tracks);
}
