// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmLodestampMain.h"

#include "foundation/ActionTimer.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/PluginsWarmUp.h"
#include "mainwindow/ShareCommands.h"
#include "mainwindow/LanguageTexts.h"
#include "mainwindow/StartupRules.h"
#include "mainwindow/ufrmAbout.h"
#include "mainwindow/ufrmLayouts.h"
#include "mainwindow/WindowState.h"
#include "platform/IniFile.h"
#include "settings/ActionShortcuts.h"
#include "settings/Settings.h"
#include "settings/ui/MainWindowDocking.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace {

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

// The view actions and the panes they show or hide.
const std::pair<const char *, const char *> DockActions[] = {{"acViewDockPreview", "aqdockPreview"},
                                                             {"acViewDockMap", "aqdockMap"},
                                                             {"acViewDockTracks", "aqdockTracks"},
                                                             {"acViewDockMetadata", "aqdockMetadata"}};

} // namespace

// The order of the start; RunSteps finds a method or a service step for each name.
// StoreDefaultLayout has to come before ApplySettings, whose first step RestoreLayout may fall
// back on the default arrangement. SetWorking and ClearWorking enclose everything else, and
// PostAfterStart only queues the first folder.
QStringList TfrmLodestampMain::FormCreateSteps()
{
    return {"SetWorking", "CreateLogger", "CreateAltFix", "RemoveUtf7CodePage", "CreateRefreshThread",
            "SetTitles", "BindModalEvents", "CreateLists", "CreateActionTimerAndHistory", "CreateSettings",
            "NameToolbarGroups", "InitCoachingHints", "ReserveShortcuts", "EnablePlacement",
            "StoreDefaultLayout", "CreateFolderPopup", "LoadSettings", "EditionBranding", "RegisterRawDecoder",
            "CreateImageView", "MapStartPosition", "CreateTracks", "CreateLogs", "CreateExifTool",
            "CheckImageInfoActions", "ApplySettings", "UpdateTrackActionStates", "PostAfterStart",
            "ClearWorking"};
}

// These steps are not part of FormCreate: FCreateMap runs them, and OnFirstShown posts it after
// the first picture.
QStringList TfrmLodestampMain::CreateMapSteps()
{
    // The proxy and the favourites box were applied while there was no
    // bridge; the start position and the map type go in with its creation.
    return {"CreateMap", "MapProxy", "FavoritesBox", "LoadMapPage"};
}

// Run as one step, "ApplySettings", of FormCreateSteps. Some names, such as MapProxy and
// FavoritesBox, stand in CreateMapSteps too, so their code runs more than once and must allow it.
QStringList TfrmLodestampMain::ApplySettingsSteps()
{
    return {"RestoreLayout", "Language", "WebAccess", "TimeZonesAndLocationCache", "GpsBabel", "Skin",
            "ExifToolProxy", "LanguageTexts", "MapActions", "ViewMode", "TracksActions", "FavoritesBox",
            "MapSearchHistory", "ThumbnailSize", "Preview", "TracksZoom", "TrackDisplayOptions",
            "ImageInfoActions", "TrackPointList", "IptcCodePage", "MapProxy", "FilterActions",
            "TemplateMenus"};
}

// What saves comes before what frees: the window state goes in before SaveSettings, and
// SavePlacement runs while the logger still exists, because it logs a failed write. FreeLogger is
// therefore last.
QStringList TfrmLodestampMain::FormDestroySteps()
{
    return {"StopRefreshThread", "StopChangeNotification", "FreeDeferredActions", "StoreWindowState",
            "SaveSettings", "FreeActionTimer", "FreeChangesHistory", "FreeTracks", "FreeTrackCache",
            "FreeMap", "FreeLogs", "FreeLists", "SavePlacement", "FreeSettings", "FreeLogger"};
}

// FServices is never null, since a missing one is replaced by a plain TShellServices. The order of
// the calls matters: the menus look up actions and panes by name, so both are made first, and the
// Busy callbacks are set before FormCreate runs its steps.
TfrmLodestampMain::TfrmLodestampMain(std::shared_ptr<TShellServices> services, QWidget *parent)
    : QMainWindow(parent), FServices(services ? std::move(services) : std::make_shared<TShellServices>())
{
    setObjectName(QStringLiteral("frmLodestampMain"));
    FProgramTitle = BaseCaption;
    setWindowTitle(BaseCaption);
    setWindowIcon(ProgramIcon());
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    FActionTimer = new TActionTimer(this);
    // A window closed before its turn makes no map.
    FCreateMap = new TDeferredAction([this] {
        if (!FClosing)
            RunSteps(CreateMapSteps());
    }, this);
    // The first folder is opened once the window shown at start has been
    // painted; a window not on screen opens it at once.
    FAfterStart = new TDeferredAction([this] {
        // FFirstShown is set by the first expose event. Until then a visible window only notes
        // that the action is due, and OnFirstShown posts it again.
        if (isVisible() && !isMinimized() && !FFirstShown)
            FAfterStartWaits = true;
        else
            Action(QStringLiteral("acTimerAfterStart"))->trigger();
    }, this);
    FDocking = std::make_unique<TMainWindowDocking>(*this);
    StartInSkin();
    CreateActions();
    ApplyShortActionTexts();
    // The panes measure texts from here on.
    WaitForFontConfig();
    CreatePanes();
    CreateMenus();
    CreateTimers();
    InstallFilePane();
    InstallMapPane();
    InstallTracksPane();
    InstallMetadataPane();
    InstallEditCommands();
    InstallShareCommands();
    WirePanes();
    WireActionStates();
    WireCommands();

    Busy.SetWaitCursor = [](bool on) { (void)SetWaitCursor(on); };
    Busy.UpdateActionStates = [this] { UpdateActionStates(); };
    Busy.SetTitle = [this](const QString &title) {
        // Busy knows only its BaseTitle. When it asks for that one, the window puts in
        // BaseCaption, which can carry the edition's suffix; any other title is taken as it is.
        // Folder name and change mark are added by UpdateWindowTitle.
        FProgramTitle = title == Busy.BaseTitle ? BaseCaption : title;
        UpdateWindowTitle();
    };
    connect(qApp, &QGuiApplication::applicationDisplayNameChanged, this, [this] { Busy.SetTitle(qApp->applicationDisplayName()); });
    // The label and the bar take turns in the status bar, so one is shown exactly when the other
    // is hidden. The button's text is fetched on each call and so follows a change of language.
    Busy.ShowProgress = [this](bool shown, int max, const QString &format) {
        lblFilesStatus->setVisible(!shown);
        pbFiles->setVisible(shown);
        btnFilesCancel->setText(GetText("Cancel"));
        btnFilesCancel->setVisible(shown);
        pbFiles->setMaximum(max);
        pbFiles->setValue(0);
        if (shown)
            pbFiles->setFormat(format);
    };
    Busy.PostAction = [this](QObject *action) {
        if (auto *a = qobject_cast<QAction *>(action))
            FActionTimer->AddAction(a);
    };
    // The setValue(0) in ShowProgress also arrives here if the bar was not at 0 before.
    connect(pbFiles, &QProgressBar::valueChanged, this, [this](int value) { Busy.SetPosition(value); });
    // The click goes through the action, so it ends in the same Busy.Cancel() as the key does.
    connect(btnFilesCancel, &QPushButton::clicked, this, [this] { Action(QStringLiteral("acCancel"))->trigger(); });
    try {
        // Attach comes first, because FormCreate begins by asking the services which steps they
        // have.
        FServices->Attach(*this);
        FormCreate();
    } catch (...) {
        // A window that cannot start never reaches its destructor: its panes
        // stop watching the views and go now, before QWidget frees the views.
        delete Sharing;
        Sharing = nullptr;
        if (FilePane)
            FilePane->ReleaseItems();
        ReleasePanes();
        DisconnectIncomingSignals();
        throw;
    }
}

