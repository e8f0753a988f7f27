// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifToolUpdate.h"

#include "ArchiveFixtures.h"
#include "FakeHttpServer.h"
#include "LibraryAbsence.h"
#include "TestSupport.h"
#include "imagedata/ExifTool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using testsupport::FakeHttpServer;
using testsupport::TarEntry;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::tarGz;
using testsupport::writeFile;

namespace {

// These tests check the update of ExifTool from its parts up to the whole: finding a file's
// published SHA-256, unpacking a tar.gz, and then a full Install against a fake https site. A good
// run downloads the archive, compares its checksum, unpacks it, puts the program and its lib
// folder in place of the old ones and runs the new program once to confirm its version. Each
// failure must raise EExifToolUpdateError and leave the data folder as it was. The packed program
// writes to a canary file when it runs, which reveals whether and how often that happened.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A Perl script that notes each run in the canary file and prints the version.
QByteArray script(const QString &canary, const QByteArray &version)
{
    // The canary is opened for appending, so each run adds a line and two runs would leave "ran"
    // twice. Its path goes into a single-quoted Perl string and must not contain an apostrophe.
    // The interpreter path differs from the usual one so that the installer's rewriting of the
    // first line can be seen.
    return "#!/usr/local/bin/perl -w\nopen(my $f, '>>', '" + canary.toUtf8() + "') or die; print $f \"ran\\n\"; close $f;\n"
           "print \"" + version + "\\n\";\n";
}

std::vector<TarEntry> distribution(const QString &canary, const QByteArray &version = "13.01")
{
    // The folder name stays at 13.01 whatever version is passed in. A different version therefore
    // shows only when the program is run, not in the names inside the archive.
    return {
        {"Image-ExifTool-13.01/", {}, TarEntry::Folder, 0755},
        {"Image-ExifTool-13.01/exiftool", script(canary, version), TarEntry::File, 0755},
        {"Image-ExifTool-13.01/lib/Image/ExifTool.pm", "1;\n"},
        {"Image-ExifTool-13.01/README", "read me\n"},
    };
}

} // namespace

