// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewsFixtures.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/VirtualThumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace viewsfixtures;

namespace {

// Checks the making of thumbnails, from the choice of a source to the finished record. Files built
// by the shared fixtures go through CreateThumbnailBitmap, mostly by way of Make, or through
// MakeThumbInfo, and the tests compare sizes and colours. The colours tell which source was drawn:
// picture, EXIF thumbnail and TIFF pages each get their own, and Near allows for what compression
// and scaling change. Further tests call the rectangle, extension, CRW and desktop cache functions
// directly.
struct TMade {
    bool Ok = false;
    QImage Bitmap;
    int Width = 0, Height = 0;
};

// The limit is fixed at 100 x 100, so the bitmap sizes expected below are fitted to that box.
// Width and Height are what the function reports for the picture, not the size of the bitmap: a 64
// x 32 file gives 64 and 32 with a bitmap of 100 x 50. Switching useExifThumbnail off forces the
// picture itself to be decoded.
TMade Make(const QString &path, bool useExifThumbnail = true)
{
    TMade made;
    made.Ok = CreateThumbnailBitmap(path, &made.Bitmap, 100, 100, qRgb(255, 0, 0), true, useExifThumbnail, true,
                                    made.Width, made.Height);
    return made;
}

// The image must not be null. In the solid test pictures the centre is farthest from the borders,
// where scaling could mix in other colours.
QRgb Centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Each channel may be off by up to 23. The colours that have to be told apart differ by far more
// in at least one channel, such as 200 against 0.
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}

} // namespace

