// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapWiringTestSupport.h"

#include "FakeGeoNamesServer.h"

#include "foundation/GeoCoordinate.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/LocationDialogs.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataPane.h"
#include "views/MyExplorerItem.h"

#include <QAction>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QListView>
#include <QPointF>
#include <QTest>
#include <QTreeView>

namespace {

// Positions by file name; files not named here have none.
QHash<QString, QPointF> GPositions;

void InstallPositionReader(const QHash<QString, QPointF> &positions)
{
    GPositions = positions;
    SetImageDataReadFunction([](TimageData &record) {
        const QString name = record.GetFileName().section(u'/', -1);
        if (GPositions.contains(name))
            record.SetSourcePosition(srcExif, 0, GPositions[name].x(), GPositions[name].y());
        // Ratings for the filter test: a.jpg 1, the others 4.
        record.AddSourceValue(fiRating, 0, name == QLatin1String("a.jpg") ? QStringLiteral("1") : QStringLiteral("4"));
        record.InitGpsAndDateValues();
        return true;
    });
}

class MapWiring : public mapwiringtest::MapWiringFixture {
protected:
    MapWiring()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            testsupport::writeFile(Dir.filePath(QLatin1String(name)), "x");
        QDir(Dir.path()).mkdir(QStringLiteral("sub"));
        InstallPositionReader({{QStringLiteral("a.jpg"), {47.1, 8.1}}, {QStringLiteral("b.jpg"), {47.2, 8.2}}});
    }
    // Every record read, the page loaded, then "Show on Map".
    void ShowAll()
    {
        Open();
        ASSERT_TRUE(Files->ReadAllFilesData());
        LoadPage();
        Page.Calls.clear();
        Window->Action(QStringLiteral("acFilesShowOnMap"))->trigger();
    }
    void FocusAndWait(int row)
    {
        QSignalSpy focused(Files, &TFilePane::FocusChanged);
        Files->FocusItemAt(row);
        ASSERT_TRUE(focused.wait(10000));
    }
};

} // namespace

// The listed geotagged images get markers, the others and folders none; the
// list's marker flags and counts follow; the focus marker follows the focus.
TEST_F(MapWiring, MarkersForGeotaggedImagesAndTheFocusMarkerFollowsTheFocus)
{
    ShowAll();
    EXPECT_EQ(MarkerIdsOf(QStringLiteral("addMarker3")), QList<int>({Serial("a.jpg"), Serial("b.jpg")}));
    EXPECT_TRUE(Files->Model()->IsOnMap(Row("a.jpg")));
    EXPECT_FALSE(Files->Model()->IsOnMap(Row("c.jpg")));
    EXPECT_EQ(Files->Counts().OnMap, 2);
    EXPECT_TRUE(Files->FilesShownOnMap);

    FocusAndWait(Row("b.jpg"));
    ASSERT_FALSE(MarkerIdsOf(QStringLiteral("showFocusMarker")).isEmpty());
    EXPECT_EQ(MarkerIdsOf(QStringLiteral("showFocusMarker")).last(), Serial("b.jpg"));
    FocusAndWait(Row("c.jpg"));
    EXPECT_EQ(MarkerIdsOf(QStringLiteral("showFocusMarker")).last(), -1);
}

// A filter that hides a geotagged image takes its marker off the map; clearing
// the filter puts it back.
TEST_F(MapWiring, FilteredImagesLeaveTheMapAndComeBack)
{
    ShowAll();
    const int a = Serial("a.jpg");
    TFilters &filters = Window->MetadataPane->Filters();
    filters.RatingClicked(3); // ">= 3"
    ASSERT_FALSE(Files->Model()->IsRowVisible(Row("a.jpg")));
    EXPECT_FALSE(Pane->HasMarker(a));
    EXPECT_TRUE(Pane->HasMarker(Serial("b.jpg")));
    Page.Calls.clear();
    filters.RatingClicked(3);
    ASSERT_TRUE(Files->Model()->IsRowVisible(Row("a.jpg")));
    EXPECT_TRUE(Pane->HasMarker(a));
    EXPECT_TRUE(MarkerIdsOf(QStringLiteral("addMarker3")).contains(a));
}

