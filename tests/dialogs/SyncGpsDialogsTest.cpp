// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SyncGpsDialogs.h"
#include "dialogs/ufrmSyncGPS.h"
#include "dialogs/ufrmSyncGPSTakenDateOffset.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataTestSupport.h"

#include "geodata/GpsTracks.h"
#include "foundation/Strings.h"
#include "geodata/OlsonTZData.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/ImageViewRules.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Midnight of the test day. A TDateTime counts in days, so the tests add hours as n / 24 and
// seconds as n / 86400.
const TDateTime Day = testsupport::EncodeDateTime(2010, 5, 1, 0, 0, 0, 0);

// Builds one result row for a photo taken at the given hour, where 9.5 means 09:30. Taken time and
// UTC time are equal, so no zone shift enters the expected values.
TGpsSyncItem Row(const QString &file, const QString &track, double hour, bool assigned)
{
    TGpsSyncItem row;
    row.Assigned = assigned;
    row.FileName = "/photos/" + file;
    row.TakenDate = Day + hour / 24;
    row.UtcTime = row.TakenDate;
    row.TrackFileName = track;
    // The divisor is an integer, so the hour is written as 8.0; 8 / 24 would be zero and put the
    // start at midnight.
    row.TrackStart = Day + 8.0 / 24;
    row.TrackEnd = Day + 11.0 / 24;
    row.TrackPointCount = 19;
    // Counted from zero: index 4 of 19 points appears in the report as 5/19.
    row.PointIndex = 4;
    row.PointTime = Day + 9.0 / 24;
    // Rows without a match get a gap of 90 seconds, which the report prints as +0:01:30; matched
    // rows get 0, printed as a dash.
    row.TimeDifference = assigned ? 0 : 90 / 86400.0;
    return row;
}

} // namespace

// Covers the two forms of the summary: some images matched, where the user can choose among all
// buttons, and none matched, where there is nothing to apply and Cancel is hidden.
TEST(SyncGpsDialogs, SummaryButtonsFollowTheResult)
{
    TGpsSyncItems rows;
    rows.Add(Row("a.jpg", "/t/walk.gpx", 9, true));
    rows.Add(Row("b.jpg", "/t/walk.gpx", 9.5, true));
    rows.Add(Row("c.jpg", "/t/walk.gpx", 10, false));
    {
        TfrmSyncGpsInfo dialog(nullptr, rows);
        EXPECT_TRUE(dialog.lblInfo->text().startsWith("GPS data has been found only for 2 of 3 images."));
        for (QPushButton *b : {dialog.btnYes, dialog.btnNo, dialog.btnCancel, dialog.btnShowReport})
            EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
    }
    TGpsSyncItems none;
    none.Add(Row("c.jpg", "/t/walk.gpx", 10, false));
    TfrmSyncGpsInfo dialog(nullptr, none);
    EXPECT_TRUE(dialog.lblInfo->text().startsWith("No GPS data has been found for any of the 1 images: the tracks do not cover"));
    EXPECT_TRUE(dialog.btnCancel->isHidden());
    EXPECT_FALSE(dialog.btnNo->isHidden());

    // The check box is kept only on Yes.
    for (const int answer : {7, 6}) {
        // Starts as false in each pass, so a true at the end can come just from this call.
        bool show = false;
        // The callback runs in place of the modal loop. It ticks the box in both passes, so the
        // difference in show comes from the answer alone: 6 hands the tick back, 7 drops it.
        const int result = ShowSyncGpsInfo(nullptr, rows, show, [answer](QDialog &d) {
            static_cast<TfrmSyncGpsInfo &>(d).cbtnShowTracks->setChecked(true);
            return answer;
        });
        EXPECT_EQ(result, answer);
        EXPECT_EQ(show, answer == 6);
    }
}