TEST(ExifToolUpdate, ThePublishedChecksumOfTheFile)
{
    const QByteArray a(64, 'a');
    const QByteArray b = QByteArray(64, 'B');
    // One file is listed with SHA-1, MD5 and SHA-256, so the choice must depend on the algorithm
    // and not just on the name. The lines also vary in spacing, line ends and the case of the
    // digits; results come back in lower case.
    const QByteArray list = "SHA1(Image-ExifTool-13.01.tar.gz)= " + QByteArray(40, 'c') + "\n"
                            "MD5 (Image-ExifTool-13.01.tar.gz) = " + QByteArray(32, 'd') + "\n"
                            "SHA256(exiftool-13.01_64.zip)= " + b + "\r\n"
                            "SHA256(Image-ExifTool-13.01.tar.gz)= " + a + "\r\n"
                            "SHA2-256(Image-ExifTool-13.02.tar.gz)=" + b + "\n"
                            " SHA256 ( short.tar.gz ) = " + a.left(63) + "\n";
    const struct {
        const char *File;
        QByteArray Expected;
    } cases[] = {
        {"Image-ExifTool-13.01.tar.gz", a},
        {"Image-ExifTool-13.02.tar.gz", b.toLower()}, // OpenSSL 3's name, upper-case digits
        {"exiftool-13.01_64.zip", b.toLower()},
        {"Image-ExifTool-13.0", {}}, // no prefix match
        {"short.tar.gz", {}},        // 63 digits are no SHA-256
        {"ExifTool-13.01.pkg", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindPublishedSha256(list, QString::fromLatin1(c.File)), c.Expected) << c.File;
    // The name is the last part of the path without the query. An address that ends in a slash has
    // no file name and gives an empty string.
    EXPECT_EQ(DownloadFileName("https://e.org/dir/Image-ExifTool-13.01.tar.gz?x=1"), "Image-ExifTool-13.01.tar.gz");
    EXPECT_EQ(DownloadFileName("https://e.org/dir/"), "");
}

TEST(ExifToolUpdate, UnpackingRefusesEveryEntryThatLeavesTheFolder)
{
    QTemporaryDir dir;
    // Unpacking goes to the sibling folder "target", so "../x" and "a/../../x" both lead to
    // exactly this path, and the absolute entry names it outright. One check thus covers all
    // three.
    const QString outside = dir.filePath("x");
    // For links the second value of an entry is the link's target, not file content. Through the
    // symbolic link, "a/link/x" would become /etc/x without any ".." in its name.
    const struct {
        const char *Case;
        std::vector<TarEntry> Entries;
    } cases[] = {
        {"dot-dot", {{"a/ok.txt", "ok"}, {"../x", "evil"}}},
        {"nested dot-dot", {{"a/ok.txt", "ok"}, {"a/../../x", "evil"}}},
        {"absolute", {{"a/ok.txt", "ok"}, {outside, "evil"}}},
        {"symbolic link", {{"a/link", "/etc", TarEntry::SymbolicLink}, {"a/link/x", "evil"}}},
        {"hard link", {{"a/ok.txt", "ok"}, {"a/hard", "/etc/passwd", TarEntry::HardLink}}},
        {"fifo", {{"a/ok.txt", "ok"}, {"a/fifo", {}, TarEntry::Fifo}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const QString archive = dir.filePath("a.tar.gz");
        writeFile(archive, tarGz(c.Entries));
        const QString target = dir.filePath("target");
        // Clears what the previous row left, so that the emptiness check speaks for this row
        // alone.
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        EXPECT_THROW(UnpackTarGz(archive, target), EExifToolUpdateError);
        // Most rows begin with a harmless a/ok.txt. It must be absent too: one bad entry refuses
        // the whole archive, and no half-unpacked tree remains.
        EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFileInfo::exists(outside));
    }

    // A good archive keeps its tree, its executable bits and nothing else.
    const QString archive = dir.filePath("good.tar.gz");
    // The leading "./" must vanish from the names. The folder d/e has no entry of its own and has
    // to be created for data.txt.
    writeFile(archive, tarGz({{"./", {}, TarEntry::Folder, 0755},
                              {"./d/run", "#!", TarEntry::File, 0700},
                              {"d/e/data.txt", "data", TarEntry::File, 0600}}));
    const QString target = dir.filePath("good");
    ASSERT_TRUE(QDir().mkpath(target));
    UnpackTarGz(archive, target);
    EXPECT_EQ(filesBelow(target, true), (std::map<QString, QByteArray>{
                                  {"d/", {}}, {"d/run", "#!"}, {"d/e/", {}}, {"d/e/data.txt", "data"}}));
    // Mode 0700 grants others nothing, yet the unpacked program may be run by everyone. The 0600
    // file below gains neither an execute bit nor write access for others.
    EXPECT_EQ(QFileInfo(target + "/d/run").permissions() & QFile::ExeOther, QFile::ExeOther);
    EXPECT_EQ(QFileInfo(target + "/d/e/data.txt").permissions() & (QFile::ExeOwner | QFile::WriteOther), 0);

    // Beyond the limits nothing is written either.
    QDir(target).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(target));
    TArchiveLimits limits;
    // The files hold 2 and 4 bytes, 6 in all, which is just over this limit of 5. Each file alone
    // would fit, so the sizes must be added up.
    limits.TotalSize = 5;
    EXPECT_THROW(UnpackTarGz(archive, target, limits), EExifToolUpdateError);
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Gives each test its own tools folder with an old program, its library, an earlier backup and a
// config file, together with an https site to publish on. Install is then judged by comparing this
// tree before and after.
class ExifToolInstall : public ::testing::Test
{
protected:
    // The failure test calls this again after a row that removed the tools folder, so it must work
    // on a folder that is missing as well as on a new one.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Tools = FDir.filePath("data/tools");
        Canary = FDir.filePath("canary.txt");
        OldScript = "#!/usr/bin/perl\nprint \"12.00\\n\";\n";
        writeFile(Tools + "/exiftool", OldScript);
        QFile::setPermissions(Tools + "/exiftool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(Tools + "/lib/Old.pm", "1;\n");
        // A backup from an earlier update, which the next good update has to replace with the
        // program it takes out of use.
        writeFile(Tools + "/exiftool.bak/exiftool", "an older backup");
        writeFile(Tools + "/.ExifTool_config", "config");
        Runner.SetPath(Tools + "/exiftool");
        Runner.ChecksumsUrl = Site.Base() + "checksums.txt";
    }

    // Serves the archive under the name with the checksum the site publishes.
    TExifToolVersionItem Publish(const QByteArray &archive, const QByteArray &published, const std::string &name)
    {
        // Registering a name again replaces its document. The failure test relies on this, as its
        // rows publish different archives under one name.
        Site.On(name, archive, "application/gzip");
        Site.On("checksums.txt", "SHA256(" + QByteArray::fromStdString(name) + ")= " + published + "\n",
                "text/plain");
        TExifToolVersionItem release;
        // The announced version is fixed, so an archive whose program prints 13.00 contradicts it.
        release.Version = "13.01";
        release.DownloadUrl = Site.Base() + QByteArray::fromStdString(name);
        return release;
    }

    QTemporaryDir FDir;
    QString Tools;
    QString Canary;
    QByteArray OldScript;
    // The site speaks https because the installer refuses plain http, which two rows of the
    // failure test check.
    FakeHttpServer Site{testsupport::Transport::Https};
    TExifTool Runner{QString(), 1252};
};

TEST_F(ExifToolInstall, AGoodReleaseReplacesTheProgramAndKeepsTheOldOne)
{
    const QByteArray archive = tarGz(distribution(Canary));
    const TExifToolVersionItem release = Publish(archive, sha256(archive), "Image-ExifTool-13.01.tar.gz");
    TExifToolInstaller installer(Runner, Tools);
    qint64 received = 0;
    // Keeps the value of the latest call. It must equal the archive size at the end, so progress
    // has to be reported up to the last byte.
    installer.OnProgress = [&](const THttpProgress &progress, bool &) { received = progress.Received; };
    installer.Install(release);

    EXPECT_EQ(received, archive.size());
    EXPECT_EQ(Runner.Path(), Tools + "/exiftool");
    // Debian's perl runs it; "-ver" ran once, after it was in place.
    const QByteArray installed = readFile(Tools + "/exiftool");
    EXPECT_TRUE(installed.startsWith("#!/usr/bin/perl -w\n")) << installed.toStdString();
    // Read before GetInstalledVersion is called on the next line, because that call may run the
    // script itself and add a second line.
    EXPECT_EQ(readFile(Canary), "ran\n");
    EXPECT_EQ(Runner.GetInstalledVersion(), "13.01");
    const std::map<QString, QByteArray> tree = filesBelow(Tools, true);
    EXPECT_EQ(tree.count("lib/Image/ExifTool.pm"), 1);
    // The lib folder is replaced as a whole, not merged: Old.pm is found in the backup and no
    // longer beside the new modules. README shows that files other than the program and lib are
    // not installed.
    EXPECT_EQ(tree.count("lib/Old.pm"), 0);
    EXPECT_EQ(tree.count("README"), 0);
    EXPECT_EQ(tree.at("exiftool.bak/exiftool"), OldScript);
    EXPECT_EQ(tree.at("exiftool.bak/lib/Old.pm"), "1;\n");
    EXPECT_EQ(tree.at(".ExifTool_config"), "config");
    // No unpacking folder is left behind.
    for (const auto &[name, bytes] : tree)
        EXPECT_FALSE(name.startsWith(".exiftool-update")) << name.toStdString();
}

TEST_F(ExifToolInstall, AFailureLeavesToolsAsItWasAndRunsNothing)
{
    testsupport::FakeHttpServer plain; // http only
    const QByteArray good = tarGz(distribution(Canary));
    std::vector<TarEntry> escaping = distribution(Canary);
    escaping.push_back({"../x", "evil"});
    std::vector<TarEntry> linked = distribution(Canary);
    linked.push_back({"Image-ExifTool-13.01/lib/link", "/etc", TarEntry::SymbolicLink});
    const QByteArray noProgram = tarGz({{"Image-ExifTool-13.01/lib/Image/ExifTool.pm", "1;\n"}});
    const QByteArray wrongVersion = tarGz(distribution(Canary, "13.00"));

    // The defaults describe an archive that is published correctly, so each row states just what
    // is wrong with it. An empty Published value means the archive's true checksum, which keeps a
    // checksum error from hiding the cause being tested.
    const struct {
        const char *Case;
        QByteArray Archive;
        QByteArray Published;        // empty: the archive's own checksum
        std::string Name = "Image-ExifTool-13.01.tar.gz";
        bool Plain = false;          // the address is http
        bool Redirected = false;     // https that redirects to http
        bool ProgramRuns = false;    // "-ver" of the new program ran before it was refused
        bool FreshTools = false;     // no tools folder before
    } cases[] = {
        {"wrong checksum", good, sha256("something else")},
        {"no published checksum", good, {}, "Image-ExifTool-13.01.tar.gz.other"},
        {"dot-dot entry", tarGz(escaping)},
        {"link entry", tarGz(linked)},
        {"no program inside", noProgram},
        {"http address", good, {}, "Image-ExifTool-13.01.tar.gz", true},
        {"redirect to http", good, {}, "Image-ExifTool-13.01.tar.gz", false, true},
        {"new program reports another version", wrongVersion, {}, "Image-ExifTool-13.01.tar.gz", false, false, true},
        {"wrong checksum into a fresh data folder", good, sha256("x"), "Image-ExifTool-13.01.tar.gz", false, false,
         false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // The canary of the previous row would otherwise count as a run in this one.
        QFile::remove(Canary);
        // Here the installer has to create the tools folder itself, and must remove it again when
        // it fails.
        if (c.FreshTools)
            QDir(Tools).removeRecursively();
        const std::map<QString, QByteArray> before = filesBelow(FDir.filePath("data"), true);
        TExifToolVersionItem release = Publish(c.Archive, c.Published.isEmpty() ? sha256(c.Archive) : c.Published,
                                               "Image-ExifTool-13.01.tar.gz");
        // Has to follow Publish, since it overwrites the checksum list written there with one that
        // names another file.
        if (c.Name != "Image-ExifTool-13.01.tar.gz") // published under another name
            Site.On("checksums.txt", "SHA256(" + QByteArray::fromStdString(c.Name) + ")= " + sha256(c.Archive),
                    "text/plain");
        // The plain server really offers the archive, with a matching checksum published, so
        // nothing but the refusal of http can stop this install.
        if (c.Plain) {
            plain.On("Image-ExifTool-13.01.tar.gz", c.Archive, "application/gzip");
            release.DownloadUrl = plain.Base() + "Image-ExifTool-13.01.tar.gz";
        }
        if (c.Redirected) {
            plain.On("Image-ExifTool-13.01.tar.gz", c.Archive, "application/gzip");
            Site.Redirect("Image-ExifTool-13.01.tar.gz", (plain.Base() + "Image-ExifTool-13.01.tar.gz").toStdString());
        }
        const QString previousPath = Runner.Path();
        // Earlier requests are dropped so that the count checked below belongs to this row.
        plain.ClearRequests();

        TExifToolInstaller installer(Runner, Tools);
        // Another exception type would escape this catch and fail the test, so each failure has to
        // arrive as EExifToolUpdateError with a message.
        try {
            installer.Install(release);
            ADD_FAILURE() << "installed";
        } catch (const EExifToolUpdateError &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // The snapshot covers the folder above tools and lists directories as well, so even an
        // empty folder left behind counts as a difference. In the wrong-version row the new
        // program had already run, and the old one must be back with its earlier backup intact.
        EXPECT_EQ(filesBelow(FDir.filePath("data"), true), before);
        EXPECT_EQ(Runner.Path(), previousPath);
        EXPECT_EQ(QFileInfo::exists(Canary), c.ProgramRuns);
        EXPECT_FALSE(QFileInfo::exists(FDir.filePath("data/x")));
        EXPECT_EQ(plain.CountOf("Image-ExifTool-13.01.tar.gz"), 0); // never asked over http
        if (c.FreshTools)
            SetUp(); // the program and its folder back for the next row
    }
}

// Without libarchive an update cannot be unpacked and says why, leaving the
// target as it was.
TEST(ExifToolUpdate, WithoutLibarchiveUnpackingFailsWithAMessage)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("good.tar.gz");
    // The archive is sound, so the missing library is the sole reason for the failure.
    writeFile(archive, tarGz({{"d/run", "#!", TarEntry::File, 0700}}));
    const QString target = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target));
    // The expected text is a regular expression, hence the escaped dots, and the loader's own
    // reason may follow the last colon. Since the test still runs without the library, libarchive
    // must be loaded when it is needed, not at program start.
    EXPECT_MESSAGE_WITHOUT_LIBRARY("libarchive.so.13", "message: The archive cannot be read: libarchive\\.so\\.13: ", [&] {
        UnpackTarGz(archive, target);
        return QString();
    });
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
