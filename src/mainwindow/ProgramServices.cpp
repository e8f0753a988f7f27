// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramServices.h"

#include "mainwindow/BackgroundWebCheck.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/HttpClient.h"
#include "foundation/Translation.h"
#include "foundation/VirtualKeys.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GoogleMap.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "geodata/TrackMatching.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FolderWatch.h"
#include "mainwindow/MapPaneWiring.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/TracksPane.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "mainwindow/WindowState.h"
#include "settings/CodePages.h"
#include "settings/DataFolder.h"
#include "settings/ui/MenuBarItems.h"
#include "settings/ui/ToolBarItems.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Runs the program's start-up, settings and shutdown work as named steps: a caller passes a name
// to Step, which finds the method in a table and skips it if it needs settings that are not there.
// CreateSettings makes the settings object, LoadSettings fills it from the file, and the steps
// that apply settings carry its values into the window's actions, the panes and some global
// pointers. At the close StoreWindowState reads the actions back into the settings and
// SaveSettings writes them, which has to happen before FreeSettings drops the object. The global
// pointers refer to objects owned here, so the freeing code clears them before those objects go.
bool is(const char *name, const char *step)
{
    // The characters are compared, because equal literals need not share one address; neither
    // pointer may be null.
    return std::strcmp(name, step) == 0;
}

// An action the window does not have reads as unchecked, so a misspelt name gives false instead of
// an error.
bool checked(const TfrmLodestampMain &window, const char *name)
{
    const QAction *action = window.Action(QLatin1String(name));
    return action && action->isChecked();
}

// A name without an action is passed over. QAction::setChecked emits toggled when the state
// changes but not triggered, so a handler bound to triggered does not run while settings are
// applied.
void check(TfrmLodestampMain &window, const char *name, bool on)
{
    if (QAction *action = window.Action(QLatin1String(name)))
        action->setChecked(on);
}

// Checks the action of the value's place and unchecks the others; a value
// that has no place unchecks all.
void checkOneOf(TfrmLodestampMain &window, std::initializer_list<const char *> names, int value)
{
    // The position is compared before it is counted up. With four names and the value 2 the calls
    // get false, false, true, false; with -1 or 4 they all get false.
    int i = 0;
    for (const char *name : names)
        check(window, name, i++ == value);
}

