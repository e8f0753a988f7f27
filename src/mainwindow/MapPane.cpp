// SPDX-License-Identifier: GPL-3.0-or-later
// The map pane: markers, assigning positions, the position marker and favourites.

#include "mainwindow/MapPane.h"
#include "mainwindow/MapPaneWiring.h"

#include "dialogs/ufrmMapErrors.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/GoogleMap.h"
#include "geodata/GpsTracks.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "mainwindow/MapPaneHtml.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Runs the map pane between the file list (Files), the page's bridge (FMap) and the settings. Menu
// actions from BindActions and page callbacks from SetMap lead into the same methods, which read
// the images and send markers, directions and favourites to the bridge. FMarkers holds the ids
// sent to the page and OnMapCounter their number; SendMarker, RemoveMarker and ForgetMarker change
// both together, and OnMapLoaded resets them for a fresh page. OnMapDragMarkerMoved carries the
// position marker's place into the boxes, the history and the line under the map. FMap and Files
// may be null, so methods test them first.
std::vector<TMarkerInfoRow> TMapFiles::MapHintRows(int)
{
    return {};
}

void TfrmLodestampMain::InstallMapPane()
{
    // The pane makes itself a child of the window, which deletes it.
    MapPane = new TMapPane(*this);
}

namespace {

// Lets the page events, timers and Escape through between the steps of long
// work on the UI thread.
void ProcessMessages()
{
    // Handlers run inside this call and may change what the caller works on, so a loop has to look
    // at the shared state again afterwards, as ShowFilesOnMap does with Busy.Cancelled.
    QCoreApplication::processEvents();
}

// A Windows colour value: red in the low byte.
uint32_t ToColorRef(const QColor &color)
{
    // Shifts bind tighter than the bitwise or. Red 255, green 128 and blue 0 give 255 + 128 * 256
    // = 33023, or 0x0080FF. The alpha part of the colour is dropped.
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

QString LanguageCode()
{
    return QString::fromLatin1(GetCurrentLanguage());
}

} // namespace

// GSettings may still be null here; SetMap fetches it again when the bridge arrives.
TMapPane::TMapPane(TfrmLodestampMain &window) : QObject(&window), Window(window), Settings(GSettings)
{
    setObjectName(QStringLiteral("MapPane"));
    // The order counts: BindActions connects btnMapFavoritesEdit, which CreateEditPanel makes, and
    // CreateToolbar puts actions on its buttons that BindActions has made sure of.
    CreateEditPanel();
    BindActions();
    SetEditPanelEnabled(false);
    // The window made its menus before its panes.
    subMapShowFavorites = Window.Menu(QStringLiteral("subMapShowFavorites1"));
    connect(subMapShowFavorites, &QMenu::aboutToShow, this, [this] { FillCircleMenu(subMapShowFavorites); });
    CreateToolbar();
    // Held as a callable member, so the dialog can be replaced; openFavorites in BindActions does
    // nothing while it is empty.
    OpenFavoritesDialog = [this](TLocationFavorite *f, const QString &name, double lat, double lng) {
        RunFavoritesDialog(f, name, lat, lng);
    };
}

TMapPane::~TMapPane()
{
    // The bridge's callbacks capture this pane and the bridge may live longer, so they are cleared
    // before the pane goes.
    SetMap(nullptr);
}

QAction *TMapPane::Action(const char *name) const
{
    return Window.Action(QLatin1String(name));
}

bool TMapPane::Checked(const char *name) const
{
    QAction *action = Action(name);
    // An unknown name counts as not checked, so callers need no null test of their own.
    return action && action->isChecked();
}

bool TMapPane::Imperial() const
{
    // LengthUnit 1 stands for imperial units; without settings the pane uses metric ones.
    return Settings && Settings->LengthUnit == 1;
}

uint32_t TMapPane::CircleColor(bool autoAssign) const
{
    // Settings must not be null here. UpdateMapInfoLine, which asks for the colour, has returned
    // by then if it is.
    return ToColorRef(Settings->GetFavoriteCircleColor(autoAssign));
}

bool TMapPane::IsShown() const
{
    // If this hook is set, its answer replaces the test of the dock.
    if (IsMapPaneShown)
        return IsMapPaneShown();
    QDockWidget *dock = Window.Pane(QStringLiteral("aqdockMap"));
    return dock && dock->isVisible();
}

void TMapPane::CreateToolbar()
{
    // The toolbar goes into the layout round the edit panel, so without that panel or with another
    // kind of layout there is no toolbar and its members stay unset.
    QWidget *content = Window.pnlMapInfo ? Window.pnlMapInfo->parentWidget() : nullptr;
    auto *contentLayout = content ? qobject_cast<QVBoxLayout *>(content->layout()) : nullptr;
    if (!contentLayout)
        return;
    tbMapTop = new QToolBar(content);
    tbMapTop->setObjectName(QStringLiteral("tbMapTop"));
    tbMapTop->setIconSize(QSize(16, 16));
    tbMapTop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    subMapType2 = new QMenu(GetUiText2(163), tbMapTop);
    subMapType2->setObjectName(QStringLiteral("subMapType2"));
    // The actions are shared with the window's own menus, so check marks and enabled states agree
    // without extra code. The order here is the order in the menu.
    for (const char *type : {"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid", "acMapTypeTerrain",
                             "acMapTypeOsm", "acMapTypeOsmarender"})
        if (QAction *action = Action(type))
            subMapType2->addAction(action);
    auto *types = new QToolButton(tbMapTop);
    types->setObjectName(QStringLiteral("btnMapType2"));
    types->setMenu(subMapType2);
    // The menu's own action lends the button its caption, and with InstantPopup a click anywhere
    // on the button opens the menu.
    types->setDefaultAction(subMapType2->menuAction());
    types->setPopupMode(QToolButton::InstantPopup);
    tbMapTop->addWidget(types);
    // The button shows or hides the favourites; its arrow opens the limits.
    subMapShowFavorites2 = new QMenu(GetUiText(98), tbMapTop);
    subMapShowFavorites2->setObjectName(QStringLiteral("subMapShowFavorites2"));
    connect(subMapShowFavorites2, &QMenu::aboutToShow, this, [this] { FillCircleMenu(subMapShowFavorites2); });
    auto *favorites = new QToolButton(tbMapTop);
    favorites->setObjectName(QStringLiteral("btnMapShowFavorites2"));
    // The menu first: made the default action before, the action would be
    // added to the button twice, which drops it again.
    favorites->setMenu(subMapShowFavorites2);
    if (QAction *show = Action("acMapShowFavorites"))
        favorites->setDefaultAction(show);
    favorites->setPopupMode(QToolButton::MenuButtonPopup);
    tbMapTop->addWidget(favorites);
    // Index 0 puts the toolbar above everything else in the pane.
    contentLayout->insertWidget(0, tbMapTop);
}

void TMapPane::CreateEditPanel()
{
    QWidget *panel = Window.pnlMapInfo;
    if (!panel)
        return;
    // The shell's placeholder gives way to the real controls.
    if (QLayout *old = panel->layout()) {
        // takeAt hands over the layout item but does not delete its widget, so both are deleted
        // here. The old layout must be gone as well before the new one is made, because a widget
        // accepts no second layout.
        while (QLayoutItem *item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Adds an empty row to the panel's layout, which then owns it.
    const auto row = [&] {
        auto *r = new QHBoxLayout;
        r->setSpacing(2);
        layout->addLayout(r);
        return r;
    };
    // The labels before the boxes, all as wide as the widest.
    QList<QLabel *> labels;
    // Besides placing the label it records it in labels, from which the common width is worked out
    // below.
    const auto label = [&](QHBoxLayout *to, const char *name, const char *text) {
        auto *l = new QLabel(GetText(text), panel);
        l->setObjectName(QLatin1String(name));
        to->addWidget(l);
        labels << l;
    };
    QHBoxLayout *favorites = row();
    label(favorites, "lblMapFavorites", "Favorite");
    coMapFavorites = new QComboBox(panel);
    coMapFavorites->setObjectName(QStringLiteral("coMapFavorites"));
    btnMapFavoritesEdit = new QToolButton(panel);
    btnMapFavoritesEdit->setObjectName(QStringLiteral("btnMapFavoritesEdit"));
    btnMapFavoritesEdit->setText(QStringLiteral("..."));
    favorites->addWidget(coMapFavorites, 1);
    favorites->addWidget(btnMapFavoritesEdit);
    QHBoxLayout *search = row();
    label(search, "lblMapSerach", "Search");
    edMapSearch = new QComboBox(panel);
    edMapSearch->setObjectName(QStringLiteral("edMapSearch"));
    edMapSearch->setEditable(true);
    // Typed text must not enter the list by itself; OnMapDragMarkerMoved adds a search once the
    // marker has moved to its result.
    edMapSearch->setInsertPolicy(QComboBox::NoInsert);
    btnMapSearch = new QToolButton(panel);
    btnMapSearch->setObjectName(QStringLiteral("btnMapSearch"));
    btnMapSearch->setText(GetText("Search"));
    search->addWidget(edMapSearch, 1);
    search->addWidget(btnMapSearch);
    QHBoxLayout *coordinates = row();
    label(coordinates, "lblMapCoordinates", "Coordinates");
    edMapCoordinatesInput = new QLineEdit(panel);
    edMapCoordinatesInput->setObjectName(QStringLiteral("edMapCoordinatesInput"));
    edMapCoordinatesDegrees = new QLineEdit(panel);
    edMapCoordinatesDegrees->setObjectName(QStringLiteral("edMapCoordinatesDegrees"));
    edMapCoordinatesDegrees->setReadOnly(true);
    coMapFavorites->setPlaceholderText(GetText("Favorites"));
    edMapSearch->lineEdit()->setPlaceholderText(GetText("Search"));
    edMapCoordinatesInput->setPlaceholderText(GetText("Coordinates"));
    coordinates->addWidget(edMapCoordinatesInput, 1);
    coordinates->addWidget(edMapCoordinatesDegrees, 1);
    // The rows are separate layouts and would not line up by themselves. Label widths of 40, 62
    // and 85 pixels give 85 as the minimum for each of the three.
    int labelWidth = 0;
    for (QLabel *l : std::as_const(labels))
        labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QLabel *l : std::as_const(labels))
        l->setMinimumWidth(labelWidth);

    // The status bar under the map.
    if (QWidget *content = panel->parentWidget()) {
        auto *status = new QWidget(content);
        status->setObjectName(QStringLiteral("sbMap"));
        auto *statusLayout = new QHBoxLayout(status);
        statusLayout->setContentsMargins(2, 0, 2, 0);
        // It lists favourites by name: shown as typed, never as markup, and
        // cut to the pane's width so that a long line never moves the docks.
        lblTrackPointDistanceInfo = new TElidedLabel(status);
        lblTrackPointDistanceInfo->setObjectName(QStringLiteral("lblTrackPointDistanceInfo"));
        lblTrackPointDistanceInfo->SetFullText(QStringLiteral(" "));
        pbMap = new QProgressBar(status);
        pbMap->setObjectName(QStringLiteral("pbMap"));
        pbMap->hide();
        statusLayout->addWidget(lblTrackPointDistanceInfo, 1);
        statusLayout->addWidget(pbMap, 1);
        // Inserting at the panel's own index moves the panel down by one, so the status bar ends
        // up between the map and the panel.
        if (auto *contentLayout = qobject_cast<QVBoxLayout *>(content->layout()))
            contentLayout->insertWidget(contentLayout->indexOf(panel), status);
    }

    connect(edMapCoordinatesInput, &QLineEdit::returnPressed, this, &TMapPane::CoordinatesEntered);
    connect(edMapCoordinatesInput, &QLineEdit::textChanged, this, [this] {
        double lat = 0, lng = 0;
        const QString text = edMapCoordinatesInput->text().trimmed();
        // Text turns red only while the user is typing in the box. An empty box is not an error,
        // and text that OnMapDragMarkerMoved puts in without the focus is not tested.
        const bool bad = edMapCoordinatesInput->hasFocus() && !text.isEmpty() &&
                         !ParseAnyCoordinatesInput(text, LanguageCode(), lat, lng);
        edMapCoordinatesInput->setStyleSheet(bad ? QStringLiteral("color: red;") : QString());
    });
    connect(btnMapSearch, &QToolButton::clicked, this, &TMapPane::SearchPlace);
    if (edMapSearch->lineEdit())
        connect(edMapSearch->lineEdit(), &QLineEdit::returnPressed, this, &TMapPane::SearchPlace);
    ReturnPressedOnce(edMapSearch);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // SyncFavoritesCombo can select an entry without moving the marker again.
    connect(coMapFavorites, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!FMap || !Settings || index < 0)
            return;
        // The entry carries the favourite's id and not a pointer, so a favourite deleted in the
        // meantime is just not found.
        if (TLocationFavorite *f = Settings->LocationFavorites->FindById(coMapFavorites->itemData(index).toInt()))
            FMap->SetDragMarkerToPosition(true, true, f->Latitude, f->Longitude);
    });
}

