// SPDX-License-Identifier: GPL-3.0-or-later
// What a photographer does, through the whole program: the start-up and
// shutdown sequences, the settings that reach the panes, the web access, the
// caches that outlive a run, and the files ExifTool reads back.
#include "JourneySupport.h"
#include "WebEngineForTests.h"
#include "ArchiveFixtures.h"
#include "mainwindow/ExportDialogScript.h"
#include "mainwindow/MapPaneHtml.h"
#include "mainwindow/SyncGpsScript.h"

#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSyncGPS.h"
#include "foundation/Strings.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/TrackLoading.h"
#include "geodata/ui/MapWebView.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "mainwindow/EditCommands.h"
#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"
#include "views/ufrmSearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <pugixml.hpp>

using journeys::Journey;

namespace {

// A line of tracks: a walk north-east from (lat, lng), a point a minute from
// the time given as "yyyy-mm-ddThh:mm" in UTC.
QByteArray Gpx(const char *name, double lat, double lng, const QByteArray &start, int points = 30)
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>" +
                     QByteArray(name) + "</name><trkseg>\n";
    const int hour = start.mid(11, 2).toInt();
    const int minute = start.mid(14, 2).toInt();
    for (int i = 0; i < points; ++i) {
        const int m = hour * 60 + minute + i;
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4T%5:%6:00Z</time></trkpt>\n")
                   .arg(lat + 0.0007 * i, 0, 'f', 7)
                   .arg(lng + 0.0011 * i, 0, 'f', 7)
                   .arg(600 + i)
                   .arg(QString::fromLatin1(start.left(10)))
                   .arg(m / 60, 2, 10, QLatin1Char('0'))
                   .arg(m % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// The files the list shows, by name.
QStringList VisibleFiles(TFilePane &files)
{
    QStringList names;
    for (int row = 0; row < files.Model()->rowCount(); ++row)
        if (files.Model()->IsFileRow(row) && files.Model()->IsRowVisible(row))
            names << QFileInfo(files.Model()->PathOf(row)).fileName();
    names.sort();
    return names;
}

QList<int> SelectedRows(TFilePane &files)
{
    QList<int> rows;
    for (const QModelIndex &index : files.Selection()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The answer of a script run on the real page.
QVariant PageValue(TMapWebView &view, const QString &script)
{
    // A late answer may come after the test: it keeps its own storage.
    const auto answer = std::make_shared<std::pair<bool, QVariant>>();
    view.page()->runJavaScript(script, [answer](const QVariant &value) { *answer = {true, value}; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->first; }, 20000)) << script.toStdString();
    return answer->second;
}

// Tile addresses on a closed local port, one folder per kind, so that the
// page's layers tell which source a map type shows; no tile leaves this
// machine.
QByteArray LocalTileSettings()
{
    return "[Map]\r\nMapShowLastPositionOnStartup=0\r\n"
           "TileUrl0=http://127.0.0.1:9/street/{z}/{x}/{y}.png\r\n"
           "TileUrl1=http://127.0.0.1:9/imagery/{z}/{y}/{x}\r\n"
           "TileUrl2=http://127.0.0.1:9/imagery/{z}/{y}/{x}\r\n"
           "TileUrl3=http://127.0.0.1:9/topo/{z}/{x}/{y}.png\r\n"
           "TileUrl4=http://127.0.0.1:9/osm/{z}/{x}/{y}.png\r\n"
           "TileUrl5=\r\n"
           "LabelsTileUrl=http://127.0.0.1:9/labels/{z}/{y}/{x}\r\n";
}

// Where the page draws the position marker: the number of the marker pane's
// children and the distance in pixels of the marker's ring centre from the
// position on the map; only the count when the pane holds no position marker.
QVariantList DrawnPositionMarker(TMapWebView &view, double lat, double lng)
{
    return PageValue(view, QStringLiteral("(function(){var pane=document.querySelector('.leaflet-marker-pane');"
                                          "var map=lodestamp.state.map;var ring=pane.querySelector('.drag-marker div');"
                                          "if(!ring)return [pane.children.length];"
                                          "var r=ring.getBoundingClientRect(),c=map.getContainer().getBoundingClientRect();"
                                          "var p=map.latLngToContainerPoint([%1,%2]);"
                                          "return [pane.children.length,r.left+r.width/2-c.left-p.x,"
                                          "r.top+r.height/2-c.top-p.y];})()")
                                .arg(lat, 0, 'f', 6)
                                .arg(lng, 0, 'f', 6))
        .toList();
}

// The program on the real page with the local tiles, the map pane shown and
// its page ready.
class MapJourney : public Journey {
protected:
    void StartOnTheRealPage()
    {
        WriteConfig(LocalTileSettings());
        Start(true);
        Window->Pane("aqdockMap")->show();
        RealMap = Window->MapPane->Map();
        ASSERT_NE(RealMap, nullptr);
        View = qobject_cast<TMapWebView *>(Window->MapPane->MapBrowser.data());
        ASSERT_NE(View, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RealMap->IsLoaded() && RealMap->IsPageOk(); }, 60000));
    }
    TGoogleMap *RealMap = nullptr;
    TMapWebView *View = nullptr;
};

} // namespace

// Journey 1: a track opened and ticked is drawn on the real page in the
// settings' width, opacity and colour; "Zoom to Selected Tracks" fits it.
TEST_F(Journey, TrackIsDrawnOnThePageAsTheSettingsSay)
{
    testsupport::writeFile(QDir(Photos()).filePath("walk.gpx"), Gpx("Walk", 46.5, 7.5, "2010-05-01T09:00"));
    // Colours are 0x00BBGGRR: 0x3366CC is "#CC6633".
    // No tile leaves this machine.
    WriteConfig("[Tracks]\r\nDefaultColor=3368652\r\nOpacity=60\r\n[Map]\r\nTrackWidth=6\r\n"
                "MapShowLastPositionOnStartup=0\r\nTileUrl0=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n"
                "TileUrl1=http://127.0.0.1:9/{z}/{x}/{y}.png\r\nTileUrl2=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n"
                "TileUrl3=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n");
    Start(true);
    QDockWidget *mapPane = Window->Pane("aqdockMap");
    mapPane->show();
    TGoogleMap *map = Window->MapPane->Map();
    ASSERT_NE(map, nullptr);
    auto *view = qobject_cast<TMapWebView *>(Window->MapPane->MapBrowser.data());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->IsLoaded() && map->IsPageOk(); }, 60000));

    // The view holds the whole track and not much more.
    const auto bounds = std::make_shared<QVariantList>();
    const auto fits = [view, bounds] {
        view->page()->runJavaScript(QStringLiteral("['bounds_south_lat','bounds_west_lng','bounds_north_lat',"
                                                   "'bounds_east_lng'].map(function(i){"
                                                   "return Number(document.getElementById(i).textContent);})"),
                                    [bounds](const QVariant &value) { *bounds = value.toList(); });
        if (bounds->size() != 4)
            return false;
        const double south = bounds->at(0).toDouble(), west = bounds->at(1).toDouble();
        const double north = bounds->at(2).toDouble(), east = bounds->at(3).toDouble();
        return south <= 46.5 && north >= 46.5203 && west <= 7.5 && east >= 7.5319 && north - south < 0.2 &&
               east - west < 0.3;
    };

    // An opened track is drawn, and the map fits it ("Auto" zoom).
    Window->TracksPane->OpenTrackFiles({QDir(Photos()).filePath("walk.gpx")});
    // The drawn lines of the page, as its SVG holds them; asked without
    // waiting, the answer arrives while the wait lets the events run.
    // A late answer may come after the test: it keeps its own storage.
    const auto lines = std::make_shared<QString>();
    const auto drawn = [view, lines] {
        view->page()->runJavaScript(
            QStringLiteral("Array.prototype.map.call(document.querySelectorAll('svg path.leaflet-interactive'),"
                           "function(p){return [p.getAttribute('stroke'),p.getAttribute('stroke-width'),"
                           "p.getAttribute('stroke-opacity')].join('|');}).join(';')"),
            [lines](const QVariant &value) { *lines = value.toString(); });
        return *lines;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn().toLower() == QStringLiteral("#cc6633|6|0.6"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(fits, 5000));

    // Elsewhere on the map, then fit the map to the selected track.
    map->ZoomRectangle(-1, 40, 0, 50, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fits(); }, 5000));
    QTreeView *tree = Window->TracksPane->TracksTree();
    tree->setCurrentIndex(tree->model()->index(0, 0));
    tree->selectionModel()->select(tree->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Window->UpdateActionStates();
    Window->TracksPane->UpdateTrackActionStates();
    Window->Action("acTrackZoom")->trigger();
    ASSERT_TRUE(QTest::qWaitFor(fits, 5000));
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// A click on the map puts the position marker there, and the page draws it
// at that place, although the settings start the map without it; the
// coordinate box shows the position. Coordinates typed after the marker was
// hidden bring it back at the typed place.
TEST_F(MapJourney, ThePositionMarkerIsDrawnWhereTheMapIsClicked)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    TGoogleMap *map = RealMap;
    TMapWebView *view = View;
    // "ShowPositionMarker" is off: the loaded page has no marker drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DrawnPositionMarker(*view, 0, 0).size() == 1; }, 10000));

    QLineEdit *coordinates = Window->MapPane->edMapCoordinatesInput;
    const auto shows = [&](const char *text) {
        return QTest::qWaitFor([&] { return coordinates->text().replace(u',', u'.') == QLatin1String(text); }, 10000);
    };
    PageValue(*view, QStringLiteral("lodestamp.state.map.fire('click', {latlng: L.latLng(40.410817, -3.699131)})"));
    ASSERT_TRUE(shows("40.410817; -3.699131")) << coordinates->text().toStdString();
    QVariantList drawn = DrawnPositionMarker(*view, 40.410817, -3.699131);
    ASSERT_EQ(drawn.size(), 3);
    EXPECT_GE(drawn[0].toInt(), 1);
    EXPECT_LE(std::abs(drawn[1].toDouble()), 2.0);
    EXPECT_LE(std::abs(drawn[2].toDouble()), 2.0);
    EXPECT_TRUE(Window->Action("acMapShowDragMarker")->isChecked());

    // Hidden by its command, then brought back by typed coordinates.
    Window->UpdateActionStates();
    Window->Action("acMapShowDragMarker")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DrawnPositionMarker(*view, 0, 0).size() == 1; }, 10000));
    coordinates->setFocus();
    coordinates->setText(QStringLiteral("48.137154; 11.576124"));
    QTest::keyClick(coordinates, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(map->GetMarkerLatitude() - 48.137154) < 1e-6; }, 10000));
    // The map pans to the typed place; the ring is there once it came to rest.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawn = DrawnPositionMarker(*view, 48.137154, 11.576124);
            return drawn.size() == 3 && std::abs(drawn[1].toDouble()) <= 2 && std::abs(drawn[2].toDouble()) <= 2;
        },
        10000))
        << QVariant(drawn).toStringList().join(u' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->Action("acMapShowDragMarker")->isChecked(); }, 10000));
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// Coordinates off the globe typed into the box are refused with a message:
// the page's marker stays where it was, and "Assign Marker to Selected
// Images" writes that position into the photo, nothing else.
TEST_F(MapJourney, TypedCoordinatesOffTheGlobeLeaveTheMarkerOnBothSides)
{
    Photo("one.jpg");
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    TGoogleMap *map = RealMap;
    TMapWebView *view = View;
    Files->SelectFilesByPath({QDir(Photos()).filePath("one.jpg")});
    ASSERT_EQ(Files->SelectedData().size(), 1u);
    QLineEdit *coordinates = Window->MapPane->edMapCoordinatesInput;
    const auto pageMarker = [&] {
        return PageValue(*view, QStringLiteral("(function(){var p=lodestamp.state.dragMarker.getLatLng();"
                                               "return p.lat.toFixed(6)+' '+p.lng.toFixed(6);})()"))
            .toString();
    };
    coordinates->setFocus();
    coordinates->setText(QStringLiteral("48.137154; 11.576124"));
    QTest::keyClick(coordinates, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(map->GetMarkerLatitude() - 48.137154) < 1e-6; }, 10000));
    ASSERT_EQ(pageMarker(), QStringLiteral("48.137154 11.576124"));

    coordinates->setText(QStringLiteral("91.5, 200"));
    QTest::keyClick(coordinates, Qt::Key_Return);
    ASSERT_EQ(Boxes.Texts(), QStringList{CoordinatesRangeMessage()});
    // What the page was asked has run by the time it answers this.
    EXPECT_EQ(pageMarker(), QStringLiteral("48.137154 11.576124"));
    map->PollPage();
    EXPECT_NEAR(map->GetMarkerLatitude(), 48.137154, 1e-6);
    EXPECT_NEAR(map->GetMarkerLongitude(), 11.576124, 1e-6);
    EXPECT_EQ(Window->Edits->ChangedCount(), 0);

    PageValue(*view, QStringLiteral("lodestamp.OnAssignDragmarkerToImages()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Edits->ChangedCount() == 1; }, 10000));
    Window->Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));
    const QJsonObject saved = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude"}).at("one.jpg");
    EXPECT_NEAR(saved.value("GPSLatitude").toDouble(), 48.137154, 1e-6);
    EXPECT_NEAR(saved.value("GPSLongitude").toDouble(), 11.576124, 1e-6);
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// A right click on the map near its edge opens the place's pop-up whole
// inside the map; a click elsewhere on the map or Escape closes it.
TEST_F(MapJourney, TheRightClickPopUpFitsTheMapAndCloses)
{
    Photo("a.jpg");
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    TGoogleMap *map = RealMap;
    TMapWebView *view = View;
    // The pop-up's box against the map's: left, top, right, bottom inside
    // (>= 0 when whole), or nothing when none is open.
    const QString popup = QStringLiteral(
        "(function(){var p=document.querySelector('.leaflet-popup');if(!p)return [];"
        "var r=p.getBoundingClientRect(),m=lodestamp.state.map.getContainer().getBoundingClientRect();"
        "return [r.left-m.left,r.top-m.top,m.right-r.right,m.bottom-r.bottom];})()");
    for (const char *close : {"click", "escape"}) {
        SCOPED_TRACE(close);
        // Near the top right corner of the map.
        PageValue(*view, QStringLiteral("(function(){var m=lodestamp.state.map,s=m.getSize();"
                                        "var p=L.point(s.x-8,8);m.fire('contextmenu',{latlng:m.containerPointToLatLng(p),"
                                        "containerPoint:p,layerPoint:m.containerPointToLayerPoint(p)});})()"));
        QVariantList box;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = PageValue(*view, popup).toList();
            return box.size() == 4 && box[0].toDouble() >= 0 && box[1].toDouble() >= 0 && box[2].toDouble() >= 0 &&
                   box[3].toDouble() >= 0;
        }, 10000)) << QVariant(box).toStringList().join(u' ').toStdString() << " | "
                    << map->GetScriptErrors().join('\n').constData();
        if (close == std::string_view("click"))
            PageValue(*view, QStringLiteral("(function(){var c=lodestamp.state.map.getContainer(),r=c.getBoundingClientRect();"
                                            "var o={bubbles:true,cancelable:true,clientX:r.left+20,clientY:r.bottom-20,button:0};"
                                            "c.dispatchEvent(new MouseEvent('mousedown',o));c.dispatchEvent(new MouseEvent('mouseup',o));"
                                            "c.dispatchEvent(new MouseEvent('click',o));})()"));
        else
            PageValue(*view, QStringLiteral("(function(){var c=lodestamp.state.map.getContainer();"
                                            "c.dispatchEvent(new KeyboardEvent('keydown',{key:'Escape',keyCode:27,bubbles:true}));"
                                            "document.dispatchEvent(new KeyboardEvent('keydown',{key:'Escape',keyCode:27,bubbles:true}));})()"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageValue(*view, popup).toList().isEmpty(); }, 10000));
    }
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// Each map type shows a source of its kind under a name that says so, in the
// menu and in the page's layer control; a type without a source cannot be
// chosen and its hint says why.
TEST_F(MapJourney, MapTypesShowWhatTheirNamesSay)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    TGoogleMap *map = RealMap;
    TMapWebView *view = View;
    Window->UpdateActionStates();

    // The page's tile layers, the type checked in its layer control and all the names there.
    const QString active = QStringLiteral(
        "(function(){var urls=[];lodestamp.state.map.eachLayer(function(l){if(l instanceof L.TileLayer)urls.push(l._url);});"
        "var names=Array.prototype.map.call(document.querySelectorAll('.leaflet-control-layers-base label'),"
        "function(l){return l.textContent.trim();});"
        "var on=document.querySelector('.leaflet-control-layers-base input:checked');"
        "return [urls.sort().join(' '),on?on.parentNode.textContent.trim():'',names.join('|')];})()");
    const QString tiles = QStringLiteral("http://127.0.0.1:9/%1/{z}/%2/%3");
    const QString street = tiles.arg("street", "{x}", "{y}.png"), imagery = tiles.arg("imagery", "{y}", "{x}");
    const QString labels = tiles.arg("labels", "{y}", "{x}"), topo = tiles.arg("topo", "{x}", "{y}.png");
    const QString osm = tiles.arg("osm", "{x}", "{y}.png");
    const struct {
        const char *Action;
        QString Layers;
        const char *Kind; // a word the name has
    } types[] = {
        {"acMapTypeSatellite", imagery, "Satellite"},
        {"acMapTypeHybrid", QStringList({imagery, labels}).join(u' '), "Labels"},
        {"acMapTypeTerrain", topo, "Terrain"},
        {"acMapTypeOsm", osm, "OpenStreetMap"},
        {"acMapTypeNormal", street, "Street"},
    };
    QStringList names;
    for (const auto &type : types)
        names << Window->Action(type.Action)->text();
    for (const auto &type : types) {
        SCOPED_TRACE(type.Action);
        QAction *action = Window->Action(type.Action);
        EXPECT_TRUE(action->text().contains(QLatin1String(type.Kind), Qt::CaseInsensitive))
            << action->text().toStdString();
        EXPECT_FALSE(action->text().contains(QStringLiteral("Google")));
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(map->GetMapType(), int(&type - types + 1) % 5);
        QStringList shown;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shown = PageValue(*view, active).toStringList();
                return shown.size() == 3 && shown[0] == type.Layers;
            },
            10000))
            << shown.join(u'\n').toStdString();
        EXPECT_EQ(shown[1], action->text());
        QStringList control = shown[2].split(u'|');
        control.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(control, expected);
    }

    // OSMarender is rendered nowhere any more: not in the page, disabled in the menu, and the hint tells why.
    QAction *osmarender = Window->Action("acMapTypeOsmarender");
    EXPECT_FALSE(osmarender->isEnabled());
    EXPECT_TRUE(osmarender->statusTip().contains(QStringLiteral("OSMarender"))) << osmarender->statusTip().toStdString();
    EXPECT_TRUE(osmarender->statusTip().contains(QStringLiteral("TileUrl5"))) << osmarender->statusTip().toStdString();
    EXPECT_TRUE(Window->Action("acMapTypeSatellite")->statusTip().contains(QStringLiteral("imagery")));
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// "Show Overview Map" (on by default) draws a small map in the corner that
// follows the main one: the same centre, a lower zoom, the main map's tiles.
TEST_F(MapJourney, TheOverviewMapFollowsTheMainMap)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    TGoogleMap *map = RealMap;
    TMapWebView *view = View;
    Window->UpdateActionStates();
    QAction *overview = Window->Action("acMapShowOverviewMap");
    ASSERT_TRUE(overview->isChecked());

    // Width and height of the overview on screen, how many pixels the main
    // map's centre lies off the overview's centre (x, y), the overview's zoom,
    // the main map's centre and zoom, and the overview's tile address.
    const QString read = QStringLiteral(
        "(function(){var o=lodestamp.state.overview,m=lodestamp.state.map,box=document.getElementById('overview_map');"
        "if(!o||!o.getCenter)return [];var r=box.getBoundingClientRect(),url='';"
        "o.eachLayer(function(l){if(l instanceof L.TileLayer)url=l._url;});"
        "var off=o.latLngToContainerPoint(m.getCenter()).subtract(o.getSize().divideBy(2));"
        "return [r.width,r.height,off.x,off.y,o.getZoom(),m.getCenter().lat,m.getCenter().lng,m.getZoom(),url];})()");
    QVariantList seen;
    const auto follows = [&](double lat, double lng) {
        return QTest::qWaitFor(
            [&] {
                seen = PageValue(*view, read).toList();
                return seen.size() == 9 && seen[0].toDouble() >= 100 && seen[1].toDouble() >= 100 &&
                       std::abs(seen[2].toDouble()) <= 1 && std::abs(seen[3].toDouble()) <= 1 &&
                       std::abs(seen[5].toDouble() - lat) < 5e-3 && std::abs(seen[6].toDouble() - lng) < 5e-3 &&
                       seen[4].toInt() < seen[7].toInt();
            },
            10000);
    };
    map->ZoomRectangle(-1, 46.9, 7.4, 47.0, 7.5);
    EXPECT_TRUE(follows(46.95, 7.45)) << QVariant(seen).toStringList().join(u' ').toStdString();
    map->SetCenter(40.4168, -3.7038);
    ASSERT_TRUE(follows(40.4168, -3.7038)) << QVariant(seen).toStringList().join(u' ').toStdString();
    EXPECT_EQ(seen[8].toString(), QStringLiteral("http://127.0.0.1:9/street/{z}/{x}/{y}.png"));
    Window->Action("acMapTypeTerrain")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen = PageValue(*view, read).toList();
        return seen.size() == 9 && seen[8].toString() == QStringLiteral("http://127.0.0.1:9/topo/{z}/{x}/{y}.png");
    }, 10000));

    // Off and on again.
    overview->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen = PageValue(*view, read).toList();
        return seen.size() == 9 && seen[0].toDouble() == 0;
    }, 10000));
    map->SetCenter(41.3874, 2.1686);
    overview->trigger();
    EXPECT_TRUE(follows(41.3874, 2.1686)) << QVariant(seen).toStringList().join(u' ').toStdString();

    // Folded away by its button, which stays; unfolded, it follows again.
    const QString toggle = QStringLiteral("(function(){var t=document.getElementById('overview_toggle');t.click();"
                                          "return t.getBoundingClientRect().width;})()");
    EXPECT_GT(PageValue(*view, toggle).toDouble(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen = PageValue(*view, read).toList();
        return seen.size() == 9 && seen[0].toDouble() == 0;
    }, 10000));
    map->SetCenter(46.95, 7.45);
    EXPECT_GT(PageValue(*view, toggle).toDouble(), 0);
    EXPECT_TRUE(follows(46.95, 7.45)) << QVariant(seen).toStringList().join(u' ').toStdString();
    EXPECT_TRUE(map->GetScriptErrors().isEmpty()) << map->GetScriptErrors().join('\n').constData();
}

