// SPDX-License-Identifier: GPL-3.0-or-later
// The read of an image into its record, against ExifTool's values of the
// same file.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "platform/DateTime.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace readerfixtures;

namespace {

// Supplies a record with the path to read. Each test declares the item before its record, so the
// item is destroyed after the record that holds a pointer to it.
struct TRefreshFileItem : TImageDataListItem {
    explicit TRefreshFileItem(QString path) : Path(std::move(path)) {}
    [[nodiscard]] QString GetPath() const override { return Path; }
    QString Path;
};

// Each tag in ExifTool's output is an object whose "val" member holds the value. A missing tag
// yields an undefined value, which later reads as an empty string or 0, so a mistyped key fails a
// comparison only when the record does hold something.
QJsonValue Value(const QJsonObject &values, const char *key)
{
    return values.value(QLatin1String(key)).toObject().value(QStringLiteral("val"));
}

// Asks for the value of one source instead of the merged one, so a test can tell which part of the
// file a value came from.
QString SourceText(const TimageData &record, int fieldId, int source)
{
    return ImageDataVariantText(record.GetItemSourceValue(fieldId, source));
}

double SourceNumber(const TimageData &record, int fieldId, int source)
{
    return ImageDataVariantNumber(record.GetItemSourceValue(fieldId, source));
}

// The read function is shared by all records, so it is installed before each test and cleared
// after it. GoogleTest builds a new fixture object for each test, which gives each one its own
// folder, and file names can repeat between tests.
class Refresh : public ::testing::Test {
protected:
    void SetUp() override { InstallImageDataReader(); }
    void TearDown() override { SetImageDataReadFunction(nullptr); }
    QTemporaryDir FFolder;
};

} // namespace

