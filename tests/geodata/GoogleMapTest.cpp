// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMapPage.h"
#include "TestSupport.h"

#include "foundation/GeoCoordinate.h"
#include "geodata/GpsTracks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using maptest::FakeMapPage;

namespace {

// The bridge on a fake page, with every event written into a log.
class GoogleMapTest : public ::testing::Test {
protected:
    // Each handler writes its event's name and arguments into Log as one line, so a test can
    // compare a whole tick, order included, with a list of strings. Tests that need another
    // reaction replace a single handler afterwards.
    GoogleMapTest()
    {
        testsupport::writeFile(Dir.filePath(QStringLiteral("map/lodestamp_map.html")), "<html></html>");
        Map.SetProgramFolder(Dir.path());
        Map.SetErrorPageFolder(Dir.path());
        // These factories keep only the pointer to the name. That holds because the names passed
        // in are string literals, which live as long as the program.
        const auto notify = [this](const char *name) { return [this, name](TGoogleMap &) { Log << name; }; };
        const auto idPosition = [this](const char *name) {
            return [this, name](int id, double lat, double lng) {
                // The plain %1 style of marker writes numbers with '.' whatever the default locale
                // is, and in short form, so 47.5 is logged as "47.5" and the "no position" value
                // as "1000".
                Log << QStringLiteral("%1 %2 %3,%4").arg(QLatin1String(name)).arg(id).arg(lat).arg(lng);
            };
        };
        const auto position = [this](const char *name) {
            return [this, name](double lat, double lng) {
                Log << QStringLiteral("%1 %2,%3").arg(QLatin1String(name)).arg(lat).arg(lng);
            };
        };
        const auto waypoint = [this](const char *name) {
            return [this, name](const QString &id, int value) {
                Log << QStringLiteral("%1 %2 %3").arg(QLatin1String(name), id).arg(value);
            };
        };
        const auto idValue = [this](const char *name) {
            return [this, name](int id, int value) {
                Log << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(id).arg(value);
            };
        };
        // The same event is raised at more than one stage of a load. The text records whether the
        // page counted as ok at that moment, which tells the first "Loaded" from the later "Loaded
        // ok".
        Map.OnMapLoaded = [this](TGoogleMap &map) { Log << (map.IsPageOk() ? "Loaded ok" : "Loaded"); };
        Map.OnMapDragMarkerMoved = notify("DragMarkerMoved");
        Map.OnMapAssignWaypoint = waypoint("AssignWaypoint");
        Map.OnMapWaypointClicked = waypoint("WaypointClicked");
        Map.OnMapWaypointToFavorite = waypoint("WaypointToFavorite");
        Map.OnMapAssignFavorite = idPosition("AssignFavorite");
        Map.OnMapAssignFavoriteToNearbyImages = idPosition("AssignFavoriteNearby");
        Map.OnMapZoomFavorite = idPosition("ZoomFavorite");
        Map.OnMapEditFavorite = idPosition("EditFavorite");
        Map.OnMapFavoriteClicked = idPosition("FavoriteClicked");
        Map.OnMapRightClicked = position("RightClicked");
        Map.OnMapFavoriteHintClosed = idPosition("FavoriteHintClosed");
        Map.OnMapAssignPosition = position("AssignPosition");
        Map.OnMapZoomChanged = notify("ZoomChanged");
        Map.OnMapTypeChanged = notify("TypeChanged");
        Map.OnMapMouseOver = notify("MouseOver");
        Map.OnMapMouseOut = notify("MouseOut");
        Map.OnMapImageMarkerMoved = idPosition("ImageMarkerMoved");
        Map.OnMapMarkerRightClicked = idValue("MarkerRightClicked");
        Map.OnMapViewPointMarkerMoved = idPosition("ViewPointMarkerMoved");
        Map.OnMapSelectNearbyImages = idValue("SelectNearby");
        // The handler receives the radius first, while the page's command names it last:
        // "SELECT_NEARBY_IMAGES_BY_COORD,1.5,2.5,100" is logged as "SelectNearbyByCoord 100
        // 1.5,2.5".
        Map.OnMapSelectNearbyImagesByCoord = [this](int radius, double lat, double lng) {
            Log << QStringLiteral("SelectNearbyByCoord %1 %2,%3").arg(radius).arg(lat).arg(lng);
        };
        Map.OnMapCopyData = idValue("CopyData");
        Map.OnMapChanged = notify("Changed");
    }

    // Loads the page, lets it report "ok" with the drag marker where the map
    // started, and forgets what that logged.
    void MakeReady()
    {
        Map.LoadMap(QStringLiteral("map/lodestamp_map.html"));
        // The element must exist before the page completes, because a page that completes without
        // a "status" element is taken as an error and its poll timer stays off.
        Page.Set(QStringLiteral("status"), QStringLiteral("ok"));
        Page.Complete();
        // These are the coordinates Map was built with. A test that later sets only one of the two
        // therefore still has a valid other half.
        Page.Set(QStringLiteral("drag_mrk_lat"), QStringLiteral("47.5"));
        Page.Set(QStringLiteral("drag_mrk_lng"), QStringLiteral("8.25"));
        Page.Set(QStringLiteral("map_type"), QStringLiteral("1"));
        Map.PollPage();
        // A failed ASSERT leaves only this helper, which is why it returns void. The calling test
        // goes on and will fail at its own checks.
        ASSERT_TRUE(Map.IsPageOk());
        // Loading logs events and sends setMapDimension and showMap3. Dropping them lets tests
        // count Log and Page.Calls from zero, but Navigations and RoundTrips keep their totals, so
        // tests compare those with a value taken beforehand.
        Log.clear();
        Page.Calls.clear();
    }

    void SetBounds(double south, double west, double north, double east)
    {
        // QString::number ignores the locale, so the text has a '.' for the decimal sign, as in
        // "46.0000000000". The four elements together form the visible area that the geometry
        // functions read.
        Page.Set(QStringLiteral("bounds_south_lat"), QString::number(south, 'f', 10));
        Page.Set(QStringLiteral("bounds_west_lng"), QString::number(west, 'f', 10));
        Page.Set(QStringLiteral("bounds_north_lat"), QString::number(north, 'f', 10));
        Page.Set(QStringLiteral("bounds_east_lng"), QString::number(east, 'f', 10));
    }

