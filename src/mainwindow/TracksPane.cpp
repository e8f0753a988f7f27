// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks pane and GPS synchronisation.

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

namespace {

// Shows a track collection as a tree of check boxes beside a list of the focused track's points,
// and connects both with the map. A tree item stores a path, a track pointer and a point index;
// its texts and colours are worked out when asked for. A box ticked by the user goes through
// OnItemChanged to the track, and the collection's callbacks come back to set boxes and map.
// FUpdatingChecks is set while code changes boxes, so that these changes are not taken for the
// user's. The tree does not own the tracks, so a removed track's nodes must go with it.
enum TNodeRole { RolePath = Qt::UserRole + 1, RoleTrack, RolePoint };


// The pane's contents ask a side pane's width: the toolbar's and both
// lists' own wishes would take most of the window when the pane is shown.
class TTracksPaneContent : public QWidget {
public:
    [[nodiscard]] QSize sizeHint() const override
    {
        const QSize wanted = QWidget::sizeHint();
        // Only the width is capped: a wish of 900 by 400 becomes 280 by 400.
        return {std::min(wanted.width(), SidePaneWidth), wanted.height()};
    }

private:
    static constexpr int SidePaneWidth = 280;
};

} // namespace

// Colours here are integers with red in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure
// blue. The swatch is a filled box with a grey edge on a transparent 16 by 16 ground.
QIcon TrackColorSwatchIcon(uint32_t color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect box(2, 2, 16 - 2 - 1, 16 - 2 - 2);
    painter.fillRect(box, QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    painter.setPen(Qt::gray);
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // the rectangle is shrunk by one to keep the edge on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// A node of the tracks tree: its texts, colours and icons come from the
// collection when the view asks, and it sorts by the tree's comparator.
class TTrackTreeItem : public QStandardItem {
public:
    TTrackTreeItem(TTracksPane &pane, const TTrackNode &node) : FPane(pane)
    {
        // The item is not in a model yet, so these calls raise no itemChanged. The three values
        // are what NodeOf later reads back; the track goes in as an integer because the item only
        // refers to it.
        setData(node.FilePath, RolePath);
        setData(QVariant::fromValue(quintptr(node.Track)), RoleTrack);
        setData(node.PointIndex, RolePoint);
        setEditable(false);
        setCheckable(true);
    }

    // Answers the display, colour, icon and tool tip roles from the collection, so a changed track
    // needs a repaint and no new item. The other roles, the check state among them, come from the
    // stored data.
    QVariant data(int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::DecorationRole &&
            role != Qt::ToolTipRole)
            return QStandardItem::data(role);
        // Names of files, tracks and points, shown as they stand also in the
        // tool tip, which would take markup in them for its own.
        if (role == Qt::ToolTipRole)
            return PlainToolTip(data(Qt::DisplayRole).toString());
        const TTrackNode node = TTracksPane::NodeOf(this);
        switch (role) {
        case Qt::DisplayRole:
            if (node.IsFile())
                return FileNodeText(FPane.Tracks(), node.FilePath, FPane.Options.LengthUnit);
            if (const TGpsTrackItem *point = node.Point())
                return WaypointNodeText(*point);
            // Reached by a point node for which Point() gave nothing: it shows an empty text and
            // is not taken for a track.
            if (node.IsPoint())
                return QString();
            // A track without a parent stands for its whole file at the top level, and the text
            // function is told so.
            return TrackNodeText(*node.Track, !parent(), FPane.Options.LengthUnit);
        case Qt::ForegroundRole:
            // The order matters: a track that is not loaded is grey even when it has an error
            // text.
            if (node.IsTrack() && !node.Track->Loaded)
                return QColor(Qt::gray);
            if (node.IsTrack() && !node.Track->ErrorText.isEmpty())
                return QColor(Qt::red);
            return {};
        // Only the icon role gets here, since tool tips were answered before the switch.
        default:
            if (node.IsPoint())
                return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
            if (node.IsTrack() && !node.Track->DrawsAsWaypoints())
                return FPane.TrackColorIcon(node.Track->GetColor());
            // File nodes get an icon only while the top level also holds rows without children.
            if (node.IsFile() && FPane.HasLooseTrackNodes())
                return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            return {};
        }
    }

    // FModel->sort uses this, so the order follows Options.SortByDate as it is at that moment; a
    // change of the option shows after the next sort.
    bool operator<(const QStandardItem &other) const override
    {
        return CompareTrackNodes(TTracksPane::NodeOf(this), TTracksPane::NodeOf(&other), FPane.Options.SortByDate,
                                 FPane.Tracks()) < 0;
    }

private:
    TTracksPane &FPane;
};

// The points of the focused track, one row each, texts made when shown.
class TTrackPointsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset makes attached views forget their current row and selection. The model keeps a
    // bare pointer, so it must be given null before the track goes, as OnTrackRemoved does.
    void SetTrack(TGpsTrack *track, const TTrackPointFormat &format)
    {
        beginResetModel();
        FTrack = track;
        FFormat = format;
        endResetModel();
    }
    [[nodiscard]] TGpsTrack *Track() const { return FTrack; }
    [[nodiscard]] TGpsTrackItem *PointAt(int row) const { return FTrack ? FTrack->GetPoint(row) : nullptr; }

    int rowCount(const QModelIndex &parent) const override
    {
        // A flat list: a valid parent has no rows, and without a track there are none at all.
        return parent.isValid() || !FTrack ? 0 : FTrack->GetPointCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const TGpsTrackItem *point = PointAt(index.row());
        if (!point)
            return {};
        if (role == Qt::DisplayRole)
            return TrackPointRowText(*point, index.row(), FTrack->GetPointCount(), FFormat);
        if (role == Qt::ToolTipRole)
            return PlainToolTip(TrackPointHint(*point, FFormat.LengthUnit));
        return {};
    }

private:
    TGpsTrack *FTrack = nullptr;
    TTrackPointFormat FFormat;
};

// The wait cursor lasts as long as the object does, so a function that returns early still gives
// it back.
TTracksHourglass::TTracksHourglass()
{
    SetWaitCursor(true);
}

