// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmLodestampMain.h"

#include "foundation/ActionTimer.h"
#include "foundation/Strings.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "mainwindow/StartupRules.h"
#include "mainwindow/ufrmAbout.h"
#include "mainwindow/ufrmLayouts.h"
#include "mainwindow/WindowState.h"
#include "platform/IniFile.h"
#include "settings/ui/MainWindowDocking.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

// The view actions and the panes they show or hide.
const std::pair<const char *, const char *> DockActions[] = {{"acViewDockPreview", "aqdockPreview"},
                                                             {"acViewDockMap", "aqdockMap"},
                                                             {"acViewDockTracks", "aqdockTracks"},
                                                             {"acViewDockMetadata", "aqdockMetadata"}};

} // namespace

const std::vector<TActionDef> &MainActionTable()
{
    static const std::vector<TActionDef> table = {
        {"acCancel", "Cancel", QKeySequence(Qt::Key_Escape)},
        {"acSaveChanges", "Save Changes", ctrl(Qt::Key_S)},
        {"acSettings", "Options...", QKeySequence(Qt::Key_F8)},
        {"acExifTool", "ExifTool Update...", {}},
        {"acApplicationExit", "Exit", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"acRename", "Rename", QKeySequence(Qt::Key_F2)},
        {"acFilesRename", "Rename Files...", {}},
        {"acFilesUploadMavelo", "Upload to Mavelo...", {}},
        {"acFilesUploadWuro", "Upload to wuro...", {}},
        {"acFilesFlatMode", "Show Subfolders", {}, true},
        {"acFilesViewReport", "Details", {}, true},
        {"acFilesViewThumbnails", "Thumbnails", {}, true},
        {"acFilesShowHint", "Show Hints", {}, true},
        {"acFilesFilterEnabled", "Filter Enabled", {}, true},
        {"acMapShowEditPanel", "Show Edit Panel", {}, true},
        {"acMapTypeNormal", "Map", {}, true},
        {"acMapTypeSatellite", "Satellite", {}, true},
        {"acMapTypeHybrid", "Hybrid", {}, true},
        {"acMapTypeTerrain", "Terrain", {}, true},
        {"acMapTypeOsm", "OpenStreetMap", {}, true},
        {"acMapTypeOsmarender", "OpenStreetMap (Osmarender)", {}, true},
        {"acMapFileAutoHint", "Show Hints Automatically", {}, true},
        {"acMapShowFavorites", "Show Favorites", {}, true},
        {"acMapShowCenterCross", "Show Crosshair", {}, true},
        {"acMapShowDragMarker", "Show Position Marker", {}, true},
        {"acMapShowOverviewMap", "Show Overview Map", {}, true},
        {"acMapShowFocusedDirection", "Show Direction of Focused Image", {}, true},
        {"acMapLockDirectionAngle", "Lock Direction Angle", {}, true},
        {"acMapAutoCenterFocused", "Center Focused Image", {}, true},
        {"acWaypointsAutoHint", "Show Waypoint Hints Automatically", {}, true},
        {"acShowTrackPoints", "Show Track Points", {}, true},
        {"acTracksSortByFilename", "Sort by File Name", {}, true},
        {"acTracksSortByDate", "Sort by Date", {}, true},
        {"acViewDockPreview", "Preview", {}, true},
        {"acViewDockMap", "Map", {}, true},
        {"acViewDockTracks", "Tracks", {}, true},
        {"acViewDockMetadata", "Metadata", {}, true},
        {"acViewDefaultLayout", "<Default Layout>", {}},
        {"acViewAddLayout", "Add Layout...", {}},
        {"acViewEditLayouts", "Edit Layouts...", {}},
        {"acAbout", "About Lodestamp...", {}},
        {"acTest", "Test", {}, true},
        {"acCreateError", "Create Error", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12)},
        {"acResizeToScreenshot", "Resize to Screenshot", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F9)},
        {"acTimerAfterStart", "", {}},
        {"acTimerProcessStartupOptions", "", {}},
        {"acTimerAfterFilesRebuild", "", {}},
        {"acTimerFilesReadAllData", "", {}},
        {"acTimerShowAllFilesOnMap", "", {}},
        {"acTimerRebuildFlat", "", {}},
        {"acTimerRebuildCollection", "", {}},
        {"acTimerSetSplitters", "", {}},
        {"acTimerChangePath", "", {}},
    };
    return table;
}

