// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/VirtualThumbnails.h"

#include "foundation/Md5.h"
#include "foundation/VuskLogger.h"
#include "imagedata/ImageLayer.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/DateTime.h"
#include "platform/RegularFile.h"
#include "views/ImageOrientation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Decides by extension where a file's thumbnail comes from, and makes it. MakeThumbInfo either
// takes a ready PNG from the desktop's thumbnail cache or has CreateThumbnailBitmap read the file,
// which picks a branch by extension, turns the picture where the branch knows an orientation and
// fits it into the requested box. Both ways end as BMP bytes in a TThumbInfo. Helpers report
// failure by EImageError, false or a null image, and MakeThumbInfo turns these into a null record.
// Nothing but constant lists is kept between calls.
QStringList SplitList(const QString &text)
{
    QStringList list;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list.append(part.trimmed());
    return list;
}

// Accepts "JPG" as QFileInfo gives it as well as ".jpg", and returns ".jpg" for both. An empty
// extension becomes "." alone, which is in none of the lists.
QString DottedLower(const QString &extension)
{
    QString ext = extension.toLower();
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return ext;
}

// Files with these extensions ask the layer for the embedded thumbnail even when the request does
// not want EXIF thumbnails.
const QStringList &RawExtensions()
{
    static const QStringList list = {".cr2", ".crw", ".dng", ".nef", ".pef", ".x3f", ".kdc", ".srw",
                                     ".arw", ".bay", ".dcr", ".srf", ".nrw", ".rwl", ".rw2"};
    return list;
}

// Listed for the file list, but no reader here draws them.
const QStringList &UndrawableExtensions()
{
    static const QStringList list = {".wmf", ".emf", ".avi", ".mpeg", ".mpg", ".wmv"};
    return list;
}

// Pages of a TIFF looked at for the smallest one; a file claiming more is
// read no further.
constexpr int MaxTiffPages = 64;
// Nesting of CIFF heaps in real files is two or three levels.
constexpr int MaxCiffDepth = 8;
constexpr int MaxCiffEntries = 4096;

// A failed read and an empty file both end in EImageError, so the callers go on without a check of
// their own.
QByteArray ReadShared(const QString &fileName)
{
    platform::Result<QByteArray> bytes = platform::readRegularFile(fileName, platform::RegularFile::Empty::Refused);
    if (!bytes)
        throw EImageError(bytes.error().toStdString());
    return std::move(bytes).value();
}

// What the native reader finds in the file's bytes: the EXIF thumbnail, the
// orientation and the stored size.
struct TExifFacts {
    // Stays empty when the block is not read at all, which sends CreateThumbnailBitmap on to the
    // picture itself.
    QByteArray Thumbnail;
    int Orientation = 0;
    int Width = 0;
    int Height = 0;
};

TExifFacts ReadExifFacts(const QString &fileName)
{
    // The reader maps the file: only the header's pages are touched.
    TVuskImageDataList list;
    for (int tag : {99, 13, 4, 5})
        list.AddTag(tag);
    TVuskImageDataIO().ReadFromFile(fileName, &list, false);
    TExifFacts facts;
    if (const TVuskImageDataItem *thumb = list.FindItem(99))
        facts.Thumbnail = thumb->GetRawData();
    facts.Orientation = TagInteger(&list, 13);
    facts.Width = TagInteger(&list, 4);
    facts.Height = TagInteger(&list, 5);
    return facts;
}

// The EXIF thumbnail turned upright; null when there is none or it cannot be
// decoded (some cameras store a few bytes, or data of no picture format), so
// that the picture itself is read as for a file without one.
QImage ExifThumbnailPicture(TImageLayer &layer, const TExifFacts &facts, const QString &fileName)
{
    if (facts.Thumbnail.isEmpty())
        return {};
    try {
        // The caller's layer is used: afterwards its width and height are the thumbnail's before
        // turning, which the caller falls back on when the file states no size.
        layer.LoadFromBuffer(facts.Thumbnail);
        return OrientedImage(layer.Image(), facts.Orientation);
    } catch (const EImageError &e) {
        LogWriteLine(lcDataRead, QStringLiteral("The EXIF thumbnail of \"%1\" cannot be decoded: %2")
                                     .arg(fileName, QString::fromUtf8(e.what())));
        return {};
    }
}

