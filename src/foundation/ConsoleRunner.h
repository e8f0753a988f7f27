// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Process.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// Running console programs (ExifTool, GPSBabel) and temporary files.
//
// 8-bit program paths and arguments are in the command-line code page
// (GetCommandLineCodePage), which on this system is UTF-8, the file-system
// encoding; they are passed to the child byte for byte.

// Runs a program without any shell, hidden, with its own folder as working
// folder and no standard input, and waits for it up to the process time-out
// (platform::processTimeout, a setting), after which it is killed with what
// it started and its error output ends in a line saying so. Both outputs are
// drained while it runs and returned as the raw bytes written, up to the
// limits of platform::ProcessLimits (a cut error output ends in a note).
// The arguments are passed one by one, so a path with blanks or quotes stays
// one argument; the log shows them as one parameters text, each quoted by the
// Windows rules. envAdditions are "NAME=value" entries added to the child's
// environment (EXIFTOOL_HOME, for one). limits may lower the output limits,
// end the program at them (endWhenCut) or give a cancel flag. Returns False
// when the program could not be started (outputs empty, exit code 0), when it
// was killed by a signal (exit code 128 + the signal number) and when it was
// ended at the cancel flag or an output limit (a line of the error output
// says which), True otherwise. Logs its steps in the "CONSOLE" category. Safe
// to call from several threads.
bool ExecConsole(const QByteArray &programPath, const QList<QByteArray> &arguments, QByteArray &standardOutput,
                 QByteArray &errorOutput, quint32 &exitCode, const QList<QByteArray> &envAdditions = {},
                 const platform::ProcessLimits &limits = {});

// The working folder of a console program: its own folder.
[[nodiscard]] QByteArray ConsoleWorkingFolder(const QByteArray &programPath);

// The log lines of one run as ExecConsole writes them, for a run that goes
// another way (a program that stays open between requests): the heading when
// made, "End" when destroyed, and in between the notes and the verdict of
// Finish.
class TConsoleRunLog {
public:
    TConsoleRunLog(const QByteArray &programPath, const QByteArray &parametersText);
    ~TConsoleRunLog();
    TConsoleRunLog(const TConsoleRunLog &) = delete;
    TConsoleRunLog &operator=(const TConsoleRunLog &) = delete;
    // Hands the run's outputs and exit code over as ExecConsole does, the
    // notes of a cut output, a time-out, a cancel or an end at an output
    // limit added to the error output; false when it was not started
    // (everything empty), was killed by a signal or was ended by us.
    bool Finish(platform::ProcessResult &run, QByteArray &standardOutput, QByteArray &errorOutput,
                quint32 &exitCode) const;
    // One more line between the heading and the verdict.
    void Note(const QByteArray &text) const;
};

// The parameters text of an argument vector as the log shows it: each
// argument quoted by the Windows rules, joined by blanks.
[[nodiscard]] QByteArray ConsoleParametersText(const QList<QByteArray> &arguments);

// The user's private temporary folder ending in "/" (created 0700 on first
// use); empty when no private folder can be had.
[[nodiscard]] QString GetTempFolder();

// The name of the program log in the folder (the private temporary folder);
// empty without a folder.
[[nodiscard]] QString GetLogFileName(const QString &folder);

// Raised when no temporary file could be created.
class ETempFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates a new, empty file (exclusively, mode 0600) from a pattern whose
// first "*" becomes 8 upper-case hexadecimal digits, and returns its full
// name. A pattern without folder lands in GetTempFolder(); one without "*"
// gets it in front of the extension. The caller deletes the file. Raises
// ETempFileError when no name could be created. Thread-safe.
[[nodiscard]] QString CreateUniqueTempFile(const QString &pattern);
// A second name (a hard link) for an existing file, from a pattern as above;
// empty when none could be made, as on a file system without hard links.
[[nodiscard]] QString CreateUniqueLink(const QString &existing, const QString &pattern);

// The code page in which paths travel on child command lines: UTF-8 (65001)
// here, replaceable so that the temporary-copy paths of callers stay testable.
[[nodiscard]] int GetCommandLineCodePage();
void SetCommandLineCodePage(int codePage);

// True when the text converted to the code page (0: the system ANSI code
// page) and back is unchanged.
[[nodiscard]] bool IsCodePageSafe(const QString &text, int codePage);
