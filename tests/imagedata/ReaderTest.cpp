// SPDX-License-Identifier: GPL-3.0-or-later
// The reader on byte-level fixtures: containers, maker notes, IPTC blocks,
// CIFF, previews and the limits that refuse data.
#include "ReaderFixtures.h"
#include "common/TestSupport.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/DateTime.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace readerfixtures;

namespace {

std::unique_ptr<TVuskImageDataList> readBytes(const QByteArray &bytes, std::initializer_list<int> wanted,
                                              bool readAll = false, const QString &name = QStringLiteral("x.jpg"),
                                              bool *result = nullptr)
{
    auto list = std::make_unique<TVuskImageDataList>();
    if (readAll)
        list->AddAllTags();
    for (int i : wanted)
        list->AddTag(i);
    TVuskImageDataIO io;
    const bool ok = readerfixtures::readAsFile(io, bytes, name, list.get(), readAll);
    if (result)
        *result = ok;
    return list;
}

int valueOf(const TVuskImageDataList &list, int index)
{
    const TVuskImageDataItem *item = list.FindItem(index);
    return item ? item->GetValue().AsInteger() : -1;
}

QByteArray jpegWithTiff(const QByteArray &tiff, std::vector<QByteArray> more = {})
{
    std::vector<QByteArray> segments{exifSegment(tiff)};
    segments.insert(segments.end(), more.begin(), more.end());
    return jpegWithSegments(tinyJpeg(), segments);
}

// IFD0 with Make, Orientation and an EXIF sub-IFD; IFD1 optional.
QByteArray orientationTiff(int ifd0Orientation, int ifd1Orientation, bool intel = false)
{
    const TEntryMaker m(intel);
    auto exif = std::make_shared<TIfd>();
    exif->Entries = {m.rationals(33434, {{1, 250}})};
    TIfd ifd0;
    ifd0.Entries = {m.ascii(271, "Canon")};
    if (ifd0Orientation)
        ifd0.Entries.push_back(m.shorts(274, {uint16_t(ifd0Orientation)}));
    ifd0.Entries.push_back(m.sub(34665, exif));
    if (ifd1Orientation) {
        ifd0.Next = std::make_shared<TIfd>();
        ifd0.Next->Entries = {m.shorts(274, {uint16_t(ifd1Orientation)})};
    }
    return buildTiff(ifd0, intel);
}

// A TIFF whose EXIF IFD carries a maker note built from its own offset.
QByteArray tiffWithMakerNote(const QByteArray &make, std::function<QByteArray(uint32_t)> note, bool intel,
                             uint16_t magic = 42)
{
    const TEntryMaker m(intel);
    auto exif = std::make_shared<TIfd>();
    TEntry makerNote{37500, 7, 0, {}, nullptr, nullptr};
    const QByteArray probe = note(0);
    makerNote.Count = uint32_t(probe.size());
    makerNote.ValueAt = std::move(note);
    exif->Entries = {makerNote};
    TIfd ifd0;
    ifd0.Entries = {m.ascii(271, make), m.shorts(274, {6}), m.sub(34665, exif)};
    return buildTiff(ifd0, intel, magic);
}

std::vector<uint16_t> counting(int n)
{
    std::vector<uint16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(uint16_t(100 + i));
    return v;
}

QByteArray canonTiff()
{
    const TEntryMaker m(true);
    return tiffWithMakerNote("Canon", [m](uint32_t at) {
        return buildMakerNoteIfd({m.shortArray(1, counting(33)), m.ascii(6, "Canon EOS Test"), m.longs(12, {4242})},
                                 true, at);
    }, true);
}

QByteArray olympusTiff(bool newHeader)
{
    const TEntryMaker m(!newHeader ? false : true);
    const QByteArray preview = QByteArray("\xFF\xD8preview\xFF\xD9", 11);
    auto entries = std::vector<TEntry>{m.shorts(1, {7, 8, 9}), m.bytes(256, 7, preview),
                                       m.longs(136, {0}), m.longs(137, {0})};
    if (newHeader)
        return tiffWithMakerNote("OLYMPUS IMAGING CORP.", [m, entries](uint32_t) {
            return buildMakerNoteIfd(entries, true, 0, QByteArray("OLYMPUS\0II\x03\0", 12));
        }, false, 0x4F52);
    return tiffWithMakerNote("OLYMPUS OPTICAL CO.,LTD", [m, entries](uint32_t at) {
        return buildMakerNoteIfd(entries, false, at, QByteArray("OLYMP\0\x01\0", 8));
    }, false, 0x4F52);
}

} // namespace

