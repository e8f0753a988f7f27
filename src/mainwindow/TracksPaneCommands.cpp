// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks pane's commands: opening, saving, renaming, removing, showing,
// zooming to and colouring tracks, and the display options.

#include "mainwindow/TracksPane.h"

#include "dialogs/TrackRename.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/GoogleMap.h"
#include "geodata/TrackImages.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QScopeGuard>
#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

// --- Commands ------------------------------------------------------------------

void TTracksPane::OpenTrackFiles(const QStringList &paths)
{
    // The step count matches one OnTracksProgress call per path. The loop can be left early by a
    // cancel, so EndTracksWork sits after it and is reached on both ways out.
    BeginTracksWork(int(paths.size()), GetText("Loading Tracks (press ESC to cancel)"));
    TGpsTrackList added;
    QStringList failed;
    for (const QString &path : paths) {
        // Each path gets its own list, so an exception costs only that file: its partial result is
        // dropped and the other paths still load.
        TGpsTrackList list;
        try {
            LoadTrackFile(*FTracks, path, &list, false, true);
        } catch (const std::exception &) {
            list.clear();
        }
        // An empty list counts as failed whether the loader threw or just delivered no tracks.
        // Only files that gave tracks enter the recent list.
        if (!list.empty()) {
            for (TGpsTrack *t : list) {
                t->SetVisible(true);
                added.push_back(t);
            }
            if (GSettings) {
                GSettings->AddRecentTrackFile(path);
                UpdateRecentTrackMenu();
            }
        } else
            failed << QFileInfo(path).fileName();
        // Key presses are handled only when events are pumped, so this must come right before the
        // test of Cancelled. After a cancel the files loaded so far stay in the collection.
        QApplication::processEvents();
        if (FWindow.Busy.Cancelled)
            break;
        OnTracksProgress();
    }
    // Tracks of a file may have been replaced while others loaded: keep
    // those still in the collection.
    std::erase_if(added, [this](TGpsTrack *t) { return FTracks->IndexOf(t) < 0; });
    // From here on the pointers are dereferenced, so the pruning above has to come first. It may
    // leave the list empty, hence the test before front().
    if (!added.empty())
        SelectTrackFileNode(added.front()->FileName);
    // A cancelled load leaves the map where it is. The -1 is what MaxZoom() returns for "Auto", so
    // the user's zoom limit is not applied here.
    if (!FWindow.Busy.Cancelled && !added.empty()) {
        std::vector<TGpsTracks::SaveItem> items;
        for (TGpsTrack *t : added)
            items.push_back({t, nullptr});
        ZoomMapToTracks(items, -1);
    }
    EndTracksWork();
    if (failed.isEmpty())
        SetTracksPaneVisible(true);
    else
        ShowMessageDialog(&FWindow, FailedTrackFilesMessage(failed, int(paths.size())), mtInformation, mbOK);
}

