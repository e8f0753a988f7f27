// SPDX-License-Identifier: GPL-3.0-or-later
// A position given on the map reaches the files: the real reader, the save
// workers running the real ExifTool, and ExifTool reading the files back.
#include "MapWiringTestSupport.h"

#include "FakeGeoNamesServer.h"

#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "imagedata/SaveDataThread.h"
#include "platform/Process.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Carries a map command through to disk: two JPEGs are written, a position reported by the page is
// assigned to both, the save runs through ExifTool, and a further ExifTool process reads the tags
// back. The altitude takes a side route, supplied by a local fake server during the assignment.
// The final checks therefore rest on file contents and not on records in memory. Settings and
// reader are in place before Open, and the save function before SaveChanges.
class MapJourneySave : public mapwiringtest::MapWiringFixture {
protected:
    // DialogRunner is static and the test replaces it, so without this reset the lambda would stay
    // installed for later tests.
    void TearDown() override { TfrmLodestampMain::DialogRunner = nullptr; }

    // With -n ExifTool prints plain numbers instead of degree text, and -j returns an array with
    // one object per file, hence first(). If there is no usable output, the object is empty,
    // missing tags convert to 0 and the comparisons in the test fail.
    [[nodiscard]] static QJsonObject ReadBack(const QString &path)
    {
        const platform::ProcessResult run = platform::runProcess(
            "exiftool", {"-j", "-n", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", QFile::encodeName(path)}, {},
            {"EXIFTOOL_HOME=" + QByteArray(LODESTAMP_BINARY_DIR "/bin")});
        EXPECT_TRUE(run.started);
        return QJsonDocument::fromJson(run.standardOutput).array().first().toObject();
    }
};

} // namespace

TEST_F(MapJourneySave, PositionAssignedOnTheMapIsSavedIntoTheFiles)
{
    for (const char *name : {"one.jpg", "two.jpg"}) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(Dir.filePath(QLatin1String(name))));
    }
    geonamestest::FakeGeoNamesServer server;
    GGeoNamesSettings->UseCommercial = true;
    GGeoNamesSettings->SetCommercialUrl(server.Base());
    server.On("srtm3", "412");
    Settings->AutoAddAltitude = true;
    Settings->ElevationService = 0;
    Settings->AutoAddLocationInfo = false;
    Settings->AutoAddTimezone = false;
    InstallImageDataReader();
    SetExifToolConfigFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin"));
    // Edits and the save function receive this vector's address, so it has to stay in scope until
    // SaveChanges has returned.
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    for (TFileFormatOptions &options : formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);
    Open();
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    Edits->FormatOptions = &formats;
    Edits->SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);
    LoadPage();

    Select({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")});
    // "Assign this position" of the map's menu.
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,47.45,8.58"));
    Map.PollPage();
    ASSERT_EQ(Edits->ChangedCount(), 2);

    // ExifTool may warn about the blank test images; the report opens for that.
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    EXPECT_TRUE(Edits->SaveChanges(false));
    // A fatal check, because the loop below reads entries 0 and 1 of the log.
    ASSERT_EQ(Edits->SaveLog().GetCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(Edits->SaveLog().GetItem(i)->Error) << Edits->SaveLog().GetItem(i)->Output.toStdString();
    EXPECT_EQ(Edits->ChangedCount(), 0);

    for (const char *name : {"one.jpg", "two.jpg"}) {
        const QJsonObject tags = ReadBack(Dir.filePath(QLatin1String(name)));
        EXPECT_NEAR(tags.value(QStringLiteral("GPSLatitude")).toDouble(), 47.45, 1e-6) << name;
        EXPECT_NEAR(tags.value(QStringLiteral("GPSLongitude")).toDouble(), 8.58, 1e-6) << name;
        // 412 is the fake server's reply; it can only have come through the lookup, since the
        // blank images were written without an altitude.
        EXPECT_NEAR(tags.value(QStringLiteral("GPSAltitude")).toDouble(), 412, 1e-3) << name;
    }
}
