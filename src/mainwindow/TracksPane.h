// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tracks pane: the tree of the loaded tracks (one node per track, a file
// node over a file's tracks when it holds several, one node per waypoint of a
// short waypoint list), the list of the focused track's points, the track
// commands and their enabled states, and the waypoint info window. The tree
// follows the collection only through its events. What the pane needs of the
// map pane, the file list and the edits goes through the hooks below, which
// the window wires.

#include "geodata/TrackMatching.h"
#include "mainwindow/GpsSync.h"
#include "mainwindow/TracksPaneRules.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QComboBox;
class QItemSelection;
class QMenu;
class QModelIndex;
class QSplitter;
class TTrackImages;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QTreeView;
class QWidget;
class TGoogleMap;
class TTrackPointsModel;
class TfrmLodestampMain;
class TChangesHistory;
class TSettings;
class TimageData;

// The options the pane reads; filled from the settings when the program has
// them, set directly by tests.
struct TTracksPaneOptions {
    int LengthUnit = 0;
    int CoordFormat = 0;
    QString LanguageCode;
    bool SexagesimalSeconds = true;
    bool SortByDate = false;
    bool LoadDirTracks = false;
    bool LoadDirTracksOff = false; // "/LOADDIRTRACKS=OFF" on the command line
    int MaxLoadDirTracksCount = 1;
    int PointsWidth = 200;
};

// The hourglass for the lifetime of the object, around track work.
class TTracksHourglass {
public:
    TTracksHourglass();
    ~TTracksHourglass();
    TTracksHourglass(const TTracksHourglass &) = delete;
    TTracksHourglass &operator=(const TTracksHourglass &) = delete;
};

// The colour button's face: the colour inset 2 pixels left and top, 1 right
// and 2 bottom, framed grey.
[[nodiscard]] QIcon TrackColorSwatchIcon(uint32_t color);

class TTracksPane : public QObject {
    Q_OBJECT
public:
    // Tracks: the window's collection; null makes one owned by the pane.
    explicit TTracksPane(TfrmLodestampMain &window, TGpsTracks *tracks = nullptr);
    ~TTracksPane() override;

    [[nodiscard]] TGpsTracks &Tracks() const { return *FTracks; }
    [[nodiscard]] QTreeView *TracksTree() const { return tvTracks; }
    [[nodiscard]] QTreeView *PointsList() const { return tvTrackPoints; }
    [[nodiscard]] QStandardItemModel *TreeModel() const { return FModel; }
    [[nodiscard]] QWidget *Widget() const { return FWidget; }

    TTracksPaneOptions Options;
    // Reads the options from GSettings (when it exists).
    void ReadSettings();

    // --- Hooks the window wires ------------------------------------------------
    std::function<TGoogleMap *()> Map;
    std::function<bool()> IsMapPaneShown;
    std::function<bool()> IsMapLoaded;
    // The map pane's progress bar: shown with its maximum, or hidden; a step.
    std::function<void(bool shown, int max)> ShowMapProgress;
    std::function<void()> StepMapProgress;
    std::function<void()> RefreshMapInfo;
    std::function<void(double latitude, double longitude, double altitude)> AssignPositionToFiles;
    std::function<void(int fieldId, const QString &text)> AssignTextToSelectedFiles;
    std::function<void(const QString &name, double latitude, double longitude)> AddFavorite;
    // The open dialog for track files (the chosen paths; empty when cancelled).
    std::function<QStringList()> ChooseTrackFiles;
    // The save dialog for a track file (empty when cancelled).
    std::function<QString()> ChooseSaveTrackPath;
    // The colour dialog starting at a colour (0x00BBGGRR); false when cancelled.
    std::function<bool(uint32_t &color)> ChooseTrackColor;
    // Whether the list shows files of several folders.
    std::function<bool()> IsCollectionView;
    // Moves the map's position marker onto a point.
    std::function<void(const TGpsTrackItem &point)> MoveMarkerToPoint;