// Works in four stages: note what is wanted by id, load the tracks that are not loaded yet,
// resolve the ids to pointers again, then write the file and load it into the window. Returns
// false if nothing was written (no items, overwrite declined, cancelled, write failed) and true
// once the file is written, even if loading it afterwards fails.
bool TTracksPane::SaveTracks(const std::vector<TGpsTracks::SaveItem> &items, const QString &path)
{
    if (items.empty())
        return false;
    if (QFileInfo::exists(path) &&
        ShowMessageDialog(&FWindow,
                          GetText("The file \"%s\" exists already.\r\n\r\nOverwrite?")
                              .replace(QLatin1String("%s"), QFileInfo(path).fileName()),
                          mtConfirmation, mbYesNo) != mrYes)
        return false;
    // The window's tracks by id and index: loading a file replaces its other
    // tracks. Tracks of another collection (a synchronisation's) are held by
    // their owner for the whole call and go in as they are.
    struct Wanted {
        // TrackId -1 marks a track of another collection, and only then is Other used. PointIndex
        // -1 means the whole track.
        int TrackId;
        int PointIndex;
        TGpsTracks::SaveItem Other;
    };
    std::vector<Wanted> wanted;
    int unloaded = 0;
    for (const auto &item : items) {
        // An item holds either a whole track or a single point. If Track is null, Point must be
        // set, as it is dereferenced here.
        TGpsTrack *track = item.Track ? item.Track : item.Point->Track;
        if (FTracks->IndexOf(track) < 0) {
            wanted.push_back({-1, -1, item});
            continue;
        }
        // For example, the point with index 4 of the track with id 12 is noted as {12, 4, {}}, and
        // that whole track as {12, -1, {}}.
        wanted.push_back({track->Id, item.Track ? -1 : item.Point->GetIndex(), {}});
        // Counts items, not files, so two unloaded tracks of one file add 2 steps even if loading
        // the first brings in the second.
        unloaded += track->Loaded ? 0 : 1;
    }
    if (unloaded > 0)
        BeginTracksWork(unloaded, GetText("Loading Tracks (press ESC to cancel)"));
    std::vector<Wanted> saveList;
    for (const Wanted &w : wanted) {
        // Work was begun only if something had to be loaded, so each way out ends it under the
        // same condition. Nothing has been written at this point.
        if (FWindow.Busy.Cancelled) {
            if (unloaded > 0)
                EndTracksWork();
            return false;
        }
        QApplication::processEvents();
        if (w.TrackId < 0) {
            saveList.push_back(w);
            continue;
        }
        // Looked up afresh on each pass, because loading an earlier entry's file may have replaced
        // this track. An id that is gone is skipped.
        TGpsTrack *track = FTracks->FindById(w.TrackId);
        if (!track)
            continue;
        if (track->Loaded) {
            saveList.push_back(w);
            continue;
        }
        // The name is copied before SetLoaded, since loading may replace the track object. The
        // pointer is not used after that call.
        const QString file = track->FileName;
        track->SetLoaded(true);
        OnTracksProgress();
        TGpsTrackList fileTracks;
        // The ids noted before loading may no longer exist, so the tracks the file holds now are
        // taken instead, each as a whole.
        FTracks->GetFileTracks(file, fileTracks);
        for (const TGpsTrack *t : fileTracks)
            saveList.push_back({t->Id, -1, {}});
    }
    if (unloaded > 0)
        EndTracksWork();
    // Pointers are fetched only now, after the last load and the last pumping of events, so none
    // of them can go stale between lookup and writing. Tracks and points that have vanished are
    // left out.
    std::vector<TGpsTracks::SaveItem> save;
    for (const Wanted &w : saveList) {
        if (w.TrackId < 0)
            save.push_back(w.Other);
        else if (TGpsTrack *track = FTracks->FindById(w.TrackId)) {
            if (w.PointIndex < 0)
                save.push_back({track, nullptr});
            else if (TGpsTrackItem *point = track->GetPoint(w.PointIndex))
                save.push_back({nullptr, point});
        }
    }
    BeginTracksWork(int(save.size()), GetText("Saving Tracks (press ESC to cancel)"));
    // Tells the two failures in the try block apart: if writing throws it is still false, if only
    // the loading after it throws it is already true. Both show the error text.
    bool saved = false;
    try {
        TGpsTracks::SaveTracksToFile(save, path, 0);
        saved = true;
        // The saved file counts as a folder track if it lies in the folder being listed. Paths are
        // compared without regard to case, and cleanPath evens out differences such as a trailing
        // slash.
        const QString folder = QFileInfo(path).absolutePath();
        const bool isFolder = !FWindow.ListedFolder.isEmpty() &&
                              QDir::cleanPath(FWindow.ListedFolder).compare(folder, Qt::CaseInsensitive) == 0;
        TGpsTrackList loaded;
        // The saved file is loaded so that the window shows its new content. With LoadDirTracks
        // off its tracks are not made visible. The IndexOf test skips tracks that left the
        // collection while an earlier one was being shown.
        LoadTrackFile(*FTracks, path, &loaded, isFolder, Options.LoadDirTracks);
        if (Options.LoadDirTracks)
            for (TGpsTrack *t : loaded)
                if (FTracks->IndexOf(t) >= 0)
                    t->SetVisible(true);
    } catch (const std::exception &error) {
        // The work is ended before the message box opens, so the dialog does not run inside the
        // busy state.
        EndTracksWork();
        ShowMessageDialog(&FWindow, QString::fromUtf8(error.what()), mtError, mbOK);
        return saved;
    }
    EndTracksWork();
    return true;
}