void TMapPane::SetEditPanelEnabled(bool enabled)
{
    if (Window.pnlMapInfo)
        SetControlsEnabled(Window.pnlMapInfo, enabled);
}

void TMapPane::BindActions()
{
    // Handlers hang on triggered, which setChecked does not emit. Code such as ApplyMapTypeSources
    // can therefore set a check mark without running the handler, and has to tell the map itself.
    const auto on = [this](const char *name, const char *caption, bool checkable, auto handler) {
        QAction *action = Window.EnsureAction(QLatin1String(name), QLatin1String(caption), {}, checkable);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    on("acFilesShowOnMap", "Show on Map", false, [this] {
        // ShowFilesOnMap refuses to work while ShowAllMarkers is 2. The user's own command lifts
        // that start-up option first; without this line it would do nothing.
        Window.StartupOptions.ClearShowAllMarkers();
        ShowFilesOnMap();
    });
    on("acFilesHideOnMap", "Hide on Map", false, [this] { HideFilesOnMap(); });
    on("acMapZoomAllFiles", "Zoom to All Images", false, [this] {
        Window.StartupOptions.ClearShowAllMarkers();
        ShowFilesOnMap();
        if (FMap)
            FMap->ZoomAllMarkers();
    });
    on("acMapZoomSelectedFiles", "Zoom to Selected Images", false, [this] { ShowSelectionOnMap(true); });
    // ShowFilesOnMap defers to this action while other work is running. Unlike acFilesShowOnMap it
    // leaves the start-up option alone, so a 2 still holds.
    on("acTimerShowAllFilesOnMap", "", false, [this] { ShowFilesOnMap(); });
    QAction *center = on("acMapAutoCenterFocused", "Center Focused Image", true,
                         [this](bool checked) { UpdateFocusMarker(checked, false); });
    if (Settings)
        center->setChecked(Settings->CenterFocusedImage);
    // Unchecking passes -1 without a map position, the case in which ShowMarkerInfoWindow hides
    // the hint.
    on("acMapFileAutoHint", "Show Hints Automatically", true, [this](bool checked) {
        ShowMarkerInfoWindow(checked && Files ? Files->FocusedIndex() : -1, false, NoCoordinate, NoCoordinate);
    });
    for (int type = 0; type < 6; ++type)
        on(MapTypeActions[type], "", true, [this, type] {
            // A click on a type that is already checked would uncheck it, so the marks of all six
            // types are set again and exactly the chosen one stays checked.
            for (int other = 0; other < 6; ++other)
                Action(MapTypeActions[other])->setChecked(other == type);
            if (FMap)
                FMap->SetMapType(type);
        });
    ApplyMapTypeSources();
    on("acMapShowOverviewMap", "Show Overview Map", true, [this](bool checked) {
        if (FMap)
            FMap->ShowOverviewMap(checked);
    });
    on("acMapShowCenterCross", "Show Crosshair", true, [this](bool checked) {
        if (FMap)
            FMap->ShowCenterCross(checked);
    });
    on("acMapRefresh", "Refresh Map", false, [this] {
        if (FMap && Settings)
            FMap->LoadMap(MapPageAddress(*Settings));
    });
    on("acMapShowErrors", "Show Map Errors...", false, [this] { ShowMapErrors(); });
    Window.EnsureAction(QStringLiteral("acShowMapInfo"), QStringLiteral("Show Map Info"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F11));
    connect(Action("acShowMapInfo"), &QAction::triggered, this, [this] {
        if (FMap)
            FMap->ShowInfo();
    });
    on("acMapFileAutoZoom", "Auto Zoom", false, [] {});
    on("acMapFileAutoLocate", "Auto Locate", false, [] {});
    on("acMapShowFavorites", "Show Favorites", true, [this](bool checked) { ShowFavoritesOnMap(checked); });
    on("acMapSetMarkerToFiles", "Assign Position Marker to Selected Images", false,
       [this] { SetMarkerToFiles(false); });
    on("acMapSetMarkerToFilesWithDirection", "Assign Position Marker to Selected Images with Direction", false,
       [this] { SetMarkerToFiles(true); });
    on("acMapAddDirection", "Add Direction", false,
       [this] { SetImageDirection(false, LastDirection, NoCoordinate, NoCoordinate); });
    on("acMapShowFocusedDirection", "Show Direction of Focused Image", true,
       [this] { UpdateFocusMarker(false, false); });
    on("acMapLockDirectionAngle", "Lock Direction Angle", true, [] {});
    on("acMapShowDirections", "Show Directions", true, [this](bool checked) {
        ShowDirections(checked);
        // The hint is for directions switched on while the map has no markers, as ShowDirections
        // then finds nothing to draw.
        if (checked && OnMapCounter == 0 && ShowCoachingHint)
            ShowCoachingHint(3, QString());
    });
    // The index is the size code that goes to the bridge: 0 for Size1, 2 for Size5, 5 for
    // SizeToMap. SetDirectionSize and GetDirectionSize have the same list, and the three must keep
    // the same order.
    static const char *const sizes[] = {"acMapImageDirectionSize1",  "acMapImageDirectionSize2",
                                        "acMapImageDirectionSize5",  "acMapImageDirectionSize10",
                                        "acMapImageDirectionSize20", "acMapImageDirectionSizeSizeToMap"};
    for (int code = 0; code < 6; ++code)
        on(sizes[code], "", true, [this, code] { SetDirectionSize(code); });
    on("acMapImageDirectionSizeUsePOVIfAvailable", "Use Point of View if Available", true, [this] {
        if (Checked("acMapShowDirections"))
            ShowDirections(true);
    });
    on("acMapSetMarkerFromFocusedFile", "Set Position Marker from Focused Image", false, [this] {
        if (!FMap || !Files || Files->FocusedIndex() < 0)
            return;
        TimageData *image = Files->Item(Files->FocusedIndex()).Image;
        if (image && image->HasCoordinates(0)) {
            FMap->SetDragMarkerToPosition(true, true, image->GetLatitude(0), image->GetLongitude(0));
            // Noted after the move. OnMapDragMarkerMoved drops the image again as soon as the
            // marker stands somewhere other than at the image's position.
            PositionMarkerImage = image;
        }
    });
    on("acMapShowAllFavoritesRadius", "Show All Favorite Radii", false, [this] { ShowAllFavoritesRadius(); });
    // GoBack and GoForward move the current place of the history, which is read afterwards. The
    // marker moves only if that place holds a position; the action states are refreshed either
    // way, since Back and Forward depend on it.
    const auto historyStep = [this](bool back) {
        if (!FMap || !Settings)
            return;
        if (back)
            Settings->LocationHistory.GoBack();
        else
            Settings->LocationHistory.GoForward();
        const double lat = Settings->LocationHistory.GetLatitude(), lng = Settings->LocationHistory.GetLongitude();
        if (IsPositionSet(lat, lng))
            FMap->SetDragMarkerToPosition(true, true, lat, lng);
        Window.PostActionStates();
    };
    on("acMapLocationHistoryBack", "Back", false, [historyStep] { historyStep(true); });
    on("acMapLocationHistoryForward", "Forward", false, [historyStep] { historyStep(false); });
    // With atMarker the dialog gets the favourite chosen in the box, if there is one, and the
    // marker's position. Without it the dialog starts with no favourite and NoCoordinate.
    const auto openFavorites = [this](bool atMarker) {
        if (!OpenFavoritesDialog)
            return;
        TLocationFavorite *favorite = nullptr;
        if (atMarker && Settings && coMapFavorites->currentIndex() >= 0)
            favorite = Settings->LocationFavorites->FindById(coMapFavorites->currentData().toInt());
        const double lat = atMarker && FMap ? FMap->GetMarkerLatitude() : NoCoordinate;
        const double lng = atMarker && FMap ? FMap->GetMarkerLongitude() : NoCoordinate;
        OpenFavoritesDialog(favorite, favorite ? coMapFavorites->currentText() : QString(), lat, lng);
    };
    on("acMapFavoritesEdit", "Edit Favorites", false, [openFavorites] { openFavorites(true); });
    connect(btnMapFavoritesEdit, &QToolButton::clicked, this, [openFavorites] { openFavorites(true); });
    on("acLocationFavorites", "Location Favorites...", false, [openFavorites] { openFavorites(false); });
    on("acMapShowDragMarker", "Show Position Marker", true, [this](bool checked) {
        if (!FMap)
            return;
        if (checked)
            FMap->GotoDragMarker();
        else
            FMap->SetDragMarkerVisible(false);
    });
}

// --- Bridge ------------------------------------------------------------------------------

void TMapPane::SetMap(TGoogleMap *map)
{
    // The old bridge may live on, and its callbacks would still call this pane. A callback added
    // below also needs its line in this list, which now names the same 21.
    if (FMap) {
        FMap->OnMapLoaded = nullptr;
        FMap->OnMapDragMarkerMoved = nullptr;
        FMap->OnMapSelectNearbyImages = nullptr;
        FMap->OnMapSelectNearbyImagesByCoord = nullptr;
        FMap->OnMapSearchFailed = nullptr;
        FMap->OnMapCopyData = nullptr;
        FMap->OnMapMouseOver = nullptr;
        FMap->OnMapMouseOut = nullptr;
        FMap->OnMapChanged = nullptr;
        FMap->OnMapShortCut = nullptr;
        FMap->OnMapRightClicked = nullptr;
        FMap->OnMapMarkerRightClicked = nullptr;
        FMap->OnMapAssignPosition = nullptr;
        FMap->OnMapImageMarkerMoved = nullptr;
        FMap->OnMapViewPointMarkerMoved = nullptr;
        FMap->OnMapFavoriteClicked = nullptr;
        FMap->OnMapAssignFavorite = nullptr;
        FMap->OnMapAssignFavoriteToNearbyImages = nullptr;
        FMap->OnMapZoomFavorite = nullptr;
        FMap->OnMapEditFavorite = nullptr;
        FMap->OnMapFavoriteHintClosed = nullptr;
    }
    // The pane uses the bridge but does not own it. After a null the methods here find no map and
    // return.
    FMap = map;
    if (!FMap)
        return;
    // The bridge is made after the settings are loaded.
    if (!Settings)
        Settings = GSettings;
    FMap->OnMapLoaded = [this](TGoogleMap &) { OnMapLoaded(); };
    FMap->OnMapDragMarkerMoved = [this](TGoogleMap &) { OnMapDragMarkerMoved(true); };
    FMap->OnMapSelectNearbyImages = [this](int id, int radius) { OnMapSelectNearbyImages(id, radius); };
    FMap->OnMapSelectNearbyImagesByCoord = [this](int radius, double lat, double lng) {
        SelectImagesNearPosition(radius, lat, lng);
    };
    FMap->OnMapCopyData = [this](int id, int mode) { OnMapCopyData(id, mode); };
    FMap->OnMapSearchFailed = [this](const QString &) { OnMapSearchFailed(); };
    FMap->OnMapMouseOver = [this](TGoogleMap &) { OnMapMouseOver(); };
    FMap->OnMapMouseOut = [this](TGoogleMap &) { OnMapMouseOut(); };
    FMap->OnMapChanged = [this](TGoogleMap &) { UpdateFocusMarker(false, true); };
    // The key comes by reference: setting it to 0 tells the bridge that an action has taken it.
    FMap->OnMapShortCut = [this](TGoogleMap &, int &key, Qt::KeyboardModifiers modifiers) {
        if (OnMapShortCut(key, modifiers))
            key = 0;
    };
    FMap->OnMapRightClicked = [this](double lat, double lng) { ShowMarkerInfoWindow(-1, true, lat, lng); };
    FMap->OnMapAssignPosition = [this](double lat, double lng) { OnMapAssignPosition(lat, lng); };
    FMap->OnMapImageMarkerMoved = [this](int id, double lat, double lng) { OnMapImageMarkerMoved(id, lat, lng); };
    FMap->OnMapViewPointMarkerMoved = [this](int id, double lat, double lng) {
        if (!Files || Files->FocusedIndex() < 0)
            return;
        // The page reports a marker id, and by then the focus may be on another image. Only a
        // matching id with an image that can be processed changes the direction.
        const TMapFileItem item = Files->Item(Files->FocusedIndex());
        // A missing position makes the first argument true, the opposite of a real move to a view
        // point.
        if (item.MarkerId == id && item.Image && item.Image->CanProcess())
            SetImageDirection(!IsPositionSet(lat, lng), NoDirection, lat, lng);
    };
    FMap->OnMapFavoriteClicked = [this](int id, double lat, double lng) { OnMapFavoriteClicked(id, lat, lng); };
    FMap->OnMapAssignFavorite = [this](int id, double, double) { OnMapAssignFavorite(id); };
    FMap->OnMapAssignFavoriteToNearbyImages = [this](int id, double, double) {
        OnMapAssignFavoriteToNearbyImages(id);
    };
    FMap->OnMapZoomFavorite = [this](int id, double, double) { OnMapZoomFavorite(id); };
    FMap->OnMapEditFavorite = [this](int id, double, double) { OnMapEditFavorite(id); };
    FMap->OnMapFavoriteHintClosed = [this](int, double, double) { OnMapFavoriteHintClosed(); };
    FMap->OnMapMarkerRightClicked = [this](int id, int) {
        ShowMarkerInfoWindow(FindItemByMarkerId(id), true, NoCoordinate, NoCoordinate);
    };
}

void TMapPane::OnMapLoaded()
{
    if (!FMap)
        return;
    const bool ready = FMap->IsPageOk();
    if (ready) {
        QString message;
        if (!FMap->CheckPageVersion(message))
            ShowMessageDialog(&Window, message, mtWarning, mbOK);
        // Passing false leaves the favourite circles alone, as ShowFavoritesOnMap redraws them a
        // few lines further down.
        OnMapDragMarkerMoved(false);
        // A fresh page has no markers. Both counts must be reset before ShowFilesOnMap below,
        // which skips images whose ids are still in FMarkers and would leave them off the new
        // page.
        FMarkers.clear();
        OnMapCounter = 0;
        ApplyMapTypeSources();
        if (Checked("acMapShowCenterCross"))
            FMap->ShowCenterCross(true);
        if (Checked("acMapShowOverviewMap"))
            FMap->ShowOverviewMap(true);
        ShowFavoritesOnMap(Checked("acMapShowFavorites"));
        // Either the setting or start-up option 1 brings the files onto the map, but not in the
        // middle of other work.
        if (!Window.Busy.Working &&
            ((Settings && Settings->AutoShowOnMapAfterDirChange) || Window.StartupOptions.ShowAllMarkers == 1))
            ShowFilesOnMap();
        if (Checked("acMapFileAutoHint") && Files && Files->FocusedIndex() >= 0)
            ShowMarkerInfoWindow(Files->FocusedIndex(), false, NoCoordinate, NoCoordinate);
        if (Settings && !Settings->ShowPositionMarker)
            FMap->SetDragMarkerVisible(false);
        if (LoadFolderTracks)
            LoadFolderTracks();
        // Start-up options are posted as an action and not run here, so the rest of this method is
        // done with the page first.
        if (QAction *startup = Action("acTimerProcessStartupOptions"); startup && Window.Busy.PostAction)
            Window.Busy.PostAction(startup);
        UpdateFocusMarker(Checked("acMapAutoCenterFocused"), false);
        if (ResendVisibleTracks)
            ResendVisibleTracks();
    } else {
        // The page failed to load: the boxes must not show a position that no marker has. The
        // panel is disabled just below.
        coMapFavorites->setCurrentIndex(-1);
        coMapFavorites->setEditText(QString());
        edMapCoordinatesInput->clear();
        edMapCoordinatesDegrees->clear();
    }
    SetEditPanelEnabled(ready);
    Window.UpdateActionStates();
}

void TMapPane::ApplyMapTypeSources()
{
    if (!Settings)
        return;
    // checked stays -1 if no type is chosen, becomes the type if it can be used, and -2 if the
    // chosen one has no tile address. first keeps the lowest usable type.
    int checked = -1, first = -1;
    for (int type = 0; type < 6; ++type) {
        QAction *action = Action(MapTypeActions[type]);
        if (!action)
            return;
        action->setStatusTip(MapTypeHint(*Settings, type));
        action->setToolTip(action->statusTip());
        const bool available = MapTypeUnavailableReason(*Settings, type).isEmpty();
        // Note the -2 for a chosen type that cannot be used; only that value makes the code below
        // switch.
        if (action->isChecked())
            checked = available ? type : -2;
        if (available && first < 0)
            first = type;
    }
    // The menus show the hints: a disabled type says there why.
    for (const char *name : {"subMapType1", "subMapType2"})
        if (auto *menu = Window.findChild<QMenu *>(QLatin1String(name)))
            menu->setToolTipsVisible(true);
    // With type 5 chosen but without an address, and type 0 usable, checked is -2 and first is 0,
    // so type 0 takes over. If no type can be used, first is still -1 and the choice stays. As
    // setChecked runs no handler, the bridge is told here.
    if (checked == -2 && first >= 0) {
        for (int type = 0; type < 6; ++type)
            Action(MapTypeActions[type])->setChecked(type == first);
        if (FMap && FMap->IsPageOk())
            FMap->SetMapType(first);
    }
}

void TMapPane::SetDirectionSize(int code)
{
    static const char *const sizes[] = {"acMapImageDirectionSize1",  "acMapImageDirectionSize2",
                                        "acMapImageDirectionSize5",  "acMapImageDirectionSize10",
                                        "acMapImageDirectionSize20", "acMapImageDirectionSizeSizeToMap"};
    // Makes the six sizes exclusive by hand. setChecked does not emit triggered, so this does not
    // call itself again.
    for (int other = 0; other < 6; ++other)
        if (QAction *a = Action(sizes[other]))
            a->setChecked(other == code);
    // GetDirectionSize reads the check marks, so they must be set before the directions are sent
    // again.
    if (Checked("acMapShowDirections"))
        ShowDirections(true);
}

void TMapPane::ShowDirections(bool show)
{
    if (!FMap || !Files)
        return;
    SetWaitCursor(true);
    if (show) {
        for (int i = 0, count = Files->Count(); i < count; ++i) {
            const TMapFileItem item = Files->Item(i);
            // Directions belong to markers: an image that has not been sent to the map gets none.
            if (!item.Image || !HasMarker(item.MarkerId))
                continue;
            TimageData &image = *item.Image;
            // Index 0 is the place where the image was taken, index 1 the place it looks at.
            FMap->AddDirection(item.MarkerId, image.IsPortrait(), image.GetLatitude(0), image.GetLongitude(0),
                               image.GetDirection(), image.GetFocalLength35mm(), image.GetLatitude(1),
                               image.GetLongitude(1), GetDirectionSize(),
                               Checked("acMapImageDirectionSizeUsePOVIfAvailable"));
        }
    } else {
        FMap->RemoveAllDirections();
    }
    SetWaitCursor(false);
}

void TMapPane::CheckCropFactorHint(TimageData &image)
{
    // Without the hook nothing can be shown, and the model stays off the list for a later try.
    if (!image.IsCropFactorMissing() || !ShowCoachingHint)
        return;
    const QString model = ImageDataVariantText(image.GetItemValue(fiCameraModel));
    if (FHintedModels.contains(model))
        return;
    // A model joins the list only when its hint was actually shown.
    if (ShowCoachingHint(5, model))
        FHintedModels << model;
}

int TMapPane::GetDirectionSize() const
{
    static const char *const sizes[] = {"acMapImageDirectionSize1", "acMapImageDirectionSize2",
                                        "acMapImageDirectionSize5", "acMapImageDirectionSize10",
                                        "acMapImageDirectionSize20", "acMapImageDirectionSizeSizeToMap"};
    for (int code = 0; code < 6; ++code)
        if (Checked(sizes[code]))
            return code;
    // With no size checked, code 1 applies, the one of acMapImageDirectionSize2.
    return 1;
}

void TMapPane::SendMarker(const TMapFileItem &item)
{
    // The caller must have tested FMap and item.Image; neither is tested here.
    TimageData &image = *item.Image;
    double destLat = image.GetLatitude(1), destLng = image.GetLongitude(1);
    FMap->AddMarker(item.MarkerId, Checked("acMapShowDirections"), image.GetLatitude(0), image.GetLongitude(0),
                    image.GetDirection(), image.GetFocalLength35mm(), image.IsPortrait(), destLat, destLng,
                    GetDirectionSize(), Checked("acMapImageDirectionSizeUsePOVIfAvailable"));
    // Sending an id again redraws the marker, but insert then reports false, so OnMapCounter stays
    // equal to the size of FMarkers.
    if (FMarkers.insert(item.MarkerId).second)
        ++OnMapCounter;
}

void TMapPane::ShowFilesOnMap()
{
    // Without a shown and loaded page nothing is sent. OnMapLoaded calls here again after the page
    // has loaded, and ShowAllMarkers 2 keeps the markers off until the user asks for them.
    if (!FMap || !Files || !FMap->IsPageOk() || !IsShown() || Window.Busy.Cancelled ||
        Window.StartupOptions.ShowAllMarkers == 2)
        return;
    const int count = Files->Count();
    // Other work is running, so the request is put off through its action and not lost. EndWork
    // must not be called in this case, as no work was begun.
    if (!Window.BeginWork(count, GetText("Showing Images on Map (press ESC to cancel)..."))) {
        if (QAction *deferred = Action("acTimerShowAllFilesOnMap"))
            Window.Busy.Defer(deferred);
        return;
    }
    bool first = true;
    for (int i = 0; i < count; ++i) {
        // Escape gets through in ProcessMessages at the end of each pass, so this test stops the
        // loop before the next image. EndWork is still due.
        if (Window.Busy.Cancelled) {
            // The markers sent so far stay; the start-up option stays as given.
            Window.EndWork();
            return;
        }
        try {
            const TMapFileItem item = Files->Item(i);
            // An unread image answers no and is queued for reading.
            if (item.Visible && item.Image && !HasMarker(item.MarkerId) && item.Image->HasCoordinates(0)) {
                SendMarker(item);
                // The map is centred once, on the first image sent by this run. Centring on later
                // ones would make the view jump with each marker.
                if (first)
                    FMap->SetCenter(item.Image->GetLatitude(0), item.Image->GetLongitude(0));
                first = false;
                FilesShownOnMap = true;
            }
        } catch (const std::exception &) {
            // One image that cannot be shown does not stop the others.
        }
        // The value counts finished images: index 9 of 10 sets 10, a full bar. Images without a
        // marker count as well.
        if (Window.pbFiles)
            Window.pbFiles->setValue(i + 1);
        ProcessMessages();
    }
    Window.EndWork();
    if (Checked("acMapFileAutoHint") && Files->FocusedIndex() >= 0)
        ShowMarkerInfoWindow(Files->FocusedIndex(), false, NoCoordinate, NoCoordinate);
    // Reached only after a complete run, so a cancelled one keeps the start-up option for the next
    // attempt.
    Window.StartupOptions.ClearShowAllMarkers();
}

void TMapPane::HideFilesOnMap()
{
    if (!FMap || !Files)
        return;
    SetWaitCursor(true);
    // Forgets what HideMarker had put aside; otherwise ShowMarker could bring single markers back
    // after the user has hidden the files.
    FHiddenMarkers.clear();
    for (int i = 0, count = Files->Count(); i < count; ++i) {
        const TMapFileItem item = Files->Item(i);
        if (!item.Visible || !item.Image || !HasMarker(item.MarkerId))
            continue;
        // A marker sent without a position leaves the page.
        RemoveMarker(item.MarkerId);
    }
    SetWaitCursor(false);
}

void TMapPane::ShowSelectionOnMap(bool zoom)
{
    std::vector<int> selected;
    if (!FMap || !Files || !Files->ReadSelectedFilesData(selected))
        return;
    std::vector<int> markers;
    for (int index : selected) {
        const TMapFileItem item = Files->Item(index);
        if (!item.Image || !item.Image->HasCoordinates(0))
            continue;
        // Selected images that are not on the map yet are sent first, so that the selection has
        // markers to refer to.
        if (!HasMarker(item.MarkerId))
            SendMarker(item);
        markers.push_back(item.MarkerId);
    }
    // Selected markers show as selected, zoomed to or not.
    FMap->SetSelection(markers);
    if (zoom)
        FMap->ZoomSelection();
    if (Checked("acMapFileAutoHint") && Files->FocusedIndex() >= 0)
        ShowMarkerInfoWindow(Files->FocusedIndex(), false, NoCoordinate, NoCoordinate);
}

void TMapPane::UpdateFocusMarker(bool center, bool directionOnly)
{
    const bool withDirection = Checked("acMapShowFocusedDirection");
    // A direction-only update, as after OnMapChanged, has nothing to do while the direction is not
    // shown.
    if ((directionOnly && !withDirection) || !FMap || !IsShown() || !Files)
        return;
    const int focused = Files->FocusedIndex();
    // With no focused file an empty item takes its place and the code runs through to the last
    // call below.
    const TMapFileItem item = focused >= 0 ? Files->Item(focused) : TMapFileItem();
    if (item.Image && !item.Image->IsRead()) {
        // Direction-only updates come with changes of the map view, so they do not read a file
        // from disk.
        if (directionOnly)
            return;
        // The focus marker must not wait for the reading queue.
        item.Image->Refresh(false);
    }
    if (item.Image && item.Image->HasCoordinates(0)) {
        TimageData &image = *item.Image;
        // Without a direction to show, the plain marker needs nothing but the position.
        if (!withDirection) {
            FMap->ShowPlainFocusMarker(item.MarkerId, center, image.GetLatitude(0), image.GetLongitude(0));
            return;
        }
        FMap->ShowFocusMarker(item.MarkerId, center, image.GetLatitude(0), image.GetLongitude(0),
                              image.GetDirection(), image.GetFocalLength35mm(), image.IsPortrait(),
                              image.GetLatitude(1), image.GetLongitude(1), directionOnly);
        if (!directionOnly && image.HasDirection())
            CheckCropFactorHint(image);
        return;
    }
    // No focused image, or one without a position: id -1 with no coordinates goes out, so the
    // marker of the earlier image does not stay. A direction-only update leaves it alone.
    if (!directionOnly)
        FMap->ShowFocusMarker(-1, false, NoCoordinate, NoCoordinate, NoDirection, 0, false, NoCoordinate,
                              NoCoordinate, false);
}

void TMapPane::ShowSelectedMarkers()
{
    if (!FMap || !Files || !FMap->IsPageOk() || !IsShown())
        return;
    std::vector<int> markers;
    for (int i = 0, count = Files->Count(); i < count; ++i) {
        const TMapFileItem item = Files->Item(i);
        if (item.Selected && item.Visible && item.Image && HasMarker(item.MarkerId))
            markers.push_back(item.MarkerId);
    }
    // An empty list is sent as well, so that markers do not stay selected after the files no
    // longer are.
    FMap->SetSelection(markers);
}

void TMapPane::RedrawMarker(int itemIndex)
{
    if (!FMap || !Files || itemIndex < 0)
        return;
    const TMapFileItem item = Files->Item(itemIndex);
    // Redraws only what is on the map already; an image without a marker does not get one here.
    if (item.Image && HasMarker(item.MarkerId))
        SendMarker(item);
}

void TMapPane::RemoveMarker(int markerId)
{
    // Done before the test below, so a marker hidden by HideMarker, which is no longer in
    // FMarkers, is also kept from coming back.
    FHiddenMarkers.erase(markerId);
    if (!FMap || !HasMarker(markerId))
        return;
    // AddMarker with an existing id and NoCoordinate takes the marker off the page.
    FMap->AddMarker(markerId, false, NoCoordinate, NoCoordinate, NoDirection, 0, false, NoCoordinate, NoCoordinate,
                    GetDirectionSize(), false);
    FMarkers.erase(markerId);
    --OnMapCounter;
}

void TMapPane::ForgetMarker(int markerId)
{
    FHiddenMarkers.erase(markerId);
    if (!FMap || !HasMarker(markerId))
        return;
    // Same bookkeeping as in RemoveMarker, but the bridge is left to take the marker off the page
    // later. The id leaves FMarkers at once.
    FMap->RemoveMarkerLater(markerId);
    FMarkers.erase(markerId);
    --OnMapCounter;
}

void TMapPane::HideMarker(int markerId)
{
    if (!HasMarker(markerId))
        return;
    // RemoveMarker erases the id from FHiddenMarkers, so it must be inserted afterwards; the other
    // way round ShowMarker would not find it.
    RemoveMarker(markerId);
    FHiddenMarkers.insert(markerId);
}

void TMapPane::ShowMarker(int itemIndex)
{
    if (!FMap || !Files || itemIndex < 0)
        return;
    const TMapFileItem item = Files->Item(itemIndex);
    // erase returns 1 only for an id that HideMarker had noted, so an image that was not on the
    // map before is not added. The note is used up even if the image has lost its position.
    if (FHiddenMarkers.erase(item.MarkerId) && item.Image && item.Image->HasCoordinates(0))
        SendMarker(item);
}

int TMapPane::FindItemByMarkerId(int markerId) const
{
    if (!Files)
        return -1;
    // Marker ids are not list indexes, so the list is searched. A page may report an id whose file
    // has gone; callers have to expect -1.
    for (int i = 0, count = Files->Count(); i < count; ++i)
        if (Files->Item(i).MarkerId == markerId)
            return i;
    return -1;
}

int TMapPane::GetSelectedFileCount() const
{
    int count = 0;
    if (Files)
        for (int i = 0, n = Files->Count(); i < n; ++i) {
            const TMapFileItem item = Files->Item(i);
            count += item.Selected && item.Image ? 1 : 0;
        }
    return count;
}

void TMapPane::SelectImagesNearPosition(double radius, double latitude, double longitude)
{
    // The values can come from the page. isfinite refuses NaN, which would pass the test for a
    // negative radius.
    if (!Files || !std::isfinite(radius) || radius < 0 || !IsPositionSet(latitude, longitude))
        return;
    // Unread images have no coordinates to compare, so reading comes first; otherwise images
    // nearby would be missed.
    Files->ReadAllFilesData();
    Files->ClearSelection();
    for (int i = 0, count = Files->Count(); i < count; ++i) {
        const TMapFileItem item = Files->Item(i);
        if (!item.Image || !item.Image->HasCoordinates(0))
            continue;
        const double distance =
            GetDistanceInMeters(true, latitude, longitude, item.Image->GetLatitude(0), item.Image->GetLongitude(0));
        // A tenth of a metre is added so that rounding does not drop images on the edge: with
        // radius 50 a distance of 50.05 is selected and 50.2 is not.
        if (distance < radius + 0.1)
            Files->SetSelected(i, true);
    }
    Files->UpdateStatusText();
}

void TMapPane::OnMapSelectNearbyImages(int markerId, int radius)
{
    if (!FMap)
        return;
    // Ids below 1 mean the position marker and not an image, so its own position is the centre.
    if (markerId < 1) {
        if (IsPositionSet(FMap->GetMarkerLatitude(), FMap->GetMarkerLongitude()))
            SelectImagesNearPosition(radius, FMap->GetMarkerLatitude(), FMap->GetMarkerLongitude());
        return;
    }
    const int index = FindItemByMarkerId(markerId);
    if (index < 0)
        return;
    const TMapFileItem item = Files->Item(index);
    if (item.Image && item.Image->HasCoordinates(0))
        SelectImagesNearPosition(radius, item.Image->GetLatitude(0), item.Image->GetLongitude(0));
}

void TMapPane::OnMapCopyData(int markerId, int mode)
{
    const int index = FindItemByMarkerId(markerId);
    if (index < 0)
        return;
    const TMapFileItem item = Files->Item(index);
    if (!item.Image)
        return;
    // Mode 1 copies the image's data to DataClipboard, made on first use. With other values the
    // image is the source, and its data goes to Files for pasting.
    if (mode == 1) {
        if (!DataClipboard)
            DataClipboard = std::make_unique<TimageData>();
        DataClipboard->Assign(*item.Image, true);
    } else {
        Files->PasteImageData(*item.Image);
    }
}

bool TMapPane::OnMapShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    const QKeySequence shortcut(QKeyCombination(modifiers, Qt::Key(key)));
    // Only real keys of the view come here, so no page script fires an action.
    for (QAction *action : Window.actions()) {
        if (action->shortcut().isEmpty() || action->shortcut() != shortcut)
            continue;
        // A disabled or hidden action does not use up the key; the search goes on to the next one
        // with the same shortcut.
        if (!action->isEnabled() || !action->isVisible())
            continue;
        // The action is posted and not triggered, as this runs inside a callback of the bridge and
        // a handler may work on the map.
        if (Window.Busy.PostAction)
            Window.Busy.PostAction(action);
        return true;
    }
    return false;
}

