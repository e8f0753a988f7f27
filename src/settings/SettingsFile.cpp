// SPDX-License-Identifier: GPL-3.0-or-later
// "config.ini": every option's key, form and default, its reading with the
// migrations of older keys, its writing, and the import of the older
// registry layout.
#include "settings/Settings.h"

#include "foundation/StreamEncoding.h"
#include "foundation/VuskLogger.h"
#include "geodata/GeoNames.h"
#include "imagedata/CameraCropFactors.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "settings/CryptPassword.h"
#include "settings/IniDateTime.h"
#include "settings/SettingsBackup.h"

#include <QBuffer>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

// A stored file that cannot be loaded never stops the start: its store
// stays as the load left it, and the log says why.
template <typename Load>
void LoadStore(const QString &what, const QString &fileName, const Load &load)
{
    // The load runs as a callback, so that stores with different load calls share one handler.
    // Only exceptions derived from std::exception are held back; anything else still reaches the
    // caller.
    try {
        load();
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("%1 not read from \"%2\"").arg(what, fileName), &e);
    }
}

using platform::IniFile;

// A text default that is a folder of the user.
enum class TFolderDefault { None, Documents, Pictures };

// One row ties a key to a member of TSettings. The type held in the variant decides which read and
// write call is used and which default counts: Number for flags and numbers, Text or Folder for
// texts. Changing a member's type therefore changes how its key is stored, with no change to the
// row.
struct TOptionKey
{
    const char *Section;
    const char *Key;
    std::variant<bool TSettings::*, int TSettings::*, double TSettings::*, QString TSettings::*> Member;
    double Number = 0;             // default of a boolean or number
    const char *Text = "";         // default of a text
    TFolderDefault Folder = TFolderDefault::None;
    // This works on reading only; WriteOptions stores the member as it is.
    bool ZeroIs100 = false;        // pane sizes: a stored 0 reads as 100
};

// The first three macros expand alike. The letter only tells the reader the type, and the member
// itself decides it. A flag's default passes through double, so true is kept as 1 and read back
// with "!= 0".
#define B(section, key, member, def) TOptionKey{section, key, &TSettings::member, double(def)}
#define I(section, key, member, def) TOptionKey{section, key, &TSettings::member, double(def)}
#define F(section, key, member, def) TOptionKey{section, key, &TSettings::member, double(def)}
#define T(section, key, member, def) TOptionKey{section, key, &TSettings::member, 0, def}
// A folder default is known only at run time, so the row names which folder it is and ReadOptions
// puts in the path.
#define D(section, key, member, folder) TOptionKey{section, key, &TSettings::member, 0, "", TFolderDefault::folder}
#define Z(section, key, member, def) TOptionKey{section, key, &TSettings::member, double(def), "", TFolderDefault::None, true}

// The plain options, read and written alike; the keys with rules of their
// own are handled in ReadOptions and WriteOptions.
const TOptionKey OptionKeys[] = {
    I("Misc", "SettingsPageIdx", SettingsPageIdx, 0),
    I("Misc", "LengthUnit", LengthUnit, 0),
    B("Misc", "DisplaySexagesimalSeconds", DisplaySexagesimalSeconds, true),
    I("Misc", "CoordFormat", CoordFormat, 1),
    B("Misc", "AutocheckForUpdate", AutocheckForUpdate, true),
    B("Misc", "AutocheckForExifToolUpdate", AutocheckForExifToolUpdate, true),
    T("Misc", "Theme", Theme, DefaultTheme),
    D("Files", "Tracks", TracksDirectory, Documents),
    I("Files", "ViewMode", ViewMode, 1),
    B("Files", "ShowHint", ShowHint, true),
    T("Files", "InitialDir", InitialDir, ""),
    B("Files", "UseLastSortingOnStartup", UseLastSortingOnStartup, true),
    B("Files", "AutoAddLocationInfo", AutoAddLocationInfo, false),
    B("Files", "AutoAddLocationInfoAskForOverwrite", AutoAddLocationInfoAskForOverwrite, true),
    B("Files", "AutoAddLocationInfoShowSelection", AutoAddLocationInfoShowSelection, true),
    B("Files", "AutoAddAltitude", AutoAddAltitude, false),
    B("Files", "AutoAddAltitudeAskForOverwrite", AutoAddAltitudeAskForOverwrite, true),
    B("Files", "AutoAddTimezone", AutoAddTimezone, false),
    B("Files", "AutoShowOnMapAfterDirChange", AutoShowOnMapAfterDirChange, false),
    B("Files", "LoadDirTracks", LoadDirTracks, false),
    B("Files", "ShowOptionsInitially", ShowOptionsInitially, true),
    T("Files\\Layout", "Name", LayoutName, ""),
    I("Files\\Layout", "ThumbnailSize", ThumbnailSize, 120),
    B("Files\\Layout", "ShowThumbnailCaption", ShowThumbnailCaption, true),
    I("Map", "ShowFavoritesAutoCirclesMaxRadius", ShowFavoritesAutoCirclesMaxRadius, 1000),
    I("Map", "Type", MapType, 0),
    I("Map", "TrackWidth", TrackWidth, 10),
    B("Map", "AutoHint", MapAutoHint, false),
    B("Map", "ShowFavorites", ShowFavorites, true),
    B("Map", "ShowCrosshair", ShowCrosshair, false),
    F("Map", "MapLastLatitude", MapLastLatitude, 1000),
    F("Map", "MapLastLongitude", MapLastLongitude, 1000),
    I("Map", "MapLastZoomLevel", MapLastZoomLevel, 13),
    B("Map", "CenterFocusedImage", CenterFocusedImage, true),
    B("Map", "ShowFocusedDirection", ShowFocusedDirection, true),
    B("Map", "LockDirectionAngle", LockDirectionAngle, true),
    B("Map", "ShowOverviewMap", ShowOverviewMap, true),
    B("Map", "AddDirectionOnMarkerMove", AddDirectionOnMarkerMove, false),
    I("Map", "MapDirectionSize", MapDirectionSize, 5),
    B("Map", "MapDirectionSizeUsePOVIfAvailable", MapDirectionSizeUsePOVIfAvailable, true),
    Z("Map", "WidthNormal", MapWidthNormal, 605),
    Z("Map", "WidthMaximized", MapWidthMaximized, 610),
    B("Map", "Minimized", MapMinimized, false),
    D("GPS Sync", "Directory", SyncDirectory, Documents),
    B("GPS Sync", "Interpolate", SyncInterpolate, true),
    I("GPS Sync", "TimeAdjustMode", TimeAdjustMode, 0),
    B("GPS Sync", "PreviewAutoFit", SyncPreviewAutoFit, true),
    B("GPS Sync", "PreviewAutoCenter", SyncPreviewAutoCenter, true),
    I("GPS Sync", "PreviewFitMode", SyncPreviewFitMode, 3),
    B("GPS Sync", "ShowSyncTracks", ShowSyncTracks, true),
    B("GPS Sync", "Use Directory", SyncUseDirectory, false),
    B("GPS Sync", "TimeAdjustAddTimeOffsetToTakenDate", TimeAdjustAddTimeOffsetToTakenDate, false),
    T("GPS Sync", "TimeAdjustTimeZoneID", TimeAdjustTimeZoneID, "Europe/Dublin"),
    B("GPS Sync", "TimeAdjustGetTimezoneFromWeb", TimeAdjustGetTimezoneFromWeb, true),
    B("GPS Sync", "TimeAdjustAddTimeZoneToTakenDate", TimeAdjustAddTimeZoneToTakenDate, false),
    D("File Sync", "Directory", FileSyncDirectory, Pictures),
    I("File Sync", "FileFormats", FileSyncFileFormats, 0),
    I("File Sync", "CompareType", FileSyncCompareType, 0),
    B("File Sync", "OnlySameTakenDate", FileSyncOnlySameTakenDate, false),
    B("File Sync", "IncludeSubDirs", FileSyncIncludeSubDirs, true),
    B("Preview", "AutoFit", PreviewAutoFit, true),
    B("Preview", "AutoCenter", PreviewAutoCenter, true),
    I("Preview", "FitMode", PreviewFitMode, 3),
    Z("Preview", "HeightNormal", PreviewHeightNormal, 246),
    Z("Preview", "HeightMaximized", PreviewHeightMaximized, 310),
    B("Preview", "Minimized", PreviewMinimized, false),
    B("Preview", "UseTransition", PreviewUseTransition, true),
    B("Data", "UseCurrentLanguageForCountries", UseCurrentLanguageForCountries, true),
    D("Data", "TemplateFromImagePath", TemplateFromImagePath, Pictures),
    I("Data", "ElevationService", ElevationService, 2),
    B("Data", "AutoAddFlickrKeywords", AutoAddFlickrKeywords, false),
    B("Data", "AutoAddCountryCode2Keywords", AutoAddCountryCode2Keywords, false),
    B("Data", "AutoAddCountry2Keywords", AutoAddCountry2Keywords, false),
    B("Data", "AutoAddState2Keywords", AutoAddState2Keywords, false),
    B("Data", "AutoAddCity2Keywords", AutoAddCity2Keywords, false),
    B("Data", "AutoAddSublocation2Keywords", AutoAddSublocation2Keywords, false),
    T("Data", "DefaultTimeZoneID", DefaultTimeZoneID, ""),
    B("Data", "TimeZoneSelectionUseSystem", TimeZoneSelectionUseSystem, true),
    B("Data", "TimeZoneConsiderDst", TimeZoneConsiderDst, true),
    B("Data", "TimeZoneSaveToExif", TimeZoneSaveToExif, false),
    B("Data", "SaveLookAtPos", SaveLookAtPos, true),
    B("Data", "CopyTakenDateToAllExifDates", CopyTakenDateToAllExifDates, true),
    B("Data", "AutoSetCreateddateFromTakenDate", AutoSetCreateddateFromTakenDate, false),
    B("Data", "SetAutoFieldsAfterReading", SetAutoFieldsAfterReading, false),
    I("Tracks", "MaxLoadDirTracksCount", MaxLoadDirTracksCount, 1),
    B("Tracks", "AutoZoomDirTracks", AutoZoomDirTracks, false),
    I("Tracks", "MaxZoomLevel", TracksMaxZoomLevel, 15),
    B("Tracks", "AutoHint", TracksAutoHint, false),
    I("Tracks", "DefaultColor", TracksDefaultColor, 255),
    I("Tracks", "TracksCurrDirDefaultColor", TracksCurrDirDefaultColor, 16711680),
    B("Tracks", "UseSplitting", UseSplitting, false),
    I("Tracks", "SplitSeconds", SplitSeconds, 3600),
    F("Tracks", "SplitMeters", SplitMeters, 2000),
    B("Tracks", "IgnoreRunaways", IgnoreRunaways, true),
    B("Tracks", "SortByDate", TracksSortByDate, false),
    B("Tracks", "ShowPoints", TracksShowPoints, false),
    I("Tracks", "PointsWidth", TracksPointsWidth, 200),
    T("Internet", "ProxyServer", ProxyServer, ""),
    I("Internet", "ProxyPort", ProxyPort, 0),
    B("Internet", "ProxyFromIE", ProxyFromIE, true),
    I("Internet", "Timeout", InternetTimeout, 5000),
    T("Internet", "ProductSite", ProductSite, DefaultProductSite),
    I("ImageInfo", "Fields", ImageInfoFields, 0),
    I("ImageInfo", "GroupMode", ImageInfoGroupMode, 3),
    B("ImageInfo", "ShowHexdump", ImageInfoShowHexdump, false),
    B("ImageInfo", "ShowRawValues", ImageInfoShowRawValues, false),
    B("ImageInfo", "ShowEmptyFields", ImageInfoShowEmptyFields, false),
    I("ImageInfo", "CoordinateFormat", ImageInfoCoordinateFormat, 0),
    I("ImageInfo", "TagFormat", ImageInfoTagFormat, 0),
    B("ImageInfo", "ShowWarnings", ImageInfoShowWarnings, true),
    B("ImageInfo", "ShowErrors", ImageInfoShowErrors, true),
    D("ExifTool", "SaveBatchPath", SaveBatchPath, Documents),
    B("ExifTool", "UseAdditionalCommandsBefore", UseAdditionalCommandsBefore, false),
    B("ExifTool", "UseAdditionalCommandsAfter", UseAdditionalCommandsAfter, false),
    T("ExifTool", "IgnoreUpdateVersion", IgnoreUpdateVersion, ""),
    I("ExifTool", "Timeout", ExifToolTimeout, 600000),
    T("ExifTool", "Path", ExifToolProgram, ""),
    T("GpsBabel", "Path", GpsBabelPath, ""),
    T("Search", "NearbyCondition", NearbyCondition, ""),
    T("Settings", "BackupPath", BackupPath, ""),
    I("Debug", "ScreenshotSize.X", ScreenshotSizeX, 1040),
    I("Debug", "ScreenshotSize.Y", ScreenshotSizeY, 780),
    D("ExportGoogleEarth", "Directory", ExportGoogleEarthDirectory, Documents),
    B("ExportGoogleEarth", "UseCurrentDir", ExportGoogleEarthUseCurrentDir, true),
    D("ExportGoogleMaps", "Directory", ExportGoogleMapsDirectory, Documents),
};

