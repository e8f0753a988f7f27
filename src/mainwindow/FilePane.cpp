// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane: folder listing, navigation, views and status.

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
#include "imagedata/ImageDataRefreshThread.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/PicasaContacts.h"
#include "mainwindow/FilePaneDelegates.h"
#include "mainwindow/FolderWatch.h"
#include "mainwindow/ReportView.h"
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
#include <QScopedValueRollback>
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

#include <mutex>
#include <stdexcept>
#include <vector>

// What the pane uses of the settings while the program's settings object
// does not exist (tests, and the window before its settings are made).

namespace {

// Strips trailing slashes but stops at one character, so the root stays "/" while "/home/u//"
// becomes "/home/u". The model's folder ends in a slash, whereas the watcher, the menus and the
// path lookup here use the bare form.
QString WithoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool FolderExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// A toolbar button running the action, with the menu as its drop-down.
QToolButton *AddMenuButton(QToolBar *toolbar, const QString &name, QAction *action, QMenu *menu)
{
    // The tool button takes its icon, text and enabled state from the default action. With
    // MenuButtonPopup a click on the button runs that action, and the arrow beside it opens the
    // menu.
    auto *button = new QToolButton(toolbar);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    toolbar->addWidget(button);
    return button;
}

} // namespace

void TfrmLodestampMain::InstallFilePane()
{
    // The pane passes the window on as its QObject parent, so the window deletes it and no delete
    // belongs here.
    FilePane = new TFilePane(*this);
}

// Wires the pane in dependency order: model and selection, thumbnail worker, folder watch, then
// the widgets, and last the window's timers and actions. The listing itself starts later from the
// window's timer actions, so construction reads no folder.
TFilePane::TFilePane(TfrmLodestampMain &window)
    : QObject(&window), FWindow(window), FDefaults(std::make_unique<TDefaults>())
{
    setObjectName(QStringLiteral("FilePane"));
    FModel = new TFileListModel(this);
    // The model keeps this pointer without owning it and uses it for admission, so the group
    // object has to live as long as the model lists folders.
    FModel->SetFormatGroups(&Groups());
    FModel->FieldText = [this](TMyExplorerItem *item, int fieldId) {
        QString text = GetFieldText(item, fieldId, 0, false);
        // A trailing blank marks an assumed or computed focal length.
        if (!text.isEmpty() && text != QLatin1String("-")) {
            TimageData *record = item->Data();
            if ((fieldId == fiFocalLength && record->HasAssumedFocalLength()) ||
                (fieldId == fiFocalLength35mm && record->IsFocalLength35mmComputed()))
                text += QLatin1Char(' ');
        }
        return text;
    };
    FModel->RenameFile = [this](int row, const QString &typedName) { return RenameItem(row, typedName); };
    FModel->ColumnCaption = [this](int column) { return ColumnCaption(column); };
    connect(FModel, &TFileListModel::RowVisibilityChanged, this, &TFilePane::ApplyVisibility);
    // One selection model serves both views. Switching between report and thumbnails therefore
    // keeps the selected rows and the focused row without copying anything.
    FSelection = new QItemSelectionModel(FModel, this);

    FThumbnails = new TThumbnailWorker(0, this);
    connect(FThumbnails, &TThumbnailWorker::ThumbnailReady, this, &TFilePane::ThumbnailArrived);
    FVisibleKeysTimer = new QTimer(this);
    FVisibleKeysTimer->setSingleShot(true);
    // A single-shot timer of zero interval folds many requests into one. A scroll, a model reset
    // and a layout change within the same event-loop turn lead to one UpdateVisibleThumbnailKeys
    // call, made after the views have handled their own events.
    FVisibleKeysTimer->setInterval(0);
    connect(FVisibleKeysTimer, &QTimer::timeout, this, &TFilePane::UpdateVisibleThumbnailKeys);

    Watcher = new TFolderWatch(this);
    WatchTimer = new QTimer(this);
    WatchTimer->setObjectName(QStringLiteral("timFolderChanges"));
    WatchTimer->setSingleShot(true);
    WatchTimer->setInterval(300);
    // Each change notice restarts the 300 ms countdown, so a burst such as a copy of many files
    // ends in one resync. With notices at 0, 100 and 250 ms, ApplyFolderChanges runs at about 550
    // ms.
    connect(Watcher, &TFolderWatch::directoryChanged, WatchTimer, qOverload<>(&QTimer::start));
    connect(WatchTimer, &QTimer::timeout, this, &TFilePane::ApplyFolderChanges);

    // The order matters: CreateActions fills the toolbar and places the address box that
    // CreateViews made, and CreatePreview puts the navigation actions made by CreateActions on its
    // own toolbar.
    CreateViews();
    CreateActions();
    CreatePreview();

    QTimer *selectionTimer = FWindow.Timers[QStringLiteral("timSelection")];
    FSelectionTimer = selectionTimer;
    // The recount walks all rows, so it hangs on a timer that each selection change restarts,
    // rather than on the signal itself. Code that needs current counts at once calls
    // UpdateFileCounts directly.
    connect(FSelection, &QItemSelectionModel::selectionChanged, selectionTimer, qOverload<>(&QTimer::start));
    connect(selectionTimer, &QTimer::timeout, this, &TFilePane::SelectionChangedNow);
    QTimer *scrollTimer = FWindow.Timers[QStringLiteral("timScroll")];
    connect(FSelection, &QItemSelectionModel::currentChanged, this, &TFilePane::CurrentChanged);
    connect(scrollTimer, &QTimer::timeout, this, &TFilePane::ScrollTick);
    QTimer *ratingTimer = FWindow.Timers[QStringLiteral("timStopRatingAssignment")];
    connect(ratingTimer, &QTimer::timeout, this, [this] { RatingAssigning = false; });

    connect(FWindow.Action(QStringLiteral("acTimerAfterFilesRebuild")), &QAction::triggered, this,
            &TFilePane::AfterFilesRebuild);
    connect(FWindow.Action(QStringLiteral("acTimerFilesReadAllData")), &QAction::triggered, this,
            [this] { ReadAllFilesData(); });
    // The first folder: after the start the window has chosen it (or not).
    connect(FWindow.Action(QStringLiteral("acTimerAfterStart")), &QAction::triggered, this, [this] {
        // A folder already listed by this time wins. Otherwise the candidates are tried in turn:
        // the window's folder, the settings' initial folder, the current history entry, the
        // pictures folder and finally the home folder. Each is used when it exists.
        if (!FModel->Folder().isEmpty())
            return;
        QString folder = FWindow.ListedFolder;
        if (!FolderExists(folder) && GSettings)
            folder = GSettings->GetInitialDir();
        if (!FolderExists(folder))
            folder = History().Current();
        if (!FolderExists(folder))
            folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!FolderExists(folder))
            folder = QDir::homePath();
        BrowseTo(folder);
    });
    // The language is chosen while the window starts (after the pane made
    // its texts), and again when the options change: the window retitles
    // its panes each time it applies a language.
    connect(FWindow.Action(QStringLiteral("acTimerAfterStart")), &QAction::triggered, this,
            &TFilePane::ApplyLanguageTexts);
    if (QDockWidget *preview = FWindow.Pane(QStringLiteral("aqdockPreview")))
        connect(preview, &QWidget::windowTitleChanged, this, &TFilePane::ApplyLanguageTexts);
    connect(FWindow.Action(QStringLiteral("acTimerProcessStartupOptions")), &QAction::triggered, this, [this] {
        // RootChange writes the listed folder back to the window, so the two normally agree and
        // nothing happens here. They differ when something else has put another folder there. The
        // slash is added because the model's folder carries one, and without it the same folder
        // would be listed twice.
        if (FolderExists(FWindow.ListedFolder) && AddTrailingSlashW(FWindow.ListedFolder) != FModel->Folder())
            BrowseTo(FWindow.ListedFolder);
    });
    ApplyColumnLayout();
    SetViewMode(GSettings ? GSettings->ViewMode : 0);
}

// The model is a child object, which QObject's destructor would delete after this class's own
// members are gone. The records' handlers call hooks stored in those members, hence the clearing
// in the destructor body.
TFilePane::~TFilePane()
{
    // The records go while the hooks their events call are still alive.
    FModel->Clear();
}

