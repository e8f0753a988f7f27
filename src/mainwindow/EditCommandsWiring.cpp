// SPDX-License-Identifier: GPL-3.0-or-later
// The edit commands and the file list, both ways: what a batch edit, a save
// or a rename changes shows in the list at once, and what the list does to
// its records (reading, a new folder) reaches the undo history and the save
// question.

#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "views/MyExplorerItem.h"

#include <QItemSelectionModel>
#include <QMenu>

namespace {

// Keeps a hook another wiring may already have set and runs it first.
template <typename... Args>
void Chain(std::function<void(Args...)> &hook, std::function<void(Args...)> added)
{
    if (!hook) {
        hook = std::move(added);
        return;
    }
    hook = [before = std::move(hook), added = std::move(added)](Args... args) {
        before(args...);
        added(args...);
    };
}

void RepaintAllRows(TFileListModel *model)
{
    for (int row = 0; row < model->rowCount(); ++row)
        model->RowChanged(row);
}

} // namespace

void WireEditCommands(TfrmLodestampMain &window)
{
    TFilePane *files = window.FilePane;
    TEditCommands *edits = window.Edits;
    if (!files || !edits)
        return;
    TFileListModel *model = files->Model();

    // --- What the edits change shows in the list ---------------------------------
    Chain(edits->AfterImagesChanged, std::function<void()>([files, model] {
              RepaintAllRows(model);
              files->UpdateFileCounts();
          }));
    // The list repaints a row itself when its record was read; the whole
    // list is what the edits ask for after changing fields on their own.
    Chain(edits->RepaintImage, std::function<void(TimageData *)>([model](TimageData *image) {
              if (!image)
                  RepaintAllRows(model);
          }));
    // Renaming starts from the focused item (any item, a folder too).
    if (!edits->HasFocusedItem)
        edits->HasFocusedItem = [files] { return files->FocusedIndex() >= 0; };
    if (!edits->RenameInList)
        edits->RenameInList = [model](TimageData *, const QString &from, const QString &to) {
            model->RenameRow(model->RowOfPath(from), to);
        };

    // The data templates and the IPTC code pages are listed afresh each time
    // their submenus open.
    if (QMenu *templates = window.Menu(QStringLiteral("subImageDataTemplates2")))
        QObject::connect(templates, &QMenu::aboutToShow, edits,
                         [edits, templates] { edits->BuildTemplatesMenu(templates); });
    if (QMenu *coding = window.Menu(QStringLiteral("subImagesIptcCoding")))
        QObject::connect(coding, &QMenu::aboutToShow, edits, [edits, coding] { edits->BuildIptcCodingMenu(coding); });

    // --- The records' read events ---------------------------------------------------
    // The pane repaints the row and then hands the record on; the handler's
    // check that every file is read walks the rows through a cursor that
    // starts again only when the rows change.
    Chain(files->OnImageDataRead, std::function<void(TimageData *)>([edits](TimageData *record) {
              edits->OnImageDataRead(record);
          }));
    edits->ListItemCount = [model] { return model->rowCount(); };
    edits->ListImage = [model](int row) -> TimageData * {
        TMyExplorerItem *item = model->Item(row);
        return IsExplorerFileItem(item) ? item->Data() : nullptr;
    };
    const auto restart = [edits] { edits->RestartReadCheck(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, edits, restart);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, edits, restart);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, edits, restart);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, edits, restart);
    // A folder load and a refresh time the reading afresh.
    QObject::connect(files, &TFilePane::FolderListed, edits, [edits] { edits->ResetReadStatistics(); });
    Chain(files->ResetReadStatistics, std::function<void()>([edits] { edits->ResetReadStatistics(); }));
    edits->ImagesInitializingSeconds = [files] { return files->ListingSeconds; };
    if (!edits->FlatMode)
        edits->FlatMode = [&window] { return window.MetadataPane && window.MetadataPane->FlatMode().IsFlatMode(); };

    // --- What the list does to its records reaches the history ---------------------
    // A new folder frees the old records: the history that points at them goes.
    Chain(files->ClearUndoHistory, std::function<void()>([edits] {
              edits->History().Clear();
              edits->UpdateActionStates();
          }));
    Chain(files->ArmSaveQuestion, std::function<void()>([edits] { edits->SaveQuestion = true; }));
    if (!files->SaveQuestionArmed)
        files->SaveQuestionArmed = [edits] { return edits->SaveQuestion && edits->ChangedCount() > 0; };
    if (!files->StoreSaveFolder)
        files->StoreSaveFolder = [edits](const QString &folder) {
            edits->AfterSaveStep = 1;
            edits->AfterSaveFolder = folder;
        };
    // A click on the stars of a selected item rates the selection; of another
    // item, that item only. Either way it is one undo set.
    if (!files->SetRating)
        files->SetRating = [files, model, edits](TMyExplorerItem *item, int rating) {
            const int row = model->RowOfSerial(item->Serial());
            if (files->IsRowSelected(row))
                edits->SetRating(rating);
            else if (TimageData *record = item->Data())
                edits->SetRating(rating, record);
        };
}
