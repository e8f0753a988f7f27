// SPDX-License-Identifier: GPL-3.0-or-later
// One long session in the whole window, as a photographer spends it: a folder
// of JPEGs with a subfolder and a GPX track, the map on a fake page, place
// names and altitude from a fake GeoNames on 127.0.0.1, every save through the
// real ExifTool and read back with "exiftool -n". The journeys follow one
// another on the same window and the same records, so each walks over what the
// ones before it left behind; the sanitizer stage runs it for what single
// journeys do not show. The run ends by exporting a KMZ and uploading to the
// first photo community, a fake on 127.0.0.1 as well.

#include "ArchiveFixtures.h"
#include "FakeGeoNamesServer.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "imagedata/SaveTestSupport.h"
#include "community/CommunityFakes.h"
#include "community/UploadFixtures.h"
#include "mainwindow/ExportDialogScript.h"
#include "mainwindow/MapPaneTestSupport.h"

#include "community/ImageCommunitySettings.h"
#include "community/ui/CommunityPages.h"
#include "community/ui/ufrmUploadWuro.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmEditLocation.h"
#include "dialogs/ufrmSyncGPS.h"
#include "foundation/Strings.h"
#include "geodata/LocationDialogs.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/SaveDataThread.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ShareCommands.h"
#include "mainwindow/TracksPane.h"
#include "platform/IniFile.h"
#include "views/ufrmSetColumnsAndCaptions.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

// North-east from 47.0, 8.5 between 09:00 and 09:10 UTC, a point a minute.
QByteArray Track()
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    // Eleven points, each minute moving 0.01 degrees both ways and 10 m up: minute 2 gives
    // 47.0200, 8.5200, 520 m at 09:02:00Z. The minute is padded to two digits, so it reads 09:02
    // and not 09:2. The checks after the synchronisation are computed from these steps, so change
    // both together.
    for (int minute = 0; minute <= 10; ++minute)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2010-05-01T09:%4:00Z</time></trkpt>\n")
                   .arg(47.0 + 0.01 * minute, 0, 'f', 4)
                   .arg(8.5 + 0.01 * minute, 0, 'f', 4)
                   .arg(500 + 10 * minute)
                   .arg(minute, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    return gpx + "</trkseg></trk></gpx>\n";
}

// A tag ExifTool read back, in whichever group it sits.
QJsonValue Tag(const QJsonObject &tags, const QString &name)
{
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().section(u':', 1) == name)
            return it.value();
    return {};
}

// Holds what the window borrows: settings, map, format options and message answers. Members are
// built in the order they are declared and destroyed in reverse, and several depend on an earlier
// one, so keep that order. The window itself is created in the test body; the helpers below work
// once Files and Edits are set there.
class LongRun : public ::testing::Test {
protected:
    LongRun()
    {
        GSettings = Store.Settings.get();
        testsupport::writeFile(PageDir.filePath(QStringLiteral("map/lodestamp_map.html")), "<html></html>");
        Map.SetProgramFolder(PageDir.path());
        Map.SetErrorPageFolder(PageDir.path());
    }
    ~LongRun() override
    {
        // The runner is static and its lambdas capture locals of the test body by reference. An
        // ASSERT that ends the body early can leave one installed, so it is cleared before the
        // window goes.
        TfrmLodestampMain::DialogRunner = nullptr;
        // The pane was given a pointer to Map, a member of this fixture, and gets it taken away
        // before either is destroyed.
        if (Window)
            Window->MapPane->SetMap(nullptr);
        // Destroyed by hand while GSettings still points at the store; left to member destruction,
        // the window would go after the pointer had been cleared.
        Window.reset();
        GSettings = nullptr;
        SetImageDataReadFunction(nullptr);
    }