TEST_F(Refresh, RecordAgreesWithExifTool)
{
    const QString image = FFolder.filePath(QStringLiteral("photo.jpg"));
    testsupport::writeFile(image, tinyJpeg(24, 16));
    // City goes to IPTC and State to XMP, while the sidecar below names another city, so a value
    // that lands under the wrong source shows up. Longitude is given as a positive number with the
    // reference W, which makes the sign the reader's work.
    const QString error = runExifTool(
        {"-overwrite_original", "-Make=Canon", "-Model=Test Cam", "-FNumber=2.8", "-ExposureTime=0.004", "-ISO=200",
         "-FocalLength=35", "-DateTimeOriginal=2020:05:01 14:00:00", "-SubSecTimeOriginal=25", "-Artist=Ann Artist",
         "-EXIF:Copyright=Free use", "-GPSLatitude=46.95", "-GPSLatitudeRef=N", "-GPSLongitude=7.45",
         "-GPSLongitudeRef=W", "-GPSAltitude=540", "-GPSAltitudeRef=0", "-IPTC:CodedCharacterSet=UTF8",
         "-IPTC:City=Bern", "-IPTC:Keywords=zebra", "-IPTC:Keywords=Alp", "-IPTC:DateCreated=20090501",
         "-IPTC:TimeCreated=12:30:00+02:00", "-XMP-photoshop:State=Bernese", "--", image});
    // The call returns an error text, empty on success. The test stops here on failure, since
    // nothing below would have its values in the file.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The sidecar's extension case differs from what the image name suggests.
    testsupport::writeFile(FFolder.filePath(QStringLiteral("photo.XMP")),
                           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='r'><rdf:Description "
                           "xmlns:photoshop='p' photoshop:City='Thun'/></rdf:RDF></x:xmpmeta>");
    // Read only after ExifTool has rewritten the image, because the file size compared below must
    // be that of the final file.
    const QJsonObject values = exifToolValues(image);
    ASSERT_FALSE(values.isEmpty());

    TRefreshFileItem item(image);
    TimageData record(&item);
    ASSERT_TRUE(record.Refresh(false));
    EXPECT_TRUE(record.IsRead());

    EXPECT_EQ(SourceText(record, fiCameraMake, srcExif), Value(values, "IFD0:Make").toString());
    EXPECT_EQ(SourceText(record, fiCameraModel, srcExif), Value(values, "IFD0:Model").toString());
    EXPECT_EQ(SourceText(record, fiArtist, srcExif), Value(values, "IFD0:Artist").toString());
    EXPECT_EQ(SourceText(record, fiCopyright, srcExif), Value(values, "IFD0:Copyright").toString());
    // The aperture is stored as a fraction, so the quotient is compared with a small tolerance and
    // not for equality.
    EXPECT_NEAR(SourceNumber(record, fiAperture, srcExif), Value(values, "ExifIFD:FNumber").toDouble(), 1e-9);
    EXPECT_NEAR(SourceNumber(record, fiFocalLength, srcExif), Value(values, "ExifIFD:FocalLength").toDouble(), 1e-9);
    EXPECT_EQ(SourceNumber(record, fiISO, srcExif), Value(values, "ExifIFD:ISO").toDouble());
    EXPECT_NEAR(record.GetExposureSeconds(), Value(values, "ExifIFD:ExposureTime").toDouble(), 1e-12);
    // 0.004 s is 1/250, and the text form shows the fraction while GetExposureSeconds gives the
    // number.
    EXPECT_EQ(SourceText(record, fiExposureTime, srcExif), QStringLiteral("1/250"));
    // EXIF keeps a coordinate as degrees, minutes and seconds in fractions, so the way there and
    // back costs some rounding.
    EXPECT_NEAR(record.GetLatitude(0), Value(values, "GPS:GPSLatitude").toDouble(), 1e-7);
    // ExifTool's GPS group gives the plain 7.45 and keeps W in a separate tag. The record folds
    // both into one signed number, west being negative, hence the minus sign.
    EXPECT_NEAR(record.GetLongitude(0), -Value(values, "GPS:GPSLongitude").toDouble(), 1e-7);
    EXPECT_NEAR(SourceNumber(record, fiAltitude, srcExif), Value(values, "GPS:GPSAltitude").toDouble(), 1e-9);
    // In this format mm is the month and nn the minutes. With the two swapped the text would no
    // longer match EXIF's own form, 2020:05:01 14:00:00.
    EXPECT_EQ(platform::FormatDateTime(QStringLiteral("yyyy:mm:dd hh:nn:ss"),
                                       record.GetItemSourceValue(fiTakenDate, srcExif).AsDouble()),
              Value(values, "ExifIFD:DateTimeOriginal").toString());
    // The digits of SubSecTimeOriginal are a decimal fraction of a second: 25 means 0.25 s and so
    // 250 ms, not 25.
    EXPECT_EQ(record.GetTakenMilliseconds(), 250);
    EXPECT_EQ(record.GetImageWidth(), Value(values, "File:ImageWidth").toInt());
    EXPECT_EQ(record.GetImageHeight(), Value(values, "File:ImageHeight").toInt());
    EXPECT_EQ(SourceText(record, fiImageResolution, srcExif), QStringLiteral("24x16"));
    EXPECT_EQ(SourceNumber(record, fiFileSize, srcExif), Value(values, "System:FileSize").toDouble());

    EXPECT_TRUE(record.HasIptc());
    EXPECT_TRUE(record.IsIptcUtf8());
    EXPECT_EQ(SourceText(record, fiCity, srcIptc), Value(values, "IPTC:City").toString());
    // The file lists zebra before Alp. The record returns the keywords sorted and joined by line
    // breaks, so the expected order is not the order of writing.
    EXPECT_EQ(SourceText(record, fiKeywords, srcIptc), QStringLiteral("Alp\nzebra"));
    // IPTC holds date and time in two separate fields, which the record joins into one value. It
    // keeps the local 12:30 and is not shifted to UTC.
    EXPECT_DOUBLE_EQ(record.GetItemSourceValue(fiCreatedDate, srcIptc).AsDouble(),
                     testsupport::EncodeDateTime(2009, 5, 1, 12, 30, 0, 0));
    // Offsets are fractions of a day, as the date values are: +02:00 is 2/24, about 0.0833.
    EXPECT_NEAR(record.GetOriginalCreatedDateOffset(), 2.0 / 24, 1e-9);

    EXPECT_TRUE(record.HasXmp());
    EXPECT_EQ(SourceText(record, fiState, srcXmp), Value(values, "XMP-photoshop:State").toString());
    EXPECT_TRUE(record.HasSidecar());
    // The image's own IPTC city is Bern, so Thun can only have come from the sidecar file.
    EXPECT_EQ(SourceText(record, fiCity, srcSidecarXmp), QStringLiteral("Thun"));
    // The sidecar comes first in the merge.
    EXPECT_EQ(ImageDataVariantText(record.GetItemValue(fiCity)), QStringLiteral("Thun"));
}