TEST(Reader, FilePropertiesAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Holiday.2020.jpg"));
    testsupport::writeFile(path, jpegWithTiff(orientationTiff(3, 0)));
    TVuskImageDataList list;
    for (int i : {1, 2, 3, 13})
        list.AddTag(i);
    TVuskImageDataIO io;
    ASSERT_TRUE(io.ReadFromFile(path, &list, false));
    EXPECT_EQ(list.FindItem(1)->GetValue().AsText(), QStringLiteral("Holiday.2020"));
    EXPECT_EQ(list.FindItem(3)->GetValue().AsInteger(), QFileInfo(path).size());
    const TVariant modified = list.FindItem(2)->GetValue();
    EXPECT_EQ(modified.GetKind(), TVariant::Kind::DateTime);
    // Whole seconds of the local last-write time.
    const QDateTime local = QFileInfo(path).lastModified();
    EXPECT_DOUBLE_EQ(modified.AsDouble(),
                     platform::FromQDateTime(local.addMSecs(-local.time().msec())));
    EXPECT_EQ(valueOf(list, 13), 3);

    // Pixel size: JPEG and TIFF natively, other formats through Qt's readers.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char *format : {"PNG", "TIFF", "JPEG"}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format));
        const auto sized = readBytes(bytes, {4, 5, 6, 13}, false, QStringLiteral("x.img"));
        ASSERT_TRUE(sized->HasTag(4));
        EXPECT_EQ(sized->FindItem(4)->GetValue().AsText(), QStringLiteral("5"));
        EXPECT_EQ(sized->FindItem(5)->GetValue().AsText(), QStringLiteral("3"));
    }

    TVuskImageDataList missing;
    missing.AddTag(3);
    EXPECT_FALSE(io.ReadFromFile(dir.filePath(QStringLiteral("none.jpg")), &missing, false));
    EXPECT_EQ(missing.FindItem(3)->GetValue().AsInteger(), -1);
    EXPECT_EQ(TVuskImageDataIO::ReadImageOrientation(dir.filePath(QStringLiteral("none.jpg"))), 0);
    EXPECT_FALSE(io.ReadFromFile(path, nullptr, false));
    TVuskImageDataList empty;
    EXPECT_FALSE(io.ReadFromFile(path, &empty, false));
}

// A JPEG of some megabytes whose EXIF thumbnail lies in its EXIF segment or,
// as a damaged or odd file may point it, in the picture data behind the
// segments: a read of the segments alone gives what a read of the whole file
// gives, or says that the whole file is needed.
TEST(Reader, ReadUpToThePictureDataAgreesWithTheWholeFile)
{
    const QByteArray thumbnail = tinyJpeg(8, 6);
    const QByteArray padding(3 << 20, '\x55');
    for (const bool inPicture : {false, true}) {
        SCOPED_TRACE(inPicture ? "thumbnail in the picture data" : "thumbnail in the EXIF segment");
        // The TIFF header stands behind SOI, the APP1 marker and length and
        // "Exif\0\0"; the picture's data follow the segments.
        const TEntryMaker ii(true);
        const auto jpegWith = [&](uint32_t thumbnailAt) {
            auto ifd1 = std::make_shared<TIfd>();
            ifd1->Entries = {ii.shorts(0x0103, {6}), ii.longs(0x0201, {thumbnailAt}),
                             ii.longs(0x0202, {uint32_t(thumbnail.size())})};
            TIfd ifd0;
            ifd0.Entries = {ii.ascii(0x010f, "Canon"), ii.shorts(0x0112, {6})};
            ifd0.Next = ifd1;
            QByteArray tiff = buildTiff(ifd0, true);
            if (!inPicture)
                tiff += thumbnail;
            const QByteArray jpeg = jpegWithSegments(tinyJpeg(40, 30), {exifSegment(tiff)});
            return std::make_pair(jpeg.left(jpeg.size() - 2) + padding + (inPicture ? thumbnail : QByteArray()) +
                                      jpeg.right(2),
                                  tiff.size() - (inPicture ? 0 : thumbnail.size()));
        };
        const auto [draft, tiffSize] = jpegWith(0);
        const uint32_t thumbnailAt =
            inPicture ? uint32_t(draft.size() - 2 - thumbnail.size() - 12) : uint32_t(tiffSize);
        const QByteArray bytes = jpegWith(thumbnailAt).first;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.JPG"));
        testsupport::writeFile(path, bytes);

        const auto listOf = [] {
            auto list = std::make_unique<TVuskImageDataList>();
            for (int i : {3, 4, 5, 13, 99})
                list->AddTag(i);
            return list;
        };
        TVuskImageDataIO io;
        const auto whole = listOf();
        ASSERT_TRUE(io.ReadFromFile(path, whole.get(), false));
        ASSERT_EQ(whole->FindItem(99)->GetRawData(), thumbnail);

        const auto segments = listOf();
        const int64_t before = TVuskImageDataIO::BytesTakenOnThisThread();
        const bool ok = io.ReadFromFile(path, segments.get(), false, TVuskImageDataIO::TReadExtent::UpToImageData);
        const int64_t taken = TVuskImageDataIO::BytesTakenOnThisThread() - before;
        EXPECT_EQ(ok, !inPicture);
        EXPECT_EQ(io.NeedsWholeFile(), inPicture);
        if (inPicture)
            continue;
        EXPECT_LT(taken, 256 * 1024);
        for (int i : {3, 4, 5, 13, 99}) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(segments->HasTag(i));
            EXPECT_EQ(segments->FindItem(i)->GetValue().AsText(), whole->FindItem(i)->GetValue().AsText());
            EXPECT_EQ(segments->FindItem(i)->GetRawData(), whole->FindItem(i)->GetRawData());
        }
    }
}