QImage SmallestTiffPage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    reader.setAutoTransform(false);
    // A reader that cannot count its pages gives 0, taken as one page; a count of 200 is cut to
    // 64.
    const int pages = std::clamp(reader.imageCount(), 1, MaxTiffPages);
    int best = 0;
    QSize bestSize = reader.size();
    for (int page = 1; page < pages; ++page) {
        if (!reader.jumpToImage(page))
            break;
        const QSize size = reader.size();
        // Both sides must be smaller. Of pages 4000x3000, 1000x750 and 160x120 the last wins,
        // while 100x5000 would not replace the first. If the first page has no valid size (-1 by
        // -1), no page is smaller and the check below throws.
        if (size.isValid() && size.width() < bestSize.width() && size.height() < bestSize.height()) {
            best = page;
            bestSize = size;
        }
    }
    // Checked before any pixel is decoded, and multiplied in 64 bits because the product of two
    // int sides can overflow.
    if (!bestSize.isValid() || qint64(bestSize.width()) * bestSize.height() > MaxImagePixels)
        throw EImageError("TIFF page too large or unreadable.");
    // The loop leaves the reader on the last page it looked at, so it has to go back to the chosen
    // one.
    if (!reader.jumpToImage(best))
        throw EImageError("Cannot read the TIFF page.");
    QImage image = reader.read();
    if (image.isNull())
        throw EImageError(reader.errorString().toStdString());
    return image;
}

// Once ok is false it stays false and later reads do nothing, so a caller can chain several reads
// and test once. The bytes FF FF FF FF come back as -1; callers that need an offset or length cast
// to quint32 before widening to 64 bits, which gives 4294967295.
int ReadLe32(QIODevice &stream, qint64 position, bool &ok)
{
    uchar bytes[4];
    ok = ok && stream.seek(position) && stream.read(reinterpret_cast<char *>(bytes), 4) == 4;
    return ok ? int(quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24)
              : 0;
}

// The result lies in 0 to 65535, so a count read with it is never negative.
int ReadLe16(QIODevice &stream, qint64 position, bool &ok)
{
    uchar bytes[2];
    ok = ok && stream.seek(position) && stream.read(reinterpret_cast<char *>(bytes), 2) == 2;
    return ok ? int(quint32(bytes[0]) | quint32(bytes[1]) << 8) : 0;
}

// Decides which records ReadCiffRotation descends into; 0 is the type GetCrwStreamOrientation
// passes for the outermost heap.
bool IsCiffHeap(uint32_t type)
{
    switch (type) {
    case 0: case 0x2804: case 0x2807: case 0x3002: case 0x3003: case 0x3004: case 0x300A: case 0x300B: return true;
    default: return false;
    }
}

// Searches the record at [offset, offset + length) of the given type; heaps
// are walked entry by entry, each entry kept inside its heap.
void ReadCiffRotation(QIODevice &stream, qint64 offset, qint64 length, uint32_t type, int depth, int &result)
{
    // The result is shared by all levels of the walk, and -1 stands for not found: the first value
    // found ends the search everywhere.
    if (result != -1)
        return;
    bool ok = true;
    if (type == 0x1810) {
        // The value is the four bytes at 12, so a shorter record cannot hold it.
        if (length >= 16) {
            const int degrees = ReadLe32(stream, offset + 12, ok);
            if (ok)
                result = degrees;
        }
        return;
    }
    // Six bytes are the least a heap needs: two for the entry count and four at its end for the
    // table's position. The depth limit ends the recursion in a file whose heaps nest without end.
    if (!IsCiffHeap(type) || depth > MaxCiffDepth || length < 6)
        return;
    // The last four bytes of the heap give the table's position, counted from the heap's start.
    const qint64 table = quint32(ReadLe32(stream, offset + length - 4, ok));
    if (!ok || table > length - 6)
        return;
    const int count = ReadLe16(stream, offset + table, ok);
    // The table must end before those last four bytes. With a heap of 100 bytes and the table at
    // 60, three entries end at 92 and fit below 96; four would end at 102 and the heap is given
    // up.
    if (!ok || count > MaxCiffEntries || table + 2 + qint64(count) * 10 > length - 4)
        return;
    for (int i = 0; i < count && result == -1; ++i) {
        const qint64 entry = offset + table + 2 + qint64(i) * 10;
        const uint32_t entryType = uint32_t(ReadLe16(stream, entry, ok));
        const qint64 entryLength = quint32(ReadLe32(stream, entry + 2, ok));
        const qint64 entryOffset = quint32(ReadLe32(stream, entry + 6, ok));
        if (!ok)
            return;
        if ((entryType & 0xC000) != 0)
            continue; // the value sits in the entry itself
        // An entry's data lies before the table. With the table at 60, offset 40 and length 20
        // just fit, and length 21 is skipped. Testing the offset first keeps the difference from
        // going negative.
        if (entryOffset > table || entryLength > table - entryOffset)
            continue; // outside its heap
        // Entry offsets count from their own heap, hence the sum. The nested call has its own ok,
        // so a damaged inner heap does not stop the walk through this one.
        ReadCiffRotation(stream, offset + entryOffset, entryLength, entryType & 0x3FFF, depth + 1, result);
    }
}

} // namespace

