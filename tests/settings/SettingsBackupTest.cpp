// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsBackup.h"
#include "settings/LanguagePacks.h"

#include "ArchiveFixtures.h"
#include "LibraryAbsence.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <map>

using testsupport::ZipEntry;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::readZip;
using testsupport::writeZip;
using testsupport::writeFile;

namespace {

// Exercises the settings backup in both directions: BackupToFile packs the known members found
// beside a settings file, and ExtractBackup unpacks an archive into a folder of its own that lives
// as long as the returned object. The fixture gives each test a temporary folder and writes a data
// folder that mixes members with files that do not belong in a backup. Tests then compare archive
// or folder contents as maps, so an extra file fails as well as a missing one. Failures must leave
// the earlier backup and the target folder as they were.
class SettingsBackup : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString path(const QString &relative) const { return Dir.filePath(relative); }
    // The data folder of a user without "search.xml".
    void writeSettings(const QString &folder)
    {
        writeFile(path(folder + "/config.ini"), "[Misc]\r\nLanguage=de\r\n");
        writeFile(path(folder + "/favorites.xml"), "<favorites/>");
        // The length is given because the bytes contain a zero, at which a plain C string would
        // end.
        writeFile(path(folder + "/layouts.dat"), QByteArray("\x01\x00\x02", 3));
        writeFile(path(folder + "/templates/Trip.xmp"), "<x:xmpmeta/>");
        // The extension in capitals must be recognised as a template too, while the text file next
        // to it must be left out.
        writeFile(path(folder + "/templates/Studio.XMP"), "<x:xmpmeta b/>");
        writeFile(path(folder + "/templates/notes.txt"), "not a template");
        writeFile(path(folder + "/track_cache/a.dat"), "cache");
        writeFile(path(folder + "/ImageInfo.ini"), "[Sets]");
    }
};

} // namespace

