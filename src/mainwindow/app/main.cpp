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
    // The map pane's web view shares the OpenGL context, which must be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lodestamp"));
    QApplication::setApplicationVersion(QStringLiteral(LODESTAMP_VERSION));
    return ProgramMain(app);
}
