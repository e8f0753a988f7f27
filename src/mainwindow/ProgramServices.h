// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The services of the running program behind the window's step tables: the
// log, the refresh thread, the settings (loaded at start, pushed into the
// window, written back at the end), the undo history and ExifTool. The steps
// whose services are not wired here stay no-ops.

#include "mainwindow/CoachingHints.h"
#include "mainwindow/StartupRules.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QString>

#include <memory>
#include <optional>

class TChangesHistory;
class TExifTool;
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
    void Step(const char *name) override;
    [[nodiscard]] QString StartFolder() override;
    [[nodiscard]] bool MapExists() override;
    [[nodiscard]] bool MapLoaded() override;

    [[nodiscard]] TImageDataRefreshThread *RefreshThread() const { return FRefreshThread.get(); }
    [[nodiscard]] TSettings *Settings() const { return FSettings.get(); }
    [[nodiscard]] TExifTool *ExifTool() const { return FExifTool.get(); }
    [[nodiscard]] TChangesHistory *ChangesHistory() const { return FChangesHistory.get(); }
    TCoachingHints CoachingHints;
    // Where the map starts, set while the window starts.
    TMapStart MapStart;
    // Shows a failure to write the settings at the end; replaceable for tests.
    std::function<void(const QString &message)> ReportSaveFailure;

private:
    void ApplySettingsStep(const char *name);
    void ReserveShortcuts();
    void NameToolbarGroups();
    void StoreWindowState();

    QString FLogFolder;
    std::optional<TSettingsEnvironment> FEnvironment;
    TfrmLodestampMain *FWindow = nullptr;
    std::unique_ptr<TVuskLogger> FLogger;
    std::unique_ptr<TImageDataRefreshThread> FRefreshThread;
    std::unique_ptr<TChangesHistory> FChangesHistory;
    std::unique_ptr<TToolBarItems> FToolbarItems;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TExifTool> FExifTool;
};

// The view state of the window's actions as the settings keep it, and the
// keys of that state written into the settings' fields.
[[nodiscard]] TWindowViewState CollectWindowViewState(const TfrmLodestampMain &window);
void ApplyViewStateWrites(TSettings &settings, const QList<struct TIniWrite> &writes);
