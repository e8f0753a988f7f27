// SPDX-License-Identifier: GPL-3.0-or-later
// The reader against ExifTool: tags written by ExifTool into small JPEG and
// TIFF images read back by our reader with the values `exiftool -n` reports.
#include "ReaderFixtures.h"
#include "common/TestSupport.h"
#include "imagedata/reader/VuskImageDataGpsData.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace readerfixtures;

namespace {

// A JPEG and a TIFF are made with Qt, tagged by ExifTool from the list below, and then read by the
// project's reader and by ExifTool, whose JSON serves as the reference. compareAll drives this: it
// hands EXIF and IPTC items to helpers that find the reference value by group and numeric id and
// even out differences of notation. It then reads the file again for a chosen set of tags and
// derives GPS data from that second list. The literal results expected there follow from the
// values in this list, so both must change together.
const QStringList CommonTags = {
    QStringLiteral("-Make=Canon"),
    QStringLiteral("-Model=EOS Test"),
    QStringLiteral("-Orientation#=6"),
    QStringLiteral("-Software=Lodestamp test"),
    QStringLiteral("-Artist=A. Person"),
    QStringLiteral("-Copyright=(c) Someone"),
    QStringLiteral("-ImageDescription=Lake view"),
    QStringLiteral("-XPTitle=Title"),
    QStringLiteral("-XPComment=Comment"),
    QStringLiteral("-ModifyDate=2021:06:05 10:11:12"),
    QStringLiteral("-DateTimeOriginal=2021:06:05 04:03:02"),
    QStringLiteral("-CreateDate=2021:06:05 04:03:03"),
    QStringLiteral("-SubSecTimeOriginal=123"),
    QStringLiteral("-TimeZoneOffset=2"),
    QStringLiteral("-OffsetTime=-05:30"),
    QStringLiteral("-OffsetTimeOriginal=+02:00"),
    QStringLiteral("-OffsetTimeDigitized=+02:00"),
    QStringLiteral("-ExposureTime=0.004"),
    QStringLiteral("-FNumber=2.8"),
    QStringLiteral("-ISO=200"),
    QStringLiteral("-FocalLength=50"),
    QStringLiteral("-ExposureProgram#=2"),
    QStringLiteral("-MeteringMode#=5"),
    QStringLiteral("-Flash#=16"),
    QStringLiteral("-ExposureCompensation=-0.5"),
    QStringLiteral("-ExifImageWidth=4000"),
    QStringLiteral("-ExifImageHeight=3000"),
    QStringLiteral("-FocalPlaneXResolution=16467"),
    QStringLiteral("-FocalPlaneYResolution=16467"),
    QStringLiteral("-FocalPlaneResolutionUnit#=2"),
    QStringLiteral("-GPSVersionID=2.3.0.0"),
    QStringLiteral("-GPSLatitude=48.1404166667"),
    QStringLiteral("-GPSLatitudeRef=S"),
    QStringLiteral("-GPSLongitude=11.5"),
    QStringLiteral("-GPSLongitudeRef=E"),
    QStringLiteral("-GPSAltitude=1234.567"),
    QStringLiteral("-GPSAltitudeRef#=1"),
    QStringLiteral("-GPSTimeStamp=12:34:56"),
    QStringLiteral("-GPSDateStamp=2021:06:05"),
    QStringLiteral("-GPSSpeed=100"),
    QStringLiteral("-GPSSpeedRef=M"),
    QStringLiteral("-GPSImgDirection=123.5"),
    QStringLiteral("-GPSImgDirectionRef=T"),
    QStringLiteral("-GPSMapDatum=WGS-84"),
    QStringLiteral("-GPSMeasureMode=3"),
    QStringLiteral("-GPSSatellites=7"),
    QStringLiteral("-InteropIndex=R98"),
    QStringLiteral("-IPTC:Keywords=b"),
    QStringLiteral("-IPTC:Keywords=a"),
    QStringLiteral("-IPTC:Keywords=B"),
    QStringLiteral("-IPTC:City=Bern"),
    QStringLiteral("-IPTC:Country-PrimaryLocationName=Switzerland"),
    QStringLiteral("-IPTC:Caption-Abstract=A caption"),
    QStringLiteral("-IPTC:SupplementalCategories=Lakes"),
    QStringLiteral("-IPTC:DateCreated=2009:05:01"),
    QStringLiteral("-IPTC:TimeCreated=12:30:00+02:00"),
    QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
    QStringLiteral("-XMP:City=Bern"),
    QStringLiteral("-XMP:Creator=A. Person"),
};

// The names must equal the groups that stand before the colon in the keys of exifToolValues. An
// IFD with no counterpart gives an empty string, which makes expectSameAsExifTool return without a
// check.
QString exifToolGroup(uint8_t ifd)
{
    switch (ifd) {
    case vifdIfd0:
        return QStringLiteral("IFD0");
    case vifdExif:
        return QStringLiteral("ExifIFD");
    case vifdGps:
        return QStringLiteral("GPS");
    case vifdInterop:
        return QStringLiteral("InteropIFD");
    case vifdIfd1:
        return QStringLiteral("IFD1");
    default:
        return {};
    }
}

// Keys have the form group:name, so the search compares the prefix with its colon, which keeps a
// longer group name from matching, and then the numeric id. The first match in key order wins;
// Undefined tells the caller that there is none.
QJsonValue findById(const QJsonObject &values, const QString &group, int id)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.key().startsWith(group + u':'))
            continue;
        const QJsonObject o = it.value().toObject();
        // The default of -1 keeps an entry without an id from passing for tag 0, which is a real
        // tag in the GPS group.
        if (o.value(QStringLiteral("id")).toInt(-1) == id)
            return o.value(QStringLiteral("val"));
    }
    return QJsonValue(QJsonValue::Undefined);
}