// FormDestroy runs its steps while panes and services are still whole; the panes are released
// after that. The signals are cut last, just before the base class takes the widgets apart.
TfrmLodestampMain::~TfrmLodestampMain()
{
    FormDestroy();
    ReleasePanes();
    DisconnectIncomingSignals();
}

void TfrmLodestampMain::DisconnectIncomingSignals()
{
    // QWidget's destructor closes the window and frees the docks and menus,
    // which moves the focus and hides panes: those signals must not reach
    // slots of a window whose own part is already gone.
    disconnect(qApp, nullptr, this, nullptr);
    // The search goes down through all levels, so panes, menus and timers are covered. Lambdas
    // connected with this window as their context are cut too; connections between other objects
    // stay.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Nor the first picture of a window that never got one.
    if (QWindow *handle = windowHandle())
        handle->removeEventFilter(this);
}

// Names the steps that are methods of this class. RunSteps looks here before it turns to the
// services, so a name in this table hides a service step of the same name.
const std::vector<std::pair<const char *, TfrmLodestampMain::TWindowStep>> &TfrmLodestampMain::WindowSteps()
{
    using W = TfrmLodestampMain;
    static const std::vector<std::pair<const char *, TWindowStep>> steps = {
        {"SetWorking", &W::SetWorking},
        {"StoreDefaultLayout", &W::StoreDefaultLayout},
        {"EditionBranding", &W::EditionBranding},
        {"ApplySettings", &W::ApplySettings},
        {"RestoreLayout", &W::RestoreLayout},
        {"PostAfterStart", &W::PostAfterStart},
        {"ClearWorking", &W::ClearWorking},
        {"FreeDeferredActions", &W::FreeDeferredActions},
        {"FreeActionTimer", &W::FreeActionTimer},
        {"SavePlacement", &W::SavePlacement},
    };
    return steps;
}

bool TfrmLodestampMain::IsWindowStep(const QString &name)
{
    const auto &steps = WindowSteps();
    return std::any_of(steps.begin(), steps.end(), [&name](const auto &step) { return name == QLatin1String(step.first); });
}

// All four lists are checked before the first step runs. A misspelt name thus stops the start at
// once, and does not come to light halfway through or, for FormDestroySteps, only at the end.
void TfrmLodestampMain::CheckSteps() const
{
    for (const QStringList &steps : {FormCreateSteps(), ApplySettingsSteps(), CreateMapSteps(), FormDestroySteps()})
        for (const QString &step : steps)
            if (!IsWindowStep(step) && !FServices->HasStep(step.toLatin1().constData()))
                throw std::logic_error("No code carries out the step " + step.toStdString());
}

// Steps run strictly in list order. They can nest: the step ApplySettings calls RunSteps again
// with its own list. An exception leaves the remaining steps undone and goes to the caller.
void TfrmLodestampMain::RunSteps(const QStringList &steps)
{
    const auto &own = WindowSteps();
    for (const QString &step : steps) {
        const auto found = std::find_if(own.begin(), own.end(),
                                        [&step](const auto &entry) { return step == QLatin1String(entry.first); });
        if (found != own.end())
            (this->*found->second)();
        else
            FServices->Step(step.toLatin1().constData());
    }
}

// While this is set MayAskToClose says no, so a close during the start is put off.
void TfrmLodestampMain::SetWorking()
{
    Busy.Working = true;
}

void TfrmLodestampMain::ClearWorking()
{
    Busy.Working = false;
}

// Arranges the panes as designed and then stores that state, so it has to run before RestoreLayout
// changes the arrangement.
void TfrmLodestampMain::StoreDefaultLayout()
{
    Pane(QStringLiteral("aqdockTracks"))->hide();
    Pane(QStringLiteral("aqdockMetadata"))->hide();
    resizeDocks({Pane(QStringLiteral("aqdockPreview"))}, {380}, Qt::Horizontal);
    // Preview and map stand one above the other on the right. If the heights do not add up to the
    // space there, Qt shares it in proportion: 300 to 420 is 5 to 7, so 600 pixels give 250 and
    // 350.
    resizeDocks({Pane(QStringLiteral("aqdockPreview")), Pane(QStringLiteral("aqdockMap"))}, {300, 420}, Qt::Vertical);
    Layouts.StoreDefaultLayout(*FDocking);
}

void TfrmLodestampMain::EditionBranding()
{
    // Only the standard and the wuro edition exist; both leave the second
    // community's upload out.
    Action(QStringLiteral("acFilesUploadMavelo"))->setVisible(false);
    // The suffix is appended to the member, so this step may run only once; a second run would add
    // it twice.
    if (GEdition == 1)
        BaseCaption += QStringLiteral(" wuro Edition");
    // The constructor copied BaseCaption before the suffix was there, so the copy is renewed.
    FProgramTitle = BaseCaption;
    UpdateWindowTitle();
}

// With the program title "Lodestamp", the folder /photos/Trip/ and changes to save, the result is
// "*Trip — Lodestamp". Without a folder it is the title alone, marked in the same way.
QString TfrmLodestampMain::WindowTitleText(const QString &programTitle, const QString &folder, bool modified)
{
    QString title = programTitle;
    if (!folder.isEmpty()) {
        // Cleaning drops a trailing slash, after which the last part of the path is the folder's
        // name.
        const QString cleaned = QDir::cleanPath(folder);
        // A root folder has no last part: for / the name is empty, and the next line shows the
        // whole path in its place.
        const QString name = QDir(cleaned).dirName();
        title = (name.isEmpty() ? QDir::toNativeSeparators(cleaned) : name) + QStringLiteral(" \u2014 ") + title;
    }
    return modified ? QLatin1Char('*') + title : title;
}

