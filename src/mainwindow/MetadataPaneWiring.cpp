// SPDX-License-Identifier: GPL-3.0-or-later
// Joins the filters, flat mode and the metadata pane to the file list: the
// filters see the list's items through TFilePaneFilterList, flat mode fills
// the list through the file pane's model, and the metadata pane follows the
// focused image.

#include "geodata/GoogleMap.h"
#include "dialogs/ufrmIptcCodepageInfo.h"
#include "imagedata/PicasaContacts.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/PaneWiring.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"
#include "views/MyExplorerItem.h"

#include <algorithm>
#include <memory>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTreeView>

namespace {

// The file pane's list as the filters see it. Owned by the metadata pane (a
// child object), it outlives neither pane: both pointers are guarded.
class TFilePaneFilterList : public QObject, public TFilterListAccess {
public:
    TFilePaneFilterList(TFilePane *files, TMapPane *map, QObject *parent) : QObject(parent), FFiles(files), FMap(map)
    {
    }

    int Count() const override { return FFiles ? Model()->rowCount() : 0; }
    bool IsFile(int i) const override { return FFiles && Model()->IsFileRow(i); }
    TimageData *Image(int i) const override
    {
        return IsFile(i) ? GetExplorerItemImageData(Model()->Item(i)) : nullptr;
    }
    QString Path(int i) const override { return FFiles ? Model()->PathOf(i) : QString(); }
    bool IsVisible(int i) const override { return !FFiles || Model()->IsRowVisible(i); }
    void SetVisible(int i, bool visible) override
    {
        if (FFiles)
            Model()->SetRowVisible(i, visible);
    }
    int FocusedIndex() const override { return FFiles ? FFiles->FocusedIndex() : -1; }
    void FocusItemAt(int i) override
    {
        if (FFiles)
            FFiles->FocusItemAt(i);
    }
    void FocusFirstFile() override
    {
        if (FFiles)
            FFiles->FocusFirstFile();
    }
    void ClearSelection() override
    {
        if (FFiles)
            FFiles->Selection()->clearSelection();
    }
    void AddToSelection(int i) override
    {
        if (FFiles)
            FFiles->Selection()->select(Model()->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool HasMarker(int i) const override
    {
        return FMap && IsFile(i) &&
               (FMap->HasMarker(Model()->Item(i)->Serial()) || FMap->HasHiddenMarker(Model()->Item(i)->Serial()));
    }
    void HideMarker(int i) override
    {
        if (FMap && IsFile(i))
            FMap->HideMarker(Model()->Item(i)->Serial());
    }
    void ShowMarker(int i) override
    {
        if (FMap)
            FMap->ShowMarker(i);
    }
    bool AllFilesRead() const override
    {
        for (int i = 0; i < Count(); ++i)
            if (IsFile(i) && !Image(i)->IsRead())
                return false;
        return true;
    }
    void ReadAllFilesData() override
    {
        if (FFiles)
            FFiles->ReadAllFilesData();
    }
    void UpdateFileCounts() override
    {
        if (FFiles)
            FFiles->UpdateFileCounts();
    }

private:
    [[nodiscard]] TFileListModel *Model() const { return FFiles->Model(); }
    QPointer<TFilePane> FFiles;
    QPointer<TMapPane> FMap;
};

void FocusCurrentView(TFilePane *files)
{
    if (files->Views && files->Views->currentWidget())
        files->Views->currentWidget()->setFocus();
}

void RepaintViews(TFilePane *files)
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(files->ReportView),
                                    static_cast<QAbstractItemView *>(files->ThumbnailView)})
        if (view)
            view->viewport()->update();
}