// The metadata pane's view actions from [ImageInfo].
void CheckImageInfoActions(TfrmLodestampMain &window, const TSettings &s, TExifTool *exifTool)
{
    // The saved number is the position in the list, so the order of the names is part of the
    // settings format: moving one would give existing configuration files another meaning.
    checkOneOf(window,
               {"acImageInfoShowFieldsAll", "acImageInfoShowFieldsLodestamp", "acImageInfoShowFieldsExif",
                "acImageInfoShowFieldsXmp", "acImageInfoShowFieldsIptc"},
               s.ImageInfoFields);
    // Outside 0 to 4 none of the five field actions above is checked, and the custom field list
    // goes to the ExifTool instead. Values such as 5 and -1 both take this path; without an
    // ExifTool object the custom list is left alone.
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

// Without an environment CreateSettings makes nothing, and the steps flagged as needing settings
// are skipped; an empty log folder likewise means no logger. InstallMap and Clock start with the
// program's own functions and can be replaced before the steps run.
TProgramServices::TProgramServices(QString logFolder, std::optional<TSettingsEnvironment> environment)
    : InstallMap(&InstallMapBrowser), Clock(&platform::Now), FLogFolder(std::move(logFolder)),
      FEnvironment(std::move(environment))
{
}

// Repeats the parts of the shutdown that may run twice, so it does no harm after a regular close.
// The refresh workers stop first and the logger goes last, which lets the clean-up before it still
// write to the log.
TProgramServices::~TProgramServices()
{
    // A window that never ran its destruction steps still leaves nothing
    // running behind it.
    StopRefreshThread();
    FreeTrackCache();
    FExifTool = nullptr;
    // The global is cleared only if it points to this object's settings; one that was set to
    // another object stays as it is.
    if (GSettings == FSettings.get())
        GSettings = nullptr;
    FSettings.reset();
    FreeLogger();
}

// Gives the first of three folders that is not empty: the initial one, the current entry of the
// folder history, the pictures folder. The result is empty before CreateSettings has run, and also
// when the pictures folder is reached and is itself empty.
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

// HasStep and Step share this table, which is built on the first call. The order of the rows does
// not decide the order of running; that is the caller's. The flag tells Step to check for settings
// first, so a method that uses FSettings or FWindow without a check of its own must have true
// here.
const std::vector<TProgramServices::TStepEntry> &TProgramServices::StepTable()
{
    using S = TProgramServices;
    // Two names, CheckImageInfoActions and ImageInfoActions, lead to the same method, so it can be
    // called for at two points of a sequence. A new row needs a name of its own, because the
    // search stops at the first match.
    static const std::vector<TStepEntry> table = {
        {"CreateLogger", &S::CreateLogger, false},
        {"CreateAltFix", &S::CreateAltFix, false},
        {"RemoveUtf7CodePage", &S::RemoveUtf7CodePage, false},
        {"CreateRefreshThread", &S::CreateRefreshThread, false},
        {"SetTitles", &S::SetTitles, false},
        {"BindModalEvents", &S::BindModalEvents, false},
        {"CreateLists", &S::CreateLists, false},
        {"CreateActionTimerAndHistory", &S::CreateActionTimerAndHistory, false},
        {"CreateSettings", &S::CreateSettings, false},
        {"NameToolbarGroups", &S::NameToolbarGroups, true},
        {"InitCoachingHints", &S::InitCoachingHints, true},
        {"ReserveShortcuts", &S::ReserveShortcuts, true},
        {"EnablePlacement", &S::EnablePlacement, true},
        {"CreateFolderPopup", &S::CreateFolderPopup, false},
        {"LoadSettings", &S::LoadSettings, true},
        {"RegisterRawDecoder", &S::RegisterRawDecoder, false},
        {"CreateImageView", &S::CreateImageView, false},
        {"MapStartPosition", &S::MapStartPosition, true},
        {"CreateMap", &S::CreateMap, true},
        {"CreateTracks", &S::CreateTracks, true},
        {"CreateLogs", &S::CreateLogs, false},
        {"CreateExifTool", &S::CreateExifTool, true},
        {"CheckImageInfoActions", &S::CheckImageInfoActions, true},
        {"LoadMapPage", &S::LoadMapPage, true},
        {"UpdateTrackActionStates", &S::UpdateTrackActionStates, false},
        {"Language", &S::Language, true},
        {"WebAccess", &S::WebAccess, true},
        {"TimeZonesAndLocationCache", &S::TimeZonesAndLocationCache, true},
        {"GpsBabel", &S::GpsBabel, true},
        {"Skin", &S::Skin, true},
        {"ExifToolProxy", &S::ExifToolProxy, true},
        {"LanguageTexts", &S::LanguageTexts, true},
        {"MapActions", &S::MapActions, true},
        {"ViewMode", &S::ViewMode, true},
        {"TracksActions", &S::TracksActions, true},
        {"FavoritesBox", &S::FavoritesBox, true},
        {"MapSearchHistory", &S::MapSearchHistory, true},
        {"ThumbnailSize", &S::ThumbnailSize, true},
        {"Preview", &S::Preview, true},
        {"TracksZoom", &S::TracksZoom, true},
        {"TrackDisplayOptions", &S::TrackDisplayOptions, true},
        {"ImageInfoActions", &S::CheckImageInfoActions, true},
        {"TrackPointList", &S::TrackPointList, true},
        {"IptcCodePage", &S::IptcCodePage, true},
        {"MapProxy", &S::MapProxy, true},
        {"FilterActions", &S::FilterActions, true},
        {"TemplateMenus", &S::TemplateMenus, true},
        {"RunAfterStartChecks", &S::RunAfterStartChecks, true},
        {"CheckForUpdate", &S::CheckForUpdateFromMenu, true},
        {"ExifToolUpdate", &S::ExifToolUpdate, true},
        {"BackupSettings", &S::BackupSettings, true},
        {"RestoreSettings", &S::RestoreSettings, true},
        {"Options", &S::Options, true},
        {"OptionsToolbar", &S::OptionsToolbar, true},
        {"ResetCoachingHints", &S::ResetCoachingHints, false},
        {"UpdateFocusMarker", &S::UpdateFocusMarker, false},
        {"StopRefreshThread", &S::StopRefreshThread, false},
        {"StopChangeNotification", &S::StopChangeNotification, false},
        {"StoreWindowState", &S::StoreWindowState, true},
        {"SaveSettings", &S::SaveSettings, true},
        {"FreeChangesHistory", &S::FreeChangesHistory, false},
        {"FreeTracks", &S::FreeTracks, false},
        {"FreeTrackCache", &S::FreeTrackCache, false},
        {"FreeMap", &S::FreeMap, false},
        {"FreeLogs", &S::FreeLogs, false},
        {"FreeLists", &S::FreeLists, false},
        {"FreeSettings", &S::FreeSettings, false},
        {"FreeLogger", &S::FreeLogger, false},
    };
    return table;
}

// Lets a caller ask beforehand, since Step throws for a name it does not know. The answer says
// nothing about settings: it is true even for a step that Step would skip for want of them.
bool TProgramServices::HasStep(const char *name) const
{
    const auto &table = StepTable();
    return std::any_of(table.begin(), table.end(), [name](const TStepEntry &e) { return is(name, e.Name); });
}

// The name is looked up before the settings are checked, so a misspelt step throws even in a
// window that runs without settings. A flagged step needs the environment, the window and the
// settings together; called before CreateSettings it returns silently with nothing done.
void TProgramServices::Step(const char *name)
{
    const auto &table = StepTable();
    const auto entry =
        std::find_if(table.begin(), table.end(), [name](const TStepEntry &e) { return is(name, e.Name); });
    if (entry == table.end())
        throw std::logic_error(std::string("The program has no step named ") + name);
    // Without settings (or before the window is attached) the window keeps
    // its designed state.
    if (entry->NeedsSettings && !(FEnvironment && FWindow && FSettings))
        return;
    (this->*entry->Run)();
}

// --- Start-up ------------------------------------------------------------------

void TProgramServices::CreateLogger()
{
    // A second call keeps the logger that exists, so its file is not opened again under a new
    // object.
    if (FLogFolder.isEmpty() || FLogger)
        return;
    FLogger = std::make_unique<TVuskLogger>(QFile::encodeName(GetLogFileName(FLogFolder)));
    // All categories are switched off first and then lcError alone is switched on, at levels 0 and
    // 1. The order matters: switching everything off afterwards would silence the errors too.
    FLogger->SetAllEnabled(false);
    FLogger->SetEnabled(lcError, 0, true);
    FLogger->SetEnabled(lcError, 1, true);
    FLogger->SetActive(true);
    // Set last, so that code writing through the global meets a logger that is already configured
    // and active.
    GLogger = FLogger.get();
}

void TProgramServices::CreateAltFix()
{
    // Qt repaints menu accelerators itself; there is no Alt-key fault to mend.
}

void TProgramServices::RemoveUtf7CodePage()
{
    GCodePages().Remove(65000);
}

void TProgramServices::CreateRefreshThread()
{
    // Replacing an existing object here would free it while its pointer still stood in the global
    // list.
    if (FRefreshThread)
        return;
    FRefreshThread = std::make_unique<TImageDataRefreshThread>(TImageDataRefreshThread::ProgramWorkerCount());
    // The list holds a plain pointer and FRefreshThread stays the owner; StopRefreshThread has to
    // take the entry out before it frees the object.
    GImageDataRefreshThreads.push_back(FRefreshThread.get());
}

void TProgramServices::SetTitles()
{
    // The window sets its base caption, and the metadata pane its page's
    // path in the private temporary folder, when they are built.
}

void TProgramServices::BindModalEvents()
{
    // Every dialog of the window opens through ShowModal, which keeps
    // ModalDialogOpen set while it runs.
}

void TProgramServices::CreateLists()
{
    // The working lists are members of the window and its panes.
}

void TProgramServices::CreateActionTimerAndHistory()
{
    // The window owns its action timer from construction; the history is ours.
    FChangesHistory = std::make_unique<TChangesHistory>();
}

void TProgramServices::CreateSettings()
{
    // FSettings then stays null, which is what makes Step pass over the flagged steps later.
    if (!FEnvironment || !FWindow)
        return;
    TfrmLodestampMain &w = *FWindow;
    // Made before the settings, which are constructed with a reference to it; FreeSettings
    // therefore drops the two in the opposite order.
    FToolbarItems = std::make_unique<TToolBarItems>(*w.FilesToolbar());
    FSettings = std::make_unique<TSettings>(w.ActionList(), *FToolbarItems, *FEnvironment);
    // The global is available from here on, but the file has not been read yet: until LoadSettings
    // runs, its readers see the values the object was constructed with.
    GSettings = FSettings.get();
    w.StartupOptions = *FSettings->StartupOptions;
    // The callback looks up the settings and the code page when it is called, so later changes
    // count without setting it again. It dereferences FSettings unchecked and must not run once
    // FreeSettings has dropped them.
    if (w.Edits)
        w.Edits->ApplyFileOptionsToImage = [this](TimageData *image) {
            ::ApplyFileOptionsToImage(*image, *FSettings, FWindow->Edits->IptcCodePage);
        };
    // The panes were built before the settings existed.
    if (w.MapPane)
        w.MapPane->Settings = FSettings.get();
    if (w.MetadataPane)
        w.MetadataPane->UseSettings(*FSettings);
    if (w.TracksPane)
        w.TracksPane->CustomColorsFile = FSettings->ConfigFileName;
}

void TProgramServices::InitCoachingHints()
{
    CoachingHints.Init(FSettings->ConfigFileName, QStringLiteral("Hints"));
    TfrmLodestampMain *window = FWindow;
    // Going through ShowModal makes a hint count as a dialog of the window, with ModalDialogOpen
    // set while it is shown.
    CoachingHints.RunDialog = [window](TfrmVuskTipOfTheDay &dialog) { return window->ShowModal(dialog); };
    if (window->MapPane)
        window->MapPane->ShowCoachingHint = [this, window](int hint, const QString &text) {
            return CoachingHints.Show(window, hint, text);
        };
}

void TProgramServices::EnablePlacement()
{
    FWindow->PlacementFile = FSettings->ConfigFileName;
}

void TProgramServices::CreateFolderPopup()
{
    // The file pane makes the folder pop-up when its address box is built.
}

void TProgramServices::LoadSettings()
{
    // The load comes first, because TakeLayouts copies the layouts that it has just read.
    FSettings->LoadFromIni();
    TakeLayouts();
}

void TProgramServices::TakeLayouts()
{
    // The window works on its own copy of the layouts; the default one is
    // the arrangement it captured before the load.
    TfrmLodestampMain &w = *FWindow;
    // Held aside because the next assignment replaces all of the window's layouts, the default one
    // included; without it the window would lose its designed arrangement.
    const QByteArray designed = w.Layouts.DefaultData;
    w.Layouts = FSettings->DockingLayouts;
    w.Layouts.DefaultData = designed;
}

void TProgramServices::RegisterRawDecoder()
{
    // LibRaw is linked into the image routines; there is nothing to register.
}

void TProgramServices::CreateImageView()
{
    // The preview is part of the file pane, built and bound with the window.
}

void TProgramServices::MapStartPosition()
{
    const TSettings &s = *FSettings;
    // Stays empty when no favourite is marked as home, so the choice below can tell a missing home
    // from one at 0, 0.
    std::optional<std::pair<double, double>> home;
    if (const TLocationFavorite *favorite = s.LocationFavorites->GetHome())
        home = std::pair{favorite->GetLatitude(), favorite->GetLongitude()};
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function that makes the choice.
    MapStart = ::MapStartPosition(s.MapShowLastPositionOnStartup, s.MapLastLatitude, s.MapLastLongitude,
                                  s.MapLastZoomLevel, home);
}

void TProgramServices::CreateMap()
{
    // A map that exists is kept, so the step can be repeated, and an unset InstallMap means a
    // window without a map.
    if (!InstallMap || MapExists())
        return;
    // MapStart comes from the MapStartPosition step, which therefore has to run before this one.
    InstallMap(*FWindow, MapStart);
    // The map is made after the window is shown: it opens on the type the
    // window's actions show by then.
    if (TGoogleMap *map = Map())
        map->SetMapType(CollectWindowViewState(*FWindow).MapType);
}

void TProgramServices::CreateTracks()
{
    // The track collection belongs to the tracks pane; the cache it reads
    // through is made here, before the first track is loaded.
    FreeTrackCache();
    // The old cache is freed above instead of by this assignment, which would build the new one on
    // the same folder before the old one had written its index. The folder name is appended as it
    // stands, so DataFolder must end in a separator.
    FTrackCache = std::make_unique<TGpsTrackCache>(FSettings->DataFolder + QLatin1String("track_cache"));
    GpsTrackCache = FTrackCache.get();
}

void TProgramServices::CreateLogs()
{
    // The save log belongs to the edit commands, the synchronisation result
    // to the tracks pane; both are made with them.
}

void TProgramServices::CreateExifTool()
{
    TfrmLodestampMain &w = *FWindow;
    if (!w.MetadataPane)
        return;
    // A borrowed pointer: the object comes from the metadata pane and is not deleted here. It
    // stays null in a window without that pane, so the other steps test it before use.
    FExifTool = w.MetadataPane->ExifTool();
    FExifTool->SetPath(FSettings->GetExifToolPath());
    FExifTool->IptcCodePage = FSettings->GetIptcCodepage();
}

void TProgramServices::CheckImageInfoActions()
{
    ::CheckImageInfoActions(*FWindow, *FSettings, FExifTool);
}

void TProgramServices::LoadMapPage()
{
    // With the pane hidden no page is loaded, so the map object can exist while MapLoaded is still
    // false. Once the pane is shown, the page has to be loaded by another call.
    TGoogleMap *map = Map();
    if (map && FWindow->IsMapPaneShown())
        map->LoadMap(MapPageAddress(*FSettings));
}

void TProgramServices::UpdateTrackActionStates()
{
    if (FWindow && FWindow->TracksPane)
        FWindow->TracksPane->UpdateTrackActionStates();
}

// --- Applying the settings -------------------------------------------------------

void TProgramServices::Language()
{
    // Selects the translations for the program's own texts and for Qt's. Texts the window already
    // shows are renewed by LanguageTexts, which has to come after this step.
    UseLanguage(FSettings->Language.toLatin1());
    UseQtTranslations(FSettings->Language.toLatin1());
    FSettings->SetLanguage(FSettings->Language);
}

void TProgramServices::WebAccess()
{
    TSettings &s = *FSettings;
    QString server;
    int port = 0;
    QString password;
    // The proxy of the settings reaches its users by three ways: the web services here, the map in
    // MapProxy and the ExifTool's release feed in ExifToolProxy. A changed proxy has to be carried
    // to the first two by running their steps again.
    s.GetProxy(server, port, password);
    SetWebServiceTimeout(s.InternetTimeout);
    SetWebServiceProxy(server.toUtf8(), port, {}, password.toUtf8());
}

void TProgramServices::TimeZonesAndLocationCache()
{
    ::LoadTimeZoneDatabase(FSettings->ProgramFolder + QLatin1String("tzdata"));
    // The track matching reads the zones of the same database.
    UseTimeZoneDatabase(&GCoordinateInfoItems->GetTimeZoneDatabase());
    // The counterpart of the end of SaveSettings, which writes the web service's answers to the
    // cache folder.
    LoadLocationCache(FSettings->DataFolder);
}

void TProgramServices::GpsBabel()
{
    // An empty path runs the GPSBabel on the PATH.
    GpsBabelPath = FSettings->GpsBabelPath.trimmed().isEmpty() ? FindProgramOnPath(QStringLiteral("gpsbabel"))
                                                               : FSettings->GpsBabelPath;
    // Points into the settings and is no copy: changes to the items are seen at once, and
    // FreeSettings has to clear the pointer before the settings go.
    GpsBabelItems = &FSettings->GpsBabelItems;
}

QString TProgramServices::StartSkin()
{
    // The settings are not consulted here, so this works before they exist; the saved theme comes
    // with the Skin step.
    return QString::fromLatin1(DefaultTheme);
}

void TProgramServices::Skin()
{
    FWindow->SetSkin(FSettings->Theme);
}

// The callback keeps a plain pointer to the settings and asks for the proxy whenever a client is
// prepared, so a later change of proxy counts without repeating the step. It is usable only as
// long as the settings exist.
void TProgramServices::ExifToolProxy()
{
    // The release feed's client gets the proxy of the settings.
    if (FExifTool)
        FExifTool->PrepareHttp = [s = FSettings.get()](THttpClient &client) { s->PrepareHttp(client); };
}

void TProgramServices::LanguageTexts()
{
    FWindow->ApplyLanguageTexts();
    CoachingHints.Translate();
    // left(2) keeps the bare language code: pt_BR gives pt, and de stays de.
    if (FExifTool)
        FExifTool->SetLanguage(FSettings->EffectiveLanguage.left(2).toLatin1());
}

void TProgramServices::MapActions()
{
    TfrmLodestampMain &w = *FWindow;
    const TSettings &s = *FSettings;
    // MapType is the position in this list, and CollectWindowViewState reads it back through a
    // list of its own. Both must keep the same order: with satellite at 1 here and elsewhere
    // there, the saved type would change at each close.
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
}

void TProgramServices::ViewMode()
{
    // The list was made before the settings existed: its columns and its view
    // follow them now.
    if (FWindow->FilePane) {
        FWindow->FilePane->ApplyColumnLayout();
        // 0 stays 0 and any other number counts as 1, so a 2 or a -1 in the configuration file
        // still gives a view the list has.
        FWindow->FilePane->SetViewMode(FSettings->ViewMode == 0 ? 0 : 1);
    }
}

void TProgramServices::TracksActions()
{
    TfrmLodestampMain &w = *FWindow;
    const TSettings &s = *FSettings;
    // Both sort actions follow from one flag, so exactly one of the two is asked to be checked.
    check(w, "acTracksSortByFilename", !s.TracksSortByDate);
    check(w, "acTracksSortByDate", s.TracksSortByDate);
    check(w, "acWaypointsAutoHint", s.TracksAutoHint);
    if (w.TracksPane)
        w.TracksPane->ReadSettings();
}

void TProgramServices::FavoritesBox()
{
    TMapPane *pane = FWindow->MapPane;
    if (!pane)
        return;
    // The box is filled even when no page is loaded; the markers below need the loaded page.
    pane->FillFavoritesCombo();
    if (MapLoaded()) {
        // Taken off first, so that a repeated step draws the present favourites afresh, and left
        // off if the action is unchecked.
        pane->ShowFavoritesOnMap(false);
        // Asks the action and not the settings, so MapActions has to have set acMapShowFavorites
        // before.
        if (checked(*FWindow, "acMapShowFavorites"))
            pane->ShowFavoritesOnMap(true);
    }
}

void TProgramServices::MapSearchHistory()
{
    if (QComboBox *box = FWindow->MapPane ? FWindow->MapPane->edMapSearch : nullptr) {
        box->clear();
        box->addItems(FSettings->MapSearchHistory);
        // QComboBox selects the first item added to an empty box; -1 takes that choice back, so no
        // old search looks like the current one.
        box->setCurrentIndex(-1);
    }
}

void TProgramServices::ThumbnailSize()
{
    // The limited value is stored in the settings themselves, so later readers get the size that
    // is really used and not the one from the file.
    FSettings->ThumbnailSize = ClampThumbnailSize(FSettings->ThumbnailSize);
    if (FWindow->FilePane)
        FWindow->FilePane->ApplyThumbnailSize();
}

void TProgramServices::Preview()
{
    TfrmLodestampMain &w = *FWindow;
    const TSettings &s = *FSettings;
    // The position is the saved fit mode, 0 to 3; the list of fit modes in CollectWindowViewState
    // has to keep the same order.
    checkOneOf(w,
               {"acPreviewFitModeWidthAndHeight", "acPreviewFitModeWidth", "acPreviewFitModeHeight",
                "acPreviewFitModeWidthOrHeight"},
               s.PreviewFitMode);
    check(w, "acPreviewAutofit", s.PreviewAutoFit);
    check(w, "acPreviewAutoCenter", s.PreviewAutoCenter);
    if (TImageView *view = w.FilePane ? w.FilePane->ImageView() : nullptr)
        view->SetTransitionEffect(s.PreviewUseTransition ? 1 : 0);
}

void TProgramServices::TracksZoom()
{
    TfrmLodestampMain &w = *FWindow;
    const TSettings &s = *FSettings;
    check(w, "acMapAutoCenterFocused", s.CenterFocusedImage);
    if (QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("coTracksMaxZoomLevel"))) {
        const int found = box->findText(QString::number(s.TracksMaxZoomLevel));
        // findText gives -1 for a level the box does not list, and entry 0 is chosen then. A saved
        // 12 selects the entry 12 if there is one; a saved -1 normally finds nothing and selects
        // entry 0, which StoreWindowState stores as Auto.
        box->setCurrentIndex(found > 0 ? found : 0);
    }
    // TrackPointList reads this action and not the setting, so it has to run after this step.
    check(w, "acShowTrackPoints", s.TracksShowPoints);
}

