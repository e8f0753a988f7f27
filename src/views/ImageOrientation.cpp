// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageOrientation.h"

#include "imagedata/reader/VuskImageDataList.h"

#include <QTransform>

// Turns and mirrors pictures by an orientation number and reads whole numbers from a tag list; the
// three picture functions share the turns made here.
QImage TurnedImage(const QImage &image, int orientation)
{
    QTransform t;
    switch (orientation) {
    case 3: return image.transformed(t.rotate(180));
    case 6: return image.transformed(t.rotate(90));
    case 8: return image.transformed(t.rotate(270));
    default: return image;
    }
}

QImage QuarterTurnedImage(const QImage &image, int orientation)
{
    return orientation == 6 || orientation == 8 ? TurnedImage(image, orientation) : image;
}

QImage OrientedImage(const QImage &image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 4: return image.mirrored(false, true);
    // Turn first, then mirror: 5 sends pixel (x, y) to (y, x), swapping rows and columns; 7 does
    // so over the other diagonal.
    case 5: return TurnedImage(image, 6).mirrored(true, false);
    case 7: return TurnedImage(image, 8).mirrored(true, false);
    default: return TurnedImage(image, orientation);
    }
}

// A null list is treated like a missing tag, so callers need no check.
int TagInteger(const TVuskImageDataList *list, int tag)
{
    const TVuskImageDataItem *item = list ? list->FindItem(tag) : nullptr;
    if (!item || item->IsEmpty())
        return 0;
    const TVariant value = item->GetValue();
    return value.IsNumeric() ? int(value.AsInteger()) : 0;
}
