// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FileSync.h"
#include "dialogs/SaveReportModel.h"
#include "foundation/Numbers.h"

#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const char ExifToolProgram[] = "/usr/bin/exiftool";

// What the stand-in reader puts into a record, by file name.
struct TFake {
    // No latitude can be 1000, so this value can mean "no position" while 0 stays usable for the
    // equator.
    double Latitude = 1000;
    double Taken = 0;
    QString City;
};

// Its lambda is the installed read function for as long as the object lives. The lambda captures
// this, so the destructor has to take it out again before the table goes away.
class FakeReader {
public:
    explicit FakeReader(std::map<QString, TFake> files) : FFiles(std::move(files))
    {
        SetImageDataReadFunction([this](TimageData &record) {
            const auto it = FFiles.find(record.GetFileName());
            // A file that is not in the table still counts as read; its record just gets no
            // values.
            if (it == FFiles.end())
                return true;
            if (it->second.Latitude != 1000)
                record.SetSourcePosition(srcExif, 0, it->second.Latitude, 8);
            if (it->second.Taken != 0)
                record.AddSourceValue(fiTakenDate, srcExif, TVariant(it->second.Taken));
            if (!it->second.City.isEmpty())
                record.AddSourceValue(fiCity, srcIptc, it->second.City);
            return true;
        });
    }
    ~FakeReader() { SetImageDataReadFunction(nullptr); }
    std::unique_ptr<TimageData> Read(const QString &path)
    {
        auto record = std::make_unique<TimageData>();
        // The name must be set before Refresh, because the read function finds its table entry by
        // it.
        record->SetFileName(path);
        record->Refresh(false);
        return record;
    }

private:
    std::map<QString, TFake> FFiles;
};

// Keeps the order of the pairs, so the comparisons check the order of the search result too.
QStringList Targets(const TSyncPairs &pairs)
{
    QStringList names;
    for (const auto &pair : pairs)
        names << pair->Target->GetFileName();
    return names;
}

// Blocks without a time limit until the program has ended. The output is trimmed because ExifTool
// ends a value with a line break, and the callers compare with the bare value.
QByteArray ExifTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QLatin1String(ExifToolProgram), arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput().trimmed();
}

QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

} // namespace