void TProgramServices::TrackDisplayOptions()
{
    if (FWindow->TracksPane)
        FWindow->TracksPane->SetDisplayOptions(*FSettings);
}

void TProgramServices::TrackPointList()
{
    if (FWindow->TracksPane)
        FWindow->TracksPane->ShowTrackPointList(checked(*FWindow, "acShowTrackPoints"));
}

void TProgramServices::IptcCodePage()
{
    // One value goes to three holders, which must agree: the global default, the edit commands,
    // whose copy the callback from CreateSettings passes on, and the ExifTool, whose copy
    // StoreWindowState adds to the recent code pages.
    const int codePage = FSettings->GetIptcCodepage();
    GDefaultIptcCodePage = codePage;
    if (FWindow->Edits)
        FWindow->Edits->IptcCodePage = codePage;
    if (FExifTool)
        FExifTool->IptcCodePage = codePage;
}

void TProgramServices::MapProxy()
{
    TGoogleMap *map = Map();
    // Nothing is remembered for a map made later: after CreateMap the step has to run for that map
    // to get its proxy.
    if (!map)
        return;
    QString server;
    int port = 0;
    QString password;
    FSettings->GetProxy(server, port, password);
    map->SetProxy(server, port, password.toUtf8());
}

void TProgramServices::FilterActions()
{
    TfrmLodestampMain &w = *FWindow;
    const TSettings &s = *FSettings;
    check(w, "acFilesFilterEnabled", s.FiltersEnabled);
    // The two location actions are independent: each asks whether the filter contains its item, so
    // both or neither may be checked. CollectWindowViewState does not read the filter actions, so
    // their state is not carried back to the settings through it.
    check(w, "acFilesFilterGeocodedShowEmpties", s.FilterLocation.HasEmptyCoordinatesItem());
    check(w, "acFilesFilterGeocodedShowFilled", s.FilterLocation.HasFilledCoordinatesItem());
    check(w, "acFilesFilterCustomEnabled", s.FilterCustom.IsActive());
    check(w, "acFilesShowHint", s.ShowHint);
}

