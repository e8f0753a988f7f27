// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DataFolder.h"

#include "TestSupport.h"
#include "imagedata/ImageDataSave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Checks how the data folder is chosen and how language packs, ExifTool and its configuration are
// copied into it from the program folder. Each test builds a small tree of files below one
// temporary folder, runs the choice or a copying step on it, and reads the resulting files back.
// Short marker texts in the files show which side a file came from. Some state is shared by the
// whole process, namely the PATH variable and the ExifTool configuration folder, so tests that
// change it on purpose put it back.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // ReadWrite keeps the content, which WriteOnly would cut to nothing; setting the time needs an
    // open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Gives each test its own folder tree. All relative names are resolved below Dir, so the real home
// and program folders stay out of the choice.
class DataFolder : public ::testing::Test
{
public:
    QTemporaryDir Dir;
    QString path(const QString &relative) const { return Dir.filePath(relative); }
    TDataFolderRoots roots() const
    {
        // The order is program, documents, application data, and each root ends in a slash. None
        // of them is created here; a test makes those it needs.
        return {path("program") + '/', path("home/Documents") + '/', path("home/.local/share") + '/'};
    }
    // A program folder shipping one language, ExifTool and its configuration.
    void writeProgram()
    {
        writeLanguage("program/locale/de", "1.0", "de");
        writeFile(path("program/tools/exiftool"), "#!/usr/bin/perl\n# 13.0\n");
        // The execute bit is set because the copy in the data folder is expected to be executable
        // too.
        QFile::setPermissions(path("program/tools/exiftool"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        writeFile(path("program/tools/.ExifTool_config"), "%Image::ExifTool::UserDefined = ();\n");
    }
    // Writes a complete language pack. The version is the second line of info.txt, and the marker
    // goes into the other files so that a copied one can be told from one left in place.
    void writeLanguage(const QString &folder, const QByteArray &version, const QByteArray &marker)
    {
        writeFile(path(folder + "/info.txt"), "Deutsch\r\n" + version + "\r\n");
        writeFile(path(folder + "/flag.bmp"), "BM" + marker);
        writeFile(path(folder + "/LC_MESSAGES/default.mo"), "mo " + marker);
        writeFile(path(folder + "/LC_MESSAGES/tzdata.mo"), "tz " + marker);
    }
    [[nodiscard]] bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }
};

} // namespace

TEST_F(DataFolder, ChoiceOfTheFolder)
{
    struct Case
    {
        const char *name;
        std::function<void(DataFolder &)> setup;
        const char *expected;
        bool portable;
    };
    // The cases go down the order of preference: config.ini beside the program, then an existing
    // Lodestamp folder in the documents, then application data. The folder named config.ini shows
    // that existence alone is not enough.
    const Case cases[] = {
        {"config.ini beside the program wins over the documents folder",
         [](DataFolder &t) {
             writeFile(t.path("program/config.ini"), "");
             QDir().mkpath(t.path("home/Documents/Lodestamp"));
         },
         "program/", true},
        {"the documents folder when it holds Lodestamp",
         [](DataFolder &t) { QDir().mkpath(t.path("home/Documents/Lodestamp")); }, "home/Documents/Lodestamp/", false},
        {"a config.ini folder is no config.ini",
         [](DataFolder &t) {
             QDir().mkpath(t.path("program/config.ini"));
             QDir().mkpath(t.path("home/Documents/Lodestamp"));
         },
         "home/Documents/Lodestamp/", false},
        {"else application data", [](DataFolder &t) { QDir().mkpath(t.path("home/Documents")); },
         "home/.local/share/Lodestamp/", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree, or a config.ini left by an earlier case would
        // decide the later ones. This also removes Dir itself, so it is made again.
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        c.setup(*this);
        const TDataFolderChoice choice = ChooseDataFolder(roots());
        EXPECT_EQ(choice.Folder, path(c.expected));
        EXPECT_EQ(choice.Portable, c.portable);
    }
}

TEST_F(DataFolder, PortableModeCopiesNothing)
{
    writeProgram();
    // The recorded size of 1 differs from that of the shipped ExifTool, which outside portable
    // mode would call for a copy.
    writeFile(path("program/config.ini"), "[ExifTool]\r\nIgnoreUpdateVersionSize=1\r\n");
    const TDataFolder folder = FindDataFolder(roots());
    EXPECT_TRUE(folder.Portable);
    EXPECT_EQ(folder.Folder, path("program/"));
    // -1 means that nothing was copied.
    EXPECT_EQ(folder.CopiedExifToolSize, -1);
    EXPECT_FALSE(exists("home"));
    // The full listing, hidden names included, shows that the program folder gained nothing.
    EXPECT_EQ(QDir(path("program")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"config.ini", "locale", "tools"}));
    EXPECT_EQ(folder.ConfigFileName(), path("program/config.ini"));
    EXPECT_EQ(GetExifToolPath(folder.Folder, folder.ProgramFolder), path("program/tools/exiftool"));
    // FindDataFolder() has set this folder for the whole process, so the next line resets it for
    // the tests that follow.
    EXPECT_EQ(GetExifToolConfigFolder(), path("program/tools"));
    SetExifToolConfigFolder(QString());
}

