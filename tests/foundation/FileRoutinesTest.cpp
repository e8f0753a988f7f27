// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/FileRoutines.h"
#include "platform/IniFile.h"

#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::writeFile;

namespace {

// Drops the order, for results whose order depends on how the file system lists a folder.
QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// top: b.jpg a.JPG .h.jpg c.tif x.txt; top/sub: d.jpg e.tif; a hidden folder
// and a link to a folder outside, both with a JPEG that must not be found.
class FileTree : public ::testing::Test {
protected:
    // The files are the same for each test, in a fresh folder. g.jpg lies outside and is reached
    // only through the link, so finding it would mean that the search had followed the link.
    void SetUp() override
    {
        for (const char *name : {"b.jpg", "a.JPG", ".h.jpg", "c.tif", "x.txt", "sub/d.jpg", "sub/e.tif",
                                 ".hidden/f.jpg"})
            writeFile(top(name), "x");
        writeFile(outside.filePath(QStringLiteral("g.jpg")), "keep");
        ASSERT_TRUE(QFile::link(outside.path(), top("link")));
    }
    QString top(const char *name = "") const { return dir.filePath(QString::fromLatin1(name)); }

    // Two separate folders, so that the link leads out of the searched tree and not back into it.
    QTemporaryDir dir, outside;
};

} // namespace

TEST_F(FileTree, FindFilesOrderMasksAndCounter)
{
    QStringList list;
    int folders = -1;
    // The masks are separated by a zero character. It has to be added as a QChar, since a zero
    // inside the literal would be easy to lose.
    FindFilesW(list, dir.path(), QStringLiteral("*.jpg") + QChar(0) + QStringLiteral("*.tif"), nullptr, &folders,
               true);
    // Three JPEGs and one TIFF at the top and two files in sub. x.txt fits no mask, and .hidden
    // and link are not entered.
    ASSERT_EQ(list.size(), 6);
    const QString t = dir.path() + QLatin1Char('/');
    // Within one mask the order is open, so the three JPEGs are compared as a set. The masks are
    // taken in turn and a folder is finished before its subfolders, so the rest has a fixed order.
    EXPECT_EQ(asSet(list.mid(0, 3)), (QSet<QString>{t + "b.jpg", t + "a.JPG", t + ".h.jpg"}));
    EXPECT_EQ(list.mid(3), (QStringList{t + "c.tif", t + "sub/d.jpg", t + "sub/e.tif"}));
    // The top folder counts as well: top and sub make 2.
    EXPECT_EQ(folders, 2);

    QStringList twice;
    FindFilesW(twice, dir.path(), QStringLiteral("*.jpg") + QChar(0) + QStringLiteral("b*"));
    // A file that fits two masks is listed once for each, so callers that need unique names must
    // remove the repeats themselves.
    EXPECT_EQ(twice.count(t + "b.jpg"), 2);

    // Masks ignore case, and the question mark stands for the one letter of c.tif.
    EXPECT_TRUE(FolderContainsFiles(dir.path(), QStringLiteral("?.TIF"), false));
    EXPECT_FALSE(FolderContainsFiles(dir.path(), QStringLiteral("*.png"), true));
    QTemporaryDir empty;
    // Folders alone, with no file at any depth, must not count as contents.
    QDir(empty.path()).mkpath(QStringLiteral("a/b"));
    EXPECT_FALSE(FolderContainsFiles(empty.path(), QString(), true));
}

TEST_F(FileTree, AnEmptyFolderNameHoldsNothing)
{
    // Neither the working folder nor the root stands in for a missing name.
    const QString working = QDir::currentPath();
    // The working folder now holds matching files, so a search that fell back to it would find
    // them.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList list;
    FindFilesW(list, QString(), QStringLiteral("*.*"));
    const bool contains = FolderContainsFiles(QString(), QStringLiteral("*.*"), false);
    QList<QByteArray> subfolders;
    ListSubfolders(subfolders, QByteArray());
    // The working folder belongs to the whole process, so it is put back before the checks.
    QDir::setCurrent(working);
    EXPECT_TRUE(list.isEmpty()) << list.join(u' ').toStdString();
    EXPECT_FALSE(contains);
    EXPECT_TRUE(subfolders.isEmpty());
}

