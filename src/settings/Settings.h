// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one settings object of the program: every option of "config.ini", the
// data folder and the files beside the settings file, and the stores of the
// subsystems the options dialog edits. The main window creates it, loads it,
// hands it to the dialogs, saves it and frees it last. UI thread only.

#include "geodata/GpsBabel.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/ImageSearch.h"
#include "platform/DateTime.h"
#include "settings/ActionShortcuts.h"
#include "settings/DataFolder.h"
#include "settings/DockingLayouts.h"
#include "settings/FolderHistory.h"
#include "settings/ImageInfoFieldSets.h"
#include "settings/Languages.h"
#include "settings/LocationHistory.h"
#include "settings/SettingsRules.h"
#include "settings/StartupOptions.h"
#include "settings/ToolbarGroups.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TGeoNamesSettings;
class THttpClient;
namespace platform {
class IniFile;
}

// 0 the standard edition, 1 the Wuro edition; written only by
// TSettings::LoadFromIni. Readers treat anything but 1 as the standard one.
extern quint8 GEdition;

// The map page and the tile servers of the map types, in the order of the
// type menu: street map, satellite imagery, hybrid (imagery under the labels
// layer), terrain, OpenStreetMap, OSMarender. A type without an address has
// no source and stays disabled; OSMarender is no longer rendered anywhere.
inline constexpr char DefaultMapPage[] = "map/lodestamp_map.html";
// The page earlier versions used; an imported setting naming it is moved on.
inline constexpr char FormerDefaultMapPage[] = "map/map.html";
inline constexpr int MapTypeCount = 6;
inline constexpr const char *DefaultTileUrls[MapTypeCount] = {
    "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}",
    "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}",
    "https://tile.opentopomap.org/{z}/{x}/{y}.png",
    "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    "",
};
// Place names and borders drawn over the imagery of the hybrid type.
inline constexpr char DefaultLabelsTileUrl[] =
    "https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}";
// What earlier versions stored for types 1 to 3: street maps under the names
// of imagery and terrain. A stored address equal to one of them is moved on
// to the type's own source; an address the user typed stays.
inline constexpr const char *FormerDefaultTileUrls[4] = {
    "",
    "https://tile.opentopomap.org/{z}/{x}/{y}.png",
    "https://tile.openstreetmap.fr/hot/{z}/{x}/{y}.png",
    "https://tile-cyclosm.openstreetmap.fr/cyclosm/{z}/{x}/{y}.png",
};
inline constexpr char DefaultGeoNamesCommercialUrl[] = "https://ws.geonames.net/";
inline constexpr char DefaultProductSite[] = "https://lodestamp.org/";
// The older program layout in the registry stand-in.
inline constexpr char LegacyRegistryKey[] = "Software\\Lodestamp";

// Where the object finds its folders and command line; System() for the
// program, a temporary tree for tests.
struct TSettingsEnvironment
{
    TDataFolderRoots Roots;
    QString PicturesFolder;
    QList<QByteArray> Arguments;   // the command line after the program name
    QString RegistryFileName;      // the registry stand-in

    [[nodiscard]] static TSettingsEnvironment System();
};

// The skin of a settings file that names none.
inline constexpr char DefaultTheme[] = "Human";

class TSettings
{
public:
    TSettings(QObject &actionList, TToolbar &toolbar, const TSettingsEnvironment &environment = TSettingsEnvironment::System());
    ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // Reads the settings file (empty: ConfigFileName). A named file that does
    // not exist changes nothing; a missing ConfigFileName gives every default
    // and then the values of the older registry layout. Never fails on
    // content.
    void LoadFromIni(const QString &fileName = QString());
    // Writes ConfigFileName as one read-modify-write, so sections other
    // writers added since the load survive, then the files beside it.
    // Raises platform::IniFileError or std::runtime_error when a file cannot
    // be written; the caller reports it.
    void SaveToIni();
    // Reads the older layout under the key of the registry stand-in.
    void ImportFromRegistry(const QString &keyName);
    // Saves the settings, then writes the backup archive. Raises
    // ESettingsBackupError, platform::IniFileError or std::runtime_error.
    void BackupToFile(const QString &zipFileName);

