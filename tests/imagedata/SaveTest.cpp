// SPDX-License-Identifier: GPL-3.0-or-later
// Saves through the real ExifTool into small fixtures, read back by ExifTool
// and by our own reader.
#include "ReaderFixtures.h"
#include "SaveTestSupport.h"
#include "common/TestSupport.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/reader/VuskImageDataIO.h"
#include "imagedata/reader/VuskImageDataList.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <iostream>
#include <unistd.h>

using namespace savetest;

namespace {

// The caption holds a CRLF, so it is sent as a multi-line value, and a "$", which ExifTool would
// otherwise take as the start of a tag name in such a redirection. Read back, the line break is a
// plain LF and "$two" must still be there.
const QString MultiLineCaption = QStringLiteral("Line one\r\nLine $two");

// One edit of every value kind: texts, multi-line text, line list, dates,
// numbers and the position.
void EditEveryKind(TimageData &record)
{
    // The umlaut is two bytes in UTF-8, so a wrong character set anywhere between record, argument
    // file and tag shows up as a changed city.
    record.SetItemValue(fiCity, QStringLiteral("Zürich"));
    record.SetItemValue(fiCaption, MultiLineCaption);
    record.SetItemValue(fiCopyright, QStringLiteral("(c) Me"));
    // Each line is one keyword. ExifTool must return two list items, which Joined() shows as
    // "alpha|beta".
    record.SetItemValue(fiKeywords, QStringLiteral("alpha\r\nbeta"));
    record.SetItemValue(fiContactCity, QStringLiteral("Bern"));
    record.SetItemValue(fiTakenDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0)));
    record.SetItemValue(fiCreatedDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0)));
    // The offset is a fraction of a day: 2.0 / 24 is two hours and must come back as the "+02:00"
    // behind the created time. The clock time itself is not shifted and stays 03:04:05.
    record.SetCreatedDateOffset(2.0 / 24);
    record.SetItemValue(fiRating, TVariant(int32_t(3)));
    // Hemispheres are carried by the sign: 47.5 has to become reference N, and -8.25 reference W
    // in EXIF but a signed number in XMP. The 123.45 comes back as the image direction.
    record.SetPosition(false, 1, 47.5, -8.25, 123.45, 1000, 1000, true);
    // EXIF stores altitude without a sign, so -12.5 must arrive as 12.5 with altitude reference 1.
    record.SetItemValue(fiAltitude, -12.5);
    // The record's unit differs from the one written: 10.0 is expected in the file as 36 with
    // reference K, which is metres per second turned into km/h (10 * 3.6).
    record.SetItemValue(fiSpeed, 10.0);
}

// Brings a JSON tag to one comparable string. A list tag arrives as an array and is joined with
// "|", while a scalar, number or text, gives its plain text: 3 becomes "3". A tag that is absent
// gives an empty string and so fails against a non-empty expectation.
QString Joined(const QJsonValue &value)
{
    if (!value.isArray())
        return value.toVariant().toString();
    QStringList items;
    for (const QJsonValue &item : value.toArray())
        items << item.toVariant().toString();
    return items.join(u'|');
}

// Every test runs once per ExifTool mode, and googletest builds a new fixture for each run, so
// folder, session and log start out empty. The usual path is: MakeImage() creates a file,
// RecordFor() gives its record, an item is set, Request() prepares the save, and then the file and
// the log entry are both checked.
class SaveTest : public ::testing::TestWithParam<TExifToolMode> {
protected:
    // A failed ASSERT in here keeps the test body from running, so no test works with an invalid
    // folder. The config is set before the first call of the tool.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        UseShippedExifToolConfig();
    }
    QString Path(const QString &name) const { return Dir.filePath(name); }
    // A save request through the tool with only the given options on. The
    // options stay here until the next request, so a test holds one at a time.
    TImageDataSaveRequest Request(const QString &tool, std::initializer_list<int> on = {})
    {
        // The request holds only a pointer to the options, so they have to live in the fixture and
        // not in this function. A second call changes them for an earlier request as well.
        FOptions = Options(on);
        TImageDataSaveRequest request;
        request.ExifToolPath = tool;
        request.Options = &FOptions;
        // Only the resident mode hands over the session. Without it the request keeps its default
        // and the save starts a process of its own.
        if (Resident())
            request.Session = &Session;
        return request;
    }
    static bool Resident() { return GetParam() == TExifToolMode::Resident; }

    // Members are destroyed in reverse order, so the session ends before the temporary folder is
    // deleted. Moving Dir below Session would turn that around.
    QTemporaryDir Dir;
    TExifToolSession Session;
    TImageDataLogItems Log;
    TFileFormatOptions FOptions{0};
};

} // namespace

