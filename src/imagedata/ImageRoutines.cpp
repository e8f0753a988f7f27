// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageRoutines.h"

#include "foundation/Geometry.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>

namespace {

// The platform turns counter-clockwise: orientation 6 needs 270 degrees.
void RotateByOrientation(TImageLayer &image, int orientation)
{
    switch (orientation) {
    case 3: image.Rotate(180); break;
    case 6: image.Rotate(270); break;
    case 8: image.Rotate(90); break;
    default: break;
    }
}

// Turns only a picture that still lies on its side. A picture of 4000x3000 with orientation 6
// becomes 3000x4000; one that is already 3000x4000 keeps its place although its orientation still
// says 6, so a picture the loader has turned upright is not turned twice.
void RotateWideByOrientation(TImageLayer &image)
{
    const int orientation = image.Params.ExifOrientation;
    if (image.Width() > image.Height() && (orientation == 6 || orientation == 8))
        RotateByOrientation(image, orientation);
}

void LoadEmbeddedThumbnail(TImageLayer &image, const QString &fileName)
{
    // LoadImageRawAware also comes here after LoadRawPreview has thrown, so whatever that attempt
    // left in the image is dropped before the thumbnail is read.
    image.Clear();
    image.LoadRawPreview(fileName);
    RotateByOrientation(image, TVuskImageDataIO::ReadImageOrientation(fileName));
}

} // namespace

bool IsRawWithEmbeddedPreview(const QString &fileName)
{
    // Built once, on the first call. CRW is left out on purpose of the test: LoadImageRawAware
    // asks for "crw" by name where it matters, because its orientation is read in another way.
    static const QStringList extensions = {"dng", "cr2", "raf", "orf", "nef"};
    return extensions.contains(QFileInfo(fileName).suffix().toLower());
}

// The suffix decides first: MRW, ORF, RWL and PEF files are finished in their own branches,
// whatever rawMode says. For the rest rawMode picks the preview, the thumbnail or the decoded
// data, and a file that fits none of these branches, such as a JPEG in mode 3, reaches the plain
// load at the end.
void LoadImageRawAware(TImageLayer &image, const QString &fileName, int rawMode)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == "mrw") {
        QBuffer preview;
        preview.open(QIODevice::ReadWrite);
        // A preview that cannot be read raises nothing here and leaves the image as the caller
        // passed it, so a caller that needs a picture has to test IsEmpty afterwards, as
        // EncodeResizedJpegs does. The ORF branch behaves the same way.
        if (TVuskImageDataIO::ReadMrwPreview(preview, fileName))
            image.LoadFromBuffer(preview.data());
        return;
    }
    if (ext == "orf") {
        QBuffer preview;
        preview.open(QIODevice::ReadWrite);
        int orientation = 0;
        if (TVuskImageDataIO::ReadOrfPreview(preview, fileName, orientation)) {
            image.LoadFromBuffer(preview.data());
            RotateByOrientation(image, orientation);
        }
        return;
    }
    if (ext == "rwl" || ext == "pef") {
        image.Params.RawHalfSize = true;
        image.LoadFromFile(fileName);
        if (image.Width() > image.Height() && (image.Params.ExifOrientation == 6 || image.Params.ExifOrientation == 8)) {
            RotateByOrientation(image, image.Params.ExifOrientation);
            // The turn is done, so the orientation must say upright. With 6 left in place
            // GetImageOrientationByLoad would report a turn that is no longer needed.
            image.Params.ExifOrientation = 1;
        }
        return;
    }
    const bool previewType = IsRawWithEmbeddedPreview(fileName) || ext == "crw";
    if (rawMode == RawModeEmbeddedPreview && IsRawWithEmbeddedPreview(fileName)) {
        // The container's own image rather than decoded RAW data. A DNG keeps
        // its preview in a second sub-IFD; without one only the thumbnail is left.
        if (ext == "dng" && TImageLayer::ReadTiffTagCount(fileName, 330) < 2) {
            LoadEmbeddedThumbnail(image, fileName);
            return;
        }
        image.ResetParams();
        // Only EImageError leads to the thumbnail; any other exception goes on to the caller.
        try {
            image.LoadRawPreview(fileName);
        } catch (const EImageError &) {
            LoadEmbeddedThumbnail(image, fileName);
            return;
        }
        if (ext != "cr2") // a CR2 preview is stored upright already
            RotateByOrientation(image, TVuskImageDataIO::ReadImageOrientation(fileName));
        return;
    }
    if (rawMode == RawModeEmbeddedPreview && ext == "crw") {
        image.LoadFromFile(fileName);
        // Quarter turns come as orientation values (6, 8), a half turn as
        // its degrees.
        const int orientation = TVuskImageDataIO::GetCrwOrientation(fileName);
        // RotateByOrientation knows the half turn only as 3. A bare 180 would fall into its
        // default case and leave the picture upside down.
        RotateByOrientation(image, orientation == 180 ? 3 : orientation);
        return;
    }
    if (rawMode == RawModeExifThumbnail && previewType) {
        LoadEmbeddedThumbnail(image, fileName);
        return;
    }
    // Assigned in both directions, so an image object used before for a half-size load does not
    // keep that setting.
    image.Params.RawHalfSize = rawMode == RawModeHalfSize;
    image.LoadFromFile(fileName);
}

