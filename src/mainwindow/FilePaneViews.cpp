// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane's drawing, captions and ratings, and its columns, sorting
// and view mode.

#include "mainwindow/FilePane.h"
#include "mainwindow/FilePaneDefaults.h"

#include "foundation/StringRoutines.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/PicasaContacts.h"
#include "mainwindow/FilePaneDelegates.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "settings/FolderHistory.h"
#include "settings/Settings.h"
#include "views/ImageView.h"
#include "views/ImageViewRules.h"
#include "views/ImageViewWidget.h"
#include "views/ThumbnailWorker.h"
#include "views/ufrmSelectFolderPopup.h"
#include "views/ufrmSetColumnsAndCaptions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>


// --- Drawing, captions, rating ---------------------------------------------------------

QString TFilePane::GetFieldText(TMyExplorerItem *item, int fieldId, int maxLength, bool withUnits) const
{
    // Folders have no fields, so they give an empty text for each id.
    if (!IsExplorerFileItem(item))
        return {};
    try {
        const int row = FModel->RowOfSerial(item->Serial());
        // The file size comes from the model and not from the record, so it can be shown before
        // the image has been read.
        if (fieldId == fiFileSize)
            return FileSizeText(FModel->FileSize(row));
        // The rating is shown as stars by the painters, so it has no text, in hints as well as in
        // the list.
        if (fieldId == fiRating)
            return {};
        TimageData *record = item->Data();
        // Painting never reads: an unread record (queued with its refresh
        // thread when it was made) shows nothing yet.
        if (!record || !record->IsRead()) {
            // The file date is known to the model too, and is the one further field an unread
            // image can show.
            if (fieldId == fiFileDate)
                return QLocale().toString(FModel->Modified(row), QLocale::ShortFormat);
            return {};
        }
        // Without settings the text uses metric lengths, sexagesimal seconds and the standard
        // coordinate format.
        const bool imperial = GSettings && GSettings->LengthUnit == 1;
        const bool sexagesimal = !GSettings || GSettings->DisplaySexagesimalSeconds;
        const bool standard = !GSettings || GSettings->CoordFormat == 1;
        return record->GetItemText(fieldId, DataSourceView, withUnits, standard, sexagesimal ? 1 : 0, imperial,
                                   GetCurrentLanguage(), maxLength);
    } catch (...) {
        // This runs during painting, where an exception must not travel through Qt's event
        // handling. A field that fails simply shows nothing.
        return {};
    }
}

const TImageInfoFields &TFilePane::HintFields() const
{
    // Each view mode has its own hint set. Without settings the pane's defaults stand in, and the
    // result refers to the live set, so it should not be kept across a change of mode.
    if (FViewMode == 1)
        return GSettings ? GSettings->ThumbnailHintFields : FDefaults->ThumbHintFields;
    return GSettings ? GSettings->HintFields : FDefaults->HintFields;
}

bool TFilePane::HintShowsThumbnail() const
{
    return !(GSettings && !GSettings->ShowHint) && HintFields().GetShowThumbnail();
}

QString TFilePane::HintText(int row) const
{
    TMyExplorerItem *item = FModel->Item(row);
    if (!item)
        return {};
    // A folder shows its name even when hints are switched off, because this test comes before the
    // ShowHint setting is looked at.
    if (!IsExplorerFileItem(item))
        return QFileInfo(item->GetPath()).fileName();
    if (GSettings && !GSettings->ShowHint)
        return {};
    try {
        const TImageInfoFields &set = HintFields();
        std::vector<THintLine> lines;
        for (int i = 0; i < set.GetVisibleCount(); ++i) {
            const TImageInfoField *field = set.GetVisibleField(i);
            lines.push_back({field->GetCaption(), GetFieldText(item, field->GetFieldId(), 0, true)});
        }
        // After a search through folders, equal names can come from different places, so the full
        // path takes the place of the bare name.
        const QString name = set.IsEnabled() ? (FoundFolders > 0 ? item->GetPath() : QFileInfo(item->GetPath()).fileName())
                                             : QString();
        return BuildHintText(name, lines, set.GetShowThumbnail());
    } catch (...) {
        return {};
    }
}