QList<QKeySequence> ReservedShortcuts()
{
    QList<QKeySequence> keys{ctrl(Qt::Key_A), ctrl(Qt::Key_C), ctrl(Qt::Key_V), ctrl(Qt::Key_X)};
    for (int k = Qt::Key_2; k <= Qt::Key_9; ++k)
        keys << ctrl(Qt::Key(k));
    keys << QKeySequence(Qt::ALT | Qt::Key_F4) << QKeySequence(Qt::ALT | Qt::Key_F1) << ctrl(Qt::Key_Z)
         << ctrl(Qt::Key_Home) << ctrl(Qt::Key_Left) << ctrl(Qt::Key_Right) << ctrl(Qt::Key_End)
         << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << QKeySequence(Qt::Key_Z);
    for (int k = Qt::Key_0; k <= Qt::Key_5; ++k)
        keys << QKeySequence(Qt::Key(k));
    return keys;
}

QStringList TfrmLodestampMain::FormCreateSteps()
{
    return {"SetWorking", "CreateLogger", "CreateAltFix", "RemoveUtf7CodePage", "CreateRefreshThread",
            "SetTitles", "BindModalEvents", "CreateLists", "CreateActionTimerAndHistory", "CreateSettings",
            "NameToolbarGroups", "InitCoachingHints", "ReserveShortcuts", "EnablePlacement",
            "StoreDefaultLayout", "CreateFolderPopup", "LoadSettings", "EditionBranding", "RegisterRawDecoder",
            "CreateImageView", "MapStartPosition", "CreateMap", "CreateTracks", "CreateLogs", "CreateExifTool",
            "CheckImageInfoActions", "ApplySettings", "LoadMapPage", "UpdateTrackActionStates",
            "PostAfterStart", "ClearWorking"};
}

QStringList TfrmLodestampMain::ApplySettingsSteps()
{
    return {"RestoreLayout", "Language", "WebAccess", "TimeZonesAndLocationCache", "GpsBabel", "Skin",
            "ExifToolProxy", "LanguageTexts", "MapActions", "ViewMode", "TracksActions", "FavoritesBox",
            "MapSearchHistory", "ThumbnailSize", "Preview", "TracksZoom", "TrackDisplayOptions",
            "ImageInfoActions", "TrackPointList", "IptcCodePage", "MapProxy", "FilterActions",
            "TemplateMenus"};
}

QStringList TfrmLodestampMain::FormDestroySteps()
{
    return {"StopRefreshThread", "StopChangeNotification", "FreeDeferredActions", "StoreWindowState",
            "SaveSettings", "FreeActionTimer", "FreeChangesHistory", "FreeTracks", "FreeTrackCache",
            "FreeMap", "FreeLogs", "FreeLists", "SavePlacement", "FreeSettings", "FreeLogger"};
}

TfrmLodestampMain::TfrmLodestampMain(std::shared_ptr<TShellServices> services, QWidget *parent)
    : QMainWindow(parent), FServices(services ? std::move(services) : std::make_shared<TShellServices>())
{
    setObjectName(QStringLiteral("frmLodestampMain"));
    setWindowTitle(BaseCaption);
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    FActionTimer = new TActionTimer(this);
    FDocking = std::make_unique<TMainWindowDocking>(*this);
    CreateActions();
    CreatePanes();
    CreateMenus();
    CreateTimers();
    InstallFilePane();
    InstallMapPane();
    InstallTracksPane();
    InstallMetadataPane();
    InstallEditCommands();

    Busy.SetWaitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    Busy.UpdateActionStates = [this] { UpdateActionStates(); };
    Busy.SetTitle = [this](const QString &title) { setWindowTitle(title == Busy.BaseTitle ? BaseCaption : title); };
    Busy.ShowProgress = [this](bool shown, int max, const QString &format) {
        lblFilesStatus->setVisible(!shown);
        pbFiles->setVisible(shown);
        pbFiles->setMaximum(max);
        pbFiles->setValue(0);
        if (shown)
            pbFiles->setFormat(format);
    };
    Busy.PostAction = [this](QObject *action) {
        if (auto *a = qobject_cast<QAction *>(action))
            FActionTimer->AddAction(a);
    };
    connect(pbFiles, &QProgressBar::valueChanged, this, [this](int value) { Busy.SetPosition(value); });
    FormCreate();
}

