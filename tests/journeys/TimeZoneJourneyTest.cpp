// SPDX-License-Identifier: GPL-3.0-or-later
// The time zone of a photo through a save: the camera's own zone is taken
// from its EXIF offsets, a missing one is asked for, and the GPS date the
// files get is the UTC time of that zone, never the camera's local time.
#include "JourneySupport.h"

#include "dialogs/ufrmTimeZoneSelection.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/EditCommands.h"

#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

using journeys::Journey;

namespace {

// `exiftool -a -G1 -s` of a file as "Group:Tag" -> printed value.
std::map<QString, QString> Listing(const QString &path)
{
    const platform::ProcessResult run = platform::runProcess("exiftool", {"-a", "-G1", "-s", QFile::encodeName(path)});
    EXPECT_TRUE(run.started);
    std::map<QString, QString> tags;
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: (.*)$"));
    for (const QString &text : QString::fromUtf8(run.standardOutput).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text.trimmed());
        if (match.hasMatch())
            tags[match.captured(1) + u':' + match.captured(2)] = match.captured(3);
    }
    return tags;
}

// One value as text that a failure prints; "(none)" when the file lacks the tag.
std::string Tag(const std::map<QString, QString> &tags, const char *key)
{
    const auto found = tags.find(QLatin1String(key));
    return found == tags.end() ? "(none)" : found->second.toStdString();
}

} // namespace

namespace timezonejourney {

class TimeZoneJourney : public Journey {
protected:
    // A small TIFF under a RAW name: the program keeps its metadata in a sidecar.
    void Raw(const QString &name, const QByteArrayList &tags)
    {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString tiff = QDir(Photos()).filePath(name + ".tif");
        ASSERT_TRUE(picture.save(tiff, "TIFF"));
        ASSERT_TRUE(QFile::rename(tiff, QDir(Photos()).filePath(name)));
        Tags(name, tags);
    }
    [[nodiscard]] QString PhotoPath(const QString &name) const { return QDir(Photos()).filePath(name); }

    // Gives the selected photos a position on the map and saves them; the
    // missing-time-zone dialog, when it comes, is answered with what it
    // preselects (the choice stored in the settings).
    void AssignAndSave(const QStringList &names)
    {
        LoadFakePage();
        QStringList paths;
        for (const QString &name : names)
            paths << PhotoPath(name);
        Files->SelectFilesByPath(paths);
        ASSERT_TRUE(Files->ReadAllFilesData());
        Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
        Map->PollPage();
        TfrmLodestampMain::DialogRunner = [this](QDialog &dialog) {
            auto *zones = qobject_cast<TfrmTimeZoneSelection *>(&dialog);
            if (!zones)
                return 1;
            ++Asked;
            zones->btnOk->click();
            return dialog.result();
        };
        Window->Action("acSaveChanges")->trigger();
        EXPECT_EQ(Window->Edits->ChangedCount(), 0);
    }

    // A taken date without a zone in a JPEG and in a RAW photo with sidecar:
    // the save asked for the zone once, and the dates written carry the
    // chosen zone (+05:30), the GPS date its UTC time.
    void ExpectZoneAskedAndUsed()
    {
        EXPECT_EQ(Asked, 1) << "the missing zone is asked for";
        for (const QString &file : {QStringLiteral("a.jpg"), QStringLiteral("b.xmp")}) {
            SCOPED_TRACE(file.toStdString());
            const auto tags = Listing(PhotoPath(file));
            EXPECT_EQ(Tag(tags, "XMP-exif:DateTimeOriginal"), "2010:05:01 12:00:00+05:30");
            EXPECT_EQ(Tag(tags, "XMP-exif:GPSDateTime"), "2010:05:01 06:30:00Z");
            EXPECT_EQ(Tag(tags, "XMP-exif:GPSLatitude"), "46 deg 15' 0.00\" N");
        }
        const auto jpeg = Listing(PhotoPath("a.jpg"));
        EXPECT_EQ(Tag(jpeg, "GPS:GPSDateStamp"), "2010:05:01");
        EXPECT_EQ(Tag(jpeg, "GPS:GPSTimeStamp"), "06:30:00");
        EXPECT_EQ(Tag(jpeg, "ExifIFD:DateTimeOriginal"), "2010:05:01 12:00:00");
        EXPECT_EQ(Tag(jpeg, "ExifIFD:OffsetTimeOriginal"), "(none)");
        // The RAW file itself keeps what it had.
        const auto raw = Listing(PhotoPath("b.nef"));
        EXPECT_EQ(Tag(raw, "GPS:GPSLatitude"), "(none)");
        EXPECT_EQ(Tag(raw, "ExifIFD:DateTimeOriginal"), "2010:05:01 12:00:00");
    }