// The map's poll asks the page every half second and waits for its answer;
// keys typed into the address box and a click on a menu item meanwhile are
// all taken, in order.
TEST_F(MapJourney, WhatTheUserDoesWhileTheMapIsAskedIsKept)
{
    QDir().mkpath(QDir(Photos()).filePath("work/menu8"));
    Photo("work/menu8/a.jpg");
    ASSERT_NO_FATAL_FAILURE(StartOnTheRealPage());
    QLineEdit *address = Files->coDirectories->lineEdit();
    Files->coDirectories->setFocus();
    address->setText(Photos() + '/');
    address->end(false);
    for (const QChar key : QStringLiteral("work/menu8")) {
        // The key comes as the poll waits for the page's answer.
        bool polling = true;
        bool typedWhilePolling = false;
        QTimer::singleShot(0, address, [&, key] {
            typedWhilePolling = polling;
            QTest::keyClick(address, key.toLatin1());
        });
        RealMap->PollPage();
        polling = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return typedWhilePolling; }, 5000)) << "the poll did not wait";
    }
    ASSERT_EQ(address->text().toStdString(), QDir(Photos()).filePath("work/menu8").toStdString());
    QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(Files->GetCurrentFolder().toStdString(), QDir(Photos()).filePath("work/menu8/").toStdString());

    // A click on File > Favorites > Add as the poll waits adds the folder.
    QMenu *favorites = Window->Menu(QStringLiteral("subFilesfavorites"));
    ASSERT_NE(favorites, nullptr);
    favorites->popup(Window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(favorites));
    QAction *add = Window->Action(QStringLiteral("acFilesfavoriteAdd"));
    ASSERT_TRUE(favorites->actions().contains(add) && add->isEnabled());
    bool polling = true;
    bool clickedWhilePolling = false;
    QTimer::singleShot(0, favorites, [&] {
        clickedWhilePolling = polling;
        QTest::mouseClick(favorites, Qt::LeftButton, {}, favorites->actionGeometry(add).center());
    });
    RealMap->PollPage();
    polling = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return clickedWhilePolling; }, 5000)) << "the poll did not wait";
    const QStringList stored = Services->Settings()->FolderFavorites;
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                            [&](const QString &folder) { return QDir(folder) == QDir(Photos() + "/work/menu8"); }))
        << stored.join(u' ').toStdString();
}