const QStringList &ThumbnailSupportedExtensions()
{
    // The pieces are joined to one text before splitting, so every piece after the first has to
    // begin with a comma; without it two extensions would melt into one.
    static const QStringList list = SplitList(QStringLiteral(".jpg, .jpeg, .jif, .bmp, .emf, .wmf") +
                                              QStringLiteral(", .png, .pcx, .dcx, .tif, .tiff, .fax, .g3n, .g3f, .gif, .dib, .rle") +
                                              QStringLiteral(", .tga, .targa, .vda, .icb, .vst, .pix, .jp2, .j2k, .jpc, .j2c") +
                                              QStringLiteral(", .crw, .cr2, .nef, .raw, .pef, .raf, .x2f, .bay, .orf, .srf, .mrw, .dcr") +
                                              QStringLiteral(", .avi, .mpeg, .mpg, .wmv, .rwl, .thm"));
    return list;
}

const QStringList &ThumbnailExcludedExtensions()
{
    static const QStringList list = SplitList(QStringLiteral(".url, .lnk, .ico, .exe, .com, .sys, .dll, .bpl"));
    return list;
}

bool IsThumbnailSupported(const QString &extension)
{
    return ThumbnailSupportedExtensions().contains(DottedLower(extension));
}

bool IsThumbnailExcluded(const QString &extension)
{
    return ThumbnailExcludedExtensions().contains(DottedLower(extension));
}

int GetThumbnailSource(const QString &path, bool isFolder, bool useShellExtraction, bool useFoldersShellExtraction)
{
    if (path.isEmpty())
        return tsIcon;
    const QString suffix = QFileInfo(path).suffix();
    // A folder named "trip.jpg" must not be taken for a picture, so folders skip the extension
    // tests. The excluded list comes first: an .exe gets its icon even when shell extraction is
    // on.
    if (!isFolder && !suffix.isEmpty()) {
        if (IsThumbnailExcluded(suffix))
            return tsIcon;
        if (IsThumbnailSupported(suffix) || TImageLayer::HasReaderFor(suffix))
            return tsCreate;
    }
    if (useShellExtraction || (isFolder && useFoldersShellExtraction))
        return tsShell;
    return tsIcon;
}

// The image is first fitted to the box's height and, if that is too wide, to its width. 4000x3000
// in a 100x100 box would be 133 wide, so it becomes 100x75; 3000x4000 becomes 75x100 at once.
// Centred, the 100x75 one moves down by 12 to end at 87. Without stretch an image that already
// fits keeps its size.
TRect CalcThumbnailRect(int imageWidth, int imageHeight, int boxWidth, int boxHeight, int alignment, bool stretch)
{
    TRect rect;
    if (imageWidth < 1 || imageHeight < 1) {
        // No size to fit: only the alignment and the minimum apply.
    } else if (!stretch && imageWidth <= boxWidth && imageHeight <= boxHeight) {
        rect.Right = imageWidth;
        rect.Bottom = imageHeight;
    } else {
        // 64 bits, because box side times image side can exceed an int.
        const int w = int(qint64(boxHeight) * imageWidth / imageHeight);
        if (w <= boxWidth) {
            rect.Right = w;
            rect.Bottom = boxHeight;
        } else {
            rect.Right = boxWidth;
            rect.Bottom = int(qint64(boxWidth) * imageHeight / imageWidth);
        }
    }
    int dx = 0, dy = 0;
    if (alignment == talCenter) {
        dx = (boxWidth - rect.Right) / 2;
        dy = (boxHeight - rect.Bottom) / 2;
    } else if (alignment == talBottom) {
        dx = (boxWidth - rect.Right) / 2;
        dy = boxHeight - rect.Bottom;
    }
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
    // Very flat images round to nothing: 10000x50 in 100x100 gives a height of 0, raised to 2
    // here. The limit is on the right and bottom edges after the shift, not on width and height.
    rect.Right = std::max(rect.Right, 2);
    rect.Bottom = std::max(rect.Bottom, 2);
    return rect;
}