// A read of a JPEG's segments takes the bytes up to its picture data and
// little more, however long its segments run (one longer than a first read
// is read on to its end), and gives what a read of the whole file gives.
TEST(Reader, ReadUpToThePictureDataTakesOnlyTheSegments)
{
    const struct {
        const char *Name;
        int ExifPadding, XmpPadding;
    } cases[] = {
        {"small segments", 1000, 500},
        {"an EXIF segment longer than a first read", 40000, 500},
        {"an XMP segment behind the first read", 1000, 60000},
    };
    const QByteArray thumbnail = tinyJpeg(8, 6);
    const QByteArray picture = tinyJpeg(40, 30);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TEntryMaker ii(true);
        TIfd ifd0;
        ifd0.Entries = {ii.ascii(0x010f, "Canon"), ii.shorts(0x0112, {6}),
                        ii.bytes(0x8298, 2, QByteArray(c.ExifPadding, 'c') + '\0')};
        const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                               + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + QByteArray(c.XmpPadding, ' ');
        const QByteArray segments = exifSegment(buildTiff(ifd0, true)) + segment(0xE1, xmp);
        // The picture's data: its segments and then a megabyte of scan.
        const QByteArray jpeg = jpegWithSegments(picture, {segments});
        const qsizetype scan = jpeg.indexOf("\xFF\xDA");
        ASSERT_GT(scan, 0);
        const QByteArray bytes = jpeg.left(jpeg.size() - 2) + QByteArray(1 << 20, '\x55') + jpeg.right(2);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.JPG"));
        testsupport::writeFile(path, bytes);
        const auto listOf = [] {
            auto list = std::make_unique<TVuskImageDataList>();
            for (int i : {9, 13, 472})
                list->AddTag(i);
            return list;
        };
        TVuskImageDataIO io;
        const auto whole = listOf();
        ASSERT_TRUE(io.ReadFromFile(path, whole.get(), false));
        const auto read = listOf();
        const int64_t before = TVuskImageDataIO::BytesTakenOnThisThread();
        ASSERT_TRUE(io.ReadFromFile(path, read.get(), false, TVuskImageDataIO::TReadExtent::UpToImageData));
        const int64_t taken = TVuskImageDataIO::BytesTakenOnThisThread() - before;
        EXPECT_FALSE(io.NeedsWholeFile());
        EXPECT_GE(taken, scan);
        EXPECT_LE(taken, std::max<int64_t>(scan, 24 * 1024) + 4 * 1024);
        for (int i : {9, 13, 472}) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(read->HasTag(i));
            EXPECT_FALSE(whole->FindItem(i)->IsEmpty());
            EXPECT_EQ(read->FindItem(i)->GetRawData(), whole->FindItem(i)->GetRawData());
        }
    }
}

// The reads of one thread share their bytes: a file read after a longer one
// (or after one whose metadata ran past the first read) sees only its own.
TEST(Reader, EachReadSeesOnlyItsOwnFile)
{
    const QByteArray picture = tinyJpeg(40, 30);
    const auto cameraFile = [&](const QString &path, const char *make, int padding, bool withXmp) {
        const TEntryMaker ii(true);
        TIfd ifd0;
        ifd0.Entries = {ii.ascii(0x010f, make), ii.bytes(0x8298, 2, QByteArray(padding, 'c') + '\0')};
        QByteArray segments = exifSegment(buildTiff(ifd0, true));
        if (withXmp)
            segments += segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
        const QByteArray jpeg = jpegWithSegments(picture, {segments});
        testsupport::writeFile(path, jpeg.left(jpeg.size() - 2) + QByteArray(1 << 20, '\x55') + jpeg.right(2));
    };
    QTemporaryDir dir;
    const QString longer = dir.filePath(QStringLiteral("long.jpg")), shorter = dir.filePath(QStringLiteral("short.jpg"));
    cameraFile(longer, "Canon", 60000, true);
    cameraFile(shorter, "Nikon", 100, false);
    for (const QString &path : {longer, shorter, longer, shorter}) {
        SCOPED_TRACE(path.toStdString());
        const bool isLonger = path == longer;
        TVuskImageDataList list;
        for (int i : {9, 472})
            list.AddTag(i);
        TVuskImageDataIO io;
        ASSERT_TRUE(io.ReadFromFile(path, &list, false, TVuskImageDataIO::TReadExtent::UpToImageData));
        ASSERT_TRUE(list.HasTag(9));
        EXPECT_EQ(list.FindItem(9)->GetRawData(), QByteArray(isLonger ? "Canon" : "Nikon"));
        EXPECT_EQ(list.IsEmptyOrAbsent(472), !isLonger);
    }
    // What a read keeps for the next stays within a camera's metadata and
    // goes when asked (as a refresh worker does once it has nothing to read).
    EXPECT_GT(TVuskImageDataIO::ThreadBytesKept(), 0);
    EXPECT_LE(TVuskImageDataIO::ThreadBytesKept(), 128 * 1024);
    TVuskImageDataIO::ReleaseThreadBytes();
    EXPECT_EQ(TVuskImageDataIO::ThreadBytesKept(), 0);
}

TEST(Reader, OnlyRegularFilesAreRead)
{
    // A FIFO would block an ordinary open and read for ever; /dev/zero
    // would stream without end. Both are refused at once.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString &path : {fifo, zero, folder}) {
        SCOPED_TRACE(path.toStdString());
        TVuskImageDataList list;
        list.AddTag(13);
        TVuskImageDataIO io;
        EXPECT_FALSE(io.ReadFromFile(path, &list, true));
        EXPECT_EQ(TVuskImageDataIO::ReadImageOrientation(path), 0);
    }
}

TEST(Reader, ExifSegmentOf16BytesOrFewerHoldsNoTiffData)
{
    // A short APP1 "Exif" comes first; the full one behind it holds
    // Orientation 3. The short one taken would point IFD0 at junk.
    for (int length : {16, 17}) {
        SCOPED_TRACE(length);
        const QByteArray data = QByteArray("Exif\0\0MM\0*\0\0\0\x08", 14) + QByteArray(length - 16, 'x');
        const QByteArray jpeg = jpegWithSegments(tinyJpeg(), {segment(0xE1, data), exifSegment(orientationTiff(3, 0))});
        const auto list = readBytes(jpeg, {13});
        EXPECT_EQ(valueOf(*list, 13), length == 16 ? 3 : -1);
    }
}

