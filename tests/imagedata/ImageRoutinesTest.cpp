// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageRoutines.h"
#include "imagedata/JpegDcDecoder.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include "TestSupport.h"
#include "LibraryAbsence.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <openjpeg.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <vector>
#include <turbojpeg.h>

namespace {

// An APP1 EXIF segment holding only IFD0 with the orientation (big-endian).
QByteArray ExifApp1(int orientation)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                               // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);             // Orientation SHORT 1
    tiff += char(0), tiff += char(orientation), tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');                                   // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((payload.size() + 2) >> 8), segment += char((payload.size() + 2) & 0xFF);
    return segment + payload;
}

QByteArray ComSegment(const QByteArray &text)
{
    QByteArray segment("\xFF\xFE", 2);
    segment += char((text.size() + 2) >> 8), segment += char((text.size() + 2) & 0xFF);
    return segment + text;
}

// A picture whose top-left quarter is red and the rest blue, so turns show.
QImage QuarterPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::red);
    return image;
}

QString WriteJpeg(const QString &path, const QImage &picture, const QList<QByteArray> &markers)
{
    TImageLayer layer;
    layer.SetImage(picture);
    layer.Params.JpegQuality = 90;
    layer.Params.JpegMarkers = markers;
    layer.SaveToFileJpeg(path);
    return path;
}

bool IsRed(const QColor &c) { return c.red() > 200 && c.blue() < 60; }
bool IsBlue(const QColor &c) { return c.blue() > 200 && c.red() < 60; }

class ImageRoutinesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(ImageRoutinesTest, ResizedCopiesFitTheBoxTurnUprightAndGetTheirBorder)
{
    struct Case {
        int width, height, orientation, maxSize, border, expectWidth, expectHeight;
    } cases[] = {
        {4000, 3000, 6, 800, 0, 600, 800}, // resampled to 800 x 600, then turned upright
        {640, 480, 1, 800, 0, 640, 480},   // never enlarged
        {1600, 1200, 1, 800, 5, 810, 610}, // border around 800 x 600
        {3000, 4000, 8, 800, 0, 600, 800}, // already high: not turned again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 o%3").arg(c.width).arg(c.height).arg(c.orientation).toStdString());
        const QString source = WriteJpeg(Path("src.jpg"), QuarterPicture(c.width, c.height), {ExifApp1(c.orientation)});
        int w = 0, h = 0;
        SaveResizedJpeg(source, Path("out.jpg"), c.maxSize, qRgb(0, 255, 0), c.border, w, h, 85);
        EXPECT_EQ(w, c.expectWidth);
        EXPECT_EQ(h, c.expectHeight);
        const QImage out(Path("out.jpg"));
        EXPECT_EQ(out.size(), QSize(c.expectWidth, c.expectHeight));
        // The copy carries no EXIF of its source, so nothing turns it twice.
        EXPECT_EQ(TImageLayer::JpegExifOrientation(testsupport::readFile(Path("out.jpg"))), 0);
        if (c.orientation == 6 && c.width > c.height) {
            // The stored top-left corner becomes the upright top-right one.
            EXPECT_TRUE(IsRed(out.pixelColor(out.width() - 10, 10)));
            EXPECT_TRUE(IsBlue(out.pixelColor(10, 10)));
        }
        if (c.border > 0) {
            const QColor corner = out.pixelColor(1, 1);
            EXPECT_GT(corner.green(), 200);
            EXPECT_LT(corner.red(), 60);
            EXPECT_TRUE(IsRed(out.pixelColor(c.border + 10, c.border + 10)));
        }
    }
}

TEST_F(ImageRoutinesTest, SaveWithoutMaximumKeepsSizeAndMarkersOfTheSource)
{
    const QString source =
        WriteJpeg(Path("src.jpg"), QuarterPicture(320, 240), {ExifApp1(6), ComSegment("kept comment")});
    SaveImageAsJpeg(source, Path("copy.jpg"), 0, 70);
    const QByteArray copy = testsupport::readFile(Path("copy.jpg"));
    EXPECT_EQ(QImage::fromData(copy).size(), QSize(320, 240));
    EXPECT_EQ(TImageLayer::JpegExifOrientation(copy), 6);
    EXPECT_TRUE(copy.contains("kept comment"));

    // With a maximum it is the resized copy: turned upright, markers dropped.
    SaveImageAsJpeg(source, Path("small.jpg"), 160, 70);
    const QByteArray small = testsupport::readFile(Path("small.jpg"));
    EXPECT_EQ(QImage::fromData(small).size(), QSize(120, 160));
    EXPECT_FALSE(small.contains("kept comment"));
}

