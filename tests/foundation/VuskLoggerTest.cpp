// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/VuskLogger.h"

#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Splits at the line feed alone, so each entry keeps the carriage return of its CR LF ending and
// the tests can check for it.
QList<QByteArray> logLines(const QString &path)
{
    QList<QByteArray> lines = testsupport::readFile(path).split('\n');
    // A closing line feed leaves an empty last piece: "a\r\nb\r\n" splits into "a\r", "b\r" and
    // "". Dropping it makes the list size equal the number of lines written, and an empty file
    // gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// SetActive is not called here, so enabled categories alone must not put anything in the file. The
// level is still counted, so that an Enter made before activation pairs with a Leave made after
// it.
TEST(VuskLogger, InactiveWritesNothingButStillIndents)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lodestamp.log"));
    TVuskLogger log(QFile::encodeName(path));
    ASSERT_TRUE(log.IsFileOpen());
    log.SetAllEnabled(true);
    log.Enter(lcConsole, QByteArray("start"));
    EXPECT_EQ(log.IndentLevel(lcConsole), 1);
    log.Leave(lcConsole, QByteArray("End"));
    // This Leave has no matching Enter; the level has to stay at 0 instead of going to -1.
    log.Leave(lcConsole, QByteArray("End"));
    EXPECT_EQ(log.IndentLevel(lcConsole), 0);
    EXPECT_TRUE(testsupport::readFile(path).isEmpty());
}

TEST(VuskLogger, LineLayoutIndentAndException)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lodestamp.log"));
    TVuskLogger log(QFile::encodeName(path));
    QList<QByteArray> debugLines;
    log.SetDebugOutput([&](const QByteArray &l) { debugLines << l; });
    log.SetCategoryEnabled(lcConsole, true);
    // Output 0 is the file. SetCategoryEnabled above switches the category on for the file and the
    // debug output together, which is why the two counts at the end differ.
    log.SetEnabled(lcError, 0, true);
    log.SetActive(true);

    log.Enter(lcConsole, QByteArray("ExecConsole(\"a\", \"b\")"));
    log.WriteLine(lcConsole, QByteArray("OK"));
    log.Leave(lcConsole, QByteArray("End"));
    const std::runtime_error err("disk full");
    // A line with an exception becomes two lines in the file: the text first, then the exception's
    // what(), both under the same category.
    log.WriteLine(lcError, QStringLiteral("Save"), &err);
    log.WriteLine(lcDataRead, QByteArray("switched off"));

    const QList<QByteArray> lines = logLines(path);
    // Three console lines plus two for the error; the DATAREAD line adds none because its category
    // was not enabled.
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    for (const QByteArray &l : lines) {
        EXPECT_TRUE(l.endsWith('\r'));
        EXPECT_TRUE(time.match(QString::fromLatin1(l)).hasMatch()) << l.constData();
    }
    EXPECT_TRUE(lines[0].endsWith("[CONSOLE] ExecConsole(\"a\", \"b\")\r"));
    EXPECT_TRUE(lines[1].endsWith("[CONSOLE]   OK\r")); // one blank, two for the level
    // Enter writes its text before raising the level and Leave writes before lowering it. So "End"
    // is indented like "OK", one level deeper than the line that opened the block.
    EXPECT_TRUE(lines[2].endsWith("[CONSOLE]   End\r"));
    EXPECT_TRUE(lines[3].endsWith("[ERROR] Save\r"));
    EXPECT_TRUE(lines[4].endsWith("[ERROR] disk full\r"));
    // The diagnostic channel got only the console lines (ERROR is on for the file only).
    EXPECT_EQ(debugLines.size(), 3);
}

TEST(VuskLogger, UnknownCategoryAndDebugOutputWithoutFile)
{
    // An index outside the known categories gives this fixed name, compared letter for letter.
    EXPECT_EQ(TVuskLogger::CategoryName(8), QByteArray("UNKNOW"));
    // The folder does not exist, so the file cannot be opened. The logger must stay usable and
    // still serve the debug output.
    TVuskLogger log(QByteArray("/nonexistent-folder/x/Lodestamp.log"));
    EXPECT_FALSE(log.IsFileOpen());
    QList<QByteArray> debugLines;
    log.SetDebugOutput([&](const QByteArray &l) { debugLines << l; });
    log.SetAllEnabled(true);
    log.SetActive(true);
    log.WriteLine(lcTrackRead, QByteArray("x"));
    // SetAllEnabled does not cover an index outside the categories: this line is dropped, which
    // leaves one debug line.
    log.WriteLine(9, QByteArray("never"));
    ASSERT_EQ(debugLines.size(), 1);
    EXPECT_TRUE(debugLines[0].contains("[TRACKREAD] x"));
}