// Checks how rows are gathered under one header per track file and how the filter for failed
// images rebuilds the list.
TEST(SyncGpsDialogs, ReportGroupsRowsAndFiltersFailedOnes)
{
    TGpsSyncItems rows;
    rows.Add(Row("a.jpg", "/t/walk.gpx", 9, true));
    rows.Add(Row("b.jpg", "/t/ride.gpx", 9.5, true));
    rows.Add(Row("c.jpg", "/t/walk.gpx", 10, false));
    TfrmSyncGPSReport report(nullptr, rows);
    QTreeWidget &list = *report.lvReport;
    ASSERT_EQ(list.topLevelItemCount(), 5); // two headers, three rows
    // The groups follow the first appearance of each track. c.jpg comes third in the input but
    // joins a.jpg under walk.gpx, so the list begins with the walk header, a.jpg and c.jpg, before
    // the ride.gpx group.
    EXPECT_TRUE(list.topLevelItem(0)->text(0).startsWith("/t/walk.gpx ("));
    EXPECT_EQ(list.topLevelItem(1)->text(0), "a.jpg");
    EXPECT_EQ(list.topLevelItem(1)->text(5), "5/19");
    EXPECT_EQ(list.topLevelItem(1)->text(7), "-");
    EXPECT_EQ(list.topLevelItem(2)->text(7), "+0:01:30");
    report.cbtnShowFailedImagesOnly->setChecked(true);
    // Just c.jpg failed, so its header and its row remain. The ride.gpx group has no failed row
    // and loses its header too.
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(1)->text(0), "c.jpg");
    EXPECT_EQ(list.topLevelItem(1)->foreground(0).color(), QColor(Qt::red));
}

// Reads a folder without files to its end, then a folder of four files that is cancelled on the
// way. ReadFolder is called directly, so the results can be checked without a modal loop.
TEST(SyncGpsDialogs, FolderProgressClosesWithOkOrCancel)
{
    QTemporaryDir empty;
    TGpsTracks tracks;
    {
        TfrmAddTracksFromDirProgress progress(nullptr, tracks, empty.path());
        progress.ReadFolder();
        EXPECT_EQ(progress.result(), QDialog::Accepted);
    }
    QTemporaryDir folder;
    // A minimal track of two points one minute apart. All four files share it, since just the
    // number of files read matters here.
    const QByteArray gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>"
                           "<trkpt lat=\"48.1\" lon=\"11.5\"><time>2010-05-01T09:00:00Z</time></trkpt>"
                           "<trkpt lat=\"48.2\" lon=\"11.5\"><time>2010-05-01T09:01:00Z</time></trkpt>"
                           "</trkseg></trk></gpx>";
    for (const char *name : {"a.gpx", "b.gpx", "c.gpx", "d.gpx"})
        testsupport::writeFile(folder.filePath(name), gpx);
    TfrmAddTracksFromDirProgress progress(nullptr, tracks, folder.path());
    // Cancel is pressed while the first file is read.
    QMetaObject::invokeMethod(progress.btnCancel, "click", Qt::QueuedConnection);
    // The click was queued before this call, so it is delivered once reading lets events through.
    // Clicking directly beforehand would not test a cancel during the reading.
    progress.ReadFolder();
    EXPECT_EQ(progress.result(), QDialog::Rejected);
    // How many files are finished before the click arrives is left open; it just must not be all
    // four.
    EXPECT_LT(tracks.GetCount(), 4);
    // The track list outlives the progress dialog, so the flag pointer and the callback must be
    // gone, or a later load would reach into a closed dialog.
    EXPECT_EQ(tracks.CancelFlag, nullptr);
    EXPECT_FALSE(tracks.OnFileProgress);
}

namespace {

// Holds the track lists and images that the options dialog works on. Window supplies the tracks of
// the current folder and Sync receives the ones loaded for synchronising. The dialog refers to
// these, so it must be destroyed before the fixture.
struct SyncDialogFixture {
    TGpsTracks Window, Sync;
    std::vector<TimageData *> Images;
    // A time of 0 stands for no selected track point, which also leaves the dialog without a
    // picture.
    std::unique_ptr<TfrmSyncGps> Make(TDateTime trackPointTime = 0)
    {
        return std::make_unique<TfrmSyncGps>(nullptr, Images, 0, Window, Sync, trackPointTime, QString(), nullptr);
    }
};

} // namespace

