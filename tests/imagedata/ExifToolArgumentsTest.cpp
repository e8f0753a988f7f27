// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"
#include "common/TestSupport.h"
#include "foundation/GeoCoordinate.h"
#include "imagedata/ExifToolArguments.h"
#include "imagedata/FileFormat.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using imagedatatest::MakeReadRecord;

namespace {

// The field arguments as "tag op value" lines.
QStringList Rendered(const TExifToolParams &params)
{
    // Tag, operator and value are joined without spaces, so an added keyword reads
    // "XMP:Subject+=f" and a cleared tag ends in "=" with nothing after it. The order of the
    // parameters is kept, which lets tests check what is written first.
    QStringList lines;
    for (int i = 0; i < params.GetCount(); ++i) {
        const TExifToolParam *p = params.GetParam(i);
        lines << QString::fromLatin1(p->Tag + p->Operator) + p->Value;
    }
    return lines;
}

// Collects into a fresh parameter list on each call, so a test can change the record or the
// options and build again without leftovers from the earlier result.
QStringList Build(TimageData &record, TExifToolTargetKind kind, const TExifToolBuildOptions &options)
{
    TExifToolParams params(1252);
    BuildExifToolParams(params, record, kind, options);
    return Rendered(params);
}

// Switches on the three groups for an image file and leaves the other options at their defaults;
// tests change single options on the returned copy.
TExifToolBuildOptions ImageOptions()
{
    TExifToolBuildOptions options;
    options.WriteExif = options.WriteEmbedded = options.WriteXmp = true;
    return options;
}

// The fill function runs last, after the name and the flags are set, and adds what counts as read
// from the file. Values set on the returned record afterwards count as edits.
std::unique_ptr<TimageData> Record(const std::function<void(TimageData &)> &fill = {})
{
    return MakeReadRecord([fill](TimageData &record) {
        record.SetFileName(QStringLiteral("/p/img.jpg"));
        record.SetFileFlags(true, true, true, false);
        if (fill)
            fill(record);
    });
}

// Compares the start of the line only, so "EXIF:OffsetTime" also finds OffsetTimeOriginal and
// OffsetTimeDigitized.
bool HasGroup(const QStringList &lines, const QString &group)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(group); });
}

} // namespace

// Builds the arguments for one edited record with different target kinds. The options say which
// groups may be written, and the kind narrows this further: a THM target gets the IPTC date and
// keywords but neither the IPTC city nor the EXIF description, although all groups are on.
TEST(ExifToolArguments, TargetKindsGetTheirGroupsOnly)
{
    auto record = Record();
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    record->SetItemValue(fiCaption, QStringLiteral("Lake"));
    record->SetItemValue(fiKeywords, QStringLiteral("a"));
    record->SetItemValue(fiCreatedDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0)));
    record->SetItemValue(fiTakenDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0)));
    record->SetPosition(false, 0, 10, 20, 1000, 1000, 1000, true);

    TExifToolBuildOptions sidecar;
    sidecar.WriteXmp = true;
    const QStringList side = Build(*record, etkSidecar, sidecar);
    EXPECT_FALSE(HasGroup(side, QStringLiteral("EXIF:")) || HasGroup(side, QStringLiteral("IPTC:")));
    EXPECT_TRUE(side.contains(QStringLiteral("XMP:City=Bern")));

    TExifToolBuildOptions crw;
    crw.WriteExif = true;
    const QStringList raw = Build(*record, etkCrw, crw);
    // For this kind the taken date comes first and carries no group name.
    EXPECT_EQ(raw.first(), QStringLiteral("DateTimeOriginal=2021-06-05T04:03:02Z"));
    EXPECT_TRUE(raw.contains(QStringLiteral("EXIF:GPSLatitude=10.00000000")));
    EXPECT_FALSE(HasGroup(raw, QStringLiteral("XMP:")) || HasGroup(raw, QStringLiteral("IPTC:")));

    const QStringList thm = Build(*record, etkThm, ImageOptions());
    EXPECT_TRUE(thm.contains(QStringLiteral("IPTC:DateCreated=20200102")));
    EXPECT_TRUE(thm.contains(QStringLiteral("IPTC:Keywords=a")));
    EXPECT_FALSE(thm.contains(QStringLiteral("IPTC:City=Bern")));
    EXPECT_FALSE(thm.contains(QStringLiteral("EXIF:ImageDescription=Lake")));

    const QStringList image = Build(*record, etkImage, ImageOptions());
    // Gives the place of a line in the argument list, or -1 if it is absent, so the comparisons
    // below pin the order XMP, EXIF, IPTC.
    const auto at = [&](const char *line) { return image.indexOf(QString::fromLatin1(line)); };
    EXPECT_LT(at("XMP:Description=Lake"), at("EXIF:ImageDescription=Lake"));
    EXPECT_LT(at("EXIF:ImageDescription=Lake"), at("IPTC:Caption-Abstract=Lake"));
    EXPECT_GE(at("IPTC:City=Bern"), 0);
}

