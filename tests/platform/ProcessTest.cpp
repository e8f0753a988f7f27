// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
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

namespace {

// A child that answers each line "go N" on both outputs: a line that holds the
// marker among other text, then its marker lines.
const QByteArray Answerer = "while IFS= read -r line; do n=${line#go }\n"
                            "printf 'x {done%s} y\\n{done%s}\\n' $n $n\n"
                            "printf 'warn %s\\n{stat%s 7}\\n' $n $n >&2\n"
                            "[ $n = 2 ] && echo late\n"
                            "done\n";


} // namespace

TEST(ResidentProcess, RequestsEndAtTheirMarkersAndLaterOutputWaits)
{
    ResidentProcess child;
    QString error;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", Answerer}, {}, {}, error)) << error.toStdString();
    for (const int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const QByteArray number = QByteArray::number(n);
        const ResidentProcess::Answer a =
            child.request("go " + number + '\n', "{done" + number + '}', "{stat" + number + ' ');
        ASSERT_TRUE(a.answered);
        // What came after the marker of request 2 opens the output of request 3.
        EXPECT_EQ(a.standardOutput, QByteArray(n == 3 ? "late\n" : "") + "x {done" + number + "} y\n");
        EXPECT_EQ(a.errorOutput, "warn " + number + '\n');
        EXPECT_EQ(a.errorMarkerText, "7}");
        EXPECT_TRUE(child.isRunning());
    }

    // Past the limit the output is dropped, and the marker still ends it.
    ProcessLimits limits;
    limits.errorOutputLimit = 1000;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "read -r l; head -c 3000000 /dev/zero | tr '\\000' e >&2; "
                                              "echo '{stat9 0}' >&2; echo '{done9}'; sleep 1000"},
                            {}, {}, error));
    const ResidentProcess::Answer flood = child.request("go\n", "{done9}", "{stat9 ", limits);
    EXPECT_TRUE(flood.answered);
    EXPECT_TRUE(flood.errorOutputCut);
    EXPECT_TRUE(flood.errorOutput == QByteArray(1000, 'e'));
}

TEST(ResidentProcess, EndedHungAndVanishedChildren)
{
    ProcessLimits limits;
    limits.timeoutMs = 300;
    struct Case {
        const char *name;
        QByteArray script;
        bool waitForExit; // the child is gone before the request
        bool started, timedOut, crashed;
        quint32 exitCode;
        QByteArray output;
    };
    const Case cases[] = {
        {"ends mid-request", "read -r l; echo partial; exit 3", false, true, false, false, 3, "partial\n"},
        // Its helper goes with it: the pid is the first line of the error output.
        {"hangs", "read -r l; sleep 1000 & echo $! >&2; echo half; wait", false, true, true, true, 137, "half\n"},
        // Nothing of the request reached it, and writing to it raises no signal.
        {"gone before", "exit 4", true, false, false, false, 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResidentProcess child;
        QString error;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}, {}, {}, error));
        if (c.waitForExit) {
            siginfo_t info {};
            ASSERT_EQ(::waitid(P_PID, id_t(child.processId()), &info, WEXITED | WNOWAIT), 0);
        }
        // Ends well before the time-out unless the fault is there.
        ProcessLimits caseLimits = limits;
        if (!c.timedOut)
            caseLimits.timeoutMs = 120000;
        const ResidentProcess::Answer a = child.request("go\n", "{done}", "{stat ", caseLimits);
        EXPECT_FALSE(a.answered);
        EXPECT_EQ(a.started, c.started);
        EXPECT_EQ(a.timedOut, c.timedOut);
        EXPECT_EQ(a.crashed, c.crashed);
        EXPECT_EQ(a.exitCode, c.exitCode);
        EXPECT_EQ(a.standardOutput, c.output);
        EXPECT_FALSE(child.isRunning());
        if (c.timedOut)
            EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::processGone(pid_t(a.errorOutput.trimmed().toLongLong())); }));
    }
}

TEST(ResidentProcess, DiesWithTheThreadThatStartedIt)
{
    ResidentProcess child;
    std::thread starter([&] {
        QString error;
        EXPECT_TRUE(child.start("/bin/sh", {"-c", "exec sleep 1000"}, {}, {}, error));
    });
    starter.join();
    ASSERT_GT(child.processId(), 0);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(child.processId()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGKILL);
    EXPECT_FALSE(child.isRunning());
}