void TfrmLodestampMain::UpdateWindowTitle()
{
    // The first titles are set before there is a file pane; then nothing counts as changed.
    const bool modified = FilePane && FilePane->Counts().Changed > 0;
    const QString title = WindowTitleText(FProgramTitle, ListedFolder, modified);
    if (windowTitle() != title)
        setWindowTitle(title);
}

// The map's edit panel is a widget inside its pane, not a dock, so its state comes back separately
// in editPanel and is set after the panes.
void TfrmLodestampMain::RestoreLayout()
{
    RebuildLayoutActions();
    // Bytes the window refuses, or a files pane that cannot be placed, give
    // the designed layout.
    if (bool editPanel = false; Layouts.RestoreCurrentLayout(*FDocking, editPanel))
        SetMapEditPanel(editPanel);
    else
        ApplyDefaultLayout();
}

// Queued and not called, so that the remaining steps, ClearWorking among them, can end first.
void TfrmLodestampMain::PostAfterStart()
{
    FActionTimer->AddAction(FAfterStart);
}

void TfrmLodestampMain::FreeDeferredActions()
{
    Busy.DeferredActions.clear();
}

void TfrmLodestampMain::FreeActionTimer()
{
    delete FActionTimer;
    // OnFirstShown tests this pointer, so it must not keep pointing at the deleted timer.
    FActionTimer = nullptr;
}

void TfrmLodestampMain::FormCreate()
{
    // Before the try block: at this point no step has run, so there is nothing to reset.
    CheckSteps();
    try {
        RunSteps(FormCreateSteps());
    } catch (...) {
        // ClearWorking is the last step and was not reached, so the flag is taken back here before
        // the constructor's handler clears up.
        Busy.Working = false;
        UpdateActionStates();
        throw;
    }
    UpdateActionStates();
}

void TfrmLodestampMain::ApplySettings()
{
    RunSteps(ApplySettingsSteps());
}

void TfrmLodestampMain::FormDestroy()
{
    // The records leave the refresh thread's queue before the thread stops.
    // An export still running goes while everything it reports to exists.
    delete Sharing;
    Sharing = nullptr;
    if (FilePane)
        FilePane->ReleaseItems();
    RunSteps(FormDestroySteps());
}

// Makes one action for each row of the table and files it under its object name. Menus, toolbars
// and code find actions by that name alone, so renaming a row means changing every place that uses
// the name.
void TfrmLodestampMain::CreateActions()
{
    FActionList = new QObject(this);
    FActionList->setObjectName(QStringLiteral("alMain"));
    std::map<QString, QActionGroup *> groups;
    for (const TActionDef &def : MainActionTable()) {
        auto *action = new QAction(ActionCaption(def), FActionList);
        action->setObjectName(QLatin1String(def.Name));
        // The table's own key comes first, because Qt treats the first key as the main one and
        // shows it in menus; the desktop's keys follow as alternatives.
        QList<QKeySequence> keys{def.Shortcut};
        for (const auto &[name, key] : DesktopShortcuts())
            if (qstrcmp(name, def.Name) == 0)
                keys << key;
        action->setShortcuts(keys);
        action->setCheckable(def.Checkable);
        action->setStatusTip(ActionHint(def));
        if (def.Hidden)
            MarkHiddenCommand(action);
        if (def.Group) {
            // The lookup creates a null entry for a new name, and the reference lets the new group
            // be stored in it. The map is local, but the groups live on as children of the window.
            // Within a group at most one action is checked, Qt's default.
            QActionGroup *&group = groups[QLatin1String(def.Group)];
            if (!group) {
                group = new QActionGroup(this);
                group->setObjectName(QLatin1String(def.Group));
            }
            group->addAction(action);
        }
        // Added to the window itself, so that the shortcut works even for an action that no menu
        // or toolbar shows.
        addAction(action);
        FActions[action->objectName()] = action;
    }
    connect(Action("acCancel"), &QAction::triggered, this, [this] { Busy.Cancel(); });
    connect(Action("acApplicationExit"), &QAction::triggered, this, &QWidget::close);
    const auto showAbout = [this] {
        TfrmAbout about(this);
        ShowModal(about);
    };
    connect(Action("acHelpAbout"), &QAction::triggered, this, showAbout);
    connect(Action("acHelp"), &QAction::triggered, this, [this] { OpenHelp(HelpContents); });
    connect(Action("acHelpFAQ"), &QAction::triggered, this, [this] { OpenHelp(HelpContextFaq); });
    connect(Action("acAbout"), &QAction::triggered, this, showAbout);
    connect(Action("acResetCoachingHints"), &QAction::triggered, this, [this] {
        FServices->Step("ResetCoachingHints");
        ShowMessageDialog(this, GetUiText2(420), mtInformation, mbOK);
    });
    connect(Action("acViewAddLayout"), &QAction::triggered, this, [this] {
        TfrmLayoutsAdd dialog(this, Layouts);
        // 1 is QDialog::Accepted; by then the dialog has checked the name and had an overwrite
        // confirmed.
        if (ShowModal(dialog) != 1)
            return;
        Layouts.SaveLayout(*FDocking, dialog.GetLayoutName(), IsMapEditPanelShown());
        // The layout actions carry indexes into Layouts, so they are made anew after each change
        // to it.
        RebuildLayoutActions();
    });
    connect(Action("acViewEditLayouts"), &QAction::triggered, this, [this] {
        TfrmLayoutsEdit dialog(this, Layouts);
        // The dialog has already written its changes into Layouts; only the actions are out of
        // date.
        if (ShowModal(dialog) == 1)
            RebuildLayoutActions();
    });
    connect(Action("acViewDefaultLayout"), &QAction::triggered, this, &TfrmLodestampMain::ApplyDefaultLayout);
    connect(Action("acMapShowEditPanel"), &QAction::triggered, this, [this](bool on) { SetMapEditPanel(on); });
    connect(Action("acTimerProcessStartupOptions"), &QAction::triggered, this,
            &TfrmLodestampMain::ProcessStartupOptions);
    connect(Action("acTimerAfterStart"), &QAction::triggered, this, [this] {
        // The first folder: the command line's, else the start folder the
        // settings choose.
        if (!StartupOptions.Folder.isEmpty() || !StartupOptions.Files.isEmpty()) {
            // Kept for later: the folder is opened first, and the collection is built further
            // down.
            if (StartupOptions.Collection)
                CollectionFiles = StartupOptions.Files;
            if (StartupHooks.BrowseTo && !StartupOptions.Folder.isEmpty())
                StartupHooks.BrowseTo(StartupOptions.Folder);
            StartupOptions.ClearDirectory();
        } else if (const QString folder = FServices->StartFolder(); !folder.isEmpty() && StartupHooks.BrowseTo) {
            StartupHooks.BrowseTo(folder);
        }
        // ProcessStartupOptions carries out the map options only with the map pane shown, so the
        // pane is opened for them here.
        if ((StartupOptions.MapNeeded || StartupOptions.ShowAllMarkers == 1 || StartupOptions.ShowPosition) &&
            !IsMapPaneShown())
            ShowMapPane(true);
        if (const QString unknown = UnknownParametersText(StartupOptions); !unknown.isEmpty())
            ShowMessageDialog(this, unknown, mtWarning, mbOK);
        if (!CollectionFiles.isEmpty() && StartupHooks.BuildCollection)
            StartupHooks.BuildCollection(CollectionFiles);
        // Until now OnPaneShown ignored panes that became visible, also the map pane opened just
        // above. From here on, showing a pane loads what it lacks.
        Starting = false;
        FServices->Step("RunAfterStartChecks");
        FActionTimer->AddAction(Action(QStringLiteral("acTimerAfterFilesRebuild")));
        // The file pane posts this again after every folder load; posting it
        // here as well lets options that need no folder run without one.
        FActionTimer->AddAction(Action(QStringLiteral("acTimerProcessStartupOptions")));
    });
}

