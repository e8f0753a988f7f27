// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ConsoleRunner.h"
#include "foundation/VuskLogger.h"
#include "platform/Process.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

namespace {

// A logger with the "CONSOLE" category switched on, installed as GLogger for
// the test's lifetime.
class ConsoleLog {
public:
    // m_dir is declared before m_logger, so the folder exists when the log's path is built and is
    // removed only after the logger is gone. Swapping the two members would break both.
    ConsoleLog() : m_logger(QFile::encodeName(m_dir.filePath(QStringLiteral("test.log"))))
    {
        m_logger.SetDebugOutput({});
        m_logger.SetEnabled(lcConsole, 0, true);
        m_logger.SetActive(true);
        // Installed last, when the category is on and the logger is active.
        GLogger = &m_logger;
    }
    // Clears the global pointer before the members are destroyed, so nothing logs through a dead
    // logger. It sets null and not the previous logger, so two of these must not be nested.
    ~ConsoleLog() { GLogger = nullptr; }
    // Reads the file afresh at each call and returns all that was logged since construction, so
    // checks after a second run see the first run's lines too.
    [[nodiscard]] QByteArray text() const { return testsupport::readFile(m_dir.filePath(QStringLiteral("test.log"))); }

private:
    QTemporaryDir m_dir;
    TVuskLogger m_logger;
};

// Writes a shell script that can be started by its path: the first line names the interpreter, and
// the owner's execute permission lets the system start it.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    testsupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}


} // namespace

TEST(ExecConsole, ReturnsLargeOutputsComplete)
{
    QByteArray out, err;
    // Starts at a value the script does not return, so the 4 below must come from the call.
    quint32 code = 99;
    // The 102400 bytes on the error output come first and are more than a Linux pipe holds by
    // default (65536). A runner that read standard output to its end before turning to the errors
    // would hang here.
    ASSERT_TRUE(ExecConsole("/bin/sh",
                            {"-c", "yes e | head -c 102400 >&2; yes 0123456789abcdef | head -c 20971520; exit 4"},
                            out, err, code));
    EXPECT_EQ(code, 4u);
    ASSERT_EQ(out.size(), 20971520);
    // One line has 17 bytes with its line feed. 20971520 / 17 is 1233618 with 14 bytes left over,
    // so one more line is repeated and the surplus cut, just as head cuts in mid-line. Comparing
    // inside EXPECT_TRUE keeps a failure from printing 20 MB.
    EXPECT_TRUE(out == QByteArray("0123456789abcdef\n").repeated(20971520 / 17 + 1).left(20971520));
    EXPECT_TRUE(err == QByteArray("e\n").repeated(102400 / 2 + 1).left(102400));
}

TEST(ExecConsole, PassesArgumentsAsTheyAreRunsInProgramFolderAndLogs)
{
    QTemporaryDir dir;
    // The script's name holds a space. "for a" without a list walks the script's arguments, and
    // the brackets show where each one begins and ends.
    const QString script = writeScript(dir, QStringLiteral("show args"), "pwd; for a; do printf '[%s]' \"$a\"; done\n");
    ConsoleLog log;
    QByteArray out, err;
    quint32 code = 0;
    const QByteArray program = QFile::encodeName(script);
    ASSERT_TRUE(ExecConsole(program, QList<QByteArray>{"-if", "my \"file\".jpg", "$HOME;rm"}, out, err, code));
    // pwd prints the script's own folder. $HOME;rm arrives letter for letter, which shows that no
    // shell has read the arguments.
    EXPECT_EQ(out, QFile::encodeName(dir.path()) + "\n[-if][my \"file\".jpg][$HOME;rm]");

    const QByteArray text = log.text();
    // The logged command line joins the arguments with blanks. The one with a space is put in
    // quotes and its inner quotes get a backslash; $HOME;rm is logged bare.
    EXPECT_TRUE(text.contains("[CONSOLE] ExecConsole(\"" + program + "\", \"-if \"my \\\"file\\\".jpg\" $HOME;rm\")\r\n"))
        << text.constData();
    EXPECT_EQ(text.count("[CONSOLE]   OK\r\n"), 1);
    EXPECT_EQ(text.count("[CONSOLE]   End\r\n"), 1);
}

