// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsDialogModel.h"

#include "dialogs/SettingsDialogRules.h"
#include "foundation/VuskLogger.h"
#include "geodata/GeoNames.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {

// Carries the settings between the program's objects and the TSettingsValues record that the
// settings dialog edits. The constructor prepares the working data that does not fit the record,
// such as crop factors, file options and community sections; InitialValues fills the record,
// SettingsStates derives from it which controls are usable, and Apply writes record and working
// data back. Tables of member pointers serve both directions for plain fields. Fields that are
// clamped, converted or looked up are handled by name in InitialValues and in Apply, and those two
// places must stay in step.
TCommunityPageValues CommunityValues(const TImageCommunitySettings &community, bool wuro)
{
    TCommunityPageValues values;
    values.PrivacyUseLast = community.DefaultPrivacyUseLast;
    values.Privacy = wuro ? WuroPrivacyIndexOf(community.DefaultPrivacy) : MaveloPrivacyIndexOf(community.DefaultPrivacy);
    // A stored number outside the three choices is pulled to the nearest: 7 becomes 2, -1 becomes
    // 0.
    values.Album = std::clamp(community.DefaultAlbum, 0, 2);
    values.ScaleDown = community.ScaleDown;
    return values;
}

// The way back from CommunityValues. It needs the same wuro flag, since each service turns its
// privacy index into a stored value by its own function. Only the object changes here; Apply calls
// Save afterwards.
void StoreCommunityValues(const TCommunityPageValues &values, TImageCommunitySettings &community, bool wuro)
{
    community.DefaultPrivacy = wuro ? WuroPrivacyToStore(values.Privacy) : MaveloPrivacyToStore(values.Privacy);
    community.DefaultAlbum = values.Album;
    community.DefaultPrivacyUseLast = values.PrivacyUseLast;
    community.ScaleDown = values.ScaleDown;
}

// A setting the dialog shows and stores as it stands.
template <typename T> struct TPlainField {
    // Both pointers share the type T, so a row cannot join members of different types, and no
    // conversion happens on the way.
    T TSettings::*Setting;
    T TSettingsValues::*Value;
};

// The names differ on the two sides in places, so the row alone defines the pair. Two members of
// the same type joined wrongly still compile. The order of rows has no effect; a setting that
// needs a range check or conversion does not belong here.
const TPlainField<bool> BoolFields[] = {
    {&TSettings::UseLastSortingOnStartup, &TSettingsValues::UseLastSortingOnStartup},
    {&TSettings::MapShowLastPositionOnStartup, &TSettingsValues::InitialMapPositionUseLast},
    {&TSettings::AutoAddLocationInfo, &TSettingsValues::AutoAddLocationInfo},
    {&TSettings::AutoAddLocationInfoAskForOverwrite, &TSettingsValues::AutoAddLocationInfoAskForOverwrite},
    {&TSettings::AutoAddLocationInfoShowSelection, &TSettingsValues::AutoAddLocationInfoShowSelection},
    {&TSettings::AutoAddAltitude, &TSettingsValues::AutoAddAltitude},
    {&TSettings::AutoAddAltitudeAskForOverwrite, &TSettingsValues::AutoAddAltitudeAskForOverwrite},
    {&TSettings::AutoAddTimezone, &TSettingsValues::AutoAddTimezone},
    {&TSettings::AutoAddFlickrKeywords, &TSettingsValues::FlickrKeywords},
    {&TSettings::AutoSetCreateddateFromTakenDate, &TSettingsValues::CreatedDateFromTakenDate},
    {&TSettings::SetAutoFieldsAfterReading, &TSettingsValues::AutoFieldsAfterReading},
    {&TSettings::TimeZoneConsiderDst, &TSettingsValues::TimeZoneConsiderDst},
    {&TSettings::TimeZoneSaveToExif, &TSettingsValues::TimeZoneSaveToExif},
    {&TSettings::CopyTakenDateToAllExifDates, &TSettingsValues::CopyTakenDateToAllExifDates},
    {&TSettings::SaveLookAtPos, &TSettingsValues::SaveGpsDestCoordinates},
    {&TSettings::UseCurrentLanguageForCountries, &TSettingsValues::UseCurrentLanguageForCountries},
    {&TSettings::AutoShowOnMapAfterDirChange, &TSettingsValues::AutoShowFilesOnMap},
    {&TSettings::LoadDirTracks, &TSettingsValues::LoadDirTracks},
    {&TSettings::AutoZoomDirTracks, &TSettingsValues::AutoZoomDirTracks},
    {&TSettings::UseSplitting, &TSettingsValues::UseSplitting},
    {&TSettings::DisplaySexagesimalSeconds, &TSettingsValues::SexagesimalSeconds},
    {&TSettings::AutocheckForUpdate, &TSettingsValues::AutoCheckForUpdate},
    {&TSettings::ExportGoogleEarthUseCurrentDir, &TSettingsValues::UseCurrentDirForExport},
    {&TSettings::PreviewUseTransition, &TSettingsValues::PreviewUseTransition},
    {&TSettings::ProxyFromIE, &TSettingsValues::ProxyFromSystem},
    {&TSettings::UseAdditionalCommandsBefore, &TSettingsValues::UseCommandsBefore},
    {&TSettings::UseAdditionalCommandsAfter, &TSettingsValues::UseCommandsAfter},
};