// The three panels show one shared offset. An entry in one of them is normalised and copied to the
// others, and each reset button clears the offset for all.
TEST(SyncGpsOptionsDialog, ThreePanelsMirrorTheNormalisedOffset)
{
    SyncDialogFixture f;
    auto dialog = f.Make();
    for (int panel = 0; panel < 3; ++panel) {
        // Back to zero first, so that the values left by the previous panel cannot satisfy the
        // checks.
        dialog->SetOffset(0);
        // Column 1 holds hours, 2 minutes and 3 seconds. Entering 90 seconds is carried over to 1
        // minute and 30 seconds.
        dialog->Spins[panel][3]->setValue(90);
        for (int other = 0; other < 3; ++other) {
            EXPECT_EQ(dialog->Spins[other][2]->value(), 1) << panel << other;
            EXPECT_EQ(dialog->Spins[other][3]->value(), 30) << panel << other;
        }
        EXPECT_EQ(dialog->stTATZDSTResult->text(), "0:01:30 Hours");
    }
    dialog->SetOffset(0);
    dialog->Spins[1][1]->setValue(-1);
    dialog->Spins[1][2]->setValue(-30);
    // Minus 1 hour and minus 30 minutes are -1.5 hours, and -1.5 / 24 is -0.0625 days.
    EXPECT_NEAR(dialog->GetTimeOffset(), -0.0625, 1e-12);
    EXPECT_EQ(dialog->stTAWaypointResult->text(), "-1:30 Hours");
    EXPECT_TRUE(dialog->btnReset[0]->isEnabled());
    // Presses the reset of another panel than the one edited, to show that the offset is shared.
    dialog->btnReset[2]->click();
    EXPECT_EQ(dialog->GetTimeOffset(), 0);
    EXPECT_FALSE(dialog->btnReset[0]->isEnabled());
}

// Follows one dialog through the zone fallback, the way back to pick a track point, and the rule
// for when the chosen tracks have to be read again.
TEST(SyncGpsOptionsDialog, ZoneChoiceModesAndSourceReloads)
{
    SyncDialogFixture f;
    auto dialog = f.Make();
    // An unknown zone must not stick: in mode 1 the dialog then reports Europe/Dublin, while mode
    // 0 reports the local zone whatever is chosen in the list.
    dialog->SelectTimeZone("No/Such_Zone");
    dialog->SetTimeAdjustMode(1);
    EXPECT_EQ(dialog->GetTimeZoneId(), "Europe/Dublin");
    EXPECT_FALSE(dialog->IsLocalTimeMode());
    dialog->SetTimeAdjustMode(0);
    EXPECT_EQ(dialog->GetTimeZoneId(), "local");
    EXPECT_TRUE(dialog->GetIgnoreExistingTimeZone());

    // Without a track-point time the page offers only going back: Retry, and the file is remembered.
    QTemporaryDir dir;
    const QString file = dir.filePath("walk.gpx");
    testsupport::writeFile(file, "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>"
                                 "<trkpt lat=\"48.1\" lon=\"11.5\"><time>2010-05-01T09:00:00Z</time></trkpt>"
                                 "<trkpt lat=\"48.2\" lon=\"11.5\"><time>2010-05-01T09:01:00Z</time></trkpt>"
                                 "</trkseg></trk></gpx>");
    dialog->rbtnSyncWithFile->setChecked(true);
    // OK depends on the file being there, so a path that does not exist keeps it disabled.
    dialog->edSyncFile->setText(dir.filePath("missing.gpx"));
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    dialog->edSyncFile->setText(file);
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    dialog->SetTimeAdjustMode(3);
    dialog->btnTATrackpointSelect->click();
    EXPECT_EQ(dialog->result(), 4);
    // A newly made dialog already shows the path, so it is kept beyond the life of the dialog that
    // was closed with Retry.
    EXPECT_EQ(f.Make()->edSyncFile->text(), file);

    // The same file is read once; the visible-tracks radio after it reads again.
    dialog->accept();
    EXPECT_EQ(dialog->result(), 1);
    // LoadCount counts the actual reads. The second accept below finds the same source already
    // loaded and leaves it at 1.
    EXPECT_EQ(dialog->LoadCount, 1);
    EXPECT_GT(f.Sync.GetCount(), 0);
    EXPECT_FALSE(dialog->NeedsReload());
    dialog->accept();
    EXPECT_EQ(dialog->LoadCount, 1);

    // The folder's tracks after the file: what was read is stale.
    auto own = std::make_unique<TGpsTrack>(&f.Window, "/gps/folder.gpx");
    // The points are added by hand and no such file is on disk, so the track is marked as loaded
    // already.
    own->Loaded = true;
    own->AddPoint(Day + 0.5, 47.0, 8.0);
    // The list takes over the track; own is empty from here on.
    f.Window.AppendTrack(std::move(own));
    dialog->rbtnSyncWithCurrentDirTracks->setChecked(true);
    EXPECT_TRUE(dialog->NeedsReload());
    ASSERT_TRUE(dialog->LoadSyncTracks(false));
    // Exactly one track means that loading replaced the tracks of the file instead of adding to
    // them.
    ASSERT_EQ(f.Sync.GetCount(), 1);
    EXPECT_EQ(f.Sync.GetTrack(0)->FileName, "/gps/folder.gpx");
    EXPECT_FALSE(dialog->NeedsReload());
    // And the file again after them.
    dialog->rbtnSyncWithFile->setChecked(true);
    // The file was read earlier, but the list now holds the folder's track. What counts is the
    // source loaded last, not whether a source was ever read.
    EXPECT_TRUE(dialog->NeedsReload());
}