void DrawGraphicStretched(const QImage &graphic, QPainter &painter, const TRect &rect, bool halfTone)
{
    const QRect target = rect.ToQRect();
    // Pixels of the right size are copied as they are, which spares the scaling.
    if (target.size() == graphic.size()) {
        painter.drawImage(target.topLeft(), graphic);
        return;
    }
    if (target.width() <= 0 || target.height() <= 0 || graphic.isNull())
        return;
    // The ratio is ignored on purpose: the rectangle already carries the wanted proportions, and
    // keeping the picture's own could leave part of it uncovered.
    painter.drawImage(target.topLeft(), graphic.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                       halfTone ? Qt::SmoothTransformation : Qt::FastTransformation));
}

void FillBitmap(QImage &bitmap, int width, int height, QRgb color)
{
    // Replaces whatever the caller's image held. A negative side counts as 0, which gives a null
    // image.
    bitmap = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    bitmap.fill(color);
}

int GetCrwStreamOrientation(QIODevice &stream)
{
    int result = -1;
    const qint64 size = stream.size();
    // The first 26 bytes are skipped and everything after them is walked as one heap, so in a file
    // of 1000 bytes the heap is 974 long and its table position is read at 996.
    if (size < 26)
        return result;
    const qint64 keep = stream.pos();
    ReadCiffRotation(stream, 26, size - 26, 0, 0, result);
    // The caller gets its stream back at the position it had.
    stream.seek(keep);
    // The record holds degrees, the callers work with EXIF orientation numbers: 270 becomes 8 and
    // 90 becomes 6. Without a rotation record the result stays -1.
    if (result == 270)
        return 8;
    if (result == 90)
        return 6;
    return result;
}

// --- the record ----------------------------------------------------------

TThumbInfo::TThumbInfo() : Version(GetVersion()) {}

void TThumbInfo::Fill(const QString &fileName, const QString &secondText, const QString &firstText, double fileDate,
                      int imageWidth, int imageHeight, const QByteArray *image, int tag)
{
    FileName = fileName;
    SecondText = secondText;
    FirstText = firstText;
    FileDate = fileDate;
    ImageWidth = imageWidth;
    ImageHeight = imageHeight;
    Tag = tag;
    // A null image leaves the stored bytes as they are; MakeThumbInfo passes null and calls
    // WriteBitmap afterwards.
    if (image)
        ImageStream = *image;
}

void TThumbInfo::WriteBitmap(const QImage &bitmap)
{
    // The buffer writes straight into the record's byte array, so the old bytes are cleared before
    // it is opened.
    QBuffer buffer(&ImageStream);
    ImageStream.clear();
    buffer.open(QIODevice::WriteOnly);
    bitmap.save(&buffer, "BMP");
}

bool TThumbInfo::ReadBitmap(QImage &bitmap) const
{
    // Empty means that no picture was stored; bytes that do not decode as BMP also give false.
    if (ImageStream.isEmpty())
        return false;
    return bitmap.loadFromData(ImageStream, "BMP");
}

// --- making thumbnails ---------------------------------------------------