void TMapPane::OnMapMouseOver()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !FMap)
        return;
    // The file list is either of its two views; the tracks tree is itself.
    const QWidget *files = Window.findChild<QWidget *>(QStringLiteral("lvFiles"));
    // The focus sits on the view inside lvFiles or on lvFiles itself, so both are tested. From
    // other controls, such as a text box, the focus is not taken away.
    const bool inFiles = files && (focus == files || files->isAncestorOf(focus));
    if (!inFiles && focus->objectName() != QLatin1String("tvTracks"))
        return;
    FFocusBeforeMap = focus;
    // The browser takes the keys so that the wheel zooms the page.
    if (MapBrowser)
        MapBrowser->setFocus();
}

void TMapPane::OnMapMouseOut()
{
    // The remembered control may be hidden by now, for example after a switch between list and
    // thumbnails; then it is passed over.
    if (FFocusBeforeMap && FFocusBeforeMap->isEnabled() && FFocusBeforeMap->isVisible()) {
        FFocusBeforeMap->setFocus();
        return;
    }
    // Null means that the map took no focus or that the control has been deleted; the focus then
    // stays where it is.
    if (FFocusBeforeMap.isNull())
        return;
    // The file list's view in use takes it.
    if (auto *list = Window.findChild<QStackedWidget *>(QStringLiteral("lvFiles"))) {
        if (QWidget *view = list->currentWidget())
            view->setFocus();
        else
            list->setFocus();
    }
}