TTracksHourglass::~TTracksHourglass()
{
    SetWaitCursor(false);
}

void TfrmLodestampMain::InstallTracksPane()
{
    TracksPane = new TTracksPane(*this);
}

// Works on the collection passed in, which stays the caller's, or makes and owns one with track
// loading installed when none is given.
TTracksPane::TTracksPane(TfrmLodestampMain &window, TGpsTracks *tracks)
    : QObject(&window), FWindow(window), FTrackImages(std::make_unique<TTrackImages>(&FTrackImageList))
{
    if (!tracks) {
        FOwnTracks = std::make_unique<TGpsTracks>();
        InstallTrackLoading(*FOwnTracks);
        tracks = FOwnTracks.get();
    }
    FTracks = tracks;
    ReadSettings();
    ChooseTrackFiles = [this] {
        const QString start = GSettings ? GSettings->TracksDirectory : QString();
        const QStringList paths = QFileDialog::getOpenFileNames(&FWindow, GetText("Open Track(s)"), start,
                                                                QtFileFilter(GetTrackFileFilter()));
        if (!paths.isEmpty() && GSettings)
            GSettings->TracksDirectory = QFileInfo(paths.first()).absolutePath();
        return paths;
    };
    ChooseSaveTrackPath = [this] {
        QString path = QFileDialog::getSaveFileName(&FWindow, GetText("Save Tracks"), FWindow.ListedFolder,
                                                    GetText("Lodestamp track files") + QStringLiteral(" (*.ltk)"));
        // Only a name without any suffix gets one: "trip" becomes "trip.ltk", while "day.1" stays
        // as typed because "1" counts as its suffix.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".ltk");
        return path;
    };
    if (GSettings)
        CustomColorsFile = GSettings->ConfigFileName;
    // Changes value and saves the custom colours only when a colour was chosen; a cancelled dialog
    // returns false and leaves both as they were.
    ChooseTrackColor = [this](uint32_t &value) {
        QList<uint32_t> custom;
        LoadCustomColors(custom);
        // The saved list may be shorter or longer than the dialog's row of custom colours, so the
        // smaller count bounds the loop.
        for (int i = 0; i < std::min(int(custom.size()), QColorDialog::customCount()); ++i)
            QColorDialog::setCustomColor(i, QColor(int(custom[i] & 0xFF), int((custom[i] >> 8) & 0xFF),
                                                   int((custom[i] >> 16) & 0xFF)));
        const QColor chosen = QColorDialog::getColor(
            QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)), &FWindow);
        if (!chosen.isValid())
            return false;
        custom.clear();
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            const QColor c = QColorDialog::customColor(i);
            // Packs red lowest again: red 255, green 128 and blue 0 give 0x0080FF.
            custom << (uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
        }
        SaveCustomColors(custom);
        value = uint32_t(chosen.red()) | (uint32_t(chosen.green()) << 8) | (uint32_t(chosen.blue()) << 16);
        return true;
    };
    // The order counts: the settings read above give the splitter width and the sort choice,
    // BindActions adds to the toolbar and tree made by BuildWidgets, and the action states need
    // both.
    BuildWidgets();
    BindActions();
    BindCollection();
    UpdateTrackActionStates();
}

// FTrackIcons mirrors FTrackImageList index by index. The loop converts just the images that have
// no icon yet: with 5 images and 3 icons it makes those for 3 and 4. Icons are thus built once for
// each image and not at every paint.
QIcon TTracksPane::TrackColorIcon(uint32_t color)
{
    const int index = FTrackImages->GetImageIndex(color);
    while (FTrackIcons.size() < FTrackImageList.size())
        FTrackIcons.append(QIcon(QPixmap::fromImage(FTrackImageList[FTrackIcons.size()])));
    return FTrackIcons[index];
}

TTracksPane::~TTracksPane()
{
    // The collection may outlive the pane (or die with it): no event may
    // reach the tree any more.
    FTracks->OnTrackAdded = nullptr;
    FTracks->OnTrackChanged = nullptr;
    FTracks->OnTrackRemoved = nullptr;
    FTracks->OnTrackVisibilityChanged = nullptr;
    FTracks->OnTracksProgress = nullptr;
    // The flag is cleared only if it is this window's, which may go away with it; a flag set by
    // someone else stays.
    if (FTracks->CancelFlag == &FWindow.Busy.Cancelled)
        FTracks->CancelFlag = nullptr;
}

// Copies the settings into Options; without settings the defaults stand. A setting changed later
// is not seen here until this runs again.
void TTracksPane::ReadSettings()
{
    if (!GSettings)
        return;
    const TSettings &s = *GSettings;
    Options.LengthUnit = s.LengthUnit;
    Options.CoordFormat = s.CoordFormat;
    Options.SexagesimalSeconds = s.DisplaySexagesimalSeconds;
    Options.SortByDate = s.TracksSortByDate;
    Options.LoadDirTracks = s.LoadDirTracks;
    Options.MaxLoadDirTracksCount = s.MaxLoadDirTracksCount;
    Options.PointsWidth = s.TracksPointsWidth;
}