TEST_F(DataFolder, FirstStartCreatesAndProvisionsTheFolder)
{
    writeProgram();
    writeLanguage("program/locale/fr", "2.0", "fr");
    // Zone names are optional: this pack must still be copied, while xx without its info.txt must
    // not.
    QFile::remove(path("program/locale/fr/LC_MESSAGES/tzdata.mo")); // a language without zone names
    writeLanguage("program/locale/xx", "1.0", "xx");
    QFile::remove(path("program/locale/xx/info.txt")); // not a finished language pack

    const TDataFolder folder = FindDataFolder(roots());
    EXPECT_FALSE(folder.Portable);
    // Neither config.ini nor a documents folder exists, so the choice falls to application data,
    // and the folder is created on the way.
    EXPECT_EQ(folder.Folder, path("home/.local/share/Lodestamp/"));
    EXPECT_EQ(folder.LocaleFolder(), path("home/.local/share/Lodestamp/locale/"));
    const QString data = "home/.local/share/Lodestamp/";
    EXPECT_EQ(readFile(path(data + "locale/de/LC_MESSAGES/default.mo")), "mo de");
    EXPECT_EQ(readFile(path(data + "locale/de/LC_MESSAGES/tzdata.mo")), "tz de");
    EXPECT_EQ(readFile(path(data + "locale/de/flag.bmp")), "BMde");
    EXPECT_EQ(readFile(path(data + "locale/de/info.txt")), "Deutsch\r\n1.0\r\n");
    EXPECT_EQ(readFile(path(data + "locale/fr/info.txt")), "Deutsch\r\n2.0\r\n");
    EXPECT_FALSE(exists(data + "locale/xx"));

    EXPECT_EQ(folder.CopiedExifToolSize, QFileInfo(path("program/tools/exiftool")).size());
    // The execute permission has to survive the copying, or the tool could not be started from
    // here.
    EXPECT_TRUE(QFileInfo(path(data + "tools/exiftool")).isExecutable());
    EXPECT_EQ(readFile(path(data + "tools/.ExifTool_config")), readFile(path("program/tools/.ExifTool_config")));
    EXPECT_EQ(GetExifToolPath(folder.Folder, folder.ProgramFolder), path(data + "tools/exiftool"));
    EXPECT_EQ(GetExifToolConfigFolderFor(folder.Folder, folder.ProgramFolder), path(data + "tools"));
    // The data folder's configuration is now the one in force, set by FindDataFolder() without a
    // further call.
    EXPECT_EQ(GetExifToolConfigFolder(), path(data + "tools"));
    SetExifToolConfigFolder(QString());
}

