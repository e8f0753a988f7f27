// SPDX-License-Identifier: GPL-3.0-or-later
// The synchronisation from the user's side: a real window lists a folder of
// photos and a GPX track, the camera clock ran 1:30 behind; select all,
// Ctrl+G, the offset typed into the camera panel, accept, save. What ExifTool
// reads back must agree with what its own geotagging writes into copies.

#include "dialogs/SyncGpsDialogs.h"
#include "dialogs/ufrmSyncGPS.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/Process.h"
#include "settings/SettingsRules.h"

#include "SyncGpsScript.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QScopeGuard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

namespace {

// A walk from 09:00 to 09:10 UTC, a point every 10 s, climbing as it goes.
QByteArray WalkGpx()
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Walk</name><trkseg>\n";
    for (int i = 0; i <= 60; ++i) {
        const int seconds = i * 10;
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2010-05-01T09:%4:%5Z</time></trkpt>\n")
                   .arg(47.0 + 0.0001 * i * i / 7.0, 0, 'f', 7)
                   .arg(8.5 + 0.00031 * i, 0, 'f', 7)
                   .arg(400.0 + 1.3 * i + (i % 3), 0, 'f', 1)
                   .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                   .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// The same walk as an NMEA log: for each point RMC, then GGA with the altitude.
QByteArray WalkNmea()
{
    const auto checksummed = [](const QByteArray &body) {
        char sum = 0;
        for (const char c : body)
            sum ^= c;
        return '$' + body + '*' + QByteArray::number(uchar(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
    };
    const auto degreesMinutes = [](double value, int degreeDigits) {
        const int degrees = int(value);
        return QByteArray::number(degrees).rightJustified(degreeDigits, '0')
               + QByteArray::number((value - degrees) * 60, 'f', 5).rightJustified(8, '0');
    };
    QByteArray log;
    for (int i = 0; i <= 60; ++i) {
        const int seconds = i * 10;
        const QByteArray time = "09" + QByteArray::number(seconds / 60).rightJustified(2, '0')
                                + QByteArray::number(seconds % 60).rightJustified(2, '0') + ".00";
        const QByteArray latitude = degreesMinutes(47.0 + 0.0001 * i * i / 7.0, 2);
        const QByteArray longitude = degreesMinutes(8.5 + 0.00031 * i, 3);
        const QByteArray altitude = QByteArray::number(400.0 + 1.3 * i + (i % 3), 'f', 1);
        log += checksummed("GPRMC," + time + ",A," + latitude + ",N," + longitude + ",E,0.0,0.0,010510,,,A");
        log += checksummed("GPGGA," + time + "," + latitude + ",N," + longitude + ",E,1,08,0.9," + altitude
                           + ",M,48.0,M,,");
    }
    return log;
}

QJsonArray ReadGps(const QString &folder)
{
    const platform::ProcessResult run = platform::runProcess(
        "exiftool", {"-j", "-n", "-FileName", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", QFile::encodeName(folder)});
    EXPECT_TRUE(run.started);
    return QJsonDocument::fromJson(run.standardOutput).array();
}

std::map<QString, QJsonObject> ByName(const QJsonArray &rows)
{
    std::map<QString, QJsonObject> result;
    for (const QJsonValue &row : rows)
        result[row.toObject().value("FileName").toString()] = row.toObject();
    return result;
}

// The window lists the folder and saves through ExifTool with the given
// formats' options (overwriting the originals); a date without a zone is
// taken as UTC.
void ListPhotos(TfrmLodestampMain &window, const QString &photos, std::vector<TFileFormatOptions> &formats)
{
    TFilePane &files = *window.FilePane;
    {
        QSignalSpy rebuilt(&files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(files.BrowseTo(photos));
        ASSERT_TRUE(rebuilt.wait(20000));
    }
    window.ListedFolder = photos;
    formats = CreateFileFormatOptions();
    for (TFileFormatOptions &options : formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    window.Edits->SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);
    window.Edits->ReloadSavedImage = [](TimageData *) {};
    window.Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
}

// Lists a folder of photos taken at the camera times (the clock 1:30 behind
// the GPS) beside the track, synchronises and saves them through the window,
// and compares with ExifTool's own geotagging of copies.
void SyncAndCompare(const QString &trackName, const QByteArray &track, const std::vector<const char *> &cameraTimes,
                    int expectedPositioned)
{
    const testsupport::ScopedTimeZone utc("UTC");
    QTemporaryDir dir;
    const QString photos = dir.filePath("photos"), copies = dir.filePath("copies");
    QDir().mkpath(photos);
    QDir().mkpath(copies);
    testsupport::writeFile(QDir(photos).filePath(trackName), track);
    QByteArrayList dating;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    int n = 0;
    for (const char *time : cameraTimes) {
        const QString name = QStringLiteral("img%1.jpg").arg(n++);
        ASSERT_TRUE(picture.save(QDir(photos).filePath(name)));
        dating << "-overwrite_original" << "-DateTimeOriginal=2010:05:01 " + QByteArray(time)
               << QFile::encodeName(QDir(photos).filePath(name)) << "-execute";
    }
    ASSERT_TRUE(platform::runProcess("exiftool", dating).started);
    for (const QString &name : QDir(photos).entryList({"*.jpg"}))
        ASSERT_TRUE(QFile::copy(QDir(photos).filePath(name), QDir(copies).filePath(name)));

    InstallImageDataReader();
    SetExifToolConfigFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin"));
    TfrmLodestampMain window;
    std::vector<TFileFormatOptions> formats;
    ASSERT_NO_FATAL_FAILURE(ListPhotos(window, photos, formats));
    TFilePane &files = *window.FilePane;

    // Select all, Ctrl+G.
    window.StartupHooks.SelectAll();
    ASSERT_EQ(files.SelectedData().size(), cameraTimes.size());
    QStringList seen;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        seen << dialog.objectName();
        return syncgpstest::AnswerSyncFromTrack(dialog, QDir(photos).filePath(trackName), 60, 1, 30);
    };
    TMessageDialogScript boxes;
    QAction *sync = window.Action("acSynchronizeGPS");
    ASSERT_EQ(sync->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    window.UpdateActionStates();
    sync->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    ASSERT_EQ(seen.size(), 2) << seen.join(',').toStdString();
    // The track lies in the listed folder: not offered for saving.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(window.TracksPane->SyncResults.GetAssignedCount(), expectedPositioned);

    window.Edits->SaveChanges(false);
    ASSERT_EQ(window.Edits->SaveLog().GetCount(), expectedPositioned);
    for (int i = 0; i < window.Edits->SaveLog().GetCount(); ++i)
        EXPECT_FALSE(window.Edits->SaveLog().GetItem(i)->Error) << window.Edits->SaveLog().GetItem(i)->Output.toStdString();

    const platform::ProcessResult geotag = platform::runProcess(
        "exiftool", {"-overwrite_original", "-api", "GeoMaxIntSecs=60", "-api", "GeoMaxExtSecs=60", "-geotag",
                     QFile::encodeName(QDir(photos).filePath(trackName)), "-geosync=+0:01:30",
                     "-geotime<${DateTimeOriginal}+00:00", QFile::encodeName(copies)});
    ASSERT_TRUE(geotag.started);

    const auto ours = ByName(ReadGps(photos));
    const auto theirs = ByName(ReadGps(copies));
    ASSERT_EQ(ours.size(), cameraTimes.size());
    ASSERT_EQ(theirs.size(), cameraTimes.size());
    int positioned = 0;
    for (const auto &[name, mine] : ours) {
        const QJsonObject &other = theirs.at(name);
        EXPECT_EQ(mine.contains("GPSLatitude"), other.contains("GPSLatitude")) << name.toStdString();
        if (!other.contains("GPSLatitude"))
            continue;
        ++positioned;
        EXPECT_NEAR(mine.value("GPSLatitude").toDouble(), other.value("GPSLatitude").toDouble(), 1e-6) << name.toStdString();
        EXPECT_NEAR(mine.value("GPSLongitude").toDouble(), other.value("GPSLongitude").toDouble(), 1e-6) << name.toStdString();
        EXPECT_NEAR(mine.value("GPSAltitude").toDouble(), other.value("GPSAltitude").toDouble(), 0.1) << name.toStdString();
    }
    EXPECT_EQ(positioned, expectedPositioned);
}

} // namespace

TEST(GpsSyncJourney, PositionsAgreeWithExifToolsOwnGeotagging)
{
    // The last photo lies far outside the track on both sides.
    SyncAndCompare(QStringLiteral("walk.gpx"), WalkGpx(),
                   {"08:59:37", "09:01:01", "09:03:44", "09:05:30", "09:07:12", "09:08:29", "09:40:00"}, 6);
}

// An NMEA log writes each fix as RMC and then GGA: photos taken on the first
// fix and exactly on later fixes get the altitude of their own fix.
TEST(GpsSyncJourney, NmeaAltitudesAgreeWithExifToolsOwnGeotagging)
{
    SyncAndCompare(QStringLiteral("walk.nmea"), WalkNmea(), {"08:58:30", "08:59:40", "09:01:50", "09:02:05", "09:06:30"},
                   5);
}

// Ctrl+G over photos taken in summer and in winter: the options dialog lists
// the zones of the program's own database, each with its standard offset and
// whether daylight saving applies to all of the photos or to some.
TEST(GpsSyncJourney, TheOptionsListTheProgramsZonesWithTheirDaylightSaving)
{
    QTemporaryDir dir;
    const QString photos = dir.filePath("photos"), zones = dir.filePath("zones"), none = dir.filePath("none");
    for (const QString &folder : {photos, zones, none})
        ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeFile(QDir(zones).filePath("europe"), "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                                           "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                                           "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
                                                           "Zone\tAsia/Kolkata\t5:30\t-\tIST\n");
    for (const char *name : {"summer.jpg", "winter.jpg"})
        testsupport::writeFile(QDir(photos).filePath(name), "x");
    GCoordinateInfoItems->GetTimeZoneDatabase().LoadFromFolder(QFile::encodeName(zones));
    SetImageDataReadFunction([](TimageData &record) {
        const bool summer = record.GetFileName().endsWith(QLatin1String("summer.jpg"));
        record.AddSourceValue(fiTakenDate, srcExif,
                              TVariant::FromDateTime(testsupport::EncodeDateTime(2010, summer ? 7 : 1, 10, 12, 0, 0, 0)));
        return true;
    });
    const auto restore = qScopeGuard([&] {
        TfrmLodestampMain::DialogRunner = nullptr;
        SetImageDataReadFunction(nullptr);
        GCoordinateInfoItems->GetTimeZoneDatabase().LoadFromFolder(QFile::encodeName(none));
    });

    TfrmLodestampMain window;
    {
        QSignalSpy rebuilt(window.FilePane, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(window.FilePane->BrowseTo(photos));
        if (rebuilt.isEmpty())
            ASSERT_TRUE(rebuilt.wait(20000));
    }
    window.StartupHooks.SelectAll();
    QStringList captions;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (auto *options = qobject_cast<TfrmSyncGps *>(&dialog))
            for (int i = 0; i < options->coTATZDSTTimeZone->count(); ++i)
                captions << options->coTATZDSTTimeZone->itemText(i);
        return 2;
    };
    window.UpdateActionStates();
    window.Action("acSynchronizeGPS")->trigger();
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"(UTC+01:00) Europe / Berlin (plus DST+01:00 for some images)",
                                     "(UTC+05:30) Asia / Kolkata"}));
}

// A track from another folder is offered for saving after the run; "Yes"
// and a name write its points as a track file of the listed folder, which
// the tracks pane then lists and shows.
TEST(GpsSyncJourney, SavingTheAssignedTrackWritesAndShowsIt)
{
    const testsupport::ScopedTimeZone utc("UTC");
    QTemporaryDir dir;
    const QString photos = dir.filePath("photos"), elsewhere = dir.filePath("tracks");
    QDir().mkpath(photos);
    QDir().mkpath(elsewhere);
    const QString track = QDir(elsewhere).filePath("walk.gpx");
    testsupport::writeFile(track, WalkGpx());
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString photo = QDir(photos).filePath("img.jpg");
    ASSERT_TRUE(picture.save(photo));
    ASSERT_TRUE(platform::runProcess("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2010:05:01 09:03:00",
                                                  QFile::encodeName(photo)})
                    .started);

    InstallImageDataReader();
    TfrmLodestampMain window;
    std::vector<TFileFormatOptions> formats;
    ASSERT_NO_FATAL_FAILURE(ListPhotos(window, photos, formats));
    window.StartupHooks.SelectAll();
    QStringList names{"walk synced"};
    window.TracksPane->SyncHooks.AskTrackFileName = [&names](QString &name) {
        if (names.isEmpty())
            return false;
        name = names.takeFirst();
        return true;
    };
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        return syncgpstest::AnswerSyncFromTrack(dialog, track, 60, 1, 30);
    };
    TMessageDialogScript boxes{mrYes};
    window.UpdateActionStates();
    window.Action("acSynchronizeGPS")->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    ASSERT_EQ(window.TracksPane->SyncResults.GetAssignedCount(), 1);
    ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join('|').toStdString();
    EXPECT_TRUE(boxes.Texts().first().startsWith("Do you want to save the assigned track(s)"));

    // The file holds the track's 61 points.
    const QString saved = QDir(photos).filePath("walk synced.ltk");
    ASSERT_TRUE(QFileInfo::exists(saved));
    TGpsTracks reread;
    std::vector<TGpsTrack *> loaded;
    LoadTrackFile(reread, saved, nullptr, false, true);
    reread.GetFileTracks(saved, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    loaded.front()->SetLoaded(true);
    EXPECT_EQ(loaded.front()->GetPointCount(), 61);

    // The pane lists the saved file's track and shows it.
    std::vector<TGpsTrack *> listed;
    window.TracksPane->Tracks().GetFileTracks(saved, listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed.front()->Visible);
    EXPECT_EQ(listed.front()->GetPointCount(), 61);
}