QStringList valueWords(const QJsonValue &v)
{
    if (v.isDouble())
        return {QString::number(v.toDouble(), 'g', 17)};
    return v.toString().split(u' ', Qt::SkipEmptyParts);
}

// The tolerance is relative to the reference b above 1 and absolute below it: 16467 may differ by
// about 0.016, while 0.004 may differ by 0.000001.
bool sameNumber(double a, double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

// One EXIF item against ExifTool's value of the same tag in the same IFD.
// ExifTool prints some values converted even with -n: GPS angles as decimal
// degrees, the GPS time as h:m:s, offsets as absolute file positions, UTF-16
// texts decoded and undefined bytes as numbers.
void expectSameAsExifTool(const TVuskImageDataItem &item, const QJsonObject &values, int64_t tiffBase)
{
    const QString group = exifToolGroup(item.FIfd);
    if (group.isEmpty())
        return;
    SCOPED_TRACE(QStringLiteral("%1 tag %2 (index %3)").arg(group).arg(item.FTag).arg(item.Index()).toStdString());
    const QJsonValue expected = findById(values, group, int(item.FTag));
    // An ASSERT leaves only this function, so compareAll still goes on with the next item.
    ASSERT_FALSE(expected.isUndefined()) << "ExifTool lacks this tag";
    const QString text = expected.isString() ? expected.toString() : QString();
    // Binary values come as base64 text behind this seven-character prefix, which mid(7) cuts off;
    // they are compared byte for byte.
    if (text.startsWith(QLatin1String("base64:"))) {
        EXPECT_EQ(item.GetRawData(), QByteArray::fromBase64(text.mid(7).toLatin1()));
        return;
    }
    const bool gps = item.FIfd == vifdGps;
    // These four tags hold degrees, minutes and seconds. For the latitude, 48, 8 and 25.5 give 48
    // + 8/60 + 25.5/3600 = 48.1404167. The hemisphere is a tag of its own, so both sides are
    // positive here.
    if (gps && (item.FTag == 2 || item.FTag == 4 || item.FTag == 20 || item.FTag == 22)) {
        ASSERT_EQ(item.GetValueCount(), 3);
        const double decimal = item.GetArrayValue(0).AsDouble() + item.GetArrayValue(1).AsDouble() / 60
                               + item.GetArrayValue(2).AsDouble() / 3600;
        EXPECT_NEAR(decimal, expected.toDouble(), 1e-9);
        return;
    }
    if (gps && item.FTag == 7) {
        const QStringList hms = text.split(u':');
        ASSERT_EQ(hms.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sameNumber(item.GetArrayValue(i).AsDouble(), hms[i].toDouble())) << i;
        return;
    }
    // The reader keeps these offsets relative to the TIFF header, so the position of that header
    // in the file is added before comparing.
    if (item.FTag == 513 || item.FTag == 273) {
        EXPECT_EQ(int64_t(item.GetArrayValue(0).AsDouble()) + tiffBase, int64_t(expected.toDouble()));
        return;
    }
    // These byte tags carry UTF-16 text whose terminating null the reader keeps and ExifTool
    // drops.
    if (item.FType == vtByte && item.FTag >= 40091 && item.FTag <= 40095) {
        EXPECT_EQ(item.GetWideText().remove(QChar(0)), text);
        return;
    }
    switch (item.FType) {
    case vtAscii:
        // Text made of digits, such as the sub-second value 123, arrives as a JSON number and has
        // to be turned back into text first.
        EXPECT_EQ(item.GetDisplayText().AsText(), expected.isString() ? text : valueWords(expected).join(u' '));
        return;
    case vtUndefined:
        // One word for each byte means that ExifTool printed numbers, as in 1 2 3 0, and the loop
        // at the end compares them. Four bytes printed as the single word 0232 are text and are
        // compared below. A single byte fits both readings and is taken as text.
        if (valueWords(expected).size() == item.GetRawData().size() && item.GetRawData().size() > 1)
            break; // bytes printed as numbers
        EXPECT_EQ(QString::fromLatin1(item.GetRawData()).remove(QChar(0)).trimmed(), valueWords(expected).join(u' '));
        return;
    default:
        break;
    }
    const QStringList words = valueWords(expected);
    ASSERT_EQ(words.size(), item.GetValueCount());
    for (int i = 0; i < item.GetValueCount(); ++i) {
        // For byte types each value is one raw byte. The cast to uint8_t keeps bytes above 127
        // from turning negative where char is signed.
        const double ours = item.FType == vtByte || item.FType == vtSByte || item.FType == vtUndefined
                                ? double(uint8_t(item.GetRawData()[i]))
                                : item.GetArrayValue(i).AsDouble();
        EXPECT_TRUE(sameNumber(ours, words[i].toDouble())) << i << ": " << ours << " vs " << words[i].toStdString();
    }
}

// FTag is the IPTC record and FElement the dataset within it. A dataset that occurs several times
// is an array in ExifTool's JSON but a single item with \r\n between the entries in the reader's
// list, so the two forms are compared as sets of lines.
void expectIptcSameAsExifTool(const TVuskImageDataItem &item, const QJsonObject &values)
{
    SCOPED_TRACE(QStringLiteral("IPTC %1:%2").arg(item.FTag).arg(item.FElement).toStdString());
    // Datasets 1:90 and 2:90 share their number: the coded character set goes by name.
    const QJsonValue expected = item.FTag == 1
                                    ? values.value(QStringLiteral("IPTC:CodedCharacterSet")).toObject().value(QStringLiteral("val"))
                                    : findById(values, QStringLiteral("IPTC"), item.FElement);
    ASSERT_FALSE(expected.isUndefined());
    if (expected.isArray()) {
        QStringList lines;
        for (const QJsonValue &v : expected.toArray())
            lines.append(v.toString());
        lines.sort(Qt::CaseInsensitive);
        // This comparison respects case, so b and B both stay in lines. That is why the number of
        // keywords is checked against a fixed 2 and the lookup below ignores case.
        lines.removeDuplicates();
        QStringList ours = QString::fromUtf8(item.GetRawData()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_EQ(ours.size(), item.Index() == 433 ? 2 : ours.size()); // b, a, B keep a and b
        for (const QString &o : ours)
            EXPECT_TRUE(lines.contains(o, Qt::CaseInsensitive)) << o.toStdString();
        return;
    }
    QString ours = QString::fromUtf8(item.GetRawData());
    // With one entry ExifTool gives plain text rather than an array, so the line separators of
    // these two items are taken out before the comparison.
    if (item.Index() == 433 || item.Index() == 434)
        ours.remove(QStringLiteral("\r\n"));
    QString theirs = expected.isString() ? expected.toString() : QString::number(expected.toDouble());
    // Dates and times: ExifTool prints CCYY:MM:DD and HH:MM:SS+HH:MM.
    if (item.FTag == 2 && (item.FElement == 55 || item.FElement == 60 || item.FElement == 30 || item.FElement == 35))
        theirs.remove(u':');
    // The reader trims as Delphi does: every control character goes, so the
    // ESC of the UTF-8 designation ESC % G as well.
    while (!theirs.isEmpty() && theirs.front() <= u' ')
        theirs.remove(0, 1);
    while (!theirs.isEmpty() && theirs.back() <= u' ')
        theirs.chop(1);
    EXPECT_EQ(ours, theirs);
}

// Each test gets its own fixture object and so its own temporary folder, which is deleted with the
// image and the thumbnail when the test ends.
class ReaderExifTool : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Saves a 16 x 8 image and has ExifTool write CommonTags into it; a JPEG also gets an embedded
    // thumbnail. The checks are EXPECT and not ASSERT, because ASSERT cannot be used in a function
    // that returns a value. After a failure the path is still returned and later checks fail as
    // well.
    QString makeImage(const char *format, const QString &name)
    {
        const QString path = dir.filePath(name);
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(path, format));
        QImage thumb(8, 4, QImage::Format_RGB32);
        thumb.fill(Qt::red);
        const QString thumbPath = dir.filePath(QStringLiteral("thumb.jpg"));
        EXPECT_TRUE(thumb.save(thumbPath, "JPEG"));
        QStringList args = {QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
        // A # after a tag name makes ExifTool take the raw number instead of its printed form, so
        // Orientation#=6 stores 6.
        args += CommonTags;
        if (QByteArray(format) == "JPEG")
            args += QStringLiteral("-ThumbnailImage<=") + thumbPath;
        // The double dash ends the options, so whatever follows is taken as a file name.
        args += {QStringLiteral("--"), path};
        const QString error = runExifTool(args);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    // Takes the crop factor as an argument because the reader computes it from the image size it
    // finds, and that differs between the two formats.
    void compareAll(const QString &path, double cropFactor)
    {
        const QJsonObject values = exifToolValues(path);
        ASSERT_FALSE(values.isEmpty());
        const std::unique_ptr<TVuskImageDataList> list = readerfixtures::readAllTags(path);
        int exif = 0, iptc = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            const TVuskImageDataItem &item = *list->GetItem(i);
            // ExifTool unpacks the XMP, IPTC and Photoshop blocks of a TIFF
            // rather than listing them: their contents are compared as IPTC.
            const bool container = item.Index() == 180 || item.Index() == 246 || item.Index() == 247
                                   || item.Index() == 222;
            // Maker notes have no group to look up. Item 99 holds the thumbnail bytes, which the
            // JPEG test checks by itself, and item 8 is computed rather than stored, so its value
            // is checked further down.
            if (item.FGroup == vgExif && item.FIfd != vifdMakerNote && item.Index() != 99 && item.Index() != 8
                && !container) {
                expectSameAsExifTool(item, values, list->FTiffBase);
                ++exif;
            } else if (item.FGroup == vgIptc) {
                expectIptcSameAsExifTool(item, values);
                ++iptc;
            }
        }
        // Enough of the written tags arrived to make the comparison mean something.
        EXPECT_GT(exif, 40);
        EXPECT_GT(iptc, 5);

        // A request of single entries reads the same bytes as read-all.
        TVuskImageDataList wanted;
        // From here on the list names the wanted items and the read-all flag is false, so the
        // reader has to pick entries instead of taking all of them.
        wanted.AddTags(TVuskImageDataList::GpsTags());
        wanted.AddTags(TVuskImageDataList::DateTags());
        for (int i : {38, 42, 53, 72, 39, 29, 26, 25, 433, 439, 471, 251, 252, 13, 4, 5, 6, 9, 10, 180, 3, 2, 472})
            wanted.AddTag(i);
        TVuskImageDataIO io;
        ASSERT_TRUE(io.ReadFromFile(path, &wanted, false));
        for (int i = 0; i < wanted.GetCount(); ++i) {
            const TVuskImageDataItem *item = wanted.GetItem(i);
            if (item->FGroup != vgExif && item->FGroup != vgIptc)
                continue;
            // The full list must contain each EXIF or IPTC item of the short one. Items of other
            // groups are left out of this loop, and some of them are checked by value after it.
            const TVuskImageDataItem *full = list->FindItem(item->Index());
            ASSERT_NE(full, nullptr) << item->Index();
            EXPECT_EQ(item->GetRawData(), full->GetRawData()) << item->Index();
        }
        EXPECT_EQ(wanted.FindItem(4)->GetValue().AsText(), QStringLiteral("16"));
        EXPECT_EQ(wanted.FindItem(5)->GetValue().AsText(), QStringLiteral("8"));
        EXPECT_EQ(wanted.FindItem(3)->GetValue().AsInteger(), QFileInfo(path).size());
        EXPECT_EQ(wanted.FindItem(1)->GetValue().AsText(), QFileInfo(path).completeBaseName());
        // FocalLengthIn35mmFilm is missing: the crop factor is computed.
        ASSERT_NE(wanted.FindItem(8), nullptr);
        EXPECT_DOUBLE_EQ(wanted.FindItem(8)->GetValue().AsDouble(), cropFactor);

        TVuskImageDataGpsData gps;
        gps.LoadFromList(wanted);
        // South makes the latitude negative, and the altitude reference 1 does the same for the
        // altitude.
        EXPECT_NEAR(gps.FLatitude.GetDecimal(), -48.1404166667, 1e-8);
        EXPECT_NEAR(gps.FLongitude.GetDecimal(), 11.5, 1e-8);
        EXPECT_NEAR(gps.GetAltitude(), -1234.567, 1e-4); // ExifTool's rational of it
        // The speed was written as 100 with reference M for miles: 100 x 1.609344 = 160.9344 km/h.
        EXPECT_NEAR(gps.GetSpeedKmh(), 160.9344, 1e-9);
        EXPECT_DOUBLE_EQ(gps.FImageDirection, 123.5);
        EXPECT_EQ(gps.FImageDirectionRef, 'T');
        // Date and time are kept apart, as whole days and as a fraction of a day, so their sum is
        // the complete moment.
        EXPECT_DOUBLE_EQ(gps.FDateStamp + gps.FTimeStamp, testsupport::EncodeDateTime(2021, 6, 5, 12, 34, 56, 0));
        EXPECT_EQ(gps.FMapDatum, QStringLiteral("WGS-84"));
        EXPECT_EQ(gps.FMeasureMode, '3');
    }
};

} // namespace

