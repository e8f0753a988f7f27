// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The map pane's controller: the window's side of the map bridge's events,
// the image markers and the focus marker, assigning positions to the
// selected images, the position marker with its coordinate boxes, place
// search and favourites, and the view cones.
//
// The file list belongs to the file pane; this controller reaches it only
// through TMapFiles, which the window wires. The page is reached only
// through the bridge (Map); without one every call here does nothing.

#include "foundation/ui/ElidedLabel.h"
#include "mainwindow/MapPaneHtml.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QProgressBar;
class QToolBar;
class QToolButton;
class TChangesHistory;
class TGoogleMap;
class TLocationDialogs;
class TLocationFavorite;
class TSettings;
class TfrmLodestampMain;
class TimageData;

// One file-list item as the map pane sees it.
struct TMapFileItem {
    int MarkerId = 0;             // the item's serial number
    TimageData *Image = nullptr;  // null for items that are not files
    bool Visible = true;          // not hidden by the filter
    bool Selected = false;
    QString DisplayName;
};

// What the map pane needs of the file list.
class TMapFiles {
public:
    virtual ~TMapFiles() = default;
    [[nodiscard]] virtual int Count() = 0;
    [[nodiscard]] virtual TMapFileItem Item(int index) = 0;
    // -1 when no item is focused.
    [[nodiscard]] virtual int FocusedIndex() = 0;
    virtual void FocusItemAt(int index) = 0;
    virtual void ClearSelection() = 0;
    virtual void SetSelected(int index, bool selected) = 0;
    // Reads the selected items' data that is not read yet; the indexes of the
    // selected items in list order, false when reading failed or was cancelled.
    virtual bool ReadSelectedFilesData(std::vector<int> &selected) = 0;
    virtual void ReadAllFilesData() = 0;
    virtual void UpdateStatusText() {}
    virtual void Repaint() {}
    // The refresh after an edit of several images.
    virtual void AfterBatchEdit() {}
    // The map-hint fields of an item with their texts as the list shows them.
    [[nodiscard]] virtual std::vector<TMarkerInfoRow> MapHintRows(int index);
    // Pastes the source's data into the selected images (the user picks the fields).
    virtual void PasteImageData(TimageData &source) { (void)source; }
};

class TMapPane : public QObject {
    Q_OBJECT
public:
    explicit TMapPane(TfrmLodestampMain &window);
    ~TMapPane() override;

    // Binds the bridge's events; null unbinds. The bridge must outlive the pane
    // or be unbound first.
    void SetMap(TGoogleMap *map);
    [[nodiscard]] TGoogleMap *Map() const { return FMap; }

    TfrmLodestampMain &Window;
    TMapFiles *Files = nullptr;
    TSettings *Settings = nullptr;
    TChangesHistory *History = nullptr;
    // The rest of the window, wired by it; empty ones do nothing.
    std::function<bool()> IsMapPaneShown;
    std::function<void()> LoadFolderTracks;
    std::function<void()> ResendVisibleTracks;
    std::function<bool(int hint, const QString &text)> ShowCoachingHint;
    // The nearest point of the visible tracks to a position (tracks pane).
    std::function<TTrackDistance(double latitude, double longitude)> NearestTrackPoint;
    // Focuses the nearest track point in the track-points list when it is shown.
    std::function<void(double latitude, double longitude)> SelectTrackPoint;

    // --- Markers and page (events of the bridge) ---------------------------------
    void OnMapLoaded();
    void ShowFilesOnMap();
    void HideFilesOnMap();
    void ShowSelectionOnMap(bool zoom);
    void UpdateFocusMarker(bool center, bool directionOnly);
    void SelectImagesNearPosition(double radius, double latitude, double longitude);
    void OnMapSelectNearbyImages(int markerId, int radius);
    void OnMapCopyData(int markerId, int mode);
    // True when an action took the key.
    bool OnMapShortCut(int key, Qt::KeyboardModifiers modifiers);
    void OnMapMouseOver();
    void OnMapMouseOut();
    void ShowMarkerInfoWindow(int itemIndex, bool mapPosition, double latitude, double longitude);
    void ShowMapErrors();
    // For the records' position and destroy events: the marker is sent again
    // with the image's data, or taken off the page.
    void RedrawMarker(int itemIndex);
    // The markers of the selected images take the page's selected colour.
    void ShowSelectedMarkers();
    void RemoveMarker(int markerId);
    // The same for a record being destroyed: the page is told later (no
    // event may be served while a list or the window is torn down).
    void ForgetMarker(int markerId);
    // A filter hides an image's marker without forgetting it, so the marker
    // comes back when the image passes again.
    void HideMarker(int markerId);
    void ShowMarker(int itemIndex);
    [[nodiscard]] bool HasHiddenMarker(int markerId) const { return FHiddenMarkers.count(markerId) > 0; }
    [[nodiscard]] int FindItemByMarkerId(int markerId) const;
    [[nodiscard]] bool HasMarker(int markerId) const { return FMarkers.count(markerId) > 0; }
    [[nodiscard]] int GetSelectedFileCount() const;
    [[nodiscard]] int GetDirectionSize() const;
    void SetDirectionSize(int code);
    // The map-type commands' hints from the settings' tile sources; a checked
    // type without a source gives way to the first type with one, which the
    // page shows in its place.
    void ApplyMapTypeSources();
    void ShowDirections(bool show);
    // Coaching hint 5 once per camera model whose crop factor is unknown.
    void CheckCropFactorHint(TimageData &image);