// Saves one edit of each value kind, then compares through two independent readers. ExifTool shows
// that the tags are right for other programs, our own reader that the program understands what it
// had written.
TEST_P(SaveTest, EveryFieldKindReadsBackFromJpegAndTiff)
{
    // The two containers keep their metadata in different places, so the same expectations are run
    // against both.
    for (const char *extension : {"jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const QString path = Path(QStringLiteral("photo.") + extension);
        MakeImage(path);
        auto record = RecordFor(path);
        EditEveryKind(*record);
        TImageDataSaveRequest request = Request(QStringLiteral("exiftool"), {foOverwriteOriginal});
        // On failure the message is the text of the last log entry, the step at which the save
        // stopped.
        ASSERT_TRUE(record->Save(request, Log)) << Log.GetItem(Log.GetCount() - 1)->GetText().toStdString();
        EXPECT_FALSE(record->GetSaveError());

        const QJsonObject tags = ReadTags(path);
        const QString caption = QStringLiteral("Line one\nLine $two");
        // One edited field can fan out into several groups, and all copies must agree: the caption
        // goes to XMP, IPTC and EXIF. Some values change form on the way, such as rating 3, which
        // also gives RatingPercent 50, or the created date, which IPTC splits into a date and a
        // time with offset.
        const std::pair<const char *, QString> expected[] = {
            {"XMP:City", QStringLiteral("Zürich")},
            {"IPTC:City", QStringLiteral("Zürich")},
            {"XMP:Description", caption},
            {"IPTC:Caption-Abstract", caption},
            {"EXIF:ImageDescription", caption},
            {"EXIF:Copyright", QStringLiteral("(c) Me")},
            {"IPTC:CopyrightNotice", QStringLiteral("(c) Me")},
            {"XMP:Subject", QStringLiteral("alpha|beta")},
            {"IPTC:Keywords", QStringLiteral("alpha|beta")},
            {"XMP:CreatorCity", QStringLiteral("Bern")},
            {"EXIF:DateTimeOriginal", QStringLiteral("2021:06:05 04:03:02")},
            {"IPTC:DateCreated", QStringLiteral("2020:01:02")},
            {"IPTC:TimeCreated", QStringLiteral("03:04:05+02:00")},
            {"XMP:DateCreated", QStringLiteral("2020:01:02 03:04:05+02:00")},
            {"XMP:Rating", QStringLiteral("3")},
            {"XMP:RatingPercent", QStringLiteral("50")},
            {"EXIF:GPSLatitudeRef", QStringLiteral("N")},
            {"EXIF:GPSLongitudeRef", QStringLiteral("W")},
            {"EXIF:GPSAltitude", QStringLiteral("12.5")},
            {"EXIF:GPSAltitudeRef", QStringLiteral("1")},
            {"EXIF:GPSSpeed", QStringLiteral("36")},
            {"EXIF:GPSSpeedRef", QStringLiteral("K")},
            {"EXIF:GPSImgDirection", QStringLiteral("123.45")},
            {"EXIF:GPSImgDirectionRef", QStringLiteral("T")},
            {"XMP:GPSLatitude", QStringLiteral("47.5")},
            {"XMP:GPSLongitude", QStringLiteral("-8.25")},
            // Tags that were not edited survive.
            {"EXIF:Make", QStringLiteral("Canon")},
            {"EXIF:Model", QStringLiteral("EOS Test")},
            {"IPTC:Credit", QStringLiteral("Agency")},
        };
        for (const auto &[tag, value] : expected)
            EXPECT_EQ(Joined(tags.value(QLatin1String(tag))), value) << tag;
        // EXIF keeps coordinates as degrees, minutes and seconds in fractions, so the recombined
        // number is compared with a tolerance. The composite tag also applies the N/S and E/W
        // references, hence the negative longitude.
        EXPECT_NEAR(tags.value(QStringLiteral("Composite:GPSLatitude")).toDouble(), 47.5, 1e-7);
        EXPECT_NEAR(tags.value(QStringLiteral("Composite:GPSLongitude")).toDouble(), -8.25, 1e-7);
        // With foOverwriteOriginal on, no backup may stay beside the image.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("_original")));

        // Our own reader sees the same values.
        const auto list = readerfixtures::readAllTags(path);
        ASSERT_TRUE(list);
        // A negative index or an item that is not in the list both give "<missing>", so a failed
        // lookup shows up as a readable difference and not as a null pointer access.
        const auto text = [&](int index) {
            const TVuskImageDataItem *item = index >= 0 ? list->FindItem(index) : nullptr;
            return item ? ImageDataVariantText(item->GetValueText()) : QStringLiteral("<missing>");
        };
        EXPECT_EQ(text(VuskIptcToIndex(2, 90)), QStringLiteral("Zürich"));
        EXPECT_EQ(text(VuskExifTagToIndex(0x8298)), QStringLiteral("(c) Me"));
        EXPECT_EQ(text(VuskExifTagToIndex(0x010F)), QStringLiteral("Canon"));
        const TVuskImageDataItem *taken = list->FindItem(VuskExifTagToIndex(0x9003));
        ASSERT_NE(taken, nullptr);
        // Date values are doubles counted in days, where an exact comparison could fail on
        // rounding; one millisecond is the allowed difference.
        EXPECT_NEAR(taken->GetDateTime(), testsupport::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0), platform::OneMillisecond);
        EXPECT_EQ(text(VuskGpsTagToIndex(1)), QStringLiteral("N"));
        EXPECT_EQ(text(VuskGpsTagToIndex(3)), QStringLiteral("W"));
        // The raw XMP packet is looked at for the JPEG only. It must hold the city as UTF-8 bytes,
        // C3 BC being the "ü".
        if (QByteArray(extension) == "jpg") {
            const TVuskImageDataItem *xmp = list->FindItem(472);
            ASSERT_NE(xmp, nullptr);
            EXPECT_TRUE(xmp->GetRawData().contains("Z\xC3\xBCrich"));
        }
    }
}

// Two things have to agree in each case: whether a backup file exists, and whether the argument
// file opens with -overwrite_original.
TEST_P(SaveTest, BackupsAppearExactlyWhenTheOptionsSay)
{
    struct TCase {
        const char *Name;
        std::initializer_list<int> On;
        bool Backup;
    };
    const TCase cases[] = {
        {"keep backup", {}, true},
        {"overwrite original", {foOverwriteOriginal}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QStringLiteral("backup.jpg"));
        // Both cases use the same file name. The first one leaves a backup behind, which would
        // make the second fail if it were not removed here.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("_original"));
        MakeImage(path);
        // Taken before the save, because the backup must equal the image as it was, byte for byte.
        const QByteArray before = FileBytes(path);
        auto record = RecordFor(path);
        record->SetItemValue(fiCity, QStringLiteral("Bern"));
        TImageDataSaveRequest request = Request(QStringLiteral("exiftool"), c.On);
        ASSERT_TRUE(record->Save(request, Log));
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral("_original")), c.Backup);
        if (c.Backup)
            EXPECT_EQ(FileBytes(path + QStringLiteral("_original")), before);
        const QByteArray argFile = Log.GetItem(Log.GetCount() - 1)->Arguments->GetArgFileText();
        // The option has to be the first line of the argument file, and lines there end in CR LF.
        // The test asks for it exactly when no backup is wanted.
        EXPECT_EQ(argFile.startsWith("-overwrite_original\r\n"), !c.Backup);
    }
}