TfrmLodestampMain::~TfrmLodestampMain()
{
    FormDestroy();
}

void TfrmLodestampMain::RunSteps(const QStringList &steps)
{
    for (const QString &step : steps) {
        const QByteArray name = step.toLatin1();
        if (step == QLatin1String("ReserveShortcuts")) {
            // The generated layout keys and the editing keys stay the window's own.
        } else if (step == QLatin1String("StoreDefaultLayout")) {
            Pane(QStringLiteral("aqdockTracks"))->hide();
            Pane(QStringLiteral("aqdockMetadata"))->hide();
            resizeDocks({Pane(QStringLiteral("aqdockPreview"))}, {380}, Qt::Horizontal);
            resizeDocks({Pane(QStringLiteral("aqdockPreview")), Pane(QStringLiteral("aqdockMap"))}, {300, 420},
                        Qt::Vertical);
            Layouts.StoreDefaultLayout(*FDocking);
        } else if (step == QLatin1String("EditionBranding")) {
            Action(QStringLiteral("acFilesUploadMavelo"))->setVisible(false);
            Action(QStringLiteral("acTest"))->setVisible(false);
            setWindowTitle(BaseCaption);
        } else if (step == QLatin1String("ApplySettings")) {
            FServices->Step(name.constData());
            ApplySettings();
            continue;
        } else if (step == QLatin1String("RestoreLayout")) {
            RebuildLayoutActions();
            // Bytes the window refuses, or a files pane that cannot be
            // placed, give the designed layout.
            if (Layouts.CurrentData.isEmpty() || !FDocking->LoadLayoutData(Layouts.CurrentData))
                ApplyDefaultLayout();
            else
                SetMapEditPanel(Layouts.CurrentEditPanel);
        } else if (step == QLatin1String("LoadMapPage")) {
            if (FServices->MapExists() && Pane(QStringLiteral("aqdockMap"))->isVisible())
                FMapPageRequested = true;
        } else if (step == QLatin1String("PostAfterStart")) {
            FActionTimer->AddAction(Action(QStringLiteral("acTimerAfterStart")));
        } else if (step == QLatin1String("StoreWindowState")) {
        } else if (step == QLatin1String("SavePlacement")) {
            SavePlacement();
        } else if (step == QLatin1String("FreeActionTimer")) {
            delete FActionTimer;
            FActionTimer = nullptr;
        }
        FServices->Step(name.constData());
    }
}

void TfrmLodestampMain::FormCreate()
{
    Busy.Working = true;
    try {
        RunSteps(FormCreateSteps());
    } catch (...) {
        Busy.Working = false;
        UpdateActionStates();
        throw;
    }
    Busy.Working = false;
    UpdateActionStates();
}

void TfrmLodestampMain::ApplySettings()
{
    RunSteps(ApplySettingsSteps());
}

void TfrmLodestampMain::FormDestroy()
{
    Busy.DeferredActions.clear();
    RunSteps(FormDestroySteps());
}