void TProgramServices::TemplateMenus()
{
    if (FWindow->MetadataPane)
        FWindow->MetadataPane->RebuildTemplateMenus();
}

// --- After the start: ProgramCommands.cpp -------------------------------------------

void TProgramServices::ResetCoachingHints()
{
    CoachingHints.Reset();
    // The map pane has its own record of the cameras it has hinted at; resetting the hints alone
    // would leave that record in place.
    if (FWindow && FWindow->MapPane)
        FWindow->MapPane->ForgetHintedCameras();
}

void TProgramServices::UpdateFocusMarker()
{
    if (FWindow && FWindow->MapPane)
        FWindow->MapPane->UpdateFocusMarker(false, false);
}

// --- Shutdown ----------------------------------------------------------------------

void TProgramServices::StopRefreshThread()
{
    // The checks of the web site (after the start, from the menu) stop with
    // the first step of the close: their ends show nothing in a window that goes.
    FWebCheck.reset();
    FExifToolCheck.reset();
    FMenuCheck.reset();
    // The destructor comes here again after a regular close, when the thread is already gone. The
    // web checks above are dropped before this test, so they end even if no refresh thread was
    // ever made.
    if (!FRefreshThread)
        return;
    // Terminate drops a hand-off to the UI thread that is still pending, so
    // waiting here cannot hold a worker that waits for us.
    FRefreshThread->Terminate();
    // Waiting has to come before the object is freed, or a worker still running would use a
    // destroyed thread object.
    FRefreshThread->WaitFor();
    auto &threads = GImageDataRefreshThreads;
    // std::remove moves the other entries forward and erase cuts off the rest, so the entries of
    // other owners stay. The pointer leaves the list before the object is freed, and no reader of
    // the list meets a dangling one.
    threads.erase(std::remove(threads.begin(), threads.end(), FRefreshThread.get()), threads.end());
    FRefreshThread.reset();
}