// The save has to succeed although the name cannot be put on the command line. ExifTool then gets
// a temporary copy with a plain name, and the result and the backup must still end up under the
// real name.
TEST_P(SaveTest, PathOutsideTheCommandLineCodePageGoesThroughATemporaryCopy)
{
    // U+0416 is a Cyrillic letter that code page 1252 does not contain, which is what forces the
    // copy.
    const QString path = Path(QStringLiteral("\u0416 photo.jpg"));
    MakeImage(path);
    const QByteArray before = FileBytes(path);
    // The code page is a global setting, not part of the request, so it applies to whatever runs
    // until it is set back.
    SetCommandLineCodePage(1252);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    TImageDataSaveRequest request = Request(QStringLiteral("exiftool"));
    const bool saved = record->Save(request, Log);
    // Put back to UTF-8 before any check. An ASSERT leaves the test at once, and the later tests
    // would then run with 1252.
    SetCommandLineCodePage(65001);
    ASSERT_TRUE(saved);
    const TImageDataLogItem *entry = Log.GetItem(Log.GetCount() - 1);
    // The logged command line must name the temporary copy, which shows that the detour was really
    // taken.
    EXPECT_TRUE(entry->CommandLine.contains("et_img")) << entry->CommandLine.toStdString();
    EXPECT_EQ(ReadTags(path).value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Bern"));
    EXPECT_EQ(FileBytes(path + QStringLiteral("_original")), before);
    // The argument file (the resident ExifTool reads its input instead), the
    // copy and its backup are gone again.
    const QByteArrayList quoted = entry->CommandLine.split('"');
    // Splitting at quotes puts the quoted paths at odd positions. One path gives three parts, as
    // in the resident mode; the argument file and the copy give five. The copy is the last path
    // and so the last part but one, and the argument file, if there is one, is part 1.
    ASSERT_GE(quoted.size(), Resident() ? 3 : 5);
    const QString copy = QFile::decodeName(quoted[quoted.size() - 2]);
    QStringList leftovers{copy, copy + QStringLiteral("_original")};
    if (Resident()) {
        // "-@ -" means that the arguments come from standard input, so no argument file exists
        // that could be left over.
        EXPECT_TRUE(entry->CommandLine.startsWith(" -@ - ")) << entry->CommandLine.toStdString();
    } else {
        leftovers << QFile::decodeName(quoted[1]);
        EXPECT_TRUE(leftovers.last().endsWith(QStringLiteral(".arg")));
    }
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("et_img")));
    for (const QString &file : leftovers)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

