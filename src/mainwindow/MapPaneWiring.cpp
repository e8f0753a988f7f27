// SPDX-License-Identifier: GPL-3.0-or-later
// Joins the map pane to the file list and the edit commands: the map sees the
// list's rows through TMapFiles (a row's marker id is its item's serial), the
// list's per-record events redraw or drop markers, and positions given on the
// map go into the edit commands' undo history.

#include "mainwindow/PaneWiring.h"

#include "foundation/GeoCoordinate.h"
#include "geodata/GoogleMap.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageInfoFields.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"
#include "views/MyExplorerItem.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace {

// The file pane's rows as the map pane sees them.
class TWindowMapFiles final : public TMapFiles {
public:
    TWindowMapFiles(TFilePane &files, TMapPane &map, TEditCommands *edits) : FFiles(&files), FMap(&map), FEdits(edits)
    {
    }

    // With the file pane gone the count is 0, so a loop over the rows ends before it asks for an
    // item.
    int Count() override { return FFiles ? FFiles->Model()->rowCount() : 0; }

    // The index is a model row, hidden rows included: visibility is reported in the result, not
    // used to skip. A row without an item gives back the default TMapFileItem.
    TMapFileItem Item(int index) override
    {
        TMapFileItem result;
        TMyExplorerItem *item = FFiles ? FFiles->Model()->Item(index) : nullptr;
        if (!item)
            return result;
        result.MarkerId = item->Serial();
        // The record is fetched for file entries alone; for other entries Image keeps its default,
        // so callers have to expect a row without an image.
        if (IsExplorerFileItem(item))
            result.Image = GetExplorerItemImageData(item);
        result.Visible = FFiles->Model()->IsRowVisible(index);
        result.Selected = FFiles->IsRowSelected(index);
        result.DisplayName = QFileInfo(item->GetPath()).fileName();
        return result;
    }

    int FocusedIndex() override { return FFiles ? FFiles->FocusedIndex() : -1; }
    void FocusItemAt(int index) override
    {
        if (FFiles)
            FFiles->FocusItemAt(index);
    }
    void ClearSelection() override
    {
        if (FFiles)
            FFiles->Selection()->clearSelection();
    }
    void SetSelected(int index, bool selected) override
    {
        if (!FFiles)
            return;
        // The index names column 0 and the Rows flag widens it to the whole row. Select and
        // Deselect change this row and leave the others as they are, so replacing a selection
        // takes ClearSelection first.
        FFiles->Selection()->select(FFiles->Model()->index(index, 0),
                                    (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
    }

    // Gives the selected file rows in ascending order. False means the pane is gone or the edit
    // commands' reading did not complete; the list is then empty, because it is cleared before
    // anything can fail.
    bool ReadSelectedFilesData(std::vector<int> &selected) override
    {
        selected.clear();
        if (!FFiles)
            return false;
        // The edit commands read what is unread as busy work that Escape stops.
        if (FEdits) {
            // The images are not used afterwards: the call is made for the reading it does, and
            // the row numbers are gathered separately below.
            std::vector<TimageData *> images;
            if (!FEdits->ReadSelectedFilesData(images, true))
                return false;
        }
        TFileListModel *model = FFiles->Model();
        // The flags are a snapshot, so the loop checks both bounds: a row beyond the model's
        // present end or beyond the flags is left alone.
        const std::vector<bool> selectedRows = FFiles->SelectedRowFlags();
        for (int row = 0; row < model->rowCount() && size_t(row) < selectedRows.size(); ++row)
            if (selectedRows[size_t(row)] && IsExplorerFileItem(model->Item(row))) {
                TimageData *image = GetExplorerItemImageData(model->Item(row));
                // Reads what is still unread at this point, which is the normal case when there
                // are no edit commands to have read it before.
                if (!image->IsRead())
                    image->Refresh(false);
                selected.push_back(row);
            }
        return true;
    }

    void ReadAllFilesData() override
    {
        if (FFiles)
            FFiles->ReadAllFilesData();
    }

    void UpdateStatusText() override { SyncMarkerFlags(); }

    void Repaint() override
    {
        if (!FFiles)
            return;
        // The two views have different types, so both are cast to their common base for one list.
        // The viewport is updated rather than the view, because the rows are drawn on the
        // viewport.
        for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(FFiles->ReportView),
                                        static_cast<QAbstractItemView *>(FFiles->ThumbnailView)})
            if (view)
                view->viewport()->update();
    }