#undef B
#undef I
#undef F
#undef T
#undef D
#undef Z

// These sections are partly served by the table above and partly by hand-written code. The names
// must match the strings of the table, or the keys of one section would end up in two.
const QString Misc = QStringLiteral("Misc");
const QString Files = QStringLiteral("Files");
const QString FolderFavoritesSection = QStringLiteral("Files\\Favorites");
const QString FileLayout = QStringLiteral("Files\\Layout");
const QString Map = QStringLiteral("Map");
const QString GpsSync = QStringLiteral("GPS Sync");
const QString FileSyncMru = QStringLiteral("File Sync\\MRU");
const QString Data = QStringLiteral("Data");
const QString Tracks = QStringLiteral("Tracks");
const QString TracksMru = QStringLiteral("Tracks\\MRU");
const QString Internet = QStringLiteral("Internet");
const QString GeoNames = QStringLiteral("GeoNames");
const QString ImageInfo = QStringLiteral("ImageInfo");
const QString ExifTool = QStringLiteral("ExifTool");
const QString FileOptions = QStringLiteral("FileOptions");
const QString CameraCrops = QStringLiteral("CameraCrops");
const QString ShortcutsSection = QStringLiteral("Shortcuts");
const QString ToolbarPrefix = QStringLiteral("Toolbar.Files");
// The key has two digits, so 99 is the highest number that fits. Reading, writing and deleting all
// use this bound.
constexpr int MapSearchKeys = 99;

// The number is padded with a zero to two digits: 7 gives "07_MRUSearch" and 12 gives
// "12_MRUSearch".
QString MapSearchKey(int number)
{
    return QStringLiteral("%1_MRUSearch").arg(number, 2, 10, QLatin1Char('0'));
}