// The zone list says, per zone, whether daylight saving applies to all of
// the images' dates or to some of them.
TEST(SyncGpsOptionsDialog, ZoneListNamesDaylightSavingForAllOrSomeImages)
{
    QTemporaryDir dir;
    // A small zone database in tz source form, with tabs between the fields. Berlin follows the EU
    // rules, with summer time from the last Sunday in March to the last Sunday in October; Kolkata
    // and UTC name no rule and so never get a daylight saving remark.
    testsupport::writeFile(dir.filePath("zones"), "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                                  "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                                  "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
                                                  "Zone\tAsia/Kolkata\t5:30\t-\tIST\n"
                                                  "Zone\tEtc/UTC\t0\t-\tUTC\n");
    TOlsonTZData zones;
    zones.LoadFromFolder(QFile::encodeName(dir.path()));
    // Builds a dialog for photos taken at the given dates and returns the captions of its zone
    // list. The records are declared before the dialog and so are destroyed after it, which the
    // raw pointers in Images need.
    const auto captions = [&](std::initializer_list<TDateTime> dates) {
        std::vector<std::unique_ptr<TimageData>> records;
        SyncDialogFixture f;
        for (const TDateTime date : dates) {
            records.push_back(imagedatatest::MakeReadRecord(
                [date](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(date)); }));
            f.Images.push_back(records.back().get());
        }
        TfrmSyncGps dialog(nullptr, f.Images, 0, f.Window, f.Sync, 0, QString(), nullptr, &zones);
        QStringList texts;
        for (int i = 0; i < dialog.coTATZDSTTimeZone->count(); ++i)
            texts << dialog.coTATZDSTTimeZone->itemText(i);
        // Sorted by text, so the checks do not depend on the order in the box. "(UTC)" comes
        // before "(UTC+", as a closing bracket sorts before a plus sign.
        texts.sort();
        return texts;
    };
    const TDateTime summer = testsupport::EncodeDateTime(2010, 7, 1, 12, 0, 0, 0);
    const TDateTime winter = testsupport::EncodeDateTime(2010, 1, 10, 12, 0, 0, 0);
    EXPECT_EQ(captions({summer}), (QStringList{"(UTC) Etc / UTC", "(UTC+01:00) Europe / Berlin (plus DST+01:00 for all images)",
                                               "(UTC+05:30) Asia / Kolkata"}));
    // One of the two dates lies in Berlin's summer time, so the caption changes from all images to
    // some images.
    EXPECT_EQ(captions({summer, winter}),
              (QStringList{"(UTC) Etc / UTC", "(UTC+01:00) Europe / Berlin (plus DST+01:00 for some images)",
                           "(UTC+05:30) Asia / Kolkata"}));
    // With no date in summer time the remark is left out altogether.
    EXPECT_EQ(captions({winter}),
              (QStringList{"(UTC) Etc / UTC", "(UTC+01:00) Europe / Berlin", "(UTC+05:30) Asia / Kolkata"}));

    // A database without zones (its folder missing): the system's zones stand in.
    const TOlsonTZData empty;
    SyncDialogFixture f;
    TfrmSyncGps dialog(nullptr, f.Images, 0, f.Window, f.Sync, 0, QString(), nullptr, &empty);
    // The lookup goes by item data, which holds the zone id, while the visible text is formatted
    // differently.
    EXPECT_GE(dialog.coTATZDSTTimeZone->findData(QStringLiteral("Europe/Dublin")), 0);
}