// Lets go of everything that depends on the window's widgets, for use before they are destroyed.
// The filters go first, since clearing the model makes the views send events.
void TFilePane::ReleaseItems()
{
    // The window's widgets go after this: the pane stops watching them
    // first, so none of their last events reaches a half-destroyed view.
    for (QObject *watched : FWatched)
        if (watched)
            watched->removeEventFilter(this);
    FWatched.clear();
    FThumbnails->Clear();
    FModel->Clear();
}

void TFilePane::Watch(QObject *object)
{
    // Each filter installed here is also recorded, because ReleaseItems has to take it off again
    // before the watched widget goes.
    object->installEventFilter(this);
    FWatched.push_back(object);
}

// --- Settings ------------------------------------------------------------------------

TFolderHistory &TFilePane::History() const { return GSettings ? GSettings->FolderHistory : FDefaults->History; }
TImageInfoFields &TFilePane::ListFields() const { return GSettings ? GSettings->ListviewFields : FDefaults->ListFields; }
TImageInfoFields &TFilePane::ThumbFields() const
{
    return GSettings ? GSettings->ThumbnailFields : FDefaults->ThumbFields;
}
TFileFormatGroups &TFilePane::Groups() const
{
    // Settings may exist before their format groups do, so both are tested before the dereference.
    return GSettings && GSettings->FileFormatGroups ? *GSettings->FileFormatGroups : FDefaults->Groups;
}
QStringList &TFilePane::Favorites() const { return GSettings ? GSettings->FolderFavorites : FDefaults->Favorites; }
// Returned by reference so that callers can store a new sort field in the settings or the defaults
// without knowing which one is in use. SortDirectionRef works the same way.
int &TFilePane::SortFieldRef() const { return GSettings ? GSettings->SortField : FDefaults->SortField; }
int &TFilePane::SortDirectionRef() const { return GSettings ? GSettings->SortDirection : FDefaults->SortDirection; }
int TFilePane::SortField() const { return SortFieldRef(); }
int TFilePane::SortDirection() const { return SortDirectionRef(); }

// --- Construction ------------------------------------------------------------------

void TFilePane::CreateViews()
{
    QWidget *files = FWindow.centralWidget();
    // The insertions below rely on the central widget having a vertical box layout, because the
    // cast result is used without a test.
    auto *layout = qobject_cast<QVBoxLayout *>(files->layout());
    // The window's placeholder list gives way to the two views.
    if (QWidget *placeholder = files->findChild<QWidget *>(QStringLiteral("lvFiles"))) {
        layout->removeWidget(placeholder);
        delete placeholder;
    }
    tbFiles = new QToolBar(files);
    tbFiles->setObjectName(QStringLiteral("tbFiles1"));
    tbFiles->setIconSize(QSize(16, 16));
    coDirectories = new QComboBox(tbFiles);
    coDirectories->setObjectName(QStringLiteral("coDirectories"));
    coDirectories->setEditable(true);
    // Without this the combo box would add each typed folder to its own drop-down list when Return
    // is pressed. The typed text goes to AddressEntered instead.
    coDirectories->setInsertPolicy(QComboBox::NoInsert);
    coDirectories->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(coDirectories->lineEdit(), &QLineEdit::returnPressed, this, &TFilePane::AddressEntered);
    ReturnPressedOnce(coDirectories);

    Views = new QStackedWidget(files);
    // The stack takes over the object name of the placeholder list. The placeholder is deleted
    // first, so a lookup by that name finds one widget.
    Views->setObjectName(QStringLiteral("lvFiles"));
    ReportView = new TReportView(Views);
    ReportView->setObjectName(QStringLiteral("lvFilesReport"));
    ReportView->setRootIsDecorated(false);
    // The view measures one row and uses that height for the others, which spares asking the
    // delegate per row in a big folder. The delegate must therefore give the same height for every
    // row.
    ReportView->setUniformRowHeights(true);
    ReportView->setItemsExpandable(false);
    ReportView->setAllColumnsShowFocus(true);
    ReportView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renaming starts from the rename command alone: a click on a selected
    // item would open an editor that takes the digit keys, which rate the
    // selection while the list has the focus.
    ReportView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    ReportView->setModel(FModel);
    // This has to follow setModel, which gives the view a new selection model of its own and would
    // replace the shared one. The thumbnail view below needs the same order.
    ReportView->setSelectionModel(FSelection);
    ReportView->setItemDelegate(new TReportDelegate(*this, ReportView));
    QHeaderView *header = ReportView->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, &TFilePane::ColumnClicked);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { ColumnResized(column, newSize); });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        QMenu menu;
        FillSortMenu(menu);
        menu.exec(header->mapToGlobal(pos));
    });

    ThumbnailView = new QListView(Views);
    ThumbnailView->setObjectName(QStringLiteral("lvFilesThumbnails"));
    ThumbnailView->setViewMode(QListView::IconMode);
    ThumbnailView->setMovement(QListView::Static);
    ThumbnailView->setResizeMode(QListView::Adjust);
    // Layout takes one item's size for the rest, so cells must not differ in size, whatever
    // caption lines a file has.
    ThumbnailView->setUniformItemSizes(true);
    ThumbnailView->setSpacing(4);
    ThumbnailView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A cell stands for its whole row, as a line of the report view does:
    // the selection, the counts and the commands go by rows.
    ThumbnailView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ThumbnailView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    ThumbnailView->setModel(FModel);
    ThumbnailView->setSelectionModel(FSelection);
    ThumbnailView->setItemDelegate(new TThumbnailDelegate(*this, ThumbnailView));
    // The worker makes only the thumbnails on screen: which those are changes
    // as the list scrolls, fills or is laid out again.
    connect(ThumbnailView->verticalScrollBar(), &QScrollBar::valueChanged, FVisibleKeysTimer,
            qOverload<>(&QTimer::start));
    connect(FModel, &QAbstractItemModel::modelReset, FVisibleKeysTimer, qOverload<>(&QTimer::start));
    connect(FModel, &QAbstractItemModel::rowsInserted, FVisibleKeysTimer, qOverload<>(&QTimer::start));
    connect(FModel, &QAbstractItemModel::layoutChanged, FVisibleKeysTimer, qOverload<>(&QTimer::start));
    Views->addWidget(ReportView);
    Views->addWidget(ThumbnailView);
    // Both the view and its viewport are watched, since key events arrive at the view while mouse
    // and help events arrive at the viewport. Watching one of them would miss half of the input.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ReportView),
                                    static_cast<QAbstractItemView *>(ThumbnailView)}) {
        Watch(view);
        Watch(view->viewport());
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { OpenItem(index.row()); });
    }
    Watch(tbFiles);
    // The address bar on top, the window's files toolbar under it, then the list.
    layout->insertWidget(0, tbFiles);
    // The views go right below the files toolbar. With that toolbar at position 1 the stack is
    // inserted at 2. When there is none, or it lies outside this layout, indexOf's -1 leads to
    // position 1, just under the address bar.
    const int toolbar = FWindow.FilesToolbar() ? layout->indexOf(FWindow.FilesToolbar()) : -1;
    layout->insertWidget(toolbar >= 0 ? toolbar + 1 : 1, Views, 1);
    ApplyThumbnailSize();
}

