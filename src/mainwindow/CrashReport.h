// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's crash report. A fatal signal (a bad memory access, an
// arithmetic fault, an illegal instruction, an abort) or an exception nobody
// caught writes the report into "bugreport.txt" in the private folder: the
// header fields, the stack, the last lines of the log. The fields "user name",
// "registered owner", "computer name" and "compiled with" stay empty. A few
// lines go into the log and to standard error as well. Then the program is
// started anew with the report option to show the report window, and the
// crashed one ends by its signal; a report nobody showed is shown at the next
// start. The report window offers what can be done without a mail server: save
// the report with its attachment (config.ini) as one file, or copy that to the
// clipboard. Nothing is sent anywhere.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QApplication;

inline constexpr char CrashReportFileName[] = "bugreport.txt";
// The program's option that shows the report window instead of the program:
// "--crash-report FILE [--attachment FILE] [--language CODE] [--locale FOLDER]".
inline constexpr char CrashReportOption[] = "--crash-report";

struct TCrashReportSetup {
    QString Folder;  // the private folder; the report goes there
    QString LogFile; // its last lines go into the report, the report's title into it
    QString Program; // started with the report option; empty: the next start shows the report
};

// Installs the handlers for the fatal signals and for exceptions nobody
// caught. Can be called again with another setup.
void InstallCrashHandler(const TCrashReportSetup &setup);
// Takes the texts of the current language: the log's title (UI text 327),
// and the language and catalogue folder the report window is started with;
// configFile is the report's attachment.
void SetCrashReportTexts(const QString &configFile);

// The report window's texts in the current language, in their order: UI
// texts 327 to 336, 8 and 337 to 349.
[[nodiscard]] QStringList CrashReportTexts();

// A report a crash left in the folder, renamed so that no second start shows
// it again: the new path, or empty when there is none.
[[nodiscard]] QString ClaimCrashReport(const QString &folder);

// Values of the attached settings file whose key names a password are left
// out: the report is meant to be passed on.
[[nodiscard]] QByteArray WithoutPasswords(const QByteArray &ini);
// The report and its attachment as one text, to save or paste into a mail.
[[nodiscard]] QByteArray CrashReportBundle(const QByteArray &report, const QString &attachment);

// The report process: shows the report window for the words that follow the
// report option and returns the exit code.
int CrashReportMain(QApplication &app, const QStringList &words);