// Works off the start options in one or more passes. PlanStartupOptions decides from the options
// and the state of the window what this pass may do, and what has been done is cleared from
// StartupOptions, so the action can be posted again without repeating it. A skipped pass leaves
// the options as they are.
void TfrmLodestampMain::ProcessStartupOptions()
{
    TStartupOptionsPlan plan = PlanStartupOptions(StartupOptions, Busy.Working, ModalDialogOpen, ListedFolder);
    if (plan.Skip)
        return;
    if (!plan.BrowseTo.isEmpty()) {
        const QString folder = AddTrailingSlashW(plan.BrowseTo);
        if (StartupHooks.BrowseTo) {
            // The load ends by posting this action again; then the folder is
            // the listed one.
            StartupHooks.BrowseTo(folder);
            return;
        }
        // Without a hook no load will post this action again, so the folder is taken as listed and
        // the plan made anew, to go on in this same pass.
        ListedFolder = folder;
        plan = PlanStartupOptions(StartupOptions, Busy.Working, ModalDialogOpen, ListedFolder);
    }
    if (plan.BuildCollection) {
        // With no question hook the collection is built at once. If the user refuses, the old
        // collection and the flat mode stay as they were.
        if (!StartupHooks.QuerySaveChanges || StartupHooks.QuerySaveChanges()) {
            CollectionFiles = StartupOptions.Files;
            Action(QStringLiteral("acFilesFlatMode"))->setChecked(false);
            if (StartupHooks.BuildCollection)
                StartupHooks.BuildCollection(CollectionFiles);
        }
    }
    if (plan.ShowMap && !IsMapPaneShown())
        ShowMapPane(true);
    if (plan.SelectFiles) {
        if (StartupHooks.SelectFiles)
            StartupHooks.SelectFiles(StartupOptions.Files);
        // Cleared with or without a hook, so a later pass does not select the files a second time.
        StartupOptions.ClearFiles();
    }
    // Calling an empty std::function throws, so a hook that nobody set is passed over.
    const auto run = [](const std::function<void()> &hook) {
        if (hook)
            hook();
    };
    // Until the map is loaded this block leaves its flags alone. MapNeeded and ShowPosition are
    // cleared before their hooks are called, so a pass that comes in during a hook does not find
    // them set.
    if (!plan.BuildCollection && IsMapPaneShown() && FServices->MapLoaded()) {
        if (std::exchange(StartupOptions.MapNeeded, false))
            run(StartupHooks.ShowSelectionOnMap);
        if (std::exchange(StartupOptions.ShowPosition, false))
            run(StartupHooks.SetPositionMarkerFromFocusedImage);
        if (StartupOptions.ShowAllMarkers == 1) {
            run(StartupHooks.ShowFilesOnMap);
            StartupOptions.ClearShowAllMarkers();
        }
    }
    // The exchange stands first in the condition, so the request is used up even if the plan does
    // not allow it.
    if (std::exchange(StartupOptions.SelectAll, false) && plan.SelectAll)
        run(StartupHooks.SelectAll);
    // One command of the three runs; the others are dropped with it, so a
    // later folder load does not start them unasked. All is cleared before
    // the command: its dialog serves events, among them this action posted
    // again (or options forwarded meanwhile), which must find nothing of
    // these options left to do.
    StartupOptions.ClearDirectory();
    if (!plan.Edit && !plan.Rename && !plan.Upload)
        return;
    // If several are planned, the order of the tests below decides: Edit before Rename, Rename
    // before the upload.
    StartupOptions.Edit = StartupOptions.Rename = StartupOptions.UploadMavelo = false;
    // The commands follow the selection just made, not the state the
    // actions showed before it: a pending update of the states comes first.
    if (FActionStatesTimer && FActionStatesTimer->isActive())
        UpdateActionStates();
    if (plan.Edit) {
        run(StartupHooks.EditSelectedImages);
    } else if (plan.Rename) {
        // trigger() does nothing on a disabled action, which is why the states had to be brought
        // up to date above.
        Action(QStringLiteral("acFilesRename"))->trigger();
    } else {
        Action(QStringLiteral("acFilesUploadMavelo"))->trigger();
    }
}

// isHidden() asks for the pane's own setting; isVisible() would also be false as long as the
// window itself is not shown. A pane whose map has not been made yet does not count.
bool TfrmLodestampMain::IsMapPaneShown() const
{
    return !Pane(QStringLiteral("aqdockMap"))->isHidden() && FServices->MapExists();
}

// Showing the pane sends it a show event, and through eventFilter this reaches OnPaneShown, which
// loads the map page if that is still to be done.
void TfrmLodestampMain::ShowMapPane(bool show)
{
    Pane(QStringLiteral("aqdockMap"))->setVisible(show);
}