// The size is that of the picture LoadImageRawAware yields, after its turns; for a RAW file read
// by its preview it is the preview's size. Each call costs a whole load.
void GetImageDimensions(const QString &fileName, int &width, int &height)
{
    TImageLayer image;
    LoadImageRawAware(image, fileName, RawModeEmbeddedPreview);
    width = image.Width();
    height = image.Height();
}

int GetImageLongerSide(const QString &fileName)
{
    int width = 0, height = 0;
    GetImageDimensions(fileName, width, height);
    return std::max(width, height);
}

// Each copy is made from its own duplicate of the loaded picture, so the border and parameters of
// one do not reach the next. When an exception ends the loop, the copies before it already hold
// their results.
void EncodeResizedJpegs(const QString &source, std::vector<TResizedJpeg> &copies)
{
    if (copies.empty())
        return;
    TImageLayer loaded;
    // A JPEG may be decoded at a reduced scale that still covers the largest box.
    int largest = 1;
    for (const TResizedJpeg &copy : copies)
        largest = std::max(largest, copy.MaxSize);
    loaded.Params.DecodeMaxSize = largest;
    LoadImageRawAware(loaded, source, RawModeEmbeddedPreview);
    if (loaded.IsEmpty())
        throw EImageError(QStringLiteral("No picture in \"%1\".").arg(source).toStdString());
    // The box comes from the stored size, so scaled decoding changes nothing.
    const bool scaled = loaded.StoredSize().isValid() && loaded.StoredSize() != loaded.Image().size();
    const int width = scaled ? loaded.StoredSize().width() : loaded.Width();
    const int height = scaled ? loaded.StoredSize().height() : loaded.Height();
    for (TResizedJpeg &copy : copies) {
        TImageLayer image = loaded;
        TRect fitted;
        // Each side of the box is held to the picture's own size, so nothing is enlarged: MaxSize
        // 1200 on an 800x600 picture gives a box of 800x600.
        ScaleRectToFit(TRect{0, 0, std::min(copy.MaxSize, width), std::min(copy.MaxSize, height)},
                       TRect{0, 0, width, height}, fitted);
        // A very narrow picture can come down to a side of 0 in a small box; it is held at one
        // pixel.
        image.Resample(std::max(RectWidth(fitted), 1), std::max(RectHeight(fitted), 1));
        // The turn reads Params.ExifOrientation, so it has to come before ResetParams; the JPEG
        // quality is a parameter too and is therefore set after it.
        RotateWideByOrientation(image);
        if (copy.BorderWidth > 0)
            image.EnlargeCanvas(copy.BorderWidth, copy.BackgroundColor);
        // Reset drops what came with the source (its EXIF, IPTC and markers).
        image.ResetParams();
        image.Params.JpegQuality = copy.JpegQuality;
        copy.Bytes = image.EncodeJpeg();
        copy.Width = image.Width();
        copy.Height = image.Height();
    }
}

QByteArray EncodeResizedJpeg(const QString &source, int maxSize, QRgb backgroundColor, int borderWidth, int &newWidth,
                             int &newHeight, int jpegQuality)
{
    std::vector<TResizedJpeg> copies{{maxSize, backgroundColor, borderWidth, jpegQuality}};
    EncodeResizedJpegs(source, copies);
    newWidth = copies[0].Width;
    newHeight = copies[0].Height;
    return copies[0].Bytes;
}

// newWidth and newHeight are set only once the file is written; after an exception they hold what
// the caller had in them.
void SaveResizedJpeg(const QString &source, const QString &target, int maxSize, QRgb backgroundColor, int borderWidth,
                     int &newWidth, int &newHeight, int jpegQuality)
{
    int width = 0, height = 0;
    const QByteArray encoded = EncodeResizedJpeg(source, maxSize, backgroundColor, borderWidth, width, height, jpegQuality);
    if (const platform::Status written = platform::writeFileSafely(target, encoded); !written)
        throw EImageError(written.error().toStdString());
    newWidth = width;
    newHeight = height;
}

// A maxSize of 0 or less means the full size, which goes around EncodeResizedJpegs: no box, no
// border and no ResetParams.
void SaveImageAsJpeg(const QString &source, const QString &target, int maxSize, int jpegQuality)
{
    if (maxSize > 0) {
        int width = 0, height = 0;
        SaveResizedJpeg(source, target, maxSize, 0, 0, width, height, jpegQuality);
        return;
    }
    TImageLayer image;
    LoadImageRawAware(image, source, RawModeEmbeddedPreview);
    // Set after loading, because the loader may call ResetParams on its way.
    image.Params.JpegQuality = jpegQuality;
    image.SaveToFileJpeg(target);
}

// This is the orientation after the loader's own turns, not the bare tag of the file: a wide PEF
// with 6 has been turned and reports 1.
int GetImageOrientationByLoad(const QString &fileName)
{
    try {
        TImageLayer image;
        LoadImageRawAware(image, fileName, RawModeEmbeddedPreview);
        return image.Params.ExifOrientation;
    } catch (const std::exception &) {
        return 0;
    }
}

int RotateJpegByOrientation(const QString &source, const QString &target)
{
    const int orientation = GetImageOrientationByLoad(source);
    if (orientation != 6 && orientation != 8)
        return 0;
    // Orientation 6 needs a quarter turn clockwise, the same turn RotateByOrientation writes as
    // 270 degrees counter-clockwise.
    const TJpegTransform transform =
        orientation == 6 ? TJpegTransform::Rotate90Clockwise : TJpegTransform::Rotate90CounterClockwise;
    return TImageLayer::JpegLosslessTransform(source, target, transform) ? 1 : 0;
}