void WireFlatMode(TfrmLodestampMain &window, TFilePane *files, TFlatMode &flat, TFilters &filters)
{
    files->AutoPlayModeOn = [&flat] { return flat.AutoPlayMode; };
    // While flat mode owns the list, a folder change from the address box,
    // the history or the favourites lists the new folder flat.
    // A refresh of a collection builds the collection again.
    files->ApplyFilter = [&window, files, &flat, &filters] {
        if ((flat.IsFlatMode() || flat.IsCollectionShown()) && !window.Starting) {
            if (window.Busy.PostAction)
                window.Busy.PostAction(window.Action(
                    flat.IsFlatMode() ? QStringLiteral("acTimerRebuildFlat") : QStringLiteral("acTimerRebuildCollection")));
            return;
        }
        files->FoundFolders = 0;
        filters.ApplyFilter();
    };
    // The images of several folders, from the command line or a second start.
    window.StartupHooks.BuildCollection = [&flat](const QStringList &paths) {
        flat.CollectionFiles = paths;
        flat.CollectionMax = int(paths.size());
        flat.BuildCollection();
    };
    flat.CollectionEnded = [&window] { window.CollectionFiles.clear(); };
    files->ConfirmLeaveCollection = [&flat] { return flat.ConfirmLeaveCollection(); };
    files->LeaveCollection = [&flat] { flat.EndCollection(); };
    flat.SelectedPaths = [files] {
        QStringList paths;
        for (TMyExplorerItem *item : files->SelectedItems())
            paths << item->GetPath();
        return paths;
    };
    flat.FocusedPath = [files] { return files->GetFocusedPath(); };
    flat.ClearListItems = [files] { files->Model()->Clear(); };
    flat.BrowseTo = [files, &flat](const QString &folder) {
        // In flat mode only the root changes; the scan fills the list.
        files->SuppressRootFilter = flat.IsFlatMode();
        files->PendingFocusPath = flat.PendingFocusPath;
        files->BrowseTo(folder);
        files->SuppressRootFilter = false;
    };
    flat.AddFilesToList = [files](const QString &path, bool isFolder, std::unique_ptr<TimageData> record) {
        // The list's own record is queued with the refresh threads; the one
        // read for the filter has done its job.
        record.reset();
        return files->Model()->AppendItem(path, isFolder) >= 0;
    };
    // The list becomes the plain folder listing again; when leaving flat mode
    // did not list a folder, the current one is listed.
    flat.SetListActive = [&window, files](bool active) {
        if (active && files->Model()->rowCount() == 0 && !window.ListedFolder.isEmpty())
            files->BrowseTo(window.ListedFolder);
    };
    flat.ListCount = [files] { return files->Model()->rowCount(); };
    flat.FlushList = [files] { RepaintViews(files); };
    flat.ResetSort = [files] { files->ResetSort(); };
    // The status counts the folders a flat listing found.
    filters.AfterFilesRebuild = [files, &flat, posted = filters.AfterFilesRebuild] {
        if (flat.IsFlatMode())
            files->FoundFolders = flat.Counters.FoundFolders;
        if (posted)
            posted();
    };
    flat.SetFolderColumnVisible = [files](bool visible) {
        if (!visible)
            files->FoundFolders = 0;
        if (files->ReportView)
            files->ReportView->header()->setSectionHidden(TFileListModel::colFolder, !visible);
    };
    flat.LoadPicasaFolder = [](const QString &folder) { GPicasaContacts().LoadFolder(folder); };
    flat.ClearPicasaFiles = [] { GPicasaContacts().ClearFiles(); };
}

} // namespace