void TMapPane::ShowMarkerInfoWindow(int itemIndex, bool mapPosition, double latitude, double longitude)
{
    if (!FMap)
        return;
    const TMapFileItem item = Files && itemIndex >= 0 ? Files->Item(itemIndex) : TMapFileItem();
    const bool fileItem = itemIndex >= 0 && item.Image;
    // A hint needs either a file with an image, or index -1 with a place on the map. Anything
    // else, such as index -1 without a place or a file without an image, hides the hint.
    if (!fileItem && !(itemIndex < 0 && mapPosition)) {
        FMap->HideMarkerHint();
        return;
    }
    TMarkerInfoInput in;
    in.Imperial = Imperial();
    in.Latitude = latitude;
    in.Longitude = longitude;
    if (Files) {
        const int focused = Files->FocusedIndex();
        in.AnyItemFocused = focused >= 0;
        // The counts cover the whole list, not just the item of the hint, and are taken for a hint
        // on a bare map position too.
        for (int i = 0, count = Files->Count(); i < count; ++i) {
            const TMapFileItem other = Files->Item(i);
            in.SelectedCount += other.Selected ? 1 : 0;
            in.VisibleGeotaggedCount += other.Visible && other.Image && other.Image->HasCoordinates(0) ? 1 : 0;
        }
        if (fileItem) {
            in.HasItem = true;
            in.MarkerId = item.MarkerId;
            in.DisplayName = item.DisplayName;
            in.Rows = Files->MapHintRows(itemIndex);
            in.IsFocusedItem = focused == itemIndex;
            in.HasDirection = IsDirectionSet(item.Image->GetDirection());
        }
    }
    const QString html = BuildMarkerInfoHtml(in);
    if (html.isEmpty())
        return;
    // A given position anchors the hint to that place, otherwise it hangs on the marker. Calls for
    // a file pass NoCoordinate and so reach the second branch.
    if (IsPositionSet(latitude, longitude))
        FMap->ShowMapHint(latitude, longitude, html);
    else
        FMap->ShowMarkerHint(in.MarkerId, html);
}

