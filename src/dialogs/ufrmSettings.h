// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options dialog: eleven pages over working copies of the settings
// (SettingsDialogModel.h holds them and the rules of OK; the page rules are
// in SettingsDialogRules.h). While it is open only the skin and the file
// pane's toolbar change outside it, live, and Cancel puts both back; OK
// writes everything in its fixed order. The main window opens it through
// ShowSettingsDialog.

#include "dialogs/DialogRunner.h"
#include "dialogs/SettingsDialogModel.h"
#include "dialogs/SettingsDialogRules.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QMenuBar;
class QTimer;
class QTreeWidgetItem;
class TGeoNamesSettings;
class TMenuItems;
class TOlsonTZData;
class TSettings;
class TimageData;

namespace Ui {
class TfrmSettings;
}

// The skin the window's "Default" entry names: the plain look.
inline constexpr char DefaultSkinName[] = "Default";

// The window's skins. The dialog lists the names (without "Default"),
// switches the skin at once when another is chosen and asks which one is
// active when OK stores it. Without Current and Apply the dialog only keeps
// the chosen name.
struct TSkinChoice {
    QStringList Names;
    std::function<QString()> Current;
    std::function<void(const QString &name)> Apply;
};

// What the main window lends the dialog. Nothing is owned.
struct TSettingsDialogHost {
    // The main action list, whose shortcuts the dialog edits (empty: none).
    QObject *ActionList = nullptr;
    // The main menu bar, the shape of the shortcut tree.
    const QMenuBar *MenuBar = nullptr;
    TSkinChoice Skins;
    // Rearranges the real toolbar to a set of groups; called at every change
    // on the toolbar page and on Cancel. Empty: the set's own ApplyToToolbar,
    // which moves the items of the toolbar the settings were built on.
    std::function<void(TToolbarGroups &groups)> ApplyToolbar;
    // The file manager's context menu. Empty: the registry of the settings
    // and the library beside the program.
    std::function<bool()> IsShellExtensionRegistered;
    std::function<void(bool)> RegisterShellExtension;
    // Empty: the settings' GeoNames settings.
    TGeoNamesSettings *GeoNames = nullptr;
    // The zones of the default time-zone list; without them the list holds
    // the stored zone alone.
    const TOlsonTZData *TimeZones = nullptr;
    // The file list's folder: where the start-folder browser starts when the
    // edit is empty.
    QString CurrentFolder;
    // The records of the selected images; their cameras join the crop
    // factors. Read them before (an unread image brings no camera).
    std::vector<TimageData *> Images;
    // The focused file: its file type is selected on the File Options page.
    QString FocusedFile;
    // Opened from the toolbar's settings action: show the toolbar page.
    bool ToolbarPage = false;
    // The window's modal runner for the dialog.
    TDialogRunner Runner;
};

// What the window re-applies after the dialog.
struct TSettingsDialogResult {
    // 1 OK, 2 Cancel. After OK the settings hold the new values (saved only
    // to memory but for the community sections); the window saves them.
    int ModalResult = 2;
    // The crop-factor table changed: the direction views need redrawing.
    bool CropFactorsChanged = false;
    // The map page's address changed: the map pane loads the new page.
    bool MapPageChanged = false;
    // Whether the context menu is registered now, asked after OK.
    bool ShellExtensionRegistered = false;
};

// Shows the options dialog modally through the host's runner: the focused
// file's type selected, the toolbar page or the page of [Misc]
// SettingsPageIdx first. Afterwards [Misc] SettingsPageIdx holds the page
// shown last, whatever the result; after OK [Files] ShowOptionsInitially is
// off.
TSettingsDialogResult ShowSettingsDialog(QWidget *owner, TSettings &settings, const TSettingsDialogHost &host);