// Removes a position that was read from the file while other GPS values stay, then builds again
// with imperial units and all fields on. Removed values must appear as empty arguments, because a
// tag that is left out would keep its old value in the file.
TEST(ExifToolArguments, GpsValuesAndClears)
{
    auto record = Record([](TimageData &r) {
        r.SetSourcePosition(srcExif, 0, 10, 20);
        r.AddSourceValue(fiCoordinates, srcExif, QStringLiteral("10.00000000 20.00000000"));
    });
    record->InitGpsAndDateValues();
    record->SetItemValue(fiAltitude, -12.5);
    record->SetItemValue(fiSpeed, 10.0);
    record->SetItemValue(fiRating, TVariant(int32_t(3)));
    record->SetTakenDateOffset(-5.5 / 24);
    record->SetPosition(false, 0, NoCoordinate, NoCoordinate, NoDirection, NoCoordinate, NoCoordinate, true);
    // Set after the position is removed, so an altitude has to be written next to cleared
    // coordinates.
    record->SetItemValue(fiAltitude, -12.5);
    TExifToolBuildOptions options = ImageOptions();
    options.WriteTimeZoneToExif = true;
    const QStringList lines = Build(*record, etkImage, options);
    // Altitude is written as its size with the sign in the reference tag, so -12.5 gives 12.500000
    // below sea level. Speed is held in metres per second: 10 * 3.6 is 36 km/h. The EXIF zone
    // holds whole hours, so -5.5 becomes -5. A rating of 3 gives 50 percent.
    for (const char *expected :
         {"EXIF:GPSLatitude=", "EXIF:GPSLatitudeRef=", "EXIF:GPSVersionID=", "EXIF:GPSSatellites=",
          "EXIF:GPSAltitude=12.500000", "EXIF:GPSAltitudeRef=Below Sea Level",
          "EXIF:GPSSpeed=36.000000", "EXIF:GPSSpeedRef=KM", "EXIF:TimeZoneOffset=-5", "xmp:rating=3",
          "xmp:ratingpercent=50"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(expected))) << expected;

    // A rating of 0 means no rating and is written as a clear of both rating tags, not as the
    // digit 0.
    record->SetItemValue(fiRating, TVariant(int32_t(0)));
    options.ImperialLengthUnit = true;
    options.WriteAllFields = true;
    const QStringList cleared = Build(*record, etkImage, options);
    EXPECT_TRUE(cleared.contains(QStringLiteral("xmp:rating=")));
    EXPECT_TRUE(cleared.contains(QStringLiteral("xmp:ratingpercent=")));
    // The position was read from EXIF, yet with all fields on its XMP tag is cleared as well.
    EXPECT_TRUE(cleared.contains(QStringLiteral("XMP:GPSLatitude=")));
    // The same 10 metres per second in miles per hour: 10 * 2.2369363 is 22.369363.
    EXPECT_TRUE(cleared.contains(QStringLiteral("EXIF:GPSSpeed=22.369363")));
    EXPECT_TRUE(cleared.contains(QStringLiteral("EXIF:GPSSpeedRef=M")));
}