TEST(Reader, IfdLimitsAndOrientationInIfd1)
{
    const TEntryMaker m(false);
    for (int entries : {100, 101}) {
        SCOPED_TRACE(entries);
        TIfd ifd0;
        ifd0.Entries.push_back(m.ascii(271, "Maker"));
        for (int i = 1; i < entries; ++i)
            ifd0.Entries.push_back(m.shorts(uint16_t(50000 + i), {1}));
        const auto list = readBytes(buildTiff(ifd0, false), {9}, false, QStringLiteral("x.tif"));
        EXPECT_EQ(list->HasTag(9), entries == 100);
    }
    struct Case {
        int ifd0, ifd1, expected;
    };
    for (const Case &c : {Case{6, 3, 6}, Case{0, 3, 3}, Case{0, 0, -1}}) {
        SCOPED_TRACE(c.expected);
        const auto list = readBytes(jpegWithTiff(orientationTiff(c.ifd0, c.ifd1, c.ifd0 == 6)), {13, 38});
        EXPECT_EQ(valueOf(*list, 13), c.expected);
        EXPECT_EQ(list->FindItem(38)->GetDisplayText().AsText(), QStringLiteral("1/250"));
    }
}

TEST(Reader, CropFactorFromFocalPlane)
{
    const TEntryMaker m(true);
    // The factor keeps two decimals: rounded to 6 and 2 it would put the
    // 35 mm focal lengths of such cameras 7 % and 28 % off.
    struct Case {
        uint16_t width, height, unit;
        uint32_t resolution;
        bool with35mm;
        double expected;
    };
    const Case cases[] = {{4000, 3000, 2, 16467, false, 5.61},
                          {3000, 2000, 3, 1300, false, 1.56},
                          {4000, 3000, 2, 16467, true, -1},
                          {4000, 3000, 4, 16467, false, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        auto exif = std::make_shared<TIfd>();
        exif->Entries = {m.rationals(37386, {{50, 1}}), m.shorts(40962, {c.width}), m.shorts(40963, {c.height}),
                         m.rationals(41486, {{c.resolution, 1}}), m.rationals(41487, {{c.resolution, 1}}),
                         m.shorts(41488, {c.unit})};
        if (c.with35mm)
            exif->Entries.push_back(m.shorts(41989, {80}));
        TIfd ifd0;
        ifd0.Entries = {m.sub(34665, exif)};
        const auto list = readBytes(jpegWithTiff(buildTiff(ifd0, true)), {72});
        const TVuskImageDataItem *crop = list->FindItem(8);
        EXPECT_EQ(crop != nullptr, c.expected > 0);
        if (crop) {
            EXPECT_DOUBLE_EQ(crop->GetValue().AsDouble(), c.expected);
            EXPECT_FALSE(crop->FChanged);
        }
    }
}

TEST(Reader, ContainersRw2RafMrw)
{
    const TEntryMaker m(true);
    // RW2: tag 23 answers ISO; tag 46 is an embedded JPEG whose EXIF gives Make.
    TIfd rw2;
    // The embedded JPEG is big-endian: values read before keep their order.
    const QByteArray embedded = jpegWithTiff(orientationTiff(8, 0));
    rw2.Entries = {m.shorts(23, {400}), m.bytes(46, 7, embedded)};
    const auto list = readBytes(buildTiff(rw2, true, 0x55), {42, 9, 13}, false, QStringLiteral("x.rw2"));
    EXPECT_EQ(valueOf(*list, 42), 400);
    EXPECT_EQ(list->FindItem(9)->GetValue().AsText(), QStringLiteral("Canon"));
    EXPECT_EQ(valueOf(*list, 13), 8);
    EXPECT_TRUE(list->FContainerFlags & vcfRw2);

    const auto raf = readBytes(rafFile(jpegWithTiff(orientationTiff(6, 0))), {13}, false, QStringLiteral("x.raf"));
    EXPECT_EQ(valueOf(*raf, 13), 6);
    EXPECT_TRUE(raf->FContainerFlags & vcfRaf);

    const auto mrw = readBytes(mrwFile(orientationTiff(5, 0)), {13}, false, QStringLiteral("x.mrw"));
    EXPECT_EQ(valueOf(*mrw, 13), 5);
    EXPECT_TRUE(mrw->FContainerFlags & vcfMrw);
    EXPECT_EQ(mrw->FTiffBase, 8 + 32 + 8); // MRM header, PRD block, TTW header

    // No byte-order mark within 301 words: no TIFF data.
    QByteArray far = rafFile(jpegWithTiff(orientationTiff(6, 0)));
    far.insert(4, QByteArray(600, ' '));
    EXPECT_FALSE(readBytes(far, {13}, false, QStringLiteral("x.raf"))->HasTag(13));
}

TEST(Reader, CiffCaptureTimeOrientationAndHostileHeaps)
{
    QTemporaryDir dir;
    const uint32_t time = 1234567890; // 2009-02-13 23:31:30 UTC
    struct Case {
        int32_t rotation;
        int orientation;
    };
    for (const Case &c : {Case{180, 180}, Case{270, 8}, Case{90, 6}, Case{0, 0}}) {
        SCOPED_TRACE(c.rotation);
        const QString path = dir.filePath(QStringLiteral("IMG_%1.CRW").arg(c.rotation));
        testsupport::writeFile(path, crwFile(time, c.rotation));
        EXPECT_EQ(TVuskImageDataIO::GetCrwOrientation(path), c.orientation);
    }
    bool ok = false;
    const auto list = readBytes(crwFile(time, 0), {230}, false, QStringLiteral("img.crw"), &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(list->HasTag(230));
    EXPECT_EQ(list->FindItem(230)->GetRawData(), QByteArray("2009:02:13 23:31:30"));

    // A root heap whose only record is the root heap itself: the read
    // ends with false, no hang and no exhausted stack.
    const QByteArray self = crwFile(time, 0).left(26) + IntToBytes2(1, true) + IntToBytes2(0x300A, true)
                            + IntToBytes4(16, true) + IntToBytes4(0, true) + IntToBytes4(0, true);
    const auto hostile = readBytes(self, {230}, false, QStringLiteral("img.crw"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(hostile->HasTag(230));
    const QString selfPath = dir.filePath(QStringLiteral("self.crw"));
    testsupport::writeFile(selfPath, self);
    EXPECT_EQ(TVuskImageDataIO::GetCrwOrientation(selfPath), -1);
}

TEST(Reader, MakerNotes)
{
    // Canon: tag 1 with 33 SHORTs fills the wanted elements 1 and 32.
    {
        const auto list = readBytes(jpegWithTiff(canonTiff()), {368, 342, 351, 305});
        EXPECT_EQ(valueOf(*list, 368), 101);
        EXPECT_EQ(valueOf(*list, 342), 132);
        EXPECT_EQ(list->FindItem(342)->FElement, 32);
        EXPECT_EQ(list->FindItem(351)->GetDisplayText().AsText(), QStringLiteral("Canon EOS Test"));
        EXPECT_EQ(valueOf(*list, 305), 4242);
        EXPECT_EQ(list->FMakerNoteLayout, vmnCanon);
        EXPECT_FALSE(list->HasTag(338)); // not wanted, not created
    }
    // Olympus, old and new header forms; in a file far shorter than 65000
    // bytes the maker note is read as far as the file goes.
    for (bool newHeader : {false, true}) {
        SCOPED_TRACE(newHeader);
        const auto list = readBytes(olympusTiff(newHeader), {}, true, QStringLiteral("x.orf"));
        EXPECT_EQ(list->FMakerNoteLayout, vmnOlympus);
        int elements = 0;
        bool preview = false;
        for (int i = 0; i < list->GetCount(); ++i) {
            const TVuskImageDataItem *item = list->GetItem(i);
            if (item->FIfd == vifdMakerNote && item->FTag == 1) {
                EXPECT_EQ(item->FElement, elements);
                EXPECT_EQ(item->GetValue().AsInteger(), 7 + elements);
                ++elements;
            }
            preview |= item->FIfd == vifdMakerNote && item->FTag == 256
                       && item->GetRawData() == QByteArray("\xFF\xD8preview\xFF\xD9", 11);
        }
        EXPECT_EQ(elements, 3);
        EXPECT_TRUE(preview);
    }
    // A maker not in the table: nothing, even in read-all mode.
    {
        const TEntryMaker m(true);
        const auto list = readBytes(tiffWithMakerNote("PENTAX Corporation", [m](uint32_t at) {
            return buildMakerNoteIfd({m.shorts(1, {1})}, true, at);
        }, true), {}, true, QStringLiteral("x.pef"));
        EXPECT_EQ(list->FMakerNoteLayout, vmnNone);
        for (int i = 0; i < list->GetCount(); ++i)
            EXPECT_NE(list->GetItem(i)->FIfd, vifdMakerNote);
    }
    // Nikon with its own TIFF header: offsets count from that header.
    {
        const TEntryMaker m(true);
        const QByteArray prefix = QByteArray("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18);
        const auto list = readBytes(tiffWithMakerNote("NIKON CORPORATION", [m, prefix](uint32_t) {
            return buildMakerNoteIfd({m.ascii(4, "FINE"), m.ascii(2, "A long quality text")}, true, -10, prefix);
        }, false), {}, true, QStringLiteral("x.nef"));
        EXPECT_EQ(list->FMakerNoteLayout, vmnNikon);
        EXPECT_TRUE(list->FMakerNoteIntel);
        QStringList texts;
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItem(i)->FIfd == vifdMakerNote)
                texts.append(list->GetItem(i)->GetDisplayText().AsText());
        }
        EXPECT_EQ(texts, QStringList({QStringLiteral("A long quality text"), QStringLiteral("FINE")}));
    }
}

TEST(Reader, IptcBlocks)
{
    const QByteArray iim = iimDataset(1, 90, "\x1B%G") + iimDataset(2, 25, "b") + iimDataset(2, 25, "a")
                           + iimDataset(2, 25, "B") + iimDataset(2, 90, " Bern ") + iimDataset(2, 90, "Basel");
    const QByteArray url = "https://example.org";
    // APP13: a block with an odd-length name and data, padding, then IPTC.
    const QByteArray resources = resourceBlock(0x03ED, "odd", "n") + resourceBlock(0x0404, iim)
                                 + resourceBlock(0x040B, url);
    const auto list = readBytes(jpegWithSegments(tinyJpeg(), {app13(resources)}), {420, 433, 439});
    EXPECT_EQ(list->FindItem(420)->GetValue().AsText(), QStringLiteral("%G"));
    EXPECT_EQ(list->FindItem(433)->GetRawData(), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(list->FindItem(439)->GetValue().AsText(), QStringLiteral("Basel"));
    EXPECT_FALSE(list->HasTag(471));
    const auto withUrl = readBytes(jpegWithSegments(tinyJpeg(), {app13(resources)}), {471});
    EXPECT_EQ(withUrl->FindItem(471)->GetRawData(), url);

    // A block without "8BIM" ends the walk; so does a block cut short, and
    // the rest of the read goes on.
    const QByteArray broken = resourceBlock(0x03ED, "x") + "XXXX" + resourceBlock(0x0404, iim);
    EXPECT_FALSE(readBytes(jpegWithSegments(tinyJpeg(), {app13(broken)}), {433})->HasTag(433));
    bool ok = false;
    const QByteArray cut = resourceBlock(0x0404, iim) + QByteArray("8BIM\4\4\1\1\1\1", 10);
    const auto afterCut = readBytes(jpegWithSegments(tinyJpeg(), {app13(cut)}), {433, 4}, false,
                                    QStringLiteral("x.jpg"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(afterCut->FindItem(433)->GetRawData(), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(afterCut->FindItem(4)->GetValue().AsText(), QStringLiteral("16"));

    // Keywords in both the TIFF Photoshop tag and APP13 are merged; the
    // first spelling of a keyword stays.
    const TEntryMaker m(false);
    TIfd ifd0;
    ifd0.Entries = {m.bytes(34377, 7, resourceBlock(0x0404, iimDataset(2, 25, "c") + iimDataset(2, 25, "A")))};
    const auto merged = readBytes(jpegWithTiff(buildTiff(ifd0, false), {app13(resources)}), {433});
    EXPECT_EQ(merged->FindItem(433)->GetRawData(), QByteArray("A\r\nb\r\nc\r\n"));

    // IIM parsing stops at a foreign byte, a foreign record and a short tail.
    TVuskImageDataList direct;
    direct.AddTag(439);
    direct.AddTag(440);
    TVuskImageDataIO io;
    readerfixtures::readAsFile(io, QByteArray(), QStringLiteral("x.jpg"), &direct, false);
    direct.AddTag(439);
    direct.AddTag(440);
    direct.AddTag(441);
    io.ParseIptcRecords(iimDataset(2, 90, "Bern") + iimDataset(3, 100, "CH") + iimDataset(2, 101, "Land"));
    EXPECT_EQ(direct.FindItem(439)->GetValue().AsText(), QStringLiteral("Bern"));
    EXPECT_TRUE(direct.FindItem(441)->IsEmpty());
    io.ParseIptcRecords(iimDataset(2, 100, "CHE") + QByteArray("\x1C\x02\x65\0\0", 5));
    EXPECT_EQ(direct.FindItem(440)->GetValue().AsText(), QStringLiteral("CHE"));
    // Values lose the blanks and control bytes around them, a last one that
    // claims more bytes than are left included.
    io.ParseIptcRecords(iimDataset(2, 90, QByteArray(" Zug\0", 5)) + QByteArray("\x1C\x02\x65\0\x0A Uri\t", 10));
    EXPECT_EQ(direct.FindItem(439)->GetRawData(), QByteArray("Zug"));
    EXPECT_EQ(direct.FindItem(441)->GetRawData(), QByteArray("Uri"));
}

TEST(Reader, RationalDisplayTexts)
{
    // Every element as numerator/denominator, signed ones with their signs,
    // parted by commas.
    const struct {
        uint8_t Type;
        std::vector<std::pair<uint32_t, uint32_t>> Values;
        const char *Text;
    } cases[] = {
        {vtRational, {{1, 250}}, "1/250"},
        {vtRational, {{4294967295u, 0}}, "4294967295/0"},
        {vtSRational, {{uint32_t(-1), 3}}, "-1/3"},
        {vtSRational, {{0x80000000u, uint32_t(-7)}}, "-2147483648/-7"},
        {vtRational, {{1, 2}, {30, 4}}, "1/2, 30/4"},
    };
    for (const auto &c : cases) {
        QByteArray raw;
        for (const auto &[numerator, denominator] : c.Values)
            raw += IntToBytes4(numerator, true) + IntToBytes4(denominator, true);
        TVuskImageDataItem item(38);
        item.SetRaw(raw, vifdExif, c.Type, true);
        EXPECT_EQ(item.GetDisplayText().AsText(), QLatin1String(c.Text));
    }
}

TEST(Reader, ExifTextsTrimmed)
{
    // Texts of four bytes and less sit in the entry itself, longer ones
    // behind it; the make the maker notes go by has its inner zero bytes as
    // blanks.
    const struct {
        QByteArray Written, Raw, Make;
    } cases[] = {
        {"Canon", "Canon", "Canon"},
        {QByteArray(" Nikon\0\0 ", 9), "Nikon", "Nikon"},
        {"Abc", "Abc", "Abc"},
        {QByteArray("\tAb", 3), "Ab", "Ab"},
        {QByteArray("OLYMPUS\0IMAGING ", 16), QByteArray("OLYMPUS\0IMAGING", 15), "OLYMPUS IMAGING"},
        {"     ", "", ""},
    };
    for (const auto &c : cases) {
        const TEntryMaker m(false);
        TIfd ifd0;
        ifd0.Entries = {m.ascii(271, c.Written)};
        const auto list = readBytes(jpegWithTiff(buildTiff(ifd0, false)), {9});
        // An item left empty is not kept.
        const TVuskImageDataItem *make = list->FindItem(9);
        EXPECT_EQ(make ? make->GetRawData() : QByteArray(), c.Raw) << c.Written.toHex().constData();
        EXPECT_EQ(make == nullptr, c.Raw.isEmpty());
        EXPECT_EQ(list->FMake, c.Make) << c.Written.toHex().constData();
    }
    // A make written as bytes of another type keeps them as they are; the
    // maker notes' make is trimmed all the same.
    const TEntryMaker m(false);
    TIfd ifd0;
    ifd0.Entries = {m.bytes(271, 7, " Sony ")};
    const auto list = readBytes(jpegWithTiff(buildTiff(ifd0, false)), {9});
    ASSERT_NE(list->FindItem(9), nullptr);
    EXPECT_EQ(list->FindItem(9)->GetRawData(), QByteArray(" Sony "));
    EXPECT_EQ(list->FMake, QByteArray("Sony"));
}

TEST(Reader, EmbeddedPreviews)
{
    QTemporaryDir dir;
    const TEntryMaker m(false);
    const QByteArray jpeg = tinyJpeg(32, 16);
    // A NEF whose first sub-IFD holds a JPEG preview (tags 513/514) at the end.
    auto sub = std::make_shared<TIfd>();
    TIfd ifd0;
    ifd0.Entries = {m.shorts(274, {8}), m.sub(330, sub)};
    sub->Entries = {m.longs(513, {0}), m.longs(514, {uint32_t(jpeg.size())})};
    const auto tiffSize = uint32_t(buildTiff(ifd0, false).size());
    sub->Entries[0] = m.longs(513, {tiffSize});
    const QByteArray tiff = buildTiff(ifd0, false) + jpeg;
    const QString nef = dir.filePath(QStringLiteral("x.NEF"));
    testsupport::writeFile(nef, tiff);
    // Its orientation is that of the first IFD.
    EXPECT_EQ(TVuskImageDataIO::ReadImageOrientation(nef), 8);
    int orientation = 0;

    // Olympus maker-note image.
    const QString orf = dir.filePath(QStringLiteral("x.orf"));
    testsupport::writeFile(orf, olympusTiff(false));
    QBuffer orfTarget;
    orfTarget.open(QIODevice::ReadWrite);
    ASSERT_TRUE(TVuskImageDataIO::ReadOrfPreview(orfTarget, orf, orientation));
    EXPECT_EQ(orfTarget.data(), QByteArray("\xFF\xD8preview\xFF\xD9", 11));
    EXPECT_EQ(orientation, 6);

    // Minolta maker note: tags 136/137 point at a preview (first byte lost in
    // the file, restored to 0xFF by the copy).
    const TEntryMaker i(true);
    QByteArray preview = jpeg;
    preview[0] = 0;
    QByteArray mrwTiff;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t at = uint32_t(mrwTiff.size());
        mrwTiff = tiffWithMakerNote("MINOLTA CO.,LTD", [i, at, &preview](uint32_t) {
            return buildMakerNoteIfd({i.longs(136, {at}), i.longs(137, {uint32_t(preview.size())})}, true, 0);
        }, true);
    }
    mrwTiff += preview;
    const QString mrw = dir.filePath(QStringLiteral("x.mrw"));
    testsupport::writeFile(mrw, mrwFile(mrwTiff));
    QBuffer mrwTarget;
    mrwTarget.open(QIODevice::ReadWrite);
    ASSERT_TRUE(TVuskImageDataIO::ReadMrwPreview(mrwTarget, mrw));
    EXPECT_EQ(mrwTarget.data(), jpeg);
    EXPECT_FALSE(TVuskImageDataIO::ReadMrwPreview(mrwTarget, orf)); // no preview tags
}

TEST(Reader, LoopsTruncationAndDamageEndCleanly)
{
    const TEntryMaker m(false);
    // IFD loops: the EXIF IFD is IFD0 itself, IFD1 points back at IFD0.
    QByteArray loop = orientationTiff(6, 3);
    // Patch the EXIF pointer (third entry of IFD0, at 8 + 2 + 24 + 8) to IFD0.
    loop.replace(8 + 2 + 24 + 8, 4, m.u32(8));
    const auto looped = readBytes(loop, {}, true, QStringLiteral("x.tif"));
    EXPECT_EQ(valueOf(*looped, 13), 6);

    std::vector<QByteArray> fixtures = {
        jpegWithTiff(orientationTiff(6, 3), {app13(resourceBlock(0x0404, iimDataset(2, 25, "kw")))}),
        jpegWithTiff(canonTiff()),
        olympusTiff(false),
        olympusTiff(true),
        rafFile(jpegWithTiff(orientationTiff(6, 0))),
        mrwFile(orientationTiff(5, 0)),
        crwFile(1234567890, 90),
        loop,
    };
    TIfd rw2;
    rw2.Entries = {TEntryMaker(true).shorts(23, {400}), TEntryMaker(true).bytes(46, 7, fixtures[0])};
    fixtures.push_back(buildTiff(rw2, true, 0x55));

    const QString corpus = QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/reader/");
    for (size_t f = 0; f < fixtures.size(); ++f) {
        SCOPED_TRACE(f);
        const QByteArray &bytes = fixtures[f];
        const QString name = f == 6 ? QStringLiteral("x.crw") : QStringLiteral("x.jpg");
        // The seed corpus of the reader's fuzz target: the name's extension
        // travels as the first byte (1 = CRW).
        testsupport::writeFile(corpus + QStringLiteral("seed%1").arg(f), QByteArray(1, f == 6 ? '\1' : '\0') + bytes);
        // Every truncation and a sweep of damaged bytes: each read ends.
        for (qsizetype n = 0; n < bytes.size(); ++n)
            readBytes(bytes.left(n), {}, true, name);
        for (qsizetype at = 0; at < bytes.size(); at += 3) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0xA5);
            readBytes(damaged, {}, true, name);
            damaged[at] = char(0xFF);
            readBytes(damaged, {}, true, name);
        }
    }
}

TEST(Reader, CopiedBytesStayWithinTwiceTheFileSize)
{
    // 100 unknown tags all pointing at the same megabyte: read-all copies
    // each value into its own item, until the copy budget is spent.
    const TEntryMaker m(true);
    const uint32_t big = 1 << 20;
    TIfd ifd0;
    for (int i = 0; i < 100; ++i)
        ifd0.Entries.push_back({uint16_t(50000 + i), 7, big, m.u32(8), nullptr, nullptr});
    const QByteArray tiff = buildTiff(ifd0, true) + QByteArray(big, 'x');
    const auto list = readBytes(tiff, {}, true, QStringLiteral("x.tif"));
    qint64 copied = 0;
    int items = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        copied += list->GetItem(i)->GetRawData().size();
        items += list->GetItem(i)->GetRawData().size() == big;
    }
    EXPECT_GE(items, 2);
    EXPECT_LE(copied, 2 * tiff.size() + (1 << 20));
}

// A list emptied for another read (as a refresh worker keeps one for all its
// reads) reads each file as a fresh list asking for the same entries does:
// the same items in the same order, with the same values and fields, counts
// and reader state, whatever the read before it found or added.
TEST(Reader, AnEmptiedListReadsAsAFreshOne)
{
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const struct {
        const char *Name;
        QByteArray Bytes;
        const char *FileName;
    } files[] = {
        {"a Canon JPEG with maker note and XMP", jpegWithTiff(canonTiff(), {segment(0xE1, xmp)}), "a.jpg"},
        {"a big-endian JPEG with two orientations", jpegWithTiff(orientationTiff(6, 3)), "b.jpg"},
        {"an Olympus maker note", jpegWithTiff(olympusTiff(true)), "c.jpg"},
        {"no metadata", tinyJpeg(), "d.jpg"},
        {"a plain TIFF", orientationTiff(8, 0, true), "e.tif"},
        {"damaged", QByteArray("\xFF\xD8\xFF\xE1\x00", 5), "f.jpg"},
    };
    // Catalogue entries the files hold and others they do not; 4, 5, 6 and
    // 472 are also made by the read when not asked for.
    const int wanted[] = {9, 10, 13, 38, 230, 259, 260, 351, 421, 433, 2, 3, 1, 8, 99};
    const auto describe = [](const TVuskImageDataList &list) {
        QStringList lines;
        for (int i = 0; i < list.GetCount(); ++i) {
            const TVuskImageDataItem *item = list.GetItem(i);
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(item->Index())
                         .arg(QString::fromLatin1(item->GetRawData().toHex()))
                         .arg(item->FIfd)
                         .arg(item->FType)
                         .arg(item->FByteOrder)
                         .arg(item->FGroup)
                         .arg(item->FTag)
                         .arg(item->FElement)
                         .arg(item->FCustom);
        }
        lines << QStringLiteral("counts %1 %2 %3").arg(list.ExifCount()).arg(list.MakerNoteCount()).arg(list.IptcCount());
        lines << QStringLiteral("state %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(list.FMakerNoteLayout)
                     .arg(list.FMakerNoteIntel)
                     .arg(list.FIntel)
                     .arg(QString::fromLatin1(list.FMake.toHex()))
                     .arg(list.FApp1Position)
                     .arg(list.FApp1Length)
                     .arg(list.FMakerNoteOffset)
                     .arg(list.FTiffBase)
                     .arg(list.FContainerFlags);
        lines << QStringLiteral("positions %1").arg(list.FMakerNoteValuePositions.size());
        return lines.join(u'\n').toStdString();
    };
    TVuskImageDataList kept;
    kept.AddTags(std::span<const int>(wanted).first(8));
    kept.AddTags(std::span<const int>(wanted).subspan(8));
    for (const bool readAll : {false, true}) {
        // Each file after each other one (and after itself).
        for (const auto &before : files) {
            for (const auto &file : files) {
                SCOPED_TRACE(std::string(before.Name) + " then " + file.Name + (readAll ? ", read all" : ""));
                TVuskImageDataIO io;
                ASSERT_TRUE(kept.ClearValues());
                readerfixtures::readAsFile(io, before.Bytes, QString::fromLatin1(before.FileName), &kept, readAll);
                ASSERT_TRUE(kept.ClearValues());
                // Both lists read the one file, so its date is the same to them.
                const QTemporaryDir dir;
                const QString path = dir.filePath(QString::fromLatin1(file.FileName));
                testsupport::writeFile(path, file.Bytes);
                const bool ok = io.ReadFromFile(path, &kept, readAll);
                TVuskImageDataList fresh;
                fresh.AddTags(std::span<const int>(wanted).first(8));
                fresh.AddTags(std::span<const int>(wanted).subspan(8));
                TVuskImageDataIO freshIo;
                EXPECT_EQ(freshIo.ReadFromFile(path, &fresh, readAll), ok);
                ASSERT_EQ(describe(kept), describe(fresh));
            }
        }
    }
    // Emptied, it holds the entries asked for (and the IPTC segments the
    // reader asked for with the datasets) and nothing of a read.
    ASSERT_TRUE(kept.ClearValues());
    EXPECT_EQ(kept.GetCount(), int(std::size(wanted) + std::size(IptcCarrierTags)));
    EXPECT_FALSE(kept.HasTag(4));
    EXPECT_TRUE(kept.IsEmptyOrAbsent(9));

    // A list with items made before or between its requests cannot say what
    // was asked for: it is left as it is.
    TVuskImageDataList mixed;
    mixed.GetItemByTag(13)->FRaw = "x";
    mixed.AddTag(9);
    EXPECT_FALSE(mixed.ClearValues());
    EXPECT_EQ(mixed.FindItem(13)->GetRawData(), QByteArray("x"));
    TVuskImageDataList all;
    all.AddAllTags();
    EXPECT_FALSE(all.ClearValues());
    EXPECT_EQ(all.GetCount(), 473);
    // Emptied by Clear it may be asked anew.
    all.Clear();
    all.AddTag(9);
    EXPECT_TRUE(all.ClearValues());
    EXPECT_EQ(all.GetCount(), 1);
}