void TTracksPane::BuildWidgets()
{
    FWidget = new TTracksPaneContent;
    FWidget->setObjectName(QStringLiteral("pnlTracks"));
    auto *layout = new QVBoxLayout(FWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbTracks = new QToolBar(FWidget);
    tbTracks->setObjectName(QStringLiteral("tbTracks"));
    tbTracks->setIconSize(QSize(16, 16));
    layout->addWidget(tbTracks);

    splTracks = new QSplitter(Qt::Horizontal, FWidget);
    splTracks->setObjectName(QStringLiteral("splTracks"));
    layout->addWidget(splTracks, 1);

    FModel = new QStandardItemModel(this);
    tvTracks = new QTreeView(splTracks);
    tvTracks->setObjectName(QStringLiteral("tvTracks"));
    tvTracks->setModel(FModel);
    tvTracks->setHeaderHidden(true);
    tvTracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvTracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvTracks->setUniformRowHeights(false); // rows with an error text are taller
    tvTracks->setWordWrap(true);
    tvTracks->setContextMenuPolicy(Qt::ActionsContextMenu);

    FPointsModel = new TTrackPointsModel(this);
    tvTrackPoints = new QTreeView(splTracks);
    tvTrackPoints->setObjectName(QStringLiteral("tvTrackPoints"));
    tvTrackPoints->setModel(FPointsModel);
    tvTrackPoints->setHeaderHidden(true);
    tvTrackPoints->setRootIsDecorated(false);
    tvTrackPoints->setUniformRowHeights(true); // 100,000 points stay quick
    tvTrackPoints->setEnabled(false);
    tvTrackPoints->hide();
    // Extra width goes to the tree, and the point list keeps the width that was set for it.
    splTracks->setStretchFactor(0, 1);
    splTracks->setStretchFactor(1, 0);
    splTracks->setSizes({300, Options.PointsWidth});

    if (QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockTracks")))
        dock->setWidget(FWidget);

    // Fires for every changed item, whether the user or the code changed it, which is why
    // OnItemChanged checks FUpdatingChecks first.
    connect(FModel, &QStandardItemModel::itemChanged, this, &TTracksPane::OnItemChanged);
    // The selection model is made by setModel, so these connections must come after it; another
    // setModel call would leave them on the old selection model.
    connect(tvTracks->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { OnTreeFocusChanged(); });
    connect(tvTracks->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateTrackActionStates(true); });
    // A double click on a node with children is left to the tree, which opens or closes it; on a
    // leaf it zooms the map.
    connect(tvTracks, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!FModel->hasChildren(index))
            ZoomSelectedTracks();
    });
    connect(tvTrackPoints->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { OnPointFocusChanged(); });
    // Keeps the width in Options and in the settings while the user drags, so the next start
    // restores it.
    connect(splTracks, &QSplitter::splitterMoved, this, [this] {
        Options.PointsWidth = splTracks->sizes().value(1);
        if (GSettings)
            GSettings->TracksPointsWidth = Options.PointsWidth;
    });
}

void TTracksPane::BindActions()
{
    const auto action = [this](const char *name, const char *caption, bool checkable = false) {
        return FWindow.EnsureAction(QLatin1String(name), GetText(caption), {}, checkable);
    };
    QAction *open = action("acTrackOpen", "Open Track(s)");
    open->setToolTip(GetText("Open track file(s)"));
    connect(open, &QAction::triggered, this, [this] {
        if (ChooseTrackFiles) {
            const QStringList paths = ChooseTrackFiles();
            if (!paths.isEmpty())
                OpenTrackFiles(paths);
        }
    });
    QAction *save = action("acTracksSaveSelecteds", "Save Selected Tracks");
    connect(save, &QAction::triggered, this, [this] {
        std::vector<TGpsTracks::SaveItem> items;
        // With nothing to save in the selection no file name is asked for.
        if (CollectSelectedTrackItems(true, true, false, &items) == 0 || !ChooseSaveTrackPath)
            return;
        const QString path = ChooseSaveTrackPath();
        if (!path.isEmpty())
            SaveTracks(items, path);
    });
    QAction *rename = action("acTracksRenameTrackFile", "Rename Track File");
    connect(rename, &QAction::triggered, this, &TTracksPane::RenameFocusedTrackFile);
    QAction *zoom = action("acTrackZoom", "Zoom to Selected Tracks");
    connect(zoom, &QAction::triggered, this, &TTracksPane::ZoomSelectedTracks);
    QAction *autoHint = action("acWaypointsAutoHint", "Show Waypoint Info Automatically", true);
    // triggered answers the user's choice and not a setChecked from code. Switching the option on
    // shows the focused waypoint at once, without waiting for the next focus change.
    connect(autoHint, &QAction::triggered, this, [this](bool checked) {
        if (checked) {
            const QString id = GetFocusedWaypointId();
            if (!id.isEmpty())
                ShowWaypointInfo(id);
        }
    });
    QAction *color = action("acTracksSetColor", "Set Track Color");
    color->setIcon(TrackColorSwatchIcon(TrackColorSwatch));
    connect(color, &QAction::triggered, this, [this] {
        uint32_t value = GetSelectedTrackColor();
        // The dialog starts from the selection's present colour, and the tracks are changed only
        // when it returns true.
        if (ChooseTrackColor && ChooseTrackColor(value))
            SetSelectedTracksColor(value);
    });
    // The window may have these actions already; they are made here only when it does not, so that
    // one action serves every place.
    QAction *byName = FWindow.Action(QStringLiteral("acTracksSortByFilename"));
    QAction *byDate = FWindow.Action(QStringLiteral("acTracksSortByDate"));
    if (!byName)
        byName = action("acTracksSortByFilename", "Sort by File Name", true);
    if (!byDate)
        byDate = action("acTracksSortByDate", "Sort by Date", true);
    // The group is exclusive, so choosing one unchecks the other. By the time either is triggered
    // byDate holds the new choice, and both handlers can read it from there.
    auto *sortGroup = new QActionGroup(this);
    sortGroup->addAction(byName);
    sortGroup->addAction(byDate);
    byDate->setChecked(Options.SortByDate);
    byName->setChecked(!Options.SortByDate);
    connect(byName, &QAction::triggered, this, [this, byDate] { SetSortByDate(byDate->isChecked()); });
    connect(byDate, &QAction::triggered, this, [this, byDate] { SetSortByDate(byDate->isChecked()); });
    QAction *points = FWindow.Action(QStringLiteral("acShowTrackPoints"));
    if (!points)
        points = action("acShowTrackPoints", "Show Track Points", true);
    // toggled also follows a setChecked from code, so the list's visibility keeps in step with the
    // action however it changes.
    connect(points, &QAction::toggled, this, &TTracksPane::ShowTrackPointList);
    QAction *expand = action("acTracksExpandAll", "Expand All");
    connect(expand, &QAction::triggered, tvTracks, &QTreeView::expandAll);
    QAction *collapse = action("acTracksCollapseAll", "Collapse All");
    connect(collapse, &QAction::triggered, tvTracks, &QTreeView::collapseAll);
    QAction *show = action("acTracksShowSelecteds", "Show Selecteds");
    connect(show, &QAction::triggered, this, [this] { ShowOrHideSelectedTracks(true); });
    QAction *hide = action("acTracksHideSelecteds", "Hide Selecteds");
    connect(hide, &QAction::triggered, this, [this] { ShowOrHideSelectedTracks(false); });
    QAction *toFavorite = action("acWaypointToFavorite", "Add Waypoint to Favorites");
    connect(toFavorite, &QAction::triggered, this, [this] { OnMapWaypointToFavorite(GetFocusedWaypointId()); });
    QAction *sync = FWindow.EnsureAction(QStringLiteral("acSynchronizeGPS"), GetText("Synchronize with GPS Data Files"),
                                         QKeySequence(Qt::CTRL | Qt::Key_G));
    sync->setToolTip(GetText("Synchronize geo data of selected images with GPS data files"));
    connect(sync, &QAction::triggered, this, &TTracksPane::SynchronizeGps);
    QAction *report = action("acShowSyncGpsReport", "Show GPS Synchronization Report");
    report->setToolTip(GetText("Show report for last GPS synchronization"));
    connect(report, &QAction::triggered, this, &TTracksPane::ShowSyncGpsReport);
    QAction *remove = action("acTracksRemove", "Remove Selecteds");
    remove->setToolTip(GetText("Remove Selected Tracks"));
    connect(remove, &QAction::triggered, this, &TTracksPane::RemoveSelectedTracks);

    coTracksMaxZoomLevel = new QComboBox(tbTracks);
    coTracksMaxZoomLevel->setObjectName(QStringLiteral("coTracksMaxZoomLevel"));
    coTracksMaxZoomLevel->addItem(GetText("Auto"));
    // Row 0 is "Auto", so zoom level z stands in row 17 - z: 16 in row 1 and 0 in row 17. Code
    // that reads the row index depends on this order.
    for (int zoomLevel = 16; zoomLevel >= 0; --zoomLevel)
        coTracksMaxZoomLevel->addItem(QString::number(zoomLevel));

    tbTracks->addAction(open);
    FRecentMenu = new QMenu(FWidget);
    FRecentMenu->setObjectName(QStringLiteral("subTrackOpen"));
    tbTracks->addAction(save);
    tbTracks->addAction(rename);
    tbTracks->addAction(zoom);
    tbTracks->addWidget(coTracksMaxZoomLevel);
    tbTracks->addAction(autoHint);
    tbTracks->addAction(color);
    tbTracks->addAction(byName);
    tbTracks->addAction(byDate);
    tbTracks->addAction(points);
    // The tree's context menu policy shows the actions added to it, in this order.
    for (QAction *a : {expand, collapse, show, hide, zoom, toFavorite, rename, remove})
        tvTracks->addAction(a);
    UpdateRecentTrackMenu();
}