// SplitSeconds goes through unchanged, but the split distance is missing here because it has a
// unit to convert.
const TPlainField<int> IntFields[] = {
    {&TSettings::MaxLoadDirTracksCount, &TSettingsValues::MaxLoadDirTracksCount},
    {&TSettings::TrackWidth, &TSettingsValues::TrackWidth},
    {&TSettings::TracksDefaultColor, &TSettingsValues::TracksDefaultColor},
    {&TSettings::TracksCurrDirDefaultColor, &TSettingsValues::TracksCurrDirDefaultColor},
    {&TSettings::SplitSeconds, &TSettingsValues::SplitSeconds},
};

// These texts are stored exactly as typed, without trimming. The proxy server and port are not
// listed because the model keeps them itself while the dialog shows the system's values.
const TPlainField<QString> TextFields[] = {
    {&TSettings::InitialDir, &TSettingsValues::InitialDir},
    {&TSettings::DefaultTimeZoneID, &TSettingsValues::DefaultTimeZoneID},
    {&TSettings::GpsBabelPath, &TSettingsValues::GpsBabelPath},
    {&TSettings::ProxyPassword, &TSettingsValues::ProxyPassword},
    {&TSettings::AdditionalCommandsBefore, &TSettingsValues::CommandsBefore},
    {&TSettings::AdditionalCommandsAfter, &TSettingsValues::CommandsAfter},
};

// The members of the location keyword set, in the order of LocationKeywords.
bool TSettings::*const KeywordFields[] = {&TSettings::AutoAddCountryCode2Keywords, &TSettings::AutoAddCountry2Keywords,
                                         &TSettings::AutoAddState2Keywords, &TSettings::AutoAddCity2Keywords,
                                         &TSettings::AutoAddSublocation2Keywords};

} // namespace

// Depends on nothing but the values passed in, so it can be asked again after every change in the
// dialog.
TSettingsStates SettingsStates(const TSettingsValues &values)
{
    TSettingsStates states;
    states.HomeFavorite = !values.InitialMapPositionUseLast;
    // Index 2 is the last filter choice and the only one that uses the template name.
    states.FilterTemplate = values.StartupFilter == 2;
    states.LocationInfoOptions = values.AutoAddLocationInfo;
    states.AltitudeAskForOverwrite = values.AutoAddAltitude;
    // The Flickr keywords do not count: they need no place.
    states.AutoFieldsAfterReading =
        values.CreatedDateFromTakenDate ||
        std::any_of(values.LocationKeywords.begin(), values.LocationKeywords.end(), [](bool on) { return on; });
    states.DirTracksOptions = values.LoadDirTracks;
    states.SplitOptions = values.UseSplitting;
    states.ProxyEdits = !values.ProxyFromSystem;
    states.GeoNamesPublicUrl = !values.GeoNamesUseCommercial;
    states.GeoNamesCommercial = values.GeoNamesUseCommercial;
    states.CommandsBefore = values.UseCommandsBefore;
    states.CommandsAfter = values.UseCommandsAfter;
    states.WuroPrivacy = !values.Wuro.PrivacyUseLast;
    states.MaveloPrivacy = !values.Mavelo.PrivacyUseLast;
    return states;
}