TEST(ExecConsole, StartFailureAndSignalDeathAreFailures)
{
    QTemporaryDir dir;
    ConsoleLog log;
    // Old contents that the call has to clear even when the program cannot be started.
    QByteArray out = "stale", err = "stale";
    quint32 code = 7;
    EXPECT_FALSE(ExecConsole("/nonexistent/tool", {"a"}, out, err, code));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.isEmpty());
    // The code is 0 although the call failed, so callers must go by the returned bool and not by
    // the code alone.
    EXPECT_EQ(code, 0u);
    const QByteArray text = log.text();
    EXPECT_TRUE(text.contains("[CONSOLE] ExecConsole(\"/nonexistent/tool\", \"a\")\r\n"));
    EXPECT_TRUE(text.contains("[CONSOLE]   End\r\n"));
    EXPECT_FALSE(text.contains("[CONSOLE]   OK\r\n"));

    // $$ is the shell's own process number, so the script kills itself. What it wrote before that
    // must still be delivered.
    const QString killer = writeScript(dir, QStringLiteral("killer"), "echo partial; kill -9 $$\n");
    EXPECT_FALSE(ExecConsole(QFile::encodeName(killer), {}, out, err, code));
    EXPECT_EQ(out, "partial\n");
    // A death by signal is reported as 128 plus the signal's number, as shells do: 137 for signal
    // 9.
    EXPECT_EQ(code, 128u + 9u);
    // The success line: the script's path, in a folder of random letters,
    // may hold "OK" too.
    EXPECT_FALSE(log.text().contains("[CONSOLE]   OK\r\n")) << log.text().constData();
}

// A run ends at once when its cancel flag is set, or when an output passes
// its limit and the limits say so; either is a failure that says why, and
// nothing of the program is left.
TEST(ExecConsole, EndsAtTheCancelFlagOrAnOutputLimit)
{
    const testsupport::TProcessTimeoutScope timeout(120000);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The shell records its process number, and the exec that follows replaces the shell under the
    // same number. The file therefore names yes or sleep itself, not a parent of it.
    const QByteArray record = "echo $$ > '" + QFile::encodeName(pidFile) + "'; ";
    ConsoleLog log;
    QByteArray out, err;
    quint32 code = 0;

    platform::ProcessLimits limits;
    limits.standardOutputLimit = 1024 * 1024;
    limits.errorOutputLimit = 1024 * 1024;
    // yes never ends by itself, so this setting has to end the run once the output is cut.
    limits.endWhenCut = true;
    EXPECT_FALSE(ExecConsole("/bin/sh", {"-c", record + "exec yes"}, out, err, code, {}, limits));
    // Exactly 1048576 bytes are kept, however much yes had written by the time it was ended.
    EXPECT_EQ(out.size(), 1024 * 1024);
    EXPECT_TRUE(err.contains("Error: the program wrote more than 1 MB and was ended\n")) << err.constData();
    EXPECT_FALSE(err.contains("time-out")) << err.constData();
    EXPECT_TRUE(testsupport::processGone(testsupport::readFile(pidFile).trimmed().toLongLong()));

    // Without this the thread below would find the first run's number, complete with its line
    // feed, and cancel before the second shell had written its own.
    QFile::remove(pidFile);
    // Written by the thread while ExecConsole reads it, hence atomic. limits keeps only its
    // address, so it must outlive the run.
    std::atomic<bool> cancel{false};
    limits.cancel = &cancel;
    // The flag is set once the shell has written its number whole: the file
    // exists, empty, as soon as the shell opens it.
    std::thread escape([&] {
        // At most 12000 waits of 10 ms, about two minutes. The flag is then set in any case, so a
        // shell that never writes its number cannot block the test for sleep's 1000 seconds.
        for (int i = 0; i < 12000 && !testsupport::readFile(pidFile).endsWith('\n'); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel.store(true);
    });
    EXPECT_FALSE(ExecConsole("/bin/sh", {"-c", record + "exec sleep 1000"}, out, err, code, {}, limits));
    // Joined before the first ASSERT: leaving the test with a joinable thread would terminate the
    // whole program.
    escape.join();
    EXPECT_TRUE(err.contains("Error: cancelled\n")) << err.constData();
    EXPECT_FALSE(err.contains("time-out")) << err.constData();
    ASSERT_TRUE(QFile::exists(pidFile));
    EXPECT_TRUE(testsupport::processGone(testsupport::readFile(pidFile).trimmed().toLongLong()));
    EXPECT_FALSE(log.text().contains("[CONSOLE]   OK\r\n")) << log.text().constData();
}

TEST(CreateUniqueTempFile, NamesFromPatterns)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Eight upper-case hex digits take the star's place. Without a star they go before the
    // extension, or to the end when there is none.
    const struct { const char *pattern; const char *expected; } cases[] = {
        {"et*.arg", "et[0-9A-F]{8}\\.arg"},
        {"qv_template.xmp", "qv_template[0-9A-F]{8}\\.xmp"},
        {"qvcpy", "qvcpy[0-9A-F]{8}"},
        {"et_img*.x.jpg", "et_img[0-9A-F]{8}\\.x\\.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        const QString name = CreateUniqueTempFile(folder + QString::fromLatin1(c.pattern));
        // The folder is escaped because its path may hold characters with a meaning in a pattern.
        // Anchoring makes the expression cover the whole name, so extra digits or a leftover star
        // fail.
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                        QRegularExpression::escape(folder) + QString::fromLatin1(c.expected)))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        // The name comes back with an empty file already in place, which keeps the next call from
        // choosing it again.
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_EQ(QFile(name).size(), 0);
    }

    // Only the first star is replaced. The second stays in the name, and the message shows the
    // pattern with {UniqueID} where the number would have gone.
    try {
        (void)CreateUniqueTempFile(folder + QStringLiteral("a*b*.tmp"));
        ADD_FAILURE() << "two stars must fail";
    } catch (const ETempFileError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Temporäre Datei \"%1a{UniqueID}b*.tmp\" konnte nicht erstellt werden.").arg(folder));
    }
    EXPECT_THROW((void)CreateUniqueTempFile(folder + QStringLiteral("missing/x*.tmp")), ETempFileError);
    // One file for each row of the table above.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4); // the failures created nothing
}