TEST_F(ImageRoutinesTest, LosslessTurnOnlyForSidewaysOrientationsAndWholeBlocks)
{
    // Orientation 1: nothing is written.
    const QString upright = WriteJpeg(Path("upright.jpg"), QuarterPicture(64, 48), {ExifApp1(1)});
    EXPECT_EQ(RotateJpegByOrientation(upright, Path("t1.jpg")), 0);
    EXPECT_FALSE(QFile::exists(Path("t1.jpg")));

    for (int orientation : {6, 8}) {
        SCOPED_TRACE(orientation);
        const QString source =
            WriteJpeg(Path("side.jpg"), QuarterPicture(64, 48), {ExifApp1(orientation), ComSegment("marker kept")});
        ASSERT_EQ(RotateJpegByOrientation(source, Path("turned.jpg")), 1);
        const QByteArray turned = testsupport::readFile(Path("turned.jpg"));
        const QImage picture = QImage::fromData(turned);
        EXPECT_EQ(picture.size(), QSize(48, 64));
        EXPECT_EQ(TImageLayer::JpegExifOrientation(turned), 1);
        EXPECT_TRUE(turned.contains("marker kept"));
        // 6 turns clockwise (red to the top right), 8 counter-clockwise (bottom left).
        if (orientation == 6)
            EXPECT_TRUE(IsRed(picture.pixelColor(40, 8)));
        else
            EXPECT_TRUE(IsRed(picture.pixelColor(8, 56)));
        QFile::remove(Path("turned.jpg"));
    }

    // 65 pixels are not whole 16-pixel blocks: no lossy or trimmed copy.
    const QString partial = WriteJpeg(Path("partial.jpg"), QuarterPicture(65, 48), {ExifApp1(6)});
    EXPECT_EQ(RotateJpegByOrientation(partial, Path("t2.jpg")), 0);
    EXPECT_FALSE(QFile::exists(Path("t2.jpg")));
}

TEST_F(ImageRoutinesTest, SizesOfQtFormats)
{
    QuarterPicture(30, 20).save(Path("a.png"));
    QuarterPicture(21, 33).save(Path("b.tif"));
    int w = 0, h = 0;
    GetImageDimensions(Path("a.png"), w, h);
    EXPECT_EQ(QSize(w, h), QSize(30, 20));
    EXPECT_EQ(GetImageLongerSide(Path("b.tif")), 33);
}

// A lossless JPEG 2000 codestream of the picture (RGB, 8 bits).
void WriteJ2k(const QString &path, const QImage &picture, OPJ_CODEC_FORMAT format)
{
    opj_image_cmptparm_t parts[3] = {};
    for (auto &p : parts) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(picture.width());
        p.h = OPJ_UINT32(picture.height());
        p.prec = 8;
    }
    opj_image_t *image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
    image->x1 = OPJ_UINT32(picture.width());
    image->y1 = OPJ_UINT32(picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int i = y * picture.width() + x;
            image->comps[0].data[i] = c.red();
            image->comps[1].data[i] = c.green();
            image->comps[2].data[i] = c.blue();
        }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_rates[0] = 0;
    parameters.numresolution = 3; // the default 6 needs 32 pixels a side
    opj_codec_t *codec = opj_create_compress(format);
    opj_setup_encoder(codec, &parameters, image);
    opj_stream_t *stream = opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE);
    ASSERT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
}

TEST_F(ImageRoutinesTest, Jpeg2000FilesAsCodestreamAndContainer)
{
    WriteJ2k(Path("a.j2k"), QuarterPicture(48, 30), OPJ_CODEC_J2K);
    WriteJ2k(Path("b.jp2"), QuarterPicture(30, 48), OPJ_CODEC_JP2);
    int w = 0, h = 0;
    GetImageDimensions(Path("a.j2k"), w, h);
    EXPECT_EQ(QSize(w, h), QSize(48, 30));
    SaveImageAsJpeg(Path("b.jp2"), Path("b.jpg"), 0, 95);
    const QImage copy(Path("b.jpg"));
    EXPECT_EQ(copy.size(), QSize(30, 48));
    EXPECT_TRUE(IsRed(copy.pixelColor(4, 4)));
    EXPECT_TRUE(IsBlue(copy.pixelColor(25, 40)));
}