void TFilePane::CreateActions()
{
    // Makes or fetches an action and gives it the default key when it has no shortcut yet. A
    // shortcut that an existing action already carries is left alone.
    auto action = [this](const char *name, const char *caption, const QKeySequence &key = {}, bool check = false) {
        QAction *a = PaneAction(name, caption, key, check);
        if (a->shortcut().isEmpty() && !key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    QStyle *style = QApplication::style();
    QAction *back = action("acFilesNavigationBack", "Back");
    back->setIcon(style->standardIcon(QStyle::SP_ArrowBack));
    QAction *next = action("acFilesNavigationNext", "Forward");
    next->setIcon(style->standardIcon(QStyle::SP_ArrowForward));
    QAction *up = action("acFilesDirectoryUp", "Up", QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    up->setIcon(style->standardIcon(QStyle::SP_ArrowUp));
    QAction *refresh = action("acFilesRefresh", "Refresh", QKeySequence(Qt::Key_F5));
    refresh->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
    QAction *open = action("acFilesOpenFolder", "Open Folder", QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    connect(back, &QAction::triggered, this, &TFilePane::NavigateBack);
    connect(next, &QAction::triggered, this, &TFilePane::NavigateNext);
    connect(up, &QAction::triggered, this, &TFilePane::DirectoryUp);
    connect(refresh, &QAction::triggered, this, &TFilePane::Refresh);
    connect(open, &QAction::triggered, this, &TFilePane::OpenFolderPopup);

    // History drop-downs, rebuilt at every opening.
    for (bool isBack : {true, false}) {
        auto *menu = new QMenu(FWindow.centralWidget());
        menu->setObjectName(isBack ? QStringLiteral("popmnuNavigationBack") : QStringLiteral("popmnuNavigationNext"));
        // Entries capture the index of a history position, not the folder. That holds because the
        // menu is filled again each time it opens, and NavigateToHistory checks the range once
        // more.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, isBack] {
            menu->clear();
            for (int index : HistoryMenuIndexes(isBack)) {
                const QString folder = History().Folders().at(index);
                QAction *entry = menu->addAction(QApplication::style()->standardIcon(QStyle::SP_DirIcon),
                                                 WithoutSlash(folder));
                entry->setData(index);
                connect(entry, &QAction::triggered, this, [this, index] { NavigateToHistory(index); });
            }
        });
        AddMenuButton(tbFiles, isBack ? QStringLiteral("btnFilesNavigationBack") : QStringLiteral("btnFilesNavigationNext"),
                      isBack ? back : next, menu);
    }
    tbFiles->addAction(up);
    tbFiles->addAction(refresh);
    tbFiles->addWidget(coDirectories);
    tbFiles->addAction(open);

    QAction *add = action("acFilesfavoriteAdd", "Add to Favorites");
    QAction *remove = action("acFilesfavoriteRemove", "Remove from Favorites");
    QAction *removeMissing = action("acFilesFavoriteRemoveNonExistents", "Remove Not Existing Favorites");
    connect(add, &QAction::triggered, this, [this] {
        if (GSettings)
            GSettings->AddFolderFavorite(GetCurrentFolder());
        else
            ::AddFolderFavorite(Favorites(), GetCurrentFolder());
    });
    connect(remove, &QAction::triggered, this, [this] {
        if (GSettings)
            GSettings->RemoveFolderFavorite(GetCurrentFolder());
        else
            ::RemoveFolderFavorite(Favorites(), GetCurrentFolder());
    });
    connect(removeMissing, &QAction::triggered, this, &TFilePane::RemoveNonExistentFavorites);
    auto *favorites = new QMenu(GetText("Favorites"), FWindow.centralWidget());
    // The menu's own action does not pass through PaneAction, so its caption is registered here
    // for ApplyLanguageTexts.
    FTexts.push_back({favorites->menuAction(), "Favorites"});
    favorites->setObjectName(QStringLiteral("subFilesfavorites"));
    favorites->setIcon(style->standardIcon(QStyle::SP_DirLinkIcon));
    connect(favorites, &QMenu::aboutToShow, this, [this, favorites] { FillFavoritesMenu(*favorites); });
    auto *favoritesButton = new QToolButton(tbFiles);
    favoritesButton->setObjectName(QStringLiteral("btnFilesFavorites"));
    favoritesButton->setMenu(favorites);
    favoritesButton->setIcon(favorites->icon());
    favoritesButton->setPopupMode(QToolButton::InstantPopup);
    tbFiles->addWidget(favoritesButton);

    QAction *first = action("acFilesFirst", "First", QKeySequence(Qt::CTRL | Qt::Key_Home));
    QAction *prev = action("acFilesPrev", "Previous", QKeySequence(Qt::CTRL | Qt::Key_Left));
    QAction *nextFile = action("acFilesNext", "Next", QKeySequence(Qt::CTRL | Qt::Key_Right));
    QAction *last = action("acFilesLast", "Last", QKeySequence(Qt::CTRL | Qt::Key_End));
    first->setIcon(style->standardIcon(QStyle::SP_MediaSkipBackward));
    prev->setIcon(style->standardIcon(QStyle::SP_MediaSeekBackward));
    nextFile->setIcon(style->standardIcon(QStyle::SP_MediaSeekForward));
    last->setIcon(style->standardIcon(QStyle::SP_MediaSkipForward));
    connect(first, &QAction::triggered, this, &TFilePane::FocusFirstFile);
    connect(prev, &QAction::triggered, this, &TFilePane::FocusPreviousFile);
    connect(nextFile, &QAction::triggered, this, &TFilePane::FocusNextFile);
    connect(last, &QAction::triggered, this, &TFilePane::FocusLastFile);

    QAction *viewMode = action("acFilesViewMode", "View Mode", QKeySequence(Qt::ALT | Qt::Key_V));
    viewMode->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
    connect(viewMode, &QAction::triggered, this, [this] { SetViewMode(FViewMode == 0 ? 1 : 0); });
    connect(action("acFilesViewReport", "Details"), &QAction::triggered, this, [this] { SetViewMode(0); });
    connect(action("acFilesViewThumbnails", "Thumbnails"), &QAction::triggered, this, [this] { SetViewMode(1); });
    QAction *columns = action("acFilesSetColumnsAndCaptions", "Adjust Columns and Captions...");
    connect(columns, &QAction::triggered, this, &TFilePane::ColumnsAndCaptions);
    QAction *showHint = action("acFilesShowHint", "Show Hints", QKeySequence(Qt::CTRL | Qt::Key_H), true);
    showHint->setChecked(GSettings ? GSettings->ShowHint : true);
    // Connected to triggered, which a user's click sends but setChecked does not. Setting the
    // initial check mark above therefore writes nothing back to the settings.
    connect(showHint, &QAction::triggered, this, [](bool on) {
        if (GSettings)
            GSettings->ShowHint = on;
    });
    QAction *sort = action("acFilesSort", "Sort");
    auto *viewMenu = new QMenu(FWindow.centralWidget());
    viewMenu->setObjectName(QStringLiteral("mnuFilesViewMode"));
    connect(viewMenu, &QMenu::aboutToShow, this, [this, viewMenu, columns, showHint, sort] {
        viewMenu->clear();
        for (int mode : {0, 1}) {
            QAction *entry = viewMenu->addAction(mode == 0 ? GetText("Report") : GetText("Thumbnail"));
            entry->setCheckable(true);
            entry->setChecked(FViewMode == mode);
            entry->setData(mode);
            connect(entry, &QAction::triggered, this, [this, mode] { SetViewMode(mode); });
        }
        viewMenu->addSeparator();
        viewMenu->addAction(columns);
        viewMenu->addAction(showHint);
        viewMenu->addSeparator();
        // The submenu takes its caption from the sort action at each opening, so a change of
        // language shows without further work.
        QMenu *sortMenu = viewMenu->addMenu(sort->text());
        sortMenu->setObjectName(QStringLiteral("subFilesSort"));
        FillSortMenu(*sortMenu);
    });
    // The view-mode and sort drop-downs sit on the window's files toolbar.
    auto *sortMenu = new QMenu(FWindow.centralWidget());
    sortMenu->setObjectName(QStringLiteral("subTBFilesSortColumn"));
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        sortMenu->clear();
        FillSortMenu(*sortMenu);
    });

    if (QAction *rename = FWindow.Action(QStringLiteral("acRename")))
        connect(rename, &QAction::triggered, this, [this] {
            QAbstractItemView *view = CurrentView();
            const QModelIndex current = FSelection->currentIndex();
            // The editor opens on column 0, the name, whichever column holds the focus. The
            // command is ignored for folders and when the list lacks the keyboard focus.
            if (view->hasFocus() && current.isValid() && FModel->IsFileRow(current.row()))
                view->edit(FModel->index(current.row(), 0));
        });
}

QAction *TFilePane::PaneAction(const char *name, const char *caption, const QKeySequence &key, bool check)
{
    // The window's own actions get their texts from the window; the pane
    // keeps the texts of the actions it adds.
    const bool own = !FWindow.Action(QLatin1String(name));
    QAction *a = FWindow.EnsureAction(QLatin1String(name), GetText(caption), key, check);
    if (own)
        FTexts.push_back({a, caption});
    return a;
}

void TFilePane::ApplyLanguageTexts()
{
    for (const auto &[action, caption] : FTexts)
        if (action)
            action->setText(GetText(caption));
    // The header asks its captions again.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
}