// Does nothing without a focused node that has a path. The tree is sorted again only if the dialog
// was accepted, but it is repainted either way.
void TTracksPane::RenameFocusedTrackFile()
{
    const QString path = FocusedNodeFilePath();
    if (path.isEmpty())
        return;
    TfrmTrackRename dialog(&FWindow, path, *FTracks);
    if (FWindow.ShowModal(dialog) == QDialog::Accepted)
        SortTracksTree();
    tvTracks->viewport()->update();
}

// Qt's selectedRows() promises no particular order, so the rows are sorted here. The callers
// depend on this: it decides the order in which tracks are collected and which of them counts as
// the first.
QList<QStandardItem *> TTracksPane::SelectedItems() const
{
    QModelIndexList rows = tvTracks->selectionModel()->selectedRows();
    // Tree order: parents before their children, siblings by row.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        // Builds the row numbers from the root down, and vectors compare element by element with a
        // prefix being smaller. So a parent {2} comes before its child {2, 0}, which comes before
        // the next sibling {3}.
        const auto path = [](QModelIndex i) {
            std::vector<int> p;
            for (; i.isValid(); i = i.parent())
                p.insert(p.begin(), i.row());
            return p;
        };
        return path(a) < path(b);
    });
    QList<QStandardItem *> items;
    for (const QModelIndex &index : rows)
        items << FModel->itemFromIndex(index);
    return items;
}

// Gathers the leaves below each selected node and returns how many matched. Matches are appended
// to list without clearing it, and list may be null if only the count matters. With firstOnly the
// result is 0 or 1. A leaf selected together with its parent is met twice, so callers must
// tolerate repeats.
int TTracksPane::CollectSelectedTrackItems(bool tracksWanted, bool pointsWanted, bool firstOnly,
                                           std::vector<TGpsTracks::SaveItem> *list) const
{
    int count = 0;
    for (QStandardItem *item : SelectedItems()) {
        std::vector<QStandardItem *> leaves;
        // Walks the subtree with an explicit stack. Children are pushed from the last row to the
        // first, so they are popped in row order: rows 0, 1, 2 are pushed as 2, 1, 0.
        std::vector<QStandardItem *> stack{item};
        while (!stack.empty()) {
            QStandardItem *node = stack.back();
            stack.pop_back();
            // Only nodes without children are looked at, so a track node that has child rows is
            // represented by those rows and not by itself.
            if (!node->hasChildren())
                leaves.push_back(node);
            for (int row = node->rowCount() - 1; row >= 0; --row)
                stack.push_back(node->child(row));
        }
        for (QStandardItem *leaf : leaves) {
            const TTrackNode node = NodeOf(leaf);
            TGpsTracks::SaveItem entry;
            if (tracksWanted && node.IsTrack())
                entry.Track = node.Track;
            else if (pointsWanted && node.IsPoint())
                entry.Point = node.Point();
            // Drops leaves of an unwanted kind, file nodes without children, and point nodes whose
            // Point() is null.
            if (!entry.Track && !entry.Point)
                continue;
            ++count;
            if (list)
                list->push_back(entry);
            if (firstOnly)
                return count;
        }
    }
    return count;
}

// Collects first and removes afterwards, so the selection is not read while the collection is
// changing.
void TTracksPane::RemoveSelectedTracks()
{
    std::vector<TGpsTrack *> doomed;
    // A file and one of its tracks can both be selected. Each track must still be removed just
    // once, because its pointer is not to be used after Remove.
    const auto add = [&doomed](TGpsTrack *t) {
        if (std::find(doomed.begin(), doomed.end(), t) == doomed.end())
            doomed.push_back(t);
    };
    for (QStandardItem *item : SelectedItems()) {
        const TTrackNode node = NodeOf(item);
        if (node.IsTrack())
            add(node.Track);
        else {
            // A node that is not a track stands for its whole file, named by the node's track if
            // it has one and by its own path otherwise.
            TGpsTrackList fileTracks;
            FTracks->GetFileTracks(node.Track ? node.Track->FileName : node.FilePath, fileTracks);
            for (TGpsTrack *t : fileTracks)
                add(t);
        }
    }
    for (TGpsTrack *t : doomed)
        FTracks->Remove(t);
}

