// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"
#include "platform/SafeFile.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::SafeFileWriter;
using platform::writeFileSafely;

namespace {

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SafeFileTest, FullDiskKeepsTheOldFileAndSaysSo)
{
    testsupport::SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skipReason().toStdString();
    const QString target = fs.filePath(QStringLiteral("config.ini"));
    const QByteArray old = "[Favorites]\r\nHome=1\r\n";
    ASSERT_TRUE(writeFileSafely(target, old).ok());
    fs.fill(4096);
    // Larger than what is left, smaller than the file system: the write
    // itself fails, not the creation of the temporary file.
    const QByteArray next(16 * 1024, 'x');
    const platform::Status status = writeFileSafely(target, next);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error().contains(QStringLiteral("config.ini"))) << status.error().toStdString();
    EXPECT_EQ(testsupport::readFile(target), old);
    EXPECT_EQ(folderEntries(QFileInfo(target).path()), (QStringList{QStringLiteral("config.ini"), QStringLiteral("filler")}));

    // The streaming writer fails on the write that hits the full disk and
    // refuses to commit afterwards.
    SafeFileWriter writer(target);
    ASSERT_TRUE(writer.open());
    bool written = true;
    for (int i = 0; i < 64 && written; ++i)
        written = writer.write(QByteArray(1024, 'y'));
    EXPECT_FALSE(written);
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(testsupport::readFile(target), old);
}

TEST(SafeFileTest, TargetsThatAreNotPlainFiles)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.xml"));
    const QString link = dir.filePath(QStringLiteral("link.xml"));
    const QString folder = dir.filePath(QStringLiteral("folder.xml"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    testsupport::writeFile(real, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("real.xml"), link));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A link stays a link and the file it names gets the bytes, keeping its mode.
    ASSERT_TRUE(writeFileSafely(link, "new").ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::readFile(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    for (const QString &path : {folder, fifo}) {
        const platform::Status status = writeFileSafely(path, "new");
        EXPECT_FALSE(status.ok()) << path.toStdString();
        EXPECT_TRUE(status.error().contains(QStringLiteral("not a regular file"))) << status.error().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(folderEntries(dir.path()).size(), 4);
}

TEST(SafeFileTest, EveryOwnFileOnAFullDiskKeepsItsContent)
{
    testsupport::SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skipReason().toStdString();
    // 200 favourites, a few KB: more than is left on the disk.
    QByteArray favourites = "[Favorites]\r\n";
    for (int i = 0; i < 200; ++i)
        favourites += "Place " + QByteArray::number(i) + "=48.1234567,11.1234567,Somewhere in the hills\r\n";
    const QString path = fs.filePath(QStringLiteral("config.ini"));
    testsupport::writeFile(path, favourites);
    fs.fill(1024);
    platform::IniFile buffered(path);
    buffered.WriteString(QStringLiteral("Favorites"), QStringLiteral("Place 200"), QStringLiteral("1,2"));
    EXPECT_THROW(buffered.UpdateFile(), platform::IniFileError);
    EXPECT_EQ(testsupport::readFile(path), favourites);
    platform::IniFile through(path, platform::IniFile::Mode::WriteThrough);
    EXPECT_THROW(through.WriteString(QStringLiteral("Favorites"), QStringLiteral("Place 200"), QStringLiteral("1,2")),
                 platform::IniFileError);
    EXPECT_EQ(testsupport::readFile(path), favourites);
    EXPECT_FALSE(through.ValueExists(QStringLiteral("Favorites"), QStringLiteral("Place 200")));
}

TEST(SafeFileTest, PrivateFilesAreTheOwnersAloneAndNoModeIsWidened)
{
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    QTemporaryDir dir;
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const struct {
        const char *Case;
        SafeFileWriter::Access Access;
        int Existing; // -1: no file yet
        int Expected;
    } cases[] = {
        {"new private", SafeFileWriter::Access::Private, -1, 0600},
        {"new shared", SafeFileWriter::Access::Shared, -1, 0644},
        {"private over 0640", SafeFileWriter::Access::Private, 0640, 0600},
        {"private over 0644", SafeFileWriter::Access::Private, 0644, 0600},
        {"private over 0600", SafeFileWriter::Access::Private, 0600, 0600},
        {"shared over 0600", SafeFileWriter::Access::Shared, 0600, 0600},
        {"shared over 0644", SafeFileWriter::Access::Shared, 0644, 0644},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const QString path = dir.filePath(QStringLiteral("file%1.ini").arg(++n));
        if (c.Existing >= 0) {
            ASSERT_TRUE(writeFileSafely(path, "old").ok());
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.Existing)), 0);
        }
        SafeFileWriter writer(path, c.Access);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("new"));
        // The temporary file is never wider than the file it becomes.
        const QStringList temporary = QDir(dir.path()).entryList({QStringLiteral(".file%1.ini.*").arg(n)},
                                                                 QDir::Files | QDir::Hidden);
        ASSERT_EQ(temporary.size(), 1);
        EXPECT_EQ(modeOf(dir.filePath(temporary[0])), c.Expected);
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(modeOf(path), c.Expected);
        EXPECT_EQ(testsupport::readFile(path), "new");
    }

    // The INI files the program creates hold settings and passwords.
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    platform::IniFile(ini, platform::IniFile::Mode::WriteThrough)
        .WriteString(QStringLiteral("Internet"), QStringLiteral("ProxyPassword"), QStringLiteral("x"));
    EXPECT_EQ(modeOf(ini), 0600);
    // One that someone made readable to all is narrowed at the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
    platform::IniFile(ini, platform::IniFile::Mode::WriteThrough)
        .WriteString(QStringLiteral("Internet"), QStringLiteral("ProxyPassword"), QStringLiteral("y"));
    EXPECT_EQ(modeOf(ini), 0600);
    // Another program's INI file keeps what it has.
    const QString picasa = dir.filePath(QStringLiteral(".picasa.ini"));
    ASSERT_TRUE(writeFileSafely(picasa, "[a.jpg]\r\n").ok());
    ASSERT_EQ(::chmod(QFile::encodeName(picasa).constData(), 0644), 0);
    platform::IniFile(picasa, platform::IniFile::Mode::WriteThrough, SafeFileWriter::Access::Shared)
        .WriteString(QStringLiteral("a.jpg"), QStringLiteral("faces"), QStringLiteral("x"));
    EXPECT_EQ(modeOf(picasa), 0644);
}