// A sidecar that does not exist yet is filled in two steps: first the image's own tags are copied
// into it, then the edited fields are written over them. In the other order the copy could put old
// values over the edits.
TEST_P(SaveTest, NewSidecarIsMadeFromTheImageAndTheImageStaysUntouched)
{
    const QString path = Path(QStringLiteral("side.jpg"));
    MakeImage(path);
    // The headline is not among the edits, so it can reach the sidecar only through the copying
    // step.
    ExifTool({"-q", "-overwrite_original", "-IPTC:Headline=From image", QFile::encodeName(path)});
    const QByteArray before = FileBytes(path);
    auto record = RecordFor(path, false, false, true);
    EditEveryKind(*record);
    TImageDataSaveRequest request = Request(QStringLiteral("exiftool"), {foUseSidecarFile});
    ASSERT_TRUE(record->Save(request, Log));
    EXPECT_EQ(FileBytes(path), before);
    ASSERT_EQ(Log.GetCount(), 2); // the copy into the new sidecar, then the fields
    const QString sidecar = Path(QStringLiteral("side.xmp"));
    // The second entry belongs to the fields, and its target must be the sidecar and not the
    // image.
    EXPECT_EQ(Log.GetItem(1)->FileName, sidecar);
    // A sidecar just made needs no backup, so -overwrite_original is there although the request
    // does not ask for it.
    EXPECT_TRUE(Log.GetItem(1)->Arguments->GetArgFileText().startsWith("-overwrite_original\r\n"));
    const QJsonObject tags = ReadTags(sidecar);
    // The image holds this as IPTC, the sidecar as XMP: the copy translates between the groups.
    // IPTC itself must not appear in the sidecar, as checked below.
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Headline")).toString(), QStringLiteral("From image"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Description")).toString(), QStringLiteral("Line one\nLine $two"));
    EXPECT_EQ(Joined(tags.value(QStringLiteral("XMP:Subject"))), QStringLiteral("alpha|beta"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Rating")).toInt(), 3);
    EXPECT_NEAR(tags.value(QStringLiteral("XMP:GPSLatitude")).toDouble(), 47.5, 1e-7);
    EXPECT_FALSE(tags.contains(QStringLiteral("IPTC:City")));
    EXPECT_FALSE(QFileInfo::exists(sidecar + QStringLiteral("_original")));
}

// Covers the three answers to a caption that the IPTC code page cannot hold: a simulation reports
// it, a normal save refuses, and a save with DropUnencodable writes the remaining values.
TEST_P(SaveTest, SimulationWithAnUnencodableCaptionWritesNothing)
{
    const QString path = Path(QStringLiteral("sim.jpg"));
    MakeImage(path);
    const QByteArray before = FileBytes(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCaption, QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"));
    // Kept in a variable of its own because the request points to it through all three saves.
    const TFileFormatOptions options = Options({});
    TImageDataSaveRequest request;
    // Neither a tool path nor a session is set yet: the simulation gets by without ExifTool.
    request.Simulate = true;
    request.Options = &options;
    // Although a simulation writes nothing in any case, it still returns false here, so the caller
    // learns of the problem before a real save.
    EXPECT_FALSE(record->Save(request, Log));
    ASSERT_EQ(Log.GetCount(), 1);
    EXPECT_TRUE(Log.GetItem(0)->CodePageEntry);
    EXPECT_TRUE(Log.GetItem(0)->Output.contains(QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 -> ??????")));

    // A real save runs the same check first and stops there.
    request.Simulate = false;
    request.ExifToolPath = QStringLiteral("exiftool");
    EXPECT_FALSE(record->Save(request, Log));
    // Still one entry after the second save: the log shows the outcome of the latest save and does
    // not pile up.
    EXPECT_EQ(Log.GetCount(), 1);
    EXPECT_EQ(FileBytes(path), before);
    // The folder listing must show the image alone, so neither a backup nor an argument file was
    // left there by the refused save.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("sim.jpg")});

    // Dropping what does not fit saves the rest and warns.
    request.DropUnencodable = true;
    EXPECT_TRUE(record->Save(request, Log));
    EXPECT_EQ(Log.GetWarningCount(), 1);
    const QJsonObject tags = ReadTags(path);
    // XMP is Unicode and takes the caption in full; only the IPTC copy is left out.
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Description")).toString(),
              QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"));
    EXPECT_FALSE(tags.contains(QStringLiteral("IPTC:Caption-Abstract")));
}

// A rename error is treated as passing, so the save tries again up to four runs in all. The log
// must not repeat the error for each try.
TEST_P(SaveTest, RepeatedRenameErrorRunsFourTimesWithOneLogEntry)
{
    // The fake tool appends one line per run, so the content of this file is the number of runs.
    const QString counter = Path(QStringLiteral("runs.txt"));
    const QString script = Path(QStringLiteral("fake-exiftool"));
    // Both variants of the script share this part. They differ in the ending: the one-shot script
    // exits with 1, while the resident one only sets a status, because it has to stay alive for
    // the next command.
    const QByteArray run = "echo run >> '" + QFile::encodeName(counter)
                           + "'\necho 'Error renaming temporary file to x' >&2\n";
    // The resident ExifTool gets each run as one more command.
    if (Resident())
        WriteStayOpenScript(script, QStringLiteral("/dev/null"), run + "status=1");
    else
        WriteScript(script, run + "exit 1\n");
    const QString path = Path(QStringLiteral("rename.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    TImageDataSaveRequest request = Request(script);
    EXPECT_FALSE(record->Save(request, Log));
    ASSERT_EQ(Log.GetCount(), 1);
    // Each rerun repeats every command of the argument file.
    const qsizetype commands = Resident() ? Log.GetItem(0)->Arguments->GetArgFileText().count("-execute") + 1 : 1;
    // For example, an argument file with one -execute holds two commands, so four tries leave 4 *
    // 2 = 8 lines in the resident mode. A process of its own counts as one run per try and leaves
    // 4.
    EXPECT_EQ(FileBytes(counter), QByteArray("run\n").repeated(4 * commands));
    EXPECT_TRUE(Log.GetItem(0)->Error);
    EXPECT_TRUE(Log.GetItem(0)->Output.startsWith(QStringLiteral("Error renaming temporary file to")));
}

// The tool prints nothing and only returns 1. The exit code alone must make the save fail, and the
// log has to supply a text of its own, since there is no message from the tool to show.
TEST_P(SaveTest, ExitCodeWithoutErrorOutputIsAFailure)
{
    const QString script = Path(QStringLiteral("quiet-exiftool"));
    WriteScript(script, "exit 1\n");
    const QString path = Path(QStringLiteral("quiet.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    TImageDataSaveRequest request = Request(script);
    EXPECT_FALSE(record->Save(request, Log));
    EXPECT_TRUE(record->GetSaveError());
    ASSERT_EQ(Log.GetCount(), 1);
    EXPECT_EQ(Log.GetItem(0)->ExitCode, 1);
    EXPECT_TRUE(Log.GetItem(0)->Error);
    EXPECT_TRUE(Log.GetItem(0)->Output.contains(QStringLiteral("exit code 1"))) << Log.GetItem(0)->Output.toStdString();
}

TEST_P(SaveTest, FailedSidecarCopyAndDroppedValuesReachTheCaller)
{
    // The tag copy into a new sidecar fails: the save is an error and the
    // field arguments never run.
    const QString script = Path(QStringLiteral("copy-fails"));
    const QString runs = Path(QStringLiteral("runs.txt"));
    // Counts its runs, complains on the error stream and fails, so the very first command, the tag
    // copy, goes wrong.
    WriteScript(script, "echo run >> '" + QFile::encodeName(runs) + "'\necho 'Error: cannot copy' >&2\nexit 1\n");
    const QString path = Path(QStringLiteral("side.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    TImageDataSaveRequest request = Request(script, {foUseSidecarFile});
    EXPECT_FALSE(record->Save(request, Log));
    EXPECT_TRUE(record->GetSaveError());
    // Exactly one run: had the field arguments been tried after the failed copy, there would be a
    // second line.
    EXPECT_EQ(FileBytes(runs), "run\n");

    // "Drop": the caption the code page cannot hold is left out of the IPTC
    // arguments, so the file keeps its old IPTC caption, and the caller sees
    // the warning.
    const QString dropped = Path(QStringLiteral("drop.jpg"));
    MakeImage(dropped);
    // Gives the file an IPTC caption first. Only with an old value in place can the test tell
    // "left out" from "emptied".
    ExifTool({"-q", "-overwrite_original", "-IPTC:Caption-Abstract=old caption", QFile::encodeName(dropped)});
    auto image = RecordFor(dropped, false, false, true);
    image->SetItemValue(fiCaption, QStringLiteral("東京"));
    // This call also resets the shared options, so the sidecar option is off again. The earlier
    // request points to the same options and is not used from here on.
    TImageDataSaveRequest drop = Request(QStringLiteral("exiftool"));
    drop.DropUnencodable = true;
    TImageDataLogItems log;
    EXPECT_TRUE(image->Save(drop, log));
    EXPECT_TRUE(image->GetSaveWarning());
    // With -a and -G1 the listing shows a tag once for each group it occurs in, which is needed
    // because the two captions now differ.
    const QString listing = QString::fromUtf8(ExifTool({"-a", "-G1", "-s", QFile::encodeName(dropped)}));
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[IPTC\\] +Caption-Abstract +: old caption\n"))))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[XMP-dc\\] +Description +: 東京\n"))))
        << listing.toStdString();
    // An entry may come without arguments, so the pointer is tested first. No command may mention
    // the IPTC caption at all; an empty assignment would delete the old one.
    for (int i = 0; i < log.GetCount(); ++i)
        if (const auto &arguments = log.GetItem(i)->Arguments)
            EXPECT_FALSE(arguments->GetArgFileText().contains("-IPTC:Caption-Abstract=")) << i;
}

// Four ways in which a save can break down. In each, the caller must get an error with exactly one
// log entry, and the image must keep its bytes, or stay absent if it was already gone.
TEST_P(SaveTest, FailingSavesLeaveTheImageByteIdentical)
{
    const QString killer = Path(QStringLiteral("killed-exiftool"));
    // Starts writing a temporary file beside the target, then dies.
    WriteScript(killer, "for last; do :; done\nprintf partial > \"$last\"_exiftool_tmp\nkill -9 $$\n");
    // Nothing creates this file, so starting it has to fail.
    const QString missingTool = Path(QStringLiteral("no-such-exiftool"));

    struct TCase {
        const char *Name;
        QString Tool;
        bool ReadOnlyFolder;
        bool RemoveTarget;
    };
    const TCase cases[] = {
        {"killed mid-run", killer, false, false},
        {"not startable", missingTool, false, false},
        {"read-only folder", QStringLiteral("exiftool"), true, false},
        {"target disappears", QStringLiteral("exiftool"), false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has a folder of its own, so locked permissions or a partial temporary file
        // cannot disturb the next one.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("keep.jpg"));
        MakeImage(path);
        // Read while the file still exists; the case that removes it comes later and does not use
        // these bytes.
        const QByteArray before = FileBytes(path);
        auto record = RecordFor(path);
        record->SetItemValue(fiCity, QStringLiteral("Bern"));
        // The target goes only after the record was made, so the save starts with a pending change
        // and finds no file to put it in.
        if (c.RemoveTarget)
            QFile::remove(path);
        const bool root = geteuid() == 0;
        if (c.ReadOnlyFolder) {
            // Root passes permission checks; the immutable flag stops it too,
            // where the file system has one.
            if (root) {
                // On a folder the flag forbids creating, renaming and deleting entries, for root
                // too. It has to be taken off again later, or the temporary folder could not be
                // deleted.
                const auto chattr = platform::runProcess("chattr", {"+i", QFile::encodeName(folder.path())});
                if (!chattr.started || chattr.exitCode != 0) {
                    std::cout << "read-only folder case skipped: no immutable flag here\n";
                    // Skips this one case only. Nothing was locked, so there is nothing to undo.
                    continue;
                }
            } else
                QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        }
        // In the resident mode the same session passes from the killed tool to one that cannot
        // start and then to the real one, so it also has to recover from a dead process.
        TImageDataSaveRequest request = Request(c.Tool);
        TImageDataLogItems log;
        // The result is only kept here. The folder is unlocked before the first check, since a
        // failing ASSERT would otherwise leave it locked behind.
        const bool saved = record->Save(request, log);
        if (c.ReadOnlyFolder) {
            if (root)
                (void)platform::runProcess("chattr", {"-i", QFile::encodeName(folder.path())});
            else
                QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(record->GetSaveError());
        ASSERT_EQ(log.GetCount(), 1);
        EXPECT_TRUE(log.GetItem(0)->Error) << log.GetItem(0)->GetText().toStdString();
        // A failed save must not bring a deleted image back, neither under its own name nor as a
        // backup.
        if (c.RemoveTarget) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("_original")));
        } else {
            EXPECT_EQ(FileBytes(path), before);
        }
    }
}

// Commands typed by the user are split into arguments by their quotes, and the path must reach the
// tool as one argument whatever it contains. The script writes down what it receives, one argument
// per line, and that list is compared.
TEST_P(SaveTest, UserCommandsAndTargetPathStaySeparateArguments)
{
    const QString script = Path(QStringLiteral("echo-exiftool"));
    const QString argsOut = Path(QStringLiteral("args.txt"));
    // The resident ExifTool gets the same arguments as lines of its input,
    // one command at a time, the target at the end of each.
    if (Resident())
        WriteStayOpenScript(script, argsOut, QByteArray());
    else
        WriteScript(script, "for a; do printf '%s\\n' \"$a\" >> '" + QFile::encodeName(argsOut) + "'; done\n");
    // The name holds an option-like beginning, quotes and spaces, each of which could break it
    // apart if the command line were joined and split again.
    const QString path = Path(QStringLiteral("-if \"quoted\" name.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    TImageDataSaveRequest request = Request(script);
    // The quotes keep "a b" together as one argument, and -execute ends a first command. What
    // follows it, -x, belongs to the next command, in front of which the program adds its own
    // options.
    request.CommandsBefore = "-v \"a b\" -execute -x";
    // The stand-in writes nothing: its word that it did is not taken.
    EXPECT_FALSE(record->Save(request, Log));
    ASSERT_EQ(Log.GetCount(), 1);
    // The log must say why the save failed: the result is read again afterwards, and the new city
    // is not in it.
    EXPECT_TRUE(Log.GetItem(0)->Output.contains(QLatin1String("does not hold the new City")))
        << Log.GetItem(0)->GetText().toStdString();
    // Every argument is followed by a line feed, so the split yields one empty item at the end,
    // which the comparison of the last three items includes.
    const QByteArrayList args = FileBytes(argsOut).split('\n');
    // ExifTool works on a private copy beside the image (one argument, whatever
    // the name holds), which then replaces the image.
    const QByteArray copyPrefix = QFile::encodeName(Dir.path()) + "/." + QFile::encodeName(QFileInfo(path).fileName())
                                  + ".lodestamp-save-";
    const QByteArray commandLine = Log.GetItem(0)->CommandLine;
    // The logged line has the same beginning in both modes. -overwrite_original and -P stand after
    // the user's -execute, so they belong to the command that writes the fields.
    EXPECT_TRUE(commandLine.startsWith("-v \"a b\" -execute -overwrite_original -P -x  -@ ")) << commandLine.toStdString();
    if (Resident()) {
        // Guards the fixed positions read below; a shorter list ends the test here.
        ASSERT_GE(args.size(), 10);
        // The first command is "-v", "a b" and the target, so the copy's path is the third
        // argument.
        const QByteArray copy = args[2];
        EXPECT_TRUE(copy.startsWith(copyPrefix) && copy.endsWith(".jpg")) << copy.toStdString();
        EXPECT_EQ(args.mid(0, 7), QByteArrayList({"-v", "a b", copy, "-execute", "-overwrite_original", "-P", "-x"}));
        EXPECT_EQ(args.mid(args.size() - 3), QByteArrayList({copy, "-execute", ""}));
        // Lines of the argument file end in CR LF. Splitting at LF leaves the CR on each of them,
        // so it is part of the text looked for.
        EXPECT_TRUE(args.contains("-XMP:City=Bern\r")) << FileBytes(argsOut).toStdString();
        // Starts at 1 because it looks at the argument before each -execute. A command without the
        // target at its end would work on no file.
        for (qsizetype i = 1; i < args.size(); ++i)
            if (args[i] == "-execute")
                EXPECT_EQ(args[i - 1], copy) << "the target ends every command";
        EXPECT_TRUE(commandLine.endsWith(" -@ - -common_args \"" + copy + '"'));
        // The checks below are for a process of its own, where the tool gets the arguments only
        // once.
        return;
    }
    ASSERT_GE(args.size(), 10);
    // Unlike in the resident mode no path stands before -execute: -common_args at the end adds the
    // target to every command.
    EXPECT_EQ(args.mid(0, 6), QByteArrayList({"-v", "a b", "-execute", "-overwrite_original", "-P", "-x"}));
    EXPECT_EQ(args[6], "-@");
    // The fields themselves are not on the command line but in the file named here.
    EXPECT_TRUE(args[7].endsWith(".arg"));
    EXPECT_EQ(args[8], "-common_args");
    EXPECT_TRUE(args[9].startsWith(copyPrefix) && args[9].endsWith(".jpg")) << args[9].toStdString();
    EXPECT_TRUE(commandLine.endsWith(" -common_args \"" + args[9] + '"'));
}

// A CRW takes only the dates, so the other fields need a THM beside it. If there is none, the save
// builds it from the picture embedded in the raw file.
TEST_P(SaveTest, CrwWithoutThmGetsOne)
{
    const QString crw = Path(QStringLiteral("raw.crw"));
    testsupport::writeFile(crw, readerfixtures::crwFile(1600000000, 0));
    const QString picture = Path(QStringLiteral("picture.jpg"));
    // The picture's 320:200 shape differs from the thumbnail's 160:120. Scaled to 160 wide it is
    // 100 high, which leaves 20 rows to be filled with black.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    // "<=" makes ExifTool take the tag's value from the content of the file, so the whole JPEG is
    // embedded in the raw file.
    ExifTool({"-q", "-overwrite_original", "-JpgFromRaw<=" + QFile::encodeName(picture), QFile::encodeName(crw)});

    auto record = RecordFor(crw);
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    record->SetItemValue(fiTakenDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0)));
    TImageDataSaveRequest request = Request(QStringLiteral("exiftool"));
    ASSERT_TRUE(record->Save(request, Log)) << Log.GetItem(0)->GetText().toStdString();

    const QString thm = Path(QStringLiteral("raw.thm"));
    const QImage thumb(thm, "JPEG");
    // Row 3 lies in the black band and row 60 in the middle of the picture. The colours are tested
    // against limits and not for equality, because JPEG compression changes them slightly.
    EXPECT_EQ(thumb.size(), QSize(160, 120));
    EXPECT_LT(qGray(thumb.pixel(80, 3)), 16); // the black band above the picture
    EXPECT_GT(qRed(thumb.pixel(80, 60)), 200);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("raw.thm_original"))));
    // The THM is written first and the raw file second, each with an entry of its own.
    ASSERT_EQ(Log.GetCount(), 2);
    EXPECT_EQ(Log.GetItem(0)->FileName, thm);
    // The THM was made by this very save, so it is overwritten without a backup, even with no
    // option set.
    EXPECT_TRUE(Log.GetItem(0)->Arguments->GetArgFileText().startsWith("-overwrite_original\r\n"));
    const QJsonObject thmTags = ReadTags(thm);
    // Text fields reach a THM through XMP only.
    EXPECT_EQ(thmTags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Bern"));
    EXPECT_FALSE(thmTags.contains(QStringLiteral("IPTC:City")));
    EXPECT_EQ(thmTags.value(QStringLiteral("EXIF:DateTimeOriginal")).toString(), QStringLiteral("2021:06:05 04:03:02"));

    EXPECT_EQ(Log.GetItem(1)->FileName, crw);
    const QByteArray crwArgs = Log.GetItem(1)->Arguments->GetArgFileText();
    EXPECT_TRUE(crwArgs.contains("-DateTimeOriginal=2021-06-05T04:03:02")) << crwArgs.toStdString();
    // The city must not be sent to the raw file; there only the taken date is expected.
    EXPECT_FALSE(crwArgs.contains("City"));
    EXPECT_EQ(ReadTags(crw).value(QStringLiteral("MakerNotes:DateTimeOriginal")).toString(),
              QStringLiteral("2021:06:05 04:03:02"));
}

TEST_P(SaveTest, FileTimeIsKeptOrTakenFromTheTakenDate)
{
    // A zone with summer time, a summer taken date and a winter file time:
    // each must keep the offset of its own date, whatever today's is.
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    // In Berlin this date is in summer time, two hours ahead of UTC, so 05:06:07 local is 03:06:07
    // UTC.
    const TDateTime taken = testsupport::EncodeDateTime(2019, 7, 4, 5, 6, 7, 0);
    // In winter the lead is one hour: 12:00 local is 11:00 UTC. Using one date's offset for the
    // other would shift the file time by an hour.
    const TDateTime old = testsupport::EncodeDateTime(2018, 1, 1, 12, 0, 0, 0);
    struct TCase {
        const char *Name;
        std::initializer_list<int> On;
        bool Preserve; // "-P" in the argument file
        TDateTime Expected;
        TDateTime ExpectedUtc;
    };
    // With both options on, the taken date wins and -P must not be sent, since it would keep the
    // old file time.
    const TCase cases[] = {
        {"keep the time", {foPreserveDateTime}, true, old, testsupport::EncodeDateTime(2018, 1, 1, 11, 0, 0, 0)},
        {"taken date wins", {foPreserveDateTime, foSetFileDateFromTakenDate}, false, taken,
         testsupport::EncodeDateTime(2019, 7, 4, 3, 6, 7, 0)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QStringLiteral("time.jpg"));
        QFile::remove(path);
        MakeImage(path);
        // Set before the save, so that a kept time can be told from the time of writing.
        ASSERT_TRUE(SetFileModifiedTime(path, old));
        auto record = RecordFor(path);
        record->SetItemValue(fiTakenDate, TVariant::FromDateTime(taken));
        TImageDataSaveRequest request = Request(QStringLiteral("exiftool"), c.On);
        ASSERT_TRUE(record->Save(request, Log));
        // Compares whole lines, CR included, so that an option merely starting with "-P" does not
        // count.
        EXPECT_EQ(Log.GetItem(Log.GetCount() - 1)->Arguments->GetArgFileText().split('\n').contains("-P\r"),
                  c.Preserve);
        TDateTime modified = 0;
        ASSERT_TRUE(GetFileModifiedTime(path, modified));
        // The difference is in days, so 1.5 / 86400 allows a second and a half. The local time
        // comes from our own function and the UTC time below from Qt, so an error in the zone
        // conversion cannot cancel itself out.
        EXPECT_NEAR(modified, c.Expected, 1.5 / 86400);
        EXPECT_NEAR(platform::UnixToDateTime(QFileInfo(path).lastModified().toSecsSinceEpoch()), c.ExpectedUtc,
                    1.5 / 86400);
    }
}

// The first characters of these values mean something to ExifTool or its argument files: "@" names
// a file, "#" starts a comment, "$" a tag name, "<" and "+=" are operators, and "-" starts an
// option. As part of a value, each must be stored as plain text.
TEST_P(SaveTest, ValuesReachExifToolLiterally)
{
    const QString path = Path(QStringLiteral("literal.jpg"));
    MakeImage(path);
    // Multi-line values travel as "<" redirections, single-line ones as "=".
    const QString values[] = {
        QStringLiteral("=== Title ===\r\nsecond line"), QStringLiteral("<b>\nsecond"), QStringLiteral("@file\nx"),
        QStringLiteral("$HOME and $$\nx"), QStringLiteral("#hash\nx"), QStringLiteral("-dash\nx"),
        QStringLiteral("=equal"), QStringLiteral("<less"), QStringLiteral("@at"),
        QStringLiteral("$HOME"), QStringLiteral("#hash"), QStringLiteral("-dash"), QStringLiteral("+=plus")};
    // All values go into the same file one after the other, so each save has to replace the
    // caption of the one before.
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        auto record = RecordFor(path, true);
        record->SetItemValue(fiCaption, value);
        TImageDataSaveRequest request = Request(QStringLiteral("exiftool"));
        ASSERT_TRUE(record->Save(request, Log)) << Log.GetItem(Log.GetCount() - 1)->GetText().toStdString();
        QString expected = value;
        // Line breaks come back as LF, also where CR LF was set.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // -b prints the bare value without a label or a final line break, so the whole output can
        // be compared, leading characters included.
        EXPECT_EQ(QString::fromUtf8(ExifTool({"-b", "-XMP:Description", QFile::encodeName(path)})), expected);
        EXPECT_EQ(QString::fromUtf8(ExifTool({"-b", "-IPTC:Caption-Abstract", QFile::encodeName(path)})), expected);
    }
}

TEST_P(SaveTest, XmpThatDidNotParseIsLeftAlone)
{
    // The record knows none of the packet's values; writing XMP would put the
    // IPTC keywords and caption over the packet's own.
    const QString path = Path(QStringLiteral("brokenxmp.jpg"));
    // The element "unclosed" has no end tag, which makes the packet invalid XML, although its
    // keyword "own" is easy to see.
    const QByteArray packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='r'><rdf:Description "
                              "xmlns:dc='d'><dc:subject><rdf:Bag><rdf:li>own</rdf:li></rdf:Bag></dc:subject>"
                              "<unclosed></rdf:Description></rdf:RDF></x:xmpmeta>";
    // The segment's identifier ends with a zero byte. The length 29 is given because a QByteArray
    // made from the plain literal would stop before that byte.
    testsupport::writeFile(path, readerfixtures::jpegWithSegments(
                                     readerfixtures::tinyJpeg(),
                                     {readerfixtures::segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                                                                        + packet)}));
    // These IPTC values differ from the packet's content, so any copying from IPTC to XMP would be
    // visible.
    ExifTool({"-q", "-overwrite_original", "-IPTC:Keywords=from iptc", "-IPTC:Caption-Abstract=Iptc caption",
              QFile::encodeName(path)});
    // Returns the raw packet as our reader finds it. The list asks for that one item only, and an
    // empty array stands for a file without it.
    const auto xmpOf = [&]() {
        TVuskImageDataList list;
        list.AddTag(472);
        TVuskImageDataIO().ReadFromFile(path, &list, false);
        return list.HasTag(472) ? list.FindItem(472)->GetRawData() : QByteArray();
    };
    // Confirms the starting point: adding the IPTC tags above did not alter the packet.
    ASSERT_EQ(xmpOf(), packet);
    // A sidecar that does not parse either.
    const QString sidecar = Path(QStringLiteral("brokenxmp.xmp"));
    testsupport::writeFile(sidecar, packet);

    // Sets the global function that Refresh() reads files with. It is taken out again with a null
    // pointer once the record no longer needs it.
    InstallImageDataReader();
    TimageData record;
    record.SetFileName(path);
    ASSERT_TRUE(record.Refresh(false));
    // Present and unreadable are two separate states. With the first alone the save would treat
    // the XMP as known and write it.
    EXPECT_TRUE(record.HasXmp());
    EXPECT_TRUE(record.IsXmpUnreadable());
    EXPECT_TRUE(record.IsSidecarUnreadable());
    record.SetItemValue(fiCity, QStringLiteral("Bern"));
    ASSERT_TRUE(record.Save(Request(QStringLiteral("exiftool")), Log)) << Log.GetItem(0)->GetText().toStdString();
    SetImageDataReadFunction(nullptr);
    // The XMP left alone is a warning of the save.
    EXPECT_TRUE(record.GetSaveWarning());
    // Packet and sidecar stay byte for byte the same, while the city still reaches the image
    // through IPTC.
    EXPECT_EQ(xmpOf(), packet);
    EXPECT_EQ(FileBytes(sidecar), packet);
    EXPECT_EQ(ReadTags(path).value(QStringLiteral("IPTC:City")).toString(), QStringLiteral("Bern"));
}

TEST_P(SaveTest, CompactXmpIsSeenAndKeptWhenAnotherFieldIsSaved)
{
    // Written in the compact form, every simple property is an attribute.
    const QString path = Path(QStringLiteral("compact.jpg"));
    MakeImage(path);
    // Shorthand makes ExifTool write the three properties as attributes of rdf:Description and not
    // as elements of their own, a form the reader has to know as well.
    ExifTool({"-q", "-overwrite_original", "-api", "Compact=Shorthand", "-XMP-photoshop:Source=s",
              "-XMP-photoshop:Headline=h", "-XMP-photoshop:City=Bern", QFile::encodeName(path)});
    InstallImageDataReader();
    TimageData record;
    record.SetFileName(path);
    ASSERT_TRUE(record.Refresh(false));
    SetImageDataReadFunction(nullptr);
    // If attributes were overlooked, these fields would be empty in the record, and the following
    // save could lose them in the file.
    EXPECT_EQ(ImageDataVariantText(record.GetItemValue(fiSource)), QStringLiteral("s"));
    EXPECT_EQ(ImageDataVariantText(record.GetItemValue(fiHeadline)), QStringLiteral("h"));
    record.SetItemValue(fiCity, QStringLiteral("Thun"));
    ASSERT_TRUE(record.Save(Request(QStringLiteral("exiftool")), Log));
    const QJsonObject tags = ReadTags(path);
    EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Thun"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Source")).toString(), QStringLiteral("s"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Headline")).toString(), QStringLiteral("h"));
}