TEST(FileSync, NamesMatchOnTheBaseNameAloneIgnoringCase)
{
    struct Case {
        const char *Source, *Target;
        bool Match;
    };
    // Only the last extension is cut off, so a.b.jpg and A.B.nef share the base name a.b. The
    // third target differs from the source path in nothing but case and is no match.
    const Case cases[] = {
        {"/d/IMG_1.CR2", "/e/img_1.jpg", true},   {"/d/IMG_1.CR2", "/d/IMG_1a.jpg", false},
        {"/d/IMG_1.CR2", "/d/img_1.cr2", false},  {"/d/a.b.jpg", "/e/A.B.nef", true},
        {"/d/IMG_1.jpg", "/d/IMG_1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncNamesMatch(QString::fromLatin1(c.Source), QString::fromLatin1(c.Target)), c.Match)
            << c.Source << " " << c.Target;
}

TEST(FileSync, PairsLeaveOutTheSourceEqualDataAndOtherDates)
{
    // Dates count in days with the time as the fraction, so day + 1 is the same time on the next
    // day.
    const double day = 45000.5;
    FakeReader reader({{"/d/IMG_1.CR2", {47.5, day, "Bern"}},
                       {"/d/img_1.jpg", {1000, day, {}}},
                       {"/d/IMG_1a.jpg", {1000, day, {}}},
                       {"/e/IMG_1.JPG", {47.5, day, "Bern"}},
                       {"/e/img_1.tif", {1000, day + 1, {}}},
                       {"/e/other.jpg", {1000, day, {}}}});
    auto source = reader.Read("/d/IMG_1.CR2");
    const QStringList files{"/d/IMG_1.CR2", "/d/img_1.jpg", "/d/IMG_1a.jpg", "/e/IMG_1.JPG", "/e/img_1.tif",
                            "/e/other.jpg"};
    TSyncSearchOptions options;
    // By name, the source itself drops out, IMG_1a and other are called differently, and
    // /e/IMG_1.JPG already holds the same values. That leaves two targets, one of them with
    // another date.
    EXPECT_EQ(Targets(FindSyncPairs({source.get()}, files, options)), (QStringList{"/d/img_1.jpg", "/e/img_1.tif"}));
    options.SameTakenDateOnly = true;
    EXPECT_EQ(Targets(FindSyncPairs({source.get()}, files, options)), (QStringList{"/d/img_1.jpg"}));
    // With this option the date finds the targets and the name no longer matters, so IMG_1a and
    // other come in. The equal file and the source stay out as before.
    options.ByTakenDate = true;
    EXPECT_EQ(Targets(FindSyncPairs({source.get()}, files, options)),
              (QStringList{"/d/img_1.jpg", "/d/IMG_1a.jpg", "/e/other.jpg"}));
    // The same search gave three pairs just now, so an empty result can only come from the flag
    // being set.
    bool cancel = true;
    EXPECT_TRUE(FindSyncPairs({source.get()}, files, options, &cancel).empty());
}

TEST(FileSync, MasksAndRecentFolders)
{
    TFileFormatGroups groups;
    std::vector<TFileFormat> formats;
    for (int i = 0; i < groups.GetCount(); ++i)
        for (int f = 0; f < groups.GetGroup(i)->GetFormatCount(); ++f)
            formats.push_back(*groups.GetGroup(i)->GetFormat(f));
    EXPECT_EQ(SyncFileMasks(sfJpeg, formats), (QStringList{"*.jpg"}));
    const QStringList raw = SyncFileMasks(sfRaw, formats);
    EXPECT_TRUE(raw.contains("*.cr2", Qt::CaseInsensitive));
    EXPECT_FALSE(raw.contains("*.jpg", Qt::CaseInsensitive));
    EXPECT_GT(SyncFileMasks(sfAll, formats).size(), raw.size());

    QStringList recent;
    // Twelve folders meet a limit of ten: /f0 and /f1 fall off the end and /f11, added last, is in
    // front.
    for (int i = 0; i < 12; ++i)
        AddRecentSyncFolder(recent, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), "/f11");
    // Matches the listed /f5 ignoring case, so the old entry goes, the new spelling moves to the
    // front and the size stays at ten.
    AddRecentSyncFolder(recent, QStringLiteral("/F5"));
    EXPECT_EQ(recent.first(), "/F5");
    EXPECT_EQ(recent.size(), 10);
    EXPECT_FALSE(recent.mid(1).contains("/f5", Qt::CaseInsensitive));
    AddRecentSyncFolder(recent, QString());
    EXPECT_EQ(recent.first(), "/F5");
}

TEST(FileSync, WritesGpsDateAndOtherFieldsOnlyAndKeepsAFailedTargetAsItWas)
{
    if (!QFile::exists(QLatin1String(ExifToolProgram)))
        GTEST_SKIP() << "ExifTool is not installed";
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath("IMG_1.jpg");
    const QString targetPath = dir.filePath("copy/img_1.jpg");
    const QString brokenPath = dir.filePath("broken/IMG_1.jpg");
    QDir(dir.path()).mkpath("copy");
    QDir(dir.path()).mkpath("broken");
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(sourcePath, "JPEG"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(targetPath, "JPEG"));
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The name says JPEG but the content is plain text, which makes ExifTool refuse the write for
    // this target.
    broken.write("not a JPEG at all");
    broken.close();
    ExifTool({"-q", "-overwrite_original", "-GPSLatitude=47.5", "-GPSLatitudeRef=N", "-GPSLongitude=8.25",
              "-GPSLongitudeRef=E", "-DateTimeOriginal=2020:05:06 07:08:09", "-IPTC:City=Bern", "-Make=SourceCam",
              sourcePath});
    // A camera maker other than the one in the source shows later whether the sync left this field
    // alone.
    ExifTool({"-q", "-overwrite_original", "-Make=TargetCam", targetPath});

    InstallImageDataReader();
    // A failing ASSERT macro returns from the test at once; the destructor of this local object
    // resets the read function in that case too.
    struct Restore {
        ~Restore() { SetImageDataReadFunction(nullptr); }
    } restore;
    auto source = std::make_unique<TimageData>();
    source->SetFileName(sourcePath);
    ASSERT_TRUE(source->Refresh(false));
    ASSERT_TRUE(source->HasCoordinates(0));
    TSyncFileInfo pair(targetPath, source.get());
    TSyncFileInfo failing(brokenPath, source.get());
    // Names the source file as its own target, so there is nothing to copy.
    TSyncFileInfo equal(sourcePath, source.get());
    // Read before the write, so it holds the old values and can show that WriteSyncPairs brings
    // listed records up to date.
    auto listed = std::make_unique<TimageData>();
    listed->SetFileName(targetPath);
    listed->Refresh(false);
    const QByteArray brokenDigest = Digest(brokenPath);

    TImageDataLogItems log;
    QList<TSyncFileInfo *> done;
    QList<int> steps;
    TSyncWriteHooks hooks;
    hooks.Request = [](TimageData &) {
        TImageDataSaveRequest request;
        request.ExifToolPath = QLatin1String(ExifToolProgram);
        return request;
    };
    hooks.Done = [&](TSyncFileInfo *p) { done << p; };
    hooks.Step = [&](int position) { steps << position; };
    // The count covers the targets attempted, not those that succeeded: pair and failing make 2,
    // and the steps are numbered 1 and 2 without a gap for the skipped one.
    EXPECT_EQ(WriteSyncPairs({&equal, &pair, &failing}, {listed.get()}, log, hooks), 2)
        << "the equal pair is neither written nor counted";
    EXPECT_EQ(steps, (QList<int>{1, 2}));
    EXPECT_FALSE(done.contains(&failing)) << "a target that failed stays listed";
    EXPECT_TRUE(done.contains(&pair)) << "a target written well leaves the list";
    EXPECT_EQ(ExifTool({"-s3", "-XMP:DateTimeOriginal", targetPath}), "2020:05:06 07:08:09")
        << "a taken date without a zone is not written as UTC";
    // The -n switch makes ExifTool print the plain number instead of degrees, minutes and seconds.
    EXPECT_EQ(ExifTool({"-s3", "-n", "-GPSLatitude", targetPath}), "47.5");
    EXPECT_EQ(ExifTool({"-s3", "-DateTimeOriginal", targetPath}), "2020:05:06 07:08:09");
    EXPECT_EQ(ExifTool({"-s3", "-IPTC:City", targetPath}), "Bern");
    EXPECT_EQ(ExifTool({"-s3", "-Make", targetPath}), "TargetCam") << "camera fields other than the date stay";
    EXPECT_DOUBLE_EQ(listed->GetLatitude(0), 47.5) << "the listed record shows the new values";

    EXPECT_EQ(Digest(brokenPath), brokenDigest);
    EXPECT_GT(log.GetErrorCount(), 0);

    // The report of the run shows its time in seconds: two ExifTool writes
    // take a measurable part of a second, never a whole day.
    EXPECT_GT(log.GetDuration(), 0.0);
    // The duration is a fraction of a day, so 1.0 would be 24 hours.
    EXPECT_LT(log.GetDuration(), 1.0);
    const QString statistics = TSaveReportModel(&log).GetStatistics();
    bool isNumber = false;
    // The time is the first word of the text and is written in the user's locale, so it has to be
    // parsed with QLocale; a decimal comma would otherwise fail.
    const double shown = QLocale().toDouble(statistics.section(u' ', 0, 0), &isNumber);
    ASSERT_TRUE(isNumber) << statistics.toStdString();
    EXPECT_GT(shown, 0.0) << statistics.toStdString();
    // The tolerance covers a display rounded to two decimals, which is off by at most 0.005.
    EXPECT_NEAR(shown, TimeOfDayInSeconds(log.GetDuration()), 0.006) << statistics.toStdString();
}