void TProgramServices::StopChangeNotification()
{
    if (!FWindow || !FWindow->FilePane || !FWindow->FilePane->Watcher)
        return;
    FWindow->FilePane->Watcher->RemoveAll();
}

void TProgramServices::SaveSettings()
{
    TSettings &s = *FSettings;
    // The window has worked on its own copy since TakeLayouts; without copying it back, layouts
    // changed during the session would not be saved.
    s.DockingLayouts = FWindow->Layouts;
    try {
        // A failure reported as a std::exception ends here and not in the caller, so the shutdown
        // goes on and the location cache below is still written.
        s.SaveToIni();
    } catch (const std::exception &e) {
        // The old file stays whole (every write goes through a new file
        // renamed into place); the user learns that the changes are lost.
        LogWriteLine(lcError, QStringLiteral("Settings not saved"), &e);
        // Both texts are filled in by one arg call, so a %2 that happens to be part of the path is
        // not taken for the second placeholder.
        const QString message = QStringLiteral("The settings could not be saved:\n%1\n\n%2")
                                    .arg(QDir::toNativeSeparators(s.ConfigFileName), QString::fromLocal8Bit(e.what()));
        // A caller that has set ReportSaveFailure gets the message itself, and no dialog opens.
        if (ReportSaveFailure)
            ReportSaveFailure(message);
        else
            ShowMessageDialog(nullptr, message, mtError, mbOK);
    }
    // The answers of the web service outlive the window too.
    if (const QString folder = GCoordinateInfoItems->GetCacheFolder(); !folder.isEmpty())
        GCoordinateInfoItems->SaveToFile(folder + QLatin1String(LocationCacheFileName));
}