void TFilePane::CreatePreview()
{
    QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockPreview"));
    // Without the preview dock neither the image view nor the preview actions are made. Code that
    // uses FImageView from outside the preview's own callbacks has to allow for that, as
    // ShowPreview does.
    if (!dock)
        return;
    auto *content = new QWidget(dock);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *toolbar = new QToolBar(content);
    toolbar->setObjectName(QStringLiteral("tbPreview"));
    toolbar->setIconSize(QSize(16, 16));
    // These actions must exist already, which is why the constructor calls CreateActions before
    // this method.
    for (const char *name : {"acFilesFirst", "acFilesPrev", "acFilesNext", "acFilesLast"})
        toolbar->addAction(FWindow.Action(QLatin1String(name)));
    toolbar->addSeparator();
    pnlPreview2 = new QWidget(content);
    pnlPreview2->setObjectName(QStringLiteral("pnlPreview2"));
    pnlPreview2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(toolbar);
    layout->addWidget(pnlPreview2, 1);
    // The old content is fetched before setWidget, because afterwards the dock answers with the
    // new one. It is deleted once it has been replaced.
    QWidget *old = dock->widget();
    dock->setWidget(content);
    delete old;

    FImageView = new TImageView(this);
    FImageView->SetParentPanel(pnlPreview2);
    // The stored modes are applied before the actions below are made, as those read their check
    // marks back from the image view.
    if (GSettings) {
        FImageView->SetFitMode(uint8_t(GSettings->PreviewFitMode));
        FImageView->SetAutoFit(GSettings->PreviewAutoFit);
        FImageView->SetAutoCenter(GSettings->PreviewAutoCenter);
    }
    FImageView->OnImageShown = [this](TImageView *) { PreviewImageShown(); };
    FImageView->OnMouseMove = [this](double x, double y) { PreviewMouseMove(x, y); };
    FImageView->OnMouseLeave = [this](TImageView *) {
        if (ShowHintStatus)
            ShowHintStatus({});
    };
    Watch(pnlPreview2);

    auto action = [this](const char *name, const char *caption, bool check = false) {
        return PaneAction(name, caption, {}, check);
    };
    QStyle *style = QApplication::style();
    QAction *fit = action("acPreviewFit", "Fit");
    fit->setIcon(style->standardIcon(QStyle::SP_TitleBarMaxButton));
    connect(fit, &QAction::triggered, this, [this] { FImageView->Fit(); });
    auto *fitMenu = new QMenu(content);
    fitMenu->setObjectName(QStringLiteral("popmnuPreviewFit"));
    auto *fitGroup = new QActionGroup(this);
    const char *fitNames[] = {"acPreviewFitModeWidthAndHeight", "acPreviewFitModeWidth", "acPreviewFitModeHeight",
                              "acPreviewFitModeWidthOrHeight"};
    const char *fitCaptions[] = {"Fit Width and Height", "Fit Width", "Fit Height", "Fit Width or Height"};
    // The loop index is both the position in the two arrays and the mode value given to
    // SetFitMode. Index 2, for example, pairs "Fit Height" with mode 2, so the arrays must keep
    // their order.
    for (int mode = 0; mode < 4; ++mode) {
        QAction *a = action(fitNames[mode], fitCaptions[mode], true);
        a->setActionGroup(fitGroup);
        a->setChecked(FImageView->FitMode() == mode);
        fitMenu->addAction(a);
        connect(a, &QAction::triggered, this, [this, mode] { FImageView->SetFitMode(uint8_t(mode)); });
    }
    AddMenuButton(toolbar, QStringLiteral("btnPreviewFit"), fit, fitMenu);
    QAction *autofit = action("acPreviewAutofit", "Auto Fit", true);
    autofit->setChecked(FImageView->AutoFit());
    autofit->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(autofit, &QAction::triggered, this, [this](bool on) { FImageView->SetAutoFit(on); });
    toolbar->addAction(autofit);
    QAction *zoom = action("acPreview100", "100%");
    zoom->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(zoom, &QAction::triggered, this, [this] { FImageView->SetZoom(100); });
    auto *zoomMenu = new QMenu(content);
    zoomMenu->setObjectName(QStringLiteral("popmnuPreviewZoom"));
    connect(zoomMenu, &QMenu::aboutToShow, this, [this, zoomMenu] { FillZoomMenu(*zoomMenu); });
    AddMenuButton(toolbar, QStringLiteral("btnPreview100"), zoom, zoomMenu);
    QAction *center = action("acPreviewAutoCenter", "Auto Center", true);
    center->setChecked(FImageView->AutoCenter());
    center->setIcon(style->standardIcon(QStyle::SP_DialogResetButton));
    connect(center, &QAction::triggered, this, [this](bool on) { FImageView->SetAutoCenter(on); });
    toolbar->addAction(center);
    // ShowPreview does nothing while the dock is hidden, so focus changes made meanwhile are not
    // shown. Opening the dock has to ask for the focused image itself.
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            ShowPreview();
    });
}

// --- Folders and navigation -----------------------------------------------------------

QString TFilePane::GetCurrentFolder() const { return FModel->Folder(); }

QString TFilePane::GetFocusedPath() const
{
    const QModelIndex current = FSelection->currentIndex();
    return current.isValid() ? FModel->PathOf(current.row()) : QString();
}

// Decides whether the present folder may be left; false means stay. An unset hook counts as
// consent. The column order is stored first, while the old folder is still open, and the running
// export is stopped before the busy test. The collection is left last, after the questions that
// can still refuse.
bool TFilePane::RootChanging(const QString &newFolder)
{
    if (!FModel->Folder().isEmpty())
        StoreColumnOrder();
    if (StopExportThread)
        StopExportThread();
    if (FWindow.Busy.Working)
        return false;
    if (ConfirmLeaveCollection && !ConfirmLeaveCollection())
        return false;
    if (SaveQuestionArmed && SaveQuestionArmed()) {
        // The target folder is handed over before the question is asked, so it is already known
        // while QuerySaveChanges runs.
        if (StoreSaveFolder)
            StoreSaveFolder(newFolder);
        if (QuerySaveChanges && !QuerySaveChanges(true, true))
            return false;
    }
    if (LeaveCollection)
        LeaveCollection();
    return true;
}

// Opens a folder and answers whether it is now listed. The path is trimmed, cleaned and given a
// slash, so " /home/a/../b " becomes "/home/b/". Existence is tested before RootChanging, which
// keeps the user from being asked about unsaved changes for a folder that is not there.
bool TFilePane::BrowseTo(const QString &folder)
{
    const QString target = AddTrailingSlashW(QDir::cleanPath(folder.trimmed()));
    if (!FolderExists(target) || !RootChanging(target))
        return false;
    SetWaitCursor(true);
    const QString previous = FModel->Folder();
    QElapsedTimer listing;
    listing.start();
    const bool listed = FModel->SetFolder(target);
    // Nanoseconds to seconds: 250000000 gives 0.25. Only the listing itself is timed, without the
    // questions before it or the rebuild after it.
    ListingSeconds = double(listing.nsecsElapsed()) / 1e9;
    SetWaitCursor(false);
    if (!listed)
        return false;
    // The watch moves once the new listing has succeeded, as a failed one leaves the old folder on
    // show. The removal comes before the addition: when the same folder is opened again, the other
    // order would end with no watch. Both calls drop the slash so that their paths match.
    if (!previous.isEmpty())
        Watcher->RemovePath(WithoutSlash(previous));
    Watcher->AddPath(WithoutSlash(target));
    FThumbImages.clear();
    FThumbRequested.clear();
    FThumbnails->Clear();
    RootChange();
    RootRebuild();
    return true;
}

void TFilePane::RootChange()
{
    const QString folder = FModel->Folder();
    TFolderHistory &history = History();
    // Going back or forward sets the history index before browsing, so the current entry already
    // equals the folder and nothing is added. Adding it regardless would turn each step back into
    // a new visit.
    if (history.Count() == 0 || AddTrailingSlashW(history.Current()) != folder)
        history.Add(folder);
    coDirectories->setEditText(QDir::toNativeSeparators(folder));
    FWindow.ListedFolder = folder;
    FWindow.UpdateWindowTitle();
    StatusNote.clear();
    emit FolderListed(folder);
}

// Resets what belongs to the previous listing and starts the rest of the load. With ApplyFilter
// set, that hook takes over. Otherwise AfterFilesRebuild is posted through its action, except
// while the window is starting. SuppressRootFilter stops before either.
void TFilePane::RootRebuild()
{
    FilterUpdatePaths.clear();
    GPicasaContacts().ClearFiles();
    GPicasaContacts().LoadFolder(FModel->Folder());
    DataSourceView = 0;
    if (SuppressRootFilter)
        return;
    if (ApplyFilter) {
        ApplyFilter();
        return;
    }
    if (!FWindow.Starting && FWindow.Busy.PostAction)
        FWindow.Busy.PostAction(FWindow.Action(QStringLiteral("acTimerAfterFilesRebuild")));
}