TEST_F(DataFolder, LanguageCopiedOnlyWhenIncompleteOrOlder)
{
    struct Case
    {
        const char *name;
        std::function<void(DataFolder &)> change;
        bool copied;     // default.mo, flag.bmp and info.txt come from the program
        bool infoCopied; // info.txt, copied last
    };
    // A pack is copied when the program's version is higher or a needed file is missing from the
    // data folder. Thus 1.0.1 replaces 1.0 and 0.9 does not. Missing zone names count only if the
    // program could supply them.
    const Case cases[] = {
        {"complete and of the same version", [](DataFolder &) {}, false, false},
        {"a newer version in the program", [](DataFolder &t) {
             writeFile(t.path("program/locale/de/info.txt"), "Deutsch\r\n1.0.1\r\n");
         }, true, true},
        {"an older version in the program", [](DataFolder &t) {
             writeFile(t.path("program/locale/de/info.txt"), "Deutsch\r\n0.9\r\n");
         }, false, false},
        {"no LC_MESSAGES", [](DataFolder &t) { QDir(t.path("data/locale/de/LC_MESSAGES")).removeRecursively(); },
         true, true},
        {"no default.mo", [](DataFolder &t) { QFile::remove(t.path("data/locale/de/LC_MESSAGES/default.mo")); },
         true, true},
        {"no zone names while the program has them",
         [](DataFolder &t) { QFile::remove(t.path("data/locale/de/LC_MESSAGES/tzdata.mo")); }, true, true},
        {"no zone names on either side", [](DataFolder &t) {
             QFile::remove(t.path("data/locale/de/LC_MESSAGES/tzdata.mo"));
             QFile::remove(t.path("program/locale/de/LC_MESSAGES/tzdata.mo"));
         }, false, false},
        {"no info.txt", [](DataFolder &t) { QFile::remove(t.path("data/locale/de/info.txt")); }, true, true},
        {"no flag", [](DataFolder &t) { QFile::remove(t.path("data/locale/de/flag.bmp")); }, true, true},
        // A pack that cannot be copied whole keeps its old info.txt, so the
        // next start tries again.
        {"newer, but the program's flag is missing", [](DataFolder &t) {
             writeFile(t.path("program/locale/de/info.txt"), "Deutsch\r\n1.1\r\n");
             QFile::remove(t.path("program/locale/de/flag.bmp"));
         }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Dir.path()).removeRecursively();
        // Both sides start complete and at version 1.0, so whatever a case changes is the sole
        // reason for a copy. "new" and "old" tell them apart afterwards.
        writeLanguage("program/locale/de", "1.0", "new");
        writeLanguage("data/locale/de", "1.0", "old");
        c.change(*this);
        // Read before the copying, as it is the text expected to remain if info.txt is not
        // replaced. Empty means that the case removed the file, and then there is nothing to
        // compare.
        const QByteArray infoBefore = exists("data/locale/de/info.txt") ? readFile(path("data/locale/de/info.txt")) : "";
        ProvisionLocaleFolders(path("program"), path("data"));

        EXPECT_EQ(readFile(path("data/locale/de/LC_MESSAGES/default.mo")), c.copied ? "mo new" : "mo old");
        // One case removes the zone names from the program as well, and then none can arrive.
        if (c.copied && exists("program/locale/de/LC_MESSAGES/tzdata.mo"))
            EXPECT_EQ(readFile(path("data/locale/de/LC_MESSAGES/tzdata.mo")), "tz new");
        // In the last case default.mo is already new while info.txt still says 1.0 against the
        // program's 1.1. The pack therefore still looks older at the next start.
        if (c.infoCopied)
            EXPECT_EQ(readFile(path("data/locale/de/info.txt")), readFile(path("program/locale/de/info.txt")));
        else if (!infoBefore.isEmpty())
            EXPECT_EQ(readFile(path("data/locale/de/info.txt")), infoBefore);
    }
}

TEST_F(DataFolder, ExifToolCopiedByTheSizeRule)
{
    // The two texts differ in length as well as content, so neither the size nor the text of one
    // can pass for the other.
    const QByteArray shipped = "#!/usr/bin/perl\n# shipped 13.0\n";
    const QByteArray updated = "#!/usr/bin/perl\n# updated by the user to 13.1\n";
    struct Case
    {
        const char *name;
        bool dataCopy;     // the data folder holds an ExifTool already
        // Zero means that no config.ini is written for the case.
        qint64 recorded;   // [ExifTool] IgnoreUpdateVersionSize
        bool copied;
    };
    // ExifTool is copied if the data folder has none or if the recorded size is not the shipped
    // one. The size of the copy already there plays no part: the updated one is longer than the
    // shipped one and still stays when the recorded size matches.
    const Case cases[] = {
        {"no copy yet", false, 0, true},
        {"no copy yet, though its size is recorded", false, shipped.size(), true},
        {"the user's update survives while the program ships the same size", true, shipped.size(), false},
        {"the program ships another size", true, shipped.size() + 1, true},
        {"nothing recorded yet", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Dir.path()).removeRecursively();
        writeFile(path("program/tools/exiftool"), shipped);
        // This folder must exist before FindDataFolder() runs, or the choice would fall to
        // application data and the files below would be ignored.
        QDir().mkpath(path("home/Documents/Lodestamp"));
        const QString data = "home/Documents/Lodestamp/";
        if (c.dataCopy)
            writeFile(path(data + "tools/exiftool"), updated);
        if (c.recorded)
            writeFile(path(data + "config.ini"),
                      "[ExifTool]\r\nIgnoreUpdateVersionSize=" + QByteArray::number(c.recorded) + "\r\n");
        const TDataFolder folder = FindDataFolder(roots());
        EXPECT_EQ(folder.CopiedExifToolSize, c.copied ? shipped.size() : -1);
        EXPECT_EQ(readFile(path(data + "tools/exiftool")), c.copied ? shipped : updated);
    }
    // Without one in the program folder nothing is copied, and the path falls
    // back to the ExifTool on the PATH.
    QDir(Dir.path()).removeRecursively();
    // With no source the result is -1, and no empty file is left behind.
    EXPECT_EQ(ProvisionExifTool(path("program"), path("data"), 0), -1);
    EXPECT_FALSE(exists("data/tools/exiftool"));
    EXPECT_EQ(GetExifToolPath(path("data"), path("program")), QStandardPaths::findExecutable("exiftool"));
    // With no configuration in either tools folder the program folder itself is named, without its
    // closing slash.
    EXPECT_EQ(GetExifToolConfigFolderFor(path("data"), path("program/")), path("program"));
}

