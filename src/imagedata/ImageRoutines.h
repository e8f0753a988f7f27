// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loading images for processing (not for display): the RAW-aware loader that
// knows which RAW formats carry usable embedded previews and turns the picture
// upright, image sizes, resized JPEG copies and lossless upright turns of
// JPEGs. Every routine but the loader makes its own TImageLayer, so any thread
// may call them. Failures reach the caller as EImageError unless a routine
// says otherwise.

#include "imagedata/ImageLayer.h"

#include <QRgb>
#include <QByteArray>
#include <QString>

#include <vector>

// RAW modes of LoadImageRawAware.
constexpr int RawModeHalfSize = 2;       // decode RAW data at half size
constexpr int RawModeEmbeddedPreview = 3; // the mode of every caller
constexpr int RawModeExifThumbnail = 4;  // the RAW file's embedded EXIF thumbnail

void LoadImageRawAware(TImageLayer &image, const QString &fileName, int rawMode);
[[nodiscard]] bool IsRawWithEmbeddedPreview(const QString &fileName);
void GetImageDimensions(const QString &fileName, int &width, int &height);
[[nodiscard]] int GetImageLongerSide(const QString &fileName);
void SaveResizedJpeg(const QString &source, const QString &target, int maxSize, QRgb backgroundColor, int borderWidth,
                     int &newWidth, int &newHeight, int jpegQuality);
// The bytes SaveResizedJpeg writes, for callers that keep them or write them
// to scratch files of their own.
[[nodiscard]] QByteArray EncodeResizedJpeg(const QString &source, int maxSize, QRgb backgroundColor, int borderWidth,
                                           int &newWidth, int &newHeight, int jpegQuality);
// One resized copy: what EncodeResizedJpeg takes and gives.
struct TResizedJpeg {
    TResizedJpeg() = default;
    TResizedJpeg(int maxSize, QRgb backgroundColor, int borderWidth, int jpegQuality)
        : MaxSize(maxSize), BackgroundColor(backgroundColor), BorderWidth(borderWidth), JpegQuality(jpegQuality)
    {
    }
    int MaxSize = 0;
    QRgb BackgroundColor = 0;
    int BorderWidth = 0;
    int JpegQuality = 80;
    QByteArray Bytes;
    int Width = 0;
    int Height = 0;
};
// Several resized copies of one picture from a single load, decoded at the
// scale the largest of them needs.
void EncodeResizedJpegs(const QString &source, std::vector<TResizedJpeg> &copies);
void SaveImageAsJpeg(const QString &source, const QString &target, int maxSize, int jpegQuality);
// The EXIF orientation after a RAW-mode-3 load; 0 on any failure.
[[nodiscard]] int GetImageOrientationByLoad(const QString &fileName);
// For orientation 6 or 8 an upright lossless copy (EXIF orientation 1, every
// other marker kept) is written to the target and 1 returned; for any other
// orientation, and when the sizes are not whole JPEG blocks, nothing is
// written and the result is 0.
int RotateJpegByOrientation(const QString &source, const QString &target);
