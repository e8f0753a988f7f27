// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

TEST(RunProcess, DrainsBothOutputsCompletely)
{
    // Error output first and beyond a pipe's capacity: a runner that waited on
    // standard output alone would stall here.
    const ProcessResult r = runProcess("/bin/sh", {"-c",
        "yes err-line | head -c 102400 >&2; yes 0123456789abcdef | head -c 3000000; echo tail >&2"});
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0u);
    ASSERT_EQ(r.standardOutput.size(), 3000000);
    EXPECT_TRUE(r.standardOutput == QByteArray("0123456789abcdef\n").repeated(3000000 / 17 + 1).left(3000000));
    EXPECT_TRUE(r.errorOutput == QByteArray("err-line\n").repeated(102400 / 9 + 1).left(102400) + "tail\n");
}

TEST(RunProcess, LargeOutputInBurstsWithPausesArrivesInOrder)
{
    // Several megabytes in bursts with pauses far longer than the reader's
    // short spin on an empty pipe, across the buffer's growth steps.
    const ProcessResult r = runProcess("/bin/sh", {"-c",
        "i=0; while [ $i -lt 8 ]; do seq $((i*100000)) $((i*100000+99999)); sleep 0.03; i=$((i+1)); done"});
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_EQ(r.exitCode, 0u);
    QByteArray expected;
    for (int n = 0; n < 800000; ++n)
        expected += QByteArray::number(n) + '\n';
    ASSERT_EQ(r.standardOutput.size(), expected.size());
    EXPECT_TRUE(r.standardOutput == expected);
    EXPECT_TRUE(r.errorOutput.isEmpty());
}

TEST(RunProcess, ExitCodesSignalsAndStartFailures)
{
    ProcessResult r = runProcess("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_TRUE(r.standardOutput.isEmpty());
    EXPECT_TRUE(r.errorOutput.isEmpty());

    r = runProcess("/bin/sh", {"-c", "echo before; kill -9 $$"});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(r.exitCode, 128u + 9u);
    EXPECT_EQ(r.standardOutput, "before\n");

    r = runProcess("/nonexistent/program", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.standardOutput.isEmpty());
}

TEST(RunProcess, HungFloodingAndLingeringChildrenEnd)
{
    ProcessLimits limits;
    limits.timeoutMs = 300;
    struct Case {
        const char *name;
        QByteArray script;
        bool timedOut;
        QByteArray output;
    };
    const Case cases[] = {
        // Hangs, and so does what it started: the whole group goes.
        {"hung", "sleep 1000 & sleep 1000", true, ""},
        // Ends at once, but a helper it started keeps the pipe open.
        {"lingering helper", "sleep 1000 & echo done", false, "done\n"},
        // A helper in a session of its own escapes the group kill; the time-out
        // still ends the run.
        // (The child waits until the helper has left, else the group kill
        // could still reach it.)
        {"escaped helper",
         "f=$(mktemp -u); setsid sh -c \"touch $f; exec sleep 20\" & while [ ! -e $f ]; do sleep 0.01; done; rm $f",
         true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends well before the time-out unless the fault is there: the time-out
        // only matters for the cases that expect it.
        ProcessLimits caseLimits = limits;
        if (!c.timedOut)
            caseLimits.timeoutMs = 120000;
        const ProcessResult r = runProcess("/bin/sh", {"-c", c.script}, {}, {}, caseLimits);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.timedOut, c.timedOut);
        if (!c.timedOut) // a loaded machine may stop the others before they print
            EXPECT_EQ(r.standardOutput, c.output);
    }

    // A flood of error output: kept up to the limit, the rest drained and
    // dropped, and the cut is reported.
    ProcessLimits small;
    small.errorOutputLimit = 1 << 20;
    small.standardOutputLimit = 100;
    const ProcessResult flood = runProcess(
        "/bin/sh", {"-c", "head -c 67108864 /dev/zero | tr '\\000' e >&2; seq 1 1000"}, {}, {}, small);
    EXPECT_EQ(flood.exitCode, 0u);
    EXPECT_FALSE(flood.timedOut);
    EXPECT_TRUE(flood.errorOutputCut);
    EXPECT_TRUE(flood.errorOutput == QByteArray(1 << 20, 'e'));
    EXPECT_TRUE(flood.standardOutputCut);
    EXPECT_EQ(flood.standardOutput.size(), 100);

    const qint64 before = processTimeout();
    setProcessTimeout(0); // 0 is the default, never "no time-out"
    EXPECT_EQ(processTimeout(), 10 * 60 * 1000);
    setProcessTimeout(before);
}

TEST(RunProcess, ArgumentsEnvironmentAndFolderArriveVerbatim)
{
    QTemporaryDir dir;
    const QList<QByteArray> hostile = {"a b", "\"q\"", "-if", "$(touch pwned)", "*", "", "ä;|&"};
    QList<QByteArray> args = {"-c", "pwd; echo \"$LODESTAMP_T\"; for a; do printf '[%s]' \"$a\"; done", "sh"};
    args += hostile;
    const ProcessResult r = runProcess("sh", args, QFile::encodeName(dir.path()), {"LODESTAMP_T=x=y"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.standardOutput,
              QFile::encodeName(dir.path()) + "\nx=y\n[a b][\"q\"][-if][$(touch pwned)][*][][ä;|&]");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

TEST(RunProcess, ChildInheritsNoOtherDescriptor)
{
    const int leaked = ::fcntl(STDIN_FILENO, F_DUPFD, 200); // no close-on-exec
    ASSERT_GE(leaked, 200);
    const ProcessResult r = runProcess("/bin/ls", {"/proc/self/fd"});
    ::close(leaked);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.standardOutput.split('\n').contains(QByteArray::number(leaked))) << r.standardOutput.constData();
}

TEST(WindowsCommandLine, SplitsByRuntimeQuotingRules)
{
    const struct { const char *line; QList<QByteArray> args; } cases[] = {
        {"", {}},
        {"  a \t b  ", {"a", "b"}},
        {"\"C:\\My Files\\x.jpg\" -n", {"C:\\My Files\\x.jpg", "-n"}},
        {"a\\\\b \"c\\\\\" d", {"a\\\\b", "c\\", "d"}},
        {"\\\"x\\\\\\\"y", {"\"x\\\"y"}},
        {"\"\" x", {"", "x"}},
        {"\"a\"\"b\" c", {"a\"b", "c"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitWindowsCommandLine(c.line), c.args);
    }
    for (const QByteArray &arg : {QByteArray("plain"), QByteArray(""), QByteArray("a b\\"), QByteArray("q\"\\\"x"),
                                  QByteArray("tab\there\\\\")}) {
        SCOPED_TRACE(arg.constData());
        EXPECT_EQ(splitWindowsCommandLine(quoteWindowsArgument(arg) + " next"), (QList<QByteArray>{arg, "next"}));
    }
}