// Line breaks of the two command texts are stored as the two characters "\n".
QString CommandsToIni(QString text)
{
    // The pair of carriage return and line feed has to go first. If the single line feed were
    // replaced before it, a stray carriage return would stay in the stored line and break the
    // value.
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Each stored mark becomes a carriage return with a line feed, so a text entered with bare line
// feeds comes back with the longer form. CommandsToIni accepts both, so saving again gives the
// same stored text.
QString CommandsFromIni(QString text)
{
    return text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
}

// The keys that make the program run something: the GPSBabel program and
// the extra ExifTool arguments (an argument such as -if "system(...)" runs a
// command), with the switches that put those into use.
struct TCommandKey
{
    const char *Section;
    const char *Key;
    // The alternative tells an argument text or path from a switch. CommandSettings and
    // CommandSettingsOf both turn a switch into "1" or "0".
    std::variant<QString TSettings::*, bool TSettings::*> Member;
    bool Commands = false; // lines stored as "\n"
};
// CommandSettings and CommandSettingsOf walk this table and then AddressKeys, so their lists have
// the same keys in the same order and can be compared entry by entry.
const TCommandKey CommandKeys[] = {
    {"GpsBabel", "Path", &TSettings::GpsBabelPath},
    {"ExifTool", "AdditionalCommandsBefore", &TSettings::AdditionalCommandsBefore, true},
    {"ExifTool", "UseAdditionalCommandsBefore", &TSettings::UseAdditionalCommandsBefore},
    {"ExifTool", "AdditionalCommandsAfter", &TSettings::AdditionalCommandsAfter, true},
    {"ExifTool", "UseAdditionalCommandsAfter", &TSettings::UseAdditionalCommandsAfter},
};

// The keys that send the user's data elsewhere: the photo-community APIs
// (the sign-in token, the photos), the GeoNames servers (the commercial
// account's password), the product site (asked at the next start) and the
// map page (run with access to local files and to the web). A settings file
// from elsewhere must not redirect them unseen either.
struct TAddressKey
{
    const char *Section;
    const char *Key;
    // What AddressValue reports when the file names no address. An empty text means that there is
    // no default.
    const char *Default;
    bool Folder = false; // read with a trailing "/"
};
const TAddressKey AddressKeys[] = {
    {"wuro", "ApiUrl", ""},
    {"Mavelo", "ApiUrl", ""},
    {"GeoNames", "PublicUrl", "", true},
    {"GeoNames", "CommercialUrl", DefaultGeoNamesCommercialUrl, true},
    {"Internet", "ProductSite", DefaultProductSite},
    {"Map", "File", ""},
};

// An address as loading takes it, so that two spellings of one are equal.
QString AddressValue(const IniFile &ini, const TAddressKey &address)
{
    // The value is built in a fixed order: the key itself, then an older place, then the default,
    // and at last the trailing slash. For a folder address, " host/api " and "host/api/" both give
    // "host/api/".
    const QString section = QLatin1String(address.Section);
    QString value = ini.ReadString(section, QLatin1String(address.Key), QString()).trimmed();
    // Of these keys, "PublicUrl" alone has an older place. It is asked before the default is
    // filled in, so an address still stored there is reported and not hidden. ReadOptions looks in
    // the same two places.
    if (value.isEmpty() && qstrcmp(address.Key, "PublicUrl") == 0)
        value = ini.ReadString(QStringLiteral("Internet"), QStringLiteral("GeonamesUrl"), QString()).trimmed();
    if (value.isEmpty())
        value = QLatin1String(address.Default);
    // An empty address stays empty. A lone "/" would look like a value that someone had set.
    if (address.Folder && !value.isEmpty() && !value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

// Tells the two kinds of keys apart for KeepCommandSetting: a null result means that the key
// belongs to CommandKeys or to neither table. The pointer refers to the static table, so nobody
// has to free it. Case is ignored in both names.
const TAddressKey *FindAddressKey(const QString &section, const QString &key)
{
    for (const TAddressKey &address : AddressKeys)
        if (section.compare(QLatin1String(address.Section), Qt::CaseInsensitive) == 0
            && key.compare(QLatin1String(address.Key), Qt::CaseInsensitive) == 0)
            return &address;
    return nullptr;
}

// The one spelling of a flag in both value lists. A switch taken from a member and one read from a
// file are equal as text when they mean the same.
QString FlagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Field sets are stored as a stream of bytes under one key of "Files\Layout". The data passes
// through a memory buffer, because the ini side and the field set both work on streams.
void ReadFieldSet(IniFile &ini, const QString &key, TImageInfoFields &fields, bool defaultShowThumbnail)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(ini, FileLayout, key, buffer);
    // Nothing was stored, so the set keeps the fields it already has. Loading from an empty stream
    // is avoided on purpose, as there would be nothing to parse.
    if (buffer.size() == 0)
        return;
    // Filling the buffer moved its position to the end, and loading starts from the current
    // position.
    buffer.seek(0);
    fields.LoadFromStream(buffer, defaultShowThumbnail);
}

void WriteFieldSet(IniFile &ini, const QString &key, const TImageInfoFields &fields)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    fields.SaveToStream(buffer);
    // The buffer has to be rewound here as well, or the stream would be copied from its end and
    // nothing would be stored.
    buffer.seek(0);
    WriteStreamToIni(ini, FileLayout, key, buffer);
}

// The values of all keys of a section in file order.
QStringList SectionValues(const IniFile &ini, const QString &section)
{
    // Key names are not looked at, so gaps or odd numbering do no harm; the order of the lines is
    // the order of the list. Empty values are kept, and a caller that does not want them has to
    // drop them.
    QStringList values;
    for (const QString &key : ini.keys(section))
        values << ini.ReadString(section, key, QString());
    return values;
}

void WriteNumberedList(IniFile &ini, const QString &section, const QStringList &list, const QString &suffix = {})
{
    // The section is emptied first. When a list shrinks from five entries to three, the keys 4 and
    // 5 would otherwise remain and SectionValues would read them back as entries.
    ini.EraseSection(section);
    // Keys count from 1, with the suffix behind the number: the folder favourites are written as
    // "1u", "2u" and so on.
    for (int i = 0; i < list.size(); ++i)
        ini.WriteString(section, QString::number(i + 1) + suffix, list[i]);
}

// The filter conditions of the settings file, by the name in their keys
// ("Filter<name>Condition", "Filter<name>Enabled").
template <typename Settings>
auto FilterConditions(Settings &settings)
{
    using Group = std::conditional_t<std::is_const_v<Settings>, const TImageSearchItemsGroup, TImageSearchItemsGroup>;
    // The pairs hold references, so a loop over the array works on the filter groups of the
    // settings themselves. A const settings object gives const groups, which lets ReadOptions and
    // the const WriteOptions share one list of names.
    return std::array<std::pair<const char *, Group &>, 4>{{{"Custom", settings.FilterCustom},
                                                            {"FileType", settings.FilterFileType},
                                                            {"Location", settings.FilterLocation},
                                                            {"Rating", settings.FilterRating}}};
}

} // namespace