    // The test framework builds a new fixture for each test, so every test starts with an empty
    // folder of its own, which is deleted together with the fixture.
    QTemporaryDir Dir;
    FakeMapPage Page;
    // Members are built in the order they are declared, so Page has to stand before Map, which
    // receives it here. The position, the zoom level 13, the type 1 and the label text turn up
    // again as arguments of showMap3 when the page completes.
    TGoogleMap Map{Page, 47.5, 8.25, 13, 1, QStringLiteral("Show Labels")};
    QStringList Log;
};

// Follows one load through its three stages: address requested, page complete but not ready, and
// page reporting "ok". Calls to the map are dropped in the first two stages and reach the page
// only in the third.
TEST_F(GoogleMapTest, LoadSequenceSetsUpThePageAndWaitsForOk)
{
    // Numbers in scripts keep '.' under a locale that writes ','.
    const QLocale saved;
    // Both the Qt default and the C library's locale are switched, since number formatting can
    // depend on either. If the system lacks the German C locale, setlocale changes nothing and
    // only the Qt half is exercised.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    // The part after '?' is not part of the file name. It must be left out when the file is looked
    // up and come back in the address with its percent encoding untouched.
    Map.LoadMap(QStringLiteral("map/lodestamp_map.html?tile0=http%3A%2F%2F127.0.0.1%2F"));
    ASSERT_EQ(Page.Navigations.size(), 1);
    EXPECT_TRUE(Page.Navigations[0].startsWith(QStringLiteral("file://")));
    EXPECT_TRUE(Page.Navigations[0].endsWith(QStringLiteral("/map/lodestamp_map.html?tile0=http%3A%2F%2F127.0.0.1%2F")))
        << Page.Navigations[0].toStdString();
    Map.SetCenter(1, 2); // not loaded: dropped
    EXPECT_FALSE(Map.IsPollTimerActive());

    // An element that exists but is empty means "not ready yet". This differs from a missing
    // element, which makes the load fail at once.
    Page.Set(QStringLiteral("status"), QString());
    // A completion reported for some other address is not that of the map page, so it must neither
    // raise an event nor start the set-up.
    Page.Complete(QStringLiteral("javascript:false;"));
    EXPECT_TRUE(Log.isEmpty());
    Page.Complete();
    // The size goes out before the map is shown. With a German comma, 47,5 would read as two
    // arguments and shift all that follow.
    EXPECT_EQ(Page.Calls, (QStringList{QStringLiteral("setMapDimension(800, 600)"),
                                       QStringLiteral("showMap3(2, 1, 47.5000000000, 8.2500000000, 13, \"Show Labels\")")}));
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Loaded"), QStringLiteral("DragMarkerMoved")}));
    EXPECT_TRUE(Map.IsPollTimerActive());

    Map.SetCenter(1, 2); // waiting for "ok": dropped
    Map.PollPage();      // "status" still empty: the tick ends at once
    // Both counts are unchanged, so the early tick raised nothing and the SetCenter before it sent
    // nothing.
    EXPECT_EQ(Page.Calls.size(), 2);
    EXPECT_EQ(Log.size(), 2);

    Log.clear();
    Page.Set(QStringLiteral("status"), QStringLiteral("ok"));
    Page.Set(QStringLiteral("drag_mrk_lat"), QStringLiteral("48"));
    Page.Set(QStringLiteral("drag_mrk_lng"), QStringLiteral("9.5"));
    Page.Set(QStringLiteral("zoom"), QStringLiteral("14"));
    // The tick that first sees "ok" also handles the other elements. Zoom 14 differs from the
    // starting 13 and the marker has moved from 47.5, so both changes are reported after "Loaded
    // ok".
    Map.PollPage();
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Loaded ok"), QStringLiteral("ZoomChanged"),
                                QStringLiteral("DragMarkerMoved")}));
    EXPECT_EQ(Map.GetMarkerLatitude(), 48);
    Map.SetCenter(1.25, -2.5);
    // The leading -1 is the first argument here but the last one in the script, after the four
    // corner values.
    Map.ZoomRectangle(-1, 1.5, 2.5, 3.5, 4.5);
    // The colour is sent as a plain decimal number: 0x00FF80 is 255 * 256 + 128 = 65408. The
    // radius gets two decimals, unlike the ten of coordinates.
    Map.AddFavoriteCircle(3, 0x00FF80, 47, 8, 25);
    // 1000 lies outside the range of any latitude or longitude and is used throughout as "no
    // value". It is passed on to the page as it stands.
    Map.AddMarker(5, true, 47, 8, 1000, 0, false, 1000, 1000, 1, false);
    // The first two calls belong to the load. That setCenter appears just once also shows that the
    // calls dropped earlier were not kept and sent later.
    EXPECT_EQ(Page.Calls.mid(2), (QStringList{
                                     QStringLiteral("setCenter(1.2500000000, -2.5000000000)"),
                                     QStringLiteral("zoomRectangle2(1.5000000000, 2.5000000000, 3.5000000000, 4.5000000000, -1)"),
                                     QStringLiteral("addFavoriteCircle2(3, 47.0000000000, 8.0000000000, 25.00, 65408)"),
                                     QStringLiteral("addMarker3(47.0000000000, 8.0000000000, 5, 1000.0000000000, "
                                                    "1000.0000000000, 1000.0000000000, 1000.0000000000)"),
                                 }));
    // Both locales belong to the whole process, so tests that run later would inherit the German
    // one. "C" is the locale a program starts with.
    QLocale::setDefault(saved);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(MapPageAddress, SettingsTravelInTheQueryAndReadBackUnchanged)
{
    // The position in the list becomes the number in the key, and an empty entry leaves a gap
    // instead of moving the later ones up. The first address holds '&', '=' and '#', which would
    // split or cut the query if they were not encoded. The seventh entry is filled, so its absence
    // below shows the limit of six, not the skipping of empty entries.
    const QStringList tiles{QStringLiteral("https://tiles.example/{z}/{x}/{y}.png?key=a&b=c#x"), QString(),
                            QStringLiteral("http://127.0.0.1:8080/sat/{z}/{x}/{y}.jpg"), QString(),
                            QStringLiteral("http://127.0.0.1:8080/osm/{z}/{x}/{y}.png"), QString(),
                            QStringLiteral("http://127.0.0.1:8080/seventh/{z}/{x}/{y}.png")};
    const QStringList names{QStringLiteral("Street & \"Map\""), QStringLiteral("Satellite Imagery")};
    const QString geonames = QStringLiteral("http://127.0.0.1:9/searchJSON?username=demo user");
    const QString address = MakeMapPageAddress(QStringLiteral("map/lodestamp_map.html"), tiles, QString(), geonames,
                                               names);
    ASSERT_TRUE(address.startsWith(QStringLiteral("map/lodestamp_map.html?tile0=")));
    // The query is taken in its encoded form and split before anything is decoded. Decoding first
    // would turn the '&' inside tile0 into a separator and break the value apart.
    const QUrlQuery query(QUrl(address).query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("tile0"), QUrl::FullyDecoded), tiles[0]);
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("tile1")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("tile2"), QUrl::FullyDecoded), tiles[2]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("tile4"), QUrl::FullyDecoded), tiles[4]);
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("tile5")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("tile6"))) << "the page knows six types";
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name0"), QUrl::FullyDecoded), names[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name1"), QUrl::FullyDecoded), names[1]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("geonames"), QUrl::FullyDecoded), geonames);
    // With no settings there is no query either, not even a trailing '?'.
    EXPECT_EQ(MakeMapPageAddress(QStringLiteral("map/lodestamp_map.html"), {}, {}, {}),
              QStringLiteral("map/lodestamp_map.html"));
}