void TTracksPane::ShowOrHideSelectedTracks(bool show)
{
    std::vector<TGpsTracks::SaveItem> items;
    CollectSelectedTrackItems(true, true, false, &items);
    BeginTracksWork(int(items.size()), GetText("Loading Tracks (press ESC to cancel)"));
    // Tracks are held by id: showing one may load its file and replace the
    // file's other tracks.
    struct Target {
        int TrackId;
        int PointIndex;
    };
    std::vector<Target> targets;
    // The same notation as in SaveTracks: index -1 stands for the whole track, other values for a
    // single point.
    for (const auto &item : items)
        targets.push_back(item.Track ? Target{item.Track->Id, -1}
                                     : Target{item.Point->Track->Id, item.Point->GetIndex()});
    // A cancel stops between two targets, and those already switched keep their new state. Targets
    // whose track or point is gone are passed over but still count as a step.
    for (const Target &target : targets) {
        if (FWindow.Busy.Cancelled)
            break;
        QApplication::processEvents();
        if (TGpsTrack *track = FTracks->FindById(target.TrackId)) {
            if (target.PointIndex < 0)
                track->SetVisible(show);
            else if (TGpsTrackItem *point = track->GetPoint(target.PointIndex))
                point->SetChecked(show);
        }
        OnTracksProgress();
    }
    EndTracksWork();
}

int TTracksPane::MaxZoom() const
{
    // "Auto": the map picks the zoom that holds the tracks.
    if (!coTracksMaxZoomLevel || coTracksMaxZoomLevel->currentIndex() <= 0)
        return -1;
    // The entries after the first must be plain numbers, as toInt() yields 0 for other text.
    return coTracksMaxZoomLevel->currentText().toInt();
}

// Unlike CollectSelectedTrackItems, a selected track is taken whole even if it has child rows, and
// a file node contributes just its direct children.
void TTracksPane::ZoomSelectedTracks()
{
    TTracksHourglass wait;
    std::vector<TGpsTracks::SaveItem> items;
    for (QStandardItem *item : SelectedItems()) {
        const TTrackNode node = NodeOf(item);
        if (node.IsTrack())
            items.push_back({node.Track, nullptr});
        else if (node.IsPoint())
            items.push_back({nullptr, node.Point()});
        else
            for (int row = 0; row < item->rowCount(); ++row) {
                const TTrackNode child = NodeOf(item->child(row));
                // If the child has neither a track nor a point, both members are null, and
                // ZoomMapToTracks passes over such an entry.
                items.push_back({child.IsTrack() ? child.Track : nullptr, child.Point()});
            }
    }
    ZoomMapToTracks(items, MaxZoom());
}

// Grows one rectangle around all items and extra positions and hands it to the map. As a side
// effect hidden tracks are made visible and unchecked points are checked. Without a map nothing
// changes at all, not even visibility.
void TTracksPane::ZoomMapToTracks(const std::vector<TGpsTracks::SaveItem> &items, int maxZoom,
                                  const std::vector<std::pair<double, double>> &positions)
{
    TGoogleMap *map = Map ? Map() : nullptr;
    if (!map || (items.empty() && positions.empty()))
        return;
    double south = 90, west = 180, north = -90, east = -180;
    bool any = false;
    // The first position replaces the start values and later ones only extend the box. For (47.1,
    // 8.5) and then (46.9, 8.7) the result is south 46.9, north 47.1, west 8.5, east 8.7.
    const auto widen = [&](double latitude, double longitude) {
        if (!any) {
            south = north = latitude;
            west = east = longitude;
        }
        south = std::min(south, latitude);
        north = std::max(north, latitude);
        west = std::min(west, longitude);
        east = std::max(east, longitude);
        any = true;
    };
    for (const auto &item : items) {
        if (item.Track) {
            // What the map is fitted to is also drawn on it.
            if (!item.Track->Visible)
                item.Track->SetVisible(true);
            // Tested only after SetVisible, because showing a track may load it and so give it its
            // points. An empty track must not set any, or the start values would be taken for a
            // real box.
            if (item.Track->GetPointCount() == 0)
                continue;
            // The last argument is true only as long as nothing has been counted yet, so the first
            // track starts the box and later ones join it.
            item.Track->GetBounds(south, west, north, east, !any);
            any = true;
        } else if (item.Point) {
            if (!item.Point->IsChecked())
                item.Point->SetChecked(true);
            widen(item.Point->Latitude, item.Point->Longitude);
        }
    }
    for (const auto &[latitude, longitude] : positions)
        widen(latitude, longitude);
    // If nothing had a position, the start values are still in place and must not reach the map.
    if (any)
        map->ZoomRectangle(maxZoom, south, west, north, east);
}