TEST(VuskLogger, OversizedFileIsEmptiedBeforeTheNextLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lodestamp.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Puts the file 128 bytes over the limit without writing any content. The enclosing block
        // closes it before the logger opens the same path.
        ASSERT_TRUE(f.resize(TVuskLogger::MaxFileSize + 128)); // sparse
    }
    TVuskLogger log(QFile::encodeName(path));
    log.SetEnabled(lcDataSave, 0, true);
    log.SetActive(true);
    log.WriteLine(lcDataSave, QByteArray("first"));
    const QList<QByteArray> lines = logLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[DATASAVE] first\r"));
}

TEST(VuskLogger, NeverFollowsASymlinkAndCreatesPrivateFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("victim"));
    testsupport::writeFile(target, "keep");
    const QString link = dir.filePath(QStringLiteral("Lodestamp.log"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    {
        TVuskLogger log(QFile::encodeName(link));
        // The link's target exists and is writable, so a plain open would succeed; the logger has
        // to refuse because the path itself is a link.
        EXPECT_FALSE(log.IsFileOpen());
        log.SetAllEnabled(true);
        log.SetActive(true);
        // An empty function removes the debug output. With no file open either, the next line has
        // nowhere to go and must simply be dropped.
        log.SetDebugOutput({});
        log.WriteLine(lcError, QByteArray("x"));
    }
    EXPECT_EQ(testsupport::readFile(target), QByteArray("keep"));

    const QString fresh = dir.filePath(QStringLiteral("new.log"));
    TVuskLogger log(QFile::encodeName(fresh));
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(VuskLogger, ConcurrentWritersNeverInterleave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lodestamp.log"));
    TVuskLogger log(QFile::encodeName(path));
    log.SetEnabled(lcDataRead, 0, true);
    log.SetActive(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.WriteLine(lcDataRead, QByteArray(100, char('a' + t)));
        });
    // Joining first ensures that all 4 x 200 = 800 lines are written before the file is read.
    for (auto &th : threads)
        th.join();
    const QList<QByteArray> lines = logLines(path);
    ASSERT_EQ(lines.size(), 800);
    // Each thread writes one letter 100 times, so a line that mixes letters or has another length
    // matches none of the four alternatives.
    const QRegularExpression whole(QStringLiteral("\\[DATAREAD\\] (a{100}|b{100}|c{100}|d{100})\\r$"));
    for (const QByteArray &l : lines)
        ASSERT_TRUE(whole.match(QString::fromLatin1(l)).hasMatch()) << l.constData();
}

// A text that costs a formatting is made only for a line that is written;
// the indent level moves as with a written line.
TEST(VuskLogger, LazyTextsAreMadeOnlyForWrittenLines)
{
    TVuskLogger log{QByteArray()};
    QList<QByteArray> lines;
    log.SetDebugOutput([&](const QByteArray &l) { lines << l; });
    GLogger = &log;
    // Declared after the logger and therefore destroyed before it, so GLogger does not point to a
    // dead object, even when an ASSERT leaves the test early.
    const struct TRestore {
        ~TRestore() { GLogger = nullptr; }
    } restore;
    int made = 0;
    // Counts its own calls, and the number goes into the text, so the lines show which call
    // produced them.
    const auto text = [&made] {
        ++made;
        return QStringLiteral("step %1").arg(made);
    };
    log.SetCategoryEnabled(lcDataRead, true);
    EXPECT_FALSE(LogWanted(lcDataRead)); // not active yet
    LogEnter(lcDataRead, text);
    LogWriteLine(lcDataRead, text);
    EXPECT_EQ(made, 0);
    // The level rose although no text was made; the lines written after activation are indented by
    // it.
    EXPECT_EQ(log.IndentLevel(lcDataRead), 1);

    log.SetActive(true);
    EXPECT_TRUE(LogWanted(lcDataRead));
    EXPECT_FALSE(LogWanted(lcDataSave));
    EXPECT_FALSE(LogWanted(TVuskLogger::CategoryCount));
    LogWriteLine(lcDataRead, text);
    LogLeave(lcDataRead, text);
    // DATASAVE is not enabled, so this call neither makes a text nor writes a line.
    LogLeave(lcDataSave, text);
    EXPECT_EQ(made, 2);
    ASSERT_EQ(lines.size(), 2);
    // One blank after the category plus two for the level left by the inactive LogEnter. The debug
    // output receives the line with its full CR LF ending.
    EXPECT_TRUE(lines[0].endsWith("[DATAREAD]   step 1\r\n")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("[DATAREAD]   step 2\r\n")) << lines[1].constData();

    log.SetCategoryEnabled(lcDataRead, false);
    // The earlier LogLeave already took the level from 1 to 0, and this one must leave it there
    // without making a text.
    LogLeave(lcDataRead, text); // never below 0
    EXPECT_EQ(log.IndentLevel(lcDataRead), 0);
    EXPECT_EQ(made, 2);
}