TEST_F(SettingsBackup, WithoutSearchFileTheRestIsKeptAndRestored)
{
    writeSettings("data");
    const QString zip = path("out/lodestamp_settings.zip");
    // The folder has to be there first: BackupToFile fails for a missing one and does not create
    // it.
    QDir().mkpath(path("out"));
    BackupToFile(path("data/config.ini"), zip);

    const std::map<QString, QByteArray> expected = {
        {"config.ini", "[Misc]\r\nLanguage=de\r\n"},
        {"favorites.xml", "<favorites/>"},
        {"layouts.dat", QByteArray("\x01\x00\x02", 3)},
        {"templates/Studio.XMP", "<x:xmpmeta b/>"},
        {"templates/Trip.xmp", "<x:xmpmeta/>"},
    };
    EXPECT_EQ(readZip(zip), expected);
    // Also stored in the build folder as input for fuzzing; it lies outside the temporary folder
    // and so remains after the test.
    writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/settingsbackup/five_members"), readFile(zip));
    // Hidden files are listed as well, so a temporary file left beside the archive would be
    // noticed.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"lodestamp_settings.zip"});

    QDir().mkpath(path("tmp"));
    const auto extracted = ExtractBackup(zip, path("tmp"));
    EXPECT_TRUE(extracted->Folder().startsWith(path("tmp/lodestamp_backup-")));
    // With the final slash, callers can append a member's relative name directly.
    EXPECT_TRUE(extracted->Folder().endsWith('/'));
    EXPECT_EQ(filesBelow(extracted->Folder()), expected);
    EXPECT_FALSE(extracted->Has("search.xml"));
    EXPECT_TRUE(extracted->Has("templates/Trip.xmp"));
    // The unpacked configuration can contain passwords, so neither the group nor others may read
    // the folder.
    EXPECT_EQ(QFileInfo(extracted->Folder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(SettingsBackup, ReplacingAnOlderBackupKeepsNoneOfItsMembers)
{
    writeSettings("data");
    writeFile(path("data/search.xml"), "<searches/>");
    const QString zip = path("backup.zip");
    BackupToFile(path("data/config.ini"), zip);
    // Makes sure the first archive really has the member whose absence is checked later.
    ASSERT_EQ(readZip(zip).count("search.xml"), 1u);

    QFile::remove(path("data/search.xml"));
    QFile::remove(path("data/templates/Trip.xmp"));
    BackupToFile(path("data/config.ini"), zip);
    const auto members = readZip(zip);
    EXPECT_EQ(members.count("search.xml"), 0u);
    EXPECT_EQ(members.count("templates/Trip.xmp"), 0u);
    // Six members were in the first archive; without search.xml and Trip.xmp, config.ini,
    // favorites.xml, layouts.dat and Studio.XMP remain.
    EXPECT_EQ(members.size(), 4u);
}

TEST_F(SettingsBackup, SettingsFileElsewhereGivesTheMembersOfItsFolder)
{
    writeSettings("data");
    writeFile(path("work/lodestamp-work.ini"), "[Misc]\r\nLanguage=fr\r\n");
    writeFile(path("work/favorites.xml"), "<favorites work/>");
    // A decoy: the settings file passed to BackupToFile is stored as "config.ini" whatever its own
    // name, and this one must neither replace it nor appear twice.
    writeFile(path("work/config.ini"), "[Misc]\r\nLanguage=it\r\n"); // not the settings file named
    const QString zip = path("backup.zip");
    BackupToFile(path("work/lodestamp-work.ini"), zip);
    // None of the files in "data" may appear: the other members are looked for only beside the
    // settings file that was passed.
    const std::map<QString, QByteArray> expected = {
        {"config.ini", "[Misc]\r\nLanguage=fr\r\n"},
        {"favorites.xml", "<favorites work/>"},
    };
    EXPECT_EQ(readZip(zip), expected);
}

TEST_F(SettingsBackup, FailuresAreReportedAndKeepTheOldBackup)
{
    writeSettings("data");
    const QString zip = path("backup.zip");
    BackupToFile(path("data/config.ini"), zip);
    // Compared byte by byte after each failure, which shows that the old archive is replaced only
    // once a new one is complete.
    const QByteArray before = readFile(zip);

    // The settings file is gone: no backup, the old one stays.
    EXPECT_THROW(BackupToFile(path("nowhere/config.ini"), zip), ESettingsBackupError);
    EXPECT_EQ(readFile(zip), before);
    // A folder that does not exist cannot take the archive.
    EXPECT_THROW(BackupToFile(path("data/config.ini"), path("missing/backup.zip")), ESettingsBackupError);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    // A member that cannot be read.
    QFile::setPermissions(path("data/layouts.dat"), QFile::WriteOwner);
    // Tries the file instead of relying on its permissions, which do not bind root; for root this
    // last check is skipped.
    if (!QFile(path("data/layouts.dat")).open(QIODevice::ReadOnly)) { // root reads anything
        EXPECT_THROW(BackupToFile(path("data/config.ini"), zip), ESettingsBackupError);
        EXPECT_EQ(readFile(zip), before);
    }
}

TEST_F(SettingsBackup, SecondExtractionLeavesNothingOfTheFirst)
{
    writeSettings("first");
    writeFile(path("first/search.xml"), "<searches/>");
    // The second backup has a single member, so anything else found later must come from the
    // first.
    writeFile(path("second/config.ini"), "[Second]");
    BackupToFile(path("first/config.ini"), path("first.zip"));
    BackupToFile(path("second/config.ini"), path("second.zip"));
    QDir().mkpath(path("tmp"));

    auto first = ExtractBackup(path("first.zip"), path("tmp"));
    // The path is kept in a copy because the object that knows it is destroyed before the check.
    const QString firstFolder = first->Folder();
    EXPECT_TRUE(first->Has("search.xml"));
    first.reset(); // the restore dialog is done with it
    EXPECT_FALSE(QFileInfo::exists(firstFolder));

    const auto second = ExtractBackup(path("second.zip"), path("tmp"));
    EXPECT_EQ(second->Members(), QStringList{"config.ini"});
    // Counts below the common parent folder, so remains of the first extraction would show even
    // outside the second one's folder.
    EXPECT_EQ(filesBelow(path("tmp")).size(), 1u);
}

TEST_F(SettingsBackup, RemovingTheFolderNeverFollowsALink)
{
    writeSettings("data");
    BackupToFile(path("data/config.ini"), path("backup.zip"));
    writeFile(path("outside/precious.jpg"), "keep me");
    QDir().mkpath(path("tmp"));
    auto extracted = ExtractBackup(path("backup.zip"), path("tmp"));
    // One link to a folder and one to a file: a recursive removal that entered the first would
    // delete the picture behind it. Only the links themselves may go.
    ASSERT_TRUE(QFile::link(path("outside"), extracted->Folder() + "templates/linked"));
    ASSERT_TRUE(QFile::link(path("outside/precious.jpg"), extracted->Folder() + "file-link"));
    const QString folder = extracted->Folder();
    extracted.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readFile(path("outside/precious.jpg")), "keep me");
}

TEST_F(SettingsBackup, HostileArchivesWriteNothing)
{
    QDir().mkpath(path("tmp"));
    QDir().mkpath(path("outside"));
    const QString absolute = path("outside/x"); // an absolute name that would land beside the test
    struct Case
    {
        const char *name;
        std::vector<ZipEntry> entries;
        // Null where the message is not checked for a name, as for the absolute path, which is
        // only known at run time.
        const char *offending;
    };
    // Several archives begin with an ordinary member, which must not be left behind when a later
    // entry is refused. The third value of an entry makes it a symbolic link, with the content as
    // its target. The last link is no member of a backup and would otherwise be passed over, but
    // still causes a refusal.
    const Case cases[] = {
        {"parent folder", {{"config.ini", "[A]"}, {"../x", "evil"}}, "../x"},
        {"parent folder inside the templates", {{"templates/../../x", "evil"}}, "templates/../../x"},
        {"parent folder with backslashes", {{"templates\\..\\..\\x", "evil"}}, "templates\\..\\..\\x"},
        {"absolute name", {{"config.ini", "[A]"}, {absolute, "evil"}}, nullptr},
        {"system file", {{"/etc/x", "evil"}}, "/etc/x"},
        {"drive letter", {{"C:/x", "evil"}}, "C:/x"},
        {"symbolic link as a member", {{"config.ini", absolute.toUtf8(), true}}, "config.ini"},
        {"symbolic link elsewhere", {{"favorites.xml", "<f/>"}, {"link", "/etc", true}}, "link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path("hostile.zip");
        writeZip(zip, c.entries);
        // The number is the position in the table, from hostile_0 to hostile_7, so reordering the
        // cases changes which archive each file holds.
        writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/settingsbackup/hostile_") +
                      QString::number(&c - cases),
                  readFile(zip));
        try {
            (void)ExtractBackup(zip, path("tmp"));
            ADD_FAILURE() << "restored";
        } catch (const ESettingsBackupError &e) {
            EXPECT_TRUE(e.Message().contains("cannot be restored")) << e.what();
            if (c.offending)
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.offending))) << e.what();
        }
        EXPECT_TRUE(filesBelow(path("outside")).empty());
        // "../x" would land here, one level above the extraction folder. The folder must be empty,
        // so the extraction folder is removed too when unpacking fails.
        EXPECT_TRUE(QDir(path("tmp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_FALSE(QFileInfo::exists(path("x")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x")));
    }
}