// A kept copy is never replaced or lost: a copy with the same bytes is the
// one answered, any other name taken (a file with other bytes, a folder, a
// link, even one that leads nowhere) is passed over, and nothing is written
// through a link.
TEST(SafeFileTest, KeptCopiesNeverReplaceAnEarlierOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("store.dat"));
    testsupport::writeFile(file, "now");
    testsupport::writeFile(file + ".bak", "first");
    ASSERT_TRUE(QDir().mkdir(file + ".bak2"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(file + ".bak3").constData()), 0);

    const platform::Result<QString> kept = platform::keepCopyBeside(file, "second");
    ASSERT_TRUE(kept) << kept.error().toStdString();
    EXPECT_EQ(kept.value(), file + ".bak4");
    EXPECT_EQ(testsupport::readFile(file + ".bak"), "first");
    EXPECT_EQ(testsupport::readFile(file + ".bak4"), "second");
    EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "written through the link";
    EXPECT_TRUE(QFileInfo(file + ".bak3").isSymLink());

    const platform::Result<QString> again = platform::keepCopyBeside(file, "second");
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), file + ".bak4") << "the same bytes are kept once";
    const platform::Result<QString> later = platform::keepCopyBeside(file, "first", 2);
    ASSERT_TRUE(later);
    EXPECT_EQ(later.value(), file + ".bak5") << "copies from .bak2 on leave .bak to the routine copy";
    EXPECT_EQ(testsupport::readFile(file), "now");
    // No temporary file is left beside them.
    for (const QString &name : folderEntries(dir.path()))
        EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << name.toStdString();

    // A file moved aside takes the next free name too.
    const platform::Result<QString> moved = platform::moveAside(file);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.value(), file + ".bak6");
    EXPECT_EQ(testsupport::readFile(file + ".bak6"), "now");
    EXPECT_FALSE(QFileInfo::exists(file));
}
