// SPDX-License-Identifier: GPL-3.0-or-later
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
    return ProgramMain(app);
}