    // A value as the settings file holds it.
    struct TIniValue
    {
        QString Section;
        QString Key;
        QString Value;
    };
    // The keys whose values name a program to run or arguments handed to
    // ExifTool or GPSBabel, or an address the user's data and passwords go
    // to (the community services, GeoNames, the product site, the map page),
    // which a settings file from elsewhere must not set unseen: with the
    // values in use, or as the file holds them (the defaults for absent
    // keys); both in the same order.
    [[nodiscard]] std::vector<TIniValue> CommandSettings() const;
    [[nodiscard]] static std::vector<TIniValue> CommandSettingsOf(const QString &iniFileName);
    // Writes one of those values back into a settings file, the way loading
    // will take it again.
    static void KeepCommandSetting(platform::IniFile &ini, const TIniValue &value);

    // Folder favourites.
    void AddFolderFavorite(const QString &path) { ::AddFolderFavorite(FolderFavorites, path); }
    void RemoveFolderFavorite(const QString &path) { ::RemoveFolderFavorite(FolderFavorites, path); }
    [[nodiscard]] bool IsFolderFavorite(const QString &path) const { return ::IsFolderFavorite(FolderFavorites, path); }
    [[nodiscard]] QString GetFolderFavorite(int index) const { return GetListEntry(FolderFavorites, index); }
    [[nodiscard]] int GetFolderFavoriteCount() const { return int(FolderFavorites.size()); }

    void AddRecentTrackFile(const QString &path) { ::AddRecentTrackFile(RecentTrackFiles, path); }
    [[nodiscard]] QString GetRecentTrackFile(int index) const { return GetListEntry(RecentTrackFiles, index); }
    [[nodiscard]] int GetRecentTrackFileCount() const { return int(RecentTrackFiles.size()); }

    void AddRecentIptcCodepage(int codepage) { ::AddRecentIptcCodepage(IptcCodepages, codepage); }
    [[nodiscard]] int GetIptcCodepage() const { return ::GetRecentIptcCodepage(IptcCodepages, 0); }
    [[nodiscard]] int GetRecentIptcCodepage(int index) const { return ::GetRecentIptcCodepage(IptcCodepages, index); }
    [[nodiscard]] int GetRecentIptcCodepageCount() const { return int(IptcCodepages.size()); }

    [[nodiscard]] const TFileFormat *GetFileFormat(int index) const;
    [[nodiscard]] int GetFileFormatCount() const { return int(SupportedFormats.size()); }
    [[nodiscard]] bool IsFileFormat(const QString &extension, int kind) const
    {
        return ::IsFileFormat(SupportedFormats, extension, kind);
    }
    [[nodiscard]] TFileFormatOptions *GetFileFormatOptions(int index);
    [[nodiscard]] int GetFileFormatOptionsCount() const { return int(FileFormatOptions.size()); }
    // Throws TImageDataAssertion for an extension no group holds.
    [[nodiscard]] const TFileFormatOptions &GetFileFormatOptionsFor(const QString &fileName) const
    {
        return FindFileFormatOptions(FileFormatOptions, fileName);
    }

    [[nodiscard]] QString GetExifToolPath() const;
    [[nodiscard]] QString GetExifToolCommandsBefore() const;
    [[nodiscard]] QString GetExifToolCommandsAfter() const;
    [[nodiscard]] QString GetCountryNamesLanguage() const;
    void SetLanguage(const QString &code);
    [[nodiscard]] QString GetInitialDir() const;
    [[nodiscard]] QColor GetFavoriteCircleColor(bool autoAssign) const { return ::GetFavoriteCircleColor(autoAssign); }
    [[nodiscard]] int GetAutoCirclesMaxRadius() const
    {
        return ::GetAutoCirclesMaxRadius(TLengthUnit(LengthUnit), ShowFavoritesAutoCirclesMaxRadius);
    }
    void SetTrackOpacity(int percent) { TracksOpacity = ClampTrackOpacity(percent); }
    [[nodiscard]] int GetTrackOpacity() const { return TracksOpacity; }
    void SetProxyFromIE(bool on) { ProxyFromIE = on; }