void TProgramServices::FreeChangesHistory()
{
    FChangesHistory.reset();
}

void TProgramServices::FreeTracks()
{
    // The tracks go while the cache they were read through still exists.
    if (FWindow && FWindow->TracksPane)
        FWindow->TracksPane->Tracks().Clear();
}

void TProgramServices::FreeTrackCache()
{
    // Freeing the cache writes its index and colours.
    if (GpsTrackCache == FTrackCache.get())
        GpsTrackCache = nullptr;
    // Freed after the global pointer is cleared, so nothing reaches the cache while it is being
    // written out. With no cache this does nothing, which CreateTracks on its first run and the
    // destructor after a regular close rely on.
    FTrackCache.reset();
}

void TProgramServices::FreeMap()
{
    // The bridge goes with its browser, a child of the map panel.
    if (FWindow && FWindow->MapPane)
        FWindow->MapPane->SetMap(nullptr);
}

void TProgramServices::FreeLogs()
{
    // The save log and the synchronisation result go with their owners.
}

void TProgramServices::FreeLists()
{
    // The working lists go with the window and its panes.
}

void TProgramServices::FreeSettings()
{
    // Only the pointer is dropped, since the object belongs to the metadata pane. Steps that test
    // it then skip their ExifTool part.
    FExifTool = nullptr;
    // Without settings the comparison is with null, so a repeated call dereferences nothing and
    // leaves a pointer to some other list untouched.
    if (GpsBabelItems == (FSettings ? &FSettings->GpsBabelItems : nullptr))
        GpsBabelItems = nullptr;
    if (GSettings == FSettings.get())
        GSettings = nullptr;
    // Cleared while the settings still exist, and only if the pane uses these, so that it ends up
    // with null and not with a dangling pointer.
    if (FWindow && FWindow->MapPane && FWindow->MapPane->Settings == FSettings.get())
        FWindow->MapPane->Settings = nullptr;
    FSettings.reset();
    // Goes after the settings, which were constructed with a reference to it.
    FToolbarItems.reset();
}

