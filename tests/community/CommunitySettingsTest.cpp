// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunitySettings.h"

#include "platform/IniFile.h"
#include "settings/CryptPassword.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how the settings of one community section are loaded from an INI file and saved back to
// it. A test writes the file's text, builds a TImageCommunitySettings for a section and compares
// its fields; the saving tests then read the raw keys back from disk. Every test gets its own
// temporary directory, so no file content passes from one to the next.
struct CommunitySettings : ::testing::Test {
    QTemporaryDir Dir;
    // Built from Dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    QString Ini = Dir.filePath(QStringLiteral("config.ini"));
    void Write(const QByteArray &text) { testsupport::writeFile(Ini, text); }
    [[nodiscard]] QString Stored(const QString &section, const QString &key) const
    {
        return platform::IniFile(Ini).ReadString(section, key, QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(CommunitySettings, TheAddressEndsInOneSlash)
{
    struct Case {
        const char *Section;
        QByteArray File;
        QString ApiUrl;
    };
    // An empty file gives the built-in address, and the section name matches in any case used
    // here. A slash is added only where it is missing: ".../api" becomes ".../api/", while ":9/"
    // stays. An unknown community gets no address even if its section has one.
    const Case cases[] = {
        {"wuro", "", QStringLiteral("https://www.wuro.com/api/")},
        {"MAVELO", "", QStringLiteral("https://www.mavelo.com/")},
        {"wuro", "[wuro]\nApiUrl=http://127.0.0.1:9/api\n", QStringLiteral("http://127.0.0.1:9/api/")},
        {"Mavelo", "[mavelo]\nApiUrl=http://127.0.0.1:9/\n", QStringLiteral("http://127.0.0.1:9/")},
        {"other", "[other]\nApiUrl=http://x/\n", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Section);
        Write(c.File);
        EXPECT_EQ(TImageCommunitySettings(Ini, QLatin1String(c.Section)).ApiUrl, c.ApiUrl);
    }
}

TEST_F(CommunitySettings, DefaultsAndTheLastPrivacy)
{
    // Without DefaultPrivacyUseLast the last privacy counts, so wuro loads 2 and not its default
    // 1. Mavelo switches that off and loads its default 3.
    Write("[wuro]\nPrivacy=2\nDefaultPrivacy=1\n[Mavelo]\nPrivacy=2\nDefaultPrivacy=3\nDefaultPrivacyUseLast=0\n"
          "SyncType=0\nDefaultAlbum=2\nScaleDown=1\n");
    const TImageCommunitySettings wuro(Ini, QStringLiteral("wuro"));
    EXPECT_EQ(wuro.Privacy, 2);
    EXPECT_TRUE(wuro.DefaultPrivacyUseLast);
    EXPECT_EQ(wuro.SyncType, 1);
    EXPECT_EQ(wuro.DefaultAlbum, 0);
    EXPECT_FALSE(wuro.ScaleDown);
    EXPECT_FALSE(wuro.RememberLogin);
    const TImageCommunitySettings mavelo(Ini, QStringLiteral("Mavelo"));
    EXPECT_EQ(mavelo.Privacy, 3); // the stored last one is ignored
    EXPECT_EQ(mavelo.SyncType, 0);
    EXPECT_EQ(mavelo.DefaultAlbum, 2);
    EXPECT_TRUE(mavelo.ScaleDown);
}

TEST_F(CommunitySettings, TheAccountIsKeptOnlyWhenAskedAndNeverInTheClear)
{
    // A foreign section, there to show that Save leaves it alone.
    Write("[Other]\nKey=kept\n");
    TImageCommunitySettings settings(Ini, QStringLiteral("wuro"));
    settings.RememberLogin = true;
    settings.Username = QStringLiteral("me");
    settings.Password = QStringLiteral("s3cr\u00e9t");
    settings.AlbumName = QStringLiteral(u"Île d'Orléans");
    settings.Save();
    EXPECT_EQ(Stored("wuro", "Username"), "me");
    // Only the ASCII start of the password is searched for, since the accented letter could be
    // stored in several encodings.
    EXPECT_FALSE(testsupport::readFile(Ini).contains("s3cr"));
    EXPECT_EQ(DecipherCommunityPassword(Stored("wuro", "Password")), settings.Password);
    const TImageCommunitySettings loaded(Ini, QStringLiteral("wuro"));
    EXPECT_EQ(loaded.Username, "me");
    EXPECT_EQ(loaded.Password, settings.Password);
    EXPECT_EQ(loaded.AlbumName, settings.AlbumName);
    EXPECT_EQ(Stored("Other", "Key"), "kept");

    // The object still holds the name and password. Saving must overwrite the stored ones with
    // empty values, not merely skip them.
    settings.RememberLogin = false;
    settings.Save();
    EXPECT_EQ(Stored("wuro", "Username"), "");
    EXPECT_EQ(Stored("wuro", "Password"), "");
    EXPECT_EQ(Stored("wuro", "RememberLogin"), "0");
    EXPECT_TRUE(TImageCommunitySettings(Ini, QStringLiteral("wuro")).Password.isEmpty());
}

TEST_F(CommunitySettings, SynchronisationKeysLoadAsTheFixedValues)
{
    Write("[wuro]\nSyncKeywordsConflictAction=0\nSyncImage=0\nSyncCaptionAskForConflictAction=0\n");
    TImageCommunitySettings settings(Ini, QStringLiteral("wuro"));
    // The zeros in the file are overridden on loading: the keywords action, written as 0, loads as
    // the 3 in this table.
    const int actions[] = {6, 1, 1, 1, 1, 3, 1};
    for (int field = 0; field < SyncFieldCount; ++field) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(settings.SyncOptions.Items(field)->Enabled);
        EXPECT_TRUE(settings.SyncOptions.Items(field)->Ask);
        EXPECT_EQ(settings.SyncOptions.Items(field)->Action, actions[field]);
    }
    EXPECT_EQ(settings.SyncOptions.Items(7), nullptr);
    // Index 7 is the first past the seven fields, whereas 128 added to a valid index is ignored:
    // 133 finds item 5.
    EXPECT_EQ(settings.SyncOptions.Items(128 + 5), settings.SyncOptions.Items(5));
    settings.Save();
    EXPECT_EQ(Stored("wuro", "SyncKeywordsConflictAction"), "3");
    EXPECT_EQ(Stored("wuro", "SyncImage"), "1");
    EXPECT_EQ(Stored("wuro", "SyncCategoriesAskForConflictAction"), "1");
    EXPECT_EQ(Stored("wuro", "SaveImageID"), "1");
    EXPECT_EQ(Stored("wuro", "ApiUrl"), "<none>"); // never written
}
