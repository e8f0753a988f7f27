// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file pane of the main window: the listed folder in a report view and a
// thumbnail view over one model and one selection, navigation (history, up,
// refresh, the folder pop-up, the address box, folder favourites), the
// sequence that follows every folder load, the folder watcher, counts and
// status, focus and selection timers, columns and sorting, and the preview
// pane. Other panes reach the list through the operations and hooks below;
// a hook nobody set does nothing (or allows).

#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePaneRules.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QAction;
class QComboBox;
class QKeySequence;
class QItemSelectionModel;
class QListView;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolBar;
class QTreeView;
class TFileFormatGroups;
class TFolderHistory;
class TImageInfoFields;
class TImageView;
class TThumbInfo;
class TFolderWatch;
class TThumbnailWorker;
class TfrmLodestampMain;
class TfrmSelectFolderPopup;
class TimageData;

class TFilePane : public QObject {
    Q_OBJECT
public:
    explicit TFilePane(TfrmLodestampMain &window);
    ~TFilePane() override;
    // Frees the listed items and their records and stops watching the
    // views; the window runs it as it is destroyed, before it stops the
    // refresh threads the records are queued with and before its widgets go.
    void ReleaseItems();

    // --- Folders and navigation --------------------------------------------------
    // Lists the folder after the leaving guards; false when refused or when
    // the folder cannot be listed.
    bool BrowseTo(const QString &folder);
    // Seconds the last listing took to list the folder and prepare its records.
    double ListingSeconds = 0;
    // The listed folder with a trailing "/"; empty before the first listing.
    [[nodiscard]] QString GetCurrentFolder() const;
    [[nodiscard]] QString GetFocusedPath() const;
    void NavigateBack();
    void NavigateNext();
    // Makes the history entry current and lists it.
    void NavigateToHistory(int index);
    void DirectoryUp();
    void Refresh();
    // A double click or Enter on an item: a folder opens, an image opens the
    // image-data editor.
    void OpenItem(int row);
    // The address box's Enter.
    void AddressEntered();
    // Why a typed folder cannot be listed; empty when it can.
    [[nodiscard]] static QString FolderMissingText(const QString &folder);
    void OpenFolderPopup();
    // Entries of the back (nearest first) or next drop-down: history indexes.
    [[nodiscard]] std::vector<int> HistoryMenuIndexes(bool back) const;
    // Fills the favourites menu as it opens.
    void FillFavoritesMenu(QMenu &menu);
    void RemoveNonExistentFavorites();
    // The sequence after every folder load (also posted by the filter).
    void AfterFilesRebuild();
    // Reads every unread record now, as busy work; false when refused
    // (remembered for after the running work) or cancelled.
    bool ReadAllFilesData();
    // Adds and removes rows for what changed in the folder, unless work
    // runs (then it waits for the end of the work).
    void ApplyFolderChanges();

    // --- Items, focus and selection ----------------------------------------------
    [[nodiscard]] TFileListModel *Model() const { return FModel; }
    [[nodiscard]] QItemSelectionModel *Selection() const { return FSelection; }
    [[nodiscard]] int FocusedIndex() const;
    [[nodiscard]] int NextFileIndex(int index) const;
    [[nodiscard]] int PreviousFileIndex(int index) const;
    void FocusItemAt(int index);
    void FocusFirstFile();
    void FocusLastFile();
    void FocusNextFile();
    void FocusPreviousFile();
    // Focuses the first item of exactly that path (a trailing "/" is
    // dropped); null when none.
    TMyExplorerItem *FindAndFocusItem(QString path);
    void SelectFilesByPath(const QStringList &paths);
    // Selects every file item the list shows (folders end up unselected),
    // or inverts the selection of each; the focus moves to the first
    // selected item when the focused one is not selected.
    void SelectAllOrInvertFiles(bool invert);
    [[nodiscard]] TimageData *FocusedData() const;
    [[nodiscard]] std::vector<TMyExplorerItem *> SelectedItems() const;
    [[nodiscard]] std::vector<TimageData *> SelectedData() const;
    [[nodiscard]] bool IsRowSelected(int row) const;
    // Whether each row is selected, by row, the selection asked once: asking
    // it about each row goes through all its selected ranges every time.
    [[nodiscard]] std::vector<bool> SelectedRowFlags() const;

    // --- Counts and status -----------------------------------------------------------
    void UpdateFileCounts();
    void UpdateStatusText();
    // A note in front of the counts (how a cancelled save ended), kept until
    // replaced or the next folder is listed; empty: none.
    void SetStatusNote(const QString &note);
    [[nodiscard]] const TFileCounts &Counts() const { return FCounts; }
    // The focus tick: navigation flags, metadata, map, preview.
    void ScrollTick();