TEST_F(ImageRoutinesTest, CmykJpegBecomesRgb)
{
    // Inverted inks as Adobe stores them: no cyan, full magenta and yellow, no black.
    const int width = 16, height = 16;
    std::vector<uchar> pixels(width * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 255, pixels[i + 1] = 0, pixels[i + 2] = 0, pixels[i + 3] = 255;
    tjhandle tj = tjInitCompress();
    uchar *jpeg = nullptr;
    ulong size = 0;
    ASSERT_EQ(tjCompress2(tj, pixels.data(), width, width * 4, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    testsupport::writeFile(Path("cmyk.jpg"), QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size)));
    tjFree(jpeg);
    tjDestroy(tj);
    SaveImageAsJpeg(Path("cmyk.jpg"), Path("rgb.jpg"), 0, 95);
    EXPECT_TRUE(IsRed(QImage(Path("rgb.jpg")).pixelColor(8, 8)));
}

using testsupport::Le16;
using testsupport::Le32;
using testsupport::MinimalDng;

TEST_F(ImageRoutinesTest, RawFilesTakeTheirPathByExtension)
{
    const QByteArray dng = MinimalDng();
    for (const char *name : {"a.dng", "a.cr2", "a.pef"})
        testsupport::writeFile(Path(name), dng);
    int w = 0, h = 0;
    // One sub-IFD only: the embedded thumbnail, turned upright.
    GetImageDimensions(Path("a.dng"), w, h);
    EXPECT_EQ(QSize(w, h), QSize(8, 16));
    // A CR2's preview is not turned by the loader.
    GetImageDimensions(Path("a.cr2"), w, h);
    EXPECT_EQ(QSize(w, h), QSize(16, 8));
    // PEF: RAW data at half size, turned and its orientation set to 1.
    GetImageDimensions(Path("a.pef"), w, h);
    EXPECT_EQ(QSize(w, h), QSize(16, 32));
    EXPECT_EQ(GetImageOrientationByLoad(Path("a.pef")), 1);
    EXPECT_EQ(GetImageOrientationByLoad(Path("a.dng")), 6);
    // The loader turned the preview already: the copy is not turned twice.
    SaveResizedJpeg(Path("a.dng"), Path("a.jpg"), 800, 0, 0, w, h, 90);
    EXPECT_EQ(QSize(w, h), QSize(8, 16));
    EXPECT_TRUE(IsRed(QImage(Path("a.jpg")).pixelColor(4, 8)));
    // Whole RAW decoding at half size, without turning.
    TImageLayer layer;
    LoadImageRawAware(layer, Path("a.dng"), RawModeHalfSize);
    EXPECT_EQ(layer.Image().size(), QSize(32, 16));
}

// A file LibRaw decodes (the minimal DNG: 64 x 32 pixels) that is also a CRW
// heap: the root heap from byte 26 to the end ends with a table whose image
// information record carries the rotation.
QByteArray CrwWithRotation(quint32 degrees, bool withInformation = true)
{
    QByteArray file = MinimalDng();
    const quint32 info = quint32(file.size()) - 26;
    file += Le32(64) + Le32(32) + Le32(0x3F800000) + Le32(degrees) + QByteArray(12, '\0');
    const quint32 table = quint32(file.size()) - 26;
    if (withInformation)
        file += Le16(1) + Le16(0x1810) + Le32(28) + Le32(info);
    else
        file += Le16(0);
    file += Le32(table);
    return file;
}

TEST_F(ImageRoutinesTest, CrwPicturesAreTurnedByTheirRotation)
{
    const struct {
        quint32 degrees;
        QSize size;
    } cases[] = {{0, {64, 32}}, {90, {32, 64}}, {180, {64, 32}}, {270, {32, 64}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        const QString path = Path(QStringLiteral("r%1.crw").arg(c.degrees));
        testsupport::writeFile(path, CrwWithRotation(c.degrees));
        TImageLayer layer;
        LoadImageRawAware(layer, path, RawModeEmbeddedPreview);
        EXPECT_EQ(layer.Image().size(), c.size);
    }
}

TEST_F(ImageRoutinesTest, CrwWithoutImageInformationTakesLibRawsPixelSize)
{
    // LibRaw reads the parameters of the file it knows (here the DNG inside).
    TVuskImageDataList list;
    for (int i : {4, 5})
        list.AddTag(i);
    QTemporaryDir dir;
    const QString crw = dir.filePath(QStringLiteral("x.crw"));
    testsupport::writeFile(crw, CrwWithRotation(0, false));
    ASSERT_TRUE(TVuskImageDataIO().ReadFromFile(crw, &list, false));
    ASSERT_TRUE(list.HasTag(4) && list.HasTag(5));
    EXPECT_EQ(list.FindItem(4)->GetValue().AsText(), QStringLiteral("64"));
    EXPECT_EQ(list.FindItem(5)->GetValue().AsText(), QStringLiteral("32"));
}

TEST_F(ImageRoutinesTest, DamagedAndOversizedFilesFailCleanly)
{
    const QByteArray good = testsupport::readFile(WriteJpeg(Path("g.jpg"), QuarterPicture(64, 48), {}));
    // The frame header claims 60000 x 60000 pixels: refused before decoding.
    QByteArray bomb = good;
    const qsizetype sof = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    bomb[sof + 5] = char(0xEA), bomb[sof + 6] = char(0x60), bomb[sof + 7] = char(0xEA), bomb[sof + 8] = char(0x60);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"bomb.jpg", bomb},
        {"cut.jpg", good.left(20)},
        {"noise.png", QByteArray(500, '\x5A')},
        {"empty.tif", QByteArray()},
        {"noise.jp2", QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12) + QByteArray(100, '\x01')},
    };
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/imagelayer/small.jpg"),
                           testsupport::readFile(WriteJpeg(Path("e.jpg"), QuarterPicture(40, 24), {ExifApp1(6)})));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(Path(c.name), c.bytes);
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/imagelayer/") + c.name, c.bytes);
        int w = 0, h = 0;
        EXPECT_THROW(GetImageDimensions(Path(c.name), w, h), EImageError);
        EXPECT_EQ(GetImageOrientationByLoad(Path(c.name)), 0);
        EXPECT_EQ(RotateJpegByOrientation(Path(c.name), Path("never.jpg")), 0);
    }
    int w = 0, h = 0;
    EXPECT_THROW(SaveResizedJpeg(Path("missing.jpg"), Path("x.jpg"), 800, 0, 0, w, h, 80), EImageError);
    EXPECT_FALSE(QFile::exists(Path("x.jpg")));
    EXPECT_FALSE(QFile::exists(Path("never.jpg")));
}