TEST_F(GoogleMapTest, ErrorPageIsWrittenOncePerRunWithThePageSettingAsText)
{
    // The name serves two checks: no such file exists, so it is used as an address, and its markup
    // has to show up as text on the error page.
    Map.LoadMap(QStringLiteral("<b>gmap21.html</b>"));
    EXPECT_EQ(Page.Navigations.last(), QStringLiteral("<b>gmap21.html</b>")); // no such file: an address
    Page.Complete(); // no "status" element
    EXPECT_TRUE(Map.IsPageError());
    EXPECT_FALSE(Map.IsPollTimerActive());
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Loaded")}));
    // The map was built with latitude 47.5, but a page that failed to load has no marker, so the
    // getter answers with the "no position" value.
    EXPECT_EQ(Map.GetMarkerLatitude(), 1000);
    const QString path = Dir.filePath(QStringLiteral("MapError.html"));
    EXPECT_EQ(Map.GetErrorPagePath(), path);
    // Besides writing the file, the failed load sends the browser to it.
    EXPECT_TRUE(Page.Navigations.last().endsWith(QStringLiteral("/MapError.html")));
    const QByteArray html = testsupport::readFile(path);
    EXPECT_TRUE(html.contains("<strong>&lt;b&gt;gmap21.html&lt;/b&gt;</strong>")) << html.constData();
    EXPECT_TRUE(html.contains("The Map can't be found at:"));
    EXPECT_TRUE(html.contains("\r\n"));
    // On an error page there is no map to run scripts in, so the call reports failure.
    EXPECT_FALSE(Map.ExecScript(QStringLiteral("x()"), false));

    // The error page's own completion is not the map's; a later failure keeps the first page.
    Page.Complete();
    EXPECT_EQ(Log.size(), 1);
    // The second failure takes the other route: the "status" element exists, so the page
    // completes, and it is the next tick that finds the error.
    Map.LoadMap(QStringLiteral("other.html"));
    Page.Set(QStringLiteral("status"), QStringLiteral("error"));
    Page.Complete();
    Map.PollPage();
    EXPECT_TRUE(Map.IsPageError());
    EXPECT_TRUE(Map.IsPollTimerActive()) << "an error found by the poll leaves the timer running";
    // The second failure concerns other.html, so writing the page again would change its text.
    // Equal bytes show that the file of the first failure was kept.
    EXPECT_EQ(testsupport::readFile(path), html);
    Map.PollPage();
    // The first page accounts for one of the three and the second page for the other two, although
    // it is polled twice: the error is not reported again on each tick. The count takes whole
    // entries, so "Loaded ok" would not be included.
    EXPECT_EQ(Log.count(QStringLiteral("Loaded")), 3);
}

TEST_F(GoogleMapTest, PageVersionCheck)
{
    // The version is compared as a number: as text, "10" would sort before "4" and fail. "4.0.1"
    // is no plain number, yet it passes. A null entry stands for a page without the element.
    const struct {
        const char *Version;
        bool Passes;
    } cases[] = {{"3.9", false}, {"", false}, {nullptr, false}, {"4", true}, {"10", true}, {"4.0.1", true}};
    MakeReady();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Version ? c.Version : "(no element)");
        // The page is loaded once for the whole table, so the element left by the previous case
        // has to be removed, not merely skipped.
        if (c.Version)
            Page.Set(QStringLiteral("version"), QString::fromLatin1(c.Version));
        else
            Page.Elements.remove(QStringLiteral("version"));
        QString message;
        EXPECT_EQ(Map.CheckPageVersion(message), c.Passes);
        EXPECT_EQ(message.isEmpty(), c.Passes);
        // A missing element and an empty one give the same message, with nothing after the last
        // blank, since fromLatin1 turns a null pointer into an empty text.
        if (!c.Passes)
            EXPECT_EQ(message, QStringLiteral("Wrong Map File Version %1").arg(QString::fromLatin1(c.Version)));
    }
}

TEST_F(GoogleMapTest, FailedScriptsAreListedAndTheListEmptiesOnLoad)
{
    MakeReady();
    // The key is the name of the function without arguments, and the value is the error the fake
    // page answers with when it is called.
    Page.Failing[QStringLiteral("zoomAllMarkers")] = QStringLiteral("TypeError: no markers");
    EXPECT_FALSE(Map.ExecScript(QStringLiteral("zoomAllMarkers()"), true));
    EXPECT_TRUE(Map.ExecScript(QStringLiteral("showInfo()"), true));
    // An entry is the error text, a colon and the whole script. The showInfo call that succeeded
    // adds none.
    EXPECT_EQ(Map.GetScriptErrors(), (QList<QByteArray>{"TypeError: no markers: zoomAllMarkers()"}));
    // The list is emptied by LoadMap itself. The new page has not completed yet when it is
    // checked.
    Map.LoadMap(QStringLiteral("map/lodestamp_map.html"));
    EXPECT_TRUE(Map.GetScriptErrors().isEmpty());
}