// Reads the plain options of the table first and then, section by section, the keys with rules of
// their own. The order matters: later parts use options that the table loop has set, such as
// UseLastSortingOnStartup, and DefaultTimeZoneID as the fallback of another key. Migrated older
// keys are only noted in usedOlderKeys; LoadFromIni deletes them after the reading is done.
void TSettings::ReadOptions(IniFile &ini, QStringList &usedOlderKeys)
{
    // Edition: the older flag selects the Wuro edition before "Edition" is
    // looked at; 2 named an edition that no longer exists.
    int edition = ini.ReadBool(Misc, QStringLiteral("WuroEdition"), false)
                      ? 1
                      : ini.ReadInteger(Misc, QStringLiteral("Edition"), 0);
    GEdition = edition == 2 ? 0 : quint8(edition);
    // This path is not taken from the file, and WriteOptions stores the same constant again. Among
    // the methods here, only ImportFromRegistry sets another one.
    ExifToolPath = QStringLiteral("./tools/exiftool");

    GpsBabelItems.AddDefaults();

    const QString documents = DocumentsFolder;
    const QString pictures = PicturesFolder;
    for (const TOptionKey &option : OptionKeys) {
        const QString section = QLatin1String(option.Section);
        const QString key = QLatin1String(option.Key);
        // The lambda is compiled once for each member type the variant can hold, and "if
        // constexpr" keeps just the matching read call. A new type in the variant would need its
        // own branch here and in WriteOptions, or it would be treated as a text.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    this->*member = ini.ReadBool(section, key, option.Number != 0);
                } else if constexpr (std::is_same_v<T, int>) {
                    int value = ini.ReadInteger(section, key, int(option.Number));
                    // A stored 0 would leave a pane with no size, so it is raised to 100. A
                    // missing key is a different case and gives the default of the row: for
                    // "WidthNormal" that is 605.
                    this->*member = option.ZeroIs100 && value == 0 ? 100 : value;
                } else if constexpr (std::is_same_v<T, double>) {
                    this->*member = ini.ReadFloat(section, key, option.Number);
                } else {
                    // The folder defaults come first. The Text of such a row is empty, and it is
                    // used only when the row names no folder.
                    const QString fallback = option.Folder == TFolderDefault::Documents ? documents
                                             : option.Folder == TFolderDefault::Pictures
                                                 ? pictures
                                                 : QString::fromUtf8(option.Text);
                    this->*member = ini.ReadString(section, key, fallback);
                }
            },
            option.Member);
    }

    // [Misc]
    LastAutocheckForUpdate = ReadIniDateTime(ini, Misc, QStringLiteral("LastAutocheckForUpdate"), 0);
    SetLanguage(ini.ReadString(Misc, QStringLiteral("Language"), QString()).toLower());

    // [GPS Sync]: the camera clock's correction outlives the run.
    TimeAdjustCameraCorrection =
        std::fabs(ReadIniDateTime(ini, GpsSync, QStringLiteral("TimeAdjustCameraCorrection"), 0)) *
        (ini.ReadInteger(GpsSync, QStringLiteral("TimeAdjustCameraCorrectionSign"), 1) < 0 ? -1 : 1);

    // [Files]
    SortField = UseLastSortingOnStartup ? ini.ReadInteger(Files, QStringLiteral("SortField"), 0) : 0;
    // With UseLastSortingOnStartup off, the stored sorting is ignored and field 0 with direction 1
    // is used. The table loop above must have set that option by now.
    SortDirection = UseLastSortingOnStartup ? ini.ReadInteger(Files, QStringLiteral("SortDirection"), 1) : 1;
    FolderHistory.LoadFromIni(ini);
    FolderFavorites.clear();
    for (const QString &key : ini.keys(FolderFavoritesSection)) {
        // Keys with a "u" hold UTF-8 paths, the others 8-bit ones; both read
        // as text here.
        const QString path = ini.ReadString(FolderFavoritesSection, key, QString());
        // Empty lines are dropped. The paths are normalised here, so the list holds one form of
        // each path, however the file spells it.
        if (!path.isEmpty())
            FolderFavorites << NormalizeFolderPath(path);
    }

    // Older save options, before "FileOptions" so the values stored there win.
    const struct {
        QString Section, Key;
        int Option;
        bool Default;
    } olderOptions[] = {{Files, QStringLiteral("Overwrite"), 6, false},
                        {Files, QStringLiteral("PreserveDateTime"), 7, false},
                        {QStringLiteral("SaveOptions"), QStringLiteral("UseSidecar"), 0, false},
                        {QStringLiteral("SaveOptions"), QStringLiteral("UpdateInternalsWhenSidecar"), 1, true},
                        {QStringLiteral("SaveOptions"), QStringLiteral("AlwayGPSAndDateToExif"), 2, true}};
    for (const auto &older : olderOptions) {
        // Only a key that is present changes anything. Without this test, a file that lacks the
        // older keys would have their defaults forced on every format.
        if (!ini.ValueExists(older.Section, older.Key))
            continue;
        const bool on = ini.ReadBool(older.Section, older.Key, older.Default);
        // The older key was one switch for all files, so it is carried over to each file format.
        // The formats' own stored values are loaded after this loop and override it.
        for (TFileFormatOptions &options : FileFormatOptions)
            options.SetOption(older.Option, on);
        // Section and key are joined by a line feed, which cannot occur inside a name in a file
        // made of lines. LoadFromIni splits the entry at that character.
        usedOlderKeys << older.Section + QLatin1Char('\n') + older.Key;
    }
    for (TFileFormatOptions &options : FileFormatOptions)
        options.LoadFromIni(ini, FileOptions);

    // [Files\Layout] "ThumbnailSize" and the caption flag are plain keys.

    // [Map]
    MapFile = ini.ReadString(Map, QStringLiteral("File"), QString());
    // A file given at the start takes the place of the one in the data folder. SaveToIni makes the
    // same choice, so the favourites go back to the file they came from.
    const QString favoritesFile = StartupOptions->FavoritesFile.isEmpty() ? DataFolder + QLatin1String("favorites.xml")
                                                                          : StartupOptions->FavoritesFile;
    LoadStore(QStringLiteral("Location favourites"), favoritesFile,
              [&] { LocationFavorites->LoadFromFile(favoritesFile, false); });
    // The default depends on the favourites: with no home position among them, the map starts at
    // the last position. The favourites must therefore be loaded before this line.
    MapShowLastPositionOnStartup = ini.ReadBool(Map, QStringLiteral("MapShowLastPositionOnStartup"),
                                                LocationFavorites->GetHome() == nullptr);
    // The marker is off after each load, whatever the file says, although WriteOptions stores its
    // state.
    ShowPositionMarker = false;
    const QString home = ini.ReadString(Map, QStringLiteral("InitialPosition"), QString());
    // An empty value does not clear the name, so a home that came with the favourites stays.
    if (!home.isEmpty())
        LocationFavorites->HomeName = home;
    MapSearchHistory.clear();
    // All numbers are tried, so a gap does not end the list. With the keys 01 and 03 present, the
    // history gets two entries, and the next save writes them as 01 and 02 and deletes 03.
    for (int n = 1; n <= MapSearchKeys; ++n)
        if (ini.ValueExists(Map, MapSearchKey(n)))
            MapSearchHistory << ini.ReadString(Map, MapSearchKey(n), QString());
    for (int i = 0; i < MapTypeCount; ++i) {
        const QString fallback = QString::fromLatin1(DefaultTileUrls[i]);
        TileUrl[i] = ini.ReadString(Map, QStringLiteral("TileUrl%1").arg(i), fallback);
        // An address equal to a former default was not chosen by the user and moves on to the
        // present default; any other address is kept. The index is tested first, so the table of
        // former defaults is read for types 0 to 3 only, and an empty entry there means that the
        // type has none.
        if (i < 4 && *FormerDefaultTileUrls[i] && TileUrl[i] == QLatin1String(FormerDefaultTileUrls[i]))
            TileUrl[i] = fallback;
    }
    LabelsTileUrl = ini.ReadString(Map, QStringLiteral("LabelsTileUrl"), QString::fromLatin1(DefaultLabelsTileUrl));

    // [GPS Sync]
    const double maxDiffMinutes = ini.ReadFloat(GpsSync, QStringLiteral("MaxDiffMinutes"), -1);
    // The older key is noted for removal even when its value is negative and so not used below.
    if (ini.ValueExists(GpsSync, QStringLiteral("MaxDiffMinutes")))
        usedOlderKeys << GpsSync + QLatin1String("\nMaxDiffMinutes");
    // The older key counted in minutes and wins when it is present: 1.5 minutes give 90 seconds,
    // and 0.99 minutes give 59, as fractions of a second are cut off. The -1 read for a missing
    // key selects the value in seconds, with one hour as its default.
    MaxDiffSeconds = maxDiffMinutes >= 0 ? int(std::trunc(maxDiffMinutes * 60))
                                         : ini.ReadInteger(GpsSync, QStringLiteral("MaxDiffSeconds"), 3600);

    // [File Sync\MRU], [Tracks\MRU]
    FileSyncRecentFolders = SectionValues(ini, FileSyncMru);
    RecentTrackFiles = SectionValues(ini, TracksMru);

    // [Data]
    TimeZoneSelectionID = ini.ReadString(Data, QStringLiteral("TimeZoneSelectionID"), DefaultTimeZoneID);
    TimeZoneSaveToExifResetted = ini.ReadBool(Data, QStringLiteral("TimeZoneSaveToExifResetted"), false);

    // [Tracks]
    SetTrackOpacity(ini.ReadInteger(Tracks, QStringLiteral("Opacity"), 50));

    // [Internet], [GeoNames]
    ProxyPassword = CryptPassword(ini.ReadString(Internet, QStringLiteral("ProxyPassword"), QString()), false);
    // The GeoNames settings may be absent. Their keys are then skipped here and in WriteOptions,
    // so the file keeps what it holds.
    if (GeoNamesSettings) {
        QString publicUrl = ini.ReadString(GeoNames, QStringLiteral("PublicUrl"), QString());
        // The older place under "Internet" is asked only when the new key is missing or empty.
        if (publicUrl.isEmpty())
            publicUrl = ini.ReadString(Internet, QStringLiteral("GeonamesUrl"), QString());
        GeoNamesSettings->SetPublicUrl(publicUrl.toUtf8());
        GeoNamesSettings->SetCommercialUrl(
            ini.ReadString(GeoNames, QStringLiteral("CommercialUrl"), QLatin1String(DefaultGeoNamesCommercialUrl)).toUtf8());
        GeoNamesSettings->CommercialUser = ini.ReadString(GeoNames, QStringLiteral("CommercialUser"), QString()).toUtf8();
        GeoNamesSettings->CommercialPassword =
            CryptPassword(ini.ReadString(GeoNames, QStringLiteral("CommercialPassword"), QString()), false).toUtf8();
        GeoNamesSettings->UseCommercial = ini.ReadBool(GeoNames, QStringLiteral("UseCommercial"), false);
    }

    // [ExifTool]
    AdditionalCommandsBefore = CommandsFromIni(ini.ReadString(ExifTool, QStringLiteral("AdditionalCommandsBefore"), {}));
    AdditionalCommandsAfter = CommandsFromIni(ini.ReadString(ExifTool, QStringLiteral("AdditionalCommandsAfter"), {}));

    // The named searches before the start filter, which may name one.
    LoadStore(QStringLiteral("Stored searches"), DataFolder + QLatin1String("search.xml"),
              [&] { ImageSearch.LoadFromFile(DataFolder + QLatin1String("search.xml"), false); });
    // Whether the older key exists has to be found out now, as LoadFromIni deletes it once the
    // reading is done. ResolveStartFilter uses the answer to choose between the older and the
    // newer keys.
    const bool olderStartupKey = ini.ValueExists(Files, QStringLiteral("UseLastFilterOnStartup"));
    if (olderStartupKey)
        usedOlderKeys << Files + QLatin1String("\nUseLastFilterOnStartup");
    ResolveStartFilter(ini, olderStartupKey);

    // The field sets, the custom tags, the code pages and the crop factors.
    ReadFieldSet(ini, QStringLiteral("ThumbnailsData"), ThumbnailFields, false);
    ReadFieldSet(ini, QStringLiteral("HintsData"), HintFields, true);
    // With no set of their own, the hints of the thumbnails start with the fields of the ordinary
    // hints. WriteOptions stores both sets, so the two are independent after the first save.
    ReadFieldSet(ini,
                 ini.ReadString(FileLayout, QStringLiteral("HintsDataThumbs"), QString()).isEmpty()
                     ? QStringLiteral("HintsData")
                     : QStringLiteral("HintsDataThumbs"),
                 ThumbnailHintFields, false);
    ReadFieldSet(ini, QStringLiteral("MapHintsData"), MapHintFields, false);
    ReadFieldSet(ini, QStringLiteral("ListviewData"), ListviewFields, false);
    // The tags are collected in a local list and handed over in one call, so the field sets do not
    // see a half-read list.
    TTagList customFields;
    ReadTagList(ini, ImageInfo, customFields, QStringLiteral("CustomFields"));
    SetImageInfoCustomFields(customFields);

    // The list gets at least one entry, as the first key falls back to the code page of the
    // system. For the others 0 means "not set" and is skipped: stored values of 1252, 0 and 1250
    // give a list of two.
    IptcCodepages.clear();
    IptcCodepages << ini.ReadInteger(Data, QStringLiteral("IptcCodepage1"), platform::systemAnsiCodePage());
    for (int n = 2; n <= MaxRecentIptcCodepages; ++n)
        if (const int codepage = ini.ReadInteger(Data, QStringLiteral("IptcCodepage%1").arg(n), 0); codepage != 0)
            IptcCodepages << codepage;
    GCropFactors().LoadFromIni(ini, CameraCrops);
}