// Journey 2: GPS sync with "Use Time Zone" Europe/Madrid on photos taken in
// local time agrees with ExifTool's own geotagging for that offset, in
// winter (+1) and in summer (+2).
TEST_F(Journey, SyncWithAZoneAgreesWithExifToolInWinterAndSummer)
{
    // The computer's clock runs in UTC; the photos hold Madrid's local times.
    const testsupport::ScopedTimeZone utc("UTC");
    QByteArray gpx = Gpx("Winter", 40.40, -3.70, "2011-01-15T09:00");
    gpx.replace("</trk></gpx>", "</trk>");
    gpx += Gpx("Summer", 41.40, -3.60, "2011-07-15T08:00").mid(gpx.indexOf("<trk>"));
    testsupport::writeFile(Dir.filePath("walk.gpx"), gpx);
    // Local times: 10:10 in January is 09:10 UTC, 10:20 in July 08:20 UTC.
    Photo("winter.jpg", "2011:01:15 10:10:00");
    Photo("summer.jpg", "2011:07:15 10:20:00");
    QDir().mkpath(Dir.filePath("copies"));
    for (const char *name : {"winter.jpg", "summer.jpg"})
        ASSERT_TRUE(QFile::copy(QDir(Photos()).filePath(name), Dir.filePath(QStringLiteral("copies/") + name)));
    WriteConfig();
    Start();
    Files->SelectAllOrInvertFiles(false);
    ASSERT_EQ(Files->SelectedData().size(), 2u);

    QStringList zones;
    QString chosen;
    int shown = 0;
    Boxes.Answer(mrNo); // should nothing be found, no second try
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (++shown > 2)
            return 2;
        if (auto *options = qobject_cast<TfrmSyncGps *>(&dialog)) {
            options->rbtnSyncWithFile->setChecked(true);
            options->edSyncFile->setText(Dir.filePath("walk.gpx"));
            options->rbtnInterpolate->setChecked(true);
            options->edMaxTimeDifference->setValue(120);
            options->SetTimeAdjustMode(1);
            options->cbtnTATZDSTTimeZoneUseWebservice->setChecked(false);
            for (int i = 0; i < options->coTATZDSTTimeZone->count(); ++i)
                zones << options->coTATZDSTTimeZone->itemData(i).toString();
            options->SelectTimeZone(QStringLiteral("Europe/Madrid"));
            chosen = QString::fromUtf8(options->GetTimeZoneId());
            options->accept();
            return options->result();
        }
        return 6;
    };
    Window->UpdateActionStates();
    Window->Action("acSynchronizeGPS")->trigger();
    ASSERT_TRUE(zones.contains("Europe/Madrid")) << zones.size();
    EXPECT_EQ(chosen, "Europe/Madrid");
    EXPECT_EQ(shown, 2) << Boxes.Texts().join('|').toStdString();
    ASSERT_EQ(Window->TracksPane->SyncResults.GetAssignedCount(), 2);
    Window->Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));

    const QByteArray gpxPath = QFile::encodeName(Dir.filePath("walk.gpx"));
    for (const auto &[name, offset] : {std::pair{"winter.jpg", "+01:00"}, std::pair{"summer.jpg", "+02:00"}})
        ASSERT_TRUE(platform::runProcess("exiftool", {"-q", "-overwrite_original", "-geotag", gpxPath,
                                                      "-geotime<${DateTimeOriginal}" + QByteArray(offset),
                                                      QFile::encodeName(Dir.filePath(QStringLiteral("copies/") + name))})
                        .started);
    const auto ours = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude"});
    const auto theirs = ReadBack(Dir.filePath("copies"), {"GPSLatitude", "GPSLongitude"});
    for (const char *name : {"winter.jpg", "summer.jpg"}) {
        SCOPED_TRACE(name);
        const QJsonObject mine = ours.at(name), other = theirs.at(name);
        ASSERT_TRUE(other.contains("GPSLatitude"));
        ASSERT_TRUE(mine.contains("GPSLatitude"));
        EXPECT_NEAR(mine.value("GPSLatitude").toDouble(), other.value("GPSLatitude").toDouble(), 2e-6);
        EXPECT_NEAR(mine.value("GPSLongitude").toDouble(), other.value("GPSLongitude").toDouble(), 2e-6);
    }
}