TEST_P(SaveTest, FileWhoseReadFailedGetsNoArgumentsAtAll)
{
    // A Latin-1 name in a UTF-8 system: the name the list shows does not
    // lead back to the file, so nothing of it could be read.
    const QString made = Path(QStringLiteral("made.jpg"));
    MakeImage(made);
    ExifTool({"-q", "-overwrite_original", "-XMP:Title=Kept", "-XMP:Rights=Mine", QFile::encodeName(made)});
    // The single byte E9 is "é" in Latin-1 but not valid UTF-8. The path is put together from
    // bytes because a QString would be encoded differently.
    const QByteArray latin1 = QFile::encodeName(Dir.path()) + "/caf\xe9.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), latin1.constData()), 0);
    const QByteArray before = FileBytes(QString::fromLatin1(latin1));
    const QString runs = Path(QStringLiteral("runs.txt"));
    const QString tool = Path(QStringLiteral("tool"));
    // Leaves a trace if it is started at all, which must not happen here.
    WriteScript(tool, "echo run >> '" + QFile::encodeName(runs) + "'\n");

    InstallImageDataReader();
    TimageData record;
    // Decoding replaces the invalid byte, so encoding the name again gives a different path and
    // the read finds no file.
    record.SetFileName(QFile::decodeName(latin1));
    record.Refresh(false);
    SetImageDataReadFunction(nullptr);
    EXPECT_TRUE(record.IsReadFailed());
    // An ordinary pending change, so that the refusal comes from the failed read and not from
    // having nothing to save.
    record.SetItemValue(fiRating, TVariant(int32_t(2)));
    EXPECT_FALSE(record.Save(Request(tool), Log));
    EXPECT_TRUE(record.GetSaveError());
    ASSERT_EQ(Log.GetCount(), 1);
    EXPECT_TRUE(Log.GetItem(0)->Error);
    // The save stops before any arguments are built. An unread record knows no existing values, so
    // its empty fields must not be written over the title and rights in the file.
    EXPECT_EQ(Log.GetItem(0)->Arguments, nullptr);
    EXPECT_FALSE(QFile::exists(runs));
    EXPECT_EQ(FileBytes(QString::fromLatin1(latin1)), before);

    // Read again under a name that works, the same bytes are an ordinary file.
    const QString renamed = Path(QStringLiteral("cafe.jpg"));
    ASSERT_EQ(::rename(latin1.constData(), QFile::encodeName(renamed).constData()), 0);
    InstallImageDataReader();
    // The same record is used again on purpose: a successful read has to clear the failed state of
    // the one before.
    record.SetFileName(renamed);
    record.Refresh(false);
    SetImageDataReadFunction(nullptr);
    EXPECT_FALSE(record.IsReadFailed());
    // The XMP title is the record's object name; its value shows that the file was really read
    // this time.
    EXPECT_EQ(ImageDataVariantText(record.GetItemValue(fiObjectName)), QStringLiteral("Kept"));
}

