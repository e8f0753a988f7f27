// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the folder-read corpus (see CameraJpegs.h) into a folder:
//   make_bench_corpus FOLDER [FILES]   (1,000 files unless told)
#include "CameraJpegs.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int files = argc == 3 ? std::atoi(argv[2]) : 1000;
    const QStringList written = camerajpegs::FillCorpus(QString::fromLocal8Bit(argv[1]), files);
    if (written.size() != files) {
        std::fprintf(stderr, "make_bench_corpus: the corpus could not be written\n");
        return 1;
    }
    std::printf("%d files in %s\n", files, argv[1]);
    return 0;
}