void TfrmLodestampMain::CreateActions()
{
    for (const TActionDef &def : MainActionTable()) {
        auto *action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(QLatin1String(def.Name));
        action->setShortcut(def.Shortcut);
        action->setCheckable(def.Checkable);
        addAction(action);
        FActions[action->objectName()] = action;
    }
    connect(Action("acCancel"), &QAction::triggered, this, [this] { Busy.Cancel(); });
    connect(Action("acApplicationExit"), &QAction::triggered, this, &QWidget::close);
    connect(Action("acAbout"), &QAction::triggered, this, [this] {
        TfrmAbout about(this);
        ShowModal(about);
    });
    connect(Action("acViewAddLayout"), &QAction::triggered, this, [this] {
        TfrmLayoutsAdd dialog(this, Layouts);
        if (ShowModal(dialog) != 1)
            return;
        Layouts.SaveLayout(*FDocking, dialog.GetLayoutName(), IsMapEditPanelShown());
        RebuildLayoutActions();
    });
    connect(Action("acViewEditLayouts"), &QAction::triggered, this, [this] {
        TfrmLayoutsEdit dialog(this, Layouts);
        if (ShowModal(dialog) == 1)
            RebuildLayoutActions();
    });
    connect(Action("acViewDefaultLayout"), &QAction::triggered, this, &TfrmLodestampMain::ApplyDefaultLayout);
    connect(Action("acMapShowEditPanel"), &QAction::triggered, this, [this](bool on) { SetMapEditPanel(on); });
    connect(Action("acTimerProcessStartupOptions"), &QAction::triggered, this, [this] {
        const TStartupOptionsPlan plan = PlanStartupOptions(StartupOptions, Busy.Working, ModalDialogOpen,
                                                             ListedFolder);
        if (plan.Skip)
            return;
        if (!plan.BrowseTo.isEmpty()) {
            ListedFolder = plan.BrowseTo;
            return;
        }
        StartupOptions.ClearDirectory();
    });
    connect(Action("acTimerAfterStart"), &QAction::triggered, this, [this] {
        // The folder choice and the file list's activation join here with the file pane.
        if (const QString unknown = UnknownParametersText(StartupOptions); !unknown.isEmpty())
            ShowMessageDialog(this, unknown, mtWarning, mbOK);
        Starting = false;
        FActionTimer->AddAction(Action(QStringLiteral("acTimerProcessStartupOptions")));
    });
}

void TfrmLodestampMain::CreatePanes()
{
    auto *files = new QWidget(this);
    files->setObjectName(QStringLiteral("aqdockFiles"));
    auto *layout = new QVBoxLayout(files);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new QListView(files);
    list->setObjectName(QStringLiteral("lvFiles"));
    layout->addWidget(list);
    auto *status = new QStatusBar(files);
    status->setObjectName(QStringLiteral("sbFiles"));
    status->setSizeGripEnabled(false);
    lblFilesStatus = new QLabel(status);
    lblFilesStatus->setObjectName(QStringLiteral("lblFilesStatus"));
    pbFiles = new QProgressBar(status);
    pbFiles->setObjectName(QStringLiteral("pbFiles"));
    QFont bold = pbFiles->font();
    bold.setBold(true);
    pbFiles->setFont(bold);
    pbFiles->setFormat(QStringLiteral("0%"));
    pbFiles->hide();
    status->addWidget(lblFilesStatus, 1);
    status->addWidget(pbFiles, 1);
    layout->addWidget(status);
    // The file list is the centre, so no pane can become a tab inside it.
    setCentralWidget(files);

    struct PaneDef {
        const char *Name;
        quint16 CaptionId;
        Qt::DockWidgetArea Area;
    };
    static const PaneDef panes[] = {{"aqdockPreview", 1183, Qt::RightDockWidgetArea},
                                    {"aqdockMap", 1184, Qt::RightDockWidgetArea},
                                    {"aqdockTracks", 1185, Qt::LeftDockWidgetArea},
                                    {"aqdockMetadata", 1186, Qt::LeftDockWidgetArea}};
    for (const PaneDef &def : panes) {
        auto *dock = new QDockWidget(GetUiText(def.CaptionId), this);
        dock->setObjectName(QLatin1String(def.Name));
        auto *content = new QWidget(dock);
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(2, 2, 2, 2);
        if (QLatin1String(def.Name) == QLatin1String("aqdockMap")) {
            pnlMapInfo = new QWidget(content);
            pnlMapInfo->setObjectName(QStringLiteral("pnlMapInfo"));
            auto *infoLayout = new QVBoxLayout(pnlMapInfo);
            infoLayout->addWidget(new QLabel(QStringLiteral("Position:"), pnlMapInfo));
            auto *map = new QWidget(content);
            map->setObjectName(QStringLiteral("pnlMap"));
            contentLayout->addWidget(map, 1);
            contentLayout->addWidget(pnlMapInfo);
        } else {
            contentLayout->addStretch();
        }
        dock->setWidget(content);
        addDockWidget(def.Area, dock);
        FPanes[dock->objectName()] = dock;
        dock->installEventFilter(this);
    }
}