    // Web access (WebChecks.cpp). Every request of the program goes through
    // a client that PrepareHttp prepared, or through a TWebSiteCheck made
    // from these settings (the checks after the start, off the UI thread);
    // each ends within the configured time-out.
    //
    // The proxy to use: the system's or the configured one, each tested once
    // per server and port; an empty server means none.
    void GetProxy(QString &server, int &port, QString &password);
    // The proxy of GetProxy into the client; the port of a request is the
    // one of its address.
    void PrepareHttp(THttpClient &client);
    // The newest version of the site (beta or release, of this edition) with
    // its release date (0 when the text is no date); false on any error.
    bool CheckForNewVersion(bool beta, bool &newer, TDateTime &releaseDate, QString &version);
    // Appends the language packs that are new or newer than the installed
    // ones; false when the list could not be read.
    bool GetUpdatedLanguages(std::vector<std::unique_ptr<TLanguage>> &list);
    // The public GeoNames address the site names: an http(s) address, else empty.
    [[nodiscard]] QByteArray FetchGeoNamesUrl();
    // True when an elevation request to the service answers.
    [[nodiscard]] bool TestElevationService(const QByteArray &baseUrl);
    [[nodiscard]] QString GetMapPageUrl() const;
    void UpdateSearchActions();
    // Hands ExifToolTimeout to the process runner; LoadFromIni does it, the
    // options dialog again after a change.
    void ApplyProcessTimeout() const;
    [[nodiscard]] static int GetDefaultThumbnailSize() { return 120; }
    [[nodiscard]] static bool GetDefaultShowThumbnailCaption() { return true; }
    void SetDefaultImageInfoFields();
    void SetImageInfoCustomFields(const TTagList &list) { ImageInfoFieldSets->SetImageInfoCustomFields(list); }

    // Paths and environment.
    QString ProgramFolder;
    QString DataFolder;      // with a trailing "/"
    QString ConfigFileName;
    QString LocaleFolder;
    QString DocumentsFolder;
    QString PicturesFolder;
    QString RegistryFileName;
    int ProcessorCount = 1;
    QString SystemProxyServer;
    int SystemProxyPort = 0;
    QString TestedProxyServer;
    int TestedProxyPort = 0;
    bool ProxyTestPassed = false;
    QString Language;
    QString EffectiveLanguage;

    // Not owned.
    QObject &ActionList;
    TGeoNamesSettings *GeoNamesSettings = nullptr;

    // Owned stores.
    std::unique_ptr<TActionShortcuts> ActionShortcuts;
    std::unique_ptr<TToolbarGroups> ToolbarGroups;
    std::unique_ptr<TStartupOptions> StartupOptions;
    std::unique_ptr<TLanguages> Languages;
    std::unique_ptr<TLocationFavorites> LocationFavorites;
    TFolderHistory FolderHistory;
    QStringList FolderFavorites;
    QStringList FileSyncRecentFolders;
    QStringList RecentTrackFiles;
    std::vector<TFileFormat> SupportedFormats;
    std::unique_ptr<TFileFormatGroups> FileFormatGroups;
    std::vector<TFileFormatOptions> FileFormatOptions;
    TImageInfoFields ListviewFields;
    TImageInfoFields ThumbnailFields;
    TImageInfoFields HintFields;
    TImageInfoFields ThumbnailHintFields;
    TImageInfoFields MapHintFields;
    TImageSearch ImageSearch;
    TImageSearchItemsGroup SearchCondition;
    TImageSearchItemsGroup FilterCustom;
    TImageSearchItemsGroup FilterFileType;
    TImageSearchItemsGroup FilterRating;
    TImageSearchItemsGroup FilterLocation;
    TLocationHistory LocationHistory;
    TDockingLayouts DockingLayouts;
    QStringList MapSearchHistory;
    std::unique_ptr<TImageInfoFieldSets> ImageInfoFieldSets;
    TGpsBabelItems GpsBabelItems;
    QList<int> IptcCodepages;