bool CreateThumbnailBitmap(const QString &fileName, QImage *bitmap, int maxWidth, int maxHeight, QRgb fillColor,
                           bool halfTone, bool useExifThumbnail, bool /*useExifOrientation*/, int &imageWidth,
                           int &imageHeight)
{
    const QString ext = DottedLower(QFileInfo(fileName).suffix());
    // Left before the size outputs are touched, so on this return they keep the caller's values.
    if (!bitmap || ext == QLatin1String(".jp2") || UndrawableExtensions().contains(ext))
        return false;
    const bool isRaw = RawExtensions().contains(ext);
    const bool getThumbnail = useExifThumbnail || isRaw;
    TImageLayer layer;
    // The longer side of the box, 160 for 160x120. The decoded picture may therefore be smaller
    // than the stored one, which the size report further down allows for.
    layer.Params.DecodeMaxSize = std::max(maxWidth, maxHeight);
    layer.Params.FastDct = true;
    QImage picture;
    if (isRaw) {
        layer.Params.RawGetExifThumbnail = getThumbnail;
        layer.LoadFromFile(fileName);
        int orientation = layer.Params.ExifOrientation;
        if (ext == QLatin1String(".crw")) {
            const platform::Result<platform::RegularFile> file = platform::RegularFile::open(fileName);
            QFile stream;
            // The stream only borrows the descriptor: DontCloseHandle leaves closing to the
            // RegularFile, which is declared first and so outlives the stream. If either open
            // fails, the orientation is -1.
            orientation = file && stream.open(file.value().fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                              ? GetCrwStreamOrientation(stream)
                              : -1;
        }
        // Width and height are taken after turning, so they need no swap in this branch.
        picture = QuarterTurnedImage(layer.Image(), orientation);
        imageWidth = picture.width();
        imageHeight = picture.height();
    } else if (ext == QLatin1String(".mrw") || ext == QLatin1String(".orf")) {
        QBuffer preview;
        preview.open(QIODevice::ReadWrite);
        // Only the ORF reader fills this in; an MRW preview keeps 0.
        int orientation = 0;
        const bool found = ext == QLatin1String(".mrw") ? TVuskImageDataIO::ReadMrwPreview(preview, fileName)
                                                        : TVuskImageDataIO::ReadOrfPreview(preview, fileName, orientation);
        if (!found)
            return false;
        layer.LoadFromBuffer(preview.data());
        picture = QuarterTurnedImage(layer.Image(), orientation);
        imageWidth = picture.width();
        imageHeight = picture.height();
    } else {
        const bool tiff = ext == QLatin1String(".tif") || ext == QLatin1String(".tiff");
        const bool thm = ext == QLatin1String(".thm");
        TExifFacts facts;
        // A THM is left to the last branch, which has its own rule for turning it.
        if (getThumbnail && !thm)
            facts = ReadExifFacts(fileName);
        if (QImage thumbnail = ExifThumbnailPicture(layer, facts, fileName); !thumbnail.isNull()) {
            // The camera's own small picture; the size reported is the image's.
            picture = std::move(thumbnail);
            imageWidth = facts.Width > 0 ? facts.Width : layer.Width();
            imageHeight = facts.Height > 0 ? facts.Height : layer.Height();
            // Orientations 5 to 8 exchange the sides: a file of 4000x3000 with orientation 6 is
            // reported as 3000x4000, matching the thumbnail that was already turned.
            if (facts.Orientation >= 5 && facts.Orientation <= 8)
                std::swap(imageWidth, imageHeight);
        } else if (tiff) {
            // The size reported is that of the page chosen, not of the first page.
            picture = SmallestTiffPage(ReadShared(fileName));
            imageWidth = picture.width();
            imageHeight = picture.height();
        } else {
            layer.LoadFromBuffer(ReadShared(fileName));
            if (thm) {
                // The orientation of the THM's own EXIF block, as the preview reads it.
                const int orientation = layer.Params.ExifOrientation;
                // Turned only while it still lies wider than high; a THM already stored upright
                // would otherwise be turned a second time.
                const bool turn = layer.Width() > layer.Height() && (orientation == 6 || orientation == 8);
                picture = turn ? QuarterTurnedImage(layer.Image(), orientation) : layer.Image();
                const QSize read = layer.StoredSize();
                imageWidth = turn ? read.height() : read.width();
                imageHeight = turn ? read.width() : read.height();
            } else {
                picture = OrientedImage(layer.Image(), layer.Params.ExifOrientation);
                // A scaled decode reports the decoded size, as a reader that
                // decoded at a reduced scale does.
                const bool scaled = layer.Width() != layer.StoredSize().width();
                imageWidth = scaled ? picture.width() : layer.StoredSize().width();
                imageHeight = scaled ? picture.height() : layer.StoredSize().height();
                // The scaled size was taken from the turned picture and needs no swap. With
                // orientation 6, 4000x3000 decoded at 500x375 reports 375x500; decoded in full it
                // reports 3000x4000 after this swap.
                if (!scaled && layer.Params.ExifOrientation >= 5 && layer.Params.ExifOrientation <= 8)
                    std::swap(imageWidth, imageHeight);
            }
        }
    }
    if (picture.isNull())
        return false;
    // Fitted by the reported size, not the picture's own: a 160x120 EXIF thumbnail of a 6000x4000
    // image in a 150x150 box is drawn at 150x100, in the image's proportions. Stretch is on, so
    // small pictures are enlarged to the box too.
    const TRect rect = CalcThumbnailRect(imageWidth, imageHeight, maxWidth, maxHeight, talNone, true);
    // With talNone the rectangle starts at 0,0, so its right and bottom edges are the bitmap's
    // size and the fill shows only through transparent pixels.
    FillBitmap(*bitmap, rect.Right, rect.Bottom, fillColor);
    QPainter painter(bitmap);
    DrawGraphicStretched(picture, painter, rect, halfTone);
    return true;
}

QString DesktopThumbnailName(const QString &absolutePath)
{
    // The cache names a thumbnail by the MD5 of the file's encoded URI, so the path must be
    // absolute; a relative one or another encoding gives a name that is not found.
    const QByteArray uri = QUrl::fromLocalFile(absolutePath).toEncoded();
    return Md5DigestToHex(Md5OfAnsiString(uri)).toLower() + QStringLiteral(".png");
}

QImage ReadDesktopThumbnail(const QString &fileName, const QString &cacheRoot)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    QString root = cacheRoot;
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
    const QString key = DesktopThumbnailName(info.absoluteFilePath());
    // Compared as text with the PNG's own entry. A thumbnail without that entry gives an empty
    // string, which does not match and counts as stale.
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    // The first size that is readable and current wins; an unreadable, oversized or stale one only
    // moves the search on to the next folder.
    for (const char *size : {"large", "x-large", "normal"}) {
        QImageReader reader(root + QLatin1Char('/') + QLatin1String(size) + QLatin1Char('/') + key, "png");
        if (!reader.canRead())
            continue;
        const QSize s = reader.size();
        // Tested from the header, before the pixels are decoded.
        if (!s.isValid() || s.width() > 4096 || s.height() > 4096)
            continue;
        const QImage image = reader.read();
        // A thumbnail of an older state of the file is stale.
        if (!image.isNull() && image.text(QStringLiteral("Thumb::MTime")) == mtime)
            return image;
    }
    return {};
}