TEST_F(FileTree, CancelEndsSearchWithMatchesSoFar)
{
    // A plain bool is enough: it is set by an event that the search itself handles, on the same
    // thread.
    bool cancel = false;
    // The search handles pending events at its start and after each match:
    // the first round posts the event that cancels in the second.
    QTimer::singleShot(0, qApp, [&] { QTimer::singleShot(0, qApp, [&] { cancel = true; }); });
    QStringList list;
    FindFilesW(list, dir.path(), QStringLiteral("*.*"), &cancel, nullptr, true);
    EXPECT_TRUE(cancel);
    EXPECT_GE(list.size(), 1);
    // A full search would give 7: five files at the top and two in sub.
    EXPECT_LT(list.size(), 7);
}

TEST_F(FileTree, ListSubfoldersNamesHiddenOnes)
{
    QList<QByteArray> subfolders;
    // Takes and returns encoded byte names with their full path. Unlike the file search above, it
    // also names folders that begin with a dot.
    ListSubfolders(subfolders, QFile::encodeName(dir.path()));
    EXPECT_TRUE(subfolders.contains(QFile::encodeName(top(".hidden"))));
    EXPECT_TRUE(subfolders.contains(QFile::encodeName(top("sub"))));
}

TEST(FileRoutines, FileTimesRoundTripInLocalTime)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    writeFile(file, "x");
    TDateTime before = 0;
    ASSERT_TRUE(GetFileModifiedTime(file, before));
    // Three zero times leave nothing to set: the call reports failure and the file keeps its time.
    EXPECT_FALSE(SetFileTimes(file, 0, 0, 0));
    TDateTime after = 0;
    ASSERT_TRUE(GetFileModifiedTime(file, after));
    EXPECT_EQ(before, after);

    // Under a zone with summer time: a summer and a winter date, each with
    // the offset of its own date, whatever today's is.
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    // 13:45:30 in Berlin is 11:45:30 UTC in July (+2 hours) and 12:45:30 in January (+1 hour).
    const struct { TDateTime local; TDateTime utc; } times[] = {
        {testsupport::EncodeDateTime(2009, 7, 14, 13, 45, 30, 250), testsupport::EncodeDateTime(2009, 7, 14, 11, 45, 30, 0)},
        {testsupport::EncodeDateTime(2009, 1, 14, 13, 45, 30, 250), testsupport::EncodeDateTime(2009, 1, 14, 12, 45, 30, 0)},
    };
    for (const auto &t : times) {
        ASSERT_TRUE(SetFileModifiedTime(file, t.local));
        ASSERT_TRUE(GetFileModifiedTime(file, after));
        // Half a millisecond of tolerance means that the 250 ms have to survive the round trip.
        EXPECT_NEAR(after, t.local, platform::OneMillisecond / 2);
        // Asks the system directly: if setting and reading used the same wrong offset, the two
        // errors would cancel out above. Only whole seconds are read here, so the expected UTC
        // times have no milliseconds.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_NEAR(platform::UnixToDateTime(st.st_mtim.tv_sec), t.utc, platform::OneMillisecond);
    }
    const TDateTime wanted = times[0].local;

    // A folder is refused like a missing file, though it has a time of its own.
    EXPECT_FALSE(GetFileModifiedTime(dir.path(), after));
    EXPECT_FALSE(GetFileModifiedTime(dir.filePath(QStringLiteral("missing")), after));
    EXPECT_FALSE(SetFileModifiedTime(dir.filePath(QStringLiteral("missing")), wanted));
}

