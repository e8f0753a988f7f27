// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramServices.h"

#include "foundation/Translation.h"
#include "foundation/VirtualKeys.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "geodata/GoogleMap.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "mainwindow/WindowState.h"
#include "settings/CodePages.h"
#include "settings/ui/MenuBarItems.h"
#include "settings/ui/ToolBarItems.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <cstring>

namespace {

bool is(const char *name, const char *step)
{
    return std::strcmp(name, step) == 0;
}

bool checked(const TfrmLodestampMain &window, const char *name)
{
    const QAction *action = window.Action(QLatin1String(name));
    return action && action->isChecked();
}

void check(TfrmLodestampMain &window, const char *name, bool on)
{
    if (QAction *action = window.Action(QLatin1String(name)))
        action->setChecked(on);
}

// Checks the action of the value's place and unchecks the others; a value
// that has no place unchecks all.
void checkOneOf(TfrmLodestampMain &window, std::initializer_list<const char *> names, int value)
{
    int i = 0;
    for (const char *name : names)
        check(window, name, i++ == value);
}

// The metadata pane's view actions from [ImageInfo].
void CheckImageInfoActions(TfrmLodestampMain &window, const TSettings &s, TExifTool *exifTool)
{
    checkOneOf(window,
               {"acImageInfoShowFieldsAll", "acImageInfoShowFieldsLodestamp", "acImageInfoShowFieldsExif",
                "acImageInfoShowFieldsXmp", "acImageInfoShowFieldsIptc"},
               s.ImageInfoFields);
    if ((s.ImageInfoFields < 0 || s.ImageInfoFields > 4) && exifTool) {
        exifTool->SetCustomTags(s.ImageInfoFieldSets->ImageInfoCustomFields);
    }
    checkOneOf(window,
               {"acImageInfoGroupByNone", "acImageInfoGroupByGeneralLocation", "acImageInfoGroupBySpecificLocation",
                "acImageInfoGroupByCategory"},
               s.ImageInfoGroupMode);
    check(window, "acImageInfoShowHexdump", s.ImageInfoShowHexdump);
    check(window, "acImageInfoShowRawValues", s.ImageInfoShowRawValues);
    checkOneOf(window, {"acImageInfoShowTagIdNo", "acImageInfoShowTagIDHexadecimal", "acImageInfoShowTagIDDecimal"},
               s.ImageInfoTagFormat);
    check(window, "acImageInfoShowEmptyFields", s.ImageInfoShowEmptyFields);
    checkOneOf(window,
               {"acImageInfoCoordinatesFormatStandard", "acImageInfoCoordinatesFormatDecimal",
                "acImageInfoCoordinatesFormatSexagesimal"},
               s.ImageInfoCoordinateFormat);
    check(window, "acImageInfoShowWarnings", s.ImageInfoShowWarnings);
    check(window, "acImageInfoShowErrors", s.ImageInfoShowErrors);
}

} // namespace

TProgramServices::TProgramServices(QString logFolder, std::optional<TSettingsEnvironment> environment)
    : FLogFolder(std::move(logFolder)), FEnvironment(std::move(environment))
{
}

TProgramServices::~TProgramServices()
{
    // A window that never ran its destruction steps still leaves nothing
    // running behind it.
    Step("StopRefreshThread");
    FExifTool.reset();
    if (GSettings == FSettings.get())
        GSettings = nullptr;
    FSettings.reset();
    Step("FreeLogger");
}

QString TProgramServices::StartFolder()
{
    if (!FSettings)
        return {};
    if (const QString initial = FSettings->GetInitialDir(); !initial.isEmpty())
        return initial;
    if (const QString current = FSettings->FolderHistory.Current(); !current.isEmpty())
        return current;
    return FSettings->PicturesFolder;
}

