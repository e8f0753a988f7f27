// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's SVG icon at the sizes of the hicolor icon theme:
//   lodestamp_iconsizes ICON.svg OUTPUT_FOLDER NAME SIZE...
// writes OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for each size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

// Draws the SVG anew for each requested size and saves every picture as a PNG in that size's own
// folder. Sizes are checked and written one after the other, so a bad size or a failed write ends
// the run with the earlier icons already on disk. The exit code is 2 for bad arguments and 1 when
// reading or writing fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: %s ICON.svg OUTPUT_FOLDER NAME SIZE...\n", argv[0]);
        return 2;
    }
    for (const QString &sizeText : args.mid(4)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(sizeText));
            return 2;
        }
        // Setting the scaled size before read() has the vector drawing rendered at that size, not
        // a finished bitmap resized.
        QImageReader reader(args[1]);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "cannot draw %s: %s\n", qPrintable(args[1]), qPrintable(reader.errorString()));
            return 1;
        }
        // With the folder "out" and size 48 this gives out/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + args[3] + QLatin1String(".png"))) {
            std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