// One row of the table below: the element texts put on the page before a tick, the log lines that
// tick must produce and the scripts it must send, each list compared in full and in order.
struct TickCase {
    const char *Name;
    // Pairs of element id and text. They are set on top of what MakeReady leaves behind, so a row
    // that says nothing about the drag marker has it at 47.5, 8.25.
    std::vector<std::pair<const char *, const char *>> Elements;
    QStringList Events;
    QStringList Calls;
};

TEST_F(GoogleMapTest, OneTickTurnsElementsIntoEvents)
{
    // Command words may be in either case, and empty parts between commas are skipped. A command
    // without a valid position raises nothing. Elements that carry an id still raise their event,
    // with 1000,1000 in place of a missing or impossible position, because the user did act on
    // that marker or favourite. Missing numbers get a default: 0 for the copy mode, -1 for the
    // radius of nearby images. Elements that were handled are cleared by a script, which is the
    // fourth column.
    const TickCase cases[] = {
        {"lower-case command, doubled comma", {{"command", "map_pos_assign,47.5,,11.25"}}, {"AssignPosition 47.5,11.25"}, {}},
        {"latitude only assigns nothing", {{"command", "MAP_POS_ASSIGN,47.5"}}, {}, {}},
        {"copy without a mode", {{"command", "COPY_DATA,12"}}, {"CopyData 12 0"}, {}},
        {"copy of no marker", {{"command", "COPY_DATA,-1,1"}}, {}, {}},
        {"drag marker assigned", {{"command", "POS_MARKER_ASSIGN"}}, {"AssignPosition 47.5,8.25"}, {}},
        {"marker right click", {{"command", "MARKER_RIGHT_CLICKED,7"}}, {"MarkerRightClicked 7 0"}, {}},
        {"map right click", {{"command", "MAP_RIGHT_CLICKED,-33.5,151.25"}}, {"RightClicked -33.5,151.25"}, {}},
        {"nearby by position", {{"command", "SELECT_NEARBY_IMAGES_BY_COORD,1.5,2.5,100"}}, {"SelectNearbyByCoord 100 1.5,2.5"}, {}},
        {"unknown command", {{"command", "REBOOT,1"}}, {}, {}},
        {"favourite click wins over its hint closing",
         {{"favorite_clicked", "5"}, {"favorite_hint_closed_id", "5"}},
         {"FavoriteClicked 5 1000,1000"},
         {"clearFavoriteClicked()", "clearFavoriteHintClosed()"}},
        {"hint closed alone", {{"favorite_hint_closed_id", "5"}}, {"FavoriteHintClosed 5 1000,1000"}, {"clearFavoriteHintClosed()"}},
        {"favourite moved",
         {{"favorite_moved_id", "6"}, {"favorite_moved_lat", "47.25"}, {"favorite_moved_lng", "8.5"}},
         {"FavoriteClicked 6 47.25,8.5"},
         {"clearFavoriteMoved()"}},
        {"no marker moved", {{"current_marker", "-1"}}, {}, {}},
        {"marker 0 moved",
         {{"current_marker", "0"}, {"current_marker_lat", "46"}, {"current_marker_lng", "7"}},
         {"ImageMarkerMoved 0 46,7"},
         {"clearSelectedMarkerInfo()"}},
        {"marker dropped where no number reads", {{"current_marker", "3"}, {"current_marker_lat", "x"}},
         {"ImageMarkerMoved 3 1000,1000"}, {"clearSelectedMarkerInfo()"}},
        {"view point", {{"pov_marker", "2"}, {"pov_marker_lat", "1"}, {"pov_marker_lng", "2"}}, {"ViewPointMarkerMoved 2 1,2"},
         {"clearPOVMarkerInfo()"}},
        {"waypoint clicked", {{"current_waypoint", "3-12"}}, {"WaypointClicked 3-12 0"},
         {"clearSelectedWaypointInfo()", "clearSelectedWaypointName()"}},
        {"waypoint name to a field", {{"waypoint_assign_info", "3-12,24"}}, {"AssignWaypoint 3-12 24"}, {"clearWaypointAssignInfo()"}},
        {"waypoint field not a number", {{"waypoint_assign_info", "3-12,x"}}, {"AssignWaypoint 3-12 0"}, {"clearWaypointAssignInfo()"}},
        {"waypoint to favourite", {{"waypoint_add_favorite_info", "3-1"}}, {"WaypointToFavorite 3-1 0"},
         {"clearWaypointAddFavoriteInfo()"}},
        {"favourite links",
         {{"favorite_assign_info", "1"}, {"favorite_assign_nearby_info", "2"}, {"favorite_zoom_id", "3"}, {"favorite_edit_info", "4"}},
         {"AssignFavorite 1 1000,1000", "AssignFavoriteNearby 2 1000,1000", "ZoomFavorite 3 1000,1000", "EditFavorite 4 1000,1000"},
         {"clearFavoriteAssignInfo()", "clearFavoriteAssignInfo()", "clearFavoriteZoomInfo()", "clearFavoriteEditInfo()"}},
        {"nearby images", {{"select_nearby_images", "4,100"}}, {"SelectNearby 4 100"}, {"clearSelectNearbyImagesInfo()"}},
        {"nearby without radius", {{"select_nearby_images", "0"}}, {"SelectNearby 0 -1"}, {"clearSelectNearbyImagesInfo()"}},
        {"map type 4 ignored", {{"map_type", "4"}}, {}, {}},
        {"mouse in and out", {{"mouseover", "1"}, {"mouseout", "1"}}, {"MouseOver", "MouseOut"}, {"resetMouseOver()", "resetMouseOut()"}},
        {"changed", {{"changed", "1"}}, {"Changed"}, {}},
        {"drag marker moved", {{"drag_mrk_lat", "1"}}, {"DragMarkerMoved"}, {}},
        // Numbers that are no place on earth are no position.
        {"assign at nan", {{"command", "MAP_POS_ASSIGN,nan,8.5"}}, {}, {}},
        {"assign at infinity", {{"command", "MAP_POS_ASSIGN,inf,8.5"}}, {}, {}},
        {"assign at an overflowing number", {{"command", "MAP_POS_ASSIGN,47.5,1e999"}}, {}, {}},
        {"assign beyond the pole", {{"command", "MAP_POS_ASSIGN,-5000,8.5"}}, {}, {}},
        {"assign beyond the date line", {{"command", "MAP_POS_ASSIGN,47.5,-180.5"}}, {}, {}},
        {"right click at minus infinity", {{"command", "MAP_RIGHT_CLICKED,47,-inf"}}, {}, {}},
        {"nearby at NaN", {{"command", "SELECT_NEARBY_IMAGES_BY_COORD,NaN,2.5,100"}}, {}, {}},
        {"marker moved to infinity",
         {{"current_marker", "3"}, {"current_marker_lat", "Infinity"}, {"current_marker_lng", "7"}},
         {"ImageMarkerMoved 3 1000,1000"},
         {"clearSelectedMarkerInfo()"}},
        {"view point beyond the pole", {{"pov_marker", "2"}, {"pov_marker_lat", "91"}, {"pov_marker_lng", "2"}},
         {"ViewPointMarkerMoved 2 1000,1000"}, {"clearPOVMarkerInfo()"}},
        {"favourite moved to nan",
         {{"favorite_moved_id", "6"}, {"favorite_moved_lat", "nan"}, {"favorite_moved_lng", "8.5"}},
         {"FavoriteClicked 6 1000,1000"},
         {"clearFavoriteMoved()"}},
        {"drag marker at nan", {{"drag_mrk_lat", "nan"}}, {}, {}},
        {"drag marker at minus infinity", {{"drag_mrk_lng", "-inf"}}, {}, {}},
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Leftovers of the previous row must go before the page is loaded again, or MakeReady's
        // own tick would already act on them.
        Page.Elements.clear();
        MakeReady();
        // A valid map type raises TypeChanged on each tick, which would add a line to every row.
        // Only the row about the type puts the element back.
        Page.Elements.remove(QStringLiteral("map_type"));
        for (const auto &[id, text] : c.Elements)
            Page.Set(QString::fromLatin1(id), QString::fromLatin1(text));
        Map.PollPage();
        EXPECT_EQ(Log, c.Events);
        EXPECT_EQ(Page.Calls, c.Calls);
        // The tick empties these two elements itself, without a script, which is why rows that use
        // only them expect no calls. An element that does not exist also reads as empty text, so
        // the check holds for every row.
        EXPECT_EQ(Page.Text(QStringLiteral("command")), QString());
        EXPECT_EQ(Page.Text(QStringLiteral("changed")), QString());
        // What was handled is gone: the next tick raises nothing but the map type.
        Log.clear();
        Map.PollPage();
        EXPECT_TRUE(Log.isEmpty() || Log == QStringList{QStringLiteral("DragMarkerMoved")}) << Log.join(u'|').toStdString();
    }
}

