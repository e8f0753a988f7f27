// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImagePreview.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

void ShowImagePreview(QLabel *label, const QString &fileName)
{
    label->clear();
    if (fileName.isEmpty())
        return;
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const QSize box = label->minimumSize().isEmpty() ? QSize(200, 150) : label->minimumSize();
    // Decode at the preview size where the format allows: a camera picture is
    // far larger than the box.
    if (full.isValid())
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