// Edits a keyword list read from a sidecar and checks which operator is used. Small differences
// become single additions or removals, while a list with nothing in common is written whole.
TEST(ExifToolArguments, LineListsAddRemoveOrReplace)
{
    const QString five = QStringLiteral("a\r\nb\r\nc\r\nd\r\ne");
    auto record = Record([&](TimageData &r) { r.AddSourceValue(fiKeywords, srcSidecarXmp, five); });
    TExifToolBuildOptions sidecar;
    sidecar.WriteXmp = true;
    // Builds anew at each call, so it reflects the keywords the record holds at that moment.
    const auto subjects = [&] { return Build(*record, etkSidecar, sidecar).filter(QStringLiteral("XMP:Subject")); };
    record->SetItemValue(fiKeywords, five + QStringLiteral("\r\nf"));
    EXPECT_EQ(subjects(), QStringList{QStringLiteral("XMP:Subject+=f")});
    record->SetItemValue(fiKeywords, QStringLiteral("a\r\nb\r\nc\r\nd"));
    // The difference is taken against the list read from the file, not against the previous edit.
    // So "e" is removed, but there is no removal of "f", which never was in the file.
    EXPECT_EQ(subjects(), QStringList{QStringLiteral("XMP:Subject-=e")});
    record->SetItemValue(fiKeywords, QStringLiteral("v\r\nw\r\nx\r\ny\r\nz"));
    EXPECT_EQ(subjects(), QStringList({"XMP:Subject=v", "XMP:Subject=w", "XMP:Subject=x", "XMP:Subject=y", "XMP:Subject=z"}));
    sidecar.WriteAllFields = true;
    record->SetItemValue(fiKeywords, QStringLiteral("v"));
    const QStringList all = Build(*record, etkSidecar, sidecar);
    // The clear has to stand directly before the new value; in the other order it would wipe what
    // was just written.
    EXPECT_EQ(all.mid(all.indexOf(QStringLiteral("XMP:Subject=")), 2),
              QStringList({"XMP:Subject=", "XMP:Subject=v"}));
}

TEST(ExifToolArguments, IptcCodingFollowsTheFormatOptions)
{
    // IPTC read as UTF-8 and saved with options 4 and 5 off: every IPTC field
    // is written again, in the code page.
    auto record = MakeReadRecord([](TimageData &r) {
        r.SetFileName(QStringLiteral("/p/img.jpg"));
        r.SetFileFlags(false, false, true, true);
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        r.AddSourceValue(fiHeadline, srcIptc, QStringLiteral("Title"));
    });
    TFileFormatOptions formats(0);
    for (int i = 0; i < FileFormatOptionCount; ++i)
        formats.SetOption(i, false);
    TExifToolBuildOptions options;
    // Only embedded IPTC is switched on, so the argument list holds nothing from the other groups.
    options.WriteEmbedded = true;
    // The options keep a pointer, so the formats object must outlive them, and a later change to
    // it takes effect in the next build without being assigned again.
    options.FileFormatOptions = &formats;
    TExifToolParams params(1252);
    BuildExifToolParams(params, *record, etkImage, options);
    const QStringList lines = Rendered(params);
    EXPECT_TRUE(lines.contains(QStringLiteral("IPTC:City=Bern")));
    EXPECT_TRUE(lines.contains(QStringLiteral("IPTC:Headline=Title")));
    // No field was edited; both are written only because their coding changes, and each must
    // therefore be marked as not UTF-8.
    for (int i = 0; i < params.GetCount(); ++i)
        EXPECT_FALSE(params.GetParam(i)->Utf8) << params.GetParam(i)->Tag.constData();

    formats.SetOption(foWriteIPTCCharactersAsIs, true);
    TExifToolParams kept(1252);
    BuildExifToolParams(kept, *record, etkImage, options);
    // With the characters kept as they are and no edit on the record, there is no reason left to
    // write anything.
    EXPECT_EQ(kept.GetCount(), 0);
}