// Clears just this one option, when neither the created date nor a location keyword is left to
// set. Other options whose control is off keep their value: AutoAddAltitudeAskForOverwrite stays
// on with AutoAddAltitude off and is there again when altitude is switched back on.
void ApplySettingsStates(TSettingsValues &values)
{
    if (!SettingsStates(values).AutoFieldsAfterReading)
        values.AutoFieldsAfterReading = false;
}

// geoNames, actionList and single images may be null; each is tested before use. The settings must
// outlive the model, which reads them again in later calls and writes to them in Apply.
TSettingsDialogModel::TSettingsDialogModel(TSettings &settings, TGeoNamesSettings *geoNames,
                                           const QObject *actionList, const std::vector<TimageData *> &images)
    : Settings(settings), GeoNames(geoNames), Wuro(settings.ConfigFileName, QLatin1String(WuroSection)),
      Mavelo(settings.ConfigFileName, QLatin1String(MaveloSection)), Shortcuts(*settings.ActionShortcuts),
      Toolbar(*settings.ToolbarGroups), ToolbarBackup(*settings.ToolbarGroups), FProxyServer(settings.ProxyServer),
      FProxyPort(settings.ProxyPort)
{
    // The entries show the shortcuts the actions have now.
    if (actionList)
        Shortcuts.ReadFromActions(*actionList);
    // The dialog works on this copy, so the program's own table stays as it is until Apply.
    CropFactors.Assign(GCropFactors());
    for (TimageData *image : images) {
        if (!image)
            continue;
        // An image not read yet has no model here; asking queues its read.
        const QByteArray key = CameraKeyOf(ImageDataVariantText(image->GetItemValue(fiCameraMake)),
                                           ImageDataVariantText(image->GetItemValue(fiCameraModel)));
        // No key means no camera to list, so the image adds nothing.
        if (key.isEmpty())
            continue;
        CameraKeys << key;
        // A camera the table does not know gets an entry with the factor of the first image that
        // shows it. For later images of the same camera IndexOf finds that entry, and it is not
        // overwritten.
        if (CropFactors.IndexOf(key) < 0)
            CropFactors.SetFactor(key, true, image->GetCropFactor());
    }
    // Copies are kept in the order of the settings' sets, because Apply writes them back by index.
    for (int i = 0; i < settings.GetFileFormatOptionsCount(); ++i)
        FileOptions.push_back(TFileFormatOptions::CreateCopy(*settings.GetFileFormatOptions(i)));
}

TSettingsDialogModel::~TSettingsDialogModel() = default;