// Journey 3: a place look-up asks the site for the GeoNames address, probes
// it, falls back to the built-in one, and the name lands in the file; the
// next start answers the same position from the location cache; every
// request goes through the configured proxy.
TEST_F(Journey, PlaceLookUpThroughTheProxyIsCachedForTheNextStart)
{
    Photo("one.jpg");
    Photo("two.jpg");
    // The address the site names does not answer; the built-in one (the
    // fake) does.
    Site.On("geonames_url", "http://127.0.0.1:1/");
    GeoNames.On("gtopo30", "512");
    GeoNames.On("findNearbyPlaceName", geonamestest::NearbyPlaceReply("Zollikon", "CH", "Switzerland"));
    GeoNames.On("findNearbyPostalCodes", geonamestest::PostalCodesReply({{"CH", "Zürich", "Zurich", "Meilen", "0.9"}}));
    const QByteArray config = "[Files]\r\nAutoAddLocationInfo=1\r\nAutoAddLocationInfoAskForOverwrite=0\r\n"
                              "AutoAddLocationInfoShowSelection=0\r\n[Internet]\r\nProxyServer=127.0.0.1\r\nProxyPort=" +
                              QByteArray::number(Site.Port()) + "\r\n";
    WriteConfig(config);
    Start();
    LoadFakePage();
    Files->SelectFilesByPath({QDir(Photos()).filePath("one.jpg")});
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,47.3,8.6"));
    Map->PollPage();
    ASSERT_EQ(Window->Edits->ChangedCount(), 1);
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));

    EXPECT_EQ(Site.CountOf("geonames_url"), 1);
    EXPECT_EQ(GeoNames.CountOf("gtopo30"), 1); // the probe of the fallback
    EXPECT_EQ(GeoNames.CountOf("findNearbyPlaceName"), 1);
    // The proxy saw every request, the look-ups' too.
    int proxiedLookUps = 0;
    for (const testsupport::TRecordedRequest &request : Site.Recorded()) {
        EXPECT_TRUE(request.Proxied) << request.Target;
        proxiedLookUps += request.Path == "/findNearbyPlaceName" ? 1 : 0;
    }
    EXPECT_EQ(proxiedLookUps, 1);
    const auto saved = ReadBack(Photos(), {"City", "Country"});
    EXPECT_EQ(saved.at("one.jpg").value("City").toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(saved.at("one.jpg").value("Country").toString(), QStringLiteral("Switzerland"));
    Stop();

    // A new run: nothing of this one stays in memory.
    GCoordinateInfoItems->Clear();
    GGeoNamesSettings->ResetServerCheck();
    Start();
    LoadFakePage();
    Files->SelectFilesByPath({QDir(Photos()).filePath("two.jpg")});
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,47.3,8.6"));
    Map->PollPage();
    ASSERT_EQ(Window->Edits->ChangedCount(), 1);
    EXPECT_EQ(GeoNames.CountOf("findNearbyPlaceName"), 1);
    EXPECT_EQ(Window->Edits->AllImages().size(), 2u);
    const std::vector<TimageData *> selected = Files->SelectedData();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetItemText(fiCity, 0, false, false, 0, false, {}, 0), QStringLiteral("Zürich"));
}