void TProgramServices::FreeLogger()
{
    if (GLogger == FLogger.get())
        GLogger = nullptr;
    FLogger.reset();
}

TGoogleMap *TProgramServices::Map() const
{
    // Null when the window, its map pane or the map is missing, so callers need to test this
    // result alone.
    return FWindow && FWindow->MapPane ? FWindow->MapPane->Map() : nullptr;
}

void TProgramServices::NameToolbarGroups()
{
    // The first word of a pair is an item that serves to find its group, the second the name the
    // whole group gets: the group that holds btnTBFilesRename becomes Tools.
    static const std::pair<const char *, const char *> names[] = {
        {"subTBFilesViewMode", "View"}, {"btnTBFilesRefresh", "Refresh"},     {"subTBFilesSearch", "Search"},
        {"btnTBFilesRename", "Tools"},  {"btnTBFilesEditData", "Edit"},       {"btnTBSaveChanges", "Save"},
        {"btnTBFilesExportGoogleEarth", "Export"}};
    TToolbarGroups &groups = *FSettings->ToolbarGroups;
    // An item that has no control or stands in no group is passed over, and the other groups still
    // get their names.
    for (const auto &[item, group] : names)
        if (TToolbarGroupControl *control = groups.FindControlByName(QLatin1String(item)))
            if (TToolbarGroup *found = groups.FindGroupOfItem(control->Item))
                found->Name = QLatin1String(group);
    // The names are so far only in the settings' groups; this carries them to the toolbar, once
    // for all pairs.
    groups.ApplyToToolbar();
}

// For as long as the object lives, the Images menu also contains acRename and the two view actions
// are hidden; the destructor undoes both. ReserveShortcuts reads the menu bar in this arrangement.
// The menu and the hidden actions are used without a test, so the window must have them under
// these names.
TShortcutMenuView::TShortcutMenuView(TfrmLodestampMain &window)
    : FRename(window.Action(QStringLiteral("acRename"))), FImages(window.Menu(QStringLiteral("mnuImages"))),
      FHidden{window.Action(QStringLiteral("acFilesViewReport")), window.Action(QStringLiteral("acFilesViewThumbnails"))}
{
    // insertAction places acRename directly before acFilesRename.
    FImages->insertAction(window.Action(QStringLiteral("acFilesRename")), FRename);
    for (QAction *action : std::as_const(FHidden))
        action->setVisible(false);
}

TShortcutMenuView::~TShortcutMenuView()
{
    // removeAction takes the action out of the menu without deleting it, so it stays usable
    // elsewhere in the window.
    FImages->removeAction(FRename);
    // The former state is not kept: both actions come back visible, so they must have been visible
    // before.
    for (QAction *action : std::as_const(FHidden))
        action->setVisible(true);
}

void TProgramServices::ReserveShortcuts()
{
    TfrmLodestampMain &w = *FWindow;
    TActionShortcuts &shortcuts = *FSettings->ActionShortcuts;
    {
        // The object needs its name: an unnamed one would be destroyed at the end of its own
        // statement, before the menu bar is read. The inner braces end the arrangement as soon as
        // the reading is done.
        const TShortcutMenuView view(w);
        shortcuts.ReserveShortcutsNotInMenu(TMenuBarItems(*w.menuBar()));
    }
    // Reserved in addition to what the menu bar showed, whatever the result of that comparison.
    for (const QKeySequence &key : ReservedShortcuts())
        shortcuts.ReserveShortcut(ShortCutFromKeySequence(key));
}