bool TFilePane::IsFieldShown(int fieldId) const
{
    const TImageInfoFields &fields = FViewMode == 1 ? ThumbFields() : ListFields();
    const TImageInfoField *field = fields.FindField(fieldId);
    return field && field->Visible;
}

void TFilePane::UpdateRatingActions(bool withShortcuts)
{
    const bool enabled = !FWindow.Busy.Working && FCounts.Selected > 0;
    // The bare digits 0 to 5 act as shortcuts only while the list has the focus and shows the
    // rating. Otherwise they are taken away, so that digits typed into another input field arrive
    // there.
    const bool keys = ListHasFocus() && IsFieldShown(fiRating);
    for (int value = 0; value <= 5; ++value) {
        QAction *rating = FWindow.EnsureAction(QStringLiteral("acFilesRating%1").arg(value),
                                               GetText("Rating") + QStringLiteral(" %1").arg(value));
        rating->setEnabled(enabled);
        if (withShortcuts)
            rating->setShortcut(keys ? QKeySequence(Qt::Key(Qt::Key_0 + value)) : QKeySequence());
    }
}

void TFilePane::ResetRatingHitArea()
{
    // The height of 0 alone makes RatingFromStarClick refuse each click, and the far-off origin
    // keeps the area out of reach as well. Clicks on stars work again once the values of a drawn
    // star row have been put in.
    RatingStarOrigin = QPoint(10000, 10000);
    RatingRowHeight = 0;
    RatingStarStep = 13;
}

bool TFilePane::RatingClick(int row, QPoint click)
{
    TMyExplorerItem *item = FModel->Item(row);
    if (!IsExplorerFileItem(item))
        return false;
    TimageData *record = GetExplorerItemImageData(item);
    // An unread record's current rating is unknown, so a click could neither set nor clear it
    // properly. The click then goes on to the view as an ordinary one.
    if (!record->IsRead())
        return false;
    const QRect bounds = CurrentView()->visualRect(FModel->index(row, 0));
    const int current = record->GetItemValue(fiRating).ToNumber().value_or(0);
    const std::optional<int> value =
        RatingFromStarClick(bounds.topLeft() + RatingStarOrigin, RatingRowHeight, click, current, RatingStarStep);
    if (!value)
        return false;
    if (SetRating) {
        SetRating(item, *value);
    } else {
        std::vector<TimageData *> targets;
        // A click inside the selection rates all selected images with the value worked out from
        // the clicked one. With the clicked image at 3, a click on its third star clears the whole
        // selection. A click outside the selection rates that single image.
        if (IsRowSelected(row))
            targets = SelectedData();
        else
            targets.push_back(record);
        for (TimageData *target : targets)
            target->SetItemValue(fiRating, TVariant(int32_t(*value)));
    }
    // Several rows may have changed, so the model announces each one, not just the row that was
    // clicked.
    for (int r = 0; r < FModel->rowCount(); ++r)
        FModel->RowChanged(r);
    RatingAssigning = true;
    FWindow.Timers[QStringLiteral("timStopRatingAssignment")]->start();
    UpdateFileCounts();
    return true;
}

