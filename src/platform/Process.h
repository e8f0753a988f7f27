// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// What a child process left behind.
struct ProcessResult {
    QByteArray standardOutput; // the bytes exactly as written
    QByteArray errorOutput;
    quint32 exitCode = 0;      // 128 + signal number when killed by a signal
    bool started = false;      // false: the program could not be started
    bool crashed = false;      // ended by a signal
    QString error;             // why it could not start
};

// Runs a program directly (never through a shell) with an argument vector,
// standard input from /dev/null, and waits for it without time-out while
// draining standard output and error output at the same time, so neither pipe
// can fill up and stall the child. A program name without "/" is looked up in
// PATH. workingDir empty: the caller's. envAdditions are "NAME=value" entries
// that replace or add to the inherited environment. The child inherits no
// other file descriptor of ours. Safe to call from several threads at once.
[[nodiscard]] ProcessResult runProcess(const QByteArray &program, const QList<QByteArray> &arguments,
                                       const QByteArray &workingDir = {},
                                       const QList<QByteArray> &envAdditions = {});

// Splits a Windows command-line text into arguments by the rules of the
// Microsoft C runtime: blanks and tabs separate arguments outside double
// quotes; 2n backslashes before a quote give n backslashes and the quote opens
// or closes quoting; 2n+1 backslashes before a quote give n backslashes and a
// literal quote; other backslashes are literal; inside quotes a doubled quote
// is one literal quote; "" alone is an empty argument.
[[nodiscard]] QList<QByteArray> splitWindowsCommandLine(const QByteArray &commandLine);

// The inverse: quotes one argument so that splitWindowsCommandLine gives it back.
[[nodiscard]] QByteArray quoteWindowsArgument(const QByteArray &argument);

} // namespace platform