TEST_F(SettingsBackup, OnlyTheMembersAreTaken)
{
    // "CONFIG.INI" is matched without regard to case and unpacked under the member's own spelling.
    // Directly in "templates/" a file of any name is taken, while deeper folders and unknown files
    // are passed over without an error, unlike the entries of the hostile archives.
    writeZip(path("other.zip"), {{"CONFIG.INI", "[Upper]"},
                                 {"templates/", ""},
                                 {"templates/any.name", "t"},
                                 {"templates/deeper/z.xmp", "deep"},
                                 {"track_cache/a.dat", "cache"},
                                 {"notes.txt", "n"}});
    QDir().mkpath(path("tmp"));
    const auto extracted = ExtractBackup(path("other.zip"), path("tmp"));
    const std::map<QString, QByteArray> expected = {{"config.ini", "[Upper]"}, {"templates/any.name", "t"}};
    EXPECT_EQ(filesBelow(extracted->Folder()), expected);
}

TEST_F(SettingsBackup, BrokenAndOversizedArchivesFail)
{
    QDir().mkpath(path("tmp"));
    // Begins with the signature of a zip entry but has no directory, so looking at the first bytes
    // would not be enough to reject it.
    writeFile(path("broken.zip"), "PK\x03\x04 this is not really a zip");
    EXPECT_THROW((void)ExtractBackup(path("broken.zip"), path("tmp")), ESettingsBackupError);
    EXPECT_THROW((void)ExtractBackup(path("missing.zip"), path("tmp")), ESettingsBackupError);

    // Highly compressible, so the archive itself is small.
    writeZip(path("bomb.zip"), {{"favorites.xml", "<f/>"},
                                {"layouts.dat", QByteArray(MaxBackupMemberSize + 1, '\0')}});
    // Shows that the size of the archive file gives no hint: the limit must apply to the unpacked
    // member, here one byte too long.
    EXPECT_LT(QFileInfo(path("bomb.zip")).size(), 1024 * 1024);
    try {
        (void)ExtractBackup(path("bomb.zip"), path("tmp"));
        ADD_FAILURE() << "restored";
    } catch (const ESettingsBackupError &e) {
        EXPECT_TRUE(e.Message().contains("layouts.dat")) << e.what();
    }
    // The small favorites.xml stands before the oversized member and must not remain either.
    EXPECT_TRUE(QDir(path("tmp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // Many members each below the limit may not add up beyond the total.
    writeZip(path("many.zip"), {{"templates/a.xmp", QByteArray(60, 'a')},
                                {"templates/b.xmp", QByteArray(60, 'b')},
                                {"templates/c.xmp", QByteArray(60, 'c')}});
    // The limits are 100 bytes for a member and 150 in total. Each template has 60, so two make
    // 120 and fit, but the third brings the sum to 180.
    EXPECT_THROW((void)ExtractBackup(path("many.zip"), path("tmp"), {100, 150}), ESettingsBackupError);
    EXPECT_TRUE(QDir(path("tmp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // A sum equal to the limit is still accepted: 3 × 60 = 180.
    EXPECT_EQ(ExtractBackup(path("many.zip"), path("tmp"), {100, 180})->Members().size(), 3);
}

// libzip is loaded with the first archive: on a system without it a backup,
// its restore and a language pack end with a message naming it.
TEST_F(SettingsBackup, WithoutLibzipEachArchiveEndsWithAMessage)
{
    // The test's own archive: the program's libzip stays unloaded here.
    writeSettings("data");
    const QString zip = path("lodestamp_settings.zip");
    writeZip(zip, {{"config.ini", "[Misc]\r\n"}});
    // The expected message is a pattern, hence the escaped dots. The library is named on a line of
    // its own below the general message.
    EXPECT_MESSAGE_WITHOUT_LIBRARY("libzip.so.4", "message: The backup .* cannot be written\\.\r\nlibzip\\.so\\.4: ",
                                   [&] {
                                       BackupToFile(path("data/config.ini"), path("other.zip"));
                                       return QString();
                                   });
    EXPECT_MESSAGE_WITHOUT_LIBRARY("libzip.so.4", "message: The backup .* cannot be unpacked\\.\r\nlibzip\\.so\\.4: ",
                                   [&] {
                                       (void)ExtractBackup(zip, path("tmp"));
                                       return QString();
                                   });
    // The archive passed is a settings backup without any catalogue. The library must be reported
    // missing before the contents can be judged, or the message would be a different one.
    EXPECT_MESSAGE_WITHOUT_LIBRARY("libzip.so.4", "message: The language pack cannot be unpacked: libzip\\.so\\.4: ",
                                   [&] {
                                       InstallLanguagePack(readFile(zip), path("locale"), "de");
                                       return QString();
                                   });
    // The failed backup leaves no empty or partial archive behind.
    EXPECT_FALSE(QFileInfo::exists(path("other.zip")));
}