namespace {

// A progressive JPEG of a tiny picture: its first scan (the DC coefficients)
// repeated until the file holds that many scans. libjpeg takes a repeated
// scan as a warning, so the file stays decodable.
QByteArray JpegOfScans(int scans)
{
    const QImage grey = QuarterPicture(16, 16).convertToFormat(QImage::Format_Grayscale8);
    tjhandle tj = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const int done = tjCompress2(tj, grey.constBits(), grey.width(), int(grey.bytesPerLine()), grey.height(), TJPF_GRAY,
                                 &out, &size, TJSAMP_GRAY, 90, TJFLAG_PROGRESSIVE);
    QByteArray jpeg = done == 0 ? QByteArray(reinterpret_cast<const char *>(out), qsizetype(size)) : QByteArray();
    tjFree(out);
    tjDestroy(tj);
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return {};
    // The scan runs to the next marker that is no stuffed byte or restart.
    qsizetype end = sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    const QByteArray scan = jpeg.mid(sos, end - sos);
    int present = 0;
    for (qsizetype at = 0; (at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at)) >= 0; ++at)
        ++present;
    return jpeg.left(end) + scan.repeated(std::max(0, scans - present)) + jpeg.mid(end);
}

} // namespace

// Bounds of what a JPEG may ask: a progressive file of more than 500 scans is
// refused, one of fewer decodes; a file cut inside a long marker fails
// cleanly, read from its file or from memory.
TEST_F(ImageRoutinesTest, ManyScansAndACutInsideAMarkerAreCleanErrors)
{
    const QByteArray many = JpegOfScans(600);
    const QByteArray fewer = JpegOfScans(400);
    ASSERT_GT(many.count(QByteArray("\xFF\xDA", 2)), 500);
    ASSERT_LT(fewer.count(QByteArray("\xFF\xDA", 2)), 500);
    QByteArray longMarker = testsupport::readFile(
        WriteJpeg(Path("m.jpg"), QuarterPicture(64, 48), {ComSegment(QByteArray(65000, 'c'))}));
    const qsizetype com = longMarker.indexOf(QByteArray("\xFF\xFE", 2));
    ASSERT_GT(com, 0);
    const struct {
        const char *Name;
        QByteArray Bytes;
        const char *Message; // empty: decodes
    } cases[] = {
        {"600 scans", many, "more than 500 scans"},
        {"400 scans", fewer, ""},
        {"cut in a long marker", longMarker.left(com + 30000), "JPEG"},
        {"cut in a marker's length", longMarker.left(com + 3), "JPEG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::writeFile(Path("case.jpg"), c.Bytes);
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/imagelayer/") + c.Name + ".jpg",
                               c.Bytes);
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "from its file" : "from memory");
            TImageLayer layer;
            const auto load = [&] {
                if (fromFile)
                    layer.LoadFromFile(Path("case.jpg"));
                else
                    layer.LoadFromBuffer(c.Bytes);
            };
            if (!*c.Message) {
                EXPECT_NO_THROW(load());
                EXPECT_EQ(layer.Image().size(), QSize(16, 16));
                continue;
            }
            try {
                load();
                ADD_FAILURE() << "decoded";
            } catch (const EImageError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.Message))) << e.what();
            }
        }
    }
}