void TMapPane::ShowMapErrors()
{
    if (!FMap)
        return;
    TfrmMapErrors dialog(&Window);
    dialog.SetErrors(FMap->GetScriptErrors());
    Window.ShowModal(dialog);
}

// --- Position marker --------------------------------------------------------------------------

void TMapPane::OnMapDragMarkerMoved(bool fromPage)
{
    if (!FMap)
        return;
    const double lat = FMap->GetMarkerLatitude(), lng = FMap->GetMarkerLongitude();
    if (IsPositionSet(lat, lng)) {
        edMapCoordinatesInput->setText(
            FormatCoordinatesInput(lat, lng, platform::userFormatSettings().decimalSeparator));
        const bool seconds = !Settings || Settings->DisplaySexagesimalSeconds;
        edMapCoordinatesDegrees->setText(platform::fromAnsi(FormatLatitude(LanguageCode(), seconds, lat)) +
                                         QStringLiteral(" ") +
                                         platform::fromAnsi(FormatLongitude(LanguageCode(), seconds, lng)));
        // A position longer than its box shows from its start.
        for (QLineEdit *edit : {edMapCoordinatesInput, edMapCoordinatesDegrees})
            if (!edit->hasFocus())
                edit->setCursorPosition(0);
        if (Settings) {
            // Steps of Back and Forward end here too, once the bridge reports the new position.
            Settings->LocationHistory.Add(lat, lng);
            Window.PostActionStates();
        }
        if (QAction *a = Action("acMapShowDragMarker"))
            a->setChecked(true);
    } else {
        edMapCoordinatesInput->clear();
        edMapCoordinatesDegrees->clear();
        if (QAction *a = Action("acMapShowDragMarker"))
            a->setChecked(false);
    }
    SyncFavoritesCombo();
    // The marker no longer stands at the image it was set from, so the link to that image ends.
    if (PositionMarkerImage &&
        !IsSamePosition(PositionMarkerImage->GetLatitude(0), lat, PositionMarkerImage->GetLongitude(0), lng))
        PositionMarkerImage = nullptr;
    UpdateMapInfoLine(true, fromPage);
    // A move while a search is pending counts as its success, and only then does the text enter
    // the search history.
    if (MapSearchPending) {
        // Taken before clear() below, which empties the box along with its list.
        const QString text = edMapSearch->currentText().trimmed();
        if (!text.isEmpty()) {
            QStringList history;
            for (int i = 0; i < edMapSearch->count(); ++i)
                history << edMapSearch->itemText(i);
            AddToHistoryListW(history, text, 50);
            edMapSearch->clear();
            edMapSearch->addItems(history);
            edMapSearch->setCurrentIndex(0);
        }
        // Also makes OnMapSearchFailed ignore a failure that is reported after the marker has
        // moved.
        MapSearchPending = false;
    }
}

