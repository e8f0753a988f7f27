// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunitySettings.h"

#include "foundation/StringRoutines.h"
#include "platform/IniFile.h"
#include "settings/CryptPassword.h"

namespace {

// The synchronised fields' names in their keys, in field order.
constexpr const char *SyncKeyNames[SyncFieldCount] = {"Image",       "Privacy",  "Position",  "Caption",
                                                      "Description", "Keywords", "Categories"};

// What every load sets, whatever the file holds: no dialog edits these.
constexpr int FixedSyncActions[SyncFieldCount] = {
    caReplaceOnServerOnDifferentResolution, caReplaceOnServer, caReplaceOnServer, caReplaceOnServer,
    caReplaceOnServer,                      caMergeBoth,       caReplaceOnServer};

// Field 1 gives "SyncPrivacy" with an empty suffix and "SyncPrivacyConflictAction" with
// "ConflictAction". The index is not checked, so it must be below SyncFieldCount. Changing a name
// in SyncKeyNames changes the keys written to the file.
QString SyncKey(int field, const char *suffix)
{
    return QStringLiteral("Sync") + QLatin1String(SyncKeyNames[field]) + QLatin1String(suffix);
}

} // namespace

TImageCommunitySettings::TImageCommunitySettings(QString iniFileName, QString section)
    : FIniFileName(std::move(iniFileName)), FSection(std::move(section))
{
    // Load uses FIniFileName and FSection, which the initialiser list has set by now.
    Load();
}

// Replaces every public setting, so unsaved changes in the object are lost. Keys missing from the
// file give the defaults passed to the read calls.
void TImageCommunitySettings::Load()
{
    const platform::IniFile ini(FIniFileName, platform::IniFile::Mode::WriteThrough);
    const QString &s = FSection;
    Username = ini.ReadString(s, QStringLiteral("Username"), {});
    Password = DecipherCommunityPassword(ini.ReadString(s, QStringLiteral("Password"), {}));

    QString defaultUrl, defaultWebUrl, defaultSignUpUrl;
    // The section name is compared without regard to case, so "MAVELO" gets the same default
    // addresses as "Mavelo".
    if (s.compare(QLatin1String(WuroSection), Qt::CaseInsensitive) == 0) {
        defaultUrl = QLatin1String(DefaultWuroApiUrl);
        defaultWebUrl = QLatin1String(DefaultWuroWebUrl);
        defaultSignUpUrl = QLatin1String(DefaultWuroSignUpUrl);
    } else if (s.compare(QLatin1String(MaveloSection), Qt::CaseInsensitive) == 0) {
        defaultUrl = QLatin1String(DefaultMaveloApiUrl);
        defaultWebUrl = QLatin1String(DefaultMaveloWebUrl);
        defaultSignUpUrl = QLatin1String(DefaultMaveloSignUpUrl);
    }
    // Addresses of other sections have no default and are not read.
    const auto address = [&](const char *key, const QString &fallback) {
        return fallback.isEmpty() ? QString() : ini.ReadString(s, QLatin1String(key), fallback).trimmed();
    };
    // The slash matters because the clients append to the address directly, as
    // TImageCommunityMavelo::Command does with "index.php". The sign-up address is a page of its
    // own and stays as read.
    ApiUrl = AddTrailingSlashW(address("ApiUrl", defaultUrl));
    WebUrl = AddTrailingSlashW(address("WebUrl", defaultWebUrl));
    SignUpUrl = address("SignUpUrl", defaultSignUpUrl);

    RememberLogin = ini.ReadBool(s, QStringLiteral("RememberLogin"), false);
    DefaultPrivacy = ini.ReadInteger(s, QStringLiteral("DefaultPrivacy"), 0);
    DefaultPrivacyUseLast = ini.ReadBool(s, QStringLiteral("DefaultPrivacyUseLast"), true);
    // With a stored Privacy of 3 and a DefaultPrivacy of 0, the result is 3 when the last choice
    // is to be used and 0 otherwise. Save writes Privacy back, which is how the last choice
    // reaches the next load.
    Privacy = DefaultPrivacyUseLast ? ini.ReadInteger(s, QStringLiteral("Privacy"), 0) : DefaultPrivacy;
    // Set whatever the file holds: Save writes the key, but it is not read back.
    SaveImageID = true;
    DefaultAlbum = ini.ReadInteger(s, QStringLiteral("DefaultAlbum"), 0);
    AlbumName = ini.ReadString(s, QStringLiteral("AlbumName"), {});
    AlbumDescription = ini.ReadString(s, QStringLiteral("AlbumDescription"), {});
    ScaleDown = ini.ReadBool(s, QStringLiteral("ScaleDown"), false);
    SyncType = ini.ReadInteger(s, QStringLiteral("SyncType"), 1);

    for (int field = 0; field < SyncFieldCount; ++field) {
        // Items returns null only for an index outside the fields, which the loop bound rules out.
        TImageCommunitySyncOption &option = *SyncOptions.Items(field);
        option.Enabled = true;
        option.Ask = true;
        option.Action = FixedSyncActions[field];
    }
}

// Writes the whole section, not just changed keys. The web addresses are left out, so edits made
// to them in the file survive a save.
void TImageCommunitySettings::Save()
{
    platform::IniFile file(FIniFileName, platform::IniFile::Mode::WriteThrough);
    file.Batch([this](platform::IniFile &ini) {
        const QString &s = FSection;
        // With RememberLogin off, empty strings overwrite a name and password stored earlier, so
        // switching the option off also removes them from the file. The values in memory stay
        // usable.
        ini.WriteString(s, QStringLiteral("Username"), RememberLogin ? Username : QString());
        ini.WriteString(s, QStringLiteral("Password"), RememberLogin ? EncipherCommunityPassword(Password) : QString());
        ini.WriteBool(s, QStringLiteral("RememberLogin"), RememberLogin);
        ini.WriteInteger(s, QStringLiteral("DefaultPrivacy"), DefaultPrivacy);
        ini.WriteBool(s, QStringLiteral("DefaultPrivacyUseLast"), DefaultPrivacyUseLast);
        ini.WriteInteger(s, QStringLiteral("Privacy"), Privacy);
        ini.WriteBool(s, QStringLiteral("SaveImageID"), SaveImageID);
        ini.WriteInteger(s, QStringLiteral("DefaultAlbum"), DefaultAlbum);
        ini.WriteString(s, QStringLiteral("AlbumName"), AlbumName);
        ini.WriteString(s, QStringLiteral("AlbumDescription"), AlbumDescription);
        ini.WriteBool(s, QStringLiteral("ScaleDown"), ScaleDown);
        ini.WriteInteger(s, QStringLiteral("SyncType"), SyncType);
        for (int field = 0; field < SyncFieldCount; ++field) {
            const TImageCommunitySyncOption &option = *SyncOptions.Items(field);
            // The key without a suffix holds the enabled flag; the other two add their suffix to
            // the same name.
            ini.WriteBool(s, SyncKey(field, ""), option.Enabled);
            ini.WriteInteger(s, SyncKey(field, "ConflictAction"), option.Action);
            ini.WriteBool(s, SyncKey(field, "AskForConflictAction"), option.Ask);
        }
    });
}