TEST(CreateUniqueTempFile, SkipsTakenNamesAndDefaultsToTempFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // The first number tried is the millisecond tick count: take the next
    // 3,000 names. A call made while the clock is still among them must go
    // past all of them; a later one starts beyond them anyway, so the
    // number is never below the taken ones whatever the machine's speed.
    const auto now = static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    // The names are built as the routine builds them: with a clock value of 0x0012D687 the first
    // is t0012D687.tmp. The sum is unsigned 32 bit and wraps at the top.
    const quint32 taken = 3000;
    for (quint32 i = 0; i < taken; ++i)
        testsupport::writeFile(folder + QStringLiteral("t") + QStringLiteral("%1").arg(now + i, 8, 16, QLatin1Char('0')).toUpper()
                                   + QStringLiteral(".tmp"),
                               {});
    const QString name = CreateUniqueTempFile(folder + QStringLiteral("t*.tmp"));
    bool ok = false;
    // Drops the leading t and reads the rest as hex. In the example above, the first free number
    // is 0x0012E23F, 3000 further on.
    const quint32 number = QFileInfo(name).completeBaseName().mid(1).toUInt(&ok, 16);
    ASSERT_TRUE(ok) << name.toStdString();
    EXPECT_GE(number, now + taken);

    QTemporaryDir runtime;
    // An unset variable gives a null array and one set to nothing an empty array, so the variable
    // can be put back exactly as it was.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString inTemp = CreateUniqueTempFile(QStringLiteral("LodestampParams.txt"));
    // Both this call and the one above depend on the changed variable, so they come before it is
    // restored.
    const QString logName = GetLogFileName(GetTempFolder());
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(logName, runtime.path() + QStringLiteral("/lodestamp/Lodestamp.log"));
    // No folder gives no name, not a file in the root.
    EXPECT_EQ(GetLogFileName(QString()), QString());
    EXPECT_EQ(QFileInfo(inTemp).absolutePath(), runtime.path() + QStringLiteral("/lodestamp"));
    EXPECT_TRUE(QFileInfo(inTemp).fileName().startsWith(QStringLiteral("LodestampParams")));
}

TEST(IsCodePageSafe, RoundTripsDecide)
{
    // A text is safe when it survives the way into the code page and back. 1252 has ü but no
    // Japanese characters, 1251 lacks ü, and 65001 is UTF-8, which holds everything.
    const struct { QString text; int codePage; bool safe; } cases[] = {
        {QStringLiteral("/photos/東京.jpg"), 1252, false},
        {QStringLiteral("/photos/Tokyo.jpg"), 1252, true},
        {QStringLiteral("/photos/Zürich.jpg"), 0, true},
        {QStringLiteral("/photos/Zürich.jpg"), 1251, false},
        {QStringLiteral("/photos/東京.jpg"), 65001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.codePage));
        EXPECT_EQ(IsCodePageSafe(c.text, c.codePage), c.safe);
    }
    // Whatever code page is used for command lines has to carry such names too.
    EXPECT_TRUE(IsCodePageSafe(QStringLiteral("/photos/東京.jpg"), GetCommandLineCodePage()));
}
