// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CrashReport.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/ProgramMain.h"
#include "platform/TempFolder.h"
#include "platform/Version.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Asked alone: among other words it may be the name of a selected file.
    if (argc == 2 && QByteArray(argv[1]) == "--version") {
        QTextStream(stdout) << "Lodestamp " << LODESTAMP_VERSION << "\n";
        return 0;
    }
    // The words after the program's name are file names and the program's
    // switches, never Qt's options: a file named "-platform" or "-style" in
    // the selection must not choose what Qt loads. Qt sees the name alone.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Lodestamp"));
    QApplication::setApplicationVersion(QStringLiteral(LODESTAMP_VERSION));
    // Started by a crash to show its report.
    if (argc > 1 && QByteArray(argv[1]) == CrashReportOption)
        return CrashReportMain(app, arguments.mid(1));
    return ProgramMain(app, arguments);
}