// Changes no settings. Registration and skin come from the caller, so the dialog shows the state
// in force rather than a stored wish.
TSettingsValues TSettingsDialogModel::InitialValues(bool shellExtensionRegistered, const QString &activeSkin) const
{
    const TSettings &s = Settings;
    TSettingsValues v;
    // Member access binds tighter than the pointer-to-member operator, so this reads as
    // v.*(field.Value) = s.*(field.Setting).
    for (const auto &field : BoolFields)
        v.*field.Value = s.*field.Setting;
    for (const auto &field : IntFields)
        v.*field.Value = s.*field.Setting;
    for (const auto &field : TextFields)
        v.*field.Value = s.*field.Setting;
    // The loop runs to the size of LocationKeywords, and KeywordFields must have an entry for each
    // index. Position alone ties the two together, here and in Apply.
    for (size_t i = 0; i < v.LocationKeywords.size(); ++i)
        v.LocationKeywords[i] = s.*KeywordFields[i];
    // Startup: a template or favourite that is gone is no choice.
    v.StartupFilter = std::clamp(s.StartupFilter, 0, 2);
    v.StartupFilterTemplate = s.ImageSearch.FindByName(s.StartupFilterTemplate) ? s.StartupFilterTemplate : QString();
    // Without a home favourite the name keeps its default, and Apply then writes that back as
    // HomeName.
    if (const TLocationFavorite *home = s.LocationFavorites->GetHome())
        v.HomeFavorite = home->GetName();
    // Map: the page in use, the split distance in metres.
    v.MapFile = s.GetMapPageUrl();
    v.TracksOpacity = s.GetTrackOpacity();
    v.SplitDistance = s.SplitMeters;
    v.SplitDistanceInFeet = false;
    // Misc
    v.Theme = activeSkin;
    // Any stored number other than 1 counts as 0, so the dialog never gets an index it has no
    // choice for. LengthUnit is treated the same way.
    v.CoordFormat = s.CoordFormat == 1 ? 1 : 0;
    v.ElevationService = ElevationChoiceOf(s.ElevationService);
    v.ShellExtension = shellExtensionRegistered;
    v.LengthUnit = s.LengthUnit == 1 ? 1 : 0;
    // Internet
    v.TimeoutSeconds = TimeoutSecondsOf(s.InternetTimeout);
    // Without a GeoNames object these values keep their defaults, and Apply skips them under the
    // same test.
    if (GeoNames) {
        v.GeoNamesUseCommercial = GeoNames->UseCommercial;
        v.GeoNamesPublicUrl = GeoNamesUrlForEdit(GeoNames->PublicUrl);
        v.GeoNamesCommercialUser = QString::fromUtf8(GeoNames->CommercialUser);
        v.GeoNamesCommercialPassword = QString::fromUtf8(GeoNames->CommercialPassword);
        v.GeoNamesCommercialUrl = GeoNamesUrlForEdit(GeoNames->CommercialUrl);
    }
    // Communities
    v.Wuro = CommunityValues(Wuro, true);
    v.Mavelo = CommunityValues(Mavelo, false);
    return v;
}

// Looking at the system's proxy does not touch the kept entry, so switching back brings the user's
// own server up again.
QString TSettingsDialogModel::ShownProxyServer(bool fromSystem) const
{
    return fromSystem ? Settings.SystemProxyServer : FProxyServer;
}

QString TSettingsDialogModel::ShownProxyPort(bool fromSystem) const
{
    return QString::number(fromSystem ? Settings.SystemProxyPort : FProxyPort);
}

// Meant for the user's own entry only: passing in the system's server while that is shown would
// overwrite the kept one, and Apply would store it.
void TSettingsDialogModel::KeepProxyServer(const QString &text)
{
    FProxyServer = text.trimmed();
}

void TSettingsDialogModel::KeepProxyPort(const QString &text)
{
    FProxyPort = ProxyPortOf(text);
}

// Returns the settings' own object, not the model's Shortcuts, which may have been read from the
// actions in the constructor.
const TActionShortcuts &TSettingsDialogModel::DefaultShortcuts() const
{
    return *Settings.ActionShortcuts;
}

const TToolbarGroups &TSettingsDialogModel::DefaultToolbar() const
{
    return *Settings.ToolbarGroups;
}