// Journey 4: what the user set up comes back after a restart: the favourites
// box, the map search history, an unchanged track from the track cache, and
// a GPSBabel track file listed and read.
TEST_F(Journey, ARestartKeepsFavouritesSearchesTracksAndGpsBabelFiles)
{
    const QString gpx = Dir.filePath("tracks/walk.gpx");
    testsupport::writeFile(gpx, Gpx("Walk", 46.5, 7.5, "2010-05-01T09:00"));
    const QString trl = Dir.filePath("tracks/holux.trl");
    ASSERT_TRUE(platform::runProcess("gpsbabel", {"-i", "gpx", "-f", QFile::encodeName(gpx), "-o", "gnav_trl", "-F",
                                                  QFile::encodeName(trl)})
                    .started);
    ASSERT_TRUE(QFileInfo(trl).size() > 0);
    WriteConfig("[GpsBabel]\r\nPath=/usr/bin/gpsbabel\r\n");
    Start();
    Services->Settings()->LocationFavorites->AddPosition("Bern", 46.948, 7.447);
    Window->MapPane->FillFavoritesCombo();
    Window->MapPane->edMapSearch->insertItem(0, "Interlaken");
    Window->TracksPane->OpenTrackFiles({gpx});
    ASSERT_EQ(Window->TracksPane->Tracks().GetCount(), 1);
    Stop();

    // The track file gets other bytes of the same size and time: only the
    // cache can still give its track.
    const QDateTime modified = QFileInfo(gpx).lastModified();
    QByteArray bytes = testsupport::readFile(gpx);
    bytes.fill(' ');
    testsupport::writeFile(gpx, bytes);
    {
        QFile file(gpx);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    Start();
    ASSERT_EQ(Window->MapPane->coMapFavorites->count(), 1);
    EXPECT_EQ(Window->MapPane->coMapFavorites->itemText(0), "Bern");
    ASSERT_GE(Window->MapPane->edMapSearch->count(), 1);
    EXPECT_EQ(Window->MapPane->edMapSearch->itemText(0), "Interlaken");
    Window->TracksPane->OpenTrackFiles({gpx});
    ASSERT_EQ(Window->TracksPane->Tracks().GetCount(), 1);
    EXPECT_EQ(Window->TracksPane->Tracks().GetTrack(0)->Points.size(), 30u);

    EXPECT_TRUE(GetTrackFileFilter().contains("*.trl")) << GetTrackFileFilter().toStdString();
    Window->TracksPane->OpenTrackFiles({trl});
    ASSERT_EQ(Window->TracksPane->Tracks().GetCount(), 2);
    EXPECT_GE(Window->TracksPane->Tracks().GetTrack(1)->Points.size(), 2u);
}

// Journey 5: Select All (Ctrl+A, the menu) takes the file items of the list
// in both views and the nodes of the tracks tree while it has the focus;
// Invert Selection turns the file items over.
TEST_F(Journey, SelectAllAndInvertSelection)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        Photo(name);
    QDir().mkpath(QDir(Photos()).filePath("sub"));
    testsupport::writeFile(QDir(Photos()).filePath("walk.gpx"), Gpx("Walk", 46.5, 7.5, "2010-05-01T09:00"));
    testsupport::writeFile(QDir(Photos()).filePath("run.gpx"), Gpx("Run", 46.6, 7.6, "2010-05-02T09:00"));
    WriteConfig();
    Start();
    const QList<int> files = {Row("a.jpg"), Row("b.jpg"), Row("c.jpg")};
    ASSERT_FALSE(files.contains(-1));
    const int folder = Files->Model()->RowOfPath(QDir(Photos()).filePath("sub"));
    QList<int> sortedFiles = files;
    std::sort(sortedFiles.begin(), sortedFiles.end());
    QApplication::setActiveWindow(Window.get());
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Files->SetViewMode(mode);
        QAbstractItemView *view = mode == 0 ? static_cast<QAbstractItemView *>(Files->ReportView)
                                            : static_cast<QAbstractItemView *>(Files->ThumbnailView);
        view->setFocus();
        Files->Selection()->clearSelection();
        if (folder >= 0)
            Files->Selection()->select(Files->Model()->index(folder, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(SelectedRows(*Files), sortedFiles);

        // Invert from the Images menu: a alone becomes b and c.
        Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
        QAction *invert = Window->Action("acFilesOrTracksInvertSelection");
        ASSERT_TRUE(Window->Menu("mnuImages")->actions().contains(invert));
        invert->trigger();
        QList<int> expected = {Row("b.jpg"), Row("c.jpg")};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SelectedRows(*Files), expected);
        EXPECT_TRUE(Files->Selection()->isRowSelected(Files->Selection()->currentIndex().row(), {}));
    }

    // The tracks tree with the focus takes Ctrl+A itself.
    Window->Pane("aqdockTracks")->show();
    Window->TracksPane->OpenTrackFiles({QDir(Photos()).filePath("walk.gpx"), QDir(Photos()).filePath("run.gpx")});
    QTreeView *tree = Window->TracksPane->TracksTree();
    const int nodes = tree->model()->rowCount();
    ASSERT_GE(nodes, 2);
    tree->clearSelection();
    tree->setFocus();
    const QList<int> filesBefore = SelectedRows(*Files);
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), nodes);
    EXPECT_EQ(SelectedRows(*Files), filesBefore);
}

