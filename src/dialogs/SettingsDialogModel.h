// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the options dialog works on while it is open, apart from its widgets:
// the page values as one struct, and the working copies of the stores that
// are not plain fields (save options, both community sections, shortcuts,
// the toolbar arrangement, the crop factors). The settings, the actions and
// the process-wide crop factors change only in Apply, which OK calls; the
// toolbar and the skin change live and Cancel restores them.

#include "community/ImageCommunitySettings.h"
#include "imagedata/CameraCropFactors.h"
#include "imagedata/FileFormat.h"
#include "settings/ActionShortcuts.h"
#include "settings/ToolbarGroups.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TGeoNamesSettings;
class TSettings;
class TimageData;

// One community page.
struct TCommunityPageValues {
    bool PrivacyUseLast = true;
    int Privacy = 0; // the entry of the page's privacy list
    int Album = 0;   // 0 none, 1 the image folder, 2 the recently used album
    bool ScaleDown = false;
};

// The pages' controls as values. Texts are as typed; trimming and the
// conversions to stored forms happen in Apply.
struct TSettingsValues {
    // Startup
    QString InitialDir;
    bool UseLastSortingOnStartup = true;
    int StartupFilter = 1; // 0 none, 1 the last filters, 2 a template
    QString StartupFilterTemplate;
    bool InitialMapPositionUseLast = true;
    QString HomeFavorite;
    // Data
    bool AutoAddLocationInfo = false;
    bool AutoAddLocationInfoAskForOverwrite = true;
    bool AutoAddLocationInfoShowSelection = true;
    bool AutoAddAltitude = false;
    bool AutoAddAltitudeAskForOverwrite = true;
    bool AutoAddTimezone = false;
    // Country code, country, state, city, sublocation.
    std::array<bool, 5> LocationKeywords{};
    bool FlickrKeywords = false;
    bool CreatedDateFromTakenDate = false;
    bool AutoFieldsAfterReading = false;
    QString DefaultTimeZoneID;
    bool TimeZoneConsiderDst = true;
    bool TimeZoneSaveToExif = false;
    bool CopyTakenDateToAllExifDates = true;
    bool SaveGpsDestCoordinates = true;
    bool UseCurrentLanguageForCountries = true;
    // Map
    QString MapFile;
    bool AutoShowFilesOnMap = false;
    bool LoadDirTracks = false;
    int MaxLoadDirTracksCount = 1;
    bool AutoZoomDirTracks = false;
    int TrackWidth = 10;
    int TracksOpacity = 50;
    int TracksDefaultColor = 255;           // 0x00BBGGRR
    int TracksCurrDirDefaultColor = 16711680;
    bool UseSplitting = false;
    int SplitSeconds = 3600;
    // In the unit SplitDistanceInFeet names.
    double SplitDistance = 2000;
    bool SplitDistanceInFeet = false;
    // Misc
    QString Theme; // the active skin at OK
    bool SexagesimalSeconds = true;
    int CoordFormat = 1; // 1 sexagesimal, 0 decimal
    bool AutoCheckForUpdate = true;
    bool UseCurrentDirForExport = true;
    int ElevationService = 2;
    bool PreviewUseTransition = true;
    bool ShellExtension = false;
    QString GpsBabelPath;
    int LengthUnit = 0;
    // Internet; the configured proxy server and port are kept by the model.
    bool ProxyFromSystem = true;
    QString ProxyPassword;
    int TimeoutSeconds = 5;
    bool GeoNamesUseCommercial = false;
    QString GeoNamesPublicUrl;
    QString GeoNamesCommercialUser;
    QString GeoNamesCommercialPassword;
    QString GeoNamesCommercialUrl;
    // ExifTool
    bool UseCommandsBefore = false;
    QString CommandsBefore;
    bool UseCommandsAfter = false;
    QString CommandsAfter;
    // The two communities
    TCommunityPageValues Wuro;
    TCommunityPageValues Mavelo;
};

// Which controls are enabled on the pages with plain fields.
struct TSettingsStates {
    bool HomeFavorite = false;
    bool FilterTemplate = false;
    bool LocationInfoOptions = false; // the overwrite prompt and "show selection"
    bool AltitudeAskForOverwrite = false;
    bool AutoFieldsAfterReading = false;
    bool DirTracksOptions = false; // the maximum count and the zoom
    bool SplitOptions = false;
    bool ProxyEdits = false;
    bool GeoNamesPublicUrl = false;
    bool GeoNamesCommercial = false; // user, password, address and the test
    bool CommandsBefore = false;
    bool CommandsAfter = false;
    bool WuroPrivacy = false;
    bool MaveloPrivacy = false;
};
[[nodiscard]] TSettingsStates SettingsStates(const TSettingsValues &values);
// The one change the states make to a value: "set auto fields after
// reading" is unchecked while it is disabled.
void ApplySettingsStates(TSettingsValues &values);

// What OK needs from outside the settings.
struct TSettingsApplyHooks {
    // The main action list, which takes the edited shortcuts.
    QObject *ActionList = nullptr;
    // Registers (true) or unregisters the file manager's context menu.
    std::function<void(bool)> RegisterShellExtension;
};

class TSettingsDialogModel {
public:
    // Takes the working copies. The images (not owned, may be empty) bring
    // the cameras of the selection: a camera the table lacks is added with
    // the user flag and the image's own factor.
    TSettingsDialogModel(TSettings &settings, TGeoNamesSettings *geoNames, const QObject *actionList,
                         const std::vector<TimageData *> &images);
    ~TSettingsDialogModel();
    TSettingsDialogModel(const TSettingsDialogModel &) = delete;
    TSettingsDialogModel &operator=(const TSettingsDialogModel &) = delete;

    // The pages' values as the settings hold them now.
    [[nodiscard]] TSettingsValues InitialValues(bool shellExtensionRegistered, const QString &activeSkin) const;

    // The proxy edits: the system's proxy while it is chosen, else the kept
    // configured one. A server or port typed while the configured proxy is
    // shown is kept.
    [[nodiscard]] QString ShownProxyServer(bool fromSystem) const;
    [[nodiscard]] QString ShownProxyPort(bool fromSystem) const;
    void KeepProxyServer(const QString &text);
    void KeepProxyPort(const QString &text);

    // The shortcuts the settings were built with, the toolbar arrangement of
    // the design: what "Reset" goes back to.
    [[nodiscard]] const TActionShortcuts &DefaultShortcuts() const;
    [[nodiscard]] const TToolbarGroups &DefaultToolbar() const;

    // OK, in its fixed order; the community sections are written at once.
    // Returns the texts of failures to show (a community section that could
    // not be written); the other steps are done all the same.
    QStringList Apply(const TSettingsValues &values, const TSettingsApplyHooks &hooks);

    [[nodiscard]] bool CropFactorsChanged() const { return FCropFactorsChanged; }

    TSettings &Settings;
    TGeoNamesSettings *const GeoNames;
    TImageCommunitySettings Wuro;
    TImageCommunitySettings Mavelo;
    TActionShortcuts Shortcuts;
    TToolbarGroups Toolbar;
    // The arrangement when the dialog opened, for Cancel.
    TToolbarGroups ToolbarBackup;
    TVuskCameraCropFactors CropFactors;
    QList<QByteArray> CameraKeys; // duplicates allowed
    std::vector<TFileFormatOptions> FileOptions;

private:
    QString FProxyServer;
    int FProxyPort = 0;
    bool FCropFactorsChanged = false;
};
