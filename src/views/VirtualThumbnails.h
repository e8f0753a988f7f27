// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thumbnails of the file list: the routine that draws a thumbnail from an
// image file (the EXIF thumbnail, RAW and MRW/ORF previews, THM companions,
// the smallest page of a TIFF, JPEGs decoded at a reduced scale), the
// extension lists it serves, the thumbnail record with its stream form, and
// the geometry the list draws with. Everything here works on QImage and on
// objects it makes itself, so the thumbnail workers may call it from any
// thread.

#include "foundation/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QPainter;

// Where an item's thumbnail comes from.
enum TThumbnailSource : int {
    tsCreate = 0, // CreateThumbnailBitmap
    tsIcon = 1,   // none: the item keeps its icon
    tsShell = 2,  // the desktop's thumbnail cache
};
// Alignments of CalcThumbnailRect.
enum TThumbAlignment : int { talNone = 0, talCenter = 1, talBottom = 2 };

// Lower case with a leading dot.
[[nodiscard]] const QStringList &ThumbnailSupportedExtensions();
[[nodiscard]] const QStringList &ThumbnailExcludedExtensions();
// Takes "JPG", ".jpg" or "jpg".
[[nodiscard]] bool IsThumbnailSupported(const QString &extension);
[[nodiscard]] bool IsThumbnailExcluded(const QString &extension);

// An empty path stands for an item without a file.
[[nodiscard]] int GetThumbnailSource(const QString &path, bool isFolder, bool useShellExtraction = true,
                                     bool useFoldersShellExtraction = true);

// The rectangle of an image of the size in the box (integer arithmetic);
// edges below 2 are raised to 2.
[[nodiscard]] TRect CalcThumbnailRect(int imageWidth, int imageHeight, int boxWidth, int boxHeight, int alignment,
                                      bool stretch);
// Draws the graphic into the rectangle, scaled smoothly with halfTone.
void DrawGraphicStretched(const QImage &graphic, QPainter &painter, const TRect &rect, bool halfTone);
// Makes the bitmap width x height and fills it with the colour.
void FillBitmap(QImage &bitmap, int width, int height, QRgb color);
// The orientation of a CRW (CIFF) file: 6 for a rotation of 90, 8 for 270, the
// stored degrees otherwise, -1 when none is found. Heaps nest at most a few
// levels and every record has to lie inside its heap.
[[nodiscard]] int GetCrwStreamOrientation(QIODevice &stream);

// The thumbnail of one file: its size and date and the bitmap as BMP bytes.
class TThumbInfo {
public:
    TThumbInfo();
    [[nodiscard]] static QString GetVersion() { return QStringLiteral("1.0"); }

    void Fill(const QString &fileName, const QString &secondText, const QString &firstText, double fileDate,
              int imageWidth, int imageHeight, const QByteArray *image, int tag);
    // Stores the bitmap (BMP) as the image.
    void WriteBitmap(const QImage &bitmap);
    // False without an image or when it does not decode.
    bool ReadBitmap(QImage &bitmap) const;

    QString FirstText;
    QString SecondText;
    QString FileName;
    double FileDate = 0;
    int ImageWidth = 0;
    int ImageHeight = 0;
    QString Version;
    int Tag = 0;
    QByteArray ImageStream;
};

// Draws the thumbnail of the file into bitmap (sized to the fitted rectangle
// inside maxWidth x maxHeight, on fillColor) and reports the source image's
// size. False without a bitmap and for files that give no thumbnail; a
// damaged file raises EImageError.
bool CreateThumbnailBitmap(const QString &fileName, QImage *bitmap, int maxWidth, int maxHeight, QRgb fillColor,
                           bool halfTone, bool useExifThumbnail, bool useExifOrientation, int &imageWidth,
                           int &imageHeight);

// The name of a file's thumbnail in the desktop's cache: the MD5 of its file
// URI in lowercase hex, with ".png".
[[nodiscard]] QString DesktopThumbnailName(const QString &absolutePath);
// The desktop's cached thumbnail of a file (freedesktop thumbnail cache under
// cacheRoot, or the user's cache when empty) when its Thumb::MTime matches
// the file's; a null image otherwise.
[[nodiscard]] QImage ReadDesktopThumbnail(const QString &fileName, const QString &cacheRoot = {});

struct TThumbRequest {
    QString FileName;
    bool IsFolder = false;
    int MaxWidth = 100;
    int MaxHeight = 100;
    bool HalfTone = true;
    bool UseShell = false;
    bool UseExifThumbnail = true;
    bool UseExifOrientation = true;
    QRgb BackColor = qRgb(255, 255, 255);
    QString DesktopCacheRoot;
};
// The record of one item, or none; errors are logged and give none.
[[nodiscard]] std::unique_ptr<TThumbInfo> MakeThumbInfo(const TThumbRequest &request);