    // --- Drawing, captions, rating ------------------------------------------------
    [[nodiscard]] QString GetFieldText(TMyExplorerItem *item, int fieldId, int maxLength, bool withUnits) const;
    [[nodiscard]] const TListPalette &Palette() const { return FPalette; }
    // The colour sets of the report and the thumbnail view (the skin's); the
    // current view takes its set at once.
    void SetPalettes(const TListPalette &details, const TListPalette &thumbnails);
    [[nodiscard]] QString HintText(int row) const;
    // The hint set of the current view, and whether its hints show the
    // item's thumbnail.
    [[nodiscard]] const TImageInfoFields &HintFields() const;
    [[nodiscard]] bool HintShowsThumbnail() const;
    void ResetRatingHitArea();
    // Whether the field is shown in the current view (thumbnail captions or
    // report columns).
    [[nodiscard]] bool IsFieldShown(int fieldId) const;
    // Enables the rating actions for a selection; with shortcuts, the digit
    // keys 0 to 5 rate only while the list has the focus and shows ratings.
    void UpdateRatingActions(bool withShortcuts);
    // A left click without modifiers at a view position: rates when it hits
    // the star row of that item. True when it rated.
    bool RatingClick(int row, QPoint click);
    // The thumbnail of a row when made; asks the workers for it otherwise.
    [[nodiscard]] QImage Thumbnail(int row) const;
    // Renames a file row to the typed name (extension kept) with companions.
    QString RenameItem(int row, const QString &typedName);

    // --- Columns, sorting, view mode -------------------------------------------------
    [[nodiscard]] int GetViewMode() const { return FViewMode; }
    void SetViewMode(int mode);
    // The thumbnail cell from the settings' size and caption fields.
    void ApplyThumbnailSize();
    void ApplyColumnLayout();
    void StoreColumnOrder();
    void ApplySort();
    void ResetSort();
    void ColumnClicked(int column);
    void ColumnResized(int column, int newSize);
    void SortByField(int fieldId);
    void FillSortMenu(QMenu &menu);
    void ColumnsAndCaptions();
    // Gives the pane's own actions and the column captions the texts of the
    // current language.
    void ApplyLanguageTexts();
    [[nodiscard]] int SortField() const;
    [[nodiscard]] int SortDirection() const;

    // --- Preview -------------------------------------------------------------------
    void ShowPreview();
    [[nodiscard]] QString GetPrefetchPath() const;
    void FillZoomMenu(QMenu &menu);
    void PreviewImageShown();
    void PreviewMouseMove(double x, double y);
    [[nodiscard]] TImageView *ImageView() const { return FImageView; }
    [[nodiscard]] TThumbnailWorker *Thumbnails() const { return FThumbnails; }

    // --- Settings the pane works with (the program's, or its own defaults) ----------
    [[nodiscard]] TFolderHistory &History() const;
    [[nodiscard]] TImageInfoFields &ListFields() const;
    [[nodiscard]] TImageInfoFields &ThumbFields() const;

    // --- Hooks for the other panes ---------------------------------------------------
    std::function<bool(bool offerNo, bool deferSave)> QuerySaveChanges;
    // Whether the save question is armed; with it, leaving stores the target
    // folder for after the save (StoreSaveFolder) and asks QuerySaveChanges.
    std::function<bool()> SaveQuestionArmed;
    std::function<void(const QString &folder)> StoreSaveFolder;
    std::function<void()> ArmSaveQuestion;
    // Runs the filter after a root rebuild; it ends by posting the after-
    // rebuild step. Unset: the step is posted at once.
    std::function<void()> ApplyFilter;
    std::function<bool()> FilterActive;
    std::function<void()> StopExportThread;
    // While a collection is shown, a folder change asks to leave it (true
    // when none is shown), and leaves it once the change is allowed.
    std::function<bool()> ConfirmLeaveCollection;
    std::function<void()> LeaveCollection;
    std::function<void()> ClearUndoHistory;
    std::function<void(TimageData *record)> OnImageDataRead;
    std::function<void(TMyExplorerItem *item)> OnImageDataPositionChanged;
    std::function<void(TMyExplorerItem *item)> OnImageDataDestroying;
    std::function<void(TimageData *record)> RefreshImageInfo;
    std::function<bool()> MarkerMoveInProgress;
    std::function<void(bool center)> UpdateFocusMarker;
    std::function<void(TMyExplorerItem *item)> ShowMarkerInfoWindow;
    std::function<void()> ShowFilesOnMap;
    std::function<void()> RemoveFolderTracksFromMap;
    std::function<void()> LoadFolderTracks;
    // Refresh times the reading of the folder afresh.
    std::function<void()> ResetReadStatistics;
    // With the tracks pane's largest zoom.
    std::function<void(bool includeFiles)> ZoomMapToTracks;
    std::function<void()> ProcessStartupMapStep;
    // Sets the rating of the item, or of the selection when it is selected.
    std::function<void(TMyExplorerItem *item, int rating)> SetRating;
    std::function<void()> EditLocation;
    std::function<void(const QString &text)> ShowHintStatus;
    // Whether the list shows newly inserted media (AutoPlay mode); unset: no.
    std::function<bool()> AutoPlayModeOn;