void WireFiltersAndMetadata(TfrmLodestampMain &window)
{
    TMetadataPane *pane = window.MetadataPane;
    TFilePane *files = window.FilePane;
    if (!pane || !files)
        return;
    TFilters &filters = pane->Filters();
    pane->SetFileList(new TFilePaneFilterList(files, window.MapPane, pane));

    files->FilterActive = [&filters] { return filters.IsFilterEnabled(); };
    files->RefreshImageInfo = [pane](TimageData *record) { pane->RefreshImageInfo(record, false); };
    filters.QuerySaveChanges = [files] { return !files->QuerySaveChanges || files->QuerySaveChanges(true, false); };
    filters.FocusList = [files] { FocusCurrentView(files); };
    // The map's centre for "near the map position" conditions. Reading it asks
    // the page, and a filter asks once per image and group, so one reading
    // serves a whole pass.
    if (TMapPane *map = window.MapPane) {
        struct TCachedPosition {
            double Latitude = 0, Longitude = 0;
            bool Known = false;
            QElapsedTimer Age;
        };
        auto cached = std::make_shared<TCachedPosition>();
        filters.MapPosition = [map, cached](double &latitude, double &longitude) {
            if (!cached->Age.isValid() || cached->Age.elapsed() > 500) {
                cached->Known = map->Map() && map->Map()->GetPosition(cached->Latitude, cached->Longitude);
                cached->Age.start();
            }
            if (cached->Known) {
                latitude = cached->Latitude;
                longitude = cached->Longitude;
            }
        };
        filters.ShownFavoriteName = [map] {
            return map->coMapFavorites && map->coMapFavorites->currentIndex() >= 0 ? map->coMapFavorites->currentText()
                                                                                  : QString();
        };
    }
    WireFlatMode(window, files, pane->FlatMode(), filters);

    pane->FocusedImage = [files] { return files->FocusedData(); };
    pane->AllImages = [files] {
        QList<TimageData *> all;
        TFileListModel *model = files->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->IsFileRow(row))
                all << GetExplorerItemImageData(model->Item(row));
        return all;
    };
    pane->RepaintList = [files, pane] {
        files->DataSourceView = pane->DataSourceView();
        RepaintViews(files);
    };
    // A listing filters every file afresh: no edit waits for the filter.
    QObject::connect(files, &TFilePane::FilesRebuilt, pane, [&filters] { filters.ClearFilterUpdatePaths(); });
    // Every folder starts with all sources shown.
    QObject::connect(files, &TFilePane::FolderListed, pane, [pane] { pane->SetDataSourceView(0); });
    pane->PreviewIptcCodePage = [&window, files](int codePage) {
        TfrmIptcCodepageInfo info(&window, codePage, files->FocusedData(), GSettings);
        return window.ShowModal(info) == QDialog::Accepted ? info.GetSelectedCodePage() : 0;
    };
    if (TEditCommands *edits = window.Edits) {
        pane->CheckExifToolPresent = [edits] { return edits->CheckExifToolPresent(); };
        pane->ReadSelectedFilesData = [edits](std::vector<TimageData *> &images) {
            return edits->ReadSelectedFilesData(images, true);
        };
        pane->SaveLog = &edits->SaveLog();
        // The IPTC Character Coding menu chooses the pane's read code page;
        // the menu checks the one in use.
        edits->IptcCodePageClicked = [pane](int codePage) { pane->IptcCodePageClicked(codePage); };
        pane->IptcCodePageApplied = [editsPtr = QPointer<TEditCommands>(edits)](int codePage) {
            if (editsPtr)
                editsPtr->IptcCodePage = codePage;
        };
        // What a batch edit changed waits for "Update Filter After Changes".
        edits->RecordForFilterUpdate = [files, &filters](bool allFiles) {
            if (!filters.IsFilterEnabled())
                return;
            QList<int> rows;
            if (allFiles) {
                for (int row = 0; row < files->Model()->rowCount(); ++row)
                    rows << row;
            } else {
                for (const QModelIndex &index : files->Selection()->selectedRows())
                    rows << index.row();
                std::sort(rows.begin(), rows.end());
            }
            filters.UpdateFilterForItems(rows, true);
        };
        edits->UpdateChangedInfo = [&window, pane] {
            const QDockWidget *dock = window.Pane(QStringLiteral("aqdockMetadata"));
            if (dock && dock->isVisible())
                pane->UpdateChangedInfo(nullptr, true);
        };
        // A saved image was read again from its file: the filter decides
        // anew whether it shows, and its marker takes the written position.
        const QPointer<TFilePane> filesPtr(files);
        const QPointer<TMapPane> mapPtr(window.MapPane);
        edits->AfterImageSaved = [filesPtr, mapPtr, &filters](TimageData *image) {
            if (!filesPtr || !image)
                return;
            TFileListModel *model = filesPtr->Model();
            const int row = model->RowOfPath(image->GetFileName());
            if (row < 0 || GetExplorerItemImageData(model->Item(row)) != image)
                return;
            filters.UpdateFilterOnFile(row);
            if (mapPtr && image->HasCoordinates(0))
                mapPtr->RedrawMarker(row);
        };
    }
}