    // --- Assigning positions (MapPaneAssign.cpp) --------------------------------------
    // Gives every selected image the position and, as the options ask, an
    // altitude, a taken date with its zone, place names and a favourite's data.
    // alt -10000: none; date 0: none.
    void AssignPositionToFiles(const QString &zoneId, bool fromPositionMarker, double latitude, double longitude,
                               double altitude, double date, double offset, const TLocationFavorite *favorite,
                               bool withDirection);
    void SetMarkerToFiles(bool withDirection);
    void OnMapAssignPosition(double latitude, double longitude);
    void OnMapImageMarkerMoved(int markerId, double latitude, double longitude);
    // The record is going away: it can no longer be the marker's reference image.
    void ImageDestroying(TimageData *image);
    void SetImageDirection(bool onlyFocused, double direction, double targetLatitude, double targetLongitude);
    // The focused point of the track-points list (UTC time and position); false when none is shown.
    std::function<bool(double &time, double &latitude, double &longitude)> GetFocusedTrackPoint;
    // Asks for the zone of a date; false on Cancel.
    std::function<bool(double &offset, QString &zoneId, double date)> SelectTimeZoneForDate;
    // The place questions of the location look-up; null: the window's widgets.
    TLocationDialogs *LocationDialogs = nullptr;

    // --- Position marker -------------------------------------------------------------
    void OnMapDragMarkerMoved(bool fromPage);
    void SyncFavoritesCombo();
    void FillFavoritesCombo();
    void CoordinatesEntered();
    void SearchPlace();
    // The page could not look the searched place up: the user learns why.
    void OnMapSearchFailed();
    [[nodiscard]] static QString SearchFailedText(const QString &place);
    void UpdateMapInfoLine(bool updateTrackPoint, bool redrawCircles);
    void ShowFavoritesOnMap(bool show);
    // Favourite markers and the links of their info windows (MapPaneFavorites.cpp).
    void OnMapFavoriteClicked(int id, double latitude, double longitude);
    void OnMapAssignFavorite(int id);
    void OnMapAssignFavoriteToNearbyImages(int id);
    void OnMapZoomFavorite(int id);
    void OnMapEditFavorite(int id);
    void OnMapFavoriteHintClosed();
    void ShowAllFavoritesRadius();
    // Opens the favourites editor; RunFavoritesDialog unless replaced.
    std::function<void(TLocationFavorite *favorite, const QString &name, double latitude, double longitude)>
        OpenFavoritesDialog;
    // The favourites editor over the settings' favourites, shown through the
    // window's ShowModal; after OK the box and the map show the new list.
    void RunFavoritesDialog(TLocationFavorite *favorite, const QString &name, double latitude, double longitude);
    // "Show on map" of a favourites dialog: the position marker moves to the
    // focused favourite (nothing when none is focused).
    void OnFavoritesDialogSelect(double latitude, double longitude);

    // Refills a favourite-circle menu: the show command, the label and the
    // seven radius limits, then the command that shows every radius.
    void FillCircleMenu(QMenu *menu);
    // The Map menu's "Show Favorites" with the circle limits.
    QMenu *subMapShowFavorites = nullptr;
    // The toolbar above the map: the map types and the favourites with
    // their circle limits as drop-downs.
    QToolBar *tbMapTop = nullptr;
    QMenu *subMapType2 = nullptr;
    QMenu *subMapShowFavorites2 = nullptr;
    // After the hints were reset, the crop-factor hint shows again for
    // every camera model.
    void ForgetHintedCameras() { FHintedModels.clear(); }

    int OnMapCounter = 0;
    bool MarkerMovedByTrackPoint = false;
    bool FilesShownOnMap = false;
    bool MarkerMoveInProgress = false;
    bool MapSearchPending = false;
    bool IgnoreNextFavoriteHintClosed = false;
    TimageData *PositionMarkerImage = nullptr;
    double LastDirection = 0;
    // The data clipboard filled by "Copy Data to Clipboard".
    std::unique_ptr<TimageData> DataClipboard;

    // The edit panel's controls.
    QLineEdit *edMapCoordinatesInput = nullptr;
    QLineEdit *edMapCoordinatesDegrees = nullptr;
    QComboBox *coMapFavorites = nullptr;
    QToolButton *btnMapFavoritesEdit = nullptr;
    QComboBox *edMapSearch = nullptr;
    QToolButton *btnMapSearch = nullptr;
    TElidedLabel *lblTrackPointDistanceInfo = nullptr;
    QProgressBar *pbMap = nullptr;
    // The browser that shows the page; it takes the keys while the mouse is over it.
    QPointer<QWidget> MapBrowser;

private:
    void BindActions();
    void CreateEditPanel();
    void CreateToolbar();
    void SendMarker(const TMapFileItem &item);
    void SetEditPanelEnabled(bool enabled);
    [[nodiscard]] bool IsShown() const;
    [[nodiscard]] QAction *Action(const char *name) const;
    [[nodiscard]] bool Checked(const char *name) const;
    [[nodiscard]] bool Imperial() const;
    [[nodiscard]] uint32_t CircleColor(bool autoAssign) const;

    TGoogleMap *FMap = nullptr;
    std::set<int> FMarkers;
    std::set<int> FHiddenMarkers;
    QPointer<QWidget> FFocusBeforeMap;
    QStringList FHintedModels;
};
