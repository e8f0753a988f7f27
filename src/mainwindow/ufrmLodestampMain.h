// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one main window: the file pane in the middle, the preview,
// map, tracks and metadata panes docked around it, the action table, the busy
// state, named layouts, and the start-up and shutdown sequences. The services
// it owns sit behind TShellServices, so each sequence is an ordered table of
// named steps that a test can record.

#include "mainwindow/BusyState.h"
#include "settings/DockingLayouts.h"
#include "settings/StartupOptions.h"

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDialog;
class QDockWidget;
class QIcon;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;
class QTimer;
class TActionTimer;
class TDeferredAction;
class TMainWindowDocking;
class TFilePane;
class TMapPane;
class TTracksPane;
class TMetadataPane;
class TEditCommands;
class TShareCommands;
class TSkinStyle;
enum class TDockStyle;

// What the window's sequences need of the services it owns: the steps of the
// sequences that are not the window's own.
class TfrmLodestampMain;
class TShellServices {
public:
    virtual ~TShellServices() = default;
    // Called once, before the first step, with the window being built.
    virtual void Attach(TfrmLodestampMain &window) { (void)window; }
    virtual void Step(const char *name) { (void)name; }
    // Whether Step carries out the name; the window refuses to start with a
    // step nobody carries out. Services that only record take every name.
    [[nodiscard]] virtual bool HasStep(const char *name) const
    {
        (void)name;
        return true;
    }
    // The map bridge: whether it exists and has loaded its page.
    [[nodiscard]] virtual bool MapExists() { return false; }
    [[nodiscard]] virtual bool MapLoaded() { return false; }
    // The folder to list at start when the command line names none: the
    // settings' start folder, else the folder history's current entry, else
    // the pictures folder; empty: none.
    [[nodiscard]] virtual QString StartFolder() { return {}; }
    // The skin the panes are made in, as the settings will most likely give
    // it; empty: the plain look. Panes made in another skin than the one the
    // settings give are all polished again.
    [[nodiscard]] virtual QString StartSkin() { return {}; }
};

// Numbered texts of the second table are written T2(n).
inline constexpr int UiText2Base = 10000;
constexpr int T2(int id) { return UiText2Base + id; }
// The numbered text (see T2), translated; empty for 0.
[[nodiscard]] QString NumberedUiText(int id);

struct TActionDef {
    const char *Name;
    const char *Caption;          // the text itself where no numbered text gives it
    QKeySequence Shortcut;
    bool Checkable = false;
    int CaptionText = 0;          // numbered text of the caption; 0: Caption
    int HintText = 0;             // numbered text of the hint; 0: none
    const char *CaptionFormat = nullptr; // "%1..." and the like; null: the text alone
    const char *Group = nullptr;  // actions of one group exclude each other
    bool Hidden = false;          // a hidden command: in no menu or toolbar, its key works
};

// The program's icon (window, dialogs, desktop entry).
[[nodiscard]] QIcon ProgramIcon();
// Its SVG, and the sizes of the images the window system is handed, which
// the start draws beside the window's building.
[[nodiscard]] QString ProgramIconFile();
[[nodiscard]] std::vector<QSize> ProgramIconSizes();

// The window's actions in their list order.
[[nodiscard]] const std::vector<TActionDef> &MainActionTable();
[[nodiscard]] QString ActionCaption(const TActionDef &def);
[[nodiscard]] QString ActionHint(const TActionDef &def);
// The keys a Linux desktop's users expect, added after an action's own key.
[[nodiscard]] const std::vector<std::pair<const char *, QKeySequence>> &DesktopShortcuts();
// The key combinations the user may not give to other actions, in order.
[[nodiscard]] QList<QKeySequence> ReservedShortcuts();

class TfrmLodestampMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmLodestampMain(std::shared_ptr<TShellServices> services = {}, QWidget *parent = nullptr);
    ~TfrmLodestampMain() override;

    [[nodiscard]] QAction *Action(const QString &name) const;
    // The action of that name; made (and added to the window) when the table
    // does not hold it yet.
    QAction *EnsureAction(const QString &name, const QString &caption, const QKeySequence &shortcut = {},
                          bool checkable = false);
    [[nodiscard]] QDockWidget *Pane(const QString &name) const;
    // The menus of the main menu bar and their submenus, by name.
    [[nodiscard]] QMenu *Menu(const QString &name) const;
    // The action list: every action of the window is a child of it, in list order.
    [[nodiscard]] QObject &ActionList() const { return *FActionList; }
    [[nodiscard]] QToolBar *FilesToolbar() const { return FFilesToolbar; }
    // Captions and hints of the actions, menus, panes and controls in the
    // current language, and the help pages of that language.
    void ApplyLanguageTexts();
    // The short texts of commands whose caption needs its menu around it.
    void ApplyShortActionTexts();
    // The language menu as it opens: the installed languages and the system's.
    void LanguageMenuAboutToShow();
    // Switches the user interface to the language (empty: the system's).
    void SelectLanguage(const QString &code);
    // Opens the help pages at the context (HelpContents for their start).
    void OpenHelp(int context);
    // The help pages in use; empty: there are none.
    QString HelpFile;
    // The skin of that name (an unknown one is the plain look), applied now.
    void SetSkin(const QString &name);
    // Colours the window as its skin says.
    void ApplySkin();
    static TSkinStyle *SkinStyle();
    // Takes the services' start skin, its palette and its pane titles, before the panes.
    void StartInSkin();
    QString SkinName = QStringLiteral("Default");
    TDockStyle DockStyle{};
    // The menus, actions and widgets of that name, from the window's named
    // objects gathered once by CaptionTargetsByName; raises std::logic_error
    // when there is none.
    [[nodiscard]] QList<QObject *> CaptionTargets(const char *name, const QHash<QString, QList<QObject *>> &byName) const;
    [[nodiscard]] QHash<QString, QList<QObject *>> CaptionTargetsByName() const;
    [[nodiscard]] static QString ProgramFolder();

    // The step names of the sequences, in order. The window carries out its
    // own steps (IsWindowStep) and hands every other one to its services.
    [[nodiscard]] static QStringList FormCreateSteps();
    [[nodiscard]] static QStringList ApplySettingsSteps();
    [[nodiscard]] static QStringList FormDestroySteps();
    // The map's own start: its web engine would hold the window back for
    // longer than everything else together, so the bridge and its browser
    // are made, given what the start gave the map and load the page only
    // once the window has first been painted.
    [[nodiscard]] static QStringList CreateMapSteps();
    [[nodiscard]] static bool IsWindowStep(const QString &name);
    void ApplySettings();

    // A second start forwarded its words (joined by 0xFF).
    void ReceiveForwardedCommandLine(const QByteArray &text);

    // Where the file pane takes over the start-up options: list a folder,
    // select files, select all, open the editor, rename, upload. Unset hooks
    // do nothing.
    struct TStartupHooks {
        std::function<void(const QString &folder)> BrowseTo;
        std::function<void(const QStringList &files)> SelectFiles;
        std::function<void(const QStringList &files)> BuildCollection;
        std::function<void()> ShowSelectionOnMap;
        std::function<void()> SetPositionMarkerFromFocusedImage;
        std::function<void()> ShowFilesOnMap;
        std::function<void()> SelectAll;
        std::function<void()> EditSelectedImages;
        std::function<bool()> QuerySaveChanges;
    } StartupHooks;
    void ProcessStartupOptions();
    [[nodiscard]] bool IsMapPaneShown() const;
    void ShowMapPane(bool show);

    // "*Photos — Lodestamp 40%": the unsaved mark while images are changed,
    // the listed folder's name and the program's title (with the busy
    // percentage); the program's title alone without a folder.
    [[nodiscard]] static QString WindowTitleText(const QString &programTitle, const QString &folder, bool modified);
    // Gives the window the title of its folder, changes and work now.
    void UpdateWindowTitle();

    bool BeginWork(int max, const QString &caption) { return Busy.BeginWork(max, caption); }
    void EndWork() { Busy.EndWork(); }
    // Enables the actions, submenus and controls from the window's state and
    // gives the focused control the keys it needs, now.
    void UpdateActionStates();
    // The same pass once the current event is handled; several requests
    // meanwhile make one pass.
    void PostActionStates();

    // Layouts.
    void RebuildLayoutActions();
    [[nodiscard]] const QList<QAction *> &LayoutActions() const { return FLayoutActions; }
    void SetMapEditPanel(bool value);
    [[nodiscard]] bool IsMapEditPanelShown() const;
    void ApplyDefaultLayout();
    // Refilled by the view menu before it opens.
    void ViewMenuAboutToShow();
    [[nodiscard]] QMenu *ViewMenu() const { return FViewMenu; }

    // Opens a dialog modally, keeping ModalDialogOpen set meanwhile. Tests
    // replace DialogRunner to script the result.
    int ShowModal(QDialog &dialog);
    static std::function<int(QDialog &)> DialogRunner;

    // Runs when a save posted by the close question ends: closes the window
    // when the save left nothing changed.
    void SaveFinished(bool closeNow);
    // Whether a close request may ask its question now: no work, dialog or
    // loop of its own is running. Else the window waits until it may.
    [[nodiscard]] bool MayAskToClose() const;
    // True while a close stops the running work: a save then finishes the
    // image at hand, where Escape ends it.
    [[nodiscard]] bool StoppingForClose() const { return FStoppingForClose; }
    // The system ends the program (a termination signal, a logout): the
    // window closes without a question, dialogs are dismissed and running
    // work is cancelled; settings, layouts, caches and indexes are written as
    // at every close, changed images are left as they are and the log says
    // how many. The program quits once the window has closed.
    void EndBySystem(const QString &reason);
    // A desktop logout asks first: with interaction allowed and changed
    // images, the save question (Yes saves now). False: the logout is to
    // be cancelled.
    bool CommitSessionData(bool interactionAllowed);

    // The settings file whose [WindowSettings] keeps the placement; empty:
    // the placement is neither restored nor saved.
    QString PlacementFile;
    void RestorePlacement();
    void SavePlacement();

    TBusyState Busy;
    bool Starting = true;
    bool ModalDialogOpen = false;
    TStartupOptions StartupOptions;
    TDockingLayouts Layouts;
    QString ListedFolder;
    QStringList CollectionFiles;
    QString BaseCaption = QStringLiteral("Lodestamp");
    QProgressBar *pbFiles = nullptr;
    // Shown with pbFiles: cancels the work as Escape does.
    QPushButton *btnFilesCancel = nullptr;
    QLabel *lblFilesStatus = nullptr;
    QWidget *pnlMapInfo = nullptr;
    std::map<QString, QTimer *> Timers;

    // The panes' and commands' controllers, children of the window, each
    // made by its Install function in a file of its own.
    TFilePane *FilePane = nullptr;
    TMapPane *MapPane = nullptr;
    TTracksPane *TracksPane = nullptr;
    TMetadataPane *MetadataPane = nullptr;
    TEditCommands *Edits = nullptr;
    TShareCommands *Sharing = nullptr;

