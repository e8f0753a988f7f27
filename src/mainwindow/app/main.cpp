// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CrashReport.h"
#include "mainwindow/PluginsWarmUp.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/ProgramMain.h"
#include "mainwindow/StartupRules.h"
#include "platform/TempFolder.h"
#include "platform/Version.h"
#include "settings/StartupOptions.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <optional>

int main(int argc, char *argv[])
{
    // Help, version and unknown options are answered on the terminal, before
    // (and without) a display.
    QList<QByteArray> words;
    for (int i = 1; i < argc; ++i)
        words << QByteArray(argv[i]);
    if (words.value(0) != CrashReportOption) {
        const TCommandLineCheck check = CheckCommandLine(words);
        const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "lodestamp").section(QLatin1Char('/'), -1);
        switch (check.Request) {
        case TCommandLineRequest::Help:
            QTextStream(stdout) << TStartupOptions::GetCommandLineHelp(program);
            return 0;
        case TCommandLineRequest::Version:
            QTextStream(stdout) << "Lodestamp " << LODESTAMP_VERSION << "\n";
            return 0;
        case TCommandLineRequest::UnknownOption:
            // The window's own message for words it cannot take follows.
            QTextStream(stderr) << program << ": unknown option '" << QString::fromLocal8Bit(check.Word) << "'\n"
                                << UnknownParametersText(TStartupOptions(words)).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                << "\nTry '" << program << " --help' for more information.\n";
            return 2;
        case TCommandLineRequest::Run:
            break;
        }
    }
    // The words after the program's name are file names and the program's
    // switches, never Qt's options: a file named "-platform" or "-style" in
    // the selection must not choose what Qt loads. Qt sees the name alone.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // While Qt starts, the single-instance lock is taken, the plugins the
    // window's icons need are loaded and fontconfig is set up. This thread is
    // Qt's main thread before those start: Qt takes the first thread that asks
    // for its thread data for its main thread, and the lock's files are Qt
    // objects.
    (void)QThread::currentThread();
    std::optional<TInstanceLockAhead> lockAhead;
    std::optional<TStartWarmUps> warmUps;
    if (words.value(0) != CrashReportOption) {
        lockAhead.emplace(&platform::privateTempFolder);
        warmUps.emplace();
    }
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Lodestamp"));
    QApplication::setApplicationVersion(QStringLiteral(LODESTAMP_VERSION));
    // While the window is built: the session bus, Qt's image reader's
    // plugins, the system's file types and the panes' first icons.
    std::optional<TApplicationWarmUps> started;
    if (warmUps)
        started.emplace();
    // Started by a crash to show its report.
    if (argc > 1 && QByteArray(argv[1]) == CrashReportOption)
        return CrashReportMain(app, arguments.mid(1));
    return ProgramMain(app, arguments, *lockAhead, *warmUps);
}
