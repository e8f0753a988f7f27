// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Version.h"

#include <QCoreApplication>
#include <QTextStream>

// Answers on the terminal and ends with code 0 without entering an event loop: the version if
// --version is among the arguments, otherwise the usage line, whatever the other arguments are.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lodestamp"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LODESTAMP_VERSION));

    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--version"))) {
        out << "Lodestamp " << LODESTAMP_VERSION << "\n";
        return 0;
    }
    out << "Usage: lodestamp [DIRECTORY or FILE1 FILE2 FILE3...] [/EDIT] [/RENAME] [/SELECTALL]\n";
    return 0;
}