// Decides which text of a condition goes into the file. As long as the group still gives the text
// it gave right after loading, nobody has changed it and the original stored text is returned,
// including the parts that could not be read. After a change the group's own text is used. For
// example, a condition of three terms with one unreadable is saved with all three until someone
// edits it.
QByteArray TSettings::FilterTextToSave(const QString &name, const TImageSearchItemsGroup &group) const
{
    QByteArray text = group.GetAsText();
    if (const auto stored = FStoredFilterTexts.find(name); stored != FStoredFilterTexts.end() && text == stored->second.ReadAs)
        return stored->second.Stored;
    return text;
}

// Reads the four filter conditions and their switches and then applies the start mode: 1 restores
// the last filter state, 2 applies a named search, and any other value starts with the filters
// off. The named searches must be loaded before, because mode 2 looks one up.
void TSettings::ResolveStartFilter(IniFile &ini, bool olderStartupKey)
{
    // A condition read with something skipped or taken as a default would
    // be saved shorter than it was: its text is kept as it stands.
    FStoredFilterTexts.clear();
    // The binding is const, but the group in it is a reference, so reading the text changes the
    // filter group of the settings.
    for (const auto &[name, group] : FilterConditions(*this)) {
        const QString key = QLatin1String(name);
        const QByteArray text = ini.ReadString(Files, QStringLiteral("Filter%1Condition").arg(key), {}).toUtf8();
        // True means that the text was understood completely, so the group can produce it again
        // and nothing needs to be kept.
        if (group.ReadStoredText(text))
            continue;
        // The raw text comes first and then what the group makes of it. FilterTextToSave compares
        // against the second and returns the first.
        FStoredFilterTexts[key] = {text, group.GetAsText()};
        LogWriteLine(lcError, QStringLiteral("The filter condition \"%1\" of the settings cannot be read whole; it is "
                                             "kept as it stands: %2")
                                  .arg(key, QString::fromUtf8(text)));
    }
    // Only the custom filter has a switch that is read back. The other three are switched on here
    // regardless of the stored "Enabled" keys.
    FilterCustom.SetEnabled(ini.ReadBool(Files, QStringLiteral("FilterCustomEnabled"), false));
    FilterFileType.SetEnabled(true);
    FilterLocation.SetEnabled(true);
    FilterRating.SetEnabled(true);

    if (olderStartupKey) {
        // The older flag maps to the modes 1 and 0. The newer keys are not looked at in this case,
        // and the template name is emptied.
        StartupFilter = ini.ReadBool(Files, QStringLiteral("UseLastFilterOnStartup"), true) ? 1 : 0;
        StartupFilterTemplate.clear();
    } else {
        StartupFilter = ini.ReadInteger(Files, QStringLiteral("StartupFilter"), 1);
        StartupFilterTemplate = ini.ReadString(Files, QStringLiteral("StartupFilterTemplate"), QString());
    }
    switch (StartupFilter) {
    case 1:
        FiltersEnabled = ini.ReadBool(Files, QStringLiteral("FiltersEnabled"), false);
        break;
    case 2: {
        // A missing name and a name that no longer matches a stored search both give null. The
        // filters are then off, and the conditions read above stay in their groups.
        const TImageSearchItemsGroup *search =
            StartupFilterTemplate.isEmpty() ? nullptr : ImageSearch.FindByName(StartupFilterTemplate);
        FiltersEnabled = search != nullptr;
        if (search) {
            // The search is copied as text into the custom filter, so later changes to the filter
            // do not alter the stored search. The other groups are cleared, or their conditions
            // would narrow the result further.
            FilterCustom.SetAsText(search->GetAsText());
            FilterCustom.SetEnabled(true);
            FilterFileType.Clear();
            FilterLocation.Clear();
            FilterRating.Clear();
            // A cleared group can give the same text as one whose stored condition was unreadable
            // as a whole. Without this line FilterTextToSave would take that for "unchanged" and
            // write the old condition back.
            FStoredFilterTexts.clear(); // the start filter takes their place
        }
        break;
    }
    default:
        FiltersEnabled = false;
        break;
    }
}

// Loads the settings in a fixed order: options, removal of the migrated keys, the import when
// there is no settings file yet, the layouts, and then the steps that depend on the final values.
// An empty name means the program's own settings file.
void TSettings::LoadFromIni(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? ConfigFileName : fileName;
    const bool exists = QFileInfo(name).isFile();
    // A missing file that was asked for by name changes nothing. The program's own file may be
    // missing: reading goes on and sets each option to its default.
    if (!exists && !fileName.isEmpty())
        return;

    QStringList usedOlderKeys;
    {
        // The inner scope ends the life of this reader before the same file is opened again for
        // writing below.
        IniFile ini(name, IniFile::Mode::Buffered);
        ReadOptions(ini, usedOlderKeys);
    }
    if (!usedOlderKeys.isEmpty()) {
        // The older keys go from the file at once, in one change, so they
        // are not migrated again over newer values.
        IniFile ini(name, IniFile::Mode::WriteThrough);
        // All deletions are made as one change of the file. Each entry is split at its line feed:
        // the part before it is the section and the rest is the key.
        ini.Batch([&](IniFile &file) {
            for (const QString &entry : usedOlderKeys)
                file.DeleteKey(entry.section(QLatin1Char('\n'), 0, 0), entry.section(QLatin1Char('\n'), 1));
        });
    }
    // The import happens only while there is no settings file. Getting here without one means that
    // no name was given, so a file opened by name does not trigger it.
    if (!exists && QFileInfo(RegistryFileName).isFile()) {
        // After the defaults, so the imported values are the ones kept.
        ImportFromRegistry(QLatin1String(LegacyRegistryKey));
        // The registry key is deleted after the import has returned. If the import throws, the old
        // values are still there for another try.
        IniFile registry(RegistryFileName, IniFile::Mode::WriteThrough);
        platform::DeleteRegistryKey(registry, QLatin1String(LegacyRegistryKey));
    }

    LoadStore(QStringLiteral("Layouts"), DataFolder + QLatin1String("layouts.dat"),
              [&] { DockingLayouts.LoadFromFile(DataFolder + QLatin1String("layouts.dat"), false); });
    // These steps work on the loaded values, so they come after both the file and the import.
    GpsBabelItems.AfterLoad();
    UpdateSearchActions();
    ApplyProcessTimeout();
    // With no settings file there are no stored shortcuts or toolbars, and those the program set
    // up stay in place.
    if (exists) {
        ActionShortcuts->LoadFromIni(ActionList, name, ShortcutsSection);
        // A copy with the group names the window gave the design's groups.
        TToolbarGroups layout(*ToolbarGroups);
        layout.LoadFromIni(name, ToolbarPrefix);
        layout.ApplyToToolbar();
    }
}

