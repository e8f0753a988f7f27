// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include "foundation/SystemInfo.h"
#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "geodata/GeoNames.h"
#include "imagedata/CameraCropFactors.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

// Builds the settings object from an environment of folders and arguments, and derives values from
// its options, such as the ExifTool path or the effective language. The constructor's order
// matters: the data folder is found first, and the settings file name, the locale folder and the
// stores loaded from them follow from it. It also publishes GLanguages and hooks its web checks
// into the GeoNames settings, which it doesn't own; the destructor takes both back. GSettings is
// only cleared here, not set.
quint8 GEdition = 0;
TSettings *GSettings = nullptr;
TLanguages *GLanguages = nullptr;

// Arguments stays empty; the caller adds the command line before constructing TSettings.
TSettingsEnvironment TSettingsEnvironment::System()
{
    TSettingsEnvironment environment;
    environment.Roots = TDataFolderRoots::System();
    environment.PicturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    environment.RegistryFileName = platform::RegistryFileName();
    return environment;
}

namespace {

// The settings object whose web checks the GeoNames settings call back.
TSettings *GeoNamesCallbackOwner = nullptr;

} // namespace

TSettings::TSettings(QObject &actionList, TToolbar &toolbar, const TSettingsEnvironment &environment)
    : ActionList(actionList), FToolbar(toolbar)
{
    ActionShortcuts = std::make_unique<TActionShortcuts>(actionList);
    ToolbarGroups = std::make_unique<TToolbarGroups>(toolbar);
    StartupOptions = std::make_unique<TStartupOptions>(environment.Arguments);

    ProcessorCount = QThread::idealThreadCount();
    {
        QByteArray server;
        GetInternetExplorerProxy(server, SystemProxyPort);
        SystemProxyServer = QString::fromLocal8Bit(server);
    }

    const TDataFolder folder = FindDataFolder(environment.Roots);
    ProgramFolder = folder.ProgramFolder;
    DataFolder = folder.Folder;
    // Kept from the file when nothing was copied: the next save writes it
    // back, and a lost size would copy the bundled ExifTool over the user's
    // updated one at the next start.
    IgnoreUpdateVersionSize =
        folder.CopiedExifToolSize >= 0
            ? folder.CopiedExifToolSize
            : platform::IniFile(folder.ConfigFileName())
                  .ReadInteger(QStringLiteral("ExifTool"), QStringLiteral("IgnoreUpdateVersionSize"), 0);
    DocumentsFolder = environment.Roots.DocumentsFolder;
    PicturesFolder = environment.PicturesFolder;
    RegistryFileName = environment.RegistryFileName;

    // A settings file named on the command line replaces only this path; the data and locale
    // folders stay those of FindDataFolder.
    ConfigFileName = StartupOptions->ConfigFile.isEmpty() ? folder.ConfigFileName() : StartupOptions->ConfigFile;
    LocaleFolder = folder.LocaleFolder();

    // A crop factor list that fails to load with a runtime_error is logged, and the start goes on
    // without it.
    try {
        GCropFactors().LoadFromFile(ProgramFolder + QLatin1String("cameras.txt"));
    } catch (const std::runtime_error &e) {
        LogWriteLine(lcError, QStringLiteral("GCropFactors.LoadFromFile(ProgramFolder + \"cameras.txt\");"), &e);
    }

    BindTextDomain(QStringLiteral("Default"), LocaleFolder);
    Languages = std::make_unique<TLanguages>();
    GLanguages = Languages.get();
    Languages->LoadFromDir(LocaleFolder);

    LocationFavorites = std::make_unique<TLocationFavorites>();
    SupportedFormats = CreateSupportedFormats();
    FileFormatGroups = std::make_unique<TFileFormatGroups>();
    FileFormatOptions = CreateFileFormatOptions();

    SetDefaultImageInfoFields();

    SearchCondition.SetEnabled(true);
    ImageInfoFieldSets = std::make_unique<TImageInfoFieldSets>(DataFolder + QLatin1String("ImageInfo.ini"));
    ImageInfoFieldSets->LoadImageInfoFieldSetNames();

    GeoNamesSettings = GetGeoNamesSettings();
    // Both callbacks capture this object, so they must not outlive it. A second TSettings takes
    // them over, and GeoNamesCallbackOwner records which object they belong to now.
    GeoNamesSettings->OnFetchPublicUrl = [this](QByteArray &url) { url = FetchGeoNamesUrl(); };
    GeoNamesSettings->OnTestServer = [this](const QByteArray &url) { return TestElevationService(url); };
    GeoNamesCallbackOwner = this;

    for (int i = 0; i < MapTypeCount; ++i)
        TileUrl[i] = QString::fromLatin1(DefaultTileUrls[i]);
    LabelsTileUrl = QString::fromLatin1(DefaultLabelsTileUrl);
}