void TMapPane::FillFavoritesCombo()
{
    coMapFavorites->clear();
    if (!Settings)
        return;
    const TLocationFavorites &favorites = *Settings->LocationFavorites;
    // The list is kept sorted by name.
    for (int i = 0; i < favorites.GetCount(); ++i)
        coMapFavorites->addItem(favorites.GetFavorite(i)->Name, favorites.GetFavorite(i)->GetId());
    SyncFavoritesCombo();
}

void TMapPane::SyncFavoritesCombo()
{
    if (FMap && Settings) {
        const double lat = FMap->GetMarkerLatitude(), lng = FMap->GetMarkerLongitude();
        for (int i = 0; i < coMapFavorites->count(); ++i) {
            const TLocationFavorite *f = Settings->LocationFavorites->FindById(coMapFavorites->itemData(i).toInt());
            // Coordinates are compared with a tolerance, as they may come back from the page
            // slightly rounded. 1e-8 degrees of latitude is about one millimetre on the ground.
            if (f && std::abs(f->Latitude - lat) <= 1e-8 && std::abs(f->Longitude - lng) <= 1e-8) {
                coMapFavorites->setCurrentIndex(i);
                return;
            }
        }
    }
    // No favourite lies at the marker, so the box must not go on naming the last one.
    coMapFavorites->setCurrentIndex(-1);
}

