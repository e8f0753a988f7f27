// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

namespace platform {

// What a child process left behind.
struct ProcessResult {
    QByteArray standardOutput; // the bytes exactly as written
    QByteArray errorOutput;
    quint32 exitCode = 0;      // 128 + signal number when killed by a signal
    bool started = false;      // false: the program could not be started
    bool crashed = false;      // ended by a signal
    bool timedOut = false;     // killed (with its process group) at the time-out
    bool standardOutputCut = false; // more was written than the limit kept
    bool errorOutputCut = false;
    bool cancelled = false;    // killed (with its group) at the cancel flag
    bool endedAtLimit = false; // killed (with its group) when an output passed its limit (endWhenCut)
    QString error;             // why it could not start
};

// Bounds of one run. A time-out of 0 (or less) means the setting
// (processTimeout()); the child is killed with its whole process group when
// it is reached. Output beyond a limit is read and dropped, so the child
// never stalls on a full pipe; the result says that it was cut. A run (or a
// resident child's request) may instead end the child at the limit
// (endWhenCut): its answer is lost then; and it looks at a cancel flag, when
// given, several times a second: once it is set the child is killed with its
// group.
struct ProcessLimits {
    qint64 timeoutMs = 0;
    qsizetype standardOutputLimit = 256 * 1024 * 1024;
    qsizetype errorOutputLimit = 16 * 1024 * 1024;
    const std::atomic<bool> *cancel = nullptr;
    bool endWhenCut = false;
};

// The time-out of every run that does not set its own; 0 or less restores
// the default of ten minutes.
void setProcessTimeout(qint64 milliseconds);
[[nodiscard]] qint64 processTimeout();

// Runs a program directly (never through a shell) with an argument vector,
// standard input from /dev/null, in a process group of its own, and waits
// for it up to the time-out of the limits while
// draining standard output and error output at the same time, so neither pipe
// can fill up and stall the child. A program name without "/" is looked up in
// PATH. workingDir empty: the caller's. envAdditions are "NAME=value" entries
// that replace or add to the inherited environment. The child inherits no
// other file descriptor of ours. When the program ends while something it
// started still holds its outputs open, that rest of its process group is
// killed, so a run ends with its program. Safe to call from several threads
// at once.
[[nodiscard]] ProcessResult runProcess(const QByteArray &program, const QList<QByteArray> &arguments,
                                       const QByteArray &workingDir = {},
                                       const QList<QByteArray> &envAdditions = {},
                                       const ProcessLimits &limits = {});

// A child that stays between requests (a program in a "stay open" mode): its
// standard input is a pipe that takes one request after another, and a request
// is answered when each output has shown its end marker. Started without a
// shell, in a process group of its own, inheriting none of our descriptors; it
// is killed when the thread that started it ends, so it never outlives us.
// One thread uses an object at a time.
class ResidentProcess {
public:
    // What one request gave. The outputs hold what came before the markers,
    // up to the limits; markerText what stood between each marker and the end
    // of its line. When the child ended (or was killed at the deadline), the
    // result says so as runProcess does, and the object is no longer running.
    struct Answer : ProcessResult {
        bool answered = false; // both markers came
        QByteArray outputMarkerText, errorMarkerText;
    };

    ResidentProcess() = default;
    ~ResidentProcess();
    ResidentProcess(const ResidentProcess &) = delete;
    ResidentProcess &operator=(const ResidentProcess &) = delete;

    // As runProcess starts its child; false with the reason when it cannot.
    bool start(const QByteArray &program, const QList<QByteArray> &arguments, const QByteArray &workingDir,
               const QList<QByteArray> &envAdditions, QString &error);
    // False once the child has ended; an ended child is reaped with what is
    // left of its group.
    [[nodiscard]] bool isRunning();
    [[nodiscard]] qint64 processId() const { return m_pid; }

    // Writes the request and reads both outputs until each holds its marker
    // line (the marker followed by nothing but digits and closing braces up
    // to the line end; a line that holds the marker among other text is
    // output), the child ends, or the deadline (milliseconds
    // from now, 0: processTimeout()) passes, when the child is killed with its
    // group. A child that ended before it read a byte of the request leaves
    // `started` false. Output after a marker is kept for the next request.
    [[nodiscard]] Answer request(const QByteArray &input, const QByteArray &outputMarker,
                                 const QByteArray &errorMarker, const ProcessLimits &limits = {});
    // Writes the closing request, gives the child graceMs to end, then kills
    // what is left of its group and reaps it.
    void finish(const QByteArray &closingInput, qint64 graceMs);
    // Kills the child with its group and reaps it.
    void kill();

private:
    void reap(int *status);

    qint64 m_pid = -1;
    int m_pidFd = -1;
    int m_input = -1, m_output = -1, m_errorOutput = -1;
    QByteArray m_outputRest, m_errorRest; // read after the last markers
};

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