TEST_P(SaveTest, ChangesThatOnlyADamagedSidecarWouldTakeAreAFailure)
{
    const QString path = Path(QStringLiteral("photo.jpg"));
    MakeImage(path);
    const QString sidecar = Path(QStringLiteral("photo.xmp"));
    // Breaks off inside the open elements, as a file cut short would.
    const QByteArray damaged = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='r'><rdf:Description>";
    testsupport::writeFile(sidecar, damaged);
    const QByteArray image = FileBytes(path);

    InstallImageDataReader();
    TimageData record;
    record.SetFileName(path);
    record.Refresh(false);
    SetImageDataReadFunction(nullptr);
    ASSERT_TRUE(record.IsSidecarUnreadable());
    record.SetItemValue(fiCaption, QStringLiteral("A caption"));
    // With the sidecar option the changes are meant for the sidecar, and a damaged one is not
    // written. Nothing could be stored, so this has to be an error and not just a warning.
    EXPECT_FALSE(record.Save(Request(QStringLiteral("exiftool"), {foUseSidecarFile}), Log));
    EXPECT_TRUE(record.GetSaveError());
    ASSERT_EQ(Log.GetCount(), 1);
    EXPECT_TRUE(Log.GetItem(0)->Error);
    // The message names the file at fault, so the user knows which one to look at.
    EXPECT_TRUE(Log.GetItem(0)->Output.contains(QStringLiteral("photo.xmp"))) << Log.GetItem(0)->Output.toStdString();
    EXPECT_EQ(FileBytes(sidecar), damaged);
    EXPECT_EQ(FileBytes(path), image);
}

