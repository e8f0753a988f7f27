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