void TProgramServices::Step(const char *name)
{
    if (is(name, "CreateLogger")) {
        if (FLogFolder.isEmpty() || FLogger)
            return;
        FLogger = std::make_unique<TVuskLogger>(
            QFile::encodeName(QDir(FLogFolder).filePath(QStringLiteral("Lodestamp.log"))));
        FLogger->SetAllEnabled(false);
        FLogger->SetEnabled(lcError, 0, true);
        FLogger->SetEnabled(lcError, 1, true);
        FLogger->SetActive(true);
        GLogger = FLogger.get();
    } else if (is(name, "RemoveUtf7CodePage")) {
        GCodePages().Remove(65000);
    } else if (is(name, "CreateRefreshThread")) {
        if (FRefreshThread)
            return;
        FRefreshThread = std::make_unique<TImageDataRefreshThread>(TImageDataRefreshThread::ProgramWorkerCount());
        GImageDataRefreshThreads.push_back(FRefreshThread.get());
    } else if (is(name, "CreateActionTimerAndHistory")) {
        FChangesHistory = std::make_unique<TChangesHistory>();
    } else if (is(name, "StopRefreshThread")) {
        if (!FRefreshThread)
            return;
        // Terminate drops a hand-off to the UI thread that is still pending,
        // so waiting here cannot hold a worker that waits for us.
        FRefreshThread->Terminate();
        FRefreshThread->WaitFor();
        auto &threads = GImageDataRefreshThreads;
        threads.erase(std::remove(threads.begin(), threads.end(), FRefreshThread.get()), threads.end());
        FRefreshThread.reset();
    } else if (is(name, "FreeChangesHistory")) {
        FChangesHistory.reset();
    } else if (is(name, "FreeLogger")) {
        if (GLogger == FLogger.get())
            GLogger = nullptr;
        FLogger.reset();
    } else if (is(name, "ResetCoachingHints")) {
        CoachingHints.Reset();
    } else if (FEnvironment && FWindow) {
        ApplySettingsStep(name);
    }
}