// Builds the centre and the four docks with little or nothing in them. The object names matter:
// Pane() finds docks by them, and Qt tells docks apart by them when it saves and restores a
// window's state.
void TfrmLodestampMain::CreatePanes()
{
    auto *files = new QWidget(this);
    files->setObjectName(QStringLiteral("aqdockFiles"));
    auto *layout = new QVBoxLayout(files);
    layout->setContentsMargins(0, 0, 0, 0);
    // The files pane's toolbar; its buttons are grouped and ordered by the
    // settings' toolbar groups.
    FFilesToolbar = new QToolBar(files);
    FFilesToolbar->setObjectName(QStringLiteral("tbFiles2"));
    FFilesToolbar->setIconSize(QSize(16, 16));
    layout->addWidget(FFilesToolbar);
    auto *list = new QListView(files);
    list->setObjectName(QStringLiteral("lvFiles"));
    layout->addWidget(list);
    auto *status = new QStatusBar(files);
    status->setObjectName(QStringLiteral("sbFiles"));
    status->setSizeGripEnabled(false);
    lblFilesStatus = new QLabel(status);
    lblFilesStatus->setObjectName(QStringLiteral("lblFilesStatus"));
    lblFilesStatus->setTextFormat(Qt::PlainText);
    pbFiles = new QProgressBar(status);
    pbFiles->setObjectName(QStringLiteral("pbFiles"));
    // Bold once a task shows it.
    QFont bold = pbFiles->font();
    bold.setBold(true);
    SetFontWhenShown(pbFiles, bold);
    pbFiles->setFormat(QStringLiteral("%p%"));
    pbFiles->hide();
    // Beside the bar: what Escape does, for the mouse.
    btnFilesCancel = new QPushButton(status);
    btnFilesCancel->setObjectName(QStringLiteral("btnFilesCancel"));
    // A click on Cancel leaves the keyboard focus where it was.
    btnFilesCancel->setFocusPolicy(Qt::NoFocus);
    btnFilesCancel->hide();
    // Label and bar both have stretch 1, but only one of them is visible at a time, so that one
    // gets the whole free width.
    status->addWidget(lblFilesStatus, 1);
    status->addWidget(pbFiles, 1);
    status->addWidget(btnFilesCancel);
    layout->addWidget(status);
    // The file list is the centre, so no pane can become a tab inside it.
    setCentralWidget(files);

    struct PaneDef {
        const char *Name;
        quint16 CaptionId;
        Qt::DockWidgetArea Area;
    };
    // The order of the rows is the order within an area: the map comes after the preview on the
    // right, the metadata after the tracks on the left.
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
        // The map pane alone gets widgets here: pnlMap takes all spare height, and below it is
        // pnlMapInfo, which SetMapEditPanel shows and hides. The other panes get an empty stretch.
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
        // This is how eventFilter learns that a pane has been shown.
        dock->installEventFilter(this);
    }
}

// The items are names: "-" is a separator, a name beginning with "ac" is an action, and anything
// else is a menu made earlier. So {"acHelp", "-", "subLanguage"} gives an action, a line and a
// submenu. A submenu must be registered before the menu that lists it, or Menu() returns null for
// it.
QMenu *TfrmLodestampMain::AddMenu(QWidget *parent, const char *name, int captionText,
                                  std::initializer_list<const char *> items)
{
    auto *menu = new QMenu(NumberedUiText(captionText), parent);
    menu->setObjectName(QLatin1String(name));
    for (const char *item : items) {
        const QLatin1String itemName(item);
        if (itemName == QLatin1String("-"))
            menu->addSeparator();
        else if (itemName.startsWith(QLatin1String("ac")))
            menu->addAction(Action(itemName));
        else
            menu->addMenu(Menu(itemName));
    }
    FMenus[menu->objectName()] = menu;
    return menu;
}