// The counterpart of ReadOptions: a key with its own rule there needs its own line here, or its
// value is lost at the next start. Older keys are not written. SaveToIni runs this inside one
// batch on the existing file, so sections that are not mentioned here remain.
void TSettings::WriteOptions(IniFile &ini) const
{
    for (const TOptionKey &option : OptionKeys) {
        const QString section = QLatin1String(option.Section);
        const QString key = QLatin1String(option.Key);
        // The settings are const in this method, so the member's type carries a const that must be
        // removed before the comparison. Otherwise no branch would match and every option would be
        // passed on as a text.
        std::visit(
            [&](auto member) {
                using T = std::remove_cv_t<std::remove_reference_t<decltype(this->*member)>>;
                if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(section, key, this->*member);
                else if constexpr (std::is_same_v<T, int>)
                    ini.WriteInteger(section, key, this->*member);
                else if constexpr (std::is_same_v<T, double>)
                    ini.WriteFloat(section, key, this->*member);
                else
                    ini.WriteString(section, key, this->*member);
            },
            option.Member);
    }

    // [Misc]
    ini.WriteString(Misc, QStringLiteral("ExifTool"), QStringLiteral("./tools/exiftool"));
    // Any edition other than 1 is stored as 0, which matches the values ReadOptions lets through
    // for 0, 1 and 2.
    ini.WriteInteger(Misc, QStringLiteral("Edition"), GEdition == 1 ? 1 : 0);
    ini.WriteBool(Misc, QStringLiteral("AskedForLengthUnit"), AskedForLengthUnit);
    WriteIniDateTime(ini, Misc, QStringLiteral("LastAutocheckForUpdate"), LastAutocheckForUpdate);
    ini.WriteString(Misc, QStringLiteral("Language"), Language);

    // [Files]
    ini.WriteInteger(Files, QStringLiteral("SortField"), SortField);
    // Field and direction are stored even when UseLastSortingOnStartup is off; ReadOptions is the
    // one that decides whether to use them.
    ini.WriteInteger(Files, QStringLiteral("SortDirection"), SortDirection);
    ini.WriteInteger(Files, QStringLiteral("StartupFilter"), StartupFilter);
    ini.WriteString(Files, QStringLiteral("StartupFilterTemplate"), StartupFilterTemplate);
    ini.WriteBool(Files, QStringLiteral("FiltersEnabled"), FiltersEnabled);
    for (const auto &[key, group] : FilterConditions(*this)) {
        // This name is also the key under which ResolveStartFilter kept an unreadable text, so
        // both have to come from FilterConditions.
        const QString name = QLatin1String(key);
        ini.WriteString(Files, QStringLiteral("Filter%1Condition").arg(name),
                        QString::fromUtf8(FilterTextToSave(name, group)));
        ini.WriteBool(Files, QStringLiteral("Filter%1Enabled").arg(name), group.IsActive());
    }
    FolderHistory.SaveToIni(ini);
    // The "u" marks the paths as UTF-8.
    WriteNumberedList(ini, FolderFavoritesSection, FolderFavorites, QStringLiteral("u"));

    // [Files\Layout]
    WriteFieldSet(ini, QStringLiteral("ThumbnailsData"), ThumbnailFields);
    WriteFieldSet(ini, QStringLiteral("HintsData"), HintFields);
    WriteFieldSet(ini, QStringLiteral("HintsDataThumbs"), ThumbnailHintFields);
    WriteFieldSet(ini, QStringLiteral("MapHintsData"), MapHintFields);
    WriteFieldSet(ini, QStringLiteral("ListviewData"), ListviewFields);

    // [Map]
    ini.WriteString(Map, QStringLiteral("File"), MapFile);
    ini.WriteBool(Map, QStringLiteral("MapShowLastPositionOnStartup"), MapShowLastPositionOnStartup);
    ini.WriteBool(Map, QStringLiteral("ShowPositionMarker"), ShowPositionMarker);
    ini.WriteString(Map, QStringLiteral("InitialPosition"), LocationFavorites->HomeName);
    // Numbers beyond the end of the history are deleted, so a shorter list leaves no old searches
    // behind: with three entries 01 to 03 are written and 04 to 99 removed. Searches after the
    // 99th are not stored.
    for (int n = 1; n <= MapSearchKeys; ++n) {
        if (n <= MapSearchHistory.size())
            ini.WriteString(Map, MapSearchKey(n), MapSearchHistory[n - 1]);
        else
            ini.DeleteKey(Map, MapSearchKey(n));
    }
    // Addresses are written out even when they are the defaults. This is why ReadOptions has to
    // recognise former defaults: a changed default would otherwise not reach an existing settings
    // file.
    for (int i = 0; i < MapTypeCount; ++i)
        ini.WriteString(Map, QStringLiteral("TileUrl%1").arg(i), TileUrl[i]);
    ini.WriteString(Map, QStringLiteral("LabelsTileUrl"), LabelsTileUrl);

    // [GPS Sync]
    ini.WriteInteger(GpsSync, QStringLiteral("MaxDiffSeconds"), MaxDiffSeconds);
    // The size and the sign of the correction are stored under two keys. A correction of -0.5 is
    // written as 0.5 with the sign -1, and ReadOptions multiplies them again. Both have to be
    // written together, or an old sign would be applied to a new size.
    WriteIniDateTime(ini, GpsSync, QStringLiteral("TimeAdjustCameraCorrection"), std::fabs(TimeAdjustCameraCorrection));
    ini.WriteInteger(GpsSync, QStringLiteral("TimeAdjustCameraCorrectionSign"), TimeAdjustCameraCorrection < 0 ? -1 : 1);

    // The recent lists are rewritten as a whole, with keys counting from 1 in the order of the
    // list.
    WriteNumberedList(ini, FileSyncMru, FileSyncRecentFolders);
    WriteNumberedList(ini, TracksMru, RecentTrackFiles);

    // [Data]
    ini.WriteString(Data, QStringLiteral("TimeZoneSelectionID"), TimeZoneSelectionID);
    // Written as true whatever the member holds, so a load reads false only from a file that has
    // not been saved with this key.
    ini.WriteBool(Data, QStringLiteral("TimeZoneSaveToExifResetted"), true);
    // The first code page is the one in use and has no "not set" value, so with an empty list the
    // stored key is left alone. The further ones are deleted when the list has become shorter.
    if (!IptcCodepages.isEmpty())
        ini.WriteInteger(Data, QStringLiteral("IptcCodepage1"), IptcCodepages[0]);
    for (int n = 2; n <= MaxRecentIptcCodepages; ++n) {
        if (n <= IptcCodepages.size())
            ini.WriteInteger(Data, QStringLiteral("IptcCodepage%1").arg(n), IptcCodepages[n - 1]);
        else
            ini.DeleteKey(Data, QStringLiteral("IptcCodepage%1").arg(n));
    }

    // [Tracks]
    ini.WriteInteger(Tracks, QStringLiteral("Opacity"), TracksOpacity);

    // [Internet], [GeoNames]
    ini.WriteString(Internet, QStringLiteral("ProxyPassword"), CryptPassword(ProxyPassword, true));
    // Without GeoNames settings nothing is written, and the account data already in the file
    // survives the save.
    if (GeoNamesSettings) {
        ini.WriteString(GeoNames, QStringLiteral("PublicUrl"), QString::fromUtf8(GeoNamesSettings->PublicUrl));
        ini.WriteString(GeoNames, QStringLiteral("CommercialUrl"), QString::fromUtf8(GeoNamesSettings->CommercialUrl));
        ini.WriteString(GeoNames, QStringLiteral("CommercialUser"), QString::fromUtf8(GeoNamesSettings->CommercialUser));
        // Passwords pass through CryptPassword with true on the way out and with false when
        // ReadOptions takes them in. The two flags must stay a pair, or a stored password can no
        // longer be read.
        ini.WriteString(GeoNames, QStringLiteral("CommercialPassword"),
                        CryptPassword(QString::fromUtf8(GeoNamesSettings->CommercialPassword), true));
        ini.WriteBool(GeoNames, QStringLiteral("UseCommercial"), GeoNamesSettings->UseCommercial);
    }

    // [ImageInfo], [ExifTool]
    WriteTagList(ini, ImageInfo, ImageInfoFieldSets->ImageInfoCustomFields, QStringLiteral("CustomFields"));
    // The line breaks are replaced before writing, because an ini value ends at the end of its
    // line.
    ini.WriteString(ExifTool, QStringLiteral("AdditionalCommandsBefore"), CommandsToIni(AdditionalCommandsBefore));
    ini.WriteString(ExifTool, QStringLiteral("AdditionalCommandsAfter"), CommandsToIni(AdditionalCommandsAfter));
    ini.WriteInteger(ExifTool, QStringLiteral("IgnoreUpdateVersionSize"), qint32(IgnoreUpdateVersionSize));

    // The stores of other subsystems in this file.
    for (const TFileFormatOptions &options : FileFormatOptions)
        options.SaveToIni(ini, FileOptions);
    GCropFactors().SaveToIni(ini, CameraCrops);
}

