// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-process side of the preview benchmark: makes the picture the
// preview pane shows for one file, through the preview's own loader, fits it
// into a square box as the view does, and ends.
//   preview_once FILE SIZE
// Prints the size of the fitted picture; exit code 1 when nothing loaded.
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const int size = std::atoi(argv[2]);
    TViewLoadRequest request;
    request.FileName = QString::fromLocal8Bit(argv[1]);
    request.CoverSize = size;
    const TViewLoadResult result = LoadViewImage(request);
    if (result.Image.isNull())
        return 1;
    const QImage shown = result.Image.width() > size || result.Image.height() > size
                             ? result.Image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : result.Image;
    std::printf("%dx%d\n", shown.width(), shown.height());
    return 0;
}