TEST(Thumbnails, CalcThumbnailRect)
{
    struct TCase {
        int W, H, Align;
        bool Stretch;
        TRect Expected;
    };
    // Expected holds left, top, right and bottom. 400 x 300 shrinks to 100 x 75, leaving 25 rows:
    // centring puts 25 / 2 = 12 above it, bottom alignment all 25. Without stretching 50 x 40
    // keeps its size, centred at (100 - 50) / 2 = 25 and (100 - 40) / 2 = 30. A side that would
    // shrink to nothing is kept at 2, and so is an empty picture.
    const TCase cases[] = {
        {400, 300, talNone, true, {0, 0, 100, 75}},
        {400, 300, talCenter, true, {0, 12, 100, 87}},
        {400, 300, talBottom, true, {0, 25, 100, 100}},
        {50, 40, talNone, false, {0, 0, 50, 40}},
        {50, 40, talNone, true, {0, 0, 100, 80}},
        {50, 40, talCenter, false, {25, 30, 75, 70}},
        {1, 1000, talNone, true, {0, 0, 2, 100}},
        {1000, 1, talNone, true, {0, 0, 100, 2}},
        {0, 300, talNone, true, {0, 0, 2, 2}},
        {300, 400, talNone, true, {0, 0, 75, 100}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CalcThumbnailRect(c.W, c.H, 100, 100, c.Align, c.Stretch), c.Expected)
            << c.W << "x" << c.H << " align " << c.Align << " stretch " << c.Stretch;
}

TEST(Thumbnails, ExtensionListsAndSources)
{
    // An exact count: adding or removing an extension means changing this number as well.
    EXPECT_EQ(ThumbnailSupportedExtensions().size(), 45);
    EXPECT_TRUE(ThumbnailSupportedExtensions().contains(".thm"));
    // The dot is optional and case does not matter.
    EXPECT_TRUE(IsThumbnailSupported("JPG"));
    EXPECT_TRUE(IsThumbnailSupported(".Rwl"));
    EXPECT_FALSE(IsThumbnailSupported("dng"));
    EXPECT_TRUE(IsThumbnailExcluded("LNK"));
    struct TCase {
        const char *Path;
        bool Folder, Shell, FolderShell;
        int Expected;
    };
    // Shell counts for files and FolderShell for folders: the webm without Shell gets an icon
    // although FolderShell is set. A picture that can be decoded is created even when the shell is
    // allowed, and the exe gets an icon in spite of it.
    const TCase cases[] = {
        {"", false, true, true, tsIcon},
        {"/p/a.jpg", false, true, true, tsCreate},
        {"/p/a.png", false, false, false, tsCreate},
        // Kinds the image layer reads though the list does not name them.
        {"/p/a.SR2", false, false, false, tsCreate},
        {"/p/a.jpe", false, false, false, tsCreate},
        {"/p/a.webm", false, true, true, tsShell},
        {"/p/a.webm", false, false, true, tsIcon},
        {"/p/a.exe", false, true, true, tsIcon},
        {"/p/folder", true, false, true, tsShell},
        {"/p/folder", true, false, false, tsIcon},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(GetThumbnailSource(QString::fromLatin1(c.Path), c.Folder, c.Shell, c.FolderShell), c.Expected)
            << c.Path;
}

TEST(Thumbnails, DrawGraphicStretchedAndFillBitmap)
{
    QImage bitmap;
    FillBitmap(bitmap, 20, 10, qRgb(1, 2, 3));
    EXPECT_EQ(bitmap.size(), QSize(20, 10));
    EXPECT_EQ(bitmap.pixel(19, 9), qRgb(1, 2, 3));
    QPainter painter(&bitmap);
    // The right and bottom edges are exclusive: columns 10 to 19 are painted, and column 9 must
    // keep the fill colour.
    DrawGraphicStretched(Solid(4, 4, qRgb(0, 255, 0)), painter, TRect{10, 0, 20, 10}, false);
    painter.end();
    EXPECT_EQ(bitmap.pixel(9, 5), qRgb(1, 2, 3));
    EXPECT_EQ(bitmap.pixel(10, 0), qRgb(0, 255, 0));
    EXPECT_EQ(bitmap.pixel(19, 9), qRgb(0, 255, 0));
}

TEST(Thumbnails, FromFiles)
{
    QTemporaryDir dir;
    const QString jpg = dir.filePath("exif.jpg");
    // A landscape picture turned by orientation 6, with a dark thumbnail.
    WriteFile(jpg, JpegWithExif(Solid(400, 300, qRgb(250, 250, 250)), 6, Jpeg(Solid(160, 120, qRgb(0, 0, 200)))));
    TMade made = Make(jpg);
    ASSERT_TRUE(made.Ok);
    // Orientation 6 swaps the sides: the 160 x 120 thumbnail is shown as 120 x 160, which fits the
    // box as 75 x 100. The blue centre proves that the thumbnail was used, since the picture is
    // nearly white.
    EXPECT_EQ(made.Bitmap.size(), QSize(75, 100));
    EXPECT_TRUE(Near(Centre(made.Bitmap), qRgb(0, 0, 200)));
    // Without the EXIF thumbnail the picture itself is decoded.
    made = Make(jpg, false);
    ASSERT_TRUE(made.Ok);
    EXPECT_EQ(made.Bitmap.size(), QSize(75, 100));
    EXPECT_TRUE(Near(Centre(made.Bitmap), qRgb(250, 250, 250)));

    // The upper-case extension must be recognised too, and there is no EXIF data to turn to.
    const QString plain = dir.filePath("plain.JPG");
    WriteFile(plain, Jpeg(Solid(64, 32, qRgb(0, 200, 0))));
    made = Make(plain);
    ASSERT_TRUE(made.Ok);
    EXPECT_EQ(made.Width, 64);
    EXPECT_EQ(made.Height, 32);
    EXPECT_EQ(made.Bitmap.size(), QSize(100, 50));

    // A THM stored landscape with orientation 6 reports portrait.
    const QString thm = dir.filePath("a.thm");
    WriteFile(thm, JpegWithExif(Solid(160, 120, qRgb(200, 0, 0)), 6));
    made = Make(thm);
    ASSERT_TRUE(made.Ok);
    EXPECT_EQ(made.Width, 120);
    EXPECT_EQ(made.Height, 160);
    EXPECT_EQ(made.Bitmap.size(), QSize(75, 100));

    const QString jp2 = dir.filePath("a.jp2");
    // The box announces 12 bytes, but the file ends after 8. The length is passed because the text
    // starts with zero bytes.
    WriteFile(jp2, QByteArray("\x00\x00\x00\x0CjP  ", 8));
    EXPECT_FALSE(Make(jp2).Ok);
    int w = 0, h = 0;
    // A readable file still fails when there is no bitmap to draw into.
    EXPECT_FALSE(CreateThumbnailBitmap(plain, nullptr, 100, 100, 0, true, true, true, w, h));
}

// Some cameras store an EXIF thumbnail that cannot be decoded (28 bytes, or
// data of no picture format): the picture itself is drawn then, as for a
// file without one.
TEST(Thumbnails, BrokenExifThumbnailFallsBackToThePicture)
{
    QTemporaryDir dir;
    // 28 bytes keep the JPEG start marker but no picture data.
    QByteArray cut = Jpeg(Solid(160, 120, qRgb(0, 0, 200))).left(28);
    QByteArray noPicture(600, '\x5A');
    // A TIFF signature in front of filler, 604 bytes in all: it looks like a picture only at the
    // start. The 4 keeps the closing zero byte.
    noPicture.prepend("II*\0", 4);
    int n = 0;
    for (const QByteArray &thumbnail : {cut, noPicture}) {
        SCOPED_TRACE(thumbnail.size());
        const QString path = dir.filePath(QStringLiteral("camera%1.jpg").arg(++n));
        WriteFile(path, JpegWithExif(Solid(400, 300, qRgb(250, 250, 250)), 6, thumbnail));
        const TMade made = Make(path);
        ASSERT_TRUE(made.Ok);
        EXPECT_EQ(made.Bitmap.size(), QSize(75, 100));
        // Nearly white is the picture; blue would be the thumbnail.
        EXPECT_TRUE(Near(Centre(made.Bitmap), qRgb(250, 250, 250)));
        TThumbRequest request;
        request.FileName = path;
        request.MaxWidth = request.MaxHeight = 100;
        request.UseExifThumbnail = true;
        const std::unique_ptr<TThumbInfo> record = MakeThumbInfo(request);
        ASSERT_NE(record, nullptr);
        // The record must follow orientation 6 on the fallback path as well, although the file
        // stores 400 x 300.
        EXPECT_LT(record->ImageWidth, record->ImageHeight) << "the picture turned upright";
    }
}

TEST(Thumbnails, SmallestTiffPage)
{
    QTemporaryDir dir;
    const QString tif = dir.filePath("pages.tif");
    // The smallest page stands in the middle and has its own colour, so taking simply the first or
    // the last page fails.
    WriteFile(tif, BuildTiff({RgbPage(Solid(300, 200, qRgb(200, 0, 0))), RgbPage(Solid(160, 120, qRgb(0, 200, 0))),
                              RgbPage(Solid(640, 480, qRgb(0, 0, 200)))}));
    const TMade made = Make(tif, false);
    ASSERT_TRUE(made.Ok);
    EXPECT_EQ(made.Width, 160);
    EXPECT_EQ(made.Height, 120);
    EXPECT_EQ(made.Bitmap.size(), QSize(100, 75));
    EXPECT_TRUE(Near(Centre(made.Bitmap), qRgb(0, 200, 0)));
}

TEST(Thumbnails, DamagedFilesGiveNoRecord)
{
    QTemporaryDir dir;
    for (const char *name : {"bad.jpg", "bad.tif", "bad.png", "bad.nef", "missing.jpg"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (!QString::fromLatin1(name).startsWith("missing"))
            WriteFile(path, QByteArray("\xFF\xD8\xFF\xE1\x00\x08garbage-and-nothing-more", 30));
        TThumbRequest request;
        request.FileName = path;
        EXPECT_EQ(MakeThumbInfo(request), nullptr) << name;
    }
}

TEST(Thumbnails, CrwStreamOrientation)
{
    struct TCase {
        int32_t Rotation;
        int Expected;
    };
    // Quarter turns come back as EXIF orientations, 90 as 6 and 270 as 8, while 180 and 0 are
    // returned as they are.
    for (const TCase c : {TCase{90, 6}, TCase{270, 8}, TCase{180, 180}, TCase{0, 0}}) {
        QByteArray bytes = CrwFile(c.Rotation);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // An odd starting position shows that the function finds the header by itself and puts the
        // position back afterwards.
        buffer.seek(5);
        EXPECT_EQ(GetCrwStreamOrientation(buffer), c.Expected) << c.Rotation;
        EXPECT_EQ(buffer.pos(), 5);
        // The same bytes are left in the build tree as input for fuzzing; WriteFile makes the
        // directory if needed.
        WriteFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/crwstream/rotation%1.crw").arg(c.Rotation), bytes);
    }
    // Cut short, or a heap whose only entry is the heap itself: nothing found.
    QByteArray cut = CrwFile(90).left(40);
    QBuffer shortBuffer(&cut);
    shortBuffer.open(QIODevice::ReadOnly);
    // Of the 74 bytes 40 are left: the 26-byte header and 14 of the 16 record bytes, so both
    // tables are gone. -1 keeps this apart from a stored rotation of 0.
    EXPECT_EQ(GetCrwStreamOrientation(shortBuffer), -1);
    QByteArray loop("II\x1A\0\0\0HEAPCCDR", 14);
    // Fills the header up to the 26 bytes (0x1A) it gives as its own length.
    loop.append(QByteArray(12, '\0'));
    // Root heap: a table at 0 with one entry of type 0x300A covering [0, 14).
    loop.append(QByteArray("\x01\x00\x0A\x30\x0E\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 18));
    QBuffer loopBuffer(&loop);
    loopBuffer.open(QIODevice::ReadOnly);
    // The last four bytes of the range [0, 14) are zero again, so going down into the entry leads
    // back to the same table. The search has to end all the same.
    EXPECT_EQ(GetCrwStreamOrientation(loopBuffer), -1);
}

TEST(Thumbnails, ThumbInfoKeepsItsBitmap)
{
    TThumbInfo info;
    EXPECT_EQ(info.Version, "1.0");
    QImage bitmap;
    // Nothing has been written yet, so reading reports failure.
    EXPECT_FALSE(info.ReadBitmap(bitmap));
    info.WriteBitmap(Solid(10, 8, qRgb(10, 20, 30)));
    ASSERT_TRUE(info.ReadBitmap(bitmap));
    EXPECT_EQ(bitmap.size(), QSize(10, 8));
    EXPECT_TRUE(Near(bitmap.pixel(5, 4), qRgb(10, 20, 30)));
}

TEST(Thumbnails, DesktopCacheNamesAreTheMd5OfTheFileUri)
{
    // The hash covers the percent-encoded URI, so a character encoded differently gives another
    // name and the cached picture is not found. The second path tests this with an umlaut and a
    // space.
    EXPECT_EQ(DesktopThumbnailName(QStringLiteral("/home/jens/photos/me.png")),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // "file:///tmp/Fotos/M%C3%BChle%201.jpg"
    EXPECT_EQ(DesktopThumbnailName(QStringLiteral("/tmp/Fotos/M\u00fchle 1.jpg")),
              QStringLiteral("ae2d521b7602791d14e7d41ab39c9837.png"));
}

TEST(Thumbnails, DesktopCacheNeedsTheFilesTime)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("movie.webm");
    WriteFile(file, "not a picture");
    const QString cache = dir.filePath("cache");
    QDir().mkpath(cache + "/large");
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
    // Put together here without DesktopThumbnailName, so the reader has to arrive at the same name
    // on its own.
    const QString png =
        cache + "/large/" + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
    const auto writeThumb = [&](qint64 mtime) {
        WriteFile(png, PngWithText(Solid(32, 24, qRgb(9, 9, 9)), "Thumb::MTime", QByteArray::number(mtime)));
    };
    // Whole seconds, the unit in which the PNG text stores the time.
    const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
    // Ten seconds off means the cached picture belongs to another state of the file, so it is
    // refused.
    writeThumb(mtime - 10);
    EXPECT_TRUE(ReadDesktopThumbnail(file, cache).isNull());
    writeThumb(mtime);
    EXPECT_EQ(ReadDesktopThumbnail(file, cache).size(), QSize(32, 24));
    TThumbRequest request;
    request.FileName = file;
    request.UseShell = true;
    request.DesktopCacheRoot = cache;
    const auto record = MakeThumbInfo(request);
    ASSERT_NE(record, nullptr);
    // The file holds plain text, so a width of 32 can only come from the cached PNG.
    EXPECT_EQ(record->ImageWidth, 32);
    request.FileName = dir.path();
    request.IsFolder = true;
    // The folder gives no record, though UseShell is still set from the request before.
    EXPECT_EQ(MakeThumbInfo(request), nullptr);
}

// A picture with another colour in each corner, stored with each EXIF
// orientation: the preview and the thumbnails (from the picture and from the
// EXIF thumbnail) show every corner where the orientation puts it.
TEST(Thumbnails, EveryExifOrientationInPreviewAndThumbnails)
{
    // The order matters: these values index colours, Shown and the points in expectCorners.
    enum { TL, TR, BL, BR };
    const QRgb colours[] = {qRgb(220, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 220), qRgb(230, 230, 0)};
    const auto cornered = [&](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, width / 2, height / 2, colours[TL]);
        // Taking the rest instead of another half covers the last column of an odd width; the
        // height is treated likewise.
        painter.fillRect(width / 2, 0, width - width / 2, height / 2, colours[TR]);
        painter.fillRect(0, height / 2, width / 2, height - height / 2, colours[BL]);
        painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, colours[BR]);
        return image;
    };
    // Where each stored corner is shown (TL, TR, BL, BR of the stored picture).
    const struct {
        int Orientation;
        // Indexed by stored corner. For orientation 6, {TR, BR, TL, BL}, the stored top left
        // appears at the top right and the stored top right at the bottom right: a quarter turn
        // clockwise.
        int Shown[4];
        bool Swapped;
    } cases[] = {
        {1, {TL, TR, BL, BR}, false}, {2, {TR, TL, BR, BL}, false}, {3, {BR, BL, TR, TL}, false},
        {4, {BL, BR, TL, TR}, false}, {5, {TL, BL, TR, BR}, true},  {6, {TR, BR, TL, BL}, true},
        {7, {BR, TR, BL, TL}, true},  {8, {BL, TL, BR, TR}, true},
    };
    // A null image ends only this lambda; the test goes on with the next source.
    const auto expectCorners = [&](const QImage &image, const int shown[4], const char *what) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(image.isNull());
        // Samples well inside the corner, away from blurred edges: 24 pixels in for a preview 240
        // wide, 6 for a thumbnail 66 wide.
        const int inset = std::max(2, image.width() / 10);
        const QPoint points[] = {{inset, inset},
                                 {image.width() - 1 - inset, inset},
                                 {inset, image.height() - 1 - inset},
                                 {image.width() - 1 - inset, image.height() - 1 - inset}};
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_TRUE(Near(image.pixel(points[shown[corner]]), colours[corner]))
                << "stored corner " << corner << " at shown corner " << shown[corner];
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Orientation);
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(c.Orientation));
        // The EXIF thumbnail has the same corners and the same 3:2 shape as the picture, so one
        // set of expectations serves both sources.
        WriteFile(path, JpegWithExif(cornered(240, 160), c.Orientation, Jpeg(cornered(120, 80))));
        const TViewLoadResult preview = LoadViewImage({path, rlmEmbeddedPreview, 0});
        EXPECT_EQ(preview.Image.size(), c.Swapped ? QSize(160, 240) : QSize(240, 160));
        expectCorners(preview.Image, c.Shown, "preview");
        for (const bool fromExifThumbnail : {false, true}) {
            const TMade made = Make(path, fromExifThumbnail);
            ASSERT_TRUE(made.Ok);
            // The sides differ, so comparing them shows whether the turn was made.
            EXPECT_EQ(made.Bitmap.width() < made.Bitmap.height(), c.Swapped);
            expectCorners(made.Bitmap, c.Shown, fromExifThumbnail ? "EXIF thumbnail" : "thumbnail");
        }
    }
}