// A click on a marker (the page reports it at its own position) focuses that
// image and asks nothing.
TEST_F(MapWiring, MarkerClickFocusesItsImage)
{
    ShowAll();
    FocusAndWait(Row("c.jpg"));
    Page.Set(QStringLiteral("current_marker"), QString::number(Serial("a.jpg")));
    Page.Set(QStringLiteral("current_marker_lat"), QStringLiteral("47.1"));
    Page.Set(QStringLiteral("current_marker_lng"), QStringLiteral("8.1"));
    Map.PollPage();
    EXPECT_EQ(Files->FocusedIndex(), Row("a.jpg"));
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    EXPECT_FALSE(Pane->MarkerMoveInProgress);
}

// An edit of a position redraws the marker, undo draws it back, a cleared
// position takes it off; a folder change takes the records' markers along.
TEST_F(MapWiring, PositionEditsRedrawMarkersAndDestroyedRecordsLeaveTheMap)
{
    ShowAll();
    const int a = Serial("a.jpg"), b = Serial("b.jpg");
    Select({QStringLiteral("a.jpg")});
    ASSERT_TRUE(Edits->BatchEdit([](TimageData &image) { image.SetPosition(false, 0, 48, 9, NoDirection, NoCoordinate, NoCoordinate, false); }));
    EXPECT_DOUBLE_EQ(MarkerLatitudes(a).last(), 48);
    Edits->Undo();
    EXPECT_DOUBLE_EQ(MarkerLatitudes(a).last(), 47.1);
    ASSERT_TRUE(Edits->BatchEdit([](TimageData &image) {
        image.SetPosition(false, 0, NoCoordinate, NoCoordinate, NoDirection, NoCoordinate, NoCoordinate, true);
    }));
    EXPECT_DOUBLE_EQ(MarkerLatitudes(a).last(), 1000);
    EXPECT_FALSE(Pane->HasMarker(a));
    EXPECT_FALSE(Files->Model()->IsOnMap(Row("a.jpg")));

    Pane->PositionMarkerImage = &Record("b.jpg");
    QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
    ASSERT_TRUE(Files->BrowseTo(Dir.filePath(QStringLiteral("sub"))));
    // The page learns it once the list is whole again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MarkerLatitudes(b).last() == 1000; }, 10000));
    EXPECT_FALSE(Pane->HasMarker(b));
    EXPECT_EQ(Pane->OnMapCounter, 0);
    EXPECT_EQ(Pane->PositionMarkerImage, nullptr);
    EXPECT_FALSE(Edits->History().CanUndo());
}

// The journey of a place look-up: two images get the position marker's
// position, the web's altitude and the place the user picked; undo gives
// them back as read.
TEST_F(MapWiring, PositionMarkerToTwoImagesWithAltitudeAndPickedPlaceThenUndo)
{
    geonamestest::FakeGeoNamesServer server;
    GGeoNamesSettings->UseCommercial = true;
    GGeoNamesSettings->SetCommercialUrl(server.Base());
    server.On("srtm3", "412");
    server.On("findNearbyPlaceName", geonamestest::NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    server.On("findNearbyPostalCodes",
              geonamestest::PostalCodesReply({{"CH", "Kloten", "Zurich", "Bezirk Bülach", "0.5"},
                                              {"CH", "Bassersdorf", "Zurich", "Bezirk Bülach", "1.5"}}));
    Settings->AutoAddAltitude = true;
    Settings->ElevationService = 0;
    Settings->AutoAddLocationInfo = true;
    Settings->AutoAddLocationInfoShowSelection = true;

    // Picks the farther place for every image.
    struct TPicker : THeadlessLocationDialogs {
        int SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places, const TStateAndCityQuestion &,
                               bool &applyToAll, bool &nearestForAll) override
        {
            ++Asked;
            applyToAll = true;
            nearestForAll = false;
            for (size_t i = 0; i < places.size(); ++i)
                if (places[i]->City.contains(QLatin1String("Bassersdorf")))
                    return int(i);
            return -1;
        }
        int Asked = 0;
    } picker;

    InstallPositionReader({{QStringLiteral("b.jpg"), {46, 7}}});
    Open();
    Pane->LocationDialogs = &picker;
    LoadPage(47.45, 8.58);
    Select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    Window->Action(QStringLiteral("acMapSetMarkerToFiles"))->trigger();
    EXPECT_EQ(picker.Asked, 1);
    for (const char *name : {"a.jpg", "b.jpg"}) {
        TimageData &image = Record(QLatin1String(name));
        EXPECT_NEAR(image.GetLatitude(0), 47.45, 1e-9) << name;
        EXPECT_NEAR(image.GetLongitude(0), 8.58, 1e-9) << name;
        EXPECT_EQ(ImageDataVariantNumber(image.GetItemValue(fiAltitude)), 412) << name;
        EXPECT_EQ(ImageDataVariantText(image.GetItemValue(fiCity)), QStringLiteral("Bassersdorf")) << name;
        EXPECT_EQ(ImageDataVariantText(image.GetItemValue(fiCountryCode)), QStringLiteral("CHE")) << name;
        EXPECT_TRUE(image.IsModified()) << name;
    }
    EXPECT_GT(server.RequestCount(), 0U);
    EXPECT_TRUE(Pane->HasMarker(Serial("a.jpg")));

    while (Edits->History().CanUndo())
        Window->Action(QStringLiteral("acFilesUndo"))->trigger();
    EXPECT_FALSE(Record("a.jpg").HasCoordinates(0));
    EXPECT_NEAR(Record("b.jpg").GetLatitude(0), 46, 1e-9);
    EXPECT_FALSE(Record("b.jpg").HasAltitude());
    for (const char *name : {"a.jpg", "b.jpg"}) {
        EXPECT_TRUE(ImageDataVariantText(Record(QLatin1String(name)).GetItemValue(fiCity)).isEmpty()) << name;
        EXPECT_FALSE(Record(QLatin1String(name)).IsModified()) << name;
    }
}