// The file box's "..." offers the track files.
TEST(SyncGpsOptionsDialog, FileButtonOffersTrackFiles)
{
    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("walk.gpx"));
    testsupport::writeFile(track, "<gpx/>");
    SyncDialogFixture f;
    auto dialog = f.Make();
    QStringList filters;
    // Runs in place of the modal file dialog. It notes the offered filters, picks the file and
    // accepts. The cast to a reference throws if another kind of dialog is opened, which fails the
    // test.
    dialog->FileDialogRunner = [&](QDialog &d) {
        auto &files = dynamic_cast<QFileDialog &>(d);
        filters = files.nameFilters();
        files.selectFile(track);
        return int(QDialog::Accepted);
    };
    dialog->btnSyncFile->click();
    ASSERT_FALSE(filters.isEmpty());
    // The first filter is the combined one, so files of different track formats are visible
    // without switching.
    EXPECT_TRUE(filters.first().contains("*.gpx") && filters.first().contains("*.kml")) << filters.first().toStdString();
    // Besides the combined filter there is one per format, its name taken from the numbered texts.
    EXPECT_TRUE(std::any_of(filters.begin(), filters.end(),
                            [](const QString &filter) { return filter.startsWith(GetUiText(352) + " (*.gpx)"); }))
        << filters.join("|").toStdString();
    EXPECT_EQ(dialog->edSyncFile->text(), track);
}

// Tests the offset dialog alone first, with the photo's own time and with a waypoint, and then
// through the options dialog that takes its result over.
TEST(SyncGpsOffsetDialog, ImageContentAndWaypointOffsets)
{
    const TDateTime taken = Day + 10.0 / 24;
    auto image = imagedatatest::MakeReadRecord(
        [&](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken)); });
    SyncDialogFixture f;
    // The list is filled before Make, so the dialog is built with a photo.
    f.Images = {image.get()};
    auto options = f.Make();
    TfrmSyncGPSTakenDateOffset &dialog = options->OffsetDialog();

    // The pickers start at the photo's own date: nothing to adjust, OK allowed.
    dialog.SetMode(0);
    EXPECT_NEAR(dialog.GetOffset(), 0, 1e-9);
    EXPECT_TRUE(dialog.lblResult->isHidden());
    EXPECT_TRUE(dialog.btnOk->isEnabled());

    // Mode 1: a root node is not a waypoint.
    auto track = std::make_unique<TGpsTrack>(&f.Window, "/gps/points.gpx");
    track->IsWaypointTrack = true;
    track->Loaded = true;
    // The waypoint lies 90 seconds after the photo, so choosing it has to give an offset of +90
    // seconds.
    TGpsTrackItem *point = track->AddPoint(taken + 90 / 86400.0, 47.1, 8.2);
    ASSERT_NE(point, nullptr);
    point->Name = "Start";
    // The list owns the track from here on, and the point belongs to the track, so the name is set
    // before the move.
    f.Window.AppendTrack(std::move(track));
    dialog.SetMode(1);
    dialog.SetWaypointTracks(&f.Window);
    ASSERT_EQ(dialog.tvWaypoints->topLevelItemCount(), 1);
    // The root node stands for the track file and has no time. The offset is 0 here as in mode 0,
    // but OK is disabled because nothing has been chosen.
    dialog.tvWaypoints->setCurrentItem(dialog.tvWaypoints->topLevelItem(0));
    EXPECT_EQ(dialog.GetOffset(), 0);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.tvWaypoints->setCurrentItem(dialog.tvWaypoints->topLevelItem(0)->child(0));
    EXPECT_TRUE(dialog.btnOk->isEnabled());

    // Through the options dialog: the chosen offset lands in all three panels.
    options->OffsetDialogRunner = [](QDialog &d) {
        auto &offset = static_cast<TfrmSyncGPSTakenDateOffset &>(d);
        // Selects the waypoint as a user would, so the result does not rest on the selection made
        // further up.
        offset.tvWaypoints->setCurrentItem(offset.tvWaypoints->topLevelItem(0)->child(0));
        return int(QDialog::Accepted);
    };
    options->rbtnSyncWithCurrentDirTracks->setChecked(true);
    // Opens the offset dialog in mode 1 through the runner above, which therefore has to be set
    // first. After it is accepted, its offset becomes that of the options dialog.
    options->AdjustOffset(1);
    EXPECT_NEAR(options->GetTimeOffset(), 90 / 86400.0, 1e-9);
    // 90 seconds appear as 1 minute in the first panel and 30 seconds in the third, so the value
    // reached more than one panel.
    EXPECT_EQ(options->Spins[0][2]->value(), 1);
    EXPECT_EQ(options->Spins[2][3]->value(), 30);
}

