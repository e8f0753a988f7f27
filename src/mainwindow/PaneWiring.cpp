// SPDX-License-Identifier: GPL-3.0-or-later
// Joins the panes' controllers where one needs another: the start-up options
// and the edit commands reach the images through the file pane.

#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/PaneWiring.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "views/MyExplorerItem.h"

#include <QAction>
#include <QMenu>
#include <QItemSelectionModel>
#include <QStatusBar>
#include <QTreeView>

void TfrmLodestampMain::WirePanes()
{
    WireFilesAndEdits();
    WireEditCommands(*this);
    WireMapPane(*this);
    WireTracksPane(*this);
    WireFiltersAndMetadata(*this);
    WireEditor(*this);
    FillFilesToolbar();
}

void TfrmLodestampMain::ReleasePanes()
{
    // The panes use the window's members to their last breath: they go
    // while those exist, newest first, not among the children QWidget frees
    // after the members are gone.
    delete Edits;
    Edits = nullptr;
    delete MetadataPane;
    MetadataPane = nullptr;
    delete TracksPane;
    TracksPane = nullptr;
    delete MapPane;
    MapPane = nullptr;
    delete FilePane;
    FilePane = nullptr;
}

void TfrmLodestampMain::WireFilesAndEdits()
{
    if (!FilePane)
        return;
    TFilePane *files = FilePane;
    StartupHooks.BrowseTo = [files](const QString &folder) { files->BrowseTo(folder); };
    StartupHooks.SelectFiles = [files](const QStringList &paths) { files->SelectFilesByPath(paths); };
    StartupHooks.SelectAll = [files] { files->SelectAllOrInvertFiles(false); };
    // File > Favorites lists the same folders as the pane's favourites button.
    if (QMenu *favorites = Menu(QStringLiteral("subFilesfavorites")))
        connect(favorites, &QMenu::aboutToShow, files, [files, favorites] { files->FillFavoritesMenu(*favorites); });
    // The window's status bar shows the hints of the commands under the
    // mouse and the names of the people under it in the preview.
    QStatusBar *hints = statusBar();
    hints->setObjectName(QStringLiteral("HintStatusBar1"));
    files->ShowHintStatus = [hints](const QString &text) {
        if (text.isEmpty())
            hints->clearMessage();
        else
            hints->showMessage(text);
    };
    // Ctrl+A selects the tracks tree's nodes while the tree has the focus,
    // else the file items of the list.
    TTracksPane *tracks = TracksPane;
    connect(Action(QStringLiteral("acFilesOrTracksSelectAll")), &QAction::triggered, files, [files, tracks] {
        if (tracks && tracks->TracksTree()->hasFocus())
            tracks->SelectAllTrackNodes();
        else
            files->SelectAllOrInvertFiles(false);
    });
    connect(Action(QStringLiteral("acFilesOrTracksInvertSelection")), &QAction::triggered, files,
            [files] { files->SelectAllOrInvertFiles(true); });
    // View › Image Files › Sort offers the sort columns of the view-mode drop-down.
    if (QMenu *sort = Menu(QStringLiteral("subFilesSort")))
        connect(sort, &QMenu::aboutToShow, files, [files, sort] { files->FillSortMenu(*sort); });
    if (!Edits)
        return;
    TEditCommands *edits = Edits;
    StartupHooks.QuerySaveChanges = [edits] { return edits->QuerySaveChanges(true, false); };
    files->QuerySaveChanges = [edits](bool offerNo, bool deferSave) { return edits->QuerySaveChanges(offerNo, deferSave); };
    edits->SelectedImages = [files] { return files->SelectedData(); };
    edits->FocusedImage = [files] { return files->FocusedData(); };
    edits->AllImages = [files] {
        std::vector<TimageData *> all;
        TFileListModel *model = files->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (TMyExplorerItem *item = model->Item(row))
                if (TimageData *data = item->Data())
                    all.push_back(data);
        return all;
    };
    edits->UpdateFileCounts = [files] { files->UpdateFileCounts(); };
    edits->ShowStatusNote = [files](const QString &note) { files->SetStatusNote(note); };
    edits->OpenFolder = [files](const QString &folder) { files->BrowseTo(folder); };
}