TEST(ExifToolArguments, TemplatesHoldTheChosenFieldsAsXmp)
{
    auto record = Record();
    record->SetItemValue(fiUrl, QStringLiteral("https://example.org"));
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    record->SetItemValue(fiKeywords, QStringLiteral("a\r\nb"));
    record->SetItemValue(fiHeadline, QStringLiteral("not chosen"));
    TExifToolBuildOptions options;
    options.WriteEmbedded = options.WriteXmp = true;
    // The headline is set on the record but not chosen here, so it must be missing from the
    // result.
    options.ExtraFields.set(fiUrl).set(fiCity).set(fiKeywords);
    // The exact list also pins the order, which comes from the builder and not from the edits: the
    // city precedes the URL although it was set later.
    EXPECT_EQ(Build(*record, etkTemplate, options),
              QStringList({"XMP:City=Bern", "BaseUrl=https://example.org", "XMP:Subject=a", "XMP:Subject=b"}));

    options.ForeignKeysOnly = true;
    // None of the chosen fields is a foreign key, so this option leaves the template empty.
    EXPECT_TRUE(Build(*record, etkTemplate, options).isEmpty());
}

// The camera's own zone tag follows a zone the user changed, so that EXIF and
// XMP tell the same zone; with copies of the taken date to all EXIF dates
// their zone tags come along. A file whose EXIF has no zone gets none.
TEST(ExifToolArguments, CameraZoneTagsFollowAChangedZone)
{
    const double taken = testsupport::EncodeDateTime(2021, 6, 5, 8, 0, 10, 0);
    // Makes a record whose taken date is the same each time and whose camera zone varies;
    // NoTimeZoneOffset stands for a file without one.
    const auto record = [&](double cameraOffset) {
        return Record([=](TimageData &r) {
            r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken));
            r.SetSourceOffsets(srcExif, cameraOffset, NoTimeZoneOffset, NoTimeZoneOffset);
            r.InitGpsAndDateValues();
        });
    };
    auto camera = record(1.0 / 24);
    EXPECT_FALSE(HasGroup(Build(*camera, etkImage, ImageOptions()), QStringLiteral("EXIF:OffsetTime")))
        << "an unchanged zone is left as the camera wrote it";
    camera->SetTakenDateOffset(2.0 / 24);
    QStringList lines = Build(*camera, etkImage, ImageOptions());
    EXPECT_TRUE(lines.contains(QStringLiteral("EXIF:OffsetTimeOriginal=+02:00"))) << lines.join(u' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("EXIF:TimeZoneOffset="))) << "written only when the settings ask";
    // The clock time stays 08:00:10. A changed zone alters only the suffix and does not convert
    // the time.
    EXPECT_TRUE(lines.contains(QStringLiteral("XMP:DateTimeOriginal=2021-06-05T08:00:10+02:00")));

    TExifToolBuildOptions all = ImageOptions();
    all.CopyTakenDateToAllExifDates = true;
    // With all fields on and the date copied, the two other EXIF dates must carry the same +02:00
    // as the original one.
    all.WriteAllFields = true;
    lines = Build(*camera, etkImage, all);
    EXPECT_TRUE(lines.contains(QStringLiteral("EXIF:OffsetTimeDigitized=+02:00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("EXIF:OffsetTime=+02:00")));

    auto plain = record(NoTimeZoneOffset);
    plain->SetTakenDateOffset(2.0 / 24);
    lines = Build(*plain, etkImage, all);
    // The same options as before, so the missing zone in the file is the only thing that keeps the
    // three EXIF zone tags away. XMP still tells the user's zone.
    EXPECT_FALSE(HasGroup(lines, QStringLiteral("EXIF:OffsetTime"))) << lines.join(u' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("XMP:DateTimeOriginal=2021-06-05T08:00:10+02:00")));
}
