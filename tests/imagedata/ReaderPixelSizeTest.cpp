// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel size of RAW files, whose IFD0 is often a reduced preview, and
// the crop factor that depends on it: byte-level RAW look-alikes read by the
// reader, by the record's read and by ExifTool.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cmath>

using namespace readerfixtures;

namespace {

// An APS-C sensor of 22.2 x 14.8 mm (crop factor 1.62) behind a 55 mm lens.
constexpr double SensorWidthMm = 22.2, SensorHeightMm = 14.8;
constexpr int FocalLength = 55, Expected35mm = 89;

struct TRawFixture {
    const char *Name;
    QByteArray Bytes;
    int Width, Height;
    bool Portrait;
};

// FocalLength and the focal-plane resolutions (pixels per inch) of the
// sensor above at the full image size; PixelX/YDimension when given.
std::vector<TEntry> exifEntries(const TEntryMaker &m, int width, int height, bool pixelDimensions)
{
    const auto perInch = [](int pixels, double mm) { return uint32_t(std::lround(pixels * 25.4 / mm)); };
    std::vector<TEntry> e{m.rationals(37386, {{FocalLength, 1}}),
                          m.rationals(41486, {{perInch(width, SensorWidthMm), 1}}),
                          m.rationals(41487, {{perInch(height, SensorHeightMm), 1}}), m.shorts(41488, {2})};
    if (pixelDimensions) {
        e.push_back(m.longs(40962, {uint32_t(width)}));
        e.push_back(m.longs(40963, {uint32_t(height)}));
    }
    return e;
}

std::shared_ptr<TIfd> ifdOf(std::vector<TEntry> entries, std::shared_ptr<TIfd> next = nullptr)
{
    auto ifd = std::make_shared<TIfd>();
    ifd->Entries = std::move(entries);
    ifd->Next = std::move(next);
    return ifd;
}

// An image IFD: NewSubfileType (when >= 0), size and a strip.
std::vector<TEntry> image(const TEntryMaker &m, int subfileType, uint32_t width, uint32_t height)
{
    std::vector<TEntry> e;
    if (subfileType >= 0)
        e.push_back(m.longs(254, {uint32_t(subfileType)}));
    e.push_back(m.longs(256, {width}));
    e.push_back(m.longs(257, {height}));
    e.push_back(m.longs(273, {8}));
    e.push_back(m.longs(279, {1}));
    return e;
}

std::vector<TEntry> operator+(std::vector<TEntry> a, const std::vector<TEntry> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// CR2: IFD0 a 1536 x 1024 JPEG preview, IFD1 the thumbnail, IFD2 a small
// RGB image and IFD3 the RAW data; CR2 signature behind the header.
QByteArray cr2Like()
{
    const TEntryMaker m(true);
    auto ifd3 = ifdOf(image(m, -1, 3456, 2304) + std::vector<TEntry>{m.shorts(259, {6})});
    auto ifd2 = ifdOf(image(m, -1, 384, 256), ifd3);
    auto ifd1 = ifdOf({m.longs(513, {8}), m.longs(514, {1})}, ifd2);
    TIfd ifd0;
    ifd0.Entries = image(m, -1, 1536, 1024)
                   + std::vector<TEntry>{m.ascii(271, "Canon"), m.ascii(272, "Canon EOS 350D DIGITAL"),
                                         m.sub(34665, ifdOf(exifEntries(m, 3456, 2304, true)))};
    ifd0.Next = ifd1;
    return buildTiff(ifd0, true, 42, QByteArray("CR\x02\0\0\0\0\0", 8));
}

// A CR2 as the cameras write it: the RAW data in IFD3 say no size of their
// own (only the slicing of the lossless JPEG inside), the size of the image
// is the EXIF PixelX/YDimension; IFD0 here a reduced JPEG preview.
QByteArray cr2AsWritten()
{
    const TEntryMaker m(true);
    auto ifd3 = ifdOf({m.shorts(259, {6}), m.longs(273, {8}), m.longs(279, {1}), m.shorts(50752, {1, 1728, 1728})});
    auto ifd2 = ifdOf(image(m, -1, 384, 256), ifd3);
    auto ifd1 = ifdOf({m.longs(513, {8}), m.longs(514, {1})}, ifd2);
    TIfd ifd0;
    ifd0.Entries = image(m, -1, 1536, 1024)
                   + std::vector<TEntry>{m.ascii(271, "Canon"), m.ascii(272, "Canon EOS 350D DIGITAL"),
                                         m.sub(34665, ifdOf(exifEntries(m, 3456, 2304, true)))};
    ifd0.Next = ifd1;
    return buildTiff(ifd0, true, 42, QByteArray("CR\x02\0\0\0\0\0", 8));
}

// DNG: IFD0 a 256 x 171 preview, the RAW image in the first sub-IFD and a
// larger reduced preview in the second.
QByteArray dngLike()
{
    const TEntryMaker m(true);
    TIfd ifd0;
    ifd0.Entries = image(m, 1, 256, 171)
                   + std::vector<TEntry>{m.ascii(271, "Maker"), m.ascii(272, "Model D"),
                                         m.subs(330, {ifdOf(image(m, 0, 3456, 2304)), ifdOf(image(m, 1, 1024, 683))}),
                                         m.sub(34665, ifdOf(exifEntries(m, 3456, 2304, false))),
                                         m.bytes(50706, 1, QByteArray("\1\4\0\0", 4))};
    return buildTiff(ifd0, true);
}

// NEF: IFD0 a 160 x 120 thumbnail, the sub-IFDs a JPEG preview (no size) and
// the RAW image; turned a quarter (orientation 8).
QByteArray nefLike()
{
    const TEntryMaker m(false);
    TIfd ifd0;
    ifd0.Entries =
        image(m, 1, 160, 120)
        + std::vector<TEntry>{m.ascii(271, "NIKON CORPORATION"), m.ascii(272, "NIKON D70"), m.shorts(274, {8}),
                              m.subs(330, {ifdOf({m.longs(254, {1}), m.longs(513, {8}), m.longs(514, {1})}),
                                           ifdOf(image(m, 0, 3040, 2014))}),
                              m.sub(34665, ifdOf(exifEntries(m, 3040, 2014, false)))};
    return buildTiff(ifd0, false);
}

// A JPEG whose EXIF carries make, orientation and the focal-plane data.
QByteArray jpegWithExif(const TEntryMaker &m, int width, int height, int orientation)
{
    TIfd ifd0;
    ifd0.Entries = {m.ascii(271, "Maker"), m.ascii(272, "Model J"), m.shorts(274, {uint16_t(orientation)}),
                    m.sub(34665, ifdOf(exifEntries(m, width, height, true)))};
    return jpegWithSegments(tinyJpeg(), {exifSegment(buildTiff(ifd0, false))});
}

QByteArray heightWidth(uint16_t height, uint16_t width)
{
    const TEntryMaker m(false);
    return m.u16(height) + m.u16(width);
}

QByteArray rafLike()
{
    // Full size with borders, then the cropped size that the image has.
    return rafFile(jpegWithExif(TEntryMaker(false), 4896, 3264, 6),
                   {{0x100, heightWidth(3296, 4992)}, {0x110, heightWidth(16, 48)}, {0x111, heightWidth(3264, 4896)}});
}

QByteArray mrwLike()
{
    const TEntryMaker m(false);
    TIfd ttw;
    ttw.Entries = {m.ascii(271, "KONICA MINOLTA"), m.ascii(272, "DYNAX 5D"), m.sub(34665, ifdOf(exifEntries(m, 3008, 2000, false)))};
    const QByteArray prd = QByteArray("21810002") + heightWidth(2012, 3016) + heightWidth(2000, 3008)
                           + QByteArray(8, '\0');
    return mrwFile(buildTiff(ttw, false), prd);
}

QByteArray rw2Like()
{
    // Sensor 3724 x 2754 with borders: the image is 3672 x 2736.
    const TEntryMaker m(true);
    TIfd ifd0;
    ifd0.Entries = {m.shorts(2, {3724}), m.shorts(3, {2754}),  m.shorts(4, {8}),   m.shorts(5, {10}),
                    m.shorts(6, {2744}), m.shorts(7, {3682}), m.longs(273, {8}), m.longs(279, {1}),
                    m.bytes(46, 7, jpegWithExif(TEntryMaker(false), 3672, 2736, 1))};
    return buildTiff(ifd0, true, 0x55);
}

std::vector<TRawFixture> rawFixtures()
{
    return {
        {"x.cr2", cr2Like(), 3456, 2304, false}, {"written.cr2", cr2AsWritten(), 3456, 2304, false},
        {"x.dng", dngLike(), 3456, 2304, false},
        {"x.nef", nefLike(), 3040, 2014, true},  {"x.raf", rafLike(), 4896, 3264, true},
        {"x.mrw", mrwLike(), 3008, 2000, false}, {"x.rw2", rw2Like(), 3672, 2736, false},
        {"x.crw", crwFile(1234567890, 90), 3000, 2000, false},
    };
}

std::unique_ptr<TVuskImageDataList> read(const QByteArray &bytes, const QString &name, bool *ok = nullptr)
{
    auto list = std::make_unique<TVuskImageDataList>();
    for (int i : {4, 5, 6, 13, 53, 72})
        list->AddTag(i);
    TVuskImageDataIO io;
    const bool result = readerfixtures::readAsFile(io, bytes, name, list.get(), false);
    if (ok)
        *ok = result;
    return list;
}

int sizeValueOf(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    return item ? item->GetValue().AsText().toInt() : -1;
}

struct TFileItem : TImageDataListItem {
    explicit TFileItem(QString path) : Path(std::move(path)) {}
    [[nodiscard]] QString GetPath() const override { return Path; }
    QString Path;
};

} // namespace

TEST(ReaderPixelSize, RawFilesReportTheFullImageAndItsCropFactor)
{
    for (const TRawFixture &f : rawFixtures()) {
        SCOPED_TRACE(f.Name);
        // Seeds of the reader's fuzz target (first byte 1: read as a CRW).
        const bool crw = QByteArray(f.Name) == "x.crw";
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/reader/raw-") + QString::fromLatin1(f.Name),
                               QByteArray(1, crw ? '\1' : '\0') + f.Bytes);
        bool ok = false;
        const auto list = read(f.Bytes, QString::fromLatin1(f.Name), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(sizeValueOf(*list, 4), f.Width);
        EXPECT_EQ(sizeValueOf(*list, 5), f.Height);
        if (crw)
            continue; // a CRW's focal data sit in its THM companion
        const TVuskImageDataItem *crop = list->FindItem(8);
        ASSERT_NE(crop, nullptr);
        EXPECT_DOUBLE_EQ(crop->GetValue().AsDouble(), 1.62);
    }
}

TEST(ReaderPixelSize, RawContainerWithoutKnownSizeGivesNone)
{
    // A RAW file whose RAW IFD does not say its size and that LibRaw refuses
    // (it knows no camera without a make): no size at all rather than the
    // preview's, and the read still succeeds.
    const TEntryMaker m(true);
    TIfd ifd0;
    ifd0.Entries = image(m, -1, 1536, 1024);
    ifd0.Next = ifdOf({m.longs(273, {8}), m.longs(279, {1}), m.shorts(259, {6})});
    bool ok = false;
    const auto list = read(buildTiff(ifd0, true, 42, QByteArray("CR\x02\0\0\0\0\0", 8)), "x.cr2", &ok);
    EXPECT_TRUE(ok);
    for (int i : {4, 5, 6})
        EXPECT_FALSE(list->HasTag(i)) << i << " " << list->FindItem(i)->GetValue().AsText().toStdString();
    // Size fields cut off or pointing outside the file give none either.
    QByteArray raf = rafLike();
    raf.truncate(raf.size() - 26); // the directory's count cut in half
    EXPECT_FALSE(read(raf, "x.raf")->HasTag(4)) << read(raf, "x.raf")->FindItem(4)->GetValue().AsText().toStdString();
}

TEST(ReaderPixelSize, RecordAndExifToolAgree)
{
    InstallImageDataReader();
    QTemporaryDir dir;
    for (const TRawFixture &f : rawFixtures()) {
        SCOPED_TRACE(f.Name);
        const QString path = dir.filePath(QString::fromLatin1(f.Name));
        testsupport::writeFile(path, f.Bytes);
        TFileItem item(path);
        TimageData record(&item);
        ASSERT_TRUE(record.Refresh(false));
        EXPECT_EQ(record.GetImageWidth(), f.Width);
        EXPECT_EQ(record.GetImageHeight(), f.Height);
        EXPECT_EQ(record.IsPortrait(), f.Portrait);
        EXPECT_EQ(ImageDataVariantText(record.GetItemSourceValue(fiImageResolution, srcExif)),
                  QStringLiteral("%1x%2").arg(f.Width).arg(f.Height));
        EXPECT_NEAR(ImageDataVariantNumber(record.GetItemSourceValue(fiImageMPixels, srcExif)),
                    f.Width * double(f.Height) / 1e6, 0.05);
        const QJsonObject values = exifToolValues(path);
        const QStringList size =
            values.value(QStringLiteral("Composite:ImageSize")).toObject().value(QStringLiteral("val")).toString().split(
                QRegularExpression(QStringLiteral("[ x]")));
        if (size.size() == 2) {
            EXPECT_EQ(size[0].toInt(), f.Width);
            EXPECT_EQ(size[1].toInt(), f.Height);
        } else {
            ADD_FAILURE() << "ExifTool gives no image size";
        }
        if (QByteArray(f.Name) == "x.crw")
            continue;
        EXPECT_EQ(record.GetFocalLength35mm(), Expected35mm);
        const QJsonValue efl =
            values.value(QStringLiteral("Composite:FocalLength35efl")).toObject().value(QStringLiteral("val"));
        EXPECT_NEAR(efl.toDouble(), record.GetFocalLength35mm(), 1.0);
    }
    SetImageDataReadFunction(nullptr);
}