    // [Misc]
    int SettingsPageIdx = 0;
    QString ExifToolPath;
    int LengthUnit = luMetric;
    bool AskedForLengthUnit = false;
    bool DisplaySexagesimalSeconds = true;
    int CoordFormat = 1;
    TDateTime LastAutocheckForUpdate = 0;
    bool AutocheckForUpdate = true;
    bool AutocheckForExifToolUpdate = true;
    QString Theme = QString::fromLatin1(DefaultTheme);
    // [Files]
    QString TracksDirectory;
    int ViewMode = 1;
    bool ShowHint = true;
    QString InitialDir;
    bool UseLastSortingOnStartup = true;
    int SortField = 0;
    int SortDirection = 1;
    int StartupFilter = 1;
    QString StartupFilterTemplate;
    bool FiltersEnabled = false;
    bool AutoAddLocationInfo = false;
    bool AutoAddLocationInfoAskForOverwrite = true;
    bool AutoAddLocationInfoShowSelection = true;
    bool AutoAddAltitude = false;
    bool AutoAddAltitudeAskForOverwrite = true;
    bool AutoAddTimezone = false;
    bool AutoShowOnMapAfterDirChange = false;
    bool LoadDirTracks = false;
    bool ShowOptionsInitially = true;
    // [Files\Layout]
    QString LayoutName;
    int ThumbnailSize = 120;
    bool ShowThumbnailCaption = true;
    // [Map]
    QString MapFile;
    int ShowFavoritesAutoCirclesMaxRadius = 1000;
    int MapType = 0;
    int TrackWidth = 10;
    bool MapAutoHint = false;
    bool ShowFavorites = true;
    bool ShowCrosshair = false;
    bool MapShowLastPositionOnStartup = true;
    double MapLastLatitude = 1000;
    double MapLastLongitude = 1000;
    int MapLastZoomLevel = 13;
    bool CenterFocusedImage = true;
    bool ShowFocusedDirection = true;
    bool LockDirectionAngle = true;
    bool ShowPositionMarker = false;
    bool ShowOverviewMap = true;
    bool AddDirectionOnMarkerMove = false;
    int MapDirectionSize = 5;
    bool MapDirectionSizeUsePOVIfAvailable = true;
    int MapWidthNormal = 605;
    int MapWidthMaximized = 610;
    bool MapMinimized = false;
    QString TileUrl[MapTypeCount];
    QString LabelsTileUrl;
    // [GPS Sync]
    QString SyncDirectory;
    bool SyncInterpolate = true;
    int TimeAdjustMode = 0;
    bool SyncPreviewAutoFit = true;
    bool SyncPreviewAutoCenter = true;
    int SyncPreviewFitMode = 3;
    bool ShowSyncTracks = true;
    int MaxDiffSeconds = 3600;
    bool SyncUseDirectory = false;
    bool TimeAdjustAddTimeOffsetToTakenDate = false;
    QString TimeAdjustTimeZoneID = QStringLiteral("Europe/Dublin");
    bool TimeAdjustGetTimezoneFromWeb = true;
    bool TimeAdjustAddTimeZoneToTakenDate = false;
    TDateTime TimeAdjustCameraCorrection = 0; // signed
    // [File Sync]
    QString FileSyncDirectory;
    int FileSyncFileFormats = 0;
    int FileSyncCompareType = 0;
    bool FileSyncOnlySameTakenDate = false;
    bool FileSyncIncludeSubDirs = true;
    // [Preview]
    bool PreviewAutoFit = true;
    bool PreviewAutoCenter = true;
    int PreviewFitMode = 3;
    int PreviewHeightNormal = 246;
    int PreviewHeightMaximized = 310;
    bool PreviewMinimized = false;
    bool PreviewUseTransition = true;
    // [Data]
    bool UseCurrentLanguageForCountries = true;
    QString TemplateFromImagePath;
    int ElevationService = 2;
    bool AutoAddFlickrKeywords = false;
    bool AutoAddCountryCode2Keywords = false;
    bool AutoAddCountry2Keywords = false;
    bool AutoAddState2Keywords = false;
    bool AutoAddCity2Keywords = false;
    bool AutoAddSublocation2Keywords = false;
    QString DefaultTimeZoneID;
    bool TimeZoneSelectionUseSystem = true;
    QString TimeZoneSelectionID;
    bool TimeZoneConsiderDst = true;
    bool TimeZoneSaveToExif = false;
    bool TimeZoneSaveToExifResetted = false;
    bool SaveLookAtPos = true;
    bool CopyTakenDateToAllExifDates = true;
    bool AutoSetCreateddateFromTakenDate = false;
    bool SetAutoFieldsAfterReading = false;
    // [Tracks]
    int MaxLoadDirTracksCount = 1;
    bool AutoZoomDirTracks = false;
    int TracksMaxZoomLevel = 15;
    bool TracksAutoHint = false;
    int TracksDefaultColor = 255;
    int TracksCurrDirDefaultColor = 16711680;
    bool UseSplitting = false;
    int SplitSeconds = 3600;
    double SplitMeters = 2000;
    int TracksOpacity = 50;
    bool IgnoreRunaways = true;
    bool TracksSortByDate = false;
    bool TracksShowPoints = false;
    int TracksPointsWidth = 200;
    // [Internet]
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyPassword;
    bool ProxyFromIE = true;
    int InternetTimeout = 5000;
    // The product's web site: version, language packs, the GeoNames address,
    // the proxy test. Ends in "/".
    QString ProductSite = QLatin1String(DefaultProductSite);
    // [ImageInfo]
    int ImageInfoFields = 0;
    int ImageInfoGroupMode = 3;
    bool ImageInfoShowHexdump = false;
    bool ImageInfoShowRawValues = false;
    bool ImageInfoShowEmptyFields = false;
    int ImageInfoCoordinateFormat = 0;
    int ImageInfoTagFormat = 0;
    bool ImageInfoShowWarnings = true;
    bool ImageInfoShowErrors = true;
    // [ExifTool]
    QString SaveBatchPath;
    QString AdditionalCommandsBefore;
    bool UseAdditionalCommandsBefore = false;
    QString AdditionalCommandsAfter;
    bool UseAdditionalCommandsAfter = false;
    QString IgnoreUpdateVersion;
    qint64 IgnoreUpdateVersionSize = 0;
    // Longest run of ExifTool (and of every other console program) in
    // milliseconds before it is killed; 0 or less stands for ten minutes.
    int ExifToolTimeout = 600000;
    // Single keys of other sections.
    QString GpsBabelPath;
    // [ExifTool] "Path": the ExifTool to run; empty looks for it (GetExifToolPath).
    QString ExifToolProgram;
    QString NearbyCondition;
    QString BackupPath;
    int ScreenshotSizeX = 1040;
    int ScreenshotSizeY = 780;
    QString ExportGoogleEarthDirectory;
    bool ExportGoogleEarthUseCurrentDir = true;
    QString ExportGoogleMapsDirectory;

private:
    void ReadOptions(platform::IniFile &ini, QStringList &usedOlderKeys);
    void WriteOptions(platform::IniFile &ini) const;
    void ResolveStartFilter(platform::IniFile &ini, bool olderStartupKey);
    // The text the settings file gets for a filter condition.
    [[nodiscard]] QByteArray FilterTextToSave(const QString &name, const TImageSearchItemsGroup &group) const;

    TToolbar &FToolbar;
    // The filter conditions of the settings file that could not be read
    // whole, by name ("Custom", "FileType", ...): their text as it stood,
    // written back unchanged while the filter still reads as loaded.
    struct TStoredFilterText
    {
        QByteArray Stored;
        QByteArray ReadAs;
    };
    std::map<QString, TStoredFilterText> FStoredFilterTexts;
};

// Published by the main window; null until then.
extern TSettings *GSettings;
extern TLanguages *GLanguages;
