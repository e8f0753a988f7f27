// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's crash report: a fatal signal (a bad memory access, an
// arithmetic fault, an illegal instruction, an abort) writes a report into
// the log and to standard error, then the program ends by that signal. The
// report holds its title in the user's language, the signal, the program's
// version and a backtrace; it names no user, owner, computer or compiler,
// attaches no file (the settings stay private) and is sent nowhere.

#include <QString>

// Installs the handler for the fatal signals; the report is appended to
// logFile. Can be called again with another file.
void InstallCrashHandler(const QString &logFile);
// The report's title (UI text 327, "An error occurred in the application.")
// in the current language; the handler keeps a copy of its own.
void SetCrashReportTitle(const QString &title);
