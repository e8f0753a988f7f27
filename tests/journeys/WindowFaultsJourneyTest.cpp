// SPDX-License-Identifier: GPL-3.0-or-later
// What a photographer meets in the window after the common commands: a batch
// selection that outlives its save, the map after a GPS sync, track files of
// other writers, the update check from the menu, the toolbar's buttons and a
// rename that takes the companions of a file along.
#include "JourneySupport.h"

#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "foundation/Strings2.h"
#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <string_view>

using journeys::Journey;

namespace {

// The rows selected in the file list.
int SelectedFileCount(TFilePane &files)
{
    int count = 0;
    for (const QModelIndex &index : files.Selection()->selectedRows())
        count += files.Model()->IsFileRow(index.row());
    return count;
}

// A walk north-east from (lat, lng), a point a minute from 09:00 UTC on
// 1 May 2010, in the track form of the KML extensions or as GPX.
QByteArray Walk(bool kml, double lat, double lng)
{
    QByteArray when, coord, gpx;
    for (int i = 0; i < 30; ++i) {
        const QByteArray time = "2010-05-01T09:" + QByteArray::number(i).rightJustified(2, '0') + ":00Z";
        const QByteArray la = QByteArray::number(lat + 0.0007 * i, 'f', 7), lo = QByteArray::number(lng + 0.0011 * i, 'f', 7);
        when += "<when>" + time + "</when>\n";
        coord += "<gx:coord>" + lo + " " + la + " " + QByteArray::number(600 + i) + "</gx:coord>\n";
        gpx += "<trkpt lat=\"" + la + "\" lon=\"" + lo + "\"><ele>" + QByteArray::number(600 + i) + "</ele><time>" + time +
               "</time></trkpt>\n";
    }
    if (!kml)
        return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Walk</name><trkseg>\n" +
               gpx + "</trkseg></trk></gpx>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
           "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><name>Walk</name><Placemark><name>Walk</name>"
           "<gx:Track>\n" +
           when + coord + "</gx:Track></Placemark></Document></kml>\n";
}

} // namespace

// A batch of photos stays selected after its save, whether the save was
// stopped by Escape, ran through or had nothing left to write.
TEST_F(Journey, ASaveKeepsTheSelectedBatch)
{
    Photo("p00.jpg");
    const auto name = [](int i) { return QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 1; i < 40; ++i)
        ASSERT_TRUE(QFile::copy(QDir(Photos()).filePath(name(0)), QDir(Photos()).filePath(name(i))));
    WriteConfig();
    Start();
    LoadFakePage();
    QStringList batch;
    for (int i = 5; i < 35; ++i)
        batch << QDir(Photos()).filePath(name(i));
    Files->SelectFilesByPath(batch);
    Files->Selection()->setCurrentIndex(Files->Model()->index(Row(name(20)), 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(SelectedFileCount(*Files), 30);
    TEditCommands &edits = *Window->Edits;
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
    Map->PollPage();
    ASSERT_EQ(edits.ChangedCount(), 30);
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    QAction *escape = Window->Action("acCancel");
    ASSERT_NE(escape, nullptr);
    for (const char *run : {"stopped", "whole", "nothing left"}) {
        SCOPED_TRACE(run);
        // Escape pressed while the first images are written.
        if (run == std::string_view("stopped"))
            QMetaObject::invokeMethod(escape, &QAction::trigger, Qt::QueuedConnection);
        Window->Action("acSaveChanges")->trigger();
        if (run != std::string_view("stopped"))
            EXPECT_EQ(edits.ChangedCount(), 0);
        EXPECT_EQ(SelectedFileCount(*Files), 30);
        EXPECT_EQ(Files->Selection()->currentIndex().row(), Row(name(20)));
    }
    const auto saved = ReadBack(Photos(), {"GPSLatitude"});
    EXPECT_NEAR(saved.at("p05.jpg").value("GPSLatitude").toDouble(), 46.25, 1e-6);
    EXPECT_FALSE(saved.at("p04.jpg").contains("GPSLatitude"));
}

// After Ctrl+G the map shows the photos it positioned: their markers are on
// the page, selected, and the map is zoomed to them.
TEST_F(Journey, AfterAGpsSyncTheMapShowsTheSyncedPhotos)
{
    const testsupport::ScopedTimeZone utc("UTC");
    testsupport::writeFile(Dir.filePath("tracks/walk.gpx"), Walk(false, 46.5, 7.5));
    Photo("early.jpg", "2010:05:01 09:03:30");
    Photo("late.jpg", "2010:05:01 09:10:30");
    WriteConfig();
    Start();
    LoadFakePage();
    Page.Calls.clear();
    SyncAllFrom(Dir.filePath("tracks/walk.gpx"));
    ASSERT_EQ(Window->TracksPane->SyncResults.GetAssignedCount(), 2);
    const QStringList &calls = Page.Calls;
    const auto count = [&calls](const QString &start) {
        return std::count_if(calls.begin(), calls.end(), [&start](const QString &call) { return call.startsWith(start); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("zoomSelection()")) > 0; }, 5000))
        << calls.join(u'\n').toStdString();
    EXPECT_GE(count(QStringLiteral("addMarker")), 2) << calls.join(u'\n').toStdString();
    EXPECT_GE(count(QStringLiteral("addToSelection(")), 2) << calls.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("zoomSelection()")), 1) << calls.join(u'\n').toStdString();
    EXPECT_TRUE(Boxes.Texts().filter(QStringLiteral("not possible")).isEmpty()) << Boxes.Texts().join(u'|').toStdString();
}