// The journey that crashed: markers shown, flat mode, then a search over the
// subfolders. The browser serves events while it works out a script's answer
// (the wait repaints the list here); no page call may come while the list is
// in the middle of a change, and the dropped records' markers leave the page.
TEST_F(MapWiring, FlatModeAndASubfolderSearchNeverCallThePageWhileTheListChanges)
{
    testsupport::writeFile(Dir.filePath(QStringLiteral("sub/d.jpg")), "x");
    GPositions.insert(QStringLiteral("d.jpg"), {47.3, 8.3});
    ShowAll();
    const int a = Serial("a.jpg"), b = Serial("b.jpg");
    ASSERT_TRUE(Pane->HasMarker(a));

    TFileListModel *model = Files->Model();
    QObject watch;
    int changing = 0, callsInsideAChange = 0;
    const auto begin = [&] { ++changing; };
    const auto end = [&] { --changing; };
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &watch, begin);
    QObject::connect(model, &QAbstractItemModel::modelReset, &watch, end);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &watch, begin);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watch, end);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &watch, begin);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &watch, end);
    Page.DuringScript = [&] {
        if (changing > 0)
            ++callsInsideAChange;
        QCoreApplication::processEvents();
        Files->ReportView->header()->repaint();
        Files->ReportView->viewport()->repaint();
    };
    struct TReset {
        maptest::FakeMapPage &Page;
        ~TReset() { Page.DuringScript = nullptr; }
    } reset{Page};

    QAction *flat = Window->Action(QStringLiteral("acFilesFlatMode"));
    flat->trigger();
    ASSERT_TRUE(flat->isChecked());
    ASSERT_GE(Row("sub/d.jpg"), 0);

    TFilters &filters = Window->MetadataPane->Filters();
    filters.RunDialog = [](const TSearchDialogRequest &) {
        return TSearchDialogResult{true, false, true, QByteArrayLiteral("Rating >= 3")};
    };
    filters.RunSearchDialog(TSearchAction::Search, true);
    EXPECT_TRUE(flat->isChecked());
    EXPECT_EQ(callsInsideAChange, 0);
    for (int gone : {a, b}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return MarkerLatitudes(gone).last() == 1000; }, 10000)) << gone;
        EXPECT_FALSE(Pane->HasMarker(gone)) << gone;
    }
}