// The elements are set in a different order from the one expected in the log, so the sequence can
// only come from the tick itself.
TEST_F(GoogleMapTest, TickOrderAndMapTypeEveryTick)
{
    MakeReady();
    Page.Set(QStringLiteral("zoom"), QStringLiteral("3"));
    Page.Set(QStringLiteral("changed"), QStringLiteral("1"));
    Page.Set(QStringLiteral("favorite_edit_info"), QStringLiteral("9"));
    Page.Set(QStringLiteral("command"), QStringLiteral("COPY_DATA,1,1"));
    Page.Set(QStringLiteral("current_waypoint"), QStringLiteral("1-0"));
    Page.Set(QStringLiteral("map_type"), QStringLiteral("2"));
    Page.Set(QStringLiteral("current_marker"), QStringLiteral("4"));
    Page.Set(QStringLiteral("drag_mrk_lng"), QStringLiteral("9"));
    Map.PollPage();
    // Marker 4 and favourite 9 have no position elements here and are therefore logged at
    // 1000,1000.
    EXPECT_EQ(Log, (QStringList{"ZoomChanged", "ImageMarkerMoved 4 1000,1000", "CopyData 1 1", "WaypointClicked 1-0 0",
                                "TypeChanged", "EditFavorite 9 1000,1000", "Changed", "DragMarkerMoved"}));
    Log.clear();
    Map.PollPage();
    // Zoom is still 3 and the marker still at 9, so neither is reported again. The map type is
    // reported on each tick, whether it changed or not.
    EXPECT_EQ(Log, (QStringList{"TypeChanged"}));
    EXPECT_EQ(Map.GetMapType(), 2);
}

TEST_F(GoogleMapTest, DragMarkerAtNoPlaceOnEarthKeepsTheLastPosition)
{
    // The first four read as not-a-number, infinite or too large for a double. -95 is an ordinary
    // number that lies beyond the pole, so testing for finite values alone would let it through.
    for (const char *text : {"nan", "inf", "-inf", "1e999", "-95"}) {
        SCOPED_TRACE(text);
        MakeReady();
        Page.Elements.remove(QStringLiteral("map_type"));
        Page.Set(QStringLiteral("drag_mrk_lat"), QLatin1String(text));
        // With a valid marker this command would log "AssignPosition 47.5,8.25". Here the tick
        // must not fall back on the older position, although the getters go on returning it.
        Page.Set(QStringLiteral("command"), QStringLiteral("POS_MARKER_ASSIGN"));
        Map.PollPage();
        EXPECT_TRUE(Log.isEmpty()) << Log.join(u'|').toStdString();
        EXPECT_EQ(Map.GetMarkerLatitude(), 47.5);
        EXPECT_EQ(Map.GetMarkerLongitude(), 8.25);
    }
}

TEST_F(GoogleMapTest, DragMarkerWithoutElementsIsNeverAssigned)
{
    MakeReady();
    Page.Elements.remove(QStringLiteral("drag_mrk_lat"));
    Page.Elements.remove(QStringLiteral("drag_mrk_lng"));
    Page.Set(QStringLiteral("command"), QStringLiteral("POS_MARKER_ASSIGN"));
    Map.PollPage();
    // The filter looks for the word inside each entry, so other events are allowed in this tick.
    // Only an assignment would fail the test.
    EXPECT_TRUE(Log.filter(QStringLiteral("AssignPosition")).isEmpty()) << Log.join(u'|').toStdString();
    EXPECT_EQ(Map.GetMarkerLatitude(), 47.5) << "the last known position stays";
}