    [[nodiscard]] QString Path(const QString &name) const { return Dir.filePath(name); }
    // Looked up by full path on each call, since flat mode, renaming and refreshing can change the
    // row of a file. The result is negative for a file that is not listed.
    [[nodiscard]] int Row(const QString &name) const { return Files->Model()->RowOfPath(Path(name)); }
    [[nodiscard]] TimageData &Record(const QString &name) const
    {
        // Nothing is checked here: the file has to be listed, or the row passed on is negative.
        // Where that is in doubt, test Row() first, as the rename step does.
        return *GetExplorerItemImageData(Files->Model()->Item(Row(name)));
    }
    // Replaces the selection with whole rows. A failed ASSERT leaves this helper but not the test
    // that called it, so a missing name is reported and the session goes on with a partial
    // selection. The list must not be empty, because the first name becomes the current row.
    void Select(const QStringList &names)
    {
        Files->Selection()->clearSelection();
        for (const QString &name : names) {
            ASSERT_GE(Row(name), 0) << name.toStdString();
            Files->Selection()->select(Files->Model()->index(Row(name), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // NoUpdate moves the current row without touching the selection just built.
        Files->Selection()->setCurrentIndex(Files->Model()->index(Row(names.first()), 0), QItemSelectionModel::NoUpdate);
    }
    [[nodiscard]] QStringList VisibleFiles() const
    {
        QStringList names;
        for (int row = 0; row < Files->Model()->rowCount(); ++row)
            if (Files->Model()->IsFileRow(row) && Files->Model()->IsRowVisible(row))
                names << QDir(Dir.path()).relativeFilePath(Files->Model()->PathOf(row));
        names.sort();
        return names;
    }
    // Saves every change; the report, when ExifTool warns, is closed.
    void Save()
    {
        TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
        Window->Action(QStringLiteral("acSaveChanges"))->trigger();
        TfrmLodestampMain::DialogRunner = nullptr;
        // A log entry may hold just a warning, so it is the Error flag that fails the test, with
        // the ExifTool output as the message. The checks follow the trigger without a wait: the
        // save has to be finished when trigger() returns.
        for (int i = 0; i < Edits->SaveLog().GetCount(); ++i)
            EXPECT_FALSE(Edits->SaveLog().GetItem(i)->Error) << Edits->SaveLog().GetItem(i)->Output.toStdString();
        EXPECT_EQ(Edits->ChangedCount(), 0);
    }

    // The camera times written below carry no zone while the track is in UTC, so local time must
    // be UTC for the two to match. Being the first member, it is in force before the others are
    // built and lifted after they are gone.
    testsupport::ScopedTimeZone Utc{"UTC"};
    QTemporaryDir Dir;
    QTemporaryDir PageDir;
    testsupport::TestSettings Store;
    TSettings *Settings = Store.Settings.get();
    maptest::FakeMapPage Page;
    TGoogleMap Map{Page, 1000, 1000, 13, 0, QString()};
    THeadlessLocationDialogs Places;
    // The edit commands and the save function both keep working with a pointer to this vector, so
    // it is declared before Window and outlives it.
    std::vector<TFileFormatOptions> Formats = CreateFileFormatOptions();
    std::unique_ptr<TfrmLodestampMain> Window;
    TFilePane *Files = nullptr;
    TEditCommands *Edits = nullptr;
    // Answers Yes to message boxes outside the blocks that install a script of their own. The last
    // check of the test expects that none arrived here.
    TMessageDialogScript Boxes{mrYes};
};

} // namespace

// The order of the steps matters. a and b get position and city from the map, are saved, renamed
// by that city and then uploaded; c and d get theirs from the track; f stays without a position so
// that filters, map and export have something to leave out. EXPECT lets the session run on, while
// ASSERT ends it where later steps would have nothing to work on.
TEST_F(LongRun, OneSessionThroughEveryJourney)
{
    // a, b: placed on the map; c, d: synchronised with the track; f: never
    // placed; sub/e: met in flat mode.
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "f.jpg", "sub/e.jpg"}) {
        QDir().mkpath(QFileInfo(Path(QLatin1String(name))).path());
        savetest::MakeImage(Path(QLatin1String(name)));
    }
    // "-overwrite_original" keeps ExifTool from leaving "_original" backups beside the photos.
    for (const auto &[name, time] : {std::pair{"c.jpg", "09:02:30"}, std::pair{"d.jpg", "09:06:00"}})
        savetest::ExifTool({"-q", "-overwrite_original", QByteArray("-DateTimeOriginal=2010:05:01 ") + time,
                            QFile::encodeName(Path(QLatin1String(name)))});
    // Together with the 4 that b.jpg is given later, this rating is what the search for "Rating >=
    // 4" has to find.
    savetest::ExifTool({"-q", "-overwrite_original", "-XMP:Rating=5", QFile::encodeName(Path("sub/e.jpg"))});
    testsupport::writeFile(Path("walk.gpx"), Track());