void TfrmLodestampMain::CreateMenus()
{
    FViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    FViewMenu->setObjectName(QStringLiteral("mnuViewPopup"));
    for (const char *name : {"acViewDockPreview", "acViewDockMap", "acViewDockTracks", "acViewDockMetadata"})
        FViewMenu->addAction(Action(QLatin1String(name)));
    FViewMenu->addSeparator();
    FViewMenu->addAction(Action("acViewAddLayout"));
    FViewMenu->addAction(Action("acViewEditLayouts"));
    FViewMenu->addSeparator();
    FViewMenu->addAction(Action("acViewDefaultLayout"));
    FViewMenuLayoutsStart = Action("acViewDefaultLayout");
    connect(FViewMenu, &QMenu::aboutToShow, this, &TfrmLodestampMain::ViewMenuAboutToShow);
    for (const auto &[action, pane] : DockActions) {
        QDockWidget *dock = Pane(QLatin1String(pane));
        connect(Action(QLatin1String(action)), &QAction::triggered, this,
                [dock] { dock->setVisible(!dock->isVisible()); });
    }
}

void TfrmLodestampMain::CreateTimers()
{
    struct TimerDef {
        const char *Name;
        int Interval;
        bool Repeats;
    };
    static const TimerDef timers[] = {{"timSelection", 50, false},        {"timScroll", 100, false},
                                      {"timRefreshControls", 1, false},   {"timSearchInfo", 500, true},
                                      {"timRemovableDiskAdded", 1000, false}, {"timStopRatingAssignment", 200, false}};
    for (const TimerDef &def : timers) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(def.Name));
        timer->setInterval(def.Interval);
        timer->setSingleShot(!def.Repeats);
        Timers[timer->objectName()] = timer;
    }
}

QAction *TfrmLodestampMain::Action(const QString &name) const
{
    const auto it = FActions.find(name);
    return it == FActions.end() ? nullptr : it->second;
}

QAction *TfrmLodestampMain::EnsureAction(const QString &name, const QString &caption, const QKeySequence &shortcut,
                                         bool checkable)
{
    if (QAction *existing = Action(name))
        return existing;
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setCheckable(checkable);
    addAction(action);
    FActions[name] = action;
    return action;
}

QDockWidget *TfrmLodestampMain::Pane(const QString &name) const
{
    const auto it = FPanes.find(name);
    return it == FPanes.end() ? nullptr : it->second;
}

void TfrmLodestampMain::UpdateActionStates()
{
    for (const auto &[name, action] : FActions)
        if (name != QLatin1String("acCancel") && name != QLatin1String("acApplicationExit"))
            action->setEnabled(!Busy.Working);
}

void TfrmLodestampMain::RebuildLayoutActions()
{
    qDeleteAll(FLayoutActions);
    FLayoutActions.clear();
    for (int i = 0; i < Layouts.GetCount(); ++i) {
        auto *action = new QAction(Layouts.GetName(i), this);
        action->setObjectName(QStringLiteral("acLayout%1").arg(i));
        action->setData(i);
        if (i < 8)
            action->setShortcut(ctrl(Qt::Key(Qt::Key_2 + i)));
        connect(action, &QAction::triggered, this, [this, i] {
            bool editPanel = true;
            Layouts.ApplyLayout(*FDocking, Layouts.GetName(i), editPanel);
            SetMapEditPanel(editPanel);
        });
        addAction(action);
        FLayoutActions << action;
    }
}

void TfrmLodestampMain::SetMapEditPanel(bool value)
{
    Action("acMapShowEditPanel")->setChecked(value);
    pnlMapInfo->setVisible(value);
}

bool TfrmLodestampMain::IsMapEditPanelShown() const
{
    return Action("acMapShowEditPanel")->isChecked();
}

void TfrmLodestampMain::ApplyDefaultLayout()
{
    bool editPanel = true;
    Layouts.ApplyDefaultLayout(*FDocking, editPanel);
    SetMapEditPanel(editPanel);
}