// Without a handler the tick leaves the element alone and sends no reset. With one, as in the
// table of ticks, the event is raised and resetMouseOver() follows.
TEST_F(GoogleMapTest, UnassignedMouseOverStaysOnThePage)
{
    Map.OnMapMouseOver = nullptr;
    MakeReady();
    Page.Set(QStringLiteral("mouseover"), QStringLiteral("1"));
    Map.PollPage();
    EXPECT_EQ(Page.Text(QStringLiteral("mouseover")), QStringLiteral("1"));
    EXPECT_FALSE(Page.Calls.contains(QStringLiteral("resetMouseOver()")));
}

TEST_F(GoogleMapTest, TimerIsOffWhileHandlersRunAndTicksWaitForScripts)
{
    MakeReady();
    // Starts as true, the value the test rejects, so a handler that is not called at all makes the
    // check fail as well.
    bool activeInHandler = true;
    Map.OnMapEditFavorite = [&](int, double, double) { activeInHandler = Map.IsPollTimerActive(); };
    // Stays at -1 if no script runs during the tick, which the comparison with 0 would then show.
    int readsDuringScript = -1;
    // Handling the favourite sends clearFavoriteEditInfo(), and the fake page runs this hook while
    // that script is being answered. The tick started inside it must return without reading a
    // single element, or the same event could be handled twice.
    Page.DuringScript = [&] {
        const int before = Page.Reads;
        Map.PollPage(); // a tick that fires while a script waits for its answer
        readsDuringScript = Page.Reads - before;
    };
    Page.Set(QStringLiteral("favorite_edit_info"), QStringLiteral("1"));
    Map.PollPage();
    EXPECT_FALSE(activeInHandler);
    EXPECT_EQ(readsDuringScript, 0);
    // The timer is switched off only for the length of the tick, so the next one will come.
    EXPECT_TRUE(Map.IsPollTimerActive());
}

// The browser's resize never waits for the page: the last size goes with
// the next call, or on its own once the program is idle. Marker removals
// queued meanwhile go with it, in order.
TEST_F(GoogleMapTest, AResizeNeverWaitsForThePage)
{
    Page.OnResize(); // no page yet: nothing to send
    MakeReady();
    EXPECT_FALSE(Map.HasQueuedScripts());
    const int trips = Page.RoundTrips;
    Page.Size = QSize(640, 480);
    Page.OnResize();
    Map.RemoveMarkerLater(7);
    // A newer size replaces the one still waiting and takes its place at the end of the queue,
    // behind the marker removal: 640 x 480 is not sent at all.
    Page.Size = QSize(600, 400);
    Page.OnResize();
    EXPECT_EQ(Page.RoundTrips, trips);
    // Any call to the page takes the waiting scripts along and puts them first, so the map has its
    // new size before it is centred.
    Map.SetCenter(1, 2);
    ASSERT_EQ(Page.Calls.size(), 3);
    // Removing marker 7 is done by adding it again at 1000, 1000, the position that stands for
    // none.
    EXPECT_TRUE(Page.Calls[0].startsWith(QStringLiteral("addMarker3(1000.0000000000, 1000.0000000000, 7, ")))
        << Page.Calls[0].toStdString();
    EXPECT_EQ(Page.Calls.mid(1), (QStringList{QStringLiteral("setMapDimension(600, 400)"),
                                              QStringLiteral("setCenter(1.0000000000, 2.0000000000)")}));
    // All three scripts travel in a single round trip, so the queue costs the page no extra wait.
    EXPECT_EQ(Page.RoundTrips, trips + 1);

    Page.Calls.clear();
    Page.Size = QSize(300, 200);
    Page.OnResize();
    EXPECT_TRUE(Page.Calls.isEmpty());
    // Waiting this way keeps the event loop running, which the queue needs to empty itself when
    // idle. It ends as soon as the queue is empty; five seconds is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Map.HasQueuedScripts(); }, 5000));
    EXPECT_EQ(Page.Calls, QStringList{QStringLiteral("setMapDimension(300, 200)")});
}

TEST_F(GoogleMapTest, KeysForTheWindowAndThePage)
{
    // The last column is the expected answer of OnKey: true keeps the key from the page. Ctrl+S is
    // kept but Ctrl+Shift+S is not, while F12 is kept even with Shift.
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool ToWindowOnly;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, true}, // Alt is not part of the state
        {Qt::Key_F5, Qt::NoModifier, true},
        {Qt::Key_F12, Qt::ShiftModifier, true},
        {Qt::Key_A, Qt::NoModifier, false},
    };
    int raised = 0;
    Qt::KeyboardModifiers seen;
    Map.OnMapShortCut = [&](TGoogleMap &, int &, Qt::KeyboardModifiers modifiers) {
        ++raised;
        seen = modifiers;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Key);
        // The table is constant, but the shortcut handler receives the key as a changeable
        // reference, so each pass works on its own copy.
        int key = c.Key;
        EXPECT_EQ(Page.OnKey(key, c.Modifiers), c.ToWindowOnly);
        EXPECT_FALSE(seen & Qt::AltModifier);
    }
    // The handler hears of every key in the table, including those that also go on to the page.
    // The answer of OnKey does not decide whether it is called.
    EXPECT_EQ(raised, int(std::size(cases)));
}

TEST_F(GoogleMapTest, ProxyAppliesOnceAndReloads)
{
    MakeReady();
    const int navigations = Page.Navigations.size();
    Map.SetProxy(QStringLiteral("proxy.lan"), 0, "secret");
    // Repeating the same settings must have no effect. A second application would reload the map
    // and lose its state for nothing.
    Map.SetProxy(QStringLiteral("proxy.lan"), 0, "secret");
    EXPECT_EQ(Page.Proxies, (QStringList{QStringLiteral("proxy.lan:0:secret")}));
    EXPECT_EQ(Page.Navigations.size(), navigations + 1);
    // The reload starts the whole sequence again, so the map accepts no calls until the page has
    // completed and reported "ok" once more.
    EXPECT_FALSE(Map.IsPageOk());
}