// A file is decoded as it is read, a piece at a time: the picture, the kept
// markers and the orientation are those of decoding the same bytes held in
// memory, also when the markers run on past the first piece, and a cut-off
// file still gives what it holds.
TEST_F(ImageRoutinesTest, FilesDecodeAsTheirBytesInMemory)
{
    QList<QByteArray> markers{ExifApp1(6)};
    for (int i = 0; i < 6; ++i) // 6 x 65,000 bytes: past the first 256 KB read
        markers.append(ComSegment(QByteArray(65000, char('a' + i))));
    TImageLayer source;
    source.SetImage(QuarterPicture(2400, 1600));
    source.Params.JpegQuality = 90;
    source.Params.JpegMarkers = markers;
    const QByteArray whole = source.EncodeJpeg();
    const QByteArray cut = whole.left(whole.size() - (whole.size() - 400000) / 2);
    ASSERT_GT(cut.size(), 400000);
    for (const auto &[name, bytes] : {std::pair{"whole.jpg", whole}, std::pair{"cut.jpg", cut}}) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fast ? " fast" : " accurate"));
            testsupport::writeFile(Path(name), bytes);
            TImageLayer fromFile, fromMemory;
            for (TImageLayer *layer : {&fromFile, &fromMemory}) {
                layer->Params.FastDct = fast;
                layer->Params.ScreenFormat = fast;
                layer->Params.DecodeMaxSize = fast ? 700 : 0;
            }
            fromFile.LoadFromFile(Path(name));
            fromMemory.LoadFromBuffer(bytes);
            EXPECT_EQ(fromFile.Image().size(), fast ? QSize(900, 600) : QSize(2400, 1600));
            EXPECT_EQ(fromFile.StoredSize(), QSize(2400, 1600));
            EXPECT_TRUE(fromFile.Image() == fromMemory.Image());
            EXPECT_EQ(fromFile.Params.ExifOrientation, 6);
            EXPECT_EQ(fromFile.Params.JpegMarkers, markers);
            EXPECT_EQ(fromMemory.Params.JpegMarkers, markers);
            // The top left is decoded in both; the cut-off file's lost rows are grey.
            EXPECT_TRUE(IsRed(fromFile.Image().pixelColor(10, 10)));
            const QColor bottom = fromFile.Image().pixelColor(fromFile.Width() - 10, fromFile.Height() - 10);
            EXPECT_TRUE(bytes.size() == whole.size() ? IsBlue(bottom) : bottom == QColor(128, 128, 128));
        }
    }
    TImageLayer missing;
    EXPECT_THROW(missing.LoadFromFile(Path("missing.jpg")), EImageError);
}

TEST(ImageRoutines, RawExtensionsWithEmbeddedPreviews)
{
    for (const char *name : {"a.dng", "B.CR2", "c.Raf", "d.orf", "e.NEF"})
        EXPECT_TRUE(IsRawWithEmbeddedPreview(QString::fromLatin1(name))) << name;
    for (const char *name : {"a.crw", "b.pef", "c.jpg", "nef", "d.nef.txt"})
        EXPECT_FALSE(IsRawWithEmbeddedPreview(QString::fromLatin1(name))) << name;
}