    // What the synchronisation needs of the file list and the edits.
    std::function<bool()> ReadSelectedFilesData;
    std::function<std::vector<TGpsSyncCandidate>()> SelectedImages;
    std::function<TimageData *()> FocusedImage;
    std::function<bool(double &latitude, double &longitude)> MarkerPosition;
    std::function<TChangesHistory *()> History;
    // The rest of the run's follow-ups (repaint, focus marker, look-ups,
    // favourites, keywords, refresh after batch edits).
    TGpsSyncHooks SyncHooks;

    // acSynchronizeGPS and acShowSyncGpsReport.
    void SynchronizeGps();
    void ShowSyncGpsReport();
    TGpsSyncItems SyncResults;

    // --- Tree ------------------------------------------------------------------
    void AddTrackNodes(TGpsTrack *track);
    void SortTracksTree();
    void UpdateTrackParentChecks(QStandardItem *item);
    [[nodiscard]] QStandardItem *FindTrackFileNode(const QString &path) const;
    [[nodiscard]] QStandardItem *FindTrackObjectNode(const TGpsTrack *track, int pointIndex = -1) const;
    [[nodiscard]] static TTrackNode NodeOf(const QStandardItem *item);
    [[nodiscard]] TTrackNode NodeAt(const QModelIndex &index) const;
    [[nodiscard]] bool HasLooseTrackNodes() const { return FHasLooseTrackNodes; }
    [[nodiscard]] bool IsTracksPaneShown() const;

    // Collection events.
    void OnTrackAdded(TGpsTrack *track);
    void OnTrackChanged(TGpsTrack *track);
    void OnTrackRemoved(TGpsTrack *track);
    void OnTrackVisibilityChanged(TGpsTrack *track, TGpsTrackItem *point);
    void OnTracksProgress();

    // Busy state of track work; never refuses.
    void BeginTracksWork(int count, const QString &caption);
    void EndTracksWork();
    void LoadFolderTracks();
    bool FolderTracksLoaded = false;

    // --- Points ----------------------------------------------------------------
    [[nodiscard]] bool IsTrackPointListShown() const;
    [[nodiscard]] TGpsTrack *GetFocusedTrack() const;
    [[nodiscard]] TGpsTrackItem *GetFocusedTrackPoint() const;
    void SelectTrack(TGpsTrack *track);
    void FillTrackPointList();
    void SelectTrackPoint(TGpsTrackItem *point);
    void ShowTrackPointsForChoice();
    void SetTracksPaneVisible(bool value);