// The filters of the settings are the ones the list applies, from the start,
// and the filter switch the user turns off stays off after a restart.
TEST_F(Journey, TheFiltersOfTheSettingsApplyToTheList)
{
    Photo("a.jpg");
    ASSERT_TRUE(QFile::copy(QDir(Photos()).filePath("a.jpg"), QDir(Photos()).filePath("b.tif")));
    WriteConfig({}, "StartupFilter=1\r\nFiltersEnabled=1\r\nFilterFileTypeCondition=FILE_TYPE = Tiff\r\n");
    Start();
    ASSERT_GE(Row("a.jpg"), 0);
    EXPECT_FALSE(Files->Model()->IsRowVisible(Row("a.jpg")));
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("b.tif")));
    QAction *filter = Window->Action("acFilesFilterEnabled");
    EXPECT_TRUE(filter->isChecked());

    filter->trigger();
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("a.jpg")));
    Stop();
    Start();
    EXPECT_FALSE(Window->Action("acFilesFilterEnabled")->isChecked());
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("a.jpg")));
    // The file-type filter itself is kept for the next time it is switched on.
    Window->Action("acFilesFilterEnabled")->trigger();
    EXPECT_FALSE(Files->Model()->IsRowVisible(Row("a.jpg")));
}

// The files toolbar holds the window's commands in their named groups, in
// the order and with the buttons the user chose; a hidden button leaves its
// command alone, and the search button drops down its menu.
TEST_F(Journey, TheFilesToolbarFollowsTheStoredGroups)
{
    WriteConfig("[Toolbar.Files.Groups]\r\n1=Save\r\n2=View\r\n"
                "[Toolbar.Files.Controls.Edit]\r\n1=btnTBFilesUndo,1\r\n2=btnTBFilesEditData,0\r\n");
    Start();
    QToolBar *toolbar = Window->FilesToolbar();
    QStringList shown;
    for (QAction *item : toolbar->actions())
        if (item->isVisible())
            shown << (item->isSeparator() ? QStringLiteral("|") : item->objectName());
    EXPECT_EQ(shown.mid(0, 6), (QStringList{"|", "btnTBSaveChanges", "|", "subTBFilesViewMode", "subTBFilesSortColumn",
                                            "|"}));
    EXPECT_TRUE(shown.contains("btnTBFilesUndo"));
    EXPECT_FALSE(shown.contains("btnTBFilesEditData"));
    EXPECT_LT(shown.indexOf("btnTBFilesUndo"), shown.indexOf("btnTBFilesRedo"));
    EXPECT_TRUE(Window->Action("acFilesEditLocation")->isVisible());
    TToolbarGroups &groups = *GSettings->ToolbarGroups;
    QStringList names;
    for (int i = 0; i < groups.GetCount(); ++i)
        names << groups.GetGroup(i)->Name;
    EXPECT_EQ(names, (QStringList{"View", "Refresh", "Search", "Tools", "Edit", "Save", "Export"}));

    QAction *search = toolbar->findChild<QAction *>("subTBFilesSearch");
    ASSERT_NE(search, nullptr);
    auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(search));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->menu() != nullptr; }, 5000));
    EXPECT_EQ(button->menu()->objectName(), "subTBFilesSearch");
    QSignalSpy viewMode(Window->Action("acFilesViewMode"), &QAction::triggered);
    toolbar->findChild<QAction *>("subTBFilesViewMode")->trigger();
    EXPECT_EQ(viewMode.count(), 1);
}