// Each event has room for one handler, so binding replaces what was there. A handler added here
// must also be cleared in the destructor, since the collection may live longer than the pane.
void TTracksPane::BindCollection()
{
    FTracks->OnTrackAdded = [this](TGpsTrack *t) { OnTrackAdded(t); };
    FTracks->OnTrackChanged = [this](TGpsTrack *t) { OnTrackChanged(t); };
    FTracks->OnTrackRemoved = [this](TGpsTrack *t) { OnTrackRemoved(t); };
    FTracks->OnTrackVisibilityChanged = [this](TGpsTrack *t, TGpsTrackItem *p) { OnTrackVisibilityChanged(t, p); };
    FTracks->OnTracksProgress = [this](TGpsTrack *) { OnTracksProgress(); };
}

// --- Tree ----------------------------------------------------------------------

TTrackNode TTracksPane::NodeOf(const QStandardItem *item)
{
    TTrackNode node;
    if (!item)
        return node;
    // The qualified calls read the stored values directly and pass by the override of data, which
    // itself relies on NodeOf.
    node.FilePath = item->QStandardItem::data(RolePath).toString();
    node.Track = reinterpret_cast<TGpsTrack *>(item->QStandardItem::data(RoleTrack).value<quintptr>());
    node.PointIndex = item->QStandardItem::data(RolePoint).toInt();
    return node;
}

TTrackNode TTracksPane::NodeAt(const QModelIndex &index) const
{
    return NodeOf(FModel->itemFromIndex(index));
}