void TFilePane::BindRecords()
{
    // Every file's record is made (and queued, in the list's order) before
    // any handler is set: a record read already reports as its handler comes,
    // and what that report walks must find each file with its record.
    for (int row = 0; row < FModel->rowCount(); ++row)
        if (TMyExplorerItem *item = FModel->Item(row); IsExplorerFileItem(item))
            GetExplorerItemImageData(item);
    // The records read meanwhile report one after another as they are bound:
    // their rows are drawn again together once all are.
    {
        // While this flag is set, RecordRead gathers serials without posting. The inner block ends
        // the flag's life before the list is looked at, so one post covers all records that
        // reported during binding.
        const QScopedValueRollback binding(FBindingRecords, true);
        BindRecordHandlers();
    }
    if (!FReadSerials.empty())
        PostShowReadRecords();
}

void TFilePane::BindRecordHandlers()
{
    // The data-read handler is set last because a record that is already read reports at that
    // moment, and by then its other two handlers should be in place. It captures the serial rather
    // than the row, since rows move with each sort.
    const auto bind = [this](TMyExplorerItem *item) {
        TimageData *record = item->Data();
        const int32_t serial = item->Serial();
        record->SetOnPositionChanged([this](TImageDataListItem *sender) {
            if (OnImageDataPositionChanged)
                OnImageDataPositionChanged(static_cast<TMyExplorerItem *>(sender));
        });
        record->SetOnDestroying([this](TImageDataListItem *sender) {
            if (OnImageDataDestroying)
                OnImageDataDestroying(static_cast<TMyExplorerItem *>(sender));
        });
        record->SetOnDataRead([this, serial](TimageData *sender) {
            if (OnImageDataRead)
                OnImageDataRead(sender);
            RecordRead(serial);
        });
    };
    // A record that a worker is reading now is bound after the others: its
    // lock is the worker's until the read ends, and waiting for each such
    // record in turn kept the UI thread asleep for a read of every few
    // records while a folder was opened.
    std::vector<TMyExplorerItem *> reading;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        TMyExplorerItem *item = FModel->Item(row);
        if (!IsExplorerFileItem(item))
            continue;
        std::recursive_mutex &lock = item->Data()->Lock();
        // The lock is taken just to see whether it is free and released at once. A worker may
        // still grab it before bind runs, in which case bind waits; the probe saves waiting in the
        // common case and guards nothing.
        if (!lock.try_lock()) {
            reading.push_back(item);
            continue;
        }
        lock.unlock();
        bind(item);
    }
    for (TMyExplorerItem *item : reading)
        bind(item);
}

// The first serial in an empty list posts the redraw, and later ones join it. If serials 5, 6 and
// 7 arrive before the hand-off ends, 5 posts and the other two find the list longer than one, so
// all three are drawn by a single ShowReadRecords.
void TFilePane::RecordRead(int32_t serial)
{
    FReadSerials.push_back(serial);
    if (FBindingRecords || FReadSerials.size() > 1)
        return;
    PostShowReadRecords();
}

void TFilePane::PostShowReadRecords()
{
    // The call runs later, when the pane may be gone, so it holds a guarded pointer and tests it
    // instead of capturing this.
    TImageDataRefreshThread::AfterHandOff([pane = QPointer<TFilePane>(this)] {
        if (pane)
            pane->ShowReadRecords();
    });
}

void TFilePane::ShowReadRecords()
{
    // The rows are looked up now: a sort or a new listing may have come
    // between the read and the end of its hand-off.
    std::vector<int> rows;
    rows.reserve(FReadSerials.size());
    for (const int32_t serial : FReadSerials)
        rows.push_back(FModel->RowOfSerial(serial));
    // The list is emptied before the rows are announced. A read reported from then on is again the
    // first in the list and posts its own redraw. A serial whose row has left needs no test, as
    // RowsChanged accepts rows out of range.
    FReadSerials.clear();
    FModel->RowsChanged(std::move(rows));
    // A record just read can change the counts, for example by having a position. The selection
    // timer leads to SelectionChangedNow, which counts again.
    FSelectionTimer->start();
}

// Finishes a folder load in a fixed order: records are made and bound, rows sorted, focus set, and
// then counts taken. Focus comes after the sort so that the first file means the first in sorted
// order. The map steps follow, as they need the records and the focus.
void TFilePane::AfterFilesRebuild()
{
    if (!FirstFilesRebuild && RemoveFolderTracksFromMap)
        RemoveFolderTracksFromMap();
    SetWaitCursor(true);
    if (ClearUndoHistory) {
        // What clears the history asks for the counts (and the states made
        // from them); the new folder's are made once, below, unless a sort by
        // a field is to read every record first with the counts on show.
        const int sortField = SortField();
        // While held, UpdateFileCounts returns at once. Sorting by size (1) holds the counts,
        // whereas sorting by field 36 lets them run. The rollback restores the flag at the end of
        // this block, before the count further down.
        const QScopedValueRollback held(FCountsHeld, sortField < 3 || sortField >= 500);
        ClearUndoHistory();
    }
    BindRecords();
    ApplySort();
    TStartupOptions &options = FWindow.StartupOptions;
    // The focus is chosen by the first case that applies: files named at the start, the path left
    // by a refresh or navigation, a current row that survived, or the first file. The startup
    // files are cleared after use so that the next folder is not searched for them.
    if (!options.Files.isEmpty()) {
        SelectFilesByPath(options.Files);
        options.ClearFiles();
        if (options.ShowPosition && ProcessStartupMapStep)
            ProcessStartupMapStep();
    } else if (!PendingFocusPath.isEmpty()) {
        // After going up from "/home/u/a" the pending path is that folder, which is now a row in
        // the list and gets the focus. After stepping into a subfolder the path has no row there,
        // so the first file is focused.
        if (!FindAndFocusItem(PendingFocusPath))
            FocusFirstFile();
        PendingFocusPath.clear();
    } else if (FSelection->currentIndex().isValid()) {
        CurrentView()->scrollTo(FSelection->currentIndex());
    } else {
        FocusFirstFile();
    }
    if (ArmSaveQuestion)
        ArmSaveQuestion();
    UpdateFileCounts();
    // The end of every folder load: whatever hourglass is still up goes.
    ResetWaitCursor();
    if (GSettings && GSettings->SetAutoFieldsAfterReading)
        ReadAllFilesData();
    if (((GSettings && GSettings->AutoShowOnMapAfterDirChange) || options.ShowAllMarkers == 1) && ShowFilesOnMap)
        ShowFilesOnMap();
    if (!FolderTracksLoaded && LoadFolderTracks)
        LoadFolderTracks();
    QDockWidget *map = FWindow.Pane(QStringLiteral("aqdockMap"));
    if ((FilesShownOnMap || (GSettings && GSettings->AutoZoomDirTracks)) && map && map->isVisible() &&
        ZoomMapToTracks)
        ZoomMapToTracks(FilesShownOnMap);
    FirstFilesRebuild = false;
    // This returns to the constructor's handler for the startup options, which browses on if the
    // window's folder is not the one listed.
    if (FWindow.Busy.PostAction)
        FWindow.Busy.PostAction(FWindow.Action(QStringLiteral("acTimerProcessStartupOptions")));
    OfferMediaUpload();
    emit FilesRebuilt();
}