void TfrmLodestampMain::CreateMenus()
{
    // Submenus first, then the menus that hold them. Submenus whose entries
    // depend on data (favourites, templates, code pages, filters) start empty
    // and are filled by their panes when they open.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    AddMenu(this, "subFilesfavorites", 98,
            {"acFilesfavoriteAdd", "acFilesfavoriteRemove", "acFilesFavoriteRemoveNonExistents", "-"});
    bar->addMenu(AddMenu(bar, "mnuFile", 94,
                         {"acFilesOpenFolder", "acFilesRefresh", "-", "acFilesNavigationBack", "acFilesNavigationNext",
                          "acFilesDirectoryUp", "subFilesfavorites", "-", "acSaveChanges", "acSaveChangesForSelection",
                          "acShowLogReport", "-", "acFilesExportGoogleEarth", "acFilesUploadWuro",
                          "acFilesUploadMavelo", "-", "acSettings", "acBackupSettings", "acRestoreSettings",
                          "acExifTool", "-", "acApplicationExit"}));

    AddMenu(this, "subImageDataTemplates2", T2(275), {"acImageDataSaveAsTemplate", "acImageDataEditTemplates", "-"});
    AddMenu(this, "subImagesRating", 1135,
            {"acFilesRating0", "acFilesRating1", "acFilesRating2", "acFilesRating3", "acFilesRating4",
             "acFilesRating5"});
    AddMenu(this, "subImagesIptcCoding", T2(301), {});
    QMenu *images = AddMenu(bar, "mnuImages", 176,
                            {"acFilesEditLocation", "acFilesUndo", "acFilesRedo", "-", "acImageDataCopy",
                             "acImageDataPaste", "subImageDataTemplates2", "-", "subImagesRating",
                             "subImagesIptcCoding", "-", "acFilesRename", "acFilesTakenDateToGpsDate",
                             "acFilesTakenDateToFileDate", "-", "acSynchronizeGPS", "acShowSyncGpsReport",
                             "acSynchronizeFiles", "-", "acFilesOrTracksSelectAll", "acFilesOrTracksInvertSelection",
                             "-", "acFilesFirst", "acFilesPrev", "acFilesNext", "acFilesLast"});
    bar->addMenu(images);

    AddMenu(this, "subSearchTemplates2", 300, {});
    AddMenu(this, "subFilesFilterFiletype1", 1071, {});
    AddMenu(this, "subFilesFilterRating1", 1135, {});
    AddMenu(this, "subFilesFilterTemplates1", 300, {});
    AddMenu(this, "subFilesFilter2", 319, {}); // the filter drop-down's copy, filled by the metadata pane
    bar->addMenu(AddMenu(bar, "mnuSearchAndFilter", 1163,
                         {"acFilesSearch", "acFilesSearchNext", "acFilesSearchNearby", "subSearchTemplates2", "-",
                          "subFilesFilter2"}));

    AddMenu(this, "subMapType1", T2(163),
            {"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid", "acMapTypeTerrain", "acMapTypeOsm",
             "acMapTypeOsmarender"});
    AddMenu(this, "subMapShowFocusedDirection", T2(406), {"acMapShowFocusedDirection", "acMapLockDirectionAngle"});
    AddMenu(this, "subMapShowDirections", T2(396),
            {"acMapShowDirections", "-", "acMapImageDirectionSizeSizeToMap", "acMapImageDirectionSize1",
             "acMapImageDirectionSize2", "acMapImageDirectionSize5", "acMapImageDirectionSize10",
             "acMapImageDirectionSize20", "-", "acMapImageDirectionSizeUsePOVIfAvailable"});
    AddMenu(this, "subMapShowFavorites1", 98, {"acMapShowFavorites", "acMapShowAllFavoritesRadius"});
    bar->addMenu(AddMenu(bar, "mnuMap", 96,
                         {"acFilesShowOnMap", "acFilesHideOnMap", "acMapZoomAllFiles", "acMapZoomSelectedFiles",
                          "acMapAutoCenterFocused", "acMapFileAutoHint", "-", "subMapType1", "-",
                          "acMapShowDragMarker", "acMapSetMarkerFromFocusedFile", "acMapSetMarkerToFiles",
                          "acMapSetMarkerToFilesWithDirection", "acMapLocationHistoryBack",
                          "acMapLocationHistoryForward", "-", "subMapShowFocusedDirection", "subMapShowDirections",
                          "acMapAddDirection", "-", "subMapShowFavorites1", "acMapFavoritesEdit",
                          "acLocationFavorites", "-", "acMapShowCenterCross", "acMapShowOverviewMap",
                          "acMapShowEditPanel", "-", "acMapRefresh", "acMapShowErrors"}));

    AddMenu(this, "subFilesSort", 244, {"acFilesSort"});
    AddMenu(this, "subViewFiles", 1182,
            {"acFilesViewReport", "acFilesViewThumbnails", "-", "acFilesSetColumnsAndCaptions", "subFilesSort",
             "acFilesShowHint", "acFilesFlatMode"});
    AddMenu(this, "mnuPreview", 1183,
            {"acViewDockPreview", "-", "acPreviewFit", "acPreview100", "-", "acPreviewFitModeWidthAndHeight",
             "acPreviewFitModeWidth", "acPreviewFitModeHeight", "acPreviewFitModeWidthOrHeight", "-",
             "acPreviewAutofit", "acPreviewAutoCenter"});
    AddMenu(this, "mnuMapView", 1184, {"acViewDockMap"});
    AddMenu(this, "subTracksSortOrder", 928, {"acTracksSortByFilename", "acTracksSortByDate"});
    AddMenu(this, "mnuTracks", 1185,
            {"acViewDockTracks", "-", "acTrackOpen", "acTracksSaveSelecteds", "acTracksRemove",
             "acTracksRenameTrackFile", "acTrackZoom", "acTracksSetColor", "acWaypointToFavorite", "-",
             "acTracksShowSelecteds", "acTracksHideSelecteds", "acTracksExpandAll", "acTracksCollapseAll",
             "subTracksSortOrder", "-", "acShowTrackPoints", "acWaypointsAutoHint"});
    AddMenu(this, "subImageInfoViewFields2", 1212,
            {"acImageInfoShowFieldsAll", "acImageInfoShowFieldsLodestamp", "acImageInfoShowFieldsExif",
             "acImageInfoShowFieldsXmp", "acImageInfoShowFieldsIptc", "-", "acImageInfoEditCustomFields"});
    AddMenu(this, "subImageInfoViewGrouping2", 1213,
            {"acImageInfoGroupByNone", "acImageInfoGroupByGeneralLocation", "acImageInfoGroupBySpecificLocation",
             "acImageInfoGroupByCategory"});
    AddMenu(this, "subImageInfoViewTagID2", 1205,
            {"acImageInfoShowTagIdNo", "acImageInfoShowTagIDHexadecimal", "acImageInfoShowTagIDDecimal"});
    AddMenu(this, "subImageInfoViewCoordinateFormat2", 1206,
            {"acImageInfoCoordinatesFormatStandard", "acImageInfoCoordinatesFormatDecimal",
             "acImageInfoCoordinatesFormatSexagesimal"});
    AddMenu(this, "subImageInfoViewShowErrorsAndWarnings2", 1209,
            {"acImageInfoShowWarnings", "acImageInfoShowErrors"});
    AddMenu(this, "subImageDataShow2", T2(292),
            {"acImageDataShowAll", "acImageDataShowExif", "acImageDataShowIPTC", "acImageDataShowXMP",
             "acImageDataShowSidecar"});
    AddMenu(this, "mnuImageInfo", 1186,
            {"acViewDockMetadata", "-", "subImageInfoViewFields2", "subImageInfoViewGrouping2",
             "subImageInfoViewTagID2", "subImageInfoViewCoordinateFormat2", "subImageInfoViewShowErrorsAndWarnings2",
             "-", "acImageInfoShowEmptyFields", "acImageInfoShowRawValues", "acImageInfoShowHexdump", "-",
             "acImageInfoShowEmbeddedData", "acImageInfoShowSidecarData", "subImageDataShow2"});
    AddMenu(this, "subLanguage", 257, {});
    FViewMenu = AddMenu(bar, "mnuViewPopup", 101,
                        {"subViewFiles", "mnuPreview", "mnuMapView", "mnuTracks", "mnuImageInfo", "-", "subLanguage",
                         "-", "acViewAddLayout", "acViewEditLayouts", "-", "acViewDefaultLayout"});
    bar->addMenu(FViewMenu);
    // The layouts are listed below this entry, and ViewMenuAboutToShow removes whatever follows
    // it. A fixed entry must therefore be placed before it.
    FViewMenuLayoutsStart = Action("acViewDefaultLayout");
    connect(FViewMenu, &QMenu::aboutToShow, this, &TfrmLodestampMain::ViewMenuAboutToShow);
    connect(Menu(QStringLiteral("subLanguage")), &QMenu::aboutToShow, this,
            &TfrmLodestampMain::LanguageMenuAboutToShow);

    bar->addMenu(AddMenu(bar, "mnuHelp", 97,
                         {"acHelp", "acHelpFAQ", "-", "acResetCoachingHints", "acCheckForUpdate", "-",
                          "acHelpAbout"}));
    for (const auto &[action, pane] : DockActions) {
        QDockWidget *dock = Pane(QLatin1String(pane));
        // The pane's visibility decides, not the check mark that triggered passes along; the marks
        // are brought in line each time the menu opens.
        connect(Action(QLatin1String(action)), &QAction::triggered, this,
                [dock] { dock->setVisible(!dock->isVisible()); });
    }
}

// Null for a name that AddMenu has not registered.
QMenu *TfrmLodestampMain::Menu(const QString &name) const
{
    const auto it = FMenus.find(name);
    return it == FMenus.end() ? nullptr : it->second;
}