// A track file of the KML extensions' form (as other programs and GPSBabel
// write it) geotags the photos; a file of no form the program reads is named
// in a message that says so, and the user may try again.
TEST_F(Journey, AKmlTrackOfTheExtensionsGeotagsAndAnUnknownFormIsNamed)
{
    const testsupport::ScopedTimeZone utc("UTC");
    testsupport::writeFile(Dir.filePath("tracks/walk.kml"), Walk(true, 46.5, 7.5));
    testsupport::writeFile(Dir.filePath("tracks/odd.kml"),
                           "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                           "<Placemark><Polygon><outerBoundaryIs/></Polygon></Placemark></Document></kml>");
    Photo("early.jpg", "2010:05:01 09:03:30");
    Photo("late.jpg", "2010:05:01 09:10:30");
    WriteConfig();
    Start();
    TMessageDialogScript boxes({mrNo});
    SyncAllFrom(Dir.filePath("tracks/odd.kml"));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("odd.kml"))) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("form"))) << boxes.Texts()[0].toStdString();
    EXPECT_FALSE(boxes.Texts()[0].contains(QStringLiteral("You didn't select")));
    EXPECT_EQ(Window->Edits->ChangedCount(), 0);

    SyncAllFrom(Dir.filePath("tracks/walk.kml"));
    ASSERT_EQ(Window->TracksPane->SyncResults.GetAssignedCount(), 2);
    Window->Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));
    const auto saved = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude", "GPSAltitude"});
    for (const auto &[name, point] : {std::pair{"early.jpg", 5}, std::pair{"late.jpg", 12}}) {
        EXPECT_NEAR(saved.at(name).value("GPSLatitude").toDouble(), 46.5 + 0.0007 * point, 1e-6) << name;
        EXPECT_NEAR(saved.at(name).value("GPSLongitude").toDouble(), 7.5 + 0.0011 * point, 1e-6) << name;
        EXPECT_NEAR(saved.at(name).value("GPSAltitude").toDouble(), 600 + point, 1e-3) << name;
    }
}

// The search and filter drop-downs of the main toolbar show their commands,
// caption and image, as the commands change; the options' toolbar page names
// them after their menus.
TEST_F(Journey, TheToolbarsDropDownsShowTheirCommands)
{
    WriteConfig();
    Start();
    QToolBar *toolbar = Window->FilesToolbar();
    TToolbarGroups &groups = *GSettings->ToolbarGroups;
    const auto pageCaption = [&groups](const QObject *item) {
        for (int g = 0; g < groups.GetCount(); ++g)
            if (const TToolbarGroupControl *control = groups.GetGroup(g)->FindControl(item))
                return control->GetCaption();
        return QString();
    };
    for (const auto &[name, command, menuText] : {std::tuple{"subTBFilesSearch", "acFilesSearch", 351},
                                                   std::tuple{"subTBFilesFilter", "acFilesFilterEnabled", 352}}) {
        SCOPED_TRACE(name);
        QAction *button = toolbar->findChild<QAction *>(QLatin1String(name));
        QAction *action = Window->Action(QLatin1String(command));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(action, nullptr);
        auto *tool = qobject_cast<QToolButton *>(toolbar->widgetForAction(button));
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(action->text().isEmpty());
        EXPECT_EQ(tool->text(), action->iconText());
        EXPECT_FALSE(tool->text().contains(QStringLiteral("menu")));
        // The filter's command reads "Activated" in its menu; its button names it.
        if (QLatin1String(command) == QLatin1String("acFilesFilterEnabled"))
            EXPECT_EQ(tool->text(), GetUiText(319));
        EXPECT_EQ(tool->icon().cacheKey(), action->icon().cacheKey());
        EXPECT_EQ(pageCaption(button), GetUiText2(quint16(menuText)));
        action->setIconText(QStringLiteral("Another"));
        EXPECT_EQ(tool->text(), QStringLiteral("Another"));
    }
}

// A photo saved with its backups and renamed by a template: the backups and
// the sidecar go along under the new name, and ExifTool reads the saved position
// from the photo and none from the backup.
TEST_F(Journey, ARenameTakesTheBackupAndTheSidecarAlong)
{
    Photo("a.jpg");
    Tags("a.jpg", {"-XMP:City=Bern"});
    testsupport::writeFile(QDir(Photos()).filePath("a.xmp"), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    WriteConfig();
    Start();
    LoadFakePage();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
    Map->PollPage();
    ASSERT_EQ(Window->Edits->ChangedCount(), 1);
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        if (auto *editor = qobject_cast<TfrmEditImageDataTextTemplate *>(&dialog))
            editor->SetTemplateText(QStringLiteral("{City}"));
        return 1;
    };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));
    ASSERT_TRUE(QFileInfo::exists(QDir(Photos()).filePath("a.jpg_original")));
    Window->Action("acFilesRename")->trigger();
    EXPECT_EQ(QDir(Photos()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Bern.jpg", "Bern.jpg_original", "Bern.xmp", "Bern.xmp_original"}));
    const auto tags = [this](const char *name) {
        return QString::fromUtf8(platform::runProcess("exiftool", {"-a", "-G1", "-s", "-GPSLatitude", "-City",
                                                                   QFile::encodeName(QDir(Photos()).filePath(name))})
                                     .standardOutput);
    };
    const QString photo = tags("Bern.jpg"), backup = tags("Bern.jpg_original");
    EXPECT_TRUE(photo.contains(QStringLiteral("[GPS]"))) << photo.toStdString();
    EXPECT_TRUE(photo.contains(QStringLiteral("Bern"))) << photo.toStdString();
    EXPECT_FALSE(backup.contains(QStringLiteral("[GPS]"))) << backup.toStdString();
    EXPECT_TRUE(backup.contains(QStringLiteral("Bern"))) << backup.toStdString();
}