// GPS numbers keep every digit they were read or typed with: a save that
// copies the EXIF values into XMP, or writes a typed altitude, leaves the
// same number in both, as ExifTool reads them back.
TEST_P(SaveTest, GpsNumbersKeepTheirDigits)
{
    // Every text is expected twice, from the EXIF and from the XMP group. The altitude below sea
    // level is shown without its sign, so -0.015 gives "0.015 m".
    const struct {
        const char *Name;
        double TypedAltitude; // NoAltitude: the value read stays
        const char *Altitude, *Speed, *Direction; // ExifTool's texts in both groups
    } cases[] = {
        {"read from EXIF", NoAltitude, "12.345 m", "12.345", "123.456"},
        {"typed", 7.125, "7.125 m", "12.345", "123.456"},
        {"typed below sea level", -0.015, "0.015 m", "12.345", "123.456"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QStringLiteral("digits.jpg"));
        QFile::remove(path);
        MakeImage(path);
        // The numbers have three decimals, so rounding to one or two on the way through the record
        // would show.
        ExifTool({"-q", "-overwrite_original", "-EXIF:GPSLatitude=46.5", "-EXIF:GPSLatitudeRef=N",
                  "-EXIF:GPSLongitude=7.25", "-EXIF:GPSLongitudeRef=E", "-EXIF:GPSAltitude=12.345",
                  "-EXIF:GPSAltitudeRef=0", "-EXIF:GPSSpeed=12.345", "-EXIF:GPSSpeedRef=K",
                  "-EXIF:GPSImgDirection=123.456", "-EXIF:GPSImgDirectionRef=T", QFile::encodeName(path)});
        InstallImageDataReader();
        TimageData record;
        record.SetFileName(path);
        ASSERT_TRUE(record.Refresh(false));
        SetImageDataReadFunction(nullptr);
        // Gives the save something to write even in the case where no altitude is typed.
        record.SetItemValue(fiCity, QStringLiteral("Thun"));
        if (c.TypedAltitude != NoAltitude)
            record.SetItemValue(fiAltitude, c.TypedAltitude);
        ASSERT_TRUE(record.Save(Request(QStringLiteral("exiftool"), {foOverwriteOriginal}), Log))
            << Log.GetItem(Log.GetCount() - 1)->GetText().toStdString();

        const QString listing = QString::fromUtf8(
            ExifTool({"-a", "-G1", "-s", "-GPSAltitude", "-GPSSpeed", "-GPSImgDirection", QFile::encodeName(path)}));
        // Picks one value out of the listing by group and tag: the line "[GPS] GPSSpeed : 12.345"
        // yields "12.345". Without a matching line the result is empty and the comparison fails.
        const auto value = [&](const char *group, const char *tag) {
            // The multi-line option lets "^" and "$" match at each line of the listing and not
            // just at its two ends.
            const QRegularExpression line(QStringLiteral("^\\[%1\\]\\s+%2\\s+: (.*)$")
                                              .arg(QLatin1String(group), QLatin1String(tag)),
                                          QRegularExpression::MultilineOption);
            return line.match(listing).captured(1).trimmed();
        };
        for (const char *group : {"GPS", "XMP-exif"}) {
            SCOPED_TRACE(group);
            EXPECT_EQ(value(group, "GPSAltitude"), QLatin1String(c.Altitude)) << listing.toStdString();
            // The speed changes its unit between file and record, and still has to come back as
            // exactly 12.345.
            EXPECT_EQ(value(group, "GPSSpeed"), QLatin1String(c.Speed)) << listing.toStdString();
            EXPECT_EQ(value(group, "GPSImgDirection"), QLatin1String(c.Direction)) << listing.toStdString();
        }
    }
}

// Runs each test above twice, once with a new ExifTool process for the save and once with the
// resident one; ModeName supplies the ending of the test name.
INSTANTIATE_TEST_SUITE_P(ExifTool, SaveTest, ::testing::Values(TExifToolMode::OwnProcess, TExifToolMode::Resident),
                         ModeName);