// The focused leaf wins if it is a track, otherwise the first selected track in tree order
// decides. On false the caller's color is left untouched, which GetSelectedTrackColor and
// UpdateTrackActionStates use to keep their default.
bool TTracksPane::FindSelectedTrackColor(uint32_t &color) const
{
    const TGpsTrack *focused = nullptr;
    const QModelIndex current = tvTracks->currentIndex();
    if (current.isValid() && !FModel->hasChildren(current))
        focused = NodeAt(current).Track;
    if (focused && NodeAt(current).IsTrack()) {
        color = focused->GetColor();
        return true;
    }
    std::vector<TGpsTracks::SaveItem> items;
    if (CollectSelectedTrackItems(true, false, true, &items) > 0) {
        color = items.front().Track->GetColor();
        return true;
    }
    return false;
}

uint32_t TTracksPane::GetSelectedTrackColor() const
{
    uint32_t color = 0xC0C0C0;
    return FindSelectedTrackColor(color) ? color : 0xC0C0C0;
}

// Asks for tracks only, so selected waypoints are not affected. Ids are gathered first and looked
// up one by one, so a track that disappears in the meantime is skipped.
void TTracksPane::SetSelectedTracksColor(uint32_t color)
{
    std::vector<TGpsTracks::SaveItem> items;
    CollectSelectedTrackItems(true, false, false, &items);
    std::vector<int> ids;
    for (const auto &item : items)
        ids.push_back(item.Track->Id);
    for (int id : ids)
        if (TGpsTrack *track = FTracks->FindById(id))
            track->SetColor(color);
    tvTracks->viewport()->update();
    UpdateTrackActionStates();
}

void TTracksPane::SetSortByDate(bool value)
{
    // The pane's own options and the global settings hold the same value. The settings object may
    // be absent, the pane's copy is set regardless, and both are set before the tree is sorted.
    Options.SortByDate = value;
    if (GSettings)
        GSettings->TracksSortByDate = value;
    SortTracksTree();
}