    // State the other panes read and set.
    QString PendingFocusPath;
    QStringList FilterUpdatePaths;
    bool FirstFilesRebuild = true;
    bool FolderTracksLoaded = false;
    bool FilesShownOnMap = false;
    bool SuppressRootFilter = false;
    int FoundFolders = 0;
    QString StatusNote;
    int DataSourceView = 0;
    TNavigationState NavigationState;
    int FocusDirection = 1;
    int LastFocusedIndex = -1;
    QPoint RatingStarOrigin{10000, 10000};
    int RatingRowHeight = 0;
    int RatingStarStep = 13;
    bool RatingAssigning = false;
    // Where the last paint of a file item put its star row, in view
    // coordinates (what a click is tested against).
    QRect RatingItemRect;

    QTreeView *ReportView = nullptr;
    QListView *ThumbnailView = nullptr;
    QStackedWidget *Views = nullptr;
    QComboBox *coDirectories = nullptr;
    QToolBar *tbFiles = nullptr;
    TFolderWatch *Watcher = nullptr;
    QTimer *WatchTimer = nullptr;

signals:
    void SelectionChanged();
    void FocusChanged();
    void FolderListed(const QString &folder);
    // The sequence after a folder load has run.
    void FilesRebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the history's current entry; back at the entry before when it cannot be opened.
    void BrowseToHistoryEntry(int before);
    struct TDefaults;
    void CreateViews();
    // Filters the object's events until the window is torn down.
    void Watch(QObject *object);
    void CreateActions();
    void CreatePreview();
    bool RootChanging(const QString &newFolder);
    void RootChange();
    void RootRebuild();
    void BindRecords();
    void BindRecordHandlers();
    // A record of the list was read: its row is drawn again with the others
    // read in the same hand-off, once it ends.
    void RecordRead(int32_t serial);
    // The rows of the records read are drawn again at the end of the
    // hand-off that runs now, or at once.
    void PostShowReadRecords();
    void ShowReadRecords();
    void OfferMediaUpload();
    void FitAddressBox();
    QAction *PaneAction(const char *name, const char *caption, const QKeySequence &key, bool check);
    void CurrentChanged();
    void SelectionChangedNow();
    void ApplyVisibility(int row, bool visible);
    void ThumbnailArrived(quint64 key, std::shared_ptr<TThumbInfo> record);
    void UpdateVisibleThumbnailKeys();
    [[nodiscard]] bool ListHasFocus() const;
    [[nodiscard]] QAbstractItemView *CurrentView() const;
    [[nodiscard]] TFileFormatGroups &Groups() const;
    [[nodiscard]] QStringList &Favorites() const;
    [[nodiscard]] int &SortFieldRef() const;
    [[nodiscard]] int &SortDirectionRef() const;
    [[nodiscard]] QString ColumnCaption(int column) const;

    TfrmLodestampMain &FWindow;
    std::unique_ptr<TDefaults> FDefaults;
    TFileListModel *FModel = nullptr;
    QItemSelectionModel *FSelection = nullptr;
    TFileCounts FCounts;
    // While set, a count asked for is left to the one its holder makes.
    bool FCountsHeld = false;
    TListPalette FPalette = TListPalette::Defaults(false);
    TListPalette FPalettes[2] = {TListPalette::Defaults(false), TListPalette::Defaults(true)};
    int FViewMode = 0;
    bool FFolderChangesPending = false;
    TThumbnailWorker *FThumbnails = nullptr;
    QHash<int32_t, QImage> FThumbImages;
    mutable QSet<int32_t> FThumbRequested;
    // The serial numbers of the records read since their rows were last
    // drawn again.
    std::vector<int32_t> FReadSerials;
    // The window's selection timer, which every hand-off of read records
    // starts again.
    QTimer *FSelectionTimer = nullptr;
    // Set while the records' handlers are being set.
    bool FBindingRecords = false;
    QTimer *FVisibleKeysTimer = nullptr;
    TImageView *FImageView = nullptr;
    QWidget *pnlPreview2 = nullptr;
    TfrmSelectFolderPopup *FFolderPopup = nullptr;
    bool FLastMouseLeft = false;
    std::vector<QPointer<QObject>> FWatched;
    // The actions the pane added, with the texts they are translated from.
    std::vector<std::pair<QPointer<QAction>, const char *>> FTexts;
};