    // --- Commands --------------------------------------------------------------
    void OpenTrackFiles(const QStringList &paths);
    // Writes the items (tracks, single points) to the own track format and
    // loads the written file; false when declined, cancelled or failed.
    bool SaveTracks(const std::vector<TGpsTracks::SaveItem> &items, const QString &path);
    // The focused node's track file in the rename dialog.
    void RenameFocusedTrackFile();
    int CollectSelectedTrackItems(bool tracksWanted, bool pointsWanted, bool firstOnly,
                                  std::vector<TGpsTracks::SaveItem> *list) const;
    void RemoveSelectedTracks();
    void ShowOrHideSelectedTracks(bool show);
    void ZoomSelectedTracks();
    // Fits the map to the items (showing them) and to the extra positions.
    void ZoomMapToTracks(const std::vector<TGpsTracks::SaveItem> &items, int maxZoom,
                         const std::vector<std::pair<double, double>> &positions = {});
    // The largest zoom of the box; -1 for "Auto".
    [[nodiscard]] int MaxZoom() const;
    [[nodiscard]] uint32_t GetSelectedTrackColor() const;
    [[nodiscard]] bool FindSelectedTrackColor(uint32_t &color) const;
    void SetSelectedTracksColor(uint32_t color);
    void SetSortByDate(bool value);
    // The open button's drop-down of recent track files: shown only while the
    // list is not empty; a file that no longer exists is disabled.
    void UpdateRecentTrackMenu();
    [[nodiscard]] QMenu *RecentTrackMenu() const { return FRecentMenu; }
    // The colour dialog's custom colours, kept in [TracksCustomColors] of
    // the settings file (empty: not kept).
    QString CustomColorsFile;
    void LoadCustomColors(QList<uint32_t> &colors) const;
    void SaveCustomColors(const QList<uint32_t> &colors) const;
    void SelectAllTrackNodes();
    // The settings' colours, splitting, line width and opacity into the
    // collection (at start, after the options and before a synchronisation).
    // True when the tracks must be drawn again; *splitChanged tells whether
    // they must be split anew.
    bool SetDisplayOptions(const TSettings &settings, bool *splitChanged = nullptr);
    // The same after the options dialog: when the colours or the splitting
    // changed, the tracks are drawn again (split anew and reloaded when the
    // splitting changed) and what was shown stays shown: tracks by file and
    // name, waypoints by their checked points.
    void ReapplyDisplayOptions(const TSettings &settings);
    // Shows or hides the track-point list beside the tree, PointsWidth wide
    // but leaving the tree 100 pixels.
    void ShowTrackPointList(bool show);
    void SelectTrackFileNode(const QString &path);
    void UpdateTrackActionStates(bool quick = false);
    [[nodiscard]] QString FocusedNodeFilePath() const;

    // --- Waypoints -------------------------------------------------------------
    void ShowWaypointInfo(const QString &id);
    [[nodiscard]] QString GetFocusedWaypointId() const;
    void FocusWaypointNode(const QString &id);
    void OnMapWaypointClicked(const QString &id);
    void OnMapAssignWaypoint(const QString &id, int displayOrder);
    void OnMapWaypointToFavorite(const QString &id);
    // Routes the map page's waypoint elements to the three handlers above.
    void BindMapEvents(TGoogleMap &map);

    uint32_t TrackColorSwatch = 0xC0C0C0;
    // The icon of a track node: a band of the track's colour, made once per
    // colour.
    [[nodiscard]] QIcon TrackColorIcon(uint32_t color);
    // Set while the pane itself moves the tree's focus.
    bool SelectingTrack = false;
    bool SelectingTrackPoint = false;

private:
    void LoadFolderTracksOnce();
    bool FLoadingFolderTracks = false;
    bool FFolderTracksAgain = false;
    void BuildWidgets();
    void BindActions();
    void BindCollection();
    void OnItemChanged(QStandardItem *item);
    void OnTreeFocusChanged();
    void OnPointFocusChanged();
    void RecomputeLooseNodes();
    void SetSubtreeCheck(QStandardItem *item, Qt::CheckState state);
    void DeleteNode(QStandardItem *item);
    QStandardItem *MakeTrackItem(TGpsTrack *track);
    [[nodiscard]] QList<QStandardItem *> SelectedItems() const;

    TfrmLodestampMain &FWindow;
    std::unique_ptr<TGpsTracks> FOwnTracks;
    TGpsTracks *FTracks = nullptr;
    QWidget *FWidget = nullptr;
    QToolBar *tbTracks = nullptr;
    QSplitter *splTracks = nullptr;
    QTreeView *tvTracks = nullptr;
    QTreeView *tvTrackPoints = nullptr;
    QComboBox *coTracksMaxZoomLevel = nullptr;
    QStandardItemModel *FModel = nullptr;
    TTrackPointsModel *FPointsModel = nullptr;
    bool FHasLooseTrackNodes = false;
    bool FUpdatingChecks = false;
    bool FFillingPoints = false;
    QMenu *FRecentMenu = nullptr;
    QList<QImage> FTrackImageList;
    std::unique_ptr<TTrackImages> FTrackImages;
    QList<QIcon> FTrackIcons; // parallel to FTrackImageList
};
