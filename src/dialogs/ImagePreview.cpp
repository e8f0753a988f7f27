// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImagePreview.h"

#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

void ShowImagePreview(QLabel *label, const QString &fileName)
{
    label->clear();
    if (fileName.isEmpty())
        return;
    const QSize box = label->minimumSize().isEmpty() ? QSize(200, 150) : label->minimumSize();
    // The preview pane's own reading: turned by the file's orientation, a RAW
    // file through its embedded preview, decoded no larger than the box needs.
    TViewLoadRequest request;
    request.FileName = fileName;
    request.Mode = rlmEmbeddedPreview;
    request.CoverSize = std::max(box.width(), box.height());
    const QImage image = LoadViewImage(request).Image;
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