TSettings::~TSettings()
{
    // If A was created before B and is destroyed first, the owner is B, and B's callbacks must
    // stay in place.
    if (GeoNamesCallbackOwner == this) {
        GeoNamesSettings->OnFetchPublicUrl = nullptr;
        GeoNamesSettings->OnTestServer = nullptr;
        GeoNamesCallbackOwner = nullptr;
    }
    // Languages is freed after this body, which would leave GLanguages dangling. The comparison
    // spares a pointer that another object has published since.
    if (GLanguages == Languages.get())
        GLanguages = nullptr;
    if (GSettings == this)
        GSettings = nullptr;
}

const TFileFormat *TSettings::GetFileFormat(int index) const
{
    return index >= 0 && index < GetFileFormatCount() ? &SupportedFormats[size_t(index)] : nullptr;
}

TFileFormatOptions *TSettings::GetFileFormatOptions(int index)
{
    return index >= 0 && index < GetFileFormatOptionsCount() ? &FileFormatOptions[size_t(index)] : nullptr;
}

QString TSettings::GetExifToolPath() const
{
    // The leading :: is needed: inside the class the plain name finds this method and hides the
    // free function.
    return ::GetExifToolPath(DataFolder, ProgramFolder, ExifToolProgram);
}

QString TSettings::GetExifToolCommandsBefore() const
{
    // Switching the option off yields an empty text but keeps the stored commands for when it is
    // switched on again.
    return UseAdditionalCommandsBefore ? AdditionalCommandsBefore.trimmed() : QString();
}

QString TSettings::GetExifToolCommandsAfter() const
{
    return UseAdditionalCommandsAfter ? AdditionalCommandsAfter.trimmed() : QString();
}

QString TSettings::GetCountryNamesLanguage() const
{
    return UseCurrentLanguageForCountries ? Language : QStringLiteral("en");
}

void TSettings::SetLanguage(const QString &code)
{
    // Language keeps the choice as made, with empty meaning the system's language;
    // EffectiveLanguage holds the resolved code. Set both through this method, or they drift
    // apart.
    Language = code;
    EffectiveLanguage = code.isEmpty() ? QString::fromLatin1(GetSystemLanguage()) : code;
}

QString TSettings::GetInitialDir() const
{
    // The folder is checked on each call, so one that is missing for now gives an empty result
    // without the setting being lost.
    return !InitialDir.isEmpty() && QFileInfo(InitialDir).isDir() ? InitialDir : QString();
}

void TSettings::UpdateSearchActions()
{
    ActionShortcuts->UpdateSearchActions(ActionList, ImageSearch);
}

void TSettings::ApplyProcessTimeout() const
{
    // The runner is handed the number itself, so assigning ExifToolTimeout later needs another
    // call.
    platform::setProcessTimeout(ExifToolTimeout);
}

void TSettings::SetDefaultImageInfoFields()
{
    ::SetDefaultImageInfoFields(ListviewFields, ThumbnailFields, HintFields, ThumbnailHintFields, MapHintFields);
}