void TProgramServices::ApplySettingsStep(const char *name)
{
    TfrmLodestampMain &w = *FWindow;
    if (is(name, "CreateSettings")) {
        FToolbarItems = std::make_unique<TToolBarItems>(*w.FilesToolbar());
        FSettings = std::make_unique<TSettings>(w.ActionList(), *FToolbarItems, *FEnvironment);
        GSettings = FSettings.get();
        w.StartupOptions = *FSettings->StartupOptions;
        return;
    }
    if (!FSettings)
        return;
    TSettings &s = *FSettings;
    if (is(name, "NameToolbarGroups")) {
        NameToolbarGroups();
    } else if (is(name, "InitCoachingHints")) {
        CoachingHints.Init(s.ConfigFileName, QStringLiteral("Hints"));
    } else if (is(name, "ReserveShortcuts")) {
        ReserveShortcuts();
    } else if (is(name, "EnablePlacement")) {
        w.PlacementFile = s.ConfigFileName;
    } else if (is(name, "LoadSettings")) {
        s.LoadFromIni();
        // The window works on its own copy of the layouts; the default one is
        // the arrangement it captured before the load.
        const QByteArray designed = w.Layouts.DefaultData;
        w.Layouts = s.DockingLayouts;
        w.Layouts.DefaultData = designed;
    } else if (is(name, "MapStartPosition")) {
        std::optional<std::pair<double, double>> home;
        if (const TLocationFavorite *favorite = s.LocationFavorites->GetHome())
            home = std::pair{favorite->GetLatitude(), favorite->GetLongitude()};
        MapStart = MapStartPosition(s.MapShowLastPositionOnStartup, s.MapLastLatitude, s.MapLastLongitude,
                                    s.MapLastZoomLevel, home);
    } else if (is(name, "CreateExifTool")) {
        FExifTool = std::make_unique<TExifTool>(s.GetExifToolPath(), s.GetIptcCodepage());
    } else if (is(name, "CheckImageInfoActions") || is(name, "ImageInfoActions")) {
        CheckImageInfoActions(w, s, FExifTool.get());
    } else if (is(name, "Language")) {
        UseLanguage(s.Language.toLatin1());
        s.SetLanguage(s.Language);
    } else if (is(name, "ExifToolProxy")) {
        // The password goes to ExifTool's environment only; it is never
        // logged or shown.
        if (FExifTool) {
            FExifTool->ProxyServer = s.ProxyServer.toUtf8();
            FExifTool->ProxyPort = s.ProxyPort;
            FExifTool->ProxyPassword = s.ProxyPassword.toUtf8();
        }
    } else if (is(name, "LanguageTexts")) {
        w.ApplyLanguageTexts();
        CoachingHints.Translate();
        if (FExifTool)
            FExifTool->SetLanguage(s.EffectiveLanguage.left(2).toLatin1());
    } else if (is(name, "MapActions")) {
        checkOneOf(w,
                   {"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid", "acMapTypeTerrain", "acMapTypeOsm",
                    "acMapTypeOsmarender"},
                   s.MapType);
        check(w, "acMapFileAutoHint", s.MapAutoHint);
        check(w, "acMapShowFavorites", s.ShowFavorites);
        check(w, "acMapImageDirectionSizeUsePOVIfAvailable", s.MapDirectionSizeUsePOVIfAvailable);
        // [Map] MapDirectionSize 0, 1, 2, 3, 4, 5: 1, 2, 5, 10, 20 and size to map.
        checkOneOf(w,
                   {"acMapImageDirectionSize1", "acMapImageDirectionSize2", "acMapImageDirectionSize5",
                    "acMapImageDirectionSize10", "acMapImageDirectionSize20", "acMapImageDirectionSizeSizeToMap"},
                   s.MapDirectionSize);
        check(w, "acMapShowCenterCross", s.ShowCrosshair);
        check(w, "acMapShowDragMarker", s.ShowPositionMarker);
        check(w, "acMapShowOverviewMap", s.ShowOverviewMap);
        check(w, "acMapShowFocusedDirection", s.ShowFocusedDirection);
        check(w, "acMapLockDirectionAngle", s.LockDirectionAngle);
    } else if (is(name, "ViewMode")) {
        check(w, "acFilesViewReport", s.ViewMode == 0);
        check(w, "acFilesViewThumbnails", s.ViewMode != 0);
        // The list was made before the settings existed: its columns and its
        // view follow them now.
        if (w.FilePane) {
            w.FilePane->ApplyColumnLayout();
            w.FilePane->SetViewMode(s.ViewMode);
        }
    } else if (is(name, "TracksActions")) {
        check(w, "acTracksSortByFilename", !s.TracksSortByDate);
        check(w, "acTracksSortByDate", s.TracksSortByDate);
        check(w, "acWaypointsAutoHint", s.TracksAutoHint);
    } else if (is(name, "ThumbnailSize")) {
        s.ThumbnailSize = ClampThumbnailSize(s.ThumbnailSize);
        if (w.FilePane)
            w.FilePane->ApplyThumbnailSize();
    } else if (is(name, "Preview")) {
        checkOneOf(w,
                   {"acPreviewFitModeWidthAndHeight", "acPreviewFitModeWidth", "acPreviewFitModeHeight",
                    "acPreviewFitModeWidthOrHeight"},
                   s.PreviewFitMode);
        check(w, "acPreviewAutofit", s.PreviewAutoFit);
        check(w, "acPreviewAutoCenter", s.PreviewAutoCenter);
    } else if (is(name, "TracksZoom")) {
        check(w, "acMapAutoCenterFocused", s.CenterFocusedImage);
        check(w, "acShowTrackPoints", s.TracksShowPoints);
    } else if (is(name, "IptcCodePage")) {
        if (FExifTool)
            FExifTool->IptcCodePage = s.GetIptcCodepage();
    } else if (is(name, "FilterActions")) {
        check(w, "acFilesFilterEnabled", s.FiltersEnabled);
        check(w, "acFilesFilterCustomEnabled", s.FilterCustom.IsActive());
        check(w, "acFilesShowHint", s.ShowHint);
    } else if (is(name, "RunAfterStartChecks")) {
        if (s.ShowOptionsInitially) {
            if (QAction *settings = w.Action(QStringLiteral("acSettings")))
                settings->trigger();
        } else if (s.TimeZoneSaveToExif && !s.TimeZoneSaveToExifResetted) {
            s.TimeZoneSaveToExif = false;
        }
    } else if (is(name, "StoreWindowState")) {
        StoreWindowState();
    } else if (is(name, "SaveSettings")) {
        s.DockingLayouts = w.Layouts;
        try {
            s.SaveToIni();
        } catch (const std::exception &e) {
            // The old file stays whole (every write goes through a new file
            // renamed into place); the user learns that the changes are lost.
            LogWriteLine(lcError, QStringLiteral("Settings not saved"), &e);
            const QString message =
                QStringLiteral("The settings could not be saved:\n%1\n\n%2")
                    .arg(QDir::toNativeSeparators(s.ConfigFileName), QString::fromLocal8Bit(e.what()));
            if (ReportSaveFailure)
                ReportSaveFailure(message);
            else
                ShowMessageDialog(nullptr, message, mtError, mbOK);
        }
    } else if (is(name, "FreeSettings")) {
        FExifTool.reset();
        if (GSettings == FSettings.get())
            GSettings = nullptr;
        FSettings.reset();
        FToolbarItems.reset();
    }
}