void TFilePane::OfferMediaUpload()
{
    // Only the wuro edition offers to upload what a newly inserted medium
    // holds.
    if (GEdition != 1 || !AutoPlayModeOn || !AutoPlayModeOn() || FCounts.VisibleGeotagged <= 0)
        return;
    QString question = GetUiText2(131);
    try {
        question = platform::DelphiFormat(question, {FCounts.VisibleGeotagged});
    } catch (const std::invalid_argument &) {
        // A translation without its number is asked as it stands.
    }
    if (ShowMessageDialog(&FWindow, question, mtConfirmation, mbYesNo) != mrYes)
        return;
    // The old selection is dropped and replaced by the files whose records are read and have
    // coordinates. Unread files are left out rather than read here, in line with the number of
    // geotagged files named in the question.
    FSelection->clearSelection();
    for (int row = 0; row < FModel->rowCount(); ++row) {
        TMyExplorerItem *item = FModel->Item(row);
        if (!IsExplorerFileItem(item))
            continue;
        TimageData *record = GetExplorerItemImageData(item);
        if (record->IsRead() && record->HasCoordinates(0))
            FSelection->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The counts are taken now instead of on the selection timer because they also refresh the
    // action states. A disabled action ignores trigger, so the upload must see the new selection
    // first.
    UpdateFileCounts();
    if (QAction *upload = FWindow.Action(QStringLiteral("acFilesUploadWuro")))
        upload->trigger();
}

// The index moves before browsing so that RootChange finds the folder already current. The old
// index travels along as the value to restore when the folder cannot be opened.
void TFilePane::NavigateToHistory(int index)
{
    TFolderHistory &history = History();
    if (index < 0 || index >= history.Count())
        return;
    const int before = history.Index();
    history.SetIndex(index);
    BrowseToHistoryEntry(before);
}

void TFilePane::BrowseToHistoryEntry(int before)
{
    // A folder that cannot be opened leaves the history where it was.
    TFolderHistory &history = History();
    // The folder being left becomes the pending focus, so stepping back to its parent puts the
    // focus on it. It is cleared on failure, or the next successful load would look for it.
    PendingFocusPath = GetCurrentFolder();
    if (!BrowseTo(history.Folders().at(history.Index()))) {
        history.SetIndex(before);
        PendingFocusPath.clear();
    }
}

void TFilePane::NavigateBack()
{
    const int before = History().Index();
    if (!History().Back().isEmpty())
        BrowseToHistoryEntry(before);
}

void TFilePane::NavigateNext()
{
    const int before = History().Index();
    if (!History().Next().isEmpty())
        BrowseToHistoryEntry(before);
}

// Nearest entry first in both directions. With the index at 3 of 6 folders, back gives 2, 1, 0 and
// forward gives 4, 5. The forward branch tests the index because -1 would otherwise list from
// entry 0.
std::vector<int> TFilePane::HistoryMenuIndexes(bool back) const
{
    std::vector<int> indexes;
    const TFolderHistory &history = History();
    if (back) {
        for (int i = history.Index() - 1; i >= 0; --i)
            indexes.push_back(i);
    } else if (history.Index() >= 0) {
        for (int i = history.Index() + 1; i < history.Count(); ++i)
            indexes.push_back(i);
    }
    return indexes;
}

void TFilePane::DirectoryUp()
{
    // The slash has to go before the parent is asked: the path of "/home/u/" is "/home/u" itself,
    // while that of "/home/u" is "/home". At the root, or with no folder open, there is nowhere to
    // go.
    const QString current = WithoutSlash(GetCurrentFolder());
    if (current.isEmpty() || current == QLatin1String("/"))
        return;
    const QString parent = QFileInfo(current).path();
    PendingFocusPath = GetCurrentFolder();
    if (!BrowseTo(parent))
        PendingFocusPath.clear();
}

void TFilePane::OpenItem(int row)
{
    if (row < 0 || row >= FModel->rowCount())
        return;
    if (!FModel->IsFileRow(row)) {
        // Leaving the folder asks about unsaved changes and is refused while
        // work runs (RootChanging).
        BrowseTo(FModel->PathOf(row));
        return;
    }
    // The edit action is preferred when it exists and is enabled. Otherwise the EditLocation hook,
    // if set, is called directly.
    if (QAction *edit = FWindow.Action(QStringLiteral("acFilesEditLocation")); edit && edit->isEnabled())
        edit->trigger();
    else if (EditLocation)
        EditLocation();
}

// Lists the same folder again without going through BrowseTo, so the history, the address box and
// the watch stay as they are. The focused path is remembered first, because the new listing
// replaces the rows, and AfterFilesRebuild looks it up again.
void TFilePane::Refresh()
{
    if (QuerySaveChanges && !QuerySaveChanges(true, false))
        return;
    if (ResetReadStatistics)
        ResetReadStatistics();
    // A pending tick would look at a focus that the new listing is about to replace.
    FWindow.Timers[QStringLiteral("timScroll")]->stop();
    PendingFocusPath = GetFocusedPath();
    const QString folder = GetCurrentFolder();
    if (folder.isEmpty() || !FModel->SetFolder(folder))
        return;
    FThumbImages.clear();
    FThumbRequested.clear();
    RootRebuild();
}

void TFilePane::AddressEntered()
{
    const QString folder = QDir::fromNativeSeparators(coDirectories->currentText().trimmed());
    if (folder.isEmpty())
        return;
    // A typed folder that is not there would leave the list as it is, without a word.
    if (const QString missing = FolderMissingText(folder); !missing.isEmpty()) {
        ShowMessageDialog(&FWindow, missing, mtInformation, mbOK);
        return;
    }
    BrowseTo(folder);
}

// An empty answer means the folder is there. Otherwise the text tells a path that names a file
// from one that does not exist, since each needs a different remedy.
QString TFilePane::FolderMissingText(const QString &folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.isDir())
        return {};
    const QString shown = QDir::toNativeSeparators(info.filePath());
    if (info.exists())
        return platform::DelphiFormat(GetText("\"%s\" is a file, not a folder.\r\n\r\nType the folder that holds "
                                              "it, or choose one with the folder button."),
                                      {shown});
    return platform::DelphiFormat(GetText("The folder \"%s\" does not exist.\r\n\r\nIt may have been moved or "
                                          "renamed, or be on a disk that is not connected: check the path, or "
                                          "connect the disk, and try again."),
                                  {shown});
}

void TFilePane::OpenFolderPopup()
{
    // The popup is made at the first use and kept. Its OnClose hook handles both endings: it
    // enables acCancel again, which is off while the popup is open, and browses only when the
    // choice was accepted.
    if (!FFolderPopup) {
        FFolderPopup = new TfrmSelectFolderPopup(coDirectories);
        FFolderPopup->setObjectName(QStringLiteral("frmpopupSelectFolder"));
        FFolderPopup->OnClose = [this](bool accepted) {
            if (QAction *cancel = FWindow.Action(QStringLiteral("acCancel")))
                cancel->setEnabled(true);
            if (accepted)
                BrowseTo(FFolderPopup->GetSelectedPath());
        };
    }
    if (QAction *cancel = FWindow.Action(QStringLiteral("acCancel")))
        cancel->setEnabled(false);
    FFolderPopup->resize(coDirectories->width(), 300);
    FFolderPopup->BrowseTo(GetCurrentFolder());
    FFolderPopup->move(coDirectories->mapToGlobal(QPoint(-4, coDirectories->height())));
    FFolderPopup->show();
}

void TFilePane::FillFavoritesMenu(QMenu &menu)
{
    menu.clear();
    const QString current = GetCurrentFolder();
    const bool exists = FolderExists(current);
    QAction *add = FWindow.Action(QStringLiteral("acFilesfavoriteAdd"));
    QAction *remove = FWindow.Action(QStringLiteral("acFilesfavoriteRemove"));
    add->setEnabled(exists && !::IsFolderFavorite(Favorites(), current));
    // Adding is disabled in an existing folder just when that folder is already a favorite, so
    // this enables removal for favorites alone. In a folder that does not exist both are off.
    remove->setEnabled(exists && !add->isEnabled());
    menu.addAction(add);
    menu.addAction(remove);
    menu.addSeparator();
    bool anyMissing = false;
    for (const QString &favorite : Favorites()) {
        QAction *entry = menu.addAction(QApplication::style()->standardIcon(QStyle::SP_DirIcon), favorite);
        entry->setCheckable(true);
        // The slash is added because the current folder ends in one while a favorite may not.
        // Letter case is ignored here.
        entry->setChecked(AddTrailingSlashW(favorite).compare(current, Qt::CaseInsensitive) == 0);
        entry->setEnabled(FolderExists(favorite));
        anyMissing = anyMissing || !entry->isEnabled();
        connect(entry, &QAction::triggered, this, [this, favorite] { BrowseTo(favorite); });
    }
    if (anyMissing) {
        menu.addSeparator();
        menu.addAction(FWindow.Action(QStringLiteral("acFilesFavoriteRemoveNonExistents")));
    }
}

void TFilePane::RemoveNonExistentFavorites()
{
    // The missing folders are collected first and removed afterwards, since removing inside the
    // loop would change the list being walked.
    QStringList missing;
    for (const QString &favorite : Favorites())
        if (!FolderExists(favorite))
            missing << favorite;
    if (missing.isEmpty())
        return;
    if (ShowMessageDialog(&FWindow,
                          GetText("Do you really want to remove all not existing\r\ndirectories from your favorites list?"),
                          mtConfirmation, mbYesNo) != mrYes)
        return;
    for (const QString &favorite : missing) {
        if (GSettings)
            GSettings->RemoveFolderFavorite(favorite);
        else
            ::RemoveFolderFavorite(Favorites(), favorite);
    }
}