std::unique_ptr<TThumbInfo> MakeThumbInfo(const TThumbRequest &request)
{
    const QFileInfo info(request.FileName);
    const double fileDate = platform::FromQDateTime(info.lastModified());
    // TThumbnailWorker calls this on its threads without a handler of its own, and an exception
    // leaving a thread ends the program. A std::exception thrown in here is logged and becomes a
    // null record.
    try {
        auto record = std::make_unique<TThumbInfo>();
        if (request.UseShell) {
            QImage image = ReadDesktopThumbnail(request.FileName, request.DesktopCacheRoot);
            // There is no fall back to reading the file: without a current cache entry the request
            // simply gives no record.
            if (image.isNull())
                return nullptr;
            // Transparent parts are laid over the request's background colour, so the stored BMP
            // is opaque.
            if (image.hasAlphaChannel()) {
                QImage blended(image.size(), QImage::Format_RGB32);
                blended.fill(request.BackColor);
                QPainter painter(&blended);
                painter.drawImage(0, 0, image);
                // Ended before the assignment below, because copying a QImage that is still being
                // painted on duplicates its pixels instead of sharing them.
                painter.end();
                image = blended;
            }
            // The size recorded is the cached thumbnail's, since the file itself is not opened
            // here.
            record->Fill(request.FileName, {}, {}, fileDate, image.width(), image.height(), nullptr, 0);
            record->WriteBitmap(image);
            return record;
        }
        QImage bitmap;
        int width = 0, height = 0;
        if (!CreateThumbnailBitmap(request.FileName, &bitmap, request.MaxWidth, request.MaxHeight, qRgb(255, 0, 0),
                                   request.HalfTone, request.UseExifThumbnail, request.UseExifOrientation, width,
                                   height))
            return nullptr;
        // Here the size is the one CreateThumbnailBitmap reported for the image, which may be far
        // larger than the bitmap stored next.
        record->Fill(request.FileName, {}, {}, fileDate, width, height, nullptr, 0);
        record->WriteBitmap(bitmap);
        return record;
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("No thumbnail of \"%1\"").arg(request.FileName), &e);
        return nullptr;
    }
}