TEST_F(Refresh, FilesWithoutOrWithDamagedMetadataAreStillRead)
{
    const QByteArray jpeg = tinyJpeg(20, 30);
    // The TIFF header points to a directory at offset 8, where the bytes ff ff claim 65535 entries
    // with almost nothing behind them. The length 8 is passed explicitly because the header
    // contains zero bytes, at which a plain C string would end.
    const QByteArray withExif = jpegWithSegments(jpeg, {exifSegment(QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(4, '\xff'))});
    // The broken file is the first half of the damaged one, so it is cut off as well. HasSize
    // false means only that the test does not check the picture size for that row.
    const struct {
        const char *Name;
        QByteArray Bytes;
        bool HasSize;
    } cases[] = {{"plain.jpg", jpeg, true}, {"broken.jpg", withExif.left(withExif.size() / 2), false},
                 {"empty.jpg", QByteArray(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FFolder.filePath(QString::fromLatin1(c.Name));
        testsupport::writeFile(path, c.Bytes);
        TRefreshFileItem item(path);
        TimageData record(&item);
        // Damage is no reason for Refresh to fail: even the empty file gives true and a record
        // marked as read, with a file size of 0.
        EXPECT_TRUE(record.Refresh(false));
        EXPECT_TRUE(record.IsRead());
        EXPECT_EQ(SourceNumber(record, fiFileSize, srcExif), double(c.Bytes.size()));
        if (c.HasSize) {
            EXPECT_EQ(SourceText(record, fiImageResolution, srcExif), QStringLiteral("20x30"));
            EXPECT_TRUE(record.IsPortrait());
        }
    }
}

// A camera's JPEG of megabytes: its record comes from the segments before the
// picture data, not from the whole file, and is the record of the same
// segments with a picture of a few bytes (but for the file's size).
TEST_F(Refresh, ALargeJpegIsReadFromItsSegmentsIntoTheSameRecord)
{
    // The flag given to the entry maker must equal the one given to buildTiff below, since both
    // write parts of the same TIFF block. The other tests that build EXIF keep the two equal too.
    const TEntryMaker ii(true);
    auto exif = std::make_shared<TIfd>();
    // TIFF wants the entries of a directory in ascending order of their tags, and the lists here
    // are written in that order. The aperture is 28/10, which is 2.8.
    exif->Entries = {ii.rationals(0x829d, {{28, 10}}), ii.shorts(0x8827, {400}),
                     ii.ascii(0x9003, "2021:06:05 14:03:02"), ii.rationals(0x920a, {{50, 1}})};
    auto gps = std::make_shared<TIfd>();
    gps->Entries = {ii.ascii(0x0001, "N"), ii.rationals(0x0002, {{48, 1}, {8, 1}, {2550, 100}}), ii.ascii(0x0003, "E"),
                    ii.rationals(0x0004, {{11, 1}, {34, 1}, {1200, 100}})};
    TIfd ifd0;
    // Orientation 6 (tag 0x0112) turns the picture by a quarter. The two sub-directories hang from
    // their standard pointer tags, 0x8769 for EXIF and 0x8825 for GPS.
    ifd0.Entries = {ii.ascii(0x010f, "Canon"), ii.ascii(0x0110, "Canon EOS 5D Mark IV"), ii.shorts(0x0112, {6}),
                    ii.sub(0x8769, exif), ii.sub(0x8825, gps)};
    const QByteArray small = jpegWithSegments(tinyJpeg(40, 30), {exifSegment(buildTiff(ifd0, true))});
    // The last two bytes, the JPEG end marker, are taken off, 6 MiB of filler goes in and the
    // marker is put back. The filler byte 0x55 is not 0xff, so it cannot start a marker within the
    // picture data.
    const QByteArray large = small.left(small.size() - 2) + QByteArray(6 << 20, '\x55') + small.right(2);
    const QString smallPath = FFolder.filePath(QStringLiteral("small.jpg"));
    const QString largePath = FFolder.filePath(QStringLiteral("large.jpg"));
    testsupport::writeFile(smallPath, small);
    testsupport::writeFile(largePath, large);

    TRefreshFileItem smallItem(smallPath), largeItem(largePath);
    TimageData smallRecord(&smallItem), largeRecord(&largeItem);
    ASSERT_TRUE(smallRecord.Refresh(false));
    // The counter runs on for the whole thread, so it is noted after the small file was read and
    // the difference covers the large file alone. The limit of 262144 bytes is about one
    // twenty-fourth of the filler, so a read of the whole file cannot pass.
    const int64_t before = TVuskImageDataIO::BytesTakenOnThisThread();
    ASSERT_TRUE(largeRecord.Refresh(false));
    EXPECT_LT(TVuskImageDataIO::BytesTakenOnThisThread() - before, 256 * 1024);

    EXPECT_EQ(SourceText(largeRecord, fiCameraModel, srcExif), QStringLiteral("Canon EOS 5D Mark IV"));
    EXPECT_EQ(SourceText(largeRecord, fiImageResolution, srcExif), QStringLiteral("40x30"));
    // The size must be that of the file on disk, although only its beginning was read.
    EXPECT_EQ(SourceNumber(largeRecord, fiFileSize, srcExif), double(large.size()));
    // The stored picture is 40 wide and 30 high, thus landscape. It counts as portrait because
    // orientation 6 is taken into account, while the resolution text above stays 40x30.
    EXPECT_TRUE(largeRecord.IsPortrait());
    EXPECT_FALSE(largeRecord.GetItemValue(fiCoordinates).IsNull());
    // Both bounds are valid fields, hence the inclusive comparison. Going through the whole range
    // brings a newly added field under the check without a change here.
    for (int field = ImageDataFieldFirst; field <= ImageDataFieldLast; ++field) {
        // The two files differ by the 6 MiB of filler, so this field cannot agree.
        if (field == fiFileSize)
            continue;
        SCOPED_TRACE(field);
        for (int source : {srcExif, srcIptc, srcXmp})
            EXPECT_EQ(SourceText(largeRecord, field, source), SourceText(smallRecord, field, source));
    }
}

// A large JPEG whose EXIF points a value past its segments, into the picture
// data: the record gets that value from a read of the whole file, and the
// rest of its EXIF with it; nothing is dropped as damaged.
TEST_F(Refresh, AValueInThePictureDataIsReadFromTheWholeFile)
{
    const QByteArray model = "Canon EOS R5 (far behind)";
    const TEntryMaker ii(true);
    // Builds the whole file for a given offset. The offset takes four bytes whatever its value, so
    // the length and layout do not depend on it, and a first file built with 0 can be measured to
    // find the real one.
    const auto jpegWithModelAt = [&](uint32_t offset) {
        TIfd ifd0;
        // The model entry is put together by hand so that its value field holds the offset passed
        // in. Type 2 is ASCII, and the count is 26: 25 characters and the closing zero. A text
        // longer than four bytes does not fit in the entry itself, so TIFF reads the field as an
        // offset.
        ifd0.Entries = {ii.ascii(0x010f, "Canon"),
                        TEntry{0x0110, 2, uint32_t(model.size() + 1), ii.u32(offset), {}, {}, {}},
                        ii.shorts(0x0112, {6})};
        const QByteArray small = jpegWithSegments(tinyJpeg(40, 30), {exifSegment(buildTiff(ifd0, true))});
        return small.left(small.size() - 2) + QByteArray(3 << 20, '\x55') + model + '\0' + small.right(2);
    };
    // Measured from the end, the model text begins before the 2 bytes of the end marker, its own
    // zero byte and its 25 characters. TIFF offsets count from the TIFF header and not from the
    // start of the file, so a further 12 bytes come off: 2 for SOI, 2 for the marker, 2 for the
    // length and 6 for the Exif signature.
    const QByteArray draft = jpegWithModelAt(0);
    // Behind SOI, the APP1 marker and length and "Exif\0\0" stands the TIFF header.
    const QByteArray bytes = jpegWithModelAt(uint32_t(draft.size() - 2 - model.size() - 1 - 12));
    const QString path = FFolder.filePath(QStringLiteral("far.jpg"));
    testsupport::writeFile(path, bytes);

    TRefreshFileItem item(path);
    TimageData record(&item);
    ASSERT_TRUE(record.Refresh(false));
    // The full text proves that the reader followed the offset beyond the segments. The checks
    // below it show that the picture size and the orientation were kept along with it.
    EXPECT_EQ(SourceText(record, fiCameraModel, srcExif), QString::fromLatin1(model));
    EXPECT_EQ(SourceText(record, fiImageResolution, srcExif), QStringLiteral("40x30"));
    EXPECT_TRUE(record.IsPortrait());
}

TEST_F(Refresh, CrwTakesItsValuesFromTheThmCompanion)
{
    const QString crw = FFolder.filePath(QStringLiteral("IMG_0001.CRW"));
    testsupport::writeFile(crw, crwFile(1262304000, 0));
    const QString thm = FFolder.filePath(QStringLiteral("IMG_0001.THM"));
    // The companion is an ordinary JPEG under another extension. It shares the CRW's base name and
    // folder, which ties the two together.
    testsupport::writeFile(thm, tinyJpeg(16, 8));
    ASSERT_TRUE(runExifTool({"-overwrite_original", "-Model=Thumb Cam", "--", thm}).isEmpty());
    TRefreshFileItem item(crw);
    TimageData record(&item);
    record.Refresh(false);
    EXPECT_EQ(SourceText(record, fiCameraModel, srcExif), QStringLiteral("Thumb Cam"));
    // The file size too is the companion's, not the CRW's. It is asked from the disk because
    // ExifTool has rewritten the file since it was created.
    EXPECT_EQ(SourceNumber(record, fiFileSize, srcExif), double(QFileInfo(thm).size()));
}

// Writes each row's raw values into a new EXIF block and checks what the record makes of them: the
// exposure as text and as seconds, the zone of the taken date, and whether a focal length is
// assumed.
TEST_F(Refresh, ExifValuesAreNormalised)
{
    // ZoneOffset holds the raw 16 bits of a signed number: 65534 - 65536 = -2 hours. An offset of
    // 30 hours is out of range and leaves 0. No row has a focal length in its file; one is assumed
    // for "IPHONE 3G" and "iPhone", whatever their case, but not for "iPhone 4". Snapping touches
    // the text alone: 1/4000 is shown as 1/3985 since they differ by about 0.00000094, yet the
    // seconds stay 0.00025.
    const struct {
        uint32_t Numerator, Denominator;
        const char *ExposureText;
        double Seconds;
        uint16_t ZoneOffset;
        double OffsetHours;
        const char *Model;
        bool AssumedFocalLength;
    } cases[] = {
        {10, 2500, "1/250", 0.004, 65534, -2, "IPHONE 3G", true},
        {1, 1, "1", 1, 30, 0, "iPhone 4", false},
        {10, 4, "2.5", 2.5, 5, 5, "iPhone", true},
        // Fractions reduced to their lowest terms, however long their
        // numbers; one within a millionth of some 1/(5k) snaps to the first
        // such (1/4000 to 1/3985); a zero numerator leaves them as they are.
        {6, 9, "2/3", 6.0 / 9, 30, 0, "iPhone 4", false},
        {1, 250, "1/250", 0.004, 30, 0, "iPhone 4", false},
        {1, 899, "1/899", 1.0 / 899, 30, 0, "iPhone 4", false},
        {1, 900, "1/900", 1.0 / 900, 30, 0, "iPhone 4", false},
        {1, 901, "1/901", 1.0 / 901, 30, 0, "iPhone 4", false},
        {1, 4000, "1/3985", 0.00025, 30, 0, "iPhone 4", false},
        {2, 4294967294u, "1/2147483647", 2.0 / 4294967294.0, 30, 0, "iPhone 4", false},
        {4294967295u, 4294967295u, "1/1", 1, 30, 0, "iPhone 4", false},
        {0, 3, "0/3", 0, 30, 0, "iPhone 4", false},
        {30, 1, "30", 30, 30, 0, "iPhone 4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ExposureText);
        const TEntryMaker m(true);
        auto exif = std::make_shared<TIfd>();
        // The zone entry is written as raw bytes with type 8, TIFF's signed 16-bit number, so that
        // 65534 reaches the file bit by bit.
        exif->Entries = {m.rationals(33434, {{c.Numerator, c.Denominator}}),
                         m.bytes(34858, 8, m.u16(c.ZoneOffset)),
                         m.ascii(36867, "2021:03:04 05:06:07")};
        TIfd ifd0;
        ifd0.Entries = {m.ascii(271, "Apple"), m.ascii(272, c.Model), m.sub(34665, exif)};
        const QString path = FFolder.filePath(QStringLiteral("normalised.jpg"));
        testsupport::writeFile(path, jpegWithSegments(tinyJpeg(), {exifSegment(buildTiff(ifd0, true))}));
        TRefreshFileItem item(path);
        TimageData record(&item);
        record.Refresh(false);
        // The text may carry the decimal separator of the locale, so 2,5 is accepted for 2.5.
        EXPECT_EQ(SourceText(record, fiExposureTime, srcExif).replace(u',', u'.'), QLatin1String(c.ExposureText));
        EXPECT_DOUBLE_EQ(record.GetExposureSeconds(), c.Seconds);
        EXPECT_NEAR(record.GetOriginalTakenDateOffset(), c.OffsetHours / 24, 1e-9);
        EXPECT_EQ(record.HasAssumedFocalLength(), c.AssumedFocalLength);
    }
}

// The camera's own zones: OffsetTimeOriginal gives the taken date's (before
// the older TimeZoneOffset in hours), OffsetTimeDigitized the created date's
// when nothing else gives it one.
TEST_F(Refresh, CameraUtcOffsetsGiveTheDatesTheirZones)
{
    // The rows cover the order of precedence and bad input. +01:00 wins over a TimeZoneOffset of
    // 5, while a blank offset text falls back to -3. +1:00 lacks a digit and +25:00 is out of
    // range, so neither gives a zone. A zone for the taken date is not passed on to the created
    // date, and in the last row there is no created date that could take +03:00.
    const struct {
        const char *Original, *Digitized;
        int ZoneHours; // TimeZoneOffset, 0 when the file has none
        double TakenHours, CreatedHours; // 1000: no zone
        bool CreatedDate = true;
    } cases[] = {
        {"+02:00", nullptr, 0, 2, 1000},
        {"-05:30", "-05:30", 0, -5.5, -5.5},
        {"+01:00", nullptr, 5, 1, 1000},
        {"   :  ", nullptr, -3, -3, 1000},
        {"+1:00", "+25:00", 0, 1000, 1000},
        {nullptr, "+03:00", 0, 1000, 3},
        {nullptr, "+03:00", 0, 1000, 1000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Original ? c.Original : "none");
        const TEntryMaker m(true);
        auto exif = std::make_shared<TIfd>();
        exif->Entries = {m.ascii(36867, "2021:03:04 05:06:07"), m.ascii(36868, "2021:03:04 05:06:07")};
        // TimeZoneOffset is a signed 16-bit number.
        if (c.ZoneHours != 0)
            exif->Entries.push_back(m.bytes(34858, 8, m.u16(uint16_t(int16_t(c.ZoneHours)))));
        // A null pointer leaves the entry out altogether, which is a different case from the row
        // whose entry is present but blank.
        if (c.Original)
            exif->Entries.push_back(m.ascii(0x9011, c.Original));
        if (c.Digitized)
            exif->Entries.push_back(m.ascii(0x9012, c.Digitized));
        // TimeZoneOffset is 34858 and so belongs before the dates at 36867 and 36868, although it
        // was appended after them. Sorting restores the ascending order TIFF asks for.
        std::sort(exif->Entries.begin(), exif->Entries.end(),
                  [](const auto &a, const auto &b) { return a.Tag < b.Tag; });
        TIfd ifd0;
        ifd0.Entries = {m.ascii(271, "Canon"), m.sub(34665, exif)};
        const QString path = FFolder.filePath(QStringLiteral("zones.jpg"));
        testsupport::writeFile(path, jpegWithSegments(tinyJpeg(), {exifSegment(buildTiff(ifd0, true))}));
        TRefreshFileItem item(path);
        TimageData record(&item);
        record.Refresh(false);
        // A created date without a zone of its own, as an IPTC date alone gives it.
        if (c.CreatedDate)
            record.AddSourceValue(fiCreatedDate, srcIptc, TVariant::FromDateTime(44259));
        // Must follow the adding of the created date, so that the offsets are worked out with that
        // date in place.
        record.InitGpsAndDateValues();
        // Turns an unset offset into 1000, the table's mark for no zone, so that one numeric
        // comparison serves both cases. No real offset comes near that many hours.
        const auto hours = [](double offset) { return IsTimeZoneOffsetSet(offset) ? offset * 24 : 1000.0; };
        EXPECT_NEAR(hours(record.GetTakenDateOffset()), c.TakenHours, 1e-9);
        EXPECT_NEAR(hours(record.GetCreatedDateOffset()), c.CreatedHours, 1e-9);
        EXPECT_EQ(record.HasTakenDateTimeZone(), c.TakenHours != 1000);
    }
}

// The image carries no regions of its own, so the persons come from the sidecar. The second entry
// repeats the first, with the name in capitals and the left edge moved by 0.00005, and is dropped.
// The third has the same name but lies elsewhere, at 0.5, and stays. A duplicate therefore needs
// both the same name, regardless of case, and nearly the same place.
TEST_F(Refresh, SamePersonTwiceIsKeptOnce)
{
    const QString image = FFolder.filePath(QStringLiteral("faces.jpg"));
    testsupport::writeFile(image, tinyJpeg());
    testsupport::writeFile(FFolder.filePath(QStringLiteral("faces.xmp")),
                           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='r'><rdf:Description "
                           "xmlns:MPRI='i' xmlns:MPReg='g'><MPRI:Regions><rdf:Bag>"
                           "<rdf:li MPReg:PersonDisplayName='Anna' MPReg:Rectangle='0.1, 0.2, 0.3, 0.4'/>"
                           "<rdf:li MPReg:PersonDisplayName='ANNA' MPReg:Rectangle='0.10005, 0.2, 0.3, 0.4'/>"
                           "<rdf:li MPReg:PersonDisplayName='Anna' MPReg:Rectangle='0.5, 0.2, 0.3, 0.4'/>"
                           "</rdf:Bag></MPRI:Regions></rdf:Description></rdf:RDF></x:xmpmeta>");
    TRefreshFileItem item(image);
    TimageData record(&item);
    record.Refresh(false);
    // Stops the test on a wrong count, because the lines below use the persons at index 0 and 1.
    ASSERT_EQ(record.GetPersonCount(), 2);
    // The first of two equal entries wins, so its spelling is the one kept.
    EXPECT_EQ(record.GetPerson(0)->GetName(), QStringLiteral("Anna"));
    EXPECT_NEAR(record.GetPerson(1)->GetLeft(1), 0.5, 1e-9);
}

TEST_F(Refresh, UndefinedGpsAltitudeLeavesTheAltitudeUnset)
{
    // GPSAltitude 0/0 above sea level: taken as 0 m the record would show,
    // and a save write, sea level.
    const TEntryMaker m(false);
    auto gps = std::make_shared<TIfd>();
    // 46 degrees and 57 minutes are 46 + 57/60 = 46.95. The single zero byte under tag 5 is the
    // altitude reference for above sea level. There is no longitude, and the latitude is still
    // expected.
    gps->Entries = {m.ascii(1, "N"), m.rationals(2, {{46, 1}, {57, 1}, {0, 1}}), m.bytes(5, 1, QByteArray(1, '\0')),
                    m.rationals(6, {{0, 0}})};
    TIfd ifd0;
    ifd0.Entries = {m.ascii(271, "Maker"), m.sub(34853, gps)};
    const QString path = FFolder.filePath(QStringLiteral("noalt.jpg"));
    testsupport::writeFile(path, jpegWithSegments(tinyJpeg(), {exifSegment(buildTiff(ifd0, false))}));

    TRefreshFileItem item(path);
    TimageData record(&item);
    ASSERT_TRUE(record.Refresh(false));
    // Shows that the bad altitude does not cost the record the rest of its GPS block.
    EXPECT_NEAR(record.GetLatitude(0), 46.95, 1e-9);
    EXPECT_FALSE(IsAltitudeSet(SourceNumber(record, fiAltitude, srcExif)));
    // The merged value is checked besides the EXIF one, so an altitude of 0 cannot slip in at the
    // merge either.
    EXPECT_FALSE(IsAltitudeSet(ImageDataVariantNumber(record.GetItemValue(fiAltitude))));
    // ExifTool has no number for it either.
    const QJsonValue altitude = Value(exifToolValues(path), "GPS:GPSAltitude");
    EXPECT_FALSE(altitude.isDouble()) << altitude.toVariant().toString().toStdString();
}

// The identity a save checks is that of the file the record names, taken
// from the file whose bytes were read; a CRW read through its THM companion
// keeps the CRW's.
TEST_F(Refresh, ReadIdentityIsThatOfTheImageNamed)
{
    // Device and inode together identify a file on a POSIX system. stat does not open the file, so
    // it does not block on the FIFO, and a name that does not exist gives the pair 0, 0.
    const auto identityOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0
                   ? std::pair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino))
                   : std::pair<quint64, quint64>(0, 0);
    };
    testsupport::writeFile(FFolder.filePath(QStringLiteral("plain.jpg")), tinyJpeg(20, 10));
    testsupport::writeFile(FFolder.filePath(QStringLiteral("IMG_0002.CRW")), crwFile(1262304000, 0));
    testsupport::writeFile(FFolder.filePath(QStringLiteral("IMG_0002.THM")), tinyJpeg(16, 8));
    testsupport::writeFile(FFolder.filePath(QStringLiteral("IMG_0003.crw")), crwFile(1262304000, 0));
    // A FIFO named like a picture must neither block the read nor lose its name's identity.
    ASSERT_EQ(::mkfifo(QFile::encodeName(FFolder.filePath(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
    // For IMG_0002.CRW the expected size is that of its THM, although the identity must be the
    // CRW's. IMG_0003.crw has no companion and reports its own size, and the FIFO reports 0.
    const struct {
        const char *Name;
        qint64 FileSize; // -2: not checked
    } cases[] = {{"plain.jpg", tinyJpeg(20, 10).size()},
                 {"IMG_0002.CRW", tinyJpeg(16, 8).size()},
                 {"IMG_0003.crw", crwFile(1262304000, 0).size()},
                 {"pipe.jpg", 0},
                 {"missing.jpg", -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FFolder.filePath(QString::fromLatin1(c.Name));
        TRefreshFileItem item(path);
        TimageData record(&item);
        record.Refresh(false);
        // Holds for the missing file as well: a record counts as read once the attempt has been
        // made.
        EXPECT_TRUE(record.IsRead());
        const TFileStamp stamp = record.GetReadFileStamp();
        // For the missing file both sides are 0, 0, so its stamp must stay empty.
        EXPECT_EQ(std::make_pair(stamp.Device, stamp.Inode), identityOf(path));
        EXPECT_TRUE(stamp == TFileStamp::OfFile(path)) << "size and times as well";
        if (c.FileSize != -2)
            EXPECT_EQ(SourceNumber(record, fiFileSize, srcExif), double(c.FileSize));
    }
    // Guards the comparison in the loop: had stat failed for the CRW, an empty stamp would have
    // matched 0, 0 and the test would have passed without proving anything.
    EXPECT_NE(identityOf(FFolder.filePath(QStringLiteral("IMG_0002.CRW"))), std::make_pair(quint64(0), quint64(0)));
}