QImage TFilePane::Thumbnail(int row) const
{
    TMyExplorerItem *item = FModel->Item(row);
    if (!item)
        return {};
    // A stored null image also counts as an answer. It marks a thumbnail that could not be made
    // and keeps it from being requested at each repaint.
    const auto it = FThumbImages.constFind(item->Serial());
    if (it != FThumbImages.constEnd())
        return it.value();
    // The set remembers what has been asked for, since painting calls this again and again before
    // the worker answers. The caller gets a null image until ThumbnailArrived stores the result.
    if (!FThumbRequested.contains(item->Serial())) {
        FThumbRequested.insert(item->Serial());
        // Files this program cannot draw and folders take the desktop's
        // cached thumbnail; excluded kinds keep their icon.
        const int source = GetThumbnailSource(item->GetPath(), item->IsFolder());
        if (source == tsIcon)
            return {};
        TThumbRequest request;
        request.FileName = item->GetPath();
        request.IsFolder = item->IsFolder();
        request.UseShell = source == tsShell;
        // As many pixels as the screen shows in the box.
        const int size = ThumbnailPixels(GSettings ? GSettings->ThumbnailSize : FDefaults->ThumbnailSize,
                                         ThumbnailView->devicePixelRatioF());
        request.MaxWidth = size;
        request.MaxHeight = size;
        request.BackColor = FPalette[10].rgb();
        // The item's serial serves as the key, not its row, because sorting can change the row
        // before the picture arrives.
        FThumbnails->Request(quint64(item->Serial()), request);
    }
    return {};
}

void TFilePane::ThumbnailArrived(quint64 key, std::shared_ptr<TThumbInfo> record)
{
    QImage image;
    if (record)
        record->ReadBitmap(image);
    // The picture was made in screen pixels, so its ratio must be set for it to be drawn at the
    // size of the box and not enlarged by the screen's ratio.
    if (!image.isNull())
        image.setDevicePixelRatio(ThumbnailPictureRatio(std::max(image.width(), image.height()),
                                                        GSettings ? GSettings->ThumbnailSize : FDefaults->ThumbnailSize,
                                                        ThumbnailView->devicePixelRatioF()));
    // Stored even when the image is null or its item has left the list. In the second case the row
    // lookup fails below and nothing is repainted.
    FThumbImages.insert(int32_t(key), image);
    const int row = FModel->RowOfSerial(int32_t(key));
    if (row >= 0)
        ThumbnailView->update(FModel->index(row, 0));
}

void TFilePane::UpdateVisibleThumbnailKeys()
{
    // Only the thumbnail view on screen says what is visible.
    if (FViewMode != 1 || !ThumbnailView->isVisible())
        return;
    std::set<uint64_t> keys;
    const QRect area = ThumbnailView->viewport()->rect();
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const QRect rect = ThumbnailView->visualRect(FModel->index(row, 0));
        if (rect.intersects(area))
            keys.insert(uint64_t(FModel->Item(row)->Serial()));
    }
    // The worker must get the new keys before the old requests are forgotten. In the opposite
    // order, an item asked for again could be dropped by the keys of the previous scroll position.
    FThumbnails->SetVisibleKeys(keys);
    // A request the worker dropped as off screen (by the keys it had then)
    // is asked again when its item is next drawn.
    for (auto it = FThumbRequested.begin(); it != FThumbRequested.end();) {
        if (!FThumbImages.contains(*it))
            it = FThumbRequested.erase(it);
        else
            ++it;
    }
    // The repaint makes the visible items call Thumbnail again, which renews the requests
    // forgotten above.
    ThumbnailView->viewport()->update();
}

QString TFilePane::RenameItem(int row, const QString &typedName)
{
    TMyExplorerItem *item = FModel->Item(row);
    if (!IsExplorerFileItem(item))
        return {};
    const QString oldPath = item->GetPath();
    // The disk comes first. Only when the rename has succeeded do the model and the Picasa
    // contacts learn the new path, so a refused name leaves both as they were.
    const QString newPath = RenameFileWithCompanions(oldPath, typedName);
    if (newPath.isEmpty())
        return {};
    FModel->RenameRow(row, newPath);
    GPicasaContacts().RenameFile(oldPath, newPath);
    return newPath;
}

void TFilePane::ApplyVisibility(int row, bool visible)
{
    // Hidden rows are kept by each view and not by the model, so both must be told. Otherwise a
    // filter would show different files after a change of view mode.
    ReportView->setRowHidden(row, {}, !visible);
    ThumbnailView->setRowHidden(row, !visible);
}