// "Open Waypoint File(s)" offers the track files and lists the waypoints of
// every chosen file under its own node.
TEST(SyncGpsOffsetDialog, OpenWaypointFilesOffersTrackFilesAndListsEachFile)
{
    QTemporaryDir dir;
    // Writes a GPX file around the given points and returns its path.
    const auto gpx = [&dir](const QString &name, const QByteArray &point) {
        const QString path = dir.filePath(name);
        testsupport::writeFile(path, "<?xml version=\"1.0\"?><gpx version=\"1.1\">" + point + "</gpx>");
        return path;
    };
    const QString first = gpx(QStringLiteral("hut.gpx"),
                              "<wpt lat=\"47.5\" lon=\"8.5\"><time>2010-05-01T10:00:00Z</time><name>Hut</name></wpt>");
    // The second point has no time and cannot give an offset, so it must be missing from the tree:
    // lake.gpx shows one child, not two.
    const QString second = gpx(QStringLiteral("lake.gpx"),
                               "<wpt lat=\"47.6\" lon=\"8.6\"><time>2010-05-01T11:00:00Z</time><name>Lake</name></wpt>"
                               "<wpt lat=\"47.7\" lon=\"8.7\"><name>Untimed</name></wpt>");
    auto image = imagedatatest::MakeReadRecord(
        [](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(Day + 10.0 / 24)); });
    TfrmSyncGPSTakenDateOffset dialog(nullptr, {image.get()}, dir.path());
    dialog.SetMode(1);
    QStringList filters;
    QString startFolder;
    // The callback has to be in place before the button is clicked. It notes what the file dialog
    // offers and chooses both files at once.
    dialog.FileDialogRunner = [&](QDialog &d) {
        auto &files = dynamic_cast<QFileDialog &>(d);
        filters = files.nameFilters();
        startFolder = files.directory().absolutePath();
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFiles);
        // QFileDialog takes several quoted names in its name field and resolves them against its
        // current folder, so this works just because the dialog opened in dir.
        files.selectFile(QStringLiteral("\"hut.gpx\" \"lake.gpx\""));
        return int(QDialog::Accepted);
    };
    dialog.btnOpenWaypoints->click();
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().contains("*.gpx") && filters.first().contains("*.kml"))
        << filters.first().toStdString();
    EXPECT_EQ(startFolder, QDir(dir.path()).absolutePath());
    ASSERT_EQ(dialog.tvWaypoints->topLevelItemCount(), 2);
    QStringList roots;
    for (int i = 0; i < 2; ++i) {
        roots << dialog.tvWaypoints->topLevelItem(i)->text(0);
        EXPECT_EQ(dialog.tvWaypoints->topLevelItem(i)->childCount(), 1) << "only timed points";
    }
    // The order of the file nodes is not part of what is tested, so the names are sorted before
    // comparing.
    roots.sort();
    EXPECT_EQ(roots, (QStringList{"hut.gpx", "lake.gpx"}));
}