TEST_F(ReaderExifTool, JpegValuesAgreeWithExifTool)
{
    const QString path = makeImage("JPEG", QStringLiteral("photo.jpg"));
    // The EXIF size of 4000 x 3000 has a diagonal of 5000 pixels. At 16467 pixels per inch that is
    // 5000 / 16467 x 25.4 = 7.712 mm, and the 43.267 mm diagonal of a 36 x 24 mm frame divided by
    // it gives 5.61.
    compareAll(path, 5.61);

    const std::unique_ptr<TVuskImageDataList> list = readerfixtures::readAllTags(path);
    // The thumbnail's bytes, the XMP packet and the UTF-8 designation.
    const QJsonObject values = exifToolValues(path);
    ASSERT_NE(list->FindItem(99), nullptr);
    // Tag 514 in IFD1 is the thumbnail length, so the size must agree with it. The next two checks
    // look for the JPEG start and end markers and so catch a block read from a shifted position.
    EXPECT_EQ(list->FindItem(99)->GetRawData().size(), findById(values, QStringLiteral("IFD1"), 514).toInt());
    EXPECT_TRUE(list->FindItem(99)->GetRawData().startsWith("\xFF\xD8"));
    EXPECT_TRUE(list->FindItem(99)->GetRawData().endsWith("\xFF\xD9"));
    ASSERT_NE(list->FindItem(472), nullptr);
    const QByteArray xmp = list->FindItem(472)->GetRawData();
    EXPECT_TRUE(xmp.startsWith("<?xpacket")) << xmp.left(20).toStdString();
    EXPECT_TRUE(xmp.contains("Bern"));
    EXPECT_TRUE(xmp.trimmed().endsWith("<?xpacket end='w'?>"));
    // ExifTool stored ESC % G for UTF8; the reader's trimming removes the ESC and leaves the two
    // visible characters.
    EXPECT_EQ(list->FindItem(420)->GetValue().AsText(), QStringLiteral("%G"));
    EXPECT_EQ(TVuskImageDataIO::ReadImageOrientation(path), 6);
    // The camera's zones of ModifyDate, DateTimeOriginal and CreateDate.
    for (const auto &[index, zone] : {std::pair{473, "-05:30"}, std::pair{474, "+02:00"}, std::pair{475, "+02:00"}}) {
        ASSERT_NE(list->FindItem(index), nullptr) << index;
        EXPECT_EQ(list->FindItem(index)->GetValueText().AsText(), QLatin1String(zone)) << index;
    }
}

TEST_F(ReaderExifTool, TiffValuesAgreeWithExifTool)
{
    const QString path = makeImage("TIFF", QStringLiteral("photo.tif"));
    // ImageWidth 16 x 8 comes before the EXIF pixel dimensions: a tiny sensor.
    compareAll(path, 1568.05);
    EXPECT_EQ(TVuskImageDataIO::ReadImageOrientation(path), 6);
}