// Lists the commands and addresses that are in use now, in the same order and spelling that
// CommandSettingsOf gives for a file. Comparing the two lists shows what a settings file from
// elsewhere would change.
std::vector<TSettings::TIniValue> TSettings::CommandSettings() const
{
    std::vector<TIniValue> values;
    for (const TCommandKey &command : CommandKeys) {
        QString value;
        // The variant holds a pointer to a member, and get_if returns a pointer to that. One star
        // reaches the member pointer and "->*" applies it to the settings.
        if (const auto *text = std::get_if<QString TSettings::*>(&command.Member))
            value = command.Commands ? CommandsToIni(this->**text) : this->**text;
        else
            value = FlagText(this->*std::get<bool TSettings::*>(command.Member));
        values.push_back({QLatin1String(command.Section), QLatin1String(command.Key), value});
    }
    // The addresses in use: the settings' own members, the community
    // services' from the file they write through at once.
    const IniFile ini(ConfigFileName);
    for (const TAddressKey &address : AddressKeys) {
        // The value of the file is only the starting point. Where the settings hold the address
        // themselves, the member replaces it, as it may have changed since the last save. Without
        // GeoNames settings the value from the file stands.
        QString value = AddressValue(ini, address);
        const QString key = QLatin1String(address.Section) + QLatin1Char('/') + QLatin1String(address.Key);
        if (key == QLatin1String("Internet/ProductSite"))
            value = ProductSite.trimmed();
        else if (key == QLatin1String("Map/File"))
            value = MapFile.trimmed();
        else if (GeoNamesSettings && key == QLatin1String("GeoNames/PublicUrl"))
            value = QString::fromUtf8(GeoNamesSettings->PublicUrl);
        else if (GeoNamesSettings && key == QLatin1String("GeoNames/CommercialUrl"))
            value = QString::fromUtf8(GeoNamesSettings->CommercialUrl);
        values.push_back({QLatin1String(address.Section), QLatin1String(address.Key), value});
    }
    return values;
}

// Writes one entry of such a list into a settings file, so that the file gives this value when it
// is loaded. Commands are written even when they are empty, because an empty value has to override
// the one in the file. An address equal to its default is deleted instead, and loading then fills
// in the default.
void TSettings::KeepCommandSetting(IniFile &ini, const TIniValue &value)
{
    const TAddressKey *address = FindAddressKey(value.Section, value.Key);
    if (!address) {
        ini.WriteString(value.Section, value.Key, value.Value);
        return;
    }
    // An address that is the default is left to the default, and no older
    // key of the file may stand in for it.
    if (value.Value.isEmpty() || value.Value == AddressValue(IniFile(QString()), *address)) // the default
        ini.DeleteKey(value.Section, value.Key);
    else
        ini.WriteString(value.Section, value.Key, value.Value);
    // With "PublicUrl" deleted, reading would fall back to this older key of the file and bring in
    // a foreign address after all.
    if (qstrcmp(address->Key, "PublicUrl") == 0)
        ini.DeleteKey(QStringLiteral("Internet"), QStringLiteral("GeonamesUrl"));
}

// Gives the same list for a settings file that has not been loaded. The file is only read, and the
// current settings are not touched.
std::vector<TSettings::TIniValue> TSettings::CommandSettingsOf(const QString &iniFileName)
{
    const IniFile ini(iniFileName);
    std::vector<TIniValue> values;
    for (const TCommandKey &command : CommandKeys) {
        const QString section = QLatin1String(command.Section);
        const QString key = QLatin1String(command.Key);
        // As reading takes them, so that two spellings of one value are equal.
        QString value;
        // A missing switch counts as off, the same default that the table of options uses for both
        // switches.
        if (std::holds_alternative<bool TSettings::*>(command.Member))
            value = FlagText(ini.ReadBool(section, key, false));
        else if (command.Commands)
            value = CommandsToIni(CommandsFromIni(ini.ReadString(section, key, QString())));
        else
            value = ini.ReadString(section, key, QString());
        values.push_back({section, key, value});
    }
    for (const TAddressKey &address : AddressKeys)
        values.push_back({QLatin1String(address.Section), QLatin1String(address.Key), AddressValue(ini, address)});
    return values;
}