// The offset dialog's picture keeps the synchronisation's fit settings; the
// main preview's stay as they were.
TEST(SyncGpsOffsetDialog, ThePictureKeepsTheSynchronisationsFitSettings)
{
    testsupport::TestSettings store;
    TSettings &settings = *store.Settings;
    // The two groups of settings start with opposite values, so a mix-up between them would show
    // in the checks below.
    settings.PreviewFitMode = 0;
    settings.PreviewAutoFit = false;
    settings.PreviewAutoCenter = false;
    settings.SyncPreviewFitMode = 2;
    settings.SyncPreviewAutoFit = true;
    settings.SyncPreviewAutoCenter = true;
    auto image = imagedatatest::MakeReadRecord(
        [](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(Day + 10.0 / 24)); });
    TfrmSyncGPSTakenDateOffset dialog(nullptr, {image.get()}, QString(), &settings);
    ASSERT_NE(dialog.Preview, nullptr);
    // The actions must reflect the synchronisation's values: mode 2 and both switches on, where
    // the main preview has mode 0 and both off.
    EXPECT_TRUE(dialog.Preview->acFitMode[2]->isChecked());
    EXPECT_TRUE(dialog.Preview->acAutoFit->isChecked());
    EXPECT_TRUE(dialog.Preview->acCenter->isChecked());
    // Changes the mode and switches fitting off but leaves centring alone, so the checks after OK
    // cover both changed and unchanged values.
    dialog.Preview->acFitMode[1]->trigger();
    dialog.Preview->acAutoFit->trigger();
    // Closing with OK is what brings the changed state into the settings.
    dialog.btnOk->click();
    EXPECT_EQ(settings.SyncPreviewFitMode, 1);
    EXPECT_FALSE(settings.SyncPreviewAutoFit);
    EXPECT_TRUE(settings.SyncPreviewAutoCenter);
    EXPECT_EQ(settings.PreviewFitMode, 0);
    EXPECT_FALSE(settings.PreviewAutoFit);
    EXPECT_FALSE(settings.PreviewAutoCenter);
}

// The pictures of the track-point page and of the offset dialog: RAW files by
// their embedded preview, no transition, the moves within the list, the
// status line and the track-point difference following the shown photo.
TEST(SyncGpsPreview, TrackPointPageAndOffsetDialogMoveThroughThePhotos)
{
    std::vector<std::unique_ptr<TimageData>> records;
    SyncDialogFixture f;
    for (int i = 0; i < 3; ++i) {
        records.push_back(imagedatatest::MakeReadRecord([i](TimageData &r) {
            r.SetFileName(QStringLiteral("/photos/IMG_%1.CR2").arg(i));
            // The photos are taken at 09:00, 10:00 and 11:00, so each one gives a different
            // distance to the track point at 09:30.
            r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(Day + (9 + i) / 24.0));
        }));
        f.Images.push_back(records.back().get());
    }
    EXPECT_EQ(f.Make()->Preview, nullptr) << "no track-point time: no picture";

    auto dialog = f.Make(Day + 9.5 / 24);
    ASSERT_NE(dialog->Preview, nullptr);
    TSyncGpsPreview &preview = *dialog->Preview;
    EXPECT_EQ(preview.View().RawLoadMode(), rlmEmbeddedPreview);
    // The picture exists from the start but stays empty until the track-point mode is chosen.
    EXPECT_TRUE(preview.IsEmpty());
    dialog->SetTimeAdjustMode(3);
    EXPECT_FALSE(preview.IsEmpty()) << "choosing the track-point mode shows the current photo";
    EXPECT_TRUE(preview.lblImageInfo->text().startsWith("1/3 "));
    EXPECT_FALSE(preview.acPrior->isEnabled());
    // The difference is the track point minus the photo: 09:30 - 09:00 is +0:30. For the last
    // photo below, 09:30 - 11:00 gives -1:30.
    EXPECT_EQ(dialog->lblTATrackpointInfo3->text(), "+0:30 Hours");
    preview.acLast->trigger();
    EXPECT_EQ(dialog->CurrentImageIndex(), 2);
    EXPECT_TRUE(preview.lblImageInfo->text().startsWith("3/3 "));
    EXPECT_FALSE(preview.acNext->isEnabled());
    EXPECT_EQ(dialog->lblTATrackpointInfo3->text(), "-1:30 Hours");
    // Moving to another photo changes the offset itself and not just the label: -1.5 hours is -1.5
    // / 24 days.
    EXPECT_NEAR(dialog->GetTimeOffset(), -1.5 / 24, 1e-9);
    preview.acPrior->trigger();
    EXPECT_EQ(dialog->CurrentImageIndex(), 1);

    TfrmSyncGPSTakenDateOffset &offset = dialog->OffsetDialog();
    ASSERT_NE(offset.Preview, nullptr);
    // The options dialog is at the second photo by now, so the offset dialog is put at the first
    // one explicitly. Next then leads to the photo taken at 10:00.
    offset.SetImageIndex(0);
    offset.Preview->acNext->trigger();
    EXPECT_EQ(offset.edTimeOnImage->time(), QTime(10, 0));
    EXPECT_TRUE(offset.lblImageInfo->text().startsWith("2/3 "));
    offset.Preview->acFirst->trigger();
    EXPECT_EQ(offset.edTimeOnImage->time(), QTime(9, 0));
    // Checks the end of the list after moving there by the action, when the button has to switch
    // itself off.
    EXPECT_FALSE(offset.Preview->acFirst->isEnabled());
}