void TfrmLodestampMain::CreateTimers()
{
    // Tries a postponed close again every 50 ms. It is single-shot and starts itself anew as long
    // as the window may not ask, so at most one try is waiting.
    FCloseWhenFree = new QTimer(this);
    FCloseWhenFree->setSingleShot(true);
    FCloseWhenFree->setInterval(50);
    connect(FCloseWhenFree, &QTimer::timeout, this, [this] {
        // When the system ends the program, close() is called although something is still open,
        // because CloseForSystem needs a turn of its own for each dialog it has to dismiss.
        if (FEndBySystem || MayAskToClose())
            close();
        else
            FCloseWhenFree->start();
    });
    struct TimerDef {
        const char *Name;
        int Interval;
        bool Repeats;
    };
    static const TimerDef timers[] = {{"timSelection", 50, false},        {"timScroll", 100, false},
                                      {"timRefreshControls", 1, false},   {"timSearchInfo", 500, true},
                                      {"timRemovableDiskAdded", 1000, false}, {"timStopRatingAssignment", 200, false}};
    // The timers are only made and filed by name here, none is started. Of them timSearchInfo
    // alone repeats.
    for (const TimerDef &def : timers) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(def.Name));
        timer->setInterval(def.Interval);
        timer->setSingleShot(!def.Repeats);
        Timers[timer->objectName()] = timer;
    }
}

// Null for an unknown name, so a caller that uses the result at once relies on the action being in
// the table or added by EnsureAction.
QAction *TfrmLodestampMain::Action(const QString &name) const
{
    return FActions.value(name);
}