void TMapPane::CoordinatesEntered()
{
    if (!FMap)
        return;
    double lat = 0, lng = 0;
    // A refused text leaves the marker where it is, on the page and here.
    switch (ReadCoordinatesInput(edMapCoordinatesInput->text(), LanguageCode(), lat, lng)) {
    case TCoordinatesInput::Position:
        FMap->SetDragMarkerToPosition(true, true, lat, lng);
        return;
    case TCoordinatesInput::OutOfRange:
        ShowMessageDialog(&Window, CoordinatesRangeMessage(), mtError, mbOK);
        return;
    case TCoordinatesInput::WrongFormat:
        ShowMessageDialog(&Window, CoordinatesFormatMessage(platform::userFormatSettings().decimalSeparator),
                          mtError, mbOK);
        return;
    }
}

void TMapPane::SearchPlace()
{
    const QString text = edMapSearch->currentText().trimmed();
    if (!FMap || text.isEmpty())
        return;
    // Set before the request, so that an answer finds it in place however early it comes.
    MapSearchPending = true;
    // The bridge hands the text to the page as a string literal.
    FMap->SetDragMarkerToLocation(text, true);
}

void TMapPane::OnMapSearchFailed()
{
    // Without a pending search the report is out of date and the user sees no message.
    if (!MapSearchPending)
        return;
    MapSearchPending = false;
    ShowMessageDialog(&Window, SearchFailedText(edMapSearch->currentText().trimmed()), mtInformation, mbOK);
}