void TFilePane::FitAddressBox()
{
    // What the toolbar's buttons take beside the box.
    const QLayout *layout = tbFiles->layout();
    const QMargins margins = tbFiles->contentsMargins() + (layout ? layout->contentsMargins() : QMargins());
    int others = margins.left() + margins.right() + 4;
    if (tbFiles->isMovable())
        others += tbFiles->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, tbFiles);
    for (QAction *action : tbFiles->actions()) {
        QWidget *widget = tbFiles->widgetForAction(action);
        // The address box itself must stay out of the sum, or its own width would reduce the room
        // left for it.
        if (widget && widget != coDirectories && action->isVisible())
            others += widget->sizeHint().width() + (layout ? layout->spacing() : 0);
    }
    // A cap, not a fixed width: when the toolbar shrinks its layout can
    // still narrow the box before any button has to give way.
    coDirectories->setMaximumWidth(AddressBoxWidth(tbFiles->width(), others));
}

bool TFilePane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tbFiles) {
        if (event->type() == QEvent::Resize)
            FitAddressBox();
        // The toolbar and the preview panel are only observed. Returning false lets them handle
        // their resize as usual.
        return false;
    }
    if (watched == pnlPreview2) {
        if (event->type() == QEvent::Resize && FImageView)
            FImageView->AdjustToParent();
        return false;
    }
    const bool isView = watched == ReportView || watched == ThumbnailView;
    const bool isViewport = watched == ReportView->viewport() || watched == ThumbnailView->viewport();
    // A larger or smaller viewport shows other cells, so the keys of the visible thumbnails are
    // worked out again when the timer fires.
    if (watched == ThumbnailView->viewport() && event->type() == QEvent::Resize)
        FVisibleKeysTimer->start();
    if (isView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            DirectoryUp();
            return true;
        }
        // Return without a focused item is passed on to the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FocusedIndex() >= 0) {
            OpenItem(FocusedIndex());
            return true;
        }
    }
    if (isView && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QTimer::singleShot(0, this, [this] { UpdateRatingActions(true); });
    if (isViewport && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Remembered for each press in a viewport, before a star click can end the handling below.
        FLastMouseLeft = mouse->button() == Qt::LeftButton;
        if (FLastMouseLeft && mouse->modifiers() == Qt::NoModifier) {
            auto *view = static_cast<QAbstractItemView *>(watched->parent());
            const QModelIndex index = view->indexAt(mouse->position().toPoint());
            // A star click rates and leaves the selection as it was.
            if (index.isValid() && RatingClick(index.row(), mouse->position().toPoint()))
                return true;
        }
    }
    if (isViewport && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        auto *view = static_cast<QAbstractItemView *>(watched->parent());
        const QModelIndex index = view->indexAt(help->pos());
        QString text = index.isValid() ? HintText(index.row()) : QString();
        // The thumbnail joins the hint when the hint set asks for it and the
        // workers have made it (a hint never decodes on this thread).
        if (!text.isEmpty())
            text = HintHtml(text, HintShowsThumbnail() && FModel->IsFileRow(index.row()) ? Thumbnail(index.row()) : QImage());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, view, view->visualRect(index), 8000);
        // The event is consumed even without a text, so the view does not put up a tip of its own.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- Columns, sorting, view mode ---------------------------------------------------------

QString TFilePane::ColumnCaption(int column) const
{
    const int tag = TFileListModel::TagOfColumn(column);
    const bool imperial = GSettings && GSettings->LengthUnit == 1;
    // Type, name and folder are the list's own columns and have fixed captions. The remaining tags
    // are field ids, for which the caption in the field set goes before the general one, and the
    // unit is added.
    switch (tag) {
    case -1:
        return GetText("Type");
    case 0:
        return GetText("Name");
    case 1000:
        return GetText("Folder");
    default:
        try {
            const TImageInfoField *field = ListFields().FindField(tag);
            return GetFieldCaptionWithUnit(tag, imperial, field ? field->GetCaption() : GetFieldCaption(tag));
        } catch (...) {
            return {};
        }
    }
}

void TFilePane::SetViewMode(int mode)
{
    // Any value other than 1 means the report. The mode is later used as an index into the two
    // palettes, so it must stay 0 or 1.
    FViewMode = mode == 1 ? 1 : 0;
    ResetRatingHitArea();
    if (QAction *report = FWindow.Action(QStringLiteral("acFilesViewReport")))
        report->setChecked(FViewMode == 0);
    if (QAction *thumbs = FWindow.Action(QStringLiteral("acFilesViewThumbnails")))
        thumbs->setChecked(FViewMode == 1);
    FPalette = FPalettes[FViewMode];
    // Asked before the switch, because the outgoing view loses the focus when it is hidden.
    // Without this the keyboard would no longer reach the list after a change of mode.
    const bool hadFocus = Views->currentWidget() && Views->currentWidget()->hasFocus();
    Views->setCurrentWidget(CurrentView());
    if (hadFocus)
        CurrentView()->setFocus();
    if (GSettings)
        GSettings->ViewMode = FViewMode;
    if (FSelection->currentIndex().isValid())
        CurrentView()->scrollTo(FSelection->currentIndex());
    // The keys are not updated while the report is on screen, so they are out of date when the
    // thumbnails come back.
    if (FViewMode == 1)
        FVisibleKeysTimer->start();
    // The two modes show different fields, so whether the rating is visible, and with it the digit
    // shortcuts, can change here.
    UpdateRatingActions(true);
}

void TFilePane::SetPalettes(const TListPalette &details, const TListPalette &thumbnails)
{
    FPalettes[0] = details;
    FPalettes[1] = thumbnails;
    // FPalette is a copy of the current mode's set, so it has to be renewed whenever either set is
    // replaced.
    FPalette = FPalettes[FViewMode];
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ReportView), static_cast<QAbstractItemView *>(ThumbnailView)}) {
        // Each view gets its own set regardless of the mode, so the hidden one already has its
        // colours when it is switched to.
        const TListPalette &set = FPalettes[view == ThumbnailView ? 1 : 0];
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, set[0]);
        palette.setColor(QPalette::Text, set[1]);
        palette.setColor(QPalette::Highlight, set[2]);
        view->setPalette(palette);
        view->viewport()->update();
    }
    QPalette header = ReportView->header()->palette();
    header.setColor(QPalette::Button, FPalettes[0][8]);
    header.setColor(QPalette::ButtonText, FPalettes[0][9]);
    ReportView->header()->setPalette(header);
}