void TProgramServices::NameToolbarGroups()
{
    static const std::pair<const char *, const char *> names[] = {
        {"subTBFilesViewMode", "View"}, {"btnTBFilesRefresh", "Refresh"},     {"subTBFilesSearch", "Search"},
        {"btnTBFilesRename", "Tools"},  {"btnTBFilesEditData", "Edit"},       {"btnTBSaveChanges", "Save"},
        {"btnTBFilesExportGoogleEarth", "Export"}};
    TToolbarGroups &groups = *FSettings->ToolbarGroups;
    for (const auto &[item, group] : names)
        if (TToolbarGroupControl *control = groups.FindControlByName(QLatin1String(item)))
            if (TToolbarGroup *found = groups.FindGroupOfItem(control->Item))
                found->Name = QLatin1String(group);
    groups.ApplyToToolbar();
}

void TProgramServices::ReserveShortcuts()
{
    TfrmLodestampMain &w = *FWindow;
    TActionShortcuts &shortcuts = *FSettings->ActionShortcuts;
    // The rename items count as the general rename command, and the two view
    // mode actions as hidden, while the menu is searched.
    QAction *rename = w.Action(QStringLiteral("acRename"));
    QAction *filesRename = w.Action(QStringLiteral("acFilesRename"));
    QMenu *images = w.Menu(QStringLiteral("mnuImages"));
    const QList<QAction *> hidden{w.Action(QStringLiteral("acFilesViewReport")),
                                  w.Action(QStringLiteral("acFilesViewThumbnails"))};
    images->insertAction(filesRename, rename);
    for (QAction *action : hidden)
        action->setVisible(false);
    try {
        shortcuts.ReserveShortcutsNotInMenu(TMenuBarItems(*w.menuBar()));
    } catch (...) {
        images->removeAction(rename);
        for (QAction *action : hidden)
            action->setVisible(true);
        throw;
    }
    images->removeAction(rename);
    for (QAction *action : hidden)
        action->setVisible(true);
    for (const QKeySequence &key : ReservedShortcuts())
        shortcuts.ReserveShortcut(ShortCutFromKeySequence(key));
}