// Reads the records still unread, on the UI thread and with progress. True means nothing is left
// unread by this walk; false means it was cancelled or put off. A put-off call comes back through
// the deferred action, which the constructor connects to this method.
bool TFilePane::ReadAllFilesData()
{
    const auto unread = [this](int row) {
        TMyExplorerItem *item = FModel->Item(row);
        return IsExplorerFileItem(item) && !GetExplorerItemImageData(item)->IsRead();
    };
    bool any = false;
    for (int row = 0; row < FModel->rowCount() && !any; ++row)
        any = unread(row);
    if (!any)
        return true;
    if (!FWindow.BeginWork(FModel->rowCount(), GetText("Loading Data of All Files (press ESC to cancel)"))) {
        FWindow.Busy.Defer(FWindow.Action(QStringLiteral("acTimerFilesReadAllData")));
        return false;
    }
    for (int row = 0; row < FModel->rowCount(); ++row) {
        if (FWindow.Busy.Cancelled) {
            FWindow.EndWork();
            UpdateFileCounts();
            return false;
        }
        // Asked again per row, since a worker may have read the record since the first look. The
        // row count is also asked anew each time round because processEvents can let other code
        // change the list.
        if (unread(row))
            GetExplorerItemImageData(FModel->Item(row))->Refresh(true);
        FWindow.pbFiles->setValue(row + 1);
        // Lets the window repaint and take the ESC key. The cancel flag it may set is looked at
        // before the next row, so a record being read is finished first.
        QCoreApplication::processEvents();
    }
    FWindow.EndWork();
    UpdateFileCounts();
    return true;
}

void TFilePane::ApplyFolderChanges()
{
    if (FModel->Folder().isEmpty())
        return;
    // A save or another long work may be rewriting the folder: wait for it.
    if (FWindow.Busy.Working) {
        WatchTimer->start();
        return;
    }
    // A row is held back while its record has unsaved edits and its file still exists on disk.
    // Once the file is gone the row goes too, edits included. Data() is used so that no record is
    // made merely to ask.
    const bool changed = FModel->Resync([this](int row) {
        TMyExplorerItem *item = FModel->Item(row);
        TimageData *record = item ? item->Data() : nullptr;
        return record && record->IsModified() && QFileInfo::exists(item->GetPath());
    });
    if (!changed)
        return;
    // Rows have moved up or been added, so the visibility kept by the model is applied to the rows
    // again by number. New files also need records and handlers, hence BindRecords after it.
    for (int row = 0; row < FModel->rowCount(); ++row)
        ApplyVisibility(row, FModel->IsRowVisible(row));
    BindRecords();
    UpdateFileCounts();
}

// --- Items, focus and selection ------------------------------------------------------

QAbstractItemView *TFilePane::CurrentView() const
{
    return FViewMode == 1 ? static_cast<QAbstractItemView *>(ThumbnailView)
                          : static_cast<QAbstractItemView *>(ReportView);
}

bool TFilePane::ListHasFocus() const
{
    const QAbstractItemView *view = CurrentView();
    return view->hasFocus() || view->viewport()->hasFocus();
}

int TFilePane::FocusedIndex() const
{
    const QModelIndex current = FSelection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Finds the next visible file after the index, skipping folders and hidden rows, or -1. An index
// of -1, meaning no focus, starts the search at row 0.
int TFilePane::NextFileIndex(int index) const
{
    for (int row = std::max(index + 1, 0); row < FModel->rowCount(); ++row)
        if (FModel->IsFileRow(row) && FModel->IsRowVisible(row))
            return row;
    return -1;
}

// The mirror of NextFileIndex. The index is capped at the row count, so passing the row count
// itself starts at the last row, which is how FocusLastFile uses it.
int TFilePane::PreviousFileIndex(int index) const
{
    for (int row = std::min(index, FModel->rowCount()) - 1; row >= 0; --row)
        if (FModel->IsFileRow(row) && FModel->IsRowVisible(row))
            return row;
    return -1;
}

void TFilePane::FocusItemAt(int index)
{
    // Out-of-range rows are ignored, so callers can pass a search result straight in: at the last
    // file the next one is -1 and the focus stays put.
    if (index < 0 || index >= FModel->rowCount())
        return;
    const QModelIndex target = FModel->index(index, 0);
    FSelection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CurrentView()->scrollTo(target);
}

void TFilePane::FocusFirstFile()
{
    // Files come first; a folder with none visible falls back to the first visible row, which is
    // then a subfolder.
    int target = NextFileIndex(-1);
    if (target < 0)
        for (int row = 0; row < FModel->rowCount() && target < 0; ++row)
            if (FModel->IsRowVisible(row))
                target = row;
    FocusItemAt(target);
}

void TFilePane::FocusLastFile() { FocusItemAt(PreviousFileIndex(FModel->rowCount())); }
void TFilePane::FocusNextFile() { FocusItemAt(NextFileIndex(FocusedIndex())); }

// With no focus nothing happens, whereas FocusNextFile starts from the top in that case.
void TFilePane::FocusPreviousFile()
{
    if (FocusedIndex() >= 0)
        FocusItemAt(PreviousFileIndex(FocusedIndex()));
}

TMyExplorerItem *TFilePane::FindAndFocusItem(QString path)
{
    // Folder paths such as the pending focus arrive with a trailing slash, which the exact path
    // comparison would not match.
    path = WithoutSlash(path);
    const int row = FModel->RowOfPath(path);
    if (row < 0)
        return nullptr;
    FocusItemAt(row);
    return FModel->Item(row);
}

void TFilePane::SelectFilesByPath(const QStringList &paths)
{
    FSelection->clearSelection();
    int first = -1;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        if (!paths.contains(FModel->PathOf(row)))
            continue;
        FSelection->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (first < 0)
            first = row;
    }
    if (first >= 0) {
        // NoUpdate moves the focus without touching the selection. The usual flags would reduce it
        // to this one row.
        FSelection->setCurrentIndex(FModel->index(first, 0), QItemSelectionModel::NoUpdate);
        CurrentView()->scrollTo(FModel->index(first, 0));
    }
    UpdateFileCounts();
}