TEST_F(GoogleMapTest, ViewConeAnglesAndLengths)
{
    // The angles follow 2 * atan(side / (2 * focal length)), with a side of 36 in landscape and 24
    // in portrait. For 50 in portrait that is 2 * atan(0.24) = 27.0. A focal length of 0 counts as
    // 50, giving 2 * atan(0.36) = 39.6, and both 5 and 8 count as 10: 2 * atan(1.8) = 121.9 and 2
    // * atan(1.2) = 100.4.
    const struct {
        double FocalLength;
        bool Portrait;
        double Angle;
    } cases[] = {{0, false, 39.6}, {5, false, 121.9}, {8, true, 100.4}, {50, true, 27.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.FocalLength);
        // 1000 says that there is no destination yet. The call may fill in an estimate, so the
        // values are set afresh in each pass.
        double destLat = 1000, destLng = 1000;
        const TGoogleMap::TViewCone cone =
            Map.CalcViewCone(47, 8, 90, c.FocalLength, c.Portrait, destLat, destLng, 1, false, false);
        EXPECT_NEAR(cone.Angle, c.Angle, 0.05);
    }
    double destLat = 1000, destLng = 1000;
    const TGoogleMap::TViewCone cone = Map.CalcViewCone(47, 8, 90, 0, false, destLat, destLng, 1, false, false);
    EXPECT_NEAR(cone.Length, 5434, 1);
    // The length is measured along the edge of the cone: its left corner lies that far from the
    // camera position.
    EXPECT_NEAR(GetDistanceInMeters(true, 47, 8, cone.LeftLatitude, cone.LeftLongitude), 5434, 1);
    // No visible map: the estimated destination lies ahead, at the cone's length.
    EXPECT_NEAR(GetDistanceInMeters(true, 47, 8, destLat, destLng), 5434, 1);
    // The view direction passed in was 90 degrees, so the estimate has to lie due east. The
    // tolerance leaves room for the rounding of positions on a sphere.
    EXPECT_NEAR(CalcBearing(47, 8, destLat, destLng), 90, 0.1);

    double noLat = 1000, noLng = 1000;
    // Without a camera position there is nothing to calculate from, so the corners and the
    // destination all stay at 1000.
    const TGoogleMap::TViewCone none = Map.CalcViewCone(1000, 1000, 90, 0, false, noLat, noLng, 1, false, false);
    EXPECT_EQ(none.LeftLatitude, 1000);
    EXPECT_EQ(noLat, 1000);
}

TEST_F(GoogleMapTest, VisibleMapGeometry)
{
    MakeReady();
    for (const char *id : {"bounds_south_lat", "bounds_west_lng", "bounds_north_lat", "bounds_east_lng"})
        Page.Set(QString::fromLatin1(id), QString());
    EXPECT_FALSE(Map.IsPositionVisible(47, 8, 0)) << "no bounds: outside";
    EXPECT_EQ(Map.GetVisibleDistance(47, 8, 0), -1000);
    SetBounds(46, 7, 48, 9);
    EXPECT_TRUE(Map.IsPositionVisible(47, 8, 0));
    EXPECT_FALSE(Map.IsPositionVisible(48, 8, 0)) << "the north bound itself";
    // The margin is a share of the visible span, not a number of degrees: 0.025 * 2 degrees =
    // 0.05, which moves the limit to 47.95. Taken as degrees it would be 47.975, and this position
    // would count as visible.
    EXPECT_FALSE(Map.IsPositionVisible(47.96, 8, 0.025));
    // A missing position counts as visible, so nothing tries to bring it into view.
    EXPECT_TRUE(Map.IsPositionVisible(1000, 1000, 0));
    EXPECT_EQ(Map.GetVisibleDistance(50, 8, 0), 50) << "from outside the map";
    // From the centre straight north, the map's edge at 48 is about 111 km away. The result must
    // stay short of 47.95, which is roughly 105.6 km, so that the point found is inside the map
    // and not on its border.
    const double north = Map.GetVisibleDistance(47, 8, 0);
    EXPECT_GT(north, 100000);
    EXPECT_LT(north, GetDistanceInMeters(true, 47, 8, 47.95, 8));
    // Measured from the south-west corner to the north-east corner.
    EXPECT_NEAR(Map.GetVisibleDiagonal(), GetDistanceInMeters(true, 46, 7, 48, 9), 1e-6);

    // Well inside: no centring, pan false.
    Map.ShowFocusMarker(3, true, 47, 8, 1000, 0, false, 1000, 1000, false);
    ASSERT_EQ(Page.Calls.size(), 1);
    EXPECT_TRUE(Page.Calls[0].startsWith(QStringLiteral("showFocusMarker(47.0000000000, 8.0000000000, 3, false, 1000.0000000000")))
        << Page.Calls[0].toStdString();
    EXPECT_TRUE(Page.Calls[0].endsWith(QStringLiteral(", true)")));
    Page.Calls.clear();
    // 10, 10 lies outside the bounds of 46 to 48 and 7 to 9, so the map is centred first and the
    // marker is then shown with its fourth argument true.
    Map.ShowFocusMarker(3, true, 10, 10, 45, 50, false, 1000, 1000, false);
    ASSERT_EQ(Page.Calls.size(), 2);
    EXPECT_EQ(Page.Calls[0], QStringLiteral("setCenter(10.0000000000, 10.0000000000)"));
    EXPECT_TRUE(Page.Calls[1].contains(QStringLiteral("3, true,")));
}

