// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole program as a photographer starts it: the real main window with
// the program's services on a temporary home, the real ExifTool, the product
// site and GeoNames faked on 127.0.0.1, and the map on a fake page (or the
// real one in a browser). A journey may stop the program and start it again
// on the same home.

#include "FakeGeoNamesServer.h"
#include "FakeProductSite.h"
#include "TestSupport.h"
#include "geodata/FakeMapPage.h"
#include "mainwindow/SyncGpsScript.h"

#include "foundation/ui/MessageDialog.h"
#include "geodata/GoogleMap.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/StartFolderRead.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/CodePage.h"
#include "platform/Process.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace journeys {

class Journey : public ::testing::Test {
protected:
    Journey()
    {
        platform::setSystemAnsiCodePage(1252);
        QDir().mkpath(Dir.filePath("program"));
        QDir().mkpath(Data());
        QDir().mkpath(Photos());
        // What lies beside the program: the time-zone sources, the map page
        // and ExifTool's configuration of our namespace.
        for (const char *name : {"tzdata", "map", ".ExifTool_config"})
            QFile::link(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/") + name, Dir.filePath("program/") + name);
    }
    ~Journey() override
    {
        Stop();
        TfrmLodestampMain::DialogRunner = nullptr;
    }

    [[nodiscard]] QString Data() const { return Dir.filePath("home/.local/share/Lodestamp/"); }
    [[nodiscard]] QString Photos() const { return Dir.filePath("photos"); }
    [[nodiscard]] QString ConfigFile() const { return Data() + "config.ini"; }

    // config.ini of a user who has seen the options and uses the fake site;
    // more sections and keys follow, and more keys of [Files].
    void WriteConfig(const QByteArray &more = {}, const QByteArray &files = {})
    {
        testsupport::writeFile(ConfigFile(), "[Files]\r\nShowOptionsInitially=0\r\nInitialDir=" +
                                                 QFile::encodeName(Photos()) + "\r\n" + files +
                                                 "[Internet]\r\nProxyFromIE=0\r\nProductSite=" + Site.Base() +
                                                 "\r\n[Misc]\r\nAutocheckForUpdate=0\r\nAutocheckForExifToolUpdate=0\r\n" + more);
    }

    // Starts the program on the home; with a real page the map is a browser.
    // With readAhead the photos' folder is read while the window is built,
    // as when the program is started on it.
    void Start(bool realPage = false, bool readAhead = false)
    {
        TSettingsEnvironment environment;
        environment.Roots = {Dir.filePath("program") + '/', Dir.filePath("home/Documents") + '/',
                             Dir.filePath("home/.local/share") + '/'};
        environment.PicturesFolder = Dir.filePath("home/Pictures");
        environment.RegistryFileName = Dir.filePath("home/.config/Lodestamp/registry.ini");
        Services = std::make_shared<TProgramServices>(QString(), environment);
        if (!realPage) {
            Map = std::make_unique<TGoogleMap>(Page, 1000, 1000, 13, 0, QString());
            Services->InstallMap = [this](TfrmLodestampMain &window, const TMapStart &) {
                Map->SetProgramFolder(Dir.filePath("program"));
                window.MapPane->SetMap(Map.get());
            };
        }
        if (readAhead) {
            Services->Step("CreateLogger");
            FolderAhead = StartFolderReadAhead({Photos()});
        }
        Window = std::make_unique<TfrmLodestampMain>(Services);
        Files = Window->FilePane;
        Window->resize(1000, 700);
        Window->show();
        // The start lists the start folder.
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(rebuilt.wait(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Starting; }));
        // The map comes once the window has been painted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->MapPane->Map() != nullptr; }));
    }
    // Closes the window as the user does; the settings and caches are written.
    void Stop()
    {
        if (!Window)
            return;
        Window->close();
        FolderAhead.reset();
        Window.reset();
        Services.reset();
        Map.reset();
        Files = nullptr;
    }

    // The fake page reports "ok" with the marker nowhere.
    void LoadFakePage()
    {
        Page.Set(QStringLiteral("version"), QStringLiteral("4"));
        Page.Set(QStringLiteral("status"), QStringLiteral("ok"));
        Page.Complete();
        Map->PollPage();
    }

    // Ctrl+G on every photo of the list from a track file: the camera's clock
    // ran 1:30 behind, track points up to a minute away interpolated.
    void SyncAllFrom(const QString &track)
    {
        Files->SelectAllOrInvertFiles(false);
        TfrmLodestampMain::DialogRunner = [track](QDialog &dialog) {
            return syncgpstest::AnswerSyncFromTrack(dialog, track, 60, 1, 30);
        };
        Window->UpdateActionStates();
        Window->Action("acSynchronizeGPS")->trigger();
    }

    // A small JPEG taken at the given local time.
    void Photo(const QString &name, const QByteArray &taken = "2010:05:01 12:00:00")
    {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QDir(Photos()).filePath(name)));
        Tags(name, {"-DateTimeOriginal=" + taken});
    }
    // Writes ExifTool's assignments ("-XMP:City=Bern") into a photo of the folder.
    void Tags(const QString &name, const QByteArrayList &assignments)
    {
        ASSERT_TRUE(platform::runProcess("exiftool", QByteArrayList{"-q", "-overwrite_original"} + assignments +
                                                         QByteArrayList{QFile::encodeName(QDir(Photos()).filePath(name))})
                        .started);
    }

    [[nodiscard]] int Row(const QString &name) const
    {
        return Files->Model()->RowOfPath(QDir(Photos()).filePath(name));
    }

    // ExifTool's numbers for the files of a folder, by file name.
    [[nodiscard]] static std::map<QString, QJsonObject> ReadBack(const QString &folder, const QByteArrayList &tags)
    {
        QByteArrayList arguments = {"-j", "-n", "-FileName"};
        for (const QByteArray &tag : tags)
            arguments << "-" + tag;
        arguments << QFile::encodeName(folder);
        const platform::ProcessResult run = platform::runProcess("exiftool", arguments);
        EXPECT_TRUE(run.started);
        std::map<QString, QJsonObject> rows;
        for (const QJsonValue &row : QJsonDocument::fromJson(run.standardOutput).array())
            rows[row.toObject().value("FileName").toString()] = row.toObject();
        return rows;
    }

    QTemporaryDir Dir;
    testsupport::FakeProductSite Site;
    geonamestest::FakeGeoNamesServer GeoNames;
    maptest::FakeMapPage Page;
    std::unique_ptr<TGoogleMap> Map;
    std::shared_ptr<TProgramServices> Services;
    std::unique_ptr<TStartFolderRead> FolderAhead;
    std::unique_ptr<TfrmLodestampMain> Window;
    TFilePane *Files = nullptr;
    // No box waits for a person: each is recorded and answered with its default.
    TMessageDialogScript Boxes;
};

} // namespace journeys