void TFilePane::SelectAllOrInvertFiles(bool invert)
{
    // The file items the list shows; folders are never selected by this.
    QItemSelection files;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        if (!FModel->IsRowVisible(row) || !IsExplorerFileItem(FModel->Item(row)))
            continue;
        // Neighbouring rows are joined into one range, which keeps the selection small in big
        // folders. With a folder at row 0, files at 1 to 3, a hidden row 4 and a file at 5, the
        // ranges are 1 to 3 and 5 to 5.
        int last = row;
        while (last + 1 < FModel->rowCount() && FModel->IsRowVisible(last + 1) &&
               IsExplorerFileItem(FModel->Item(last + 1)))
            ++last;
        files.select(FModel->index(row, 0), FModel->index(last, 0));
        row = last;
    }
    if (invert) {
        // Toggling the listed ranges inverts the visible files and leaves the selection state of
        // folders and hidden rows as it was.
        FSelection->select(files, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    } else {
        FSelection->clearSelection();
        FSelection->select(files, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QModelIndex focused = FSelection->currentIndex();
    // The focus stays where it is if its row is still selected. Otherwise it moves to the topmost
    // selected row, found by comparison because selectedRows promises no order.
    if (!focused.isValid() || !FSelection->isRowSelected(focused.row(), {})) {
        const QModelIndexList selected = FSelection->selectedRows();
        if (!selected.isEmpty()) {
            focused = *std::min_element(selected.begin(), selected.end(),
                                        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
            FSelection->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
        }
    }
    if (focused.isValid())
        CurrentView()->scrollTo(focused);
    UpdateFileCounts();
}

TimageData *TFilePane::FocusedData() const
{
    TMyExplorerItem *item = FModel->Item(FocusedIndex());
    return IsExplorerFileItem(item) ? GetExplorerItemImageData(item) : nullptr;
}

bool TFilePane::IsRowSelected(int row) const { return FSelection->isRowSelected(row, {}); }

// One flag per row, filled in a single pass over the selection. UpdateFileCounts uses it in place
// of a separate selection query for each row.
std::vector<bool> TFilePane::SelectedRowFlags() const
{
    std::vector<bool> selected(size_t(FModel->rowCount()), false);
    if (FSelection->hasSelection())
        for (const QModelIndex &index : FSelection->selectedRows())
            if (index.row() >= 0 && size_t(index.row()) < selected.size())
                selected[size_t(index.row())] = true;
    return selected;
}

// Selected folders and rows hidden by a filter are left out, so commands act on what the user can
// see. The items come in the selection's order, which need not be the order of the rows.
std::vector<TMyExplorerItem *> TFilePane::SelectedItems() const
{
    std::vector<TMyExplorerItem *> items;
    for (const QModelIndex &index : FSelection->selectedRows())
        if (FModel->IsFileRow(index.row()) && FModel->IsRowVisible(index.row()))
            items.push_back(FModel->Item(index.row()));
    return items;
}

std::vector<TimageData *> TFilePane::SelectedData() const
{
    std::vector<TimageData *> records;
    for (TMyExplorerItem *item : SelectedItems())
        records.push_back(GetExplorerItemImageData(item));
    return records;
}

void TFilePane::SelectionChangedNow()
{
    UpdateFileCounts();
    UpdateRatingActions(false);
    emit SelectionChanged();
}

// Restarts the scroll timer at each focus move, so running through the list with an arrow key puts
// off the preview and map work in ScrollTick until the focus rests. Nothing is started while the
// application is closing.
void TFilePane::CurrentChanged()
{
    QTimer *timer = FWindow.Timers[QStringLiteral("timScroll")];
    timer->stop();
    if (QCoreApplication::closingDown())
        return;
    timer->start();
}

void TFilePane::ScrollTick()
{
    const int focused = FocusedIndex();
    NavigationState = ComputeNavigationState(focused >= 0, FModel->IsFileRow(focused), PreviousFileIndex(focused),
                                             NextFileIndex(focused));
    // Moving from row 5 to 3 gives -1, and from 3 to 5 gives 1; an unchanged row counts as
    // forward. It is set before ShowPreview below, which uses it to pick the neighbour to load
    // ahead.
    FocusDirection = focused < LastFocusedIndex ? -1 : 1;
    LastFocusedIndex = focused;
    FWindow.UpdateActionStates();
    QDockWidget *metadata = FWindow.Pane(QStringLiteral("aqdockMetadata"));
    if (metadata && metadata->isVisible() && RefreshImageInfo)
        RefreshImageInfo(FocusedData());
    // The focus marker and the info window are left alone while a marker is being moved, but the
    // preview and the signal below still follow the focus.
    if (!(MarkerMoveInProgress && MarkerMoveInProgress())) {
        if (UpdateFocusMarker) {
            QAction *center = FWindow.Action(QStringLiteral("acMapAutoCenterFocused"));
            UpdateFocusMarker(center && center->isChecked());
        }
        QAction *autoHint = FWindow.Action(QStringLiteral("acMapFileAutoHint"));
        if (autoHint && autoHint->isChecked() && ShowMarkerInfoWindow)
            ShowMarkerInfoWindow(FModel->Item(focused));
    }
    ShowPreview();
    emit FocusChanged();
}

// --- Counts and status ------------------------------------------------------------------

void TFilePane::UpdateFileCounts()
{
    if (FCountsHeld)
        return;
    // Only flags kept in memory: an unread record is not read here, and a
    // row whose record is not made yet (neither read nor edited) gets none
    // made. A record a worker is reading is looked at again after the others
    // rather than waited for in the middle of the walk.
    const auto recordFacts = [this](int row, TimageData *record, TFileFacts &f, bool wait) {
        // Fills in what the record knows and answers false when its modified state could not be
        // had without waiting. Such rows are asked again later with wait set, where IsModified
        // gives the answer.
        if (record) {
            f.Read = record->IsRead();
            const std::optional<bool> modified = wait ? std::optional<bool>(record->IsModified())
                                                      : record->TryIsModified();
            if (!modified)
                return false;
            f.Modified = *modified;
        }
        if (f.Read) {
            f.HasPosition = record->HasCoordinates(0);
            // A direction counts only together with a position.
            f.HasDirection = f.HasPosition && record->HasDirection();
            f.OnMap = FModel->IsOnMap(row);
        }
        return true;
    };
    std::vector<TFileFacts> facts;
    facts.reserve(size_t(FModel->rowCount()));
    std::vector<int> busyRows;
    const std::vector<bool> selected = SelectedRowFlags();
    for (int row = 0; row < FModel->rowCount(); ++row) {
        TFileFacts f;
        TMyExplorerItem *item = FModel->Item(row);
        f.IsFolder = !IsExplorerFileItem(item);
        if (!f.IsFolder) {
            if (!recordFacts(row, item->Data(), f, false))
                busyRows.push_back(row);
            f.Visible = FModel->IsRowVisible(row);
            f.Selected = selected[size_t(row)];
        }
        // One entry is added per row, folders included, so an entry's place equals its row number.
        // The second pass relies on this when it completes the busy rows in place, with their
        // visible and selected flags already set.
        facts.push_back(f);
    }
    for (int row : busyRows)
        recordFacts(row, FModel->Item(row)->Data(), facts[size_t(row)], true);
    FCounts = CountFiles(facts);
    UpdateStatusText();
    FWindow.UpdateActionStates();
}

void TFilePane::UpdateStatusText()
{
    const QString counts = BuildStatusText(FCounts, FilterActive && FilterActive(), FoundFolders);
    FWindow.lblFilesStatus->setText(StatusNote.isEmpty() ? counts : StatusNote + QStringLiteral(" \u2014 ") + counts);
}

void TFilePane::SetStatusNote(const QString &note)
{
    StatusNote = note;
    UpdateStatusText();
}

// --- Preview -------------------------------------------------------------------------

void TFilePane::ShowPreview()
{
    QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockPreview"));
    if (!FImageView || !dock || !dock->isVisible())
        return;
    // An exception from showing an image ends here, so ScrollTick goes on to announce the new
    // focus.
    try {
        FImageView->ShowImage(GetFocusedPath(), GetPrefetchPath(), FocusDirection);
    } catch (...) {
    }
}

QString TFilePane::GetPrefetchPath() const
{
    const int focused = FocusedIndex();
    if (focused < 0)
        return {};
    // Looks one file ahead in the direction the focus last moved, as the user is likely to go on
    // that way. At either end of the list there is no neighbour and the answer is an empty path.
    const int neighbour = FocusDirection <= 0 ? PreviousFileIndex(focused) : NextFileIndex(focused);
    TMyExplorerItem *item = FModel->Item(neighbour);
    return IsExplorerFileItem(item) ? item->GetPath() : QString();
}

void TFilePane::FillZoomMenu(QMenu &menu)
{
    menu.clear();
    // Steps 0 to 22 give 23 entries. An entry is checked when its percentage equals the current
    // zoom exactly, so a zoom between two steps leaves them all unchecked.
    for (int step = 0; step <= 22; ++step) {
        const int percent = GetZoomStepPercent(step);
        QAction *entry = menu.addAction(QStringLiteral("%1%").arg(percent));
        entry->setData(step);
        entry->setCheckable(true);
        entry->setChecked(FImageView && FImageView->GetZoom() == percent);
        connect(entry, &QAction::triggered, this, [this, percent] { FImageView->SetZoom(percent); });
    }
}

void TFilePane::PreviewImageShown()
{
    TimageData *record = FocusedData();
    // The focus may have moved on while the image was loading. Without this comparison the regions
    // of one file would be drawn over the picture of another.
    if (!record || GetFocusedPath() != FImageView->ShownFileName())
        return;
    // The region edges are asked for in the orientation on show, so the rectangles match the
    // picture as it is turned.
    const int orientation = FImageView->GetOrientation();
    for (int i = 0; i < record->GetPersonCount(); ++i) {
        const std::optional<TImageDataPerson> person = record->GetPerson(i);
        if (person)
            FImageView->AddRegionRectangle(person->GetLeft(orientation), person->GetTop(orientation),
                                           person->GetWidth(orientation), person->GetHeight(orientation));
    }
}

void TFilePane::PreviewMouseMove(double x, double y)
{
    TimageData *record = FocusedData();
    QString text;
    if (record && GetFocusedPath() == FImageView->ShownFileName())
        text = record->GetPeopleAt(x, y, FImageView->GetOrientation());
    // The text is passed on even when empty, which clears the name of a person the mouse has left
    // from both the status and the hint.
    if (ShowHintStatus)
        ShowHintStatus(text);
    FImageView->SetHint(text);
}