class TfrmSettings : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmSettings(QWidget *owner, TSettings &settings, const TSettingsDialogHost &host);
    ~TfrmSettings() override;

    void SetTexts() override;

    // Selects the first file type whose extensions hold the file's; nothing
    // when none does.
    void SelectFileFormat(const QString &fileName);
    // After OK: whether the crop factors changed.
    [[nodiscard]] bool CropFactorsChanged() const { return FModel->CropFactorsChanged(); }
    // After OK: whether the context menu is registered now.
    [[nodiscard]] bool ShellExtensionRegistered() const { return FShellExtensionRegistered; }
    [[nodiscard]] bool Applied() const { return FApplied; }
    // Whether the dialog was closed (by OK, Cancel or its frame).
    [[nodiscard]] bool IsClosed() const { return FClosed; }
    // The page controls as values.
    [[nodiscard]] TSettingsValues GetValues() const;
    [[nodiscard]] TSettingsDialogModel &Model() { return *FModel; }
    [[nodiscard]] int CameraViewMode() const { return FCameraViewMode; }
    [[nodiscard]] QString ChosenSkin() const;

    // File Options.
    void lbFileOptionsClick();
    // A box left the focus: its state reaches the selected sets.
    void OnExitFileFormatOption(int option);
    void btnFileOptionsSelectAllClick();
    void btnFileOptionsSetDefaultsClick();
    // Cameras.
    void SetCameraViewMode(int mode);
    void FillCameraTree();
    // Starts the factor editor on a row (the click and the row change do).
    void EditCameraRow(QTreeWidgetItem *item);
    void acCamerasResetToDefaultExecute();
    void acCamerasCopy2ClipboardExecute();
    // Shortcuts.
    void AssignShortcut(quint16 shortCut);
    void btnMenuHotkeyAssignClick();
    void btnMenuHotkeyToDefaultClick();
    void btnMenuShortcutsDefaultClick();
    // Toolbar.
    void ApplyToolbarGroups();
    void btnToolbarResetToDefaultClick();
    // Internet.
    void ShowProxySource(bool fromSystem);
    void btnGeoNamesCommercialTestClick();

    // The GeoNames account request through the settings' proxy; tests
    // replace it.
    std::function<bool(const QByteArray &user, TGeoNamesSettings::TAccountInfo &info)> GetGeoNamesAccountInfo;

    std::unique_ptr<Ui::TfrmSettings> FUi;
    QAction *acCamerasShowAll = nullptr;
    QAction *acCamerasShowCustom = nullptr;
    QAction *acCamerasShowSelecteds = nullptr;
    QAction *acCamerasResetToDefault = nullptr;
    QAction *acCamerasCopy2Clipboard = nullptr;
    QTimer *timCameraFilter = nullptr;
    QTimer *Timer1 = nullptr;

public slots:
    // OK: the pages' values into the settings, then 1.
    void accept() override;
    // Any close: without OK the skin and the toolbar go back to how they
    // were when the dialog opened.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void ConnectControls();
    void FillControls(const TSettingsValues &values);
    void FillFileOptions();
    void FillTimeZones(const QString &zoneId);
    void FillThemes(const QString &activeSkin);
    void UpdateControlStates();
    void UpdateHelpContext();
    void UpdateSplitDistanceUnit();
    void UpdateCoordinateCaptions();
    void UpdatePathColors();
    [[nodiscard]] std::vector<TFileFormatOptions *> SelectedFileOptions();
    void ApplyFileOptionsToBoxes();
    void SaveOptionClicked(int option);
    [[nodiscard]] QCheckBox *SaveOptionBox(int option) const;
    void FlushSaveOptionBoxes();
    void CloseCameraEditor();
    void RefreshCameraRow(QTreeWidgetItem *item);
    void BuildMenuTree();
    void RefreshShortcutTexts();
    [[nodiscard]] QAction *FocusedCommand() const;
    void UpdateShortcutStates();
    void tvMainMenuFocusChanged();
    void edMenuHotkeyChange();
    void LoadToolbarGroups();
    void LoadToolbarGroupItems();
    void MoveListEntry(bool groups, int delta);
    void CheckAllToolbarItems(bool checked);
    void UpdateToolbarStates();
    void ChooseTheme(const QString &name);
    void BrowseInitialDir();
    void BrowseGpsBabel();

    TSettings &FSettings;
    TSettingsDialogHost FHost;
    std::unique_ptr<TSettingsDialogModel> FModel;
    std::unique_ptr<TMenuItems> FMenu;
    QString FSkinAtOpen;
    QString FChosenSkin;
    // The split distance exactly, in the unit the edit shows; the edit
    // rounds it for display only.
    double FSplitDistance = 0;
    bool FSplitInFeet = false;
    int FCameraViewMode = cvmAll;
    // Set while the dialog itself sets controls: no question is asked then.
    bool FUpdating = false;
    bool FApplied = false;
    bool FClosed = false;
    bool FShellExtensionRegistered = false;
    bool FShownOnce = false;
    // The rows of the File Options list the save-option boxes show.
    QList<int> FBoxRows;
    // Save-option boxes the user changed since they last reached the sets.
    QList<int> FChangedSaveOptions;
};