// Journey 6: a position given on the map to two photos is undone and done
// again; saved, ExifTool reads it back from both files.
TEST_F(Journey, UndoAndRedoOfAPositionAndTheFilesReadBack)
{
    Photo("a.jpg");
    Photo("b.jpg");
    WriteConfig();
    Start();
    LoadFakePage();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg"), QDir(Photos()).filePath("b.jpg")});
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
    Map->PollPage();
    TEditCommands &edits = *Window->Edits;
    ASSERT_EQ(edits.ChangedCount(), 2);
    Window->Action("acFilesUndo")->trigger();
    EXPECT_EQ(edits.ChangedCount(), 0);
    for (TimageData *image : Files->SelectedData())
        EXPECT_FALSE(image->HasCoordinates(0)) << image->GetFileName().toStdString();
    Window->Action("acFilesRedo")->trigger();
    ASSERT_EQ(edits.ChangedCount(), 2);
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    Window->Action("acSaveChanges")->trigger();
    EXPECT_EQ(edits.ChangedCount(), 0);
    const auto saved = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude"});
    for (const char *name : {"a.jpg", "b.jpg"}) {
        EXPECT_NEAR(saved.at(name).value("GPSLatitude").toDouble(), 46.25, 1e-6) << name;
        EXPECT_NEAR(saved.at(name).value("GPSLongitude").toDouble(), 7.75, 1e-6) << name;
    }
}

// The program started on its photos' folder reads them while the window is
// built: the list shows what the files hold, and a position given to them is
// saved beside what they held.
TEST_F(Journey, PhotosReadWhileTheWindowIsBuiltAreEditedAndSaved)
{
    Photo("a.jpg");
    Photo("b.jpg");
    Tags("b.jpg", {"-XMP-photoshop:City=Lyon", "-IPTC:Keywords=harbour"});
    WriteConfig();
    // As at the program's start, no record was read before.
    GImageDataReads.Reset();
    Start(false, true);
    LoadFakePage();
    // The list took the read ahead: none is left to take. The read
    // statistics count those reads as the folder's (and b.jpg's second
    // read, once its 8-bit IPTC texts could be decoded).
    EXPECT_TRUE(TakeStartFolderItems(QDir::cleanPath(Photos()) + u'/').IsEmpty());
    const QString statistics = Window->Edits->StatisticsText();
    const QRegularExpressionMatch reads =
        QRegularExpression(QStringLiteral("Calls to image data read function: (\\d+)\r\n")).match(statistics);
    ASSERT_TRUE(reads.hasMatch()) << statistics.toStdString();
    EXPECT_GE(reads.captured(1).toInt(), 2) << statistics.toStdString();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg"), QDir(Photos()).filePath("b.jpg")});
    const std::vector<TimageData *> selected = Files->SelectedData();
    ASSERT_EQ(selected.size(), 2u);
    for (TimageData *image : selected) {
        ASSERT_TRUE(image->IsRead());
        EXPECT_EQ(image->GetItemText(fiCity, 0, false, false, 0, false, {}, 0),
                  QFileInfo(image->GetFileName()).fileName() == "b.jpg" ? QStringLiteral("Lyon") : QStringLiteral("-"))
            << image->GetFileName().toStdString();
    }
    Page.Set(QStringLiteral("command"), QStringLiteral("MAP_POS_ASSIGN,46.25,7.75"));
    Map->PollPage();
    ASSERT_EQ(Window->Edits->ChangedCount(), 2);
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    Window->Action("acSaveChanges")->trigger();
    EXPECT_EQ(Window->Edits->ChangedCount(), 0);
    const auto saved = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude", "City", "Keywords"});
    for (const char *name : {"a.jpg", "b.jpg"}) {
        EXPECT_NEAR(saved.at(name).value("GPSLatitude").toDouble(), 46.25, 1e-6) << name;
        EXPECT_NEAR(saved.at(name).value("GPSLongitude").toDouble(), 7.75, 1e-6) << name;
    }
    EXPECT_EQ(saved.at("b.jpg").value("City").toString(), "Lyon");
    EXPECT_EQ(saved.at("b.jpg").value("Keywords").toString(), "harbour");
}

// Journey 7: the camera's clock ran 1:30 behind; Ctrl+G with that offset
// puts each photo on the track point of its true time, and the files say so.
TEST_F(Journey, GeotagFromAGpxWithTheCameraClockOffset)
{
    const testsupport::ScopedTimeZone utc("UTC");
    testsupport::writeFile(Dir.filePath("tracks/walk.gpx"), Gpx("Walk", 46.5, 7.5, "2010-05-01T09:00"));
    // 09:03:30 and 09:10:30 by the camera are 09:05 and 09:12: points 5 and 12.
    Photo("early.jpg", "2010:05:01 09:03:30");
    Photo("late.jpg", "2010:05:01 09:10:30");
    WriteConfig();
    Start();
    SyncAllFrom(Dir.filePath("tracks/walk.gpx"));
    ASSERT_EQ(Window->TracksPane->SyncResults.GetAssignedCount(), 2);
    Window->Edits->TimeZoneSelection = [](const std::vector<TimageData *> &) {
        return TTimeZoneAnswer{1, [](double) { return 0.0; }};
    };
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    ASSERT_TRUE(Window->Edits->SaveChanges(false));
    const auto saved = ReadBack(Photos(), {"GPSLatitude", "GPSLongitude"});
    for (const auto &[name, point] : {std::pair{"early.jpg", 5}, std::pair{"late.jpg", 12}}) {
        EXPECT_NEAR(saved.at(name).value("GPSLatitude").toDouble(), 46.5 + 0.0007 * point, 1e-6) << name;
        EXPECT_NEAR(saved.at(name).value("GPSLongitude").toDouble(), 7.5 + 0.0011 * point, 1e-6) << name;
    }
}