// Long names are shown whole: every column is at least as wide as its texts
// and header; wider windows share the room out over the columns.
TEST(SyncGpsDialogs, ReportColumnsShowTheirTextsAndFollowTheWindow)
{
    TGpsSyncItems rows;
    TGpsSyncItem wide = Row("IMG_20100501_091500_a_rather_long_name_from_a_phone.jpg", "/t/walk.gpx", 9, false);
    // A long zone id besides the long file name puts wide texts into two different columns.
    wide.ZoneIdUsed = "America/Argentina/ComodRivadavia";
    rows.Add(wide);
    rows.Add(Row("b.jpg", "/t/walk.gpx", 9.5, true));
    TfrmSyncGPSReport report(nullptr, rows);
    QTreeWidget &list = *report.lvReport;
    // Adds up the widths of all columns, to be compared with the visible width of the list.
    const auto columnsTotal = [&] {
        int total = 0;
        for (int column = 0; column < list.columnCount(); ++column)
            total += list.columnWidth(column);
        return total;
    };
    // Goes from a narrow window to one much wider than the texts, so that both scrolling and
    // sharing out spare room can occur.
    for (const int width : {500, 1000, 2400}) {
        SCOPED_TRACE(width);
        report.resize(width, 400);
        report.show();
        // Showing and resizing take effect through events, so they are processed before any width
        // is measured.
        QCoreApplication::processEvents();
        for (int column = 0; column < list.columnCount(); ++column) {
            EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column)) << column;
            // Starts at 1 because item 0 is the header of the single track group, whose long text
            // is not bound to a column.
            for (int i = 1; i < list.topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = list.topLevelItem(i);
                EXPECT_GT(list.columnWidth(column),
                          QFontMetrics(item->font(column)).horizontalAdvance(item->text(column)))
                    << column << " " << item->text(column).toStdString();
            }
        }
        // The columns fill the list whenever they fit; else it scrolls.
        if (columnsTotal() <= list.viewport()->width() + 1)
            EXPECT_NEAR(columnsTotal(), list.viewport()->width(), 1);
        else
            EXPECT_TRUE(list.horizontalScrollBar()->isVisible());
    }
}

// On this platform the options name the system's settings and clock, in the
// dialog and in the numbered texts alike.
TEST(SyncGpsOptionsDialog, TextsNameTheSystemNotWindows)
{
    SyncDialogFixture f;
    auto dialog = f.Make();
    // Gathers the texts of labels, buttons and box entries. findChildren also searches nested
    // widgets, so pages that are not visible are included.
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QComboBox *box : dialog->findChildren<QComboBox *>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    // These numbered texts are fetched directly as well, so they are checked even where the dialog
    // does not show them.
    for (const quint16 id : {840, 841, 848, 853})
        texts << GetUiText(id);
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(QLatin1String("Windows"))) << text.toStdString();
    // On a list, contains compares whole entries, so this caption must match exactly. The next
    // check looks for a phrase inside a longer text and therefore joins the list first.
    EXPECT_TRUE(texts.contains(QStringLiteral("Use Local System Settings")));
    EXPECT_TRUE(texts.join(u'\n').contains(QLatin1String("properly adjusted system clock")));
}
