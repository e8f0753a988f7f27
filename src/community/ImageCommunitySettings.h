// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored settings of one photo-community service: one section of the
// settings file ("wuro" or "Mavelo"), read when the object is made and
// written by Save. Each write reaches the file at once, beside the other
// writers of the same file.
#include "community/ImageCommunitySync.h"
#include "foundation/Strings.h"

#include <QString>

// The services' sections and default interface addresses.
inline constexpr char WuroSection[] = "wuro";
inline constexpr char MaveloSection[] = "Mavelo";
inline constexpr char DefaultWuroApiUrl[] = "https://www.wuro.com/api";
inline constexpr char DefaultMaveloApiUrl[] = "https://www.mavelo.com/";
// The services' web sites and sign-up pages.
inline constexpr char DefaultWuroWebUrl[] = "https://www.wuro.com/";
inline constexpr char DefaultWuroSignUpUrl[] = "https://www.wuro.com/user/register/";
inline constexpr char DefaultMaveloWebUrl[] = "https://" LODESTAMP_MAVELO_WEB_ADDRESS "/";
inline constexpr char DefaultMaveloSignUpUrl[] = "https://" LODESTAMP_MAVELO_WEB_ADDRESS "/register/";

class TImageCommunitySettings {
public:
    // Reads the section at once.
    TImageCommunitySettings(QString iniFileName, QString section);

    void Load();
    // Raises platform::IniFileError when the file cannot be written.
    void Save();

    [[nodiscard]] const QString &IniFileName() const { return FIniFileName; }
    [[nodiscard]] const QString &Section() const { return FSection; }

    // 0 no album, 1 the folder of the first image, 2 the last used album.
    int DefaultAlbum = 0;
    QString AlbumName;
    QString AlbumDescription;
    bool DefaultPrivacyUseLast = true;
    int Privacy = 0;
    int DefaultPrivacy = 0;
    bool SaveImageID = true;
    bool RememberLogin = false;
    bool ScaleDown = false;
    QString Username;
    // In memory in plain text; the file holds it enciphered, bound to this
    // computer and user.
    QString Password;
    // Ends in "/" after loading (unless empty); never written.
    QString ApiUrl;
    // The service's web site (ending in "/") and its sign-up page; never
    // written. Only http and https addresses are ever opened.
    QString WebUrl;
    QString SignUpUrl;
    TImageCommunitySyncOptions SyncOptions;
    // 0 upload images, 1 synchronise data only.
    int SyncType = 1;

private:
    QString FIniFileName;
    QString FSection;
};