// Rebuilds the menu from the settings on each call, so it has to be called after the stored list
// changes, as OpenTrackFiles does.
void TTracksPane::UpdateRecentTrackMenu()
{
    FRecentMenu->clear();
    const int count = GSettings ? GSettings->GetRecentTrackFileCount() : 0;
    for (int i = 0; i < count; ++i) {
        const QString path = GSettings->GetRecentTrackFile(i);
        QAction *item = FRecentMenu->addAction(path);
        // A file that no longer exists stays in the list but cannot be chosen. The path is
        // captured by value because it ends with this loop pass.
        item->setEnabled(QFileInfo(path).isFile());
        connect(item, &QAction::triggered, this, [this, path] { OpenTrackFiles({path}); });
    }
    QAction *open = FWindow.Action(QStringLiteral("acTrackOpen"));
    // Either the action or its button may be absent. qobject_cast passes null through, so a single
    // test covers both. With no recent files the menu is detached from the button.
    if (auto *button = qobject_cast<QToolButton *>(open ? tbTracks->widgetForAction(open) : nullptr)) {
        button->setMenu(count > 0 ? FRecentMenu : nullptr);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TTracksPane::LoadCustomColors(QList<uint32_t> &colors) const
{
    // Cleared before the first return, so the caller never keeps old colours when there is no
    // settings file.
    colors.clear();
    if (CustomColorsFile.isEmpty())
        return;
    const platform::IniFile ini(CustomColorsFile);
    QStringList keys;
    ini.ReadSection(QStringLiteral("TracksCustomColors"), keys);
    // The cast undoes the one in SaveCustomColors: colours are stored as signed integers, so a
    // value with the top bit set is written as a negative number.
    for (const QString &key : keys)
        colors << uint32_t(ini.ReadInteger(QStringLiteral("TracksCustomColors"), key, 0));
}

void TTracksPane::SaveCustomColors(const QList<uint32_t> &colors) const
{
    if (CustomColorsFile.isEmpty())
        return;
    // Written through, so the settings file's other sections stay as they are.
    platform::IniFile ini(CustomColorsFile, platform::IniFile::Mode::WriteThrough);
    try {
        // Erasing first matters if the list became shorter: with 16 stored colours and 10 new
        // ones, the last six keys would otherwise survive and be read back.
        ini.EraseSection(QStringLiteral("TracksCustomColors"));
        // Keys are lettered from the index: 0 gives ColorA, 1 gives ColorB and 15 gives ColorP.
        for (qsizetype i = 0; i < colors.size(); ++i)
            ini.WriteInteger(QStringLiteral("TracksCustomColors"),
                             QStringLiteral("Color%1").arg(QChar(char16_t(u'A' + i))), int(colors[i]));
    } catch (const std::exception &) {
        // The colours are a convenience; the chosen colour is applied anyway.
    }
}

void TTracksPane::SelectAllTrackNodes()
{
    tvTracks->selectAll();
}

// Hands the settings to the collection and returns whether tracks need to be redrawn. A change in
// splitting is reported separately through splitChanged, which may be null, because it requires
// the files to be loaded again. With splitting off, both limits are passed as 0.
bool TTracksPane::SetDisplayOptions(const TSettings &s, bool *splitChanged)
{
    const bool split = s.UseSplitting;
    bool splitting = false;
    bool redrawNeeded = false;
    FTracks->SetDisplayOptions(uint32_t(s.TracksDefaultColor), uint32_t(s.TracksCurrDirDefaultColor),
                               split ? s.SplitSeconds : 0, split ? int(s.SplitMeters) : 0, s.TrackWidth,
                               ClampTrackOpacity(s.TracksOpacity), splitting, redrawNeeded);
    if (splitChanged)
        *splitChanged = splitting;
    return splitting || redrawNeeded;
}

namespace {

// The name a track has in its file; the pieces of a split track share it.
QString TrackBaseName(const TGpsTrack &track)
{
    if (!track.NameInFile.isEmpty())
        return track.NameInFile;
    // Cuts the last " - " part off: "Alps - Day 1 - 2" becomes "Alps - Day 1". A name without that
    // separator gives an empty string.
    return track.DisplayName.section(QStringLiteral(" - "), 0, -2);
}

} // namespace

// Remembers what is shown, takes it all off the map, reloads the files if the splitting changed,
// and shows it again. Returns at once if the new settings change nothing.
void TTracksPane::ReapplyDisplayOptions(const TSettings &s)
{
    TTracksHourglass wait;
    bool splitChanged = false;
    if (!SetDisplayOptions(s, &splitChanged))
        return;
    // What is shown, by file and track name; of waypoints the checked points.
    struct TShown {
        QString File, Name;
        bool Waypoints = false;
        QStringList Checked;
    };
    std::vector<TShown> shown;
    std::set<QString> folderFiles;
    for (int i = 0; i < FTracks->GetCount(); ++i) {
        TGpsTrack *t = FTracks->GetTrack(i);
        // The folder flag would be lost when the collection is cleared, so it is noted per file
        // for the reload.
        if (t->IsFolderTrack)
            folderFiles.insert(t->FileName);
        TShown entry{t->FileName, TrackBaseName(*t), t->DrawsAsWaypoints(), {}};
        for (const TGpsTrackItem &point : t->Points)
            if (point.IsChecked())
                entry.Checked << point.Name;
        // A waypoint track counts as shown if at least one of its points is checked, any other
        // track if it is visible.
        if (entry.Waypoints ? !entry.Checked.isEmpty() : t->Visible)
            shown.push_back(std::move(entry));
    }
    // Off the page, to be drawn again in the new colours and pieces.
    TGoogleMap *map = IsMapLoaded && IsMapLoaded() && Map ? Map() : nullptr;
    for (int i = 0; i < FTracks->GetCount(); ++i) {
        TGpsTrack *t = FTracks->GetTrack(i);
        for (TGpsTrackItem &point : t->Points)
            point.SetChecked(false);
        t->SetVisible(false);
        // OnMap has to be read before it is reset below. The flag is reset even if no map is
        // loaded, so the track is not taken for drawn later.
        if (t->OnMap && map)
            map->RemoveTrack(*t);
        t->SetOnMap(false);
    }
    // With a mere change of colour or width the track objects stay as they are. Only different
    // splitting makes new ones necessary.
    if (splitChanged) {
        QStringList files;
        std::vector<bool> loaded;
        // The file list must be read before Clear empties the collection. files and loaded run in
        // parallel, so index i of one belongs to index i of the other.
        FTracks->ListFiles(files, loaded);
        FTracks->Clear();
        FModel->removeRows(0, FModel->rowCount());
        for (qsizetype i = 0; i < files.size(); ++i) {
            try {
                LoadTrackFile(*FTracks, files[i], nullptr, folderFiles.count(files[i]) > 0, loaded[size_t(i)]);
            } catch (const std::exception &) {
                // A file that no longer loads stays out.
            }
        }
    }
    // Matching by file and base name survives the reload, where pointers would not. If a track now
    // comes in three pieces, all three are shown. The count is read on each pass, since showing a
    // track may load a file and change the collection.
    for (const TShown &entry : shown)
        for (int i = 0; i < FTracks->GetCount(); ++i) {
            TGpsTrack *t = FTracks->GetTrack(i);
            if (t->FileName != entry.File || TrackBaseName(*t) != entry.Name)
                continue;
            if (entry.Waypoints) {
                // Points are matched by name alone, so of several points with the same name in a
                // track all are checked if one was.
                for (TGpsTrackItem &point : t->Points)
                    if (entry.Checked.contains(point.Name))
                        point.SetChecked(true);
            } else {
                t->SetVisible(true);
            }
        }
}

void TTracksPane::ShowTrackPointList(bool show)
{
    tvTrackPoints->setVisible(show);
    if (!show)
        return;
    const int total = splTracks->width();
    // Leaves the tree at least 100 pixels. With 500 in total and a wanted 450 the list gets 400.
    // With 80 in total the difference is negative and the list gets 0.
    const int width = std::max(0, std::min(Options.PointsWidth, total - 100));
    splTracks->setSizes({total - width, width});
    FillTrackPointList();
}

// Tracks and points answer with their track's file, file nodes with their own path. The result is
// empty if no node is focused.
QString TTracksPane::FocusedNodeFilePath() const
{
    const QModelIndex current = tvTracks->currentIndex();
    if (!current.isValid())
        return {};
    const TTrackNode node = NodeAt(current);
    return node.Track ? node.Track->FileName : node.FilePath;
}

// Fills a plain input record, lets EnabledTrackActions decide, and applies the answer to each
// known name. The quick form only checks whether a track is selected and leaves the colour button
// as it is.
void TTracksPane::UpdateTrackActionStates(bool quick)
{
    TTrackActionInput in;
    in.Working = FWindow.Busy.Working;
    in.TracksPaneShown = IsTracksPaneShown();
    // These callbacks may be unset, which counts as false.
    in.MapPaneShown = IsMapPaneShown && IsMapPaneShown();
    in.MapLoaded = IsMapLoaded && IsMapLoaded();
    const QModelIndex current = tvTracks->currentIndex();
    in.NodeFocused = current.isValid();
    in.FocusedIsWaypoint = in.NodeFocused && NodeAt(current).IsWaypointLike();
    uint32_t color = 0xC0C0C0;
    if (quick)
        in.SelectedTrackExists = CollectSelectedTrackItems(true, false, true, nullptr) > 0;
    else {
        in.SelectedTrackExists = FindSelectedTrackColor(color);
        const uint32_t swatch = in.SelectedTrackExists ? color : 0xC0C0C0;
        // The icon is drawn again only if the colour differs from the last one noted in
        // TrackColorSwatch.
        if (swatch != TrackColorSwatch)
            if (QAction *button = FWindow.Action(QStringLiteral("acTracksSetColor")))
                button->setIcon(TrackColorSwatchIcon(swatch));
        TrackColorSwatch = swatch;
    }
    const QStringList enabled = EnabledTrackActions(in);
    // Runs over all names, not just the enabled ones, because the rest must be switched off.
    for (const QString &name : TrackActionNames()) {
        // This name belongs to the combo box, a widget of the pane, so it is not looked up as an
        // action.
        if (name == QLatin1String("coTracksMaxZoomLevel")) {
            if (coTracksMaxZoomLevel)
                coTracksMaxZoomLevel->setEnabled(enabled.contains(name));
            continue;
        }
        // One name stands for both sort actions, which are enabled and disabled together.
        if (name == QLatin1String("subTracksSortOrder")) {
            for (const char *sort : {"acTracksSortByFilename", "acTracksSortByDate"})
                if (QAction *a = FWindow.Action(QLatin1String(sort)))
                    a->setEnabled(enabled.contains(name));
            continue;
        }
        if (QAction *a = FWindow.Action(name))
            a->setEnabled(enabled.contains(name));
    }
}