// Returns one message for each community section that could not be saved; an empty list means both
// were. There is no way back: settings written before a failure stay, and the steps after it still
// run.
QStringList TSettingsDialogModel::Apply(const TSettingsValues &values, const TSettingsApplyHooks &hooks)
{
    TSettingsValues v = values;
    // Runs on the copy before anything is written, so an option without an effect is stored as off
    // even if the caller left it on.
    ApplySettingsStates(v);
    TSettings &s = Settings;
    QStringList failures;
    // The plain fields as they stand; the order matters only for the steps
    // with effects beyond the settings object, which follow in their order.
    for (const auto &field : BoolFields)
        s.*field.Setting = v.*field.Value;
    for (const auto &field : IntFields)
        s.*field.Setting = v.*field.Value;
    for (const auto &field : TextFields)
        s.*field.Setting = v.*field.Value;
    for (size_t i = 0; i < v.LocationKeywords.size(); ++i)
        s.*KeywordFields[i] = v.LocationKeywords[i];
    // Map: the page address and the initial position.
    s.MapFile = v.MapFile;
    // A name is stored, not an index, so the order of the favourites does not matter.
    s.LocationFavorites->HomeName = v.HomeFavorite;
    // Misc: units and formats.
    s.LengthUnit = v.LengthUnit;
    s.CoordFormat = v.CoordFormat;
    // Map: opacity and splitting.
    s.SetTrackOpacity(v.TracksOpacity);
    // The distance arrives in the unit last used in the dialog, and the flag tells whether it has
    // to be converted from feet to metres.
    s.SplitMeters = SplitMetersToStore(v.SplitDistance, v.SplitDistanceInFeet);
    // Misc: the skin; elevation.
    s.Theme = v.Theme;
    s.ElevationService = v.ElevationService;
    // File options: each copy onto the set of its index.
    for (int i = 0; i < int(FileOptions.size()) && i < s.GetFileFormatOptionsCount(); ++i)
        s.GetFileFormatOptions(i)->Assign(FileOptions[size_t(i)]);
    // Internet: the kept proxy, time-out, GeoNames.
    s.ProxyServer = FProxyServer;
    s.ProxyPort = FProxyPort;
    s.InternetTimeout = TimeoutToStore(v.TimeoutSeconds);
    if (GeoNames) {
        GeoNames->UseCommercial = v.GeoNamesUseCommercial;
        // Blanks around pasted text are cut off: " user " is stored as "user". The addresses go
        // through setters, the other fields are assigned directly.
        GeoNames->SetPublicUrl(v.GeoNamesPublicUrl.trimmed().toUtf8());
        GeoNames->SetCommercialUrl(v.GeoNamesCommercialUrl.trimmed().toUtf8());
        GeoNames->CommercialUser = v.GeoNamesCommercialUser.trimmed().toUtf8();
        GeoNames->CommercialPassword = v.GeoNamesCommercialPassword.trimmed().toUtf8();
    }
    // Misc: the context menu, registered or unregistered at every OK.
    if (hooks.RegisterShellExtension)
        hooks.RegisterShellExtension(v.ShellExtension);
    // The communities, written to their sections at once.
    StoreCommunityValues(v.Wuro, Wuro, true);
    StoreCommunityValues(v.Mavelo, Mavelo, false);
    // Each section has its own try block, so a failure in the first does not keep the second from
    // being saved.
    for (TImageCommunitySettings *community : {&Wuro, &Mavelo}) {
        try {
            community->Save();
        } catch (const std::exception &e) {
            LogWriteLine(lcError, QStringLiteral("Community settings not saved"), &e);
            failures << QString::fromLocal8Bit(e.what());
        }
    }
    // Startup: the filter.
    s.StartupFilter = v.StartupFilter;
    s.StartupFilterTemplate = v.StartupFilterTemplate;
    // Crop factors: changed or not, then every working entry into the table.
    TVuskCameraCropFactors &global = GCropFactors();
    // Has to be compared before the loop below, which brings the two tables together and would
    // hide the difference.
    FCropFactorsChanged = !global.Equals(CropFactors);
    TVuskCameraCropFactorData entry;
    // GetFactor returns false past the last entry and so ends the loop. An entry that was not the
    // user's but has been modified is passed on as the user's; entries are added or overwritten
    // here, not removed.
    for (int i = 0; CropFactors.GetFactor(i, entry); ++i)
        global.SetFactor(entry.Name, entry.User || entry.IsModified(), entry.Factor);
    // Shortcuts onto the actions, which the settings save later.
    if (hooks.ActionList)
        Shortcuts.ApplyToActions(*hooks.ActionList);
    // The next web request chooses the public server again.
    if (GeoNames)
        GeoNames->ResetServerCheck();
    return failures;
}