void TfrmLodestampMain::ViewMenuAboutToShow()
{
    for (const auto &[action, pane] : DockActions)
        Action(QLatin1String(action))->setChecked(Pane(QLatin1String(pane))->isVisible());
    // Everything after the default layout's item goes, from the end back.
    QList<QAction *> items = FViewMenu->actions();
    for (qsizetype i = items.size() - 1; i >= 0 && items[i] != FViewMenuLayoutsStart; --i)
        FViewMenu->removeAction(items[i]);
    for (QAction *action : std::as_const(FLayoutActions))
        FViewMenu->addAction(action);
}

void TfrmLodestampMain::ReceiveForwardedCommandLine(const QByteArray &text)
{
    if (FClosing)
        return;
    try {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        StartupOptions.Parse(text);
        FActionTimer->AddAction(Action(QStringLiteral("acTimerProcessStartupOptions")));
    } catch (...) {
        // The sender is never told; a text that cannot be used is dropped.
    }
}

void TfrmLodestampMain::closeEvent(QCloseEvent *event)
{
    Busy.Cancelled = true;
    CloseAfterSave = true;
    bool canClose = true;
    if (FServices->HasChangedImages()) {
        switch (ShowMessageDialog(this, GetUiText(25), mtConfirmation, mbYesNoCancel)) {
        case mrNo:
            break;
        case mrYes:
            FActionTimer->AddAction(Action(QStringLiteral("acSaveChanges")));
            canClose = false;
            break;
        default:
            CloseAfterSave = false;
            canClose = false;
            break;
        }
    }
    if (!canClose) {
        event->ignore();
        return;
    }
    // FormClose: the arrangement in force comes back at the next start.
    Layouts.StoreCurrentLayout(*FDocking, IsMapEditPanelShown());
    FClosing = true;
    event->accept();
}

std::function<int(QDialog &)> TfrmLodestampMain::DialogRunner;

int TfrmLodestampMain::ShowModal(QDialog &dialog)
{
    const bool wasOpen = std::exchange(ModalDialogOpen, true);
    const int result = DialogRunner ? DialogRunner(dialog) : dialog.exec();
    ModalDialogOpen = wasOpen;
    return result;
}

void TfrmLodestampMain::SaveFinished(bool clean)
{
    const bool closeNow = CloseAfterSave && clean;
    CloseAfterSave = false;
    if (closeNow)
        close();
}

bool TfrmLodestampMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *dock = qobject_cast<QDockWidget *>(watched))
            OnPaneShown(dock);
    return QMainWindow::eventFilter(watched, event);
}

void TfrmLodestampMain::OnPaneShown(QDockWidget *pane)
{
    if (pane->objectName() == QLatin1String("aqdockMap")) {
        if (Starting || !FServices->MapExists())
            return;
        FServices->Step(FServices->MapLoaded() ? "UpdateFocusMarker" : "LoadMapPage");
    }
}

namespace {

const QString PlacementSection = QStringLiteral("WindowSettings");

} // namespace

void TfrmLodestampMain::showEvent(QShowEvent *event)
{
    // The placement is read once, when the window is first shown.
    if (!std::exchange(FPlacementRestored, true))
        RestorePlacement();
    QMainWindow::showEvent(event);
}

void TfrmLodestampMain::RestorePlacement()
{
    if (PlacementFile.isEmpty())
        return;
    platform::IniFile ini(PlacementFile);
    QMap<QString, QString> keys;
    QStringList names;
    ini.ReadSection(PlacementSection, names);
    for (const QString &name : std::as_const(names))
        keys.insert(name, ini.ReadString(PlacementSection, name, {}));
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const auto placement = PlacementFromKeys(keys, screens);
    if (!placement)
        return;
    setGeometry(placement->Normal);
    if (placement->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmLodestampMain::SavePlacement()
{
    if (PlacementFile.isEmpty())
        return;
    TWindowPlacement placement;
    placement.Normal = windowState() & (Qt::WindowMaximized | Qt::WindowMinimized) ? normalGeometry() : geometry();
    placement.Maximized = windowState() & Qt::WindowMaximized;
    placement.Minimized = windowState() & Qt::WindowMinimized;
    placement.PixelsPerInch = logicalDpiY();
    try {
        platform::IniFile ini(PlacementFile);
        const QMap<QString, QString> keys = PlacementToKeys(placement);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            ini.WriteString(PlacementSection, it.key(), it.value());
        ini.UpdateFile();
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("Window placement not saved"), &e);
    }
}
