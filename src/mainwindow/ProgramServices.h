// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The services of the running program behind the window's sequences: the
// log, the refresh thread, the settings (loaded at start, pushed into the
// window and its services, written back at the end), the undo history,
// ExifTool, the web access of the look-ups and the map, the time-zone
// database and location cache, the GPSBabel catalogue and the track cache.
// Each step is a member function in one table; a name the table does not
// hold is a fault of the program and raises.

#include "mainwindow/CoachingHints.h"
#include "mainwindow/StartupRules.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "dialogs/DialogRunner.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class TBackgroundWebCheck;
class TChangesHistory;
class TimageData;
class TExifTool;
class TGoogleMap;
class TGpsTrackCache;
class TImageDataRefreshThread;
class TToolBarItems;
class TVuskLogger;
struct TWindowViewState;

class TProgramServices : public TShellServices {
public:
    // The log goes to "Lodestamp.log" in logFolder (the private temporary
    // folder); empty: no log file. Without an environment no settings are
    // made: the window runs on its designed state and writes nothing.
    explicit TProgramServices(QString logFolder, std::optional<TSettingsEnvironment> environment = {});
    ~TProgramServices() override;
    void Attach(TfrmLodestampMain &window) override { FWindow = &window; }
    // Raises std::logic_error for a name without a step.
    void Step(const char *name) override;
    [[nodiscard]] bool HasStep(const char *name) const override;
    [[nodiscard]] QString StartFolder() override;
    // The settings' own skin, which a settings file that names none gives.
    [[nodiscard]] QString StartSkin() override;
    [[nodiscard]] bool MapExists() override;
    [[nodiscard]] bool MapLoaded() override;

    [[nodiscard]] TImageDataRefreshThread *RefreshThread() const { return FRefreshThread.get(); }
    [[nodiscard]] TSettings *Settings() const { return FSettings.get(); }
    [[nodiscard]] TExifTool *ExifTool() const { return FExifTool; }
    [[nodiscard]] TChangesHistory *ChangesHistory() const { return FChangesHistory.get(); }
    TCoachingHints CoachingHints;
    // Where the map starts, set while the window starts.
    TMapStart MapStart;
    // Shows a failure to write the settings at the end; replaceable for tests.
    std::function<void(const QString &message)> ReportSaveFailure;
    // Puts the map bridge on the map pane; InstallMapBrowser unless a test
    // binds a page of its own.
    std::function<void(TfrmLodestampMain &window, const TMapStart &start)> InstallMap;
    // Today for the automatic update check; replaceable for tests.
    std::function<TDateTime()> Clock;
    // True while the automatic checks after the start wait for the web site
    // or the ExifTool release feed (they run off the window's thread; the
    // rest of the checks after the start follow their end).
    [[nodiscard]] bool StartupCheckRunning() const;
    // True while Help > Check for Update waits for the web site (off the
    // window's thread as well; the update information or the failure follows).
    [[nodiscard]] bool MenuCheckRunning() const;