QString TMapPane::SearchFailedText(const QString &place)
{
    return platform::DelphiFormat(
        GetText("The place \"%s\" could not be looked up: the place search on the internet cannot be reached."
                "\r\n\r\nCheck the internet connection and the proxy in the options, then search again. "
                "Coordinates such as \"47.37, 8.54\" are found without it."),
        {place});
}

void TMapPane::FillCircleMenu(QMenu *menu)
{
    // The menu is built anew each time it opens, so units, limit and check mark are current.
    // clear() deletes the actions the menu owns; the shared ones added below belong elsewhere and
    // survive.
    menu->clear();
    if (QAction *show = Action("acMapShowFavorites")) {
        menu->addAction(show);
        menu->addSeparator();
    }
    QAction *label = menu->addAction(GetUiText(1018) + QLatin1Char(':'));
    // Two menus are filled by this method, and the name tells their labels apart.
    label->setObjectName(menu == subMapShowFavorites2 ? QStringLiteral("lblShowFavoritesAutoCirclesMaxRadius2")
                                                      : QStringLiteral("lblShowFavoritesAutoCirclesMaxRadius1"));
    label->setEnabled(false);
    const int stored = Settings ? Settings->ShowFavoritesAutoCirclesMaxRadius : 1000;
    for (const TCircleMenuItem &item : FavoriteCircleMenuItems(Imperial(), stored)) {
        QAction *action = menu->addAction(item.Caption);
        action->setCheckable(true);
        action->setChecked(item.Checked);
        // The handler runs long after the loop, so it captures a copy of the number and not the
        // item.
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this, [this, tag] {
            if (Settings)
                Settings->ShowFavoritesAutoCirclesMaxRadius = tag;
            // The limit has changed, so the circles are drawn again; the selected track point
            // stays as it is.
            UpdateMapInfoLine(false, true);
        });
    }
    if (QAction *all = Action("acMapShowAllFavoritesRadius")) {
        menu->addSeparator();
        menu->addAction(all);
    }
}

void TMapPane::UpdateMapInfoLine(bool updateTrackPoint, bool redrawCircles)
{
    if (!FMap || !Settings)
        return;
    SetWaitCursor(true);
    // Old circles go first, even if the marker has no position now, so none are left from its last
    // place.
    if (redrawCircles)
        FMap->RemoveFavoriteCircles();
    const double lat = FMap->GetMarkerLatitude(), lng = FMap->GetMarkerLongitude();
    std::vector<TNearbyFavorite> nearby;
    if (IsPositionSet(lat, lng)) {
        std::vector<TLocationFavorite *> found;
        Settings->LocationFavorites->FindInRadius(found, false, lat, lng);
        // The limit applies to the circles alone. With 1000, a favourite of radius 300 gets a
        // circle, while radius 1500 or 0 gets none; the info line lists them all the same.
        const int limit = Settings->GetAutoCirclesMaxRadius();
        for (TLocationFavorite *f : found) {
            nearby.push_back({f->Name, GetDistanceInMeters(true, f->Latitude, f->Longitude, lat, lng)});
            if (redrawCircles && Checked("acMapShowFavorites") && f->Radius > 0 && f->Radius <= limit)
                FMap->AddFavoriteCircle(f->GetId(), CircleColor(f->AutoAssign), f->Latitude, f->Longitude,
                                        f->Radius);
        }
    }
    TTrackDistance track;
    if (NearestTrackPoint && IsPositionSet(lat, lng)) {
        track = NearestTrackPoint(lat, lng);
        // Selecting a track point can itself move the marker. The flag marks such a move, so the
        // point is not selected again in a circle.
        if (track.Found && updateTrackPoint && !MarkerMovedByTrackPoint && SelectTrackPoint)
            SelectTrackPoint(lat, lng);
    }
    const QString text = FormatMapInfoLine(nearby, track, Imperial());
    // The flag holds for one update only; the next move by the user selects a track point again.
    MarkerMovedByTrackPoint = false;
    lblTrackPointDistanceInfo->SetFullText(text);
    SetWaitCursor(false);
}

void TMapPane::ShowFavoritesOnMap(bool show)
{
    if (!FMap)
        return;
    if (show && Settings) {
        // The list lives only until this method returns, and the bridge gets just a pointer to it.
        std::vector<TGpsTrackItem> points;
        const TLocationFavorites &favorites = *Settings->LocationFavorites;
        for (int i = 0; i < favorites.GetCount(); ++i) {
            const TLocationFavorite *f = favorites.GetFavorite(i);
            points.emplace_back(f->GetId(), f->Latitude, f->Longitude, f->Name);
        }
        FMap->ShowFavorites(&points);
    } else {
        // A null pointer, as opposed to an empty list, asks the bridge to take the favourites off
        // the map.
        FMap->ShowFavorites(nullptr);
    }
    // Circles depend on the acMapShowFavorites check mark, so they are redrawn after showing and
    // after hiding alike.
    UpdateMapInfoLine(false, true);
}