    int Asked = 0;
};

} // namespace timezonejourney

using timezonejourney::TimeZoneJourney;

// The camera's zone in EXIF OffsetTimeOriginal is the zone of the taken date:
// nothing is asked, the XMP date carries it, the EXIF offsets stay, and the
// GPS date is the UTC time of 08:00:10 at +02:00.
TEST_F(TimeZoneJourney, TheCamerasOwnZoneIsTakenAndGivesTheGpsDateInUtc)
{
    const QByteArrayList camera = {"-DateTimeOriginal=2021:06:05 08:00:10", "-OffsetTimeOriginal=+02:00",
                                   "-CreateDate=2021:06:05 08:00:10",       "-OffsetTimeDigitized=+02:00",
                                   "-ModifyDate=2021:06:05 08:00:10",       "-OffsetTime=+02:00"};
    Photo("c.jpg", "2021:06:05 08:00:10");
    Tags("c.jpg", camera);
    Raw("d.nef", camera);
    // Only a city edited: a date with the camera's zone needs no question.
    Photo("e.jpg", "2021:06:05 08:00:10");
    Tags("e.jpg", camera);
    WriteConfig();
    Start();
    Files->SelectFilesByPath({PhotoPath("e.jpg")});
    ASSERT_TRUE(Files->ReadAllFilesData());
    Files->SelectedData().at(0)->SetItemValue(fiCity, QStringLiteral("Bern"));
    AssignAndSave({"c.jpg", "d.nef"});
    EXPECT_EQ(Asked, 0) << "a zone the camera wrote is not asked for";

    for (const QString &file : {QStringLiteral("c.jpg"), QStringLiteral("d.xmp")}) {
        SCOPED_TRACE(file.toStdString());
        const auto tags = Listing(PhotoPath(file));
        EXPECT_EQ(Tag(tags, "XMP-exif:DateTimeOriginal"), "2021:06:05 08:00:10+02:00");
        EXPECT_EQ(Tag(tags, "XMP-exif:GPSDateTime"), "2021:06:05 06:00:10Z");
        for (const char *date : {"XMP-xmp:CreateDate", "XMP-xmp:ModifyDate", "XMP-photoshop:DateCreated"})
            if (tags.count(QLatin1String(date)))
                EXPECT_EQ(Tag(tags, date).substr(19), "+02:00") << date;
    }
    const auto jpeg = Listing(PhotoPath("c.jpg"));
    EXPECT_EQ(Tag(jpeg, "GPS:GPSDateStamp"), "2021:06:05");
    EXPECT_EQ(Tag(jpeg, "GPS:GPSTimeStamp"), "06:00:10");
    EXPECT_EQ(Tag(jpeg, "ExifIFD:DateTimeOriginal"), "2021:06:05 08:00:10");
    for (const char *offset : {"ExifIFD:OffsetTimeOriginal", "ExifIFD:OffsetTimeDigitized", "ExifIFD:OffsetTime"})
        EXPECT_EQ(Tag(jpeg, offset), "+02:00") << offset;
    EXPECT_EQ(Tag(jpeg, "IFD0:TimeZoneOffset"), "(none)");
    const auto edited = Listing(PhotoPath("e.jpg"));
    EXPECT_EQ(Tag(edited, "XMP-photoshop:City"), "Bern");
    EXPECT_EQ(Tag(edited, "ExifIFD:OffsetTimeOriginal"), "+02:00");
    EXPECT_EQ(Tag(edited, "XMP-exif:DateTimeOriginal"), "2021:06:05 08:00:10+02:00");
}

// A zone chosen in the dialog.
TEST_F(TimeZoneJourney, APositionGivenToAPhotoWithoutZoneAsksForTheChosenZone)
{
    Photo("a.jpg");
    Raw("b.nef", {"-DateTimeOriginal=2010:05:01 12:00:00"});
    WriteConfig("[Data]\r\nTimeZoneSelectionUseSystem=0\r\nTimeZoneSelectionID=Asia/Kolkata\r\n");
    Start();
    AssignAndSave({"a.jpg", "b.nef"});
    ExpectZoneAskedAndUsed();
}

// The computer's own zone, as "Use System Setting" says.
TEST_F(TimeZoneJourney, APositionGivenToAPhotoWithoutZoneAsksAndTakesTheSystemZone)
{
    const testsupport::ScopedTimeZone kolkata("Asia/Kolkata");
    Photo("a.jpg");
    Raw("b.nef", {"-DateTimeOriginal=2010:05:01 12:00:00"});
    WriteConfig("[Data]\r\nTimeZoneSelectionUseSystem=1\r\n");
    Start();
    AssignAndSave({"a.jpg", "b.nef"});
    ExpectZoneAskedAndUsed();
}