// Looks at file nodes on the top level only. A file's lone track is not found here, which
// AddTrackNodes and SelectTrackFileNode handle themselves. Case is ignored in the path.
QStandardItem *TTracksPane::FindTrackFileNode(const QString &path) const
{
    for (int row = 0; row < FModel->rowCount(); ++row) {
        QStandardItem *item = FModel->item(row);
        const TTrackNode node = NodeOf(item);
        if (node.IsFile() && node.FilePath.compare(path, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// A depth-first search with its own stack; rows are pushed last to first so that they are visited
// in display order. Index -1 means the track's own node, other values one of its points.
QStandardItem *TTracksPane::FindTrackObjectNode(const TGpsTrack *track, int pointIndex) const
{
    std::vector<QStandardItem *> stack;
    for (int row = FModel->rowCount() - 1; row >= 0; --row)
        stack.push_back(FModel->item(row));
    while (!stack.empty()) {
        QStandardItem *item = stack.back();
        stack.pop_back();
        const TTrackNode node = NodeOf(item);
        if (node.Track == track && node.PointIndex == pointIndex)
            return item;
        for (int row = item->rowCount() - 1; row >= 0; --row)
            stack.push_back(item->child(row));
    }
    return nullptr;
}

// The caller must put the returned item into the model, which then owns it. Until then the check
// states set here raise no itemChanged.
QStandardItem *TTracksPane::MakeTrackItem(TGpsTrack *track)
{
    auto *item = new TTrackTreeItem(*this, {track->FileName, track, -1});
    if (track->DrawsAsWaypoints()) {
        item->setFlags(item->flags() | Qt::ItemIsAutoTristate);
        bool all = true, any = false;
        for (int i = 0; i < track->GetPointCount(); ++i) {
            auto *child = new TTrackTreeItem(*this, {track->FileName, track, i});
            const bool checked = track->GetPoint(i)->IsChecked();
            child->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            all = all && checked;
            any = any || checked;
            item->appendRow(child);
        }
        // Of three points with two ticked, all is false and any is true: partly checked. A track
        // without points leaves all true and any false, so asking for both gives an unchecked box.
        item->setCheckState(all && any ? Qt::Checked : (any ? Qt::PartiallyChecked : Qt::Unchecked));
    } else
        item->setCheckState(track->Visible ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A file's single track stands at the top level by itself; once the collection counts two or more
// of the file, they hang under a file node. A track that already has a node does not get a second
// one.
void TTracksPane::AddTrackNodes(TGpsTrack *track)
{
    if (!track)
        return;
    // The old value is put back at the end, not false, because the caller may have set the flag
    // already and still need it.
    const bool saved = FUpdatingChecks;
    FUpdatingChecks = true;
    QStandardItem *parent = nullptr;
    if (FTracks->CountFileTracks(track->FileName) >= 2) {
        parent = FindTrackFileNode(track->FileName);
        if (!parent) {
            parent = new TTrackTreeItem(*this, {track->FileName, nullptr, -1});
            parent->setFlags(parent->flags() | Qt::ItemIsAutoTristate);
            FModel->appendRow(parent);
            // A lone track of this file listed before becomes the file's child.
            for (int row = 0; row < FModel->rowCount(); ++row) {
                const TTrackNode node = NodeOf(FModel->item(row));
                if (node.Track && node.Track != track &&
                    node.Track->FileName.compare(track->FileName, Qt::CaseInsensitive) == 0) {
                    // takeRow hands the item over with its children and check state. The rows
                    // below move up, so the index steps back to look at the same row again.
                    parent->appendRow(FModel->takeRow(row));
                    --row;
                }
            }
        }
    }
    if (!FindTrackObjectNode(track)) {
        QStandardItem *item = MakeTrackItem(track);
        if (parent)
            parent->appendRow(item);
        else
            FModel->appendRow(item);
        // The comparator and icons work from the collection and this flag, so it is brought up to
        // date first. The item pointer stays good through the sort, unlike a row number.
        RecomputeLooseNodes();
        SortTracksTree();
        UpdateTrackParentChecks(item);
    }
    FUpdatingChecks = saved;
}

// Stops at the first top-level row without children; an empty tree has none. A track at the top
// level with waypoint children does not count.
void TTracksPane::RecomputeLooseNodes()
{
    FHasLooseTrackNodes = false;
    for (int row = 0; row < FModel->rowCount() && !FHasLooseTrackNodes; ++row)
        FHasLooseTrackNodes = !FModel->item(row)->hasChildren();
}

void TTracksPane::SortTracksTree()
{
    FModel->sort(0);
}

// Works out the box of every ancestor of the item from the leaves below it. With three leaves, one
// ticked gives partly checked and three give checked. The given item's own box is not touched.
void TTracksPane::UpdateTrackParentChecks(QStandardItem *item)
{
    const bool saved = FUpdatingChecks;
    FUpdatingChecks = true;
    for (QStandardItem *parent = item ? item->parent() : nullptr; parent; parent = parent->parent()) {
        int checked = 0, leaves = 0;
        std::vector<QStandardItem *> stack{parent};
        while (!stack.empty()) {
            QStandardItem *node = stack.back();
            stack.pop_back();
            // Nodes in between are passed through, not counted; otherwise a waypoint track's own
            // box would weigh in beside its points.
            if (!node->hasChildren() && node != parent) {
                ++leaves;
                checked += node->checkState() == Qt::Checked ? 1 : 0;
            }
            for (int row = 0; row < node->rowCount(); ++row)
                stack.push_back(node->child(row));
        }
        // Zero ticked is tested first, so an ancestor without leaves becomes unchecked, although
        // there 0 equals the leaf count too.
        const Qt::CheckState state =
            checked == 0 ? Qt::Unchecked : (checked == leaves ? Qt::Checked : Qt::PartiallyChecked);
        if (parent->checkState() != state)
            parent->setCheckState(state);
    }
    FUpdatingChecks = saved;
}

// Sets boxes only and does not show or hide a track. The caller must have set FUpdatingChecks, or
// each change would go through OnItemChanged to the objects.
void TTracksPane::SetSubtreeCheck(QStandardItem *item, Qt::CheckState state)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (child->checkState() != state)
            child->setCheckState(state);
        SetSubtreeCheck(child, state);
    }
}

// Passes a box ticked by the user on to a point, a track or the node's children.
void TTracksPane::OnItemChanged(QStandardItem *item)
{
    if (FUpdatingChecks)
        return;
    const Qt::CheckState state = item->checkState();
    // Partly checked is a result worked out from the leaves, not a wish that could be handed down.
    if (state == Qt::PartiallyChecked)
        return;
    const TTrackNode node = NodeOf(item);
    if (node.IsFile() || (node.IsTrack() && item->hasChildren())) {
        // The parent's own box hands its state down; each child's change
        // comes back here and shows or hides its object.
        for (int row = 0; row < item->rowCount(); ++row)
            if (item->child(row)->checkState() != state)
                item->child(row)->setCheckState(state);
        return;
    }
    TTracksHourglass wait;
    if (TGpsTrackItem *point = node.Point()) {
        point->SetChecked(state == Qt::Checked);
        return;
    }
    if (!node.IsTrack())
        return;
    if (node.Track->Loaded) {
        node.Track->SetVisible(state == Qt::Checked);
        return;
    }
    // Showing a track not loaded yet loads its file and shows all its tracks.
    const QString file = node.Track->FileName;
    node.Track->SetVisible(true);
    SelectTrackFileNode(file);
}

// Takes the file node if there is one, else the file's lone track at the top level, and leaves the
// focus alone when neither exists.
void TTracksPane::SelectTrackFileNode(const QString &path)
{
    QStandardItem *target = FindTrackFileNode(path);
    if (!target)
        for (int row = 0; row < FModel->rowCount() && !target; ++row) {
            const TTrackNode node = NodeOf(FModel->item(row));
            if (node.Track && node.Track->FileName.compare(path, Qt::CaseInsensitive) == 0)
                target = FModel->item(row);
        }
    if (!target)
        return;
    const QModelIndex index = target->index();
    tvTracks->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    tvTracks->scrollTo(index);
}

void TTracksPane::DeleteNode(QStandardItem *item)
{
    if (!item)
        return;
    // removeRow deletes the item, so its parent must be fetched before.
    QStandardItem *parent = item->parent();
    if (parent)
        parent->removeRow(item->row());
    else
        FModel->removeRow(item->row());
    // Removing the last of a file's tracks removes the file node as well. If siblings remain, the
    // first one serves as the starting point from which the ancestors' boxes are worked out again.
    if (parent && !parent->hasChildren())
        DeleteNode(parent);
    else if (parent)
        UpdateTrackParentChecks(parent->child(0));
}

void TTracksPane::OnTrackAdded(TGpsTrack *track)
{
    AddTrackNodes(track);
}

// A track on the map keeps its node and is drawn anew; any other gets a new node, since its points
// and the kind of node it needs may have changed.
void TTracksPane::OnTrackChanged(TGpsTrack *track)
{
    if (track->OnMap) {
        if (TGoogleMap *map = Map ? Map() : nullptr)
            map->RemoveTrack(*track);
        // OnTrackVisibilityChanged adds a track to the map only while OnMap is false, so the flag
        // must be cleared before the call.
        track->OnMap = false;
        if (track->Visible)
            OnTrackVisibilityChanged(track, nullptr);
        tvTracks->viewport()->update();
        return;
    }
    if (QStandardItem *item = FindTrackObjectNode(track)) {
        // Asked before the node is deleted, when the index can still be compared.
        const bool wasCurrent = tvTracks->currentIndex() == item->index();
        DeleteNode(item);
        if (wasCurrent)
            FPointsModel->SetTrack(nullptr, {});
    }
    AddTrackNodes(track);
}

void TTracksPane::OnTrackRemoved(TGpsTrack *track)
{
    // The point list lets go of the track first, because deleting the node can move the focus and
    // repaint the list.
    if (FPointsModel->Track() == track)
        FPointsModel->SetTrack(nullptr, {});
    if (QStandardItem *item = FindTrackObjectNode(track)) {
        DeleteNode(item);
        UpdateTrackActionStates();
    }
    if (track->OnMap)
        if (TGoogleMap *map = Map ? Map() : nullptr)
            map->RemoveTrack(*track);
    RecomputeLooseNodes();
    if (RefreshMapInfo)
        RefreshMapInfo();
}

// With a point the change concerns that waypoint alone, without one the whole track. Tree, map and
// map information are brought in line in this order; without a map the tree is still updated.
void TTracksPane::OnTrackVisibilityChanged(TGpsTrack *track, TGpsTrackItem *point)
{
    if (!track)
        return;
    QStandardItem *item = point ? FindTrackObjectNode(track, point->GetIndex()) : FindTrackObjectNode(track);
    if (item) {
        // These boxes follow a change already made to the object, so OnItemChanged must not apply
        // it again.
        const bool saved = FUpdatingChecks;
        FUpdatingChecks = true;
        const Qt::CheckState state = (point ? point->IsChecked() : track->Visible) ? Qt::Checked : Qt::Unchecked;
        item->setCheckState(state);
        SetSubtreeCheck(item, state);
        UpdateTrackParentChecks(item);
        FUpdatingChecks = saved;
        tvTracks->viewport()->update();
    }
    TTracksHourglass wait;
    // Done once for each track, when it is first visible, and before AddTrack so that the map is
    // given the simplified track.
    if (track->Visible && !track->Simplified)
        track->SimplifyToLimit(2500);
    if (TGoogleMap *map = Map ? Map() : nullptr) {
        // The track is added to the map when first needed. One ticked waypoint is enough for that,
        // even if the track itself is not marked visible.
        if ((track->Visible || (point && point->IsChecked())) && !track->OnMap)
            map->AddTrack(*track, track->DisplayName, FTracks->LineWidth, FTracks->Opacity);
        if (point)
            map->ShowWaypoint(*point);
        else
            map->ShowTrack(*track);
    }
    if (RefreshMapInfo)
        RefreshMapInfo();
}

void TTracksPane::OnTracksProgress()
{
    if (StepMapProgress)
        StepMapProgress();
}

bool TTracksPane::IsTracksPaneShown() const
{
    const QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockTracks"));
    // isHidden tells whether the dock itself was hidden, so it counts as shown even while the main
    // window is not on screen yet.
    return dock && !dock->isHidden();
}

// Must be paired with EndTracksWork, which gives back the cursor, the busy state and the cancel
// flag. An empty caption means work without a progress display.
void TTracksPane::BeginTracksWork(int count, const QString &caption)
{
    SetWaitCursor(true);
    // Cleared before the collection gets the flag, or an earlier cancel would stop the new work at
    // once.
    FWindow.Busy.Cancelled = false;
    FTracks->CancelFlag = &FWindow.Busy.Cancelled;
    FWindow.Busy.Working = true;
    FWindow.UpdateActionStates();
    if (!caption.isEmpty()) {
        FWindow.Busy.WorkCaption = caption;
        if (ShowMapProgress)
            ShowMapProgress(true, count);
    }
}

void TTracksPane::EndTracksWork()
{
    if (ShowMapProgress)
        ShowMapProgress(false, 0);
    // The busy state ends before the actions are updated, so that they are judged as for an idle
    // window.
    FWindow.Busy.Working = false;
    FWindow.Busy.Cancelled = false;
    FTracks->CancelFlag = nullptr;
    FWindow.UpdateActionStates();
    UpdateTrackActionStates();
    SetWaitCursor(false);
}

void TTracksPane::LoadFolderTracks()
{
    // The load serves events (its hourglass, the cancel key), among them the
    // end of a folder listing that asks for the folder's tracks again: that
    // request waits for this load and then runs on the folder listed then.
    if (FLoadingFolderTracks) {
        FFolderTracksAgain = true;
        return;
    }
    FLoadingFolderTracks = true;
    const auto done = qScopeGuard([this] { FLoadingFolderTracks = false; });
    // Several requests during one load set the same flag and lead to one further run, not one
    // each.
    do {
        FFolderTracksAgain = false;
        LoadFolderTracksOnce();
    } while (FFolderTracksAgain);
}

void TTracksPane::LoadFolderTracksOnce()
{
    const bool mapReady = IsMapLoaded && IsMapLoaded() && IsMapPaneShown && IsMapPaneShown();
    // Returns before FolderTracksLoaded is set when neither map nor pane would show the tracks, so
    // the folder still counts as not loaded.
    if (!mapReady && !IsTracksPaneShown())
        return;
    FolderTracksLoaded = true;
    TGpsTrackList listed;
    {
        // This block ends the hourglass before BeginTracksWork sets a wait cursor of its own.
        TTracksHourglass wait;
        if (IsCollectionView && IsCollectionView())
            LoadRemovableDriveLogs(*FTracks, &listed, false);
        else if (!FWindow.ListedFolder.isEmpty())
            AddTracksFromDirectory(*FTracks, FWindow.ListedFolder, &listed, true, QString(), false);
    }
    // The tracks stay listed in the tree without being loaded when automatic loading is off.
    if (listed.empty() || !Options.LoadDirTracks || Options.LoadDirTracksOff)
        return;
    QStringList files;
    for (const TGpsTrack *t : listed)
        if (!files.contains(t->FileName))
            files << t->FileName;
    // Progress counts files, not tracks: five tracks from three files with a limit of 2 give a
    // count of 2.
    const int count = std::min(int(files.size()), Options.MaxLoadDirTracksCount);
    BeginTracksWork(count, GetText("Loading Tracks (press ESC to cancel)"));
    FTracks->ShowFolderTracks(&FWindow.Busy.Cancelled, Options.MaxLoadDirTracksCount);
    EndTracksWork();
}

// --- Points --------------------------------------------------------------------

bool TTracksPane::IsTrackPointListShown() const
{
    const QAction *points = FWindow.Action(QStringLiteral("acShowTrackPoints"));
    return IsTracksPaneShown() && points && points->isChecked();
}

TGpsTrack *TTracksPane::GetFocusedTrack() const
{
    const QModelIndex current = tvTracks->currentIndex();
    // A waypoint node answers with the track it belongs to, a file node with null.
    return current.isValid() ? NodeAt(current).Track : nullptr;
}

TGpsTrackItem *TTracksPane::GetFocusedTrackPoint() const
{
    // A hidden list may still have a current row, which must not count as the user's focus.
    if (!IsTrackPointListShown())
        return nullptr;
    const QModelIndex current = tvTrackPoints->currentIndex();
    return current.isValid() ? FPointsModel->PointAt(current.row()) : nullptr;
}

void TTracksPane::SelectTrack(TGpsTrack *track)
{
    SelectingTrack = true;
    // Clears the flag on both ways out. While it is set, OnTreeFocusChanged does not start its
    // delayed fill, since the list is filled here directly.
    struct Reset {
        bool &Flag;
        ~Reset() { Flag = false; }
    } reset{SelectingTrack};
    QStandardItem *item = FindTrackObjectNode(track);
    if (!item)
        return;
    tvTracks->selectionModel()->setCurrentIndex(item->index(),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tvTracks->scrollTo(item->index());
    if (IsTrackPointListShown())
        FillTrackPointList();
}

void TTracksPane::FillTrackPointList()
{
    // The reset changes the list's current row; the flag keeps OnPointFocusChanged from moving the
    // marker for it.
    FFillingPoints = true;
    TGpsTrack *track = GetFocusedTrack();
    TTrackPointFormat format{Options.LengthUnit, Options.CoordFormat, Options.LanguageCode,
                             Options.SexagesimalSeconds};
    FPointsModel->SetTrack(track, format);
    tvTrackPoints->setEnabled(FPointsModel->rowCount({}) > 0);
    FFillingPoints = false;
}

void TTracksPane::SelectTrackPoint(TGpsTrackItem *point)
{
    if (!point || !point->Track)
        return;
    // Keeps OnPointFocusChanged from moving the marker, as this focus change comes from code.
    SelectingTrackPoint = true;
    if (GetFocusedTrack() != point->Track || FPointsModel->Track() != point->Track)
        SelectTrack(point->Track);
    // SelectTrack fills the list only when it is shown. It must hold this track either way, as the
    // row is looked up in it by the point's index.
    if (FPointsModel->Track() != point->Track)
        FillTrackPointList();
    const QModelIndex index = FPointsModel->index(point->GetIndex(), 0);
    if (index.isValid()) {
        tvTrackPoints->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        tvTrackPoints->scrollTo(index);
    }
    SelectingTrackPoint = false;
}

void TTracksPane::SetTracksPaneVisible(bool value)
{
    if (QDockWidget *dock = FWindow.Pane(QStringLiteral("aqdockTracks")))
        dock->setVisible(value);
}

// Brings the user to a point list ready for choosing: pane and list are shown, a track is focused,
// loaded and made visible, and its first point is selected. The pane comes first because the list
// counts as shown only together with it.
void TTracksPane::ShowTrackPointsForChoice()
{
    if (!IsTracksPaneShown())
        SetTracksPaneVisible(true);
    QAction *points = FWindow.Action(QStringLiteral("acShowTrackPoints"));
    // trigger flips the action, so it is called only while unchecked; otherwise it would hide the
    // list.
    if (points && !points->isChecked())
        points->trigger();
    if (FTracks->GetCount() == 0) {
        if (QAction *open = FWindow.Action(QStringLiteral("acTrackOpen")))
            open->trigger();
        return;
    }
    if (!GetFocusedTrack())
        SelectTrack(FTracks->GetTrack(0));
    TGpsTrack *track = GetFocusedTrack();
    if (!track)
        return;
    if (!track->Loaded)
        track->Load();
    // Loading may have replaced the file's other tracks: look the focus up again.
    track = GetFocusedTrack();
    if (!track)
        return;
    if (!track->Visible)
        track->SetVisible(true);
    ZoomSelectedTracks();
    if (TGpsTrackItem *first = track->GetPoint(0)) {
        SelectTrackPoint(first);
        // SelectTrackPoint keeps the marker still, so it is moved here explicitly.
        if (MoveMarkerToPoint)
            MoveMarkerToPoint(*first);
    }
}

void TTracksPane::OnTreeFocusChanged()
{
    // Emptied at once, so the old track's points do not stand beside the new focus during the
    // delay below.
    FPointsModel->SetTrack(nullptr, {});
    tvTrackPoints->setEnabled(false);
    const QModelIndex current = tvTracks->currentIndex();
    if (current.isValid()) {
        const TTrackNode node = NodeAt(current);
        const QAction *autoHint = FWindow.Action(QStringLiteral("acWaypointsAutoHint"));
        const bool pointsShown = IsTrackPointListShown();
        const TGpsTrackItem *point = node.Point();
        // A waypoint's information appears when the automatic hint is on or the point list is
        // shown, and then only if the point is ticked and its track is on the map.
        if (point && ((autoHint && autoHint->isChecked()) || pointsShown)) {
            if (point->IsChecked() && node.Track->OnMap)
                ShowWaypointInfo(point->GetIdText());
        } else if (!SelectingTrack && pointsShown && node.IsTrack() && !FModel->hasChildren(current)) {
            // The list fills once the focus has settled (arrow keys held down).
            QTimer::singleShot(100, this, [this, track = node.Track] {
                // The captured pointer is compared and not followed, since the track may be gone
                // after 100 ms. A track passed over quickly no longer has the focus then and is
                // not listed.
                if (GetFocusedTrack() == track && IsTrackPointListShown())
                    FillTrackPointList();
            });
        }
    }
    UpdateTrackActionStates();
}

void TTracksPane::OnPointFocusChanged()
{
    if (FFillingPoints || SelectingTrackPoint)
        return;
    // The point is looked up when the time is over, not captured now, so the marker goes to the
    // row focused by then.
    QTimer::singleShot(100, this, [this] {
        if (const TGpsTrackItem *point = GetFocusedTrackPoint())
            if (MoveMarkerToPoint)
                MoveMarkerToPoint(*point);
    });
}

// --- Waypoints -----------------------------------------------------------------

void TTracksPane::ShowWaypointInfo(const QString &id)
{
    TGoogleMap *map = Map ? Map() : nullptr;
    const TGpsTrackItem *point = map ? FTracks->FindPointByIdText(id) : nullptr;
    if (!point)
        return;
    TWaypointInfoTexts texts;
    texts.AssignPosition = GetText("Assign Position to Selected Images");
    texts.AssignName = GetText("Assign Name to Selected Images:");
    texts.SublocationCaption = GetFieldCaption(fiSublocation);
    texts.ObjectNameCaption = GetFieldCaption(fiObjectName);
    // The fields go out under their persistent numbers; OnMapAssignWaypoint turns such numbers
    // back into field ids.
    map->ShowWaypointHint(id, WaypointInfoHtml(point->Name, id, GetFieldPersistentNumber(fiCoordinates),
                                               GetFieldPersistentNumber(fiSublocation),
                                               GetFieldPersistentNumber(fiObjectName), texts));
}

QString TTracksPane::GetFocusedWaypointId() const
{
    const QModelIndex current = tvTracks->currentIndex();
    // Nodes with children are files or waypoint tracks, not single waypoints, and give an empty
    // id.
    if (!current.isValid() || FModel->hasChildren(current))
        return {};
    const TGpsTrackItem *point = NodeAt(current).Point();
    return point ? point->GetIdText() : QString();
}

// Moves the tree's focus and selection to the waypoint; an id without a point or without a node
// changes nothing.
void TTracksPane::FocusWaypointNode(const QString &id)
{
    const TGpsTrackItem *point = FTracks->FindPointByIdText(id);
    if (!point)
        return;
    QStandardItem *item = FindTrackObjectNode(point->Track, point->GetIndex());
    if (!item)
        return;
    SelectingTrack = true;
    tvTracks->selectionModel()->setCurrentIndex(item->index(),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tvTracks->scrollTo(item->index());
    SelectingTrack = false;
}

void TTracksPane::OnMapWaypointClicked(const QString &id)
{
    if (!FTracks->FindPointByIdText(id))
        return;
    // A waypoint that already has the focus causes no focus change, so its information must be
    // shown by the direct call at the end.
    if (id != GetFocusedWaypointId()) {
        FocusWaypointNode(id);
        const QAction *autoHint = FWindow.Action(QStringLiteral("acWaypointsAutoHint"));
        if (autoHint && autoHint->isChecked())
            return; // the focus change showed it
    }
    ShowWaypointInfo(id);
}

void TTracksPane::OnMapAssignWaypoint(const QString &id, int displayOrder)
{
    const TGpsTrackItem *point = FTracks->FindPointByIdText(id);
    if (!point)
        return;
    // Order 0 stands for the coordinates; any other number is looked up as a persistent field
    // number. Position and text go through different handlers, and a field id that is not positive
    // is ignored.
    const int field = displayOrder == 0 ? int(fiCoordinates) : GetFieldIdByPersistentNumber(displayOrder);
    if (field == fiCoordinates) {
        if (AssignPositionToFiles)
            AssignPositionToFiles(point->Latitude, point->Longitude, point->Altitude);
    } else if (field > 0 && AssignTextToSelectedFiles)
        AssignTextToSelectedFiles(field, point->Name);
}

// Connects the map's waypoint events to this pane; the click and favourite handlers drop the
// second argument, which only the assignment needs.
void TTracksPane::BindMapEvents(TGoogleMap &map)
{
    map.OnMapWaypointClicked = [this](const QString &id, int) { OnMapWaypointClicked(id); };
    map.OnMapAssignWaypoint = [this](const QString &id, int order) { OnMapAssignWaypoint(id, order); };
    map.OnMapWaypointToFavorite = [this](const QString &id, int) { OnMapWaypointToFavorite(id); };
}

// Serves the map's event and the acWaypointToFavorite action alike. An id without a point does
// nothing.
void TTracksPane::OnMapWaypointToFavorite(const QString &id)
{
    const TGpsTrackItem *point = FTracks->FindPointByIdText(id);
    if (point && AddFavorite)
        AddFavorite(point->Name, point->Latitude, point->Longitude);
}