TEST(FileRoutines, WholeFilesNamesAndSections)
{
    QTemporaryDir dir;
    // The length is given because the first byte is zero, which would otherwise end the text at
    // once. Zero, 0xFF and the line ending must come back unchanged.
    const QByteArray bytes("\0\xFF\r\nbinary", 10);
    const QString file = dir.filePath(QStringLiteral("Img_0001.Jpg"));
    ASSERT_TRUE(SaveStringToFile(bytes, QFile::encodeName(file)));
    EXPECT_EQ(LoadFileToString(file), bytes);
    EXPECT_FALSE(SaveStringToFile(bytes, QFile::encodeName(dir.filePath(QStringLiteral("missing/x")))));
    EXPECT_THROW((void)LoadFileToString(dir.filePath(QStringLiteral("missing"))), EFOpenError);

    const QString typed = dir.path().toUpper() + QStringLiteral("/IMG_0001.JPG");
    // Only the last part of the path is matched without regard to case; a name with no match on
    // disk comes back as it was typed.
    EXPECT_EQ(GetFileNameAsOnDisk(dir.path() + QStringLiteral("/IMG_0001.JPG")), file);
    EXPECT_EQ(GetFileNameAsOnDisk(typed), typed); // its folder does not exist as typed
    EXPECT_EQ(GetFileNameAsOnDisk(dir.filePath(QStringLiteral("other.jpg"))), dir.filePath(QStringLiteral("other.jpg")));

    platform::IniFile ini(dir.filePath(QStringLiteral("config.ini")));
    ini.WriteString(QStringLiteral("Old"), QStringLiteral("a"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Old"), QStringLiteral("b"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("stale"), QStringLiteral("x"));
    // "old" finds the section Old. The entries already in New are dropped, not merged, so stale is
    // gone and a and b keep their order.
    RenameIniSection(ini, QStringLiteral("old"), QStringLiteral("New"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Old")));
    EXPECT_EQ(ini.keys(QStringLiteral("New")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Old and new name are the same section when case is ignored, so clearing the target first
    // would lose the entries. They must survive the change of case.
    RenameIniSection(ini, QStringLiteral("New"), QStringLiteral("NEW"));
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("NEW")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("new"), QStringLiteral("b"), {}), QStringLiteral("2"));
}

TEST(FileRoutines, PlacesAndShellNames)
{
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), QFile::encodeName(QDir::homePath()));
    // An unknown folder number gives an empty path.
    EXPECT_TRUE(GetSpecialFolderPath(0x7777).isEmpty());
    // A plain path passes through, a file URL is decoded (%20 becomes a blank), and another scheme
    // has no path.
    EXPECT_EQ(ShellNameToPath("/home/u/Pictures"), "/home/u/Pictures");
    EXPECT_EQ(ShellNameToPath("file:///home/u/My%20Pictures"), "/home/u/My Pictures");
    EXPECT_TRUE(ShellNameToPath("trash:///x").isEmpty());
    // The old entry must be cleared. How many drives there are depends on the machine, so the
    // count is compared only with the list.
    QList<QByteArray> drives{"stale"};
    const int fixed = GetDrivesOfType(DRIVE_FIXED, drives);
    EXPECT_EQ(fixed, drives.size());
    EXPECT_FALSE(drives.contains("stale"));
}

TEST(FileRoutines, SaveStringToFileOnAFullDiskKeepsTheOldFile)
{
    testsupport::SmallFileSystem fs;
    // Where the small file system cannot be mounted, the test is skipped and does not fail.
    if (!fs.mounted())
        GTEST_SKIP() << fs.skipReason().toStdString();
    const QByteArray path = QFile::encodeName(fs.filePath(QStringLiteral("params.txt")));
    ASSERT_TRUE(SaveStringToFile("old", path));
    fs.fill(1024);
    // 32 KB no longer fit. A save that emptied the old file before writing would have lost "old"
    // by the time it noticed.
    EXPECT_FALSE(SaveStringToFile(QByteArray(32 * 1024, 'n'), path));
    EXPECT_EQ(testsupport::readFile(QFile::decodeName(path)), "old");
}