    using TStepFunction = void (TProgramServices::*)();
    struct TStepEntry {
        const char *Name;
        TStepFunction Run;
        bool NeedsSettings; // skipped while the services run without settings
    };
    [[nodiscard]] static const std::vector<TStepEntry> &StepTable();

private:
    // Start-up.
    void CreateLogger();
    void CreateAltFix();
    void RemoveUtf7CodePage();
    void CreateRefreshThread();
    void SetTitles();
    void BindModalEvents();
    void CreateLists();
    void CreateActionTimerAndHistory();
    void CreateSettings();
    void NameToolbarGroups();
    void InitCoachingHints();
    void ReserveShortcuts();
    void EnablePlacement();
    void CreateFolderPopup();
    void LoadSettings();
    void RegisterRawDecoder();
    void CreateImageView();
    void MapStartPosition();
    void CreateMap();
    void CreateTracks();
    void CreateLogs();
    void CreateExifTool();
    void CheckImageInfoActions();
    void LoadMapPage();
    void UpdateTrackActionStates();
    // Applying the settings.
    void Language();
    void WebAccess();
    void TimeZonesAndLocationCache();
    void GpsBabel();
    void Skin();
    void ExifToolProxy();
    void LanguageTexts();
    void MapActions();
    void ViewMode();
    void TracksActions();
    void FavoritesBox();
    void MapSearchHistory();
    void ThumbnailSize();
    void Preview();
    void TracksZoom();
    void TrackDisplayOptions();
    void TrackPointList();
    void IptcCodePage();
    void MapProxy();
    void FilterActions();
    void TemplateMenus();
    // After the start, on demand (ProgramCommands.cpp).
    void RunAfterStartChecks();
    // The automatic update check of RunAfterStartChecks, started off the
    // window's thread; false when nothing is to be asked.
    bool StartStartupCheck(bool shown);
    // The rest of RunAfterStartChecks: the ExifTool update and the save.
    void FinishAfterStartChecks(bool shown, bool updateShown);
    // The release feed is read off the window's thread; its end offers a
    // newer ExifTool and saves.
    bool StartExifToolCheck(bool shown);
    void OfferExifToolUpdate(bool shown);
    void CheckForUpdateFromMenu();
    void ExifToolUpdate();
    void BackupSettings();
    void RestoreSettings();
    void TakeLayouts();
    void Options();
    void OptionsToolbar();
    void ShowOptions(bool toolbarPage);
    [[nodiscard]] TDialogRunner Runner() const;
    void ResetCoachingHints();
    void UpdateFocusMarker();
    // Shutdown.
    void StopRefreshThread();
    void StopChangeNotification();
    void StoreWindowState();
    void SaveSettings();
    void FreeChangesHistory();
    void FreeTracks();
    void FreeTrackCache();
    void FreeMap();
    void FreeLogs();
    void FreeLists();
    void FreeSettings();
    void FreeLogger();

    [[nodiscard]] TGoogleMap *Map() const;

    QString FLogFolder;
    std::optional<TSettingsEnvironment> FEnvironment;
    TfrmLodestampMain *FWindow = nullptr;
    std::unique_ptr<TVuskLogger> FLogger;
    std::unique_ptr<TImageDataRefreshThread> FRefreshThread;
    std::unique_ptr<TChangesHistory> FChangesHistory;
    std::unique_ptr<TToolBarItems> FToolbarItems;
    std::unique_ptr<TSettings> FSettings;
    // The metadata pane's ExifTool: the one the program reads with.
    TExifTool *FExifTool = nullptr;
    std::unique_ptr<TGpsTrackCache> FTrackCache;
    // The automatic check runs once per run of the program.
    bool FUpdateCheckRan = false;
    std::unique_ptr<TBackgroundWebCheck> FWebCheck;
    std::unique_ptr<TBackgroundWebCheck> FExifToolCheck;
    std::unique_ptr<TBackgroundWebCheck> FMenuCheck;
};

// While the menu is searched for shortcuts (at the start, and while the
// options dialog shows its shortcut tree), the files' rename item stands for
// the general rename command and the two view-mode actions count as hidden;
// all of it is undone when the object goes.
class TShortcutMenuView {
public:
    explicit TShortcutMenuView(TfrmLodestampMain &window);
    ~TShortcutMenuView();
    TShortcutMenuView(const TShortcutMenuView &) = delete;
    TShortcutMenuView &operator=(const TShortcutMenuView &) = delete;

private:
    QAction *FRename;
    QMenu *FImages;
    QList<QAction *> FHidden;
};

// Gives the record the IPTC code page and the save options of its file type.
void ApplyFileOptionsToImage(TimageData &image, const TSettings &settings, int iptcCodePage);

// The view state of the window's actions as the settings keep it, and the
// keys of that state written into the settings' fields.
[[nodiscard]] TWindowViewState CollectWindowViewState(const TfrmLodestampMain &window);
void ApplyViewStateWrites(TSettings &settings, const QList<struct TIniWrite> &writes);