    void AfterBatchEdit() override
    {
        if (FEdits)
            FEdits->AfterBatchEdit();
        Repaint();
        SyncMarkerFlags();
    }

    // One caption and text pair for each visible field, in the settings' order. The fields are
    // looked up at each call, so a changed choice shows in the next hint. No item or no settings
    // gives no rows.
    std::vector<TMarkerInfoRow> MapHintRows(int index) override
    {
        std::vector<TMarkerInfoRow> rows;
        TMyExplorerItem *item = FFiles ? FFiles->Model()->Item(index) : nullptr;
        if (!item || !GSettings)
            return rows;
        const TImageInfoFields &fields = GSettings->MapHintFields;
        for (int i = 0; i < fields.GetVisibleCount(); ++i) {
            const TImageInfoField *field = fields.GetVisibleField(i);
            rows.push_back({field->GetCaption(), FFiles->GetFieldText(item, field->GetFieldId(), 0, true)});
        }
        return rows;
    }

    void PasteImageData(TimageData &source) override
    {
        if (FEdits)
            FEdits->PasteImageData(&source, QString());
    }

    // The list's marker flags and counts follow the markers the map holds.
    void SyncMarkerFlags()
    {
        // Every row with an item is set from HasMarker, on or off, so a marker that has gone also
        // clears its row's flag. The total is copied before UpdateFileCounts, so that the update
        // finds the new number.
        if (!FFiles || !FMap)
            return;
        TFileListModel *model = FFiles->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (TMyExplorerItem *item = model->Item(row))
                model->SetOnMap(row, FMap->HasMarker(item->Serial()));
        FFiles->FilesShownOnMap = FMap->FilesShownOnMap;
        FFiles->UpdateFileCounts();
    }

private:
    // Guarded pointers: each turns null when its object is destroyed, and FEdits may be null from
    // the start. Hence the tests at the top of the methods.
    QPointer<TFilePane> FFiles;
    QPointer<TMapPane> FMap;
    QPointer<TEditCommands> FEdits;
};

// Owns the adapter for as long as the map pane lives.
class TMapFilesHolder final : public QObject {
public:
    // The map is the Qt parent, so the holder and the adapter inside it are deleted together with
    // the map.
    TMapFilesHolder(TMapPane &map, TFilePane &files, TEditCommands *edits)
        : QObject(&map), Files(files, map, edits)
    {
    }
    TWindowMapFiles Files;
};

} // namespace