// The opposite direction of the steps that check actions: it reads the window's actions into a
// plain value and changes neither the window nor the settings. CreateMap takes the map type from
// it, StoreWindowState the whole state. An action the window lacks counts as unchecked.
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
    // The position becomes the saved map type. If no type is checked, MapType keeps the value it
    // was constructed with; if several were, the last would win.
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
    // With a custom field set none of the five actions is checked, and all the flags are false.
    v.InfoFields = {checked(w, "acImageInfoShowFieldsAll"), checked(w, "acImageInfoShowFieldsLodestamp"),
                    checked(w, "acImageInfoShowFieldsExif"), checked(w, "acImageInfoShowFieldsXmp"),
                    checked(w, "acImageInfoShowFieldsIptc")};
    // Grouping by category has no flag here: when that action is the only one checked, all three
    // are false.
    v.InfoGroupBy = {checked(w, "acImageInfoGroupByNone"), checked(w, "acImageInfoGroupByGeneralLocation"),
                     checked(w, "acImageInfoGroupBySpecificLocation")};
    v.InfoShowHexdump = checked(w, "acImageInfoShowHexdump");
    v.InfoShowRawValues = checked(w, "acImageInfoShowRawValues");
    // The decimal format has no flag either, and shows as two false values.
    v.InfoTagFormat = {checked(w, "acImageInfoShowTagIdNo"), checked(w, "acImageInfoShowTagIDHexadecimal")};
    v.InfoShowEmptyFields = checked(w, "acImageInfoShowEmptyFields");
    v.InfoCoordinateFormat = {checked(w, "acImageInfoCoordinatesFormatStandard"),
                              checked(w, "acImageInfoCoordinatesFormatDecimal"),
                              checked(w, "acImageInfoCoordinatesFormatSexagesimal")};
    v.InfoShowWarnings = checked(w, "acImageInfoShowWarnings");
    v.InfoShowErrors = checked(w, "acImageInfoShowErrors");
    // The order differs from the one in MapActions: size to map comes first, and size 2 has no
    // flag. With size 2 checked all five are false, so the flags must not be read as positions of
    // the saved number.
    v.DirectionSize = {checked(w, "acMapImageDirectionSizeSizeToMap"), checked(w, "acMapImageDirectionSize1"),
                       checked(w, "acMapImageDirectionSize5"), checked(w, "acMapImageDirectionSize10"),
                       checked(w, "acMapImageDirectionSize20")};
    v.DirectionSizeUsePOV = checked(w, "acMapImageDirectionSizeUsePOVIfAvailable");
    return v;
}

// Puts the values meant for the configuration file into the settings object, so that the later
// save writes them from there. A key without a row in the table is ignored, so a new view setting
// needs its row here to be kept.
void ApplyViewStateWrites(TSettings &s, const QList<TIniWrite> &writes)
{
    QStringList searches;
    for (const TIniWrite &write : writes) {
        // Section and key together pick the field: Map and Type give Map/Type, whose entry stores
        // the value as a number in MapType.
        const QString key = write.Section + QLatin1Char('/') + write.Key;
        const QVariant &v = write.Value;
        // The searches are many keys for one list, so they are told by their ending and collected
        // in the order of the writes, without a look into the table.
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
    // Replaces the whole history, so a list of writes without searches empties it. The caller has
    // to include the old searches if it wants to keep them.
    s.MapSearchHistory = searches;
}

void TProgramServices::StoreWindowState()
{
    TfrmLodestampMain &w = *FWindow;
    if (w.FilePane)
        w.FilePane->StoreColumnOrder();
    // Holds what the actions show; the map's place and zoom, the searches and the track zoom level
    // are no actions and are added below.
    TWindowViewState state = CollectWindowViewState(w);
    // The map's place and zoom as the page last reported them (it is not
    // asked now: the window is being torn down); without a page the map
    // keeps the place and zoom it started with.
    state.MapZoom = FSettings->MapLastZoomLevel;
    if (const TGoogleMap *map = Map(); map && MapLoaded() && map->IsPageOk()) {
        // 1000 lies outside the range of both coordinates and cannot pass for a place. MapCenter
        // is set only if the map reports a centre; otherwise it stays without a value.
        double latitude = 1000, longitude = 1000;
        if (map->GetLastCenter(latitude, longitude))
            state.MapCenter = std::pair{latitude, longitude};
        // Overrides the saved zoom set above, even when no centre was reported.
        state.MapZoom = map->GetZoom();
    }
    if (const QComboBox *box = w.MapPane ? w.MapPane->edMapSearch : nullptr) {
        for (int i = 0; i < box->count(); ++i)
            state.MapSearches << box->itemText(i);
    } else {
        // Passed on unchanged, because ApplyViewStateWrites replaces the history and would clear
        // it in a window without the search box.
        state.MapSearches = FSettings->MapSearchHistory;
    }
    // No selection, -1, and entry 0 both count as Auto, and another entry is kept by its text.
    // Without the box the saved number takes the same form: -1 gives Auto, 12 gives the text 12.
    if (const QComboBox *box = w.findChild<QComboBox *>(QStringLiteral("coTracksMaxZoomLevel")))
        state.TracksMaxZoomText = box->currentIndex() <= 0 ? QStringLiteral("Auto") : box->currentText();
    else
        state.TracksMaxZoomText = FSettings->TracksMaxZoomLevel < 0 ? QStringLiteral("Auto")
                                                                   : QString::number(FSettings->TracksMaxZoomLevel);
    // The state becomes a list of configuration writes and then fields of the settings; the file
    // itself is not touched, so SaveSettings has to follow.
    ApplyViewStateWrites(*FSettings, ::StoreWindowState(state));
    // Takes the code page the ExifTool has at the close; FreeSettings clears this pointer, so it
    // has to come later.
    if (FExifTool)
        FSettings->AddRecentIptcCodepage(FExifTool->IptcCodePage);
}

bool TProgramServices::MapExists()
{
    return FWindow && FWindow->MapPane && FWindow->MapPane->Map();
}

// Stricter than MapExists, which is true as soon as there is a map object: here the map must also
// report itself as loaded. Drawing favourites and reading the map's place wait for this.
bool TProgramServices::MapLoaded()
{
    return MapExists() && FWindow->MapPane->Map()->IsLoaded();
}