signals:
    // The window has been painted for the first time.
    void FirstShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void CloseForSystem(QCloseEvent *event);
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreatePanes();
    void CreateMenus();
    QMenu *AddMenu(QWidget *parent, const char *name, int captionText, std::initializer_list<const char *> items);
    void CreateTimers();
    void InstallFilePane();
    void InstallMapPane();
    void InstallTracksPane();
    void InstallMetadataPane();
    void InstallEditCommands();
    void InstallShareCommands();
    void WirePanes();
    // The file pane's main toolbar, from the window's commands.
    void FillFilesToolbar();
    // Frees the panes as the window is destroyed.
    void ReleasePanes();
    void DisconnectIncomingSignals();
    void WireFilesAndEdits();
    void FormCreate();
    void FormDestroy();
    void RunSteps(const QStringList &steps);
    // Raises std::logic_error when a step of the sequences has no code.
    void CheckSteps() const;
    using TWindowStep = void (TfrmLodestampMain::*)();
    [[nodiscard]] static const std::vector<std::pair<const char *, TWindowStep>> &WindowSteps();
    // The window's own steps.
    void SetWorking();
    void StoreDefaultLayout();
    void EditionBranding();
    void RestoreLayout();
    void PostAfterStart();
    void FreeDeferredActions();
    void FreeActionTimer();
    void ClearWorking();
    void OnPaneShown(QDockWidget *pane);
    void OnFirstShown();
    void WireActionStates();
    void WireCommands();
    void ResizeToScreenshot();
    // The action, submenu or control of that name; raises std::logic_error
    // for a name the window does not have.
    [[nodiscard]] QObject *StateTarget(const char *name, std::optional<QHash<QString, QWidget *>> &controls);

    // The program's part of the title: the caption, or it with the percentage.
    QString FProgramTitle;
    std::shared_ptr<TShellServices> FServices;
    std::unique_ptr<TMainWindowDocking> FDocking;
    // Looked up by name hundreds of times while the window is built.
    QHash<QString, QAction *> FActions;
    std::map<QString, QDockWidget *> FPanes;
    std::map<QString, QMenu *> FMenus;
    QObject *FActionList = nullptr;
    QToolBar *FFilesToolbar = nullptr;
    QList<QAction *> FLayoutActions;
    TActionTimer *FActionTimer = nullptr;
    QMenu *FViewMenu = nullptr;
    QAction *FViewMenuLayoutsStart = nullptr;
    bool FClosing = false;
    bool FStoppingForClose = false;
    bool FEndBySystem = false;
    QTimer *FCloseWhenFree = nullptr;
    bool FPlacementRestored = false;
    bool FFirstShown = false;
    TDeferredAction *FCreateMap = nullptr;
    TDeferredAction *FAfterStart = nullptr;
    bool FAfterStartWaits = false;
    QTimer *FActionStatesTimer = nullptr;
    // The targets of the states by their place in the list of states (the
    // same names in the same order every pass), each as the action or
    // control it is.
    struct TStateTarget {
        const char *Name = nullptr;
        QPointer<QObject> Target;
        QAction *Action = nullptr;
        QWidget *Widget = nullptr;
    };
    std::vector<TStateTarget> FStateTargets;
};