TWindowViewState CollectWindowViewState(const TfrmLodestampMain &w)
{
    TWindowViewState v;
    v.Thumbnails = checked(w, "acFilesViewThumbnails");
    v.MapAutoHint = checked(w, "acMapFileAutoHint");
    v.MapShowFavorites = checked(w, "acMapShowFavorites");
    v.MapShowCrosshair = checked(w, "acMapShowCenterCross");
    v.MapShowPositionMarker = checked(w, "acMapShowDragMarker");
    v.MapShowOverviewMap = checked(w, "acMapShowOverviewMap");
    v.MapShowFocusedDirection = checked(w, "acMapShowFocusedDirection");
    v.MapLockDirectionAngle = checked(w, "acMapLockDirectionAngle");
    const char *types[] = {"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid",
                           "acMapTypeTerrain", "acMapTypeOsm",       "acMapTypeOsmarender"};
    for (int i = 0; i < 6; ++i)
        if (checked(w, types[i]))
            v.MapType = i;
    const char *fits[] = {"acPreviewFitModeWidthAndHeight", "acPreviewFitModeWidth", "acPreviewFitModeHeight",
                          "acPreviewFitModeWidthOrHeight"};
    for (int i = 0; i < 4; ++i)
        if (checked(w, fits[i]))
            v.PreviewFitMode = i;
    v.PreviewAutoFit = checked(w, "acPreviewAutofit");
    v.PreviewAutoCenter = checked(w, "acPreviewAutoCenter");
    v.TracksAutoHint = checked(w, "acWaypointsAutoHint");
    v.ShowTrackPoints = checked(w, "acShowTrackPoints");
    v.MapCenterFocused = checked(w, "acMapAutoCenterFocused");
    v.InfoFields = {checked(w, "acImageInfoShowFieldsAll"), checked(w, "acImageInfoShowFieldsLodestamp"),
                    checked(w, "acImageInfoShowFieldsExif"), checked(w, "acImageInfoShowFieldsXmp"),
                    checked(w, "acImageInfoShowFieldsIptc")};
    v.InfoGroupBy = {checked(w, "acImageInfoGroupByNone"), checked(w, "acImageInfoGroupByGeneralLocation"),
                     checked(w, "acImageInfoGroupBySpecificLocation")};
    v.InfoShowHexdump = checked(w, "acImageInfoShowHexdump");
    v.InfoShowRawValues = checked(w, "acImageInfoShowRawValues");
    v.InfoTagFormat = {checked(w, "acImageInfoShowTagIdNo"), checked(w, "acImageInfoShowTagIDHexadecimal")};
    v.InfoShowEmptyFields = checked(w, "acImageInfoShowEmptyFields");
    v.InfoCoordinateFormat = {checked(w, "acImageInfoCoordinatesFormatStandard"),
                              checked(w, "acImageInfoCoordinatesFormatDecimal"),
                              checked(w, "acImageInfoCoordinatesFormatSexagesimal")};
    v.InfoShowWarnings = checked(w, "acImageInfoShowWarnings");
    v.InfoShowErrors = checked(w, "acImageInfoShowErrors");
    v.DirectionSize = {checked(w, "acMapImageDirectionSizeSizeToMap"), checked(w, "acMapImageDirectionSize1"),
                       checked(w, "acMapImageDirectionSize5"), checked(w, "acMapImageDirectionSize10"),
                       checked(w, "acMapImageDirectionSize20")};
    v.DirectionSizeUsePOV = checked(w, "acMapImageDirectionSizeUsePOVIfAvailable");
    return v;
}