// The markers of the selected images are the page's selection: they take
// its selected colour as the selection in the list changes.
TEST_F(MapWiring, SelectedImagesMarkersAreThePagesSelection)
{
    ShowAll();
    const auto pageSelection = [this] {
        QList<int> ids;
        for (const QString &call : Page.Calls) {
            if (call == QLatin1String("clearSelection()"))
                ids.clear();
            else if (call.startsWith(QLatin1String("addToSelection(")))
                ids << call.section(u'(', 1).section(u')', 0, 0).toInt();
        }
        return ids;
    };
    const auto select = [this](const QStringList &names) {
        QSignalSpy changed(Files, &TFilePane::SelectionChanged);
        Select(names);
        ASSERT_TRUE(changed.wait(5000));
    };
    select({QStringLiteral("a.jpg")});
    EXPECT_EQ(pageSelection(), QList<int>({Serial("a.jpg")}));
    select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    EXPECT_EQ(pageSelection(), QList<int>({Serial("a.jpg"), Serial("b.jpg")}));
    select({QStringLiteral("c.jpg")});
    EXPECT_TRUE(pageSelection().isEmpty());
}

// The location filters show the images their condition holds for, judged on
// each image's position: "with coordinates" the geotagged ones, "without"
// the others, in the model and in both views.
TEST_F(MapWiring, LocationFiltersShowTheImagesTheirConditionHoldsFor)
{
    Open();
    ASSERT_TRUE(Files->ReadAllFilesData());
    const auto shown = [this] {
        QStringList names;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
            const int row = Row(QLatin1String(name));
            const bool visible = Files->Model()->IsRowVisible(row);
            EXPECT_EQ(Files->ReportView->isRowHidden(row, {}), !visible) << name;
            EXPECT_EQ(Files->ThumbnailView->isRowHidden(row), !visible) << name;
            if (visible)
                names << QLatin1String(name);
        }
        return names;
    };
    const struct {
        const char *Action;
        QStringList Shown;
    } steps[] = {
        {"acFilesFilterGeocodedShowFilled", {"a.jpg", "b.jpg"}},
        {"acFilesFilterGeocodedShowEmpties", {"c.jpg"}},
        {"acFilesFilterGeocodedShowEmpties", {"a.jpg", "b.jpg", "c.jpg"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Action);
        Window->Action(QLatin1String(step.Action))->trigger();
        EXPECT_EQ(shown(), step.Shown);
    }
    // The condition is judged on the positions as they are now.
    Select({QStringLiteral("c.jpg")});
    ASSERT_TRUE(Edits->BatchEdit([](TimageData &image) {
        image.SetPosition(false, 0, 48, 9, NoDirection, NoCoordinate, NoCoordinate, false);
    }));
    Select({QStringLiteral("a.jpg")});
    ASSERT_TRUE(Edits->BatchEdit([](TimageData &image) {
        image.SetPosition(false, 0, NoCoordinate, NoCoordinate, NoDirection, NoCoordinate, NoCoordinate, true);
    }));
    Window->Action(QStringLiteral("acFilesFilterGeocodedShowFilled"))->trigger();
    EXPECT_EQ(shown(), QStringList({"b.jpg", "c.jpg"}));
    Window->Action(QStringLiteral("acFilesFilterGeocodedShowFilled"))->trigger();
    EXPECT_EQ(shown(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
}

// A saved image is read again from its file; its marker shows the written
// position.
TEST_F(MapWiring, SavedImageMarkerTakesTheWrittenPosition)
{
    ShowAll();
    const int a = Serial("a.jpg");
    Select({QStringLiteral("a.jpg")});
    ASSERT_TRUE(Edits->BatchEdit([](TimageData &image) { image.SetPosition(false, 0, 48, 9, NoDirection, NoCoordinate, NoCoordinate, false); }));
    // What the file holds once written.
    GPositions[QStringLiteral("a.jpg")] = {48.5, 9.5};
    Edits->WorkerCount = 1;
    Edits->Simulate = [](TimageData &, TImageDataLogItems &) {};
    Edits->SaveFunction = [](TimageData &, TImageDataLogItems &, TExifToolSession &) { return true; };
    Page.Calls.clear();
    EXPECT_TRUE(Edits->SaveChanges(false));
    EXPECT_FALSE(Record("a.jpg").IsModified());
    ASSERT_FALSE(MarkerLatitudes(a).isEmpty());
    EXPECT_DOUBLE_EQ(MarkerLatitudes(a).last(), 48.5);
    EXPECT_TRUE(Pane->HasMarker(a));
}
