// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CrashReport.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/ProgramMain.h"
#include "platform/TempFolder.h"
#include "platform/Version.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--version") {
            QTextStream(stdout) << "Lodestamp " << LODESTAMP_VERSION << "\n";
            return 0;
        }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lodestamp"));
    QApplication::setApplicationVersion(QStringLiteral(LODESTAMP_VERSION));
    // Started by a crash to show its report.
    if (argc > 1 && QByteArray(argv[1]) == CrashReportOption)
        return CrashReportMain(app, QApplication::arguments().mid(2));
    return ProgramMain(app);
}