// An existing action comes back unchanged, and the caption, shortcut and checkable given are then
// ignored. A new one is filed and added to the window as in CreateActions, so Action() finds it
// and its shortcut works.
QAction *TfrmLodestampMain::EnsureAction(const QString &name, const QString &caption, const QKeySequence &shortcut,
                                         bool checkable)
{
    if (QAction *existing = Action(name))
        return existing;
    auto *action = new QAction(caption, FActionList);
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

// Deleting an action also takes it out of the menus and widgets that hold it. Each new action
// captures its index, so this has to be called whenever layouts are added, removed, renamed or
// moved.
void TfrmLodestampMain::RebuildLayoutActions()
{
    qDeleteAll(FLayoutActions);
    FLayoutActions.clear();
    for (int i = 0; i < Layouts.GetCount(); ++i) {
        auto *action = new QAction(Layouts.GetName(i), FActionList);
        action->setObjectName(QStringLiteral("acLayout%1").arg(i));
        action->setData(i);
        // Ctrl+2 to Ctrl+9 for the first eight: i = 0 gives the key 2 and i = 7 the key 9. A ninth
        // would run past the digits, so later layouts have no shortcut.
        if (i < 8)
            action->setShortcut(ctrl(Qt::Key(Qt::Key_2 + i)));
        connect(action, &QAction::triggered, this, [this, i] {
            // True holds if ApplyLayout leaves the variable alone.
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
    // setChecked() emits toggled but not triggered, and the slot that calls this method listens to
    // triggered, so there is no loop.
    Action("acMapShowEditPanel")->setChecked(value);
    pnlMapInfo->setVisible(value);
}

// The check mark holds the state. The panel's own visibility would not do, as it is false whenever
// the map pane is hidden.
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
    // Panes can also be closed by their own buttons, or hidden when a layout is applied, so the
    // marks are read from the panes each time the menu opens.
    for (const auto &[action, pane] : DockActions)
        Action(QLatin1String(action))->setChecked(Pane(QLatin1String(pane))->isVisible());
    // Everything after the default layout's item goes, from the end back.
    QList<QAction *> items = FViewMenu->actions();
    // The list is a copy, so removing entries does not shift the indexes. The loop stops at the
    // marker and keeps it. The actions are only taken out, not deleted; RebuildLayoutActions does
    // that.
    for (qsizetype i = items.size() - 1; i >= 0 && items[i] != FViewMenuLayoutsStart; --i)
        FViewMenu->removeAction(items[i]);
    for (QAction *action : std::as_const(FLayoutActions))
        FViewMenu->addAction(action);
}

// The window comes forward before the text is parsed, so it does so even for a text that cannot be
// used. The options are then worked off from the action timer, not inside the sender's call.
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

// Loop level 1 is the program's main loop and 0 is code that runs before it; an exec() inside it
// makes 2, and the answer is no. ModalDialogOpen is tested as well because a dialog run through
// DialogRunner need not be an active modal widget.
bool TfrmLodestampMain::MayAskToClose() const
{
    // A save run, a folder read or a dialog each runs a loop of its own: the
    // window must not go away under it, nor its question come in between.
    return !Busy.Working && !ModalDialogOpen && !QApplication::activeModalWidget()
           && QThread::currentThread()->loopLevel() <= 1;
}

// One wish to close can come through here several times. A busy window stops its work, refuses the
// event and starts FCloseWhenFree, which calls close() again later. Only a pass that finds the
// window free asks about unsaved edits, and once FClosing is set every further close is accepted
// without a question.
void TfrmLodestampMain::closeEvent(QCloseEvent *event)
{
    if (FClosing) {
        event->accept();
        return;
    }
    // Running work stops (a save run takes no further image), and so does
    // an export, also one that has ended.
    if (Busy.Working) {
        // Set only while the action is triggered, so code that runs directly from it can tell this
        // cancel from one by the user.
        FStoppingForClose = true;
        Action(QStringLiteral("acCancel"))->trigger();
        FStoppingForClose = false;
    }
    if (Busy.StopExportThread)
        Busy.StopExportThread();
    Busy.Cancelled = true;
    if (FEndBySystem) {
        CloseForSystem(event);
        return;
    }
    if (!MayAskToClose()) {
        // The question waits until the work or the dialog has ended.
        event->ignore();
        // Starting a timer that already runs only begins its 50 ms anew, so repeated clicks on the
        // close button do not add up.
        FCloseWhenFree->start();
        return;
    }
    // Without an edit object there is nothing to ask about.
    bool canClose = true;
    if (Edits) {
        // Closing loses every edit: the question is asked whatever an earlier
        // answer was, and a save posted by Yes closes the window at its end.
        Edits->SaveQuestion = true;
        Edits->AfterSaveStep = 2;
        canClose = Edits->QuerySaveChanges(true, true);
    }
    if (!canClose) {
        event->ignore();
        return;
    }
    // FormClose: the arrangement in force comes back at the next start.
    Layouts.StoreCurrentLayout(*FDocking, IsMapEditPanelShown());
    // From now on forwarded command lines are dropped and a map creation still waiting does
    // nothing.
    FClosing = true;
    event->accept();
}

// Ends like closeEvent but without a question: edits that were not saved are counted in the log
// and lost. As long as something is in the way, the event is refused and tried again.
void TfrmLodestampMain::CloseForSystem(QCloseEvent *event)
{
    if (!MayAskToClose()) {
        // A dialog or message on top goes first, as if cancelled; work
        // stops at its next look at the cancel flag.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
            // reject() gives the dialog the result of Cancel, so the code that opened it goes on
            // as after a Cancel. One window is dismissed per pass: with two on top of each other,
            // the upper goes now and the lower when the timer fires.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
        event->ignore();
        FCloseWhenFree->start();
        return;
    }
    if (const int changed = Edits ? Edits->ChangedCount() : 0; changed > 0)
        LogWriteLine(lcError, QStringLiteral("The program was ended by the system: %1 changed image(s) were not saved.")
                                  .arg(changed));
    Layouts.StoreCurrentLayout(*FDocking, IsMapEditPanelShown());
    FClosing = true;
    event->accept();
    // Queued, so that the close event is finished before the main loop ends. The program then ends
    // even if other windows are still open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TfrmLodestampMain::EndBySystem(const QString &reason)
{
    if (FClosing)
        return;
    LogWriteLine(lcError, QStringLiteral("The program is ended by the system (%1).").arg(reason));
    // Set before close(), because closeEvent reads it. It is not taken back, so later tries by the
    // timer end in CloseForSystem as well.
    FEndBySystem = true;
    close();
}

// True lets the session end. That is the answer without any question if asking is not allowed,
// nothing has changed, or the window is busy or already closing.
bool TfrmLodestampMain::CommitSessionData(bool interactionAllowed)
{
    if (!interactionAllowed || FClosing || !Edits || Edits->ChangedCount() == 0 || !MayAskToClose())
        return true;
    // Has the question asked even if an earlier answer had switched it off, as in closeEvent.
    Edits->SaveQuestion = true;
    // Yes saves before the answer goes back; Cancel keeps the session.
    return Edits->QuerySaveChanges(true, false);
}

// Empty unless set from outside; ShowModal then calls exec().
std::function<int(QDialog &)> TfrmLodestampMain::DialogRunner;

// The earlier value is kept and put back, so dialogs can nest: when an inner one ends, the flag
// stays true for the outer one and turns false only after that. An exception restores it too, or
// the window could never again be closed by the user.
int TfrmLodestampMain::ShowModal(QDialog &dialog)
{
    const bool wasOpen = std::exchange(ModalDialogOpen, true);
    int result = 0;
    try {
        result = DialogRunner ? DialogRunner(dialog) : dialog.exec();
    } catch (...) {
        ModalDialogOpen = wasOpen;
        throw;
    }
    ModalDialogOpen = wasOpen;
    return result;
}

// This close passes through closeEvent like any other.
void TfrmLodestampMain::SaveFinished(bool closeNow)
{
    if (closeNow)
        close();
}

bool TfrmLodestampMain::eventFilter(QObject *watched, QEvent *event)
{
    // The exchange is the last test, so the flag is set only when all the others hold. An expose
    // event also arrives when the window becomes covered; isExposed() is then false, and that must
    // not count as the first picture.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        !std::exchange(FFirstShown, true)) {
        watched->removeEventFilter(this);
        // The window paints itself while this event is handled; what waits
        // for the first picture comes after it.
        QTimer::singleShot(0, this, &TfrmLodestampMain::OnFirstShown);
    }
    if (event->type() == QEvent::Show)
        if (auto *dock = qobject_cast<QDockWidget *>(watched))
            OnPaneShown(dock);
    // Events are only watched here, so they are always passed on.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmLodestampMain::OnPaneShown(QDockWidget *pane)
{
    if (pane->objectName() == QLatin1String("aqdockMap")) {
        // During the start, or before there is a map, nothing is to be done: CreateMapSteps loads
        // the page itself.
        if (Starting || !FServices->MapExists())
            return;
        // A loaded map only needs its focus marker brought up to date; otherwise the page is
        // loaded now.
        FServices->Step(FServices->MapLoaded() ? "UpdateFocusMarker" : "LoadMapPage");
    } else if (pane->objectName() == QLatin1String("aqdockTracks")) {
        // A folder listed while the pane was hidden lists its tracks now.
        if (Starting || !FServices->MapExists() || !FilePane || FilePane->FolderTracksLoaded ||
            !FilePane->LoadFolderTracks)
            return;
        FilePane->LoadFolderTracks();
    }
}

namespace {

// Reading and writing the placement share this name; if they differed, a saved placement would not
// be found again.
const QString PlacementSection = QStringLiteral("WindowSettings");

} // namespace

void TfrmLodestampMain::showEvent(QShowEvent *event)
{
    // The placement is read once, when the window is first shown.
    if (!std::exchange(FPlacementRestored, true)) {
        // Before the window's first picture, so that it is painted at its stored place and size.
        RestorePlacement();
        // Expose events go to the QWindow, not to the widget, so the filter has to sit there; the
        // handle exists by the time of the show event.
        if (QWindow *handle = windowHandle())
            handle->installEventFilter(this);
    }
    QMainWindow::showEvent(event);
}

void TfrmLodestampMain::OnFirstShown()
{
    emit FirstShown();
    // After the start's own deferred actions: the first folder is listed
    // before the map is made.
    if (!FActionTimer)
        return;
    // True only if FAfterStart had its turn before the first picture. Posted again, it now finds
    // FFirstShown set and triggers the action.
    if (std::exchange(FAfterStartWaits, false))
        FActionTimer->AddAction(FAfterStart);
    FActionTimer->AddAction(FCreateMap);
}

// An empty PlacementFile turns off both reading and saving of the placement.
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
    // The available area leaves out space the desktop keeps for panels. PlacementFromKeys gets the
    // screens of today, which may differ from those at the time of saving.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const auto placement = PlacementFromKeys(keys, screens);
    if (!placement)
        return;
    // The normal rectangle is set before the window is maximized, so that leaving the maximized
    // state brings back this size. A stored minimized state is not applied.
    setGeometry(placement->Normal);
    if (placement->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmLodestampMain::SavePlacement()
{
    if (PlacementFile.isEmpty())
        return;
    TWindowPlacement placement;
    // In a maximized or minimized window geometry() does not give the size to go back to, so
    // normalGeometry() is stored there.
    placement.Normal = windowState() & (Qt::WindowMaximized | Qt::WindowMinimized) ? normalGeometry() : geometry();
    placement.Maximized = windowState() & Qt::WindowMaximized;
    placement.Minimized = windowState() & Qt::WindowMinimized;
    placement.PixelsPerInch = logicalDpiY();
    // This runs as a step of the window's destruction, and an exception leaving a destructor would
    // end the program at once. A failed write is therefore logged and the remaining steps go on.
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
