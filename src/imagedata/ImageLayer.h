// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The off-screen image object behind the image routines: one picture (8-bit
// RGB) plus the parameters that steer loading and saving. JPEG is decoded
// through libjpeg (scaled decoding; a file is read a piece at a time) and
// saved or turned losslessly through TurboJPEG, RAW files through LibRaw, JPEG 2000 through OpenJPEG, everything else through Qt's
// image plugins. Every decoder checks the picture's size against
// MaxImagePixels before it allocates, and a damaged file raises EImageError
// instead of leaving a half-decoded picture. Not shared between threads; each
// thread makes its own.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

#include <stdexcept>

class EImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pictures above this many pixels are refused before decoding (about 16k x
// 16k), so a small file that claims a huge size cannot exhaust the memory.
constexpr qint64 MaxImagePixels = 268'435'456;

// Lossless JPEG transforms, named by their clockwise effect.
enum class TJpegTransform { Rotate90Clockwise, Rotate90CounterClockwise };

class TImageLayer {
public:
    // Steers the next load and save; ResetParams returns them to these values.
    struct TParams {
        int ExifOrientation = 0;       // of the loaded picture; 0 = none found
        int JpegQuality = 80;          // for SaveToFileJpeg
        bool RawHalfSize = false;      // LibRaw decodes at half size
        bool RawGetExifThumbnail = false; // a RAW load takes the embedded thumbnail
        // When above 0, a JPEG may be decoded at a reduced scale as long as the
        // picture still covers the box a later fit into MaxSize x MaxSize needs.
        int DecodeMaxSize = 0;
        // The fast integer DCT: for thumbnails and previews, where speed
        // matters more than the last bit of accuracy.
        bool FastDct = false;
        // A JPEG is decoded into 32-bit pixels (QImage::Format_RGB32), the
        // format the screen paints and Qt scales smoothly without converting
        // it first; else into QImage::Format_RGB888, as every other load.
        bool ScreenFormat = false;
        // APPn segments of a loaded JPEG, written again by SaveToFileJpeg.
        QList<QByteArray> JpegMarkers;
    };
    TParams Params;

    void ResetParams() { Params = TParams(); }
    void Clear();
    [[nodiscard]] bool IsEmpty() const { return FImage.isNull(); }
    [[nodiscard]] int Width() const { return FImage.width(); }
    [[nodiscard]] int Height() const { return FImage.height(); }
    // The size the picture has in the file, before any scaled decoding.
    [[nodiscard]] QSize StoredSize() const { return FStoredSize; }
    [[nodiscard]] const QImage &Image() const { return FImage; }
    void SetImage(const QImage &image);

    // True when LoadFromFile has a reader for files of the extension (".nef"
    // or "nef", any case).
    [[nodiscard]] static bool HasReaderFor(const QString &extension);
    // Loads by the file's extension (RAW extensions through LibRaw).
    void LoadFromFile(const QString &fileName);
    // Loads by the file's content, whatever its extension says.
    void LoadFromFileAuto(const QString &fileName);
    // Loads encoded bytes by their content.
    void LoadFromBuffer(const QByteArray &data);
    // LibRaw's embedded preview of a RAW file (the largest one it knows).
    void LoadRawPreview(const QString &fileName);

    // Bicubic resampling to the given size.
    void Resample(int width, int height);
    // Turns the picture counter-clockwise by 90, 180 or 270 degrees.
    void Rotate(int counterClockwiseDegrees);
    // Adds a border of the given width on every side in the colour.
    void EnlargeCanvas(int border, QRgb background);
    // Encodes as JPEG with Params.JpegQuality and Params.JpegMarkers and
    // replaces the file safely (temporary file and rename).
    void SaveToFileJpeg(const QString &fileName) const;
    [[nodiscard]] QByteArray EncodeJpeg() const;

    // Lossless transform of a JPEG file: every marker kept, the EXIF
    // orientation of the copy set to 1. False, with nothing written, when the
    // sizes are not whole JPEG blocks (such a turn cannot be lossless); other
    // failures raise EImageError.
    static bool JpegLosslessTransform(const QString &source, const QString &target, TJpegTransform transform);
    // Number of values of a tag in the first IFD of a TIFF file; -1 when the
    // file is no TIFF or holds no such tag.
    [[nodiscard]] static int ReadTiffTagCount(const QString &fileName, quint16 tag);
    // The EXIF orientation inside a JPEG's APP1 segment; 0 without one.
    [[nodiscard]] static int JpegExifOrientation(const QByteArray &jpeg);

private:
    void DecodeJpeg(const QByteArray &data);
    void DecodeJpegFile(const QString &fileName);
    // False when the quick decoding at 1/8 scale (dcOnly) gave up on the
    // file: it is then decoded again with a fresh decoder and dcOnly false.
    bool DecodeJpegWith(class TJpegDecoder &decoder, const QByteArray &head, bool dcOnly);
    void DecodeJpeg2000(const QByteArray &data);
    void DecodeRaw(const QString &fileName);
    void DecodeWithQt(const QByteArray &data, const QByteArray &format);

    QImage FImage;
    QSize FStoredSize;
};