TEST(ImageLayer, BicubicResamplingKeepsFlatColoursAndScaledDecodingTheSize)
{
    QImage flat(333, 211, QImage::Format_RGB888);
    flat.fill(QColor(10, 128, 250));
    TImageLayer layer;
    layer.SetImage(flat);
    layer.Resample(100, 64);
    ASSERT_EQ(layer.Image().size(), QSize(100, 64));
    for (QPoint p : {QPoint(0, 0), QPoint(50, 32), QPoint(99, 63)})
        EXPECT_EQ(layer.Image().pixelColor(p), QColor(10, 128, 250));

    // A scaled decode still covers the box and remembers the stored size.
    layer.SetImage(QuarterPicture(4000, 3000));
    const QByteArray jpeg = layer.EncodeJpeg();
    TImageLayer scaled;
    scaled.Params.DecodeMaxSize = 800;
    scaled.LoadFromBuffer(jpeg);
    EXPECT_EQ(scaled.StoredSize(), QSize(4000, 3000));
    EXPECT_EQ(scaled.Image().size(), QSize(1000, 750));
}

// --- the picture at 1/8 scale from the DC coefficients -------------------

// A photo-like picture: smooth colour with grain, and sharp edges.
QImage GrainyPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 64) - 32;
            const bool edge = ((x / 37) + (y / 23)) % 5 == 0;
            line[3 * x] = uchar(std::clamp(40 + 180 * x / width + grain, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(edge ? 250 : 60 + 150 * y / height + grain, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(200 - 120 * x / width + grain, 0, 255));
        }
    }
    return image;
}

// How the AC codes are chosen: libjpeg's standard tables, its tables made
// for the picture, or odd ones where the run of 16 zeros takes one bit, the
// end of block two and a third of the symbols 16.
enum class THuffmanCodes { Standard, Optimized, Odd };

struct TJpegMaking {
    int H = 2, V = 2;       // the luma's sampling factors (the chroma's are 1)
    bool Gray = false;
    unsigned Restart = 0;   // blocks units between restart markers
    bool Progressive = false;
    int Quality = 92;
    THuffmanCodes Codes = THuffmanCodes::Standard;
};

// Every AC symbol libjpeg may write: the run of 16 zeros in one bit, the end
// of block in two, 100 others in 9 and the remaining 60 in 16.
void SetOddAcCodes(jpeg_compress_struct &info)
{
    std::vector<UINT8> symbols{0xF0, 0x00};
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            symbols.push_back(UINT8(run << 4 | size));
    for (int t = 0; t < 2; ++t) {
        JHUFF_TBL *table = info.ac_huff_tbl_ptrs[t];
        std::memset(table->bits, 0, sizeof table->bits);
        table->bits[1] = 1;
        table->bits[2] = 1;
        table->bits[9] = 100;
        table->bits[16] = UINT8(symbols.size() - 102);
        std::copy(symbols.begin(), symbols.end(), table->huffval);
        table->sent_table = FALSE;
    }
}

// Encodes with libjpeg itself, which can write restart markers.
QByteArray LibjpegEncode(const QImage &picture, const TJpegMaking &making)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, making.Quality, TRUE);
    if (making.Gray)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    info.optimize_coding = making.Codes == THuffmanCodes::Optimized;
    if (making.Codes == THuffmanCodes::Odd)
        SetOddAcCodes(info);
    info.comp_info[0].h_samp_factor = making.H;
    info.comp_info[0].v_samp_factor = making.V;
    info.restart_interval = making.Restart;
    if (making.Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// libjpeg's own picture at 1/8 scale (its chroma upsampling as it chooses).
QImage LibjpegEighth(const QByteArray &jpeg)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGB;
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

struct TDifference {
    int Max = 0;
    double Mean = 0;
};

TDifference Difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    TDifference d;
    if (x.size() != y.size())
        return {255, 255};
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 3 * x.width(); ++i) {
            const int diff = std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
            d.Max = std::max(d.Max, diff);
            sum += diff;
        }
    d.Mean = double(sum) / double(3 * x.width() * x.height());
    return d;
}

// The quick decoder's own picture, with no way back to libjpeg: null when it
// gave up.
QImage QuickEighth(const QByteArray &jpeg)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    QImage image;
    const auto dc = std::make_unique<TJpegDcDecoder>();
    if (TJpegDcDecoder::Handles(info, JCS_EXT_RGB) && dc->Prepare(info) && dc->DecodeScan(&info)) {
        image = QImage(int((info.image_width + 7) / 8), int((info.image_height + 7) / 8), QImage::Format_RGB888);
        dc->WritePicture(image);
    }
    jpeg_destroy_decompress(&info);
    return image;
}

QImage LayerEighth(const QByteArray &jpeg, bool screen = false, bool fast = true)
{
    TImageLayer layer;
    layer.Params.DecodeMaxSize = 8;
    layer.Params.FastDct = fast;
    layer.Params.ScreenFormat = screen;
    layer.LoadFromBuffer(jpeg);
    return layer.Image();
}