// A newer ExifTool in a folder early on the PATH is the one run; a
// configured one wins over every other; none at all leaves the bare name,
// which no check finds as a file.
TEST_F(DataFolder, ExifToolAndOtherToolsAreFoundOnThePath)
{
    writeFile(path("local/bin/exiftool"), "#!/bin/sh\n");
    // The search on the PATH accepts only executable files; the script itself is never run.
    ASSERT_TRUE(QFile::setPermissions(path("local/bin/exiftool"), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray before = qgetenv("PATH");
    // Put in front of the old value, so it is found before an installed ExifTool. Only EXPECT
    // checks follow until PATH is put back, so a failure cannot skip that step.
    qputenv("PATH", QFile::encodeName(path("local/bin")) + ":" + before);
    EXPECT_EQ(GetExifToolPath(path("data"), path("program")), path("local/bin/exiftool"));
    // The configured path is trimmed of spaces and returned although this test creates no such
    // file.
    EXPECT_EQ(GetExifToolPath(path("data"), path("program"), " /opt/et/exiftool "), "/opt/et/exiftool");
    EXPECT_EQ(FindProgramOnPath("exiftool"), path("local/bin/exiftool"));
    // The PATH now names a folder that does not exist, so every search fails and the bare name
    // comes back.
    qputenv("PATH", QFile::encodeName(path("nothing")));
    EXPECT_EQ(GetExifToolPath(path("data"), path("program")), "exiftool");
    EXPECT_EQ(FindProgramOnPath("gpsbabel"), "gpsbabel");
    qputenv("PATH", before);
    // The message has to name the missing program, the package to install, and the section and
    // file where a path can be set.
    const QString text = ExifToolNotFoundText("exiftool", "/home/u/config.ini");
    for (const char *part : {"ExifTool was not found", "libimage-exiftool-perl", "[ExifTool]", "/home/u/config.ini"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
}

TEST_F(DataFolder, ExifToolConfigurationCopiedWhenOlder)
{
    // The shipped file is 10 days old, so a copy of 20 days is older and gets replaced, while one
    // of 5 days is newer and keeps the user's edits.
    const QDateTime shipped = QDateTime::currentDateTime().addDays(-10);
    struct Case
    {
        const char *name;
        qint64 dataAgeDays; // 0: no copy in the data folder
        bool copied;
    };
    const Case cases[] = {
        {"missing", 0, true},
        {"older than the program's", 20, true},
        {"newer than the program's", 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Dir.path()).removeRecursively();
        writeFile(path("program/tools/.ExifTool_config"), "shipped");
        // Set after writing, because writing gives the file the present time.
        setModified(path("program/tools/.ExifTool_config"), shipped);
        if (c.dataAgeDays) {
            writeFile(path("data/tools/.ExifTool_config"), "edited");
            setModified(path("data/tools/.ExifTool_config"), QDateTime::currentDateTime().addDays(-c.dataAgeDays));
        }
        ProvisionExifToolConfig(path("program"), path("data"));
        EXPECT_EQ(readFile(path("data/tools/.ExifTool_config")), c.copied ? "shipped" : "edited");
    }
}
