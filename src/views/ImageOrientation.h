// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turning pictures by their EXIF orientation, and the integer values the
// preview and the thumbnails read from a native tag list.

#include <QImage>

class TVuskImageDataList;

// Every EXIF orientation 1..8, as JPEG and TIFF readers apply it.
[[nodiscard]] QImage OrientedImage(const QImage &image, int orientation);
// Only the turns: 3 half a turn, 6 a quarter clockwise, 8 a quarter
// counter-clockwise; other values leave the picture.
[[nodiscard]] QImage TurnedImage(const QImage &image, int orientation);
// Only the quarter turns 6 and 8 (RAW pictures and THM companions).
[[nodiscard]] QImage QuarterTurnedImage(const QImage &image, int orientation);
// The integer value of the tag in the list; 0 when absent, empty or not a number.
[[nodiscard]] int TagInteger(const TVuskImageDataList *list, int tag);