// The quick decoding gives libjpeg's 1/8 picture exactly: one DC value a
// block for 4:4:4, 4:2:2 and grey, and for 4:2:0, as cameras write, chroma
// blocks of 2 x 2 pixels through the reduced IDCT; restart markers and sizes
// that end in part blocks included, fast or accurate decoding alike. At
// quality 100 most blocks end at their last coefficient with no end symbol;
// the odd codes put many symbols in one look-up and many codes past it.
TEST(JpegDcDecoder, GivesLibjpegsEighthScalePictureExactly)
{
    const QImage picture = GrainyPicture(1001, 603);
    const struct {
        const char *Name;
        TJpegMaking Making;
    } cases[] = {
        {"4:2:0", {2, 2, false, 0}},
        {"4:2:0 restarts every 4", {2, 2, false, 4}},
        {"4:4:4", {1, 1, false, 0}},
        {"4:2:2", {2, 1, false, 0}},
        {"grey", {1, 1, true, 0}},
        {"4:4:4 restarts every 3", {1, 1, false, 3}},
        {"4:2:2 restarts every 7", {2, 1, false, 7}},
        {"grey restarts every 5", {1, 1, true, 5}},
        {"4:2:0 quality 100", {2, 2, false, 0, false, 100}},
        {"4:4:4 quality 100 restarts every 2", {1, 1, false, 2, false, 100}},
        {"4:2:0 optimized codes", {2, 2, false, 0, false, 92, THuffmanCodes::Optimized}},
        {"4:2:0 quality 100 optimized codes", {2, 2, false, 0, false, 100, THuffmanCodes::Optimized}},
        {"4:2:0 odd codes", {2, 2, false, 0, false, 92, THuffmanCodes::Odd}},
        {"grey quality 40 odd codes", {1, 1, true, 0, false, 40, THuffmanCodes::Odd}},
        {"4:2:2 quality 100 odd codes restarts every 3", {2, 1, false, 3, false, 100, THuffmanCodes::Odd}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray jpeg = LibjpegEncode(picture, c.Making);
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/imagelayer/eighth ") + c.Name + ".jpg",
                               LibjpegEncode(picture.copy(0, 0, 96, 72), c.Making));
        const QImage reference = LibjpegEighth(jpeg);
        ASSERT_EQ(reference.size(), QSize(126, 76));
        const QImage quick = LayerEighth(jpeg);
        EXPECT_EQ(quick.size(), reference.size());
        EXPECT_EQ(Difference(quick, reference).Max, 0);
        // The quick decoder's own, not libjpeg's after it gave up.
        EXPECT_EQ(Difference(QuickEighth(jpeg), reference).Max, 0);
        EXPECT_EQ(Difference(LayerEighth(jpeg, true), reference).Max, 0);
        EXPECT_EQ(Difference(LayerEighth(jpeg, false, false), reference).Max, 0);
    }
}

// Files the quick decoding does not handle, or gives up on, are decoded by
// libjpeg as before: progressive files, a file cut off in its scan
// (libjpeg's part decoded, the rest grey) and one with damaged bytes.
TEST(JpegDcDecoder, LeavesProgressiveAndCutOffFilesToLibjpeg)
{
    const QImage picture = GrainyPicture(640, 480);
    const QByteArray progressive = LibjpegEncode(picture, {1, 1, false, 0, true});
    EXPECT_EQ(Difference(LayerEighth(progressive), LibjpegEighth(progressive)).Max, 0);
    for (const unsigned restart : {0u, 2u}) {
        SCOPED_TRACE(restart);
        const QByteArray whole = LibjpegEncode(picture, {2, 2, false, restart});
        const QByteArray cut = whole.left(whole.size() / 2);
        const QImage quick = LayerEighth(cut);
        ASSERT_EQ(quick.size(), QSize(80, 60));
        EXPECT_EQ(Difference(quick, LibjpegEighth(cut)).Max, 0);
        EXPECT_EQ(quick.pixelColor(40, 59), QColor(128, 128, 128));
        // Bytes of the scan overwritten: the same picture as libjpeg's.
        QByteArray damaged = whole;
        for (qsizetype at = whole.size() / 3; at < whole.size() - 16; at += whole.size() / 7)
            damaged[at] = char(~damaged[at]);
        EXPECT_EQ(Difference(LayerEighth(damaged), LibjpegEighth(damaged)).Max, 0);
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(progressive.constData()),
                 static_cast<unsigned long>(progressive.size()));
    jpeg_read_header(&info, TRUE);
    EXPECT_FALSE(TJpegDcDecoder::Handles(info, JCS_EXT_RGB));
    jpeg_destroy_decompress(&info);
}