void ApplyViewStateWrites(TSettings &s, const QList<TIniWrite> &writes)
{
    QStringList searches;
    for (const TIniWrite &write : writes) {
        const QString key = write.Section + QLatin1Char('/') + write.Key;
        const QVariant &v = write.Value;
        if (write.Section == QLatin1String("Map") && write.Key.endsWith(QLatin1String("_MRUSearch"))) {
            searches << v.toString();
            continue;
        }
        // clang-format off
        static const std::map<QString, std::function<void(TSettings &, const QVariant &)>> fields = {
            {"Files/ViewMode", [](TSettings &t, const QVariant &x) { t.ViewMode = x.toInt(); }},
            {"Map/AutoHint", [](TSettings &t, const QVariant &x) { t.MapAutoHint = x.toBool(); }},
            {"Map/ShowFavorites", [](TSettings &t, const QVariant &x) { t.ShowFavorites = x.toBool(); }},
            {"Map/ShowCrosshair", [](TSettings &t, const QVariant &x) { t.ShowCrosshair = x.toBool(); }},
            {"Map/ShowPositionMarker", [](TSettings &t, const QVariant &x) { t.ShowPositionMarker = x.toBool(); }},
            {"Map/ShowOverviewMap", [](TSettings &t, const QVariant &x) { t.ShowOverviewMap = x.toBool(); }},
            {"Map/ShowFocusedDirection", [](TSettings &t, const QVariant &x) { t.ShowFocusedDirection = x.toBool(); }},
            {"Map/LockDirectionAngle", [](TSettings &t, const QVariant &x) { t.LockDirectionAngle = x.toBool(); }},
            {"Map/Type", [](TSettings &t, const QVariant &x) { t.MapType = x.toInt(); }},
            {"Map/MapLastLatitude", [](TSettings &t, const QVariant &x) { t.MapLastLatitude = x.toDouble(); }},
            {"Map/MapLastLongitude", [](TSettings &t, const QVariant &x) { t.MapLastLongitude = x.toDouble(); }},
            {"Map/MapLastZoomLevel", [](TSettings &t, const QVariant &x) { t.MapLastZoomLevel = x.toInt(); }},
            {"Preview/FitMode", [](TSettings &t, const QVariant &x) { t.PreviewFitMode = x.toInt(); }},
            {"Preview/AutoFit", [](TSettings &t, const QVariant &x) { t.PreviewAutoFit = x.toBool(); }},
            {"Preview/AutoCenter", [](TSettings &t, const QVariant &x) { t.PreviewAutoCenter = x.toBool(); }},
            {"Tracks/AutoHint", [](TSettings &t, const QVariant &x) { t.TracksAutoHint = x.toBool(); }},
            {"Tracks/MaxZoomLevel", [](TSettings &t, const QVariant &x) { t.TracksMaxZoomLevel = x.toInt(); }},
            {"Tracks/ShowPoints", [](TSettings &t, const QVariant &x) { t.TracksShowPoints = x.toBool(); }},
            {"Map/CenterFocusedImage", [](TSettings &t, const QVariant &x) { t.CenterFocusedImage = x.toBool(); }},
            {"ImageInfo/Fields", [](TSettings &t, const QVariant &x) { t.ImageInfoFields = x.toInt(); }},
            {"ImageInfo/GroupMode", [](TSettings &t, const QVariant &x) { t.ImageInfoGroupMode = x.toInt(); }},
            {"ImageInfo/ShowHexdump", [](TSettings &t, const QVariant &x) { t.ImageInfoShowHexdump = x.toBool(); }},
            {"ImageInfo/ShowRawValues", [](TSettings &t, const QVariant &x) { t.ImageInfoShowRawValues = x.toBool(); }},
            {"ImageInfo/TagFormat", [](TSettings &t, const QVariant &x) { t.ImageInfoTagFormat = x.toInt(); }},
            {"ImageInfo/ShowEmptyFields", [](TSettings &t, const QVariant &x) { t.ImageInfoShowEmptyFields = x.toBool(); }},
            {"ImageInfo/CoordinateFormat", [](TSettings &t, const QVariant &x) { t.ImageInfoCoordinateFormat = x.toInt(); }},
            {"ImageInfo/ShowWarnings", [](TSettings &t, const QVariant &x) { t.ImageInfoShowWarnings = x.toBool(); }},
            {"ImageInfo/ShowErrors", [](TSettings &t, const QVariant &x) { t.ImageInfoShowErrors = x.toBool(); }},
            {"Map/MapDirectionSize", [](TSettings &t, const QVariant &x) { t.MapDirectionSize = x.toInt(); }},
            {"Map/MapDirectionSizeUsePOVIfAvailable",
             [](TSettings &t, const QVariant &x) { t.MapDirectionSizeUsePOVIfAvailable = x.toBool(); }},
        };
        // clang-format on
        if (const auto it = fields.find(key); it != fields.end())
            it->second(s, v);
    }
    s.MapSearchHistory = searches;
}

void TProgramServices::StoreWindowState()
{
    if (FWindow->FilePane)
        FWindow->FilePane->StoreColumnOrder();
    TWindowViewState state = CollectWindowViewState(*FWindow);
    // The map's place and zoom as the page last reported them (it is not
    // asked now: the window is being torn down); without a page the map
    // keeps the place and zoom it started with.
    state.MapZoom = FSettings->MapLastZoomLevel;
    if (MapLoaded() && FWindow->MapPane->Map()->IsPageOk()) {
        const TGoogleMap &map = *FWindow->MapPane->Map();
        double latitude = 1000, longitude = 1000;
        if (map.GetLastCenter(latitude, longitude))
            state.MapCenter = std::pair{latitude, longitude};
        state.MapZoom = map.GetZoom();
    }
    state.MapSearches = FSettings->MapSearchHistory;
    state.TracksMaxZoomText =
        FSettings->TracksMaxZoomLevel < 0 ? QStringLiteral("Auto") : QString::number(FSettings->TracksMaxZoomLevel);
    ApplyViewStateWrites(*FSettings, ::StoreWindowState(state));
    if (FExifTool)
        FSettings->AddRecentIptcCodepage(FExifTool->IptcCodePage);
}

bool TProgramServices::MapExists()
{
    return FWindow && FWindow->MapPane && FWindow->MapPane->Map();
}

bool TProgramServices::MapLoaded()
{
    return MapExists() && FWindow->MapPane->Map()->IsLoaded();
}