void WireMapPane(TfrmLodestampMain &window)
{
    TMapPane *map = window.MapPane;
    TFilePane *files = window.FilePane;
    // Both panes have to exist before this is called; with one missing, nothing at all is hooked
    // up. The edit commands are optional.
    if (!map || !files)
        return;
    TEditCommands *edits = window.Edits;
    // The holder is also the context of the connections below. They end when it is deleted with
    // the map, which is why those slots may keep the plain pointers map and mapFiles.
    auto *holder = new TMapFilesHolder(*map, *files, edits);
    TWindowMapFiles *mapFiles = &holder->Files;
    map->Files = mapFiles;
    if (edits)
        map->History = &edits->History();

    // The hooks below are stored in the file pane and the window, not tied to the holder, so they
    // can be called after the map has gone. Testing mapPtr covers mapFiles too, since the adapter
    // lives as long as the map.
    const QPointer<TMapPane> mapPtr(map);
    const QPointer<TFilePane> filesPtr(files);
    const QPointer<TEditCommands> editsPtr(edits);

    // Markers and flags change after the map's own commands and page loads.
    for (const char *name : {"acFilesShowOnMap", "acFilesHideOnMap", "acMapZoomAllFiles", "acMapZoomSelectedFiles",
                             "acTimerShowAllFilesOnMap"})
        if (QAction *action = window.Action(QLatin1String(name)))
            QObject::connect(action, &QAction::triggered, holder, [map, mapFiles] {
                mapFiles->SyncMarkerFlags();
                map->ShowSelectedMarkers();
            });
    QObject::connect(files, &TFilePane::SelectionChanged, holder, [map] { map->ShowSelectedMarkers(); });

    files->ShowFilesOnMap = [mapPtr, mapFiles] {
        if (!mapPtr)
            return;
        mapPtr->ShowFilesOnMap();
        mapFiles->SyncMarkerFlags();
    };
    files->UpdateFocusMarker = [mapPtr](bool center) {
        if (mapPtr)
            mapPtr->UpdateFocusMarker(center, false);
    };
    files->ShowMarkerInfoWindow = [mapPtr, filesPtr](TMyExplorerItem *item) {
        if (!mapPtr || !filesPtr)
            return;
        // The list speaks of items and the map of rows, so the serial is turned into a row. No
        // item becomes row -1, which is passed on to the map as well.
        const int row = item ? filesPtr->Model()->RowOfSerial(item->Serial()) : -1;
        mapPtr->ShowMarkerInfoWindow(row, false, NoCoordinate, NoCoordinate);
    };
    files->MarkerMoveInProgress = [mapPtr] { return mapPtr && mapPtr->MarkerMoveInProgress; };
    files->OnImageDataPositionChanged = [mapPtr, filesPtr](TMyExplorerItem *item) {
        if (!mapPtr || !filesPtr || !item)
            return;
        TFileListModel *model = filesPtr->Model();
        // A serial that is no longer in the list gives a negative row, and nothing is redrawn.
        const int row = model->RowOfSerial(item->Serial());
        if (row < 0)
            return;
        // Touches files that already have a marker; one that gains its first coordinates here gets
        // none. If a marked file loses its coordinates, the marker is removed, HasMarker then
        // answers false and the row's flag is cleared.
        if (mapPtr->HasMarker(item->Serial())) {
            TimageData *image = item->Data();
            if (image && image->HasCoordinates(0))
                mapPtr->RedrawMarker(row);
            else
                mapPtr->RemoveMarker(item->Serial());
            model->SetOnMap(row, mapPtr->HasMarker(item->Serial()));
        }
        // Outside the marker test: the focus marker has to follow the focused file even when that
        // file has no marker of its own.
        if (row == filesPtr->FocusedIndex())
            mapPtr->UpdateFocusMarker(false, false);
    };
    // Raised from a record's destructor (also while the list empties or the
    // window goes): only the serial and the record's address are used, never
    // the model, and the page is not waited for.
    files->OnImageDataDestroying = [mapPtr, editsPtr, previous = files->OnImageDataDestroying](TMyExplorerItem *item) {
        // The handler found at wiring time is kept and called first, so both run. Code that sets
        // this hook later has to chain in the same way or this step is lost.
        if (previous)
            previous(item);
        if (!item || !IsExplorerFileItem(item))
            return;
        TimageData *image = item->Data();
        if (mapPtr) {
            if (image)
                mapPtr->ImageDestroying(image);
            // Goes by serial, so it also works for a file entry whose record is already null.
            mapPtr->ForgetMarker(item->Serial());
        }
        if (editsPtr && image)
            editsPtr->OnImageDataDestroying(image);
    };
    // Evaluated at each call: the bridge must be bound, its page loaded and the pane visible at
    // that moment.
    const auto mapReady = [mapPtr, &window] {
        QDockWidget *dock = window.Pane(QStringLiteral("aqdockMap"));
        return mapPtr && mapPtr->Map() && mapPtr->Map()->IsPageOk() && dock && dock->isVisible();
    };
    // When the map is not ready, ShowPosition stays set and a later call can try again. Once past
    // the test it is cleared, so the request is served once.
    files->ProcessStartupMapStep = [mapReady, &window] {
        if (!mapReady())
            return;
        if (QAction *action = window.Action(QStringLiteral("acMapSetMarkerFromFocusedFile")))
            action->trigger();
        window.StartupOptions.ShowPosition = false;
    };

    window.StartupHooks.ShowSelectionOnMap = [mapPtr, mapFiles, &window] {
        if (!mapPtr)
            return;
        // The zoom is read when the hook runs, not when it is set, so options filled in after the
        // wiring still count.
        mapPtr->ShowSelectionOnMap(window.StartupOptions.Zoom);
        mapFiles->SyncMarkerFlags();
    };
    // Unlike ProcessStartupMapStep this neither tests whether the map is ready nor clears
    // ShowPosition; both are left to the caller.
    window.StartupHooks.SetPositionMarkerFromFocusedImage = [&window] {
        if (QAction *action = window.Action(QStringLiteral("acMapSetMarkerFromFocusedFile")))
            action->trigger();
    };
    window.StartupHooks.ShowFilesOnMap = [mapPtr, mapFiles] {
        if (!mapPtr)
            return;
        mapPtr->ShowFilesOnMap();
        mapFiles->SyncMarkerFlags();
    };
}