// Writes the settings file first and then the three separate stores. If the settings file cannot
// be written, the exception leaves at once and the stores are not tried; only failures among the
// stores themselves are collected.
void TSettings::SaveToIni()
{
    // The same choice as in ReadOptions. If the two differed, changes to the favourites would go
    // to a file that is not read at the next start.
    const QString favoritesFile = StartupOptions->FavoritesFile.isEmpty() ? DataFolder + QLatin1String("favorites.xml")
                                                                          : StartupOptions->FavoritesFile;
    {
        // One read-modify-write: sections other writers added since the
        // load are read again here and kept.
        IniFile ini(ConfigFileName, IniFile::Mode::WriteThrough);
        const TToolbarGroups layout(*ToolbarGroups);
        // The options, the shortcuts and the toolbars go through the batch's own file object, so
        // they reach the file as one change.
        ini.Batch([&](IniFile &file) {
            WriteOptions(file);
            ActionShortcuts->SaveToIni(ActionList, file, ShortcutsSection);
            layout.SaveToIni(file, ToolbarPrefix);
        });
    }
    // Each store is written even when one before it fails; the first
    // failure then reaches the caller.
    std::exception_ptr failure;
    // Runs one write and keeps its exception for later. Only the first is kept, and later ones are
    // dropped. An exception that is not derived from std::exception still ends the saving at once.
    const auto save = [&failure](const auto &write) {
        try {
            write();
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    save([&] { LocationFavorites->SaveToFile(favoritesFile); });
    save([&] { ImageSearch.SaveToFile(DataFolder + QLatin1String("search.xml")); });
    save([&] { DockingLayouts.SaveToFile(DataFolder + QLatin1String("layouts.dat")); });
    // By now all three stores have been tried, so the caller learns of the failure without the
    // others having been skipped.
    if (failure)
        std::rethrow_exception(failure);
}

void TSettings::BackupToFile(const QString &zipFileName)
{
    // The backup copies files from the disk, so changes held in memory must be saved first. If
    // saving throws, no backup is written. The "::" below is needed to reach the free function, as
    // the plain name would find this method.
    SaveToIni();
    ::BackupToFile(ConfigFileName, zipFileName);
}

// Takes over the values of the older registry layout, which is read through the same ini interface
// with key paths as section names. Most missing values get a default given here and not the one of
// the table: the map's "AutoHint" is true here and false there. Options that are not mentioned
// keep what ReadOptions has set, so that has to run first.
void TSettings::ImportFromRegistry(const QString &keyName)
{
    IniFile registry(RegistryFileName, IniFile::Mode::Buffered);
    const QString root = keyName;
    // Builds the path of a subkey: "Files" gives the root, a backslash and "Files".
    const auto sub = [&](const char *name) { return root + QLatin1Char('\\') + QLatin1String(name); };

    const QString programExifTool = ProgramFolder + QLatin1String("tools/exiftool");
    ExifToolPath = registry.ReadString(root, QStringLiteral("ExifTool"), programExifTool);
    // A missing value already gave the program's own tool above. This handles a value that is
    // present but empty, and there the tool is taken only if the file exists.
    if (ExifToolPath.isEmpty() && QFileInfo(programExifTool).isFile())
        ExifToolPath = programExifTool;
    DisplaySexagesimalSeconds = registry.ReadBool(root, QStringLiteral("DisplaySexagesimalSeconds"), true);
    LastAutocheckForUpdate = ReadIniDateTime(registry, root, QStringLiteral("LastAutocheckForUpdate"), 0);
    AutocheckForUpdate = registry.ReadBool(root, QStringLiteral("AutocheckForUpdate"), true);
    // The language already set is the fallback, so a missing value does not change it. The theme
    // below works in the same way.
    SetLanguage(registry.ReadString(root, QStringLiteral("Language"), Language).toLower());
    Theme = registry.ReadString(root, QStringLiteral("Theme"), Theme);

    const QString files = sub("Files");
    TracksDirectory = registry.ReadString(files, QStringLiteral("Tracks"), DocumentsFolder);
    ViewMode = registry.ReadInteger(files, QStringLiteral("ViewMode"), 1);
    AutoShowOnMapAfterDirChange = registry.ReadBool(files, QStringLiteral("AutoShowOnMapAfterDirChange"), false);
    LoadDirTracks = false;
    const QString history = sub("Files\\History");
    // The folders and the current position share one section, so the "Index" entry has to be
    // skipped or its number would be added as a folder.
    for (const QString &key : registry.keys(history))
        if (key.compare(QLatin1String("Index"), Qt::CaseInsensitive) != 0)
            FolderHistory.Add(registry.ReadString(history, key, QString()));
    // The position is set after the folders have been added, because its default is the last of
    // them: with five folders in the history that is 4.
    FolderHistory.SetIndex(registry.ReadInteger(history, QStringLiteral("Index"), FolderHistory.Count() - 1));
    for (const QString &path : SectionValues(registry, sub("Files\\Favorites")))
        if (!path.isEmpty())
            AddFolderFavorite(path);

    const QString map = sub("Map");
    const QString page = registry.ReadString(map, QStringLiteral("File"), QString());
    // A page that is missing, or that is the former default in any mix of case, becomes the
    // present default. Any other page was chosen by the user and is kept.
    MapFile = page.isEmpty() || page.compare(QLatin1String(FormerDefaultMapPage), Qt::CaseInsensitive) == 0
                  ? QString::fromLatin1(DefaultMapPage)
                  : page;
    MapType = registry.ReadInteger(map, QStringLiteral("Type"), 0);
    MapAutoHint = registry.ReadBool(map, QStringLiteral("AutoHint"), true);
    TrackWidth = registry.ReadInteger(map, QStringLiteral("TrackWidth"), 10);
    // The same rule as ZeroIs100 in the table: a stored 0 becomes 100, while a missing value gives
    // the fallback.
    const auto paneSize = [&](const QString &section, const char *key, int fallback) {
        const int value = registry.ReadInteger(section, QLatin1String(key), fallback);
        return value == 0 ? 100 : value;
    };
    MapWidthNormal = paneSize(map, "WidthNormal", 605);
    MapWidthMaximized = paneSize(map, "WidthMaximized", 610);
    MapMinimized = registry.ReadBool(map, QStringLiteral("Minimized"), false);
    LocationFavorites->ImportFromRegistry(registry, sub("Favorites"));
    // The second place is asked only while the list is still empty, so favourites from both places
    // are not mixed.
    if (LocationFavorites->GetCount() == 0)
        LocationFavorites->ImportFromRegistry(registry, sub("Map\\Favorites"));

    const QString sync = sub("GPS Sync");
    SyncDirectory = registry.ReadString(sync, QStringLiteral("Directory"), DocumentsFolder);
    SyncInterpolate = registry.ReadBool(sync, QStringLiteral("Interpolate"), true);
    const double minutes = registry.ReadFloat(sync, QStringLiteral("MaxDiffMinutes"), -1);
    // As in ReadOptions, a value in minutes wins over one in seconds: 2.5 minutes give 150
    // seconds, and the -1 of a missing value leads to the key in seconds.
    MaxDiffSeconds = minutes >= 0 ? int(std::trunc(minutes * 60))
                                  : registry.ReadInteger(sync, QStringLiteral("MaxDiffSeconds"), 3600);
    SyncUseDirectory = registry.ReadBool(sync, QStringLiteral("Use Directory"), false);

    const QString fileSync = sub("File Sync");
    FileSyncDirectory = registry.ReadString(fileSync, QStringLiteral("Directory"), PicturesFolder);
    FileSyncRecentFolders = SectionValues(registry, sub("File Sync\\MRU"));
    FileSyncFileFormats = registry.ReadInteger(fileSync, QStringLiteral("FileFormats"), 0);
    FileSyncCompareType = registry.ReadInteger(fileSync, QStringLiteral("CompareType"), 0);
    FileSyncOnlySameTakenDate = registry.ReadBool(fileSync, QStringLiteral("OnlySameTakenDate"), false);
    FileSyncIncludeSubDirs = registry.ReadBool(fileSync, QStringLiteral("IncludeSubDirs"), true);

    const QString preview = sub("Preview");
    PreviewAutoFit = registry.ReadBool(preview, QStringLiteral("AutoFit"), true);
    PreviewAutoCenter = registry.ReadBool(preview, QStringLiteral("AutoCenter"), true);
    PreviewFitMode = registry.ReadInteger(preview, QStringLiteral("FitMode"), 3);
    PreviewHeightNormal = paneSize(preview, "HeightNormal", 246);
    PreviewHeightMaximized = paneSize(preview, "HeightMaximized", 310);
    PreviewMinimized = registry.ReadBool(preview, QStringLiteral("Minimized"), false);

    // These two values have a subkey and names of their own here: "Size" and "ShowCaption" become
    // the thumbnail size and the caption flag.
    const QString thumbnails = sub("Files\\Layout\\Thumbnails");
    ThumbnailSize = registry.ReadInteger(thumbnails, QStringLiteral("Size"), 120);
    ShowThumbnailCaption = registry.ReadBool(thumbnails, QStringLiteral("ShowCaption"), true);
    // The sorting is not read from the registry. These are the values that ReadOptions uses when
    // no sorting is stored.
    SortField = 0;
    SortDirection = 1;

    const QString exifTool = sub("ExifTool");
    // The command texts are taken as they are, without CommandsFromIni. The "\n" form belongs to
    // the settings file, and WriteOptions produces it at the next save.
    AdditionalCommandsBefore = registry.ReadString(exifTool, QStringLiteral("AdditionalCommandsBefore"), QString());
    UseAdditionalCommandsBefore = registry.ReadBool(exifTool, QStringLiteral("UseAdditionalCommandsBefore"), false);
    AdditionalCommandsAfter = registry.ReadString(exifTool, QStringLiteral("AdditionalCommandsAfter"), QString());
    UseAdditionalCommandsAfter = registry.ReadBool(exifTool, QStringLiteral("UseAdditionalCommandsAfter"), false);

    const QString data = sub("Data");
    UseCurrentLanguageForCountries = registry.ReadBool(data, QStringLiteral("UseCurrentLanguageForCountries"), true);
    TemplateFromImagePath = registry.ReadString(data, QStringLiteral("TemplateFromImagePath"), PicturesFolder);
}