// The file with some of its coefficients replaced, written with its own
// tables: values no 8-bit picture gives, as a damaged or crafted file has.
QByteArray WithCoefficients(const QByteArray &jpeg, const std::vector<std::tuple<int, int, JCOEF>> &changes)
{
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr inErrors{}, outErrors{};
    in.err = jpeg_std_error(&inErrors);
    out.err = jpeg_std_error(&outErrors);
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&in);
    for (const auto &[component, index, value] : changes) {
        JBLOCKARRAY rows = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), coefficients[component], 0, 1, TRUE);
        rows[0][0][index] = value;
    }
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    out.optimize_coding = TRUE;
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// A 4:2:0 chroma block whose dequantized coefficients lie beyond any 8-bit
// picture's is left to libjpeg, whose own vector code multiplies them in 16
// bits: the picture stays libjpeg's; the blocks of the usual range decode
// the quick way.
TEST(JpegDcDecoder, LeavesCoefficientsNoPictureGivesToLibjpeg)
{
    const QByteArray plain = LibjpegEncode(GrainyPicture(64, 48), {2, 2, false, 0, false, 40});
    ASSERT_FALSE(QuickEighth(plain).isNull());
    const struct {
        const char *Name;
        std::vector<std::tuple<int, int, JCOEF>> Changes;
    } cases[] = {
        {"AC of the blue chroma", {{1, 7, 1000}, {1, 8, -900}}},
        {"AC of the red chroma", {{2, 1, -1000}, {2, 56, 1000}}},
        {"DC of the red chroma", {{2, 0, 1000}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray jpeg = WithCoefficients(plain, c.Changes);
        EXPECT_TRUE(QuickEighth(jpeg).isNull());
        EXPECT_EQ(Difference(LayerEighth(jpeg), LibjpegEighth(jpeg)).Max, 0);
    }
}

// A camera file read from disk as the export reads it: the stored size, the
// orientation and the markers as before, the picture libjpeg's at 1/8 scale.
TEST(JpegDcDecoder, FileLoadKeepsSizeOrientationAndMarkers)
{
    QTemporaryDir dir;
    const QByteArray plain = LibjpegEncode(GrainyPicture(1600, 1200), {2, 2, false, 0});
    const QByteArray jpeg = plain.left(2) + ExifApp1(6) + ComSegment("note") + plain.mid(2);
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    TImageLayer layer;
    layer.Params.DecodeMaxSize = 160;
    layer.LoadFromFile(path);
    EXPECT_EQ(layer.StoredSize(), QSize(1600, 1200));
    EXPECT_EQ(layer.Image().size(), QSize(200, 150));
    EXPECT_EQ(layer.Params.ExifOrientation, 6);
    EXPECT_EQ(layer.Params.JpegMarkers.size(), 2);
    EXPECT_EQ(Difference(layer.Image(), LibjpegEighth(jpeg)).Max, 0);
    int width = 0, height = 0;
    EXPECT_FALSE(EncodeResizedJpeg(path, 160, 0, 0, width, height, 80).isEmpty());
    EXPECT_EQ(QSize(width, height), QSize(120, 160));
}

} // namespace

// Without the library a picture's format is decoded with (LibRaw for a RAW
// picture that needs decoding, OpenJPEG for JPEG 2000), the picture is
// refused with a message.
TEST_F(ImageRoutinesTest, WithoutItsLibraryAPictureIsRefusedWithAMessage)
{
    testsupport::writeFile(Path("a.dng"), MinimalDng());
    WriteJ2k(Path("a.jp2"), QuarterPicture(30, 48), OPJ_CODEC_JP2);
    const struct {
        const char *Library;
        const char *File;
        const char *Message;
    } cases[] = {
        {"libraw_r.so.20", "a.dng", "message: Cannot read the RAW file \".*a\\.dng\": libraw_r\\.so\\.20: "},
        {"libopenjp2.so.7", "a.jp2", "message: JPEG 2000 decoder unavailable: libopenjp2\\.so\\.7: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_MESSAGE_WITHOUT_LIBRARY(c.Library, c.Message, [&] {
            TImageLayer layer;
            LoadImageRawAware(layer, Path(c.File), RawModeHalfSize);
            return QString();
        });
    }
}