TEST_F(GoogleMapTest, WaypointTracksBelowAThousandPointsDrawAsMarkers)
{
    MakeReady();
    TGpsTracks tracks;
    // One count on each side of the limit: 999 points are drawn as single markers, 1000 already as
    // a line.
    for (const int count : {999, 1000}) {
        SCOPED_TRACE(count);
        auto owned = std::make_unique<TGpsTrack>(&tracks, QStringLiteral("w%1.gpx").arg(count));
        owned->Loaded = true;
        owned->IsWaypointTrack = true;
        // The list takes over ownership, so the pointer it returns is the one to use from here on;
        // owned is empty after the move.
        TGpsTrack *track = tracks.AppendTrack(std::move(owned));
        // Every second point is checked, which tells the two ways of drawing apart. The last of
        // 999 points has i = 998 and lies at 48 + 0.0998 = 48.0998.
        for (int i = 0; i < count; ++i)
            track->AddPoint(0, 48 + i * 1e-4, 11)->MarkChecked(i % 2 == 0);
        Page.Calls.clear();
        const int trips = Page.RoundTrips;
        Map.AddTrack(*track, QString(), 3, 80);
        EXPECT_EQ(Page.RoundTrips, trips + 1) << "one round trip for the whole track";
        if (count == 999) {
            // Markers are drawn for unchecked points too, so all 999 appear.
            EXPECT_EQ(Page.Calls.filter(QStringLiteral("addWayPoint(")).size(), 999);
            EXPECT_EQ(Page.Calls.last(), QStringLiteral("addWayPoint(\"%1-998\", 48.0998000000, 11.0000000000, \"\")")
                                             .arg(track->GetIdText()));
        } else {
            // The line takes only the checked points: i = 0, 2, ... 998 makes 500 of 1000.
            EXPECT_EQ(Page.Calls.filter(QStringLiteral("addTrackPoint(")).size(), 500);
            EXPECT_TRUE(Page.Calls.last().startsWith(QStringLiteral("addTrackWithOpacity(\"%1\", \"#").arg(track->GetIdText())));
            // The opacity of 80 is handed over in percent and reaches the page as a fraction.
            EXPECT_TRUE(Page.Calls.last().endsWith(QStringLiteral("\"\", 3, 0.80000000)")));
        }
        // AddTrack sets this flag and RemoveTrack clears it, so it mirrors what the page currently
        // shows.
        EXPECT_TRUE(track->OnMap);
        Map.RemoveTrack(*track);
        EXPECT_FALSE(track->OnMap);
    }
}

TEST_F(GoogleMapTest, TextsArriveAsStringLiteralsAndAreNeverRun)
{
    MakeReady();
    // Each part could break out of a script in its own way: the quote and backslash end or bend
    // the literal, the tag closes a script block, and a line break or U+2028 can end the line
    // within a string.
    const QString hostile = QStringLiteral("Bar \"Ente\" \\ </script><script>alert(1)</script>\nline2 'x' \u2028");
    Map.SetDragMarkerToLocation(hostile, true);
    Map.ShowWaypointHint(hostile, hostile);
    Map.AddFavorite(4, QStringLiteral("Café \"<b>\""), 1, 2);
    ASSERT_EQ(Page.Calls.size(), 3);
    for (const QString &call : Page.Calls) {
        EXPECT_FALSE(call.contains(QStringLiteral("</script")));
        EXPECT_FALSE(call.contains(u'\n'));
    }
    // Everything between the brackets reads back as the texts handed over.
    const auto arguments = [](const QString &call) {
        // Takes the text from the first bracket up to the closing one and reads it as a JSON
        // array, which works because the literals are valid JSON too. If a text broke out of its
        // literal, parsing would fail and give an empty array, and the comparisons below would not
        // match.
        const QString inner = call.mid(call.indexOf(u'(') + 1).chopped(1);
        return QJsonDocument::fromJson((u'[' + inner + u']').toUtf8()).array();
    };
    EXPECT_EQ(arguments(Page.Calls[0]).at(0).toString(), hostile);
    EXPECT_EQ(arguments(Page.Calls[0]).at(1).toBool(), true);
    EXPECT_EQ(arguments(Page.Calls[1]).at(1).toString(), hostile);
    // A favourite's name is also turned into character references, since the page treats it as
    // HTML: é becomes 233, the quote 34, and the angle brackets 60 and 62. The drag marker's text
    // above arrives without this step.
    EXPECT_EQ(arguments(Page.Calls[2]).at(3).toString(), QStringLiteral("Caf&#233; &#34;&#60;b&#62;&#34;"));
}

TEST(JsString, EveryTextBecomesOneHarmlessLiteral)
{
    // A first half of a surrogate pair followed by a letter, then a second half on its own.
    // Neither is a character, and a conversion to UTF-8 would replace them, so they have to be
    // written as escapes. The 0 ends the text for fromUtf16.
    const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDE00, 0};
    // A complete pair stays as it is, while the apostrophe, angle brackets and '&' are escaped
    // although JavaScript would accept them, so the literal can also stand inside HTML.
    const struct {
        QString Text;
        QString Literal;
    } cases[] = {
        {QString::fromUtf16(u"Map \U0001F5FA"), QString::fromUtf16(u"\"Map \U0001F5FA\"")},
        {QStringLiteral("say \"hi\" 'x'"), QStringLiteral("\"say \\\"hi\\\" \\u0027x\\u0027\"")},
        {QStringLiteral("C:\\Photos\n"), QStringLiteral("\"C:\\\\Photos\\n\"")},
        {QStringLiteral("</script>&"), QStringLiteral("\"\\u003c/script\\u003e\\u0026\"")},
        {QString::fromUtf16(lone), QStringLiteral("\"a\\ud83db\\ude00\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(JsString(c.Text), c.Literal);
    }
}

// A favourite's name and an info window keep an emoji whole: one character
// reference, which the page shows as the emoji, not two halves that it
// shows as two replacement characters.
TEST_F(GoogleMapTest, AnEmojiReachesThePageWhole)
{
    MakeReady();
    const QString name = QString::fromUtf16(u"Hut \U0001F3D4");
    Map.AddFavorite(4, name, 1, 2);
    Map.ShowFavoriteHint(4, QStringLiteral("<h3>") + name + QStringLiteral("</h3>"));
    ASSERT_EQ(Page.Calls.size(), 2);
    // Two steps are visible here: U+1F3D4 first becomes the single reference &#127956;, and then
    // the '&' of that reference is escaped for the string literal. Working on each UTF-16 half
    // would give two references, 55356 and 57300.
    EXPECT_EQ(Page.Calls[0], QStringLiteral("addFavorite(4, 1.0000000000, 2.0000000000, \"Hut \\u0026#127956;\")"));
    // The hint is given ready-made HTML, so its tags must not become references. Only the escaping
    // for the literal is applied, and the emoji goes through unchanged.
    EXPECT_EQ(Page.Calls[1], QString::fromUtf16(u"showFavoriteHint(4, \"\\u003ch3\\u003eHut \U0001F3D4\\u003c/h3\\u003e\")"));
}

} // namespace