// Journey 8: a custom filter with a condition shows only the photos that
// meet it; switched off, all of them again.
TEST_F(Journey, FilterByAConditionShowsOnlyWhatMeetsIt)
{
    Photo("a.jpg");
    Photo("b.jpg");
    Photo("c.jpg");
    Tags("a.jpg", {"-XMP:Rating=5"});
    Tags("b.jpg", {"-XMP:Rating=2"});
    WriteConfig();
    Start();
    ASSERT_TRUE(Files->ReadAllFilesData());
    int searches = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (!dynamic_cast<TfrmSearch *>(&dialog))
            return int(QDialog::Rejected);
        ++searches;
        Services->Settings()->ImageSearch.GetCurrent().SetAsText("Rating >= 4");
        return int(QDialog::Accepted);
    };
    Window->Action("acFilesFilterCustomEdit")->trigger();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(VisibleFiles(*Files), QStringList{"a.jpg"});
    Window->Action("acFilesFilterEnabled")->trigger();
    EXPECT_EQ(VisibleFiles(*Files), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

// Journey 9: two photos renamed by a template of their city; the list and
// ExifTool find them under the new names.
TEST_F(Journey, RenameByATemplateOfTheCity)
{
    Photo("a.jpg");
    Photo("b.jpg");
    Tags("a.jpg", {"-XMP:City=Bern"});
    Tags("b.jpg", {"-XMP:City=Thun"});
    WriteConfig();
    Start();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg"), QDir(Photos()).filePath("b.jpg")});
    TfrmLodestampMain::DialogRunner = [](QDialog &dialog) {
        if (auto *editor = qobject_cast<TfrmEditImageDataTextTemplate *>(&dialog))
            editor->SetTemplateText(QStringLiteral("{City}"));
        return 1;
    };
    Window->Action("acFilesRename")->trigger();
    EXPECT_EQ(VisibleFiles(*Files), (QStringList{"Bern.jpg", "Thun.jpg"}));
    const auto renamed = ReadBack(Photos(), {"City"});
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed.at("Bern.jpg").value("City").toString(), "Bern");
    EXPECT_EQ(renamed.at("Thun.jpg").value("City").toString(), "Thun");
}

// Journey 10: three geotagged photos and a visible track exported as a KMZ:
// the archive's document has one placemark per photo at its position, the
// thumbnails lie under "images/", and the track is a line.
TEST_F(Journey, KmzExportHoldsEveryPhotoItsThumbnailAndTheTrack)
{
    struct TPlaced {
        const char *Name;
        double Latitude, Longitude;
    };
    const TPlaced placed[] = {{"a.jpg", 46.5, 7.5}, {"b.jpg", 46.75, 7.25}, {"c.jpg", -33.875, 151.25}};
    QStringList paths;
    for (const TPlaced &photo : placed) {
        Photo(photo.Name);
        Tags(photo.Name, {"-GPSLatitude=" + QByteArray::number(photo.Latitude),
                          "-GPSLongitude=" + QByteArray::number(photo.Longitude),
                          photo.Latitude < 0 ? "-GPSLatitudeRef=S" : "-GPSLatitudeRef=N", "-GPSLongitudeRef=E"});
        paths << QDir(Photos()).filePath(photo.Name);
    }
    const QString track = Dir.filePath("tracks/walk.gpx");
    testsupport::writeFile(track, Gpx("Walk", 46.5, 7.5, "2010-05-01T09:00", 12));
    WriteConfig("[ExportGoogleEarth]\r\nIncludeTracks=1\r\nTrackColorFromMap=1\r\n");
    Start();
    LoadFakePage();
    Window->TracksPane->OpenTrackFiles({track});
    ASSERT_EQ(Window->TracksPane->Tracks().GetVisibleCount(), 1);
    Files->SelectFilesByPath(paths);
    const QString kmz = Dir.filePath("out/trip.kmz");
    QDir().mkpath(Dir.filePath("out"));
    TfrmLodestampMain::DialogRunner = exporttest::ExportTo(kmz);
    // The action waits for the records of the positions to be read.
    QTRY_VERIFY_WITH_TIMEOUT(Window->Action("acFilesExportGoogleEarth")->isEnabled(), 60000);
    Window->Action("acFilesExportGoogleEarth")->trigger();
    ASSERT_TRUE(Window->Busy.Working);
    QTRY_VERIFY_WITH_TIMEOUT(!Window->Busy.Working, 60000);
    EXPECT_EQ(Boxes.Texts(), QStringList{GetUiText(397)});

    const std::map<QString, QByteArray> archive = testsupport::readZip(kmz);
    ASSERT_TRUE(archive.count("temp.kml"));
    const QByteArray &kml = archive.at("temp.kml");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(kml.constData(), size_t(kml.size())));
    QStringList points, lines;
    for (const pugi::xpath_node &node : document.select_nodes("//Placemark/Point/coordinates"))
        points << QString::fromUtf8(node.node().child_value()).trimmed();
    for (const pugi::xpath_node &node : document.select_nodes("//Placemark/LineString/coordinates"))
        lines << QString::fromUtf8(node.node().child_value()).trimmed();
    QStringList expected;
    for (const TPlaced &photo : placed)
        expected << QString::asprintf("%.8f,%.8f", photo.Longitude, photo.Latitude);
    points.sort();
    expected.sort();
    EXPECT_EQ(points, expected) << kml.toStdString();
    int thumbnails = 0;
    for (const auto &[name, bytes] : archive)
        thumbnails += name.startsWith("images/") && !QImage::fromData(bytes).isNull() ? 1 : 0;
    EXPECT_EQ(thumbnails, 3);
    ASSERT_EQ(lines.size(), 1);
    const QStringList linePoints = lines[0].split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linePoints.size(), 12);
    EXPECT_EQ(linePoints.first().trimmed(), QStringLiteral("7.50000000,46.50000000"));
}