    geonamestest::FakeGeoNamesServer server;
    // The switch and the address go together: lookups are to use the commercial address, and that
    // one is pointed at the fake server.
    GGeoNamesSettings->UseCommercial = true;
    GGeoNamesSettings->SetCommercialUrl(server.Base());
    server.On("srtm3", "412");
    server.On("findNearbyPlaceName", geonamestest::NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    server.On("findNearbyPostalCodes",
              geonamestest::PostalCodesReply({{"CH", "Kloten", "Zurich", "Bezirk Bülach", "0.5"}}));
    // With altitude and location info switched on, assigning a position further down also fetches
    // 412 and Kloten. The time zone stays off; the fake server has no reply set up for it.
    Settings->AutoAddAltitude = true;
    Settings->ElevationService = 0;
    Settings->AutoAddLocationInfo = true;
    Settings->AutoAddLocationInfoShowSelection = false;
    Settings->AutoAddTimezone = false;

    savetest::UseShippedExifToolConfig();
    InstallImageDataReader();
    for (TFileFormatOptions &options : Formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);

    // --- Open the folder, the map beside it -------------------------------------
    Window = std::make_unique<TfrmLodestampMain>();
    Files = Window->FilePane;
    Edits = Window->Edits;
    TMapPane *pane = Window->MapPane;
    pane->Settings = Settings;
    pane->LocationDialogs = &Places;
    pane->SetMap(&Map);
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    Edits->FormatOptions = &Formats;
    Edits->SaveFunction = MakeExifToolSaveFunction(saveOptions, &Formats);
    Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
    Window->resize(1100, 750);
    Window->show();
    Window->Pane(QStringLiteral("aqdockMap"))->show();
    {
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(Files->BrowseTo(Dir.path()));
        // wait() counts signals that arrive after it is called, so FilesRebuilt has to come
        // through the event loop and not from within BrowseTo().
        ASSERT_TRUE(rebuilt.wait(20000));
    }
    mappanetest::LoadFakePage(Map, Page, "ok", 47.45, 8.58);
    ASSERT_TRUE(Files->ReadAllFilesData());
    EXPECT_EQ(VisibleFiles(), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "f.jpg"}));

    // --- A position from the map, its altitude and place from the web ------------
    Select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // The command is left on the fake page, where the map picks it up when it polls; polling by
    // hand avoids waiting for a timer. The records are checked right afterwards, so the web
    // lookups must be complete when PollPage() returns.
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,47.45,8.58"));
    Map.PollPage();
    for (const char *name : {"a.jpg", "b.jpg"}) {
        TimageData &image = Record(QLatin1String(name));
        EXPECT_NEAR(image.GetLatitude(0), 47.45, 1e-9) << name;
        EXPECT_EQ(ImageDataVariantNumber(image.GetItemValue(fiAltitude)), 412) << name;
        EXPECT_EQ(ImageDataVariantText(image.GetItemValue(fiCity)), QStringLiteral("Kloten")) << name;
    }
    EXPECT_GT(server.RequestCount(), 0U);
    EXPECT_TRUE(pane->HasMarker(Files->Model()->Item(Row("a.jpg"))->Serial()));

    // --- The editor, undo and redo, a rating ----------------------------------
    Select({QStringLiteral("a.jpg")});
    int editorRuns = 0;
    // Fills in the editor without opening it: accept() sets the result even when exec() was never
    // called. Any other dialog is cancelled. The cast to int gives both return statements the same
    // type, which a lambda without a declared return type needs.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrCancel);
        ++editorRuns;
        editor->findChild<QPlainTextEdit *>(QStringLiteral("edCaption"))->setPlainText(QStringLiteral("Harbour at dusk"));
        editor->accept();
        return editor->result();
    };
    Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    EXPECT_EQ(editorRuns, 1);
    // Fetches the record anew on each call, so the same lambda shows the caption after the edit,
    // the undo and the redo.
    const auto caption = [this] { return Record(QStringLiteral("a.jpg")).GetItemValue(fiCaption).AsText(); };
    EXPECT_EQ(caption(), QStringLiteral("Harbour at dusk"));
    Window->Action(QStringLiteral("acFilesUndo"))->trigger();
    EXPECT_TRUE(caption().isEmpty());
    Window->Action(QStringLiteral("acFilesRedo"))->trigger();
    EXPECT_EQ(caption(), QStringLiteral("Harbour at dusk"));
    Select({QStringLiteral("b.jpg")});
    Window->Action(QStringLiteral("acFilesRating4"))->trigger();
    // Counts files, not edits: a.jpg has a new position and caption, b.jpg a new position and
    // rating, and that makes 2.
    EXPECT_EQ(Edits->ChangedCount(), 2);

    // --- Save, and ExifTool reads it back --------------------------------------
    Save();
    for (const char *name : {"a.jpg", "b.jpg"}) {
        const QJsonObject tags = savetest::ReadTags(Path(QLatin1String(name)));
        EXPECT_NEAR(Tag(tags, QStringLiteral("GPSLatitude")).toDouble(), 47.45, 1e-6) << name;
        EXPECT_NEAR(Tag(tags, QStringLiteral("GPSLongitude")).toDouble(), 8.58, 1e-6) << name;
        EXPECT_NEAR(Tag(tags, QStringLiteral("GPSAltitude")).toDouble(), 412, 1e-3) << name;
        EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Kloten")) << name;
    }
    EXPECT_EQ(savetest::ReadTags(Path("a.jpg")).value(QStringLiteral("XMP:Description")).toString(),
              QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(savetest::ReadTags(Path("b.jpg")).value(QStringLiteral("XMP:Rating")).toInt(), 4);
    // Saving empties the undo history, so the steps below cannot be undone past this point.
    EXPECT_FALSE(Edits->History().CanUndo());

    // --- Ctrl+G: the two dated photos from the track -----------------------------
    Select({QStringLiteral("c.jpg"), QStringLiteral("d.jpg")});
    QStringList dialogs;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        dialogs << dialog.objectName();
        if (auto *options = qobject_cast<TfrmSyncGps *>(&dialog)) {
            options->rbtnSyncWithFile->setChecked(true);
            options->edSyncFile->setText(Path(QStringLiteral("walk.gpx")));
            options->rbtnInterpolate->setChecked(true);
            options->edMaxTimeDifference->setValue(120);
            options->SetTimeAdjustMode(0);
            options->accept();
            return options->result();
        }
        return 6; // the summary: Yes
    };
    // A disabled QAction ignores trigger(), so the states are brought up to date with the new
    // selection first.
    Window->UpdateActionStates();
    Window->Action(QStringLiteral("acSynchronizeGPS"))->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    // Two dialogs are expected, the options and the summary; the collected object names tell which
    // ones came if the count is off.
    EXPECT_EQ(dialogs.size(), 2) << dialogs.join(u',').toStdString();
    EXPECT_EQ(Window->TracksPane->SyncResults.GetAssignedCount(), 2);
    Save();
    // Halfway between the fixes of 09:02 and 09:03, and at the one of 09:06.
    const std::pair<const char *, double> synced[] = {{"c.jpg", 47.025}, {"d.jpg", 47.06}};
    for (const auto &[name, latitude] : synced) {
        const QJsonObject tags = savetest::ReadTags(Path(QLatin1String(name)));
        EXPECT_NEAR(Tag(tags, QStringLiteral("GPSLatitude")).toDouble(), latitude, 1e-4) << name;
        // Latitude and longitude grow by the same 0.01 a minute, so one follows from the other:
        // c.jpg at 2.5 minutes lies at 47.025 and 8.525, d.jpg at 6 minutes at 47.06 and 8.56.
        EXPECT_NEAR(Tag(tags, QStringLiteral("GPSLongitude")).toDouble(), latitude - 47 + 8.5, 1e-4) << name;
    }

    // --- Filters: what has a position, then what has none -------------------------
    QAction *filled = Window->Action(QStringLiteral("acFilesFilterGeocodedShowFilled"));
    filled->trigger();
    EXPECT_EQ(VisibleFiles(), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    Window->Action(QStringLiteral("acFilesFilterGeocodedShowEmpties"))->trigger();
    EXPECT_EQ(VisibleFiles(), QStringList({"f.jpg"}));
    // Triggering the active filter a second time switches it off, and the five files are back.
    Window->Action(QStringLiteral("acFilesFilterGeocodedShowEmpties"))->trigger();
    EXPECT_EQ(VisibleFiles().size(), 5);

    // --- Every marker shown, flat mode, then a search over the subfolders ----------
    Window->Action(QStringLiteral("acFilesShowOnMap"))->trigger();
    // Five files are listed, but f.jpg has no position and adds no marker.
    EXPECT_EQ(pane->OnMapCounter, 4);
    QAction *flat = Window->Action(QStringLiteral("acFilesFlatMode"));
    flat->trigger();
    ASSERT_TRUE(flat->isChecked());
    EXPECT_TRUE(VisibleFiles().contains(QStringLiteral("sub/e.jpg")));
    // c.jpg lies directly in the opened folder, and the wait below expects the pane to return
    // there. GetCurrentFolder() ends in a slash, Dir.path() does not, hence the one appended.
    Files->FocusItemAt(Row("c.jpg"));
    flat->trigger();
    ASSERT_FALSE(flat->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Files->GetCurrentFolder() == Dir.path() + u'/'; }, 20000));
    Window->Action(QStringLiteral("acFilesShowOnMap"))->trigger();
    // From the folder, a search that includes the subfolders lists them,
    // filtered by its condition.
    TFilters &filters = Window->MetadataPane->Filters();
    filters.RunDialog = [](const TSearchDialogRequest &) {
        return TSearchDialogResult{true, false, true, QByteArrayLiteral("Rating >= 4")};
    };
    filters.RunSearchDialog(TSearchAction::Search, true);
    EXPECT_TRUE(flat->isChecked());
    EXPECT_EQ(VisibleFiles(), QStringList({"b.jpg", "sub/e.jpg"}));
    // Without them it is the folder again, unfiltered.
    filters.RunDialog = [](const TSearchDialogRequest &) {
        // The condition is the same as before; the third value is what changes, along with the
        // second argument of RunSearchDialog(). The five files expected below show that the
        // condition has no effect then.
        return TSearchDialogResult{true, false, false, QByteArrayLiteral("Rating >= 4")};
    };
    filters.RunSearchDialog(TSearchAction::Search, false);
    EXPECT_FALSE(flat->isChecked());
    // Browses just when the pane is elsewhere, so that the wait for FilesRebuilt is tied to a
    // change of folder.
    if (Files->GetCurrentFolder() != Dir.path() + u'/') {
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(Files->BrowseTo(Dir.path()));
        ASSERT_TRUE(rebuilt.wait(20000));
    }
    ASSERT_TRUE(Files->ReadAllFilesData());
    EXPECT_EQ(VisibleFiles().size(), 5);

    // --- Rename the two placed photos by their city -------------------------------
    Select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        // Both photos have the city Kloten, so the template yields the same name twice and the
        // second file has to get the suffix "_2".
        if (auto *editor = qobject_cast<TfrmEditImageDataTextTemplate *>(&dialog))
            editor->SetTemplateText(QStringLiteral("{City}"));
        return 1;
    };
    Window->Action(QStringLiteral("acFilesRename"))->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    for (const char *name : {"Kloten.jpg", "Kloten_2.jpg"}) {
        EXPECT_TRUE(QFileInfo::exists(Path(QLatin1String(name)))) << name;
        ASSERT_GE(Row(QLatin1String(name)), 0) << name;
        // The record must follow its file: a stale path here would send later saves and the upload
        // to a name that no longer exists.
        EXPECT_EQ(Record(QLatin1String(name)).GetFileName(), Path(QLatin1String(name)));
    }
    EXPECT_FALSE(QFileInfo::exists(Path("a.jpg")));

    // --- Export five photos as a KMZ: the four placed ones become placemarks -------
    Select({QStringLiteral("Kloten.jpg"), QStringLiteral("Kloten_2.jpg"), QStringLiteral("c.jpg"),
            QStringLiteral("d.jpg"), QStringLiteral("f.jpg")});
    // Written outside the photo folder, so the open file list does not gain an entry.
    const QString kmz = PageDir.filePath(QStringLiteral("trip.kmz"));
    TfrmLodestampMain::DialogRunner = exporttest::ExportTo(kmz);
    {
        // Takes the question that follows the export and answers No. It also keeps that text out
        // of Boxes, which has to be empty at the end.
        TMessageDialogScript notNow{mrNo};
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Action(QStringLiteral("acFilesExportGoogleEarth"))->isEnabled(); }));
        Window->Action(QStringLiteral("acFilesExportGoogleEarth"))->trigger();
        // The export goes on after trigger() returns; the archive can be read once Working is
        // false again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Busy.Working; }, 60000));
        EXPECT_EQ(notNow.Texts(), QStringList{GetUiText(397)});
    }
    TfrmLodestampMain::DialogRunner = nullptr;
    EXPECT_EQ(QString::fromUtf8(testsupport::readZip(kmz)[QStringLiteral("temp.kml")]).count(QLatin1String("<Point>")), 4);

    // --- Upload the two placed photos to the first community ------------------------
    communitytest::FakeCommunityServer community;
    communitytest::HttpClients clients;
    community.On("get_api_signature.php", "SIG");
    community.On("get_albums_xml.php", uploadtest::WuroAlbums(""));
    community.On("get_photos_xml.php", uploadtest::WuroPhotos(""));
    // Next() queues a reply for one request, while On() answers repeatedly. The first photo posted
    // therefore gets 77 and the second 78, which the stored keys are checked against.
    community.Next("post_photo_xml.php", uploadtest::WuroPosted("77"));
    community.Next("post_photo_xml.php", uploadtest::WuroPosted("78"));
    // Placed photos get their position sent after the upload.
    community.On("update_photo_xml.php", uploadtest::Ok("update_photo"));
    {
        platform::IniFile ini(Settings->ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ini.WriteString(QLatin1String(WuroSection), QStringLiteral("ApiUrl"), QString::fromLatin1(community.Base()));
    }
    Window->Sharing->HttpFactory = clients.Factory();
    // Keeps a browser from opening during the test; the previous opener is returned and put back
    // after the upload.
    const TCommunityPageOpener opener = SetCommunityPageOpener([](const QUrl &) {});
    Select({QStringLiteral("Kloten.jpg"), QStringLiteral("Kloten_2.jpg")});
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        auto *upload = dynamic_cast<TfrmUploadWuro *>(&dialog);
        if (!upload)
            return dialog.exec();
        upload->edUsername->setText(QStringLiteral("me"));
        upload->edPassword->setText(QStringLiteral("secret"));
        upload->rbtnUploadImages->setChecked(true);
        // exec() blocks, so the click is queued first and delivered once the dialog's own event
        // loop runs.
        QTimer::singleShot(0, upload, [upload] { upload->btnOk->click(); });
        return upload->exec();
    };
    {
        TMessageDialogScript noVisit{mrNo};
        Window->Action(QStringLiteral("acFilesUploadWuro"))->trigger();
        EXPECT_TRUE(noVisit.Texts().value(0).startsWith(QStringLiteral("Images uploaded to Server: 2")))
            << noVisit.Texts().join(u'|').toStdString();
    }
    TfrmLodestampMain::DialogRunner = nullptr;
    SetCommunityPageOpener(opener);
    EXPECT_EQ(community.RequestsOf("post_photo_xml.php").size(), 2U);
    // The key joins the community, the user name typed into the dialog and the photo number from
    // the reply.
    EXPECT_EQ(uploadtest::StoredKeys(Path("Kloten.jpg")), QStringList{QStringLiteral("wuro me:77")});
    EXPECT_EQ(uploadtest::StoredKeys(Path("Kloten_2.jpg")), QStringList{QStringLiteral("wuro me:78")});
    // The keys went into the files: nothing is left to save.
    EXPECT_EQ(Edits->ChangedCount(), 0);

    // --- The views, and the columns dialog left as it was -------------------------
    Window->Action(QStringLiteral("acFilesViewThumbnails"))->trigger();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. A plain click replaces the selection of the two uploaded photos with c.jpg alone.
    QTest::mouseClick(Files->ThumbnailView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Files->ThumbnailView->visualRect(Files->Model()->index(Row("c.jpg"), 0)).center());
    ASSERT_EQ(Files->SelectedItems().size(), 1U);
    EXPECT_EQ(Files->SelectedItems().front()->GetPath(), Path("c.jpg"));
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        dialog.reject();
        return dialog.result();
    };
    Window->Action(QStringLiteral("acFilesSetColumnsAndCaptions"))->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    Window->Action(QStringLiteral("acFilesViewReport"))->trigger();
    Window->Action(QStringLiteral("acFilesRefresh"))->trigger();

    // --- Close: nothing is left to save, nothing is asked -------------------------
    EXPECT_EQ(Edits->ChangedCount(), 0);
    EXPECT_TRUE(Window->close());
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(u'|').toStdString();
}