void TFilePane::ApplyThumbnailSize()
{
    // The cast is unchecked, so the thumbnail view must keep a TThumbnailDelegate as its delegate.
    auto *delegate = static_cast<TThumbnailDelegate *>(ThumbnailView->itemDelegate());
    delegate->CellSize = GSettings ? GSettings->ThumbnailSize : FDefaults->ThumbnailSize;
    delegate->ShowCaption = GSettings ? GSettings->ShowThumbnailCaption : FDefaults->ShowThumbnailCaption;
    // A new cell size moves all items, so a repaint would not be enough and the view has to lay
    // them out again.
    ThumbnailView->doItemsLayout();
}

void TFilePane::ApplyColumnLayout()
{
    QHeaderView *header = ReportView->header();
    const TImageInfoFields &fields = ListFields();
    // Moves and resizes made here are not announced by the header, so they are not taken for
    // changes by the user.
    const QSignalBlocker blocker(header);
    if (fields.GetNameColumnWidth() > 0)
        header->resizeSection(TFileListModel::colName, fields.GetNameColumnWidth());
    else if (header->sectionSize(TFileListModel::colName) < 200)
        header->resizeSection(TFileListModel::colName, 200);
    // Name and folder take the first two positions, whether or not the folder column is shown.
    // StoreColumnOrder counts on these two places when it turns positions back into field numbers.
    header->moveSection(header->visualIndex(TFileListModel::colName), 0);
    header->moveSection(header->visualIndex(TFileListModel::colFolder), 1);
    // The folder column is useful only when the list holds the results of a search through several
    // folders.
    header->setSectionHidden(TFileListModel::colFolder, FoundFolders == 0);
    header->resizeSection(TFileListModel::colFolder, 120);
    header->setSectionHidden(TFileListModel::colType, true);
    int sortColumn = -1;
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TImageInfoField *field = fields.GetField(i);
        const int column = TFileListModel::ColumnOfTag(field->GetFieldId());
        if (column < 0)
            continue;
        // Field 0 goes to position 2, field 1 to position 3 and so on. Going through the fields in
        // ascending order keeps those already placed where they are. The limit keeps the target
        // inside the header.
        header->moveSection(header->visualIndex(column), std::min(i + 2, header->count() - 1));
        header->setSectionHidden(column, !field->Visible);
        // A width of 0 means none has been stored. Field columns then get 120, while the columns
        // before colFirstField keep the width they have.
        if (field->Width > 0)
            header->resizeSection(column, field->Width);
        else if (column >= TFileListModel::colFirstField)
            header->resizeSection(column, 120);
        if (field->GetFieldId() == SortField())
            sortColumn = column;
    }
    // The hidden type column stays behind every field column.
    header->moveSection(header->visualIndex(TFileListModel::colType), header->count() - 1);
    // When no column of the field set matches the sort field, the arrow is shown on the name
    // column.
    if (SortField() == 0 || sortColumn < 0)
        sortColumn = TFileListModel::colName;
    header->setSortIndicator(sortColumn, SortDirection() < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFilePane::StoreColumnOrder()
{
    QHeaderView *header = ReportView->header();
    TImageInfoFields &fields = ListFields();
    const int namePosition = header->visualIndex(TFileListModel::colName);
    // In order of position, so each move lands where the header shows it.
    std::vector<std::pair<int, int>> columns; // position, tag
    for (int column = 0; column < header->count(); ++column) {
        const int tag = TFileListModel::TagOfColumn(column);
        // Leaves out the type (-1), name (0) and folder (1000) columns, which are not part of the
        // field set's order.
        if (tag >= 1 && tag <= 999)
            columns.emplace_back(header->visualIndex(column), tag);
    }
    std::sort(columns.begin(), columns.end());
    // Behind the name, two positions are taken off for the name and folder columns, the reverse of
    // the i + 2 in ApplyColumnLayout. With the name at 0, a field at position 4 becomes number 2.
    // A field dragged in front of the name keeps its position as its number.
    for (const auto &[position, tag] : columns)
        fields.MoveField(tag, position > namePosition ? position - 2 : position);
}

void TFilePane::ResetSort()
{
    // Resets only the stored choice and the arrow. The rows keep their order until ApplySort runs.
    SortFieldRef() = 0;
    SortDirectionRef() = 1;
    ReportView->header()->setSortIndicator(TFileListModel::colName, Qt::AscendingOrder);
}

void TFilePane::ApplySort()
{
    const int tag = SortField();
    bool allRead = true;
    // Stops at the first unread file, since one is enough to require reading.
    for (int row = 0; row < FModel->rowCount() && allRead; ++row) {
        TMyExplorerItem *item = FModel->Item(row);
        allRead = !IsExplorerFileItem(item) || GetExplorerItemImageData(item)->IsRead();
    }
    // Name, size and date (tags below 3) and tags from 500 up, such as the folder column's 1000,
    // need no image records. For other tags all files must have been read, and ReadAllFilesData
    // runs only if some are not. If it returns false, the list falls back to the name order, where
    // the tag is 0 and the second call cannot come back here.
    if (!(tag < 3 || tag >= 500 || allRead || ReadAllFilesData())) {
        ResetSort();
        ApplySort();
        return;
    }
    SetWaitCursor(true);
    FWindow.Busy.Cancelled = false;
    const bool descending = SortDirection() < 0;
    // The keys are collected once before sorting, so that comparisons do not fetch the same names
    // and values from the records over and over.
    std::vector<TSortKey> keys(size_t(FModel->rowCount()));
    for (int row = 0; row < FModel->rowCount(); ++row) {
        TMyExplorerItem *item = FModel->Item(row);
        TSortKey &key = keys[size_t(row)];
        key.IsFolder = !IsExplorerFileItem(item);
        key.Name = FModel->NameOf(row);
        // The order of the list's own columns goes by the names alone.
        if (tag < 3)
            continue;
        key.Path = item->GetPath();
        key.Caption = key.Name;
        // For the folder column the path is enough, so the records, which may still be unread, are
        // not touched.
        if (key.IsFolder || tag == 1000)
            continue;
        TimageData *record = GetExplorerItemImageData(item);
        key.Value = record->GetItemValue(tag);
        key.Exposure = record->GetExposureSeconds();
    }
    const auto shellCompare = [&](int a, int b) {
        const TSortKey &ka = keys[size_t(a)];
        const TSortKey &kb = keys[size_t(b)];
        // Comes before the direction is applied, so folders stay on top and in ascending order
        // whichever way the files are sorted.
        if (ka.IsFolder != kb.IsFolder)
            return ka.IsFolder ? -1 : 1;
        if (ka.IsFolder)
            return ka.Name.compare(kb.Name, Qt::CaseInsensitive);
        // Compares instead of subtracting, because a difference of 64-bit sizes or times need not
        // fit into an int. 3,000,000,000 bytes against 0 would turn negative and sort the larger
        // file first.
        const auto order = [](qint64 x, qint64 y) { return x < y ? -1 : int(x > y); };
        int result = 0;
        if (tag == 1)
            result = order(FModel->FileSize(a), FModel->FileSize(b));
        else if (tag == 2)
            result = order(FModel->ModifiedMSecs(a), FModel->ModifiedMSecs(b));
        if (result == 0)
            result = ka.Name.compare(kb.Name, Qt::CaseInsensitive);
        return descending ? -result : result;
    };
    // Sizes and times are looked up together before the sort, as the comparison asks for them
    // again and again.
    if (tag == 1 || tag == 2)
        FModel->LookUpSizesAndTimes();
    if (tag < 3)
        FModel->SortRows(shellCompare);
    else
        FModel->SortRows([&](int a, int b) { return CompareFileItems(keys[size_t(a)], keys[size_t(b)], tag, descending); });
    // Rows have new numbers after the sort, so the filter's result is applied to both views anew.
    for (int row = 0; row < FModel->rowCount(); ++row)
        ApplyVisibility(row, FModel->IsRowVisible(row));
    SetWaitCursor(false);
}

void TFilePane::ColumnClicked(int column)
{
    const int tag = TFileListModel::TagOfColumn(column);
    if (tag < 0)
        return;
    // A click on the current column turns the direction around. Another column starts ascending,
    // whatever the direction was before.
    if (tag == SortField()) {
        SortDirectionRef() = SortDirection() < 0 ? 1 : -1;
    } else {
        SortFieldRef() = tag;
        SortDirectionRef() = 1;
    }
    ReportView->header()->setSortIndicator(column, SortDirection() < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    ApplySort();
}

void TFilePane::ColumnResized(int column, int newSize)
{
    // Only the name and tags 1 to 58 have a stored width. The folder column's width is not kept,
    // and ApplyColumnLayout sets it back to 120.
    const int tag = TFileListModel::TagOfColumn(column);
    if (tag == 0)
        ListFields().SetFieldWidth(0, newSize);
    else if (tag >= 1 && tag <= 58)
        ListFields().SetFieldWidth(tag, newSize);
}

void TFilePane::SortByField(int fieldId)
{
    // Unlike a click on a header, choosing the field in the menu leaves the direction as it is,
    // even for the field already in use. The layout call moves the arrow before the rows are
    // sorted.
    SortFieldRef() = fieldId;
    ApplyColumnLayout();
    ApplySort();
}

void TFilePane::FillSortMenu(QMenu &menu)
{
    menu.clear();
    const auto add = [this, &menu](const QString &caption, int id) {
        QAction *entry = menu.addAction(caption);
        entry->setData(id);
        entry->setCheckable(true);
        // The check mark is set while the menu is being filled and does not follow later changes,
        // so the menu has to be filled again before it is shown.
        entry->setChecked(SortField() == id);
        connect(entry, &QAction::triggered, this, [this, id] { SortByField(id); });
    };
    add(ColumnCaption(TFileListModel::colName), 0);
    const TImageInfoFields &fields = ListFields();
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TImageInfoField *field = fields.GetField(i);
        const int id = field->GetFieldId();
        // Date and size are columns of the model itself, so they take the caption their column
        // header has. Other fields use their plain caption, without a unit.
        if (id == fiFileDate)
            add(ColumnCaption(TFileListModel::colDate), id);
        else if (id == fiFileSize)
            add(ColumnCaption(TFileListModel::colSize), id);
        else
            add(field->GetCaption(), id);
    }
}

void TFilePane::ColumnsAndCaptions()
{
    // The dialog works on the stored field order, so columns the user has dragged must be written
    // back first. Otherwise ApplyColumnLayout would undo the dragging.
    StoreColumnOrder();
    TColumnsAndCaptionsSettings settings;
    TDefaults &d = *FDefaults;
    // The dialog gets pointers to the live settings, or to the pane's defaults when there are
    // none, so its edits take effect in place. What they point to must outlive the dialog.
    settings.ListviewFields = GSettings ? &GSettings->ListviewFields : &d.ListFields;
    settings.ThumbnailFields = GSettings ? &GSettings->ThumbnailFields : &d.ThumbFields;
    settings.HintFields = GSettings ? &GSettings->HintFields : &d.HintFields;
    settings.ThumbnailHintFields = GSettings ? &GSettings->ThumbnailHintFields : &d.ThumbHintFields;
    settings.MapHintFields = GSettings ? &GSettings->MapHintFields : &d.MapHintFields;
    settings.ThumbnailSize = GSettings ? &GSettings->ThumbnailSize : &d.ThumbnailSize;
    settings.ShowThumbnailCaption = GSettings ? &GSettings->ShowThumbnailCaption : &d.ShowThumbnailCaption;
    settings.LayoutName = GSettings ? &GSettings->LayoutName : &d.LayoutName;
    settings.ConfigFileName = GSettings ? GSettings->ConfigFileName : QString();
    TfrmSetColumnsAndCaptions dialog(&FWindow, settings);
    dialog.SetActivePage(FViewMode == 1 ? 1 : 0);
    // Shows the edits in the list while the dialog is still open.
    dialog.OnChange = [this](TfrmSetColumnsAndCaptions *) {
        ApplyThumbnailSize();
        ApplyColumnLayout();
    };
    // Saving needs both a confirmed dialog and settings to write. When writing fails, the user is
    // told, and the values in memory stay as chosen.
    if (FWindow.ShowModal(dialog) == 1 && GSettings) {
        try {
            GSettings->SaveToIni();
        } catch (const std::exception &error) {
            ShowMessageDialog(&FWindow, QString::fromUtf8(error.what()), mtError, mbOK);
        }
    }
    // Done however the dialog was closed, so that the list matches the field sets as the dialog
    // left them. The shortcuts follow, since the rating field may have been shown or hidden.
    ApplyThumbnailSize();
    ApplyColumnLayout();
    UpdateRatingActions(true);
}
