// SPDX-License-Identifier: GPL-3.0-or-later
// The real map page from bin/map in a browser view, driven by the bridge: every
// page function once, the page's own clicks and drags fired in script, the
// commands seen by the poll, and no script error. Tiles point at a closed
// local port, so nothing reaches the internet.
#include "geodata/GoogleMap.h"
#include "geodata/GpsTracks.h"
#include "geodata/ui/MapWebView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebEnginePage>

#include "WebEngineForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Tiles and look-ups on a closed local port: nothing reaches the internet.
QString PageAddress()
{
    // Drives the map page through TGoogleMap and checks both directions. Calls on Map become
    // scripts in the page, while what happens in the page waits there until a poll hands it to the
    // callbacks, which the fixture turns into lines of text in Log. Since the browser answers
    // asynchronously, tests wait by running the event loop, and they call on the page only after
    // it has loaded and reported itself ready. Script errors are gathered along the way and
    // checked at the end of most tests.
    return MakeMapPageAddress(QStringLiteral("map/lodestamp_map.html"),
                              {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")}, QString(),
                              QStringLiteral("http://127.0.0.1:9/searchJSON?username=test"));
}

// Waits while events are processed; the limit is only a guard against a hang.
bool WaitFor(const std::function<bool()> &condition)
{
    // Three minutes in milliseconds. The condition is tested before the limit, so one that already
    // holds returns at once.
    QDeadlineTimer deadline(180000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Loading and script answers arrive as events on this thread, so a plain sleep would wait
        // for ever. The short sleep after it just keeps the loop from using a full core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// Turns the asynchronous runJavaScript into a call that returns the value. A flag of its own tells
// when the answer is in, as an invalid QVariant may itself be the answer. If the wait times out,
// the test is marked as failed and the result is invalid.
QVariant Evaluate(TMapWebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    return result;
}

// Joins a visible browser view and the bridge, and records every callback set here except the load
// as one line of text. Tests compare these lines, so their format is part of the expected values.
class MapPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest leave out the test body, so nothing runs without a
        // prepared web engine.
        ASSERT_TRUE(testsupport::WebEnginePrepared);
        // The bounds and zoom checks depend on the size of the view, so it is fixed and the widget
        // is shown.
        View.resize(800, 600);
        View.show();
        Map.SetProgramFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin"));
        // Builds a handler for the callbacks that share the form id, latitude, longitude. The name
        // is captured as a bare pointer, which is fine for the string literals passed in. Numbers
        // are printed with up to six significant digits, so 47.2 stays "47.2" and 1000 stays
        // "1000".
        const auto idPosition = [this](const char *name) {
            return [this, name](int id, double lat, double lng) {
                Log << QStringLiteral("%1 %2 %3,%4").arg(QLatin1String(name)).arg(id).arg(lat).arg(lng);
            };
        };
        // Counts finished loads of either kind: the error page gets here as well, so a test must
        // also ask IsPageError.
        Map.OnMapLoaded = [this](TGoogleMap &) { ++Loaded; };
        Map.OnMapDragMarkerMoved = [this](TGoogleMap &map) {
            Log << QStringLiteral("DragMarkerMoved %1,%2").arg(map.GetMarkerLatitude()).arg(map.GetMarkerLongitude());
        };
        Map.OnMapAssignPosition = [this](double lat, double lng) {
            Log << QStringLiteral("AssignPosition %1,%2").arg(lat).arg(lng);
        };
        Map.OnMapRightClicked = [this](double lat, double lng) {
            Log << QStringLiteral("RightClicked %1,%2").arg(lat).arg(lng);
        };
        Map.OnMapCopyData = [this](int id, int mode) { Log << QStringLiteral("CopyData %1 %2").arg(id).arg(mode); };
        // The second argument is left out of the text, so expected lines hold just the id.
        Map.OnMapMarkerRightClicked = [this](int id, int) { Log << QStringLiteral("MarkerRightClicked %1").arg(id); };
        Map.OnMapSelectNearbyImages = [this](int id, int radius) {
            Log << QStringLiteral("SelectNearby %1 %2").arg(id).arg(radius);
        };
        Map.OnMapSelectNearbyImagesByCoord = [this](int radius, double lat, double lng) {
            Log << QStringLiteral("SelectNearbyByCoord %1 %2,%3").arg(radius).arg(lat).arg(lng);
        };
        Map.OnMapImageMarkerMoved = idPosition("ImageMarkerMoved");
        Map.OnMapViewPointMarkerMoved = idPosition("ViewPointMarkerMoved");
        Map.OnMapFavoriteClicked = idPosition("FavoriteClicked");
        Map.OnMapFavoriteHintClosed = idPosition("FavoriteHintClosed");
        Map.OnMapAssignFavorite = idPosition("AssignFavorite");
        Map.OnMapAssignFavoriteToNearbyImages = idPosition("AssignFavoriteNearby");
        Map.OnMapZoomFavorite = idPosition("ZoomFavorite");
        Map.OnMapEditFavorite = idPosition("EditFavorite");
        // Waypoint ids are text, unlike the integer ids of images and favourites.
        Map.OnMapWaypointClicked = [this](const QString &id, int) { Log << QStringLiteral("WaypointClicked ") + id; };
        Map.OnMapAssignWaypoint = [this](const QString &id, int field) {
            Log << QStringLiteral("AssignWaypoint %1 %2").arg(id).arg(field);
        };
        Map.OnMapWaypointToFavorite = [this](const QString &id, int) {
            Log << QStringLiteral("WaypointToFavorite ") + id;
        };
        Map.OnMapMouseOver = [this](TGoogleMap &) { Log << QStringLiteral("MouseOver"); };
        Map.OnMapMouseOut = [this](TGoogleMap &) { Log << QStringLiteral("MouseOut"); };
        Map.OnMapSearchFailed = [this](const QString &reason) { Log << QStringLiteral("SearchFailed ") + reason; };
    }

    // Runs a script of the test in the page, then one poll tick; returns what it raised.
    QStringList Fire(const QString &script)
    {
        // Cleared first: the map's poll timer may report while the script's
        // answer is awaited.
        Log.clear();
        // Events reach Log whether the map's timer or the explicit poll below collects them, so
        // the caller sees them either way.
        EXPECT_TRUE(Map.ExecScript(script, true)) << script.toStdString();
        Map.PollPage();
        return Log;
    }

    // Declared before Map, which holds on to it: members are destroyed in reverse order, so the
    // bridge goes first.
    TMapWebView View;
    // The start position 47.5, 8.25 is what the first test expects back from GetPosition.
    TGoogleMap Map{View, 47.5, 8.25, 13, 0, QStringLiteral("Show Labels")};
    QStringList Log;
    int Loaded = 0;
};

TEST_F(MapPageTest, EveryFunctionRunsAndThePageReportsWhatTheUserDid)
{
    Map.LoadMap(PageAddress());
    ASSERT_TRUE(WaitFor([&] { return Loaded > 0; }));
    // A finished load is not yet a good one, as the callback also comes for the error page.
    ASSERT_FALSE(Map.IsPageError()) << View.url().toString().toStdString();
    // Being loaded and being ready are separate states: the page reports the second by itself, and
    // a poll has to pick that up.
    ASSERT_TRUE(WaitFor([&] {
        Map.PollPage();
        return Map.IsPageOk();
    }));
    QString message;
    EXPECT_TRUE(Map.CheckPageVersion(message)) << message.toStdString();
    double lat = 0, lng = 0;
    EXPECT_TRUE(Map.GetPosition(lat, lng));
    EXPECT_NEAR(lat, 47.5, 1e-6);

    // Every drawing and set-up function once.
    TGpsTracks tracks;
    // The collection must outlive the raw pointers taken from it, which are used down to the end
    // of the test.
    auto lineOwned = std::make_unique<TGpsTrack>(&tracks, QStringLiteral("line.gpx"));
    lineOwned->Loaded = true;
    TGpsTrack *line = tracks.AppendTrack(std::move(lineOwned));
    // Points one minute apart: 1440 minutes make a day. The last one is at latitude 47.1199,
    // nearly twenty hours after the first.
    for (int i = 0; i < 1200; ++i)
        line->AddPoint(45000 + i / 1440.0, 47 + i * 1e-4, 8)->MarkChecked(true);
    auto waypointsOwned = std::make_unique<TGpsTrack>(&tracks, QStringLiteral("w.gpx"));
    waypointsOwned->Loaded = true;
    waypointsOwned->IsWaypointTrack = true;
    TGpsTrack *waypoints = tracks.AppendTrack(std::move(waypointsOwned));
    // Quotes, a backslash, a line break and script tags: if this text were pasted into a script or
    // into HTML as it is, part of it would run and set window.pwned.
    const QString hostile = QStringLiteral("Bar \"Ente\" \\ </script><script>window.pwned=1</script>\n\");window.pwned=2;(\"");
    waypoints->AddPoint(0, 47.3, 8.3)->Name = hostile;
    waypoints->AddPoint(0, 47.31, 8.31)->MarkChecked(true);
    // Taken from the first point, the one with the awkward name. The click cases below use this id
    // too.
    const QString waypointId = waypoints->Points[0].GetIdText();

    Map.MapPanelResize();
    Map.SetMapType(1);
    Map.SetCenter(47.4, 8.2);
    Map.ZoomRectangle(15, 47, 8, 48, 9);
    Map.ShowCenterCross(true);
    Map.ShowOverviewMap(true);
    Map.ShowInfo();
    // Images 5 and 6 stay on the map for the rest of the test, and the click cases address them by
    // these ids.
    Map.AddMarker(5, true, 47.45, 8.25, 45, 35, false, 1000, 1000, 1, false);
    Map.AddMarker(6, false, 47.46, 8.26, 1000, 0, true, 1000, 1000, 1, false);
    Map.AddDirection(6, true, 47.46, 8.26, 90, 50, 1000, 1000, 5, false);
    Map.SetSelection({5});
    Map.ZoomSelection();
    Map.ZoomAllMarkers();
    Map.ShowMarkerHint(5, QStringLiteral("<b>IMG_0001.JPG</b> <a href=\"\" onclick=\"return OnCopyData(5,1);\">Copy</a>"));
    Map.HideMarkerHint();
    Map.ShowMapHint(47.4, 8.2, QStringLiteral("<i>here</i>"));
    Map.SetDragMarkerToPosition(true, true, 47.41, 8.21);
    Map.GotoDragMarker();
    Map.SetDragMarkerVisible(false);
    Map.SetDragMarkerVisible(true);
    Map.AddFavorite(11, QStringLiteral("Café \"Zur Post\" </script>"), 47.42, 8.22);
    std::vector<TGpsTrackItem> favorites;
    favorites.emplace_back(12, 47.43, 8.23, QStringLiteral("Lake"));
    // Favourite 11, added singly before, has to survive this call, as its tooltip is read further
    // down.
    Map.ShowFavorites(&favorites);
    Map.AddFavoriteCircle(12, 0x00FF80, 47.43, 8.23, 150);
    Map.ShowFavoriteHint(12, QStringLiteral("<h3>Lake</h3>"));
    Map.ZoomFavorite(12);
    Map.AddTrack(*line, QStringLiteral("a \"line\""), 4, 80);
    Map.AddTrack(*waypoints, QString(), 3, 100);
    // AddTrack records on the track itself that it is drawn; RemoveTrack takes that back at the
    // end.
    EXPECT_TRUE(line->OnMap);
    EXPECT_TRUE(waypoints->OnMap);
    Map.ShowWaypointHint(waypointId, QStringLiteral("<div>waypoint</div>"));
    Map.ShowWaypoint(waypoints->Points[0]);
    Map.ShowTrack(*waypoints);
    Map.ShowTrack(*line);
    Map.ShowFocusMarker(5, true, 47.45, 8.25, 45, 35, false, 1000, 1000, false);
    Map.ShowFocusMarker(5, false, 47.45, 8.25, 60, 35, false, 1000, 1000, true);
    // Creates the view point marker of image 5, which a later case drags. It must outlast
    // RemoveAllDirections.
    Map.ShowPovMarker(5, 47.45, 8.25, 45);
    // Text that reads as two numbers is taken as a position directly, without a look-up, and so
    // moves the marker to 47.1, 8.1.
    Map.SetDragMarkerToLocation(QStringLiteral("47.1, 8.1"), true);
    Map.SetDragMarkerToLocation(hostile, true); // looked up at a closed local port: the marker stays
    Map.RemoveAllDirections();
    Map.RemoveFavoriteCircles();
    Map.ShowPlainFocusMarker(-1, false, 1000, 1000);
    // Errors have two ways out: those the bridge gathers from its scripts and those the browser
    // writes to its console. Both have to be empty.
    EXPECT_TRUE(Map.GetScriptErrors().isEmpty()) << Map.GetScriptErrors().join('\n').constData();
    EXPECT_TRUE(View.ConsoleErrors().isEmpty()) << View.ConsoleErrors().join(u'\n').toStdString();

    // The hostile name is shown as it is and nothing of it ran.
    EXPECT_EQ(Evaluate(View, QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
    // The waypoint tooltip is a page element, so textContent gives back the plain name, line break
    // included.
    EXPECT_EQ(Evaluate(View, QStringLiteral("lodestamp.state.waypoints[%1].getTooltip().getContent().textContent")
                                 .arg(JsString(waypointId)))
                  .toString(),
              hostile);
    // The favourite tooltip is HTML text, so its special characters appear as numeric references:
    // é is 233, the quote 34, and the angle brackets 60 and 62.
    EXPECT_EQ(Evaluate(View, QStringLiteral("lodestamp.state.favorites[11].getTooltip().getContent()")).toString(),
              QStringLiteral("Caf&#233; &#34;Zur Post&#34; &#60;&#47;script&#62;"));

    // The drag marker went to the typed position. The map's own poll timer
    // may have reported it already while the calls above waited for the page.
    Map.PollPage();
    EXPECT_TRUE(Log.contains(QStringLiteral("DragMarkerMoved 47.1,8.1"))) << Log.join(u'|').toStdString();
    // Log has been collecting since the start of the test; from here on each case begins with an
    // empty one.
    Log.clear();

    // The page's own clicks and drags, and the links of the info windows.
    const struct {
        const char *Script;
        const char *Event;
    } cases[] = {
        {"lodestamp.state.imageMarkers[5].setLatLng([47.2, 8.2]).fire('dragend')", "ImageMarkerMoved 5 47.2,8.2"},
        {"lodestamp.state.imageMarkers[6].fire('contextmenu')", "MarkerRightClicked 6"},
        {"lodestamp.state.dragMarker.setLatLng([46, 7]).fire('dragend')", "DragMarkerMoved 46,7"},
        {"OnAssignDragmarkerToImages()", "AssignPosition 46,7"},
        {"lodestamp.state.map.fire('contextmenu', {latlng: L.latLng(10, 20)})", "RightClicked 10,20"},
        {"lodestamp.state.map.fire('click', {latlng: L.latLng(11, 21)})", "DragMarkerMoved 11,21"},
        {"lodestamp.state.povMarker.setLatLng([47.5, 8.5]).fire('dragend')", "ViewPointMarkerMoved 5 47.5,8.5"},
        {"lodestamp.state.favorites[12].fire('click')", "FavoriteClicked 12 1000,1000"},
        {"lodestamp.state.favorites[12].setLatLng([47.6, 8.6]).fire('dragend')", "FavoriteClicked 12 47.6,8.6"},
        {"lodestamp.state.map.closePopup()", "FavoriteHintClosed 12 1000,1000"},
        {"lodestamp.state.waypoints['%W'].fire('click')", "WaypointClicked %W"},
        {"lodestamp.state.waypoints['%W'].fire('contextmenu')", "WaypointToFavorite %W"},
        {"lodestamp.state.map.getContainer().dispatchEvent(new MouseEvent('mouseenter'))", "MouseOver"},
        {"lodestamp.state.map.getContainer().dispatchEvent(new MouseEvent('mouseleave'))", "MouseOut"},
        {"OnCopyData(5, 1)", "CopyData 5 1"},
        {"OnAssignPosToImages(1.5, 2.5)", "AssignPosition 1.5,2.5"},
        {"OnSelectSamePositionImages(5, 100)", "SelectNearby 5 100"},
        {"OnSelectSamePositionImagesByCoord(1.5, 2.5, 50)", "SelectNearbyByCoord 50 1.5,2.5"},
        {"OnAssignFavoriteToImages(12)", "AssignFavorite 12 1000,1000"},
        {"OnAssignFavoriteToNearbyImages(12)", "AssignFavoriteNearby 12 1000,1000"},
        {"OnZoomFavorite(12)", "ZoomFavorite 12 1000,1000"},
        {"OnEditFavorite(12)", "EditFavorite 12 1000,1000"},
        {"OnAssignWaypointToImages2('%W', 24)", "AssignWaypoint %W 24"},
        {"OnAddDirection(5, 0); lodestamp.state.povMarker.fire('dragend')", "ViewPointMarkerMoved 5"},
    };
    for (const auto &c : cases) {
        const QString script = QString::fromLatin1(c.Script).replace(QStringLiteral("%W"), waypointId);
        const QString event = QString::fromLatin1(c.Event).replace(QStringLiteral("%W"), waypointId);
        SCOPED_TRACE(script.toStdString());
        const QStringList raised = Fire(script);
        // Other events may arrive in the same tick, so one matching line is enough. Matching the
        // start alone lets the last row leave out the position of the view point marker.
        EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), [&](const QString &e) { return e.startsWith(event); }))
            << raised.join(u'|').toStdString();
        // Handled once: the next tick has nothing of it.
        Log.clear();
        Map.PollPage();
        EXPECT_FALSE(std::any_of(Log.begin(), Log.end(), [&](const QString &e) { return e.startsWith(event); }))
            << Log.join(u'|').toStdString();
    }

    Map.RemoveTrack(*line);
    Map.RemoveTrack(*waypoints);
    // A null list is a valid argument and must cause no script error.
    Map.ShowFavorites(nullptr);
    // 1000 lies outside the range of latitudes and longitudes; the page has to accept such a
    // position without an error.
    Map.ShowPovMarker(5, 1000, 1000, 1000);
    EXPECT_FALSE(line->OnMap);
    EXPECT_TRUE(Map.GetScriptErrors().isEmpty()) << Map.GetScriptErrors().join('\n').constData();
    EXPECT_TRUE(View.ConsoleErrors().isEmpty()) << View.ConsoleErrors().join(u'\n').toStdString();
    double south = 0, west = 0, north = 0, east = 0;
    EXPECT_TRUE(Map.GetBounds(0, south, west, north, east));
    // Holds only if the map covers a real area, not a single point.
    EXPECT_LT(south, north);
}

// Zooms asked for one after the other end where the last one says: none is
// lost in the animation of the one before.
TEST_F(MapPageTest, ZoomsInARowEndWhereTheLastOneSays)
{
    Map.LoadMap(PageAddress());
    ASSERT_TRUE(WaitFor([&] {
        Map.PollPage();
        return Map.IsPageOk();
    }));
    // The second box is asked for at once, with no waiting in between, so the first zoom may still
    // be moving when it arrives.
    Map.ZoomRectangle(-1, 47.45, 8.2, 47.55, 8.3);
    Map.ZoomRectangle(-1, 46.5, 7.5, 46.52, 7.53);
    // The view must enclose the second box, which the first one near 47.5 does not. A map zoomed
    // far out would enclose it as well, so the height is limited to 0.2 degrees; the box itself is
    // 0.02 high.
    const auto fits = [this] {
        double south = 0, west = 0, north = 0, east = 0;
        return Map.GetBounds(0, south, west, north, east) && south <= 46.5 && north >= 46.52 && west <= 7.5 &&
               east >= 7.53 && north - south < 0.2;
    };
    // Gives the animation up to five seconds to settle, testing the bounds again as events are
    // processed.
    ASSERT_TRUE(QTest::qWaitFor(fits, 5000));
    EXPECT_TRUE(Map.GetScriptErrors().isEmpty()) << Map.GetScriptErrors().join('\n').constData();
}

// What the user sees: the position marker where the map was clicked, also
// after it was hidden and shown again, and image markers in the selected
// colour while selected.
TEST_F(MapPageTest, ThePositionMarkerAndSelectedMarkersAreDrawn)
{
    Map.LoadMap(PageAddress());
    ASSERT_TRUE(WaitFor([&] {
        Map.PollPage();
        return Map.IsPageOk();
    }));
    // Width, height and border colour of the drawn ring.
    const QString ring = QStringLiteral(
        "(function(){var e=lodestamp.state.dragMarker.getElement();var d=e&&e.querySelector('.drag-marker div');"
        "if(!d)return [0,0,''];var r=d.getBoundingClientRect();"
        "return [r.width,r.height,getComputedStyle(d).borderTopColor];})()");
    // The first pass clicks on the fresh page, the second after hiding and showing the marker,
    // which must bring back a complete ring.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again);
        if (again) {
            Map.SetDragMarkerVisible(false);
            Map.SetDragMarkerVisible(true);
        }
        Fire(QStringLiteral("lodestamp.state.map.fire('click', {latlng: L.latLng(47.51, 8.26)})"));
        const QVariantList drawn = Evaluate(View, ring).toList();
        // Guards the three element accesses that follow.
        ASSERT_EQ(drawn.size(), 3);
        EXPECT_GE(drawn[0].toDouble(), 10);
        EXPECT_GE(drawn[1].toDouble(), 10);
        // Computed styles come back in rgb() form whatever notation the style sheet uses; this is
        // the red #CC0000.
        EXPECT_EQ(drawn[2].toString().toStdString(), "rgb(204, 0, 0)");
    }
    // The click reached the bridge through the poll in Fire, so the C++ side knows the new
    // position as well.
    EXPECT_NEAR(Map.GetMarkerLatitude(), 47.51, 1e-6);

    // Reads the colour the browser really applies and not the class name, so a missing style rule
    // would show up too.
    const QString colour = QStringLiteral(
        "getComputedStyle(lodestamp.state.imageMarkers[%1].getElement().querySelector('.image-marker'))"
        ".backgroundColor");
    Map.AddMarker(5, false, 47.45, 8.25, 1000, 0, false, 1000, 1000, 1, false);
    Map.AddMarker(6, false, 47.46, 8.26, 1000, 0, false, 1000, 1000, 1, false);
    // Marker 6 is never selected. Its colour, read before any selection, is the reference for the
    // comparisons below.
    const QString plain = Evaluate(View, colour.arg(6)).toString();
    Map.SetSelection({5});
    const QString selected = Evaluate(View, colour.arg(5)).toString();
    EXPECT_NE(selected.toStdString(), plain.toStdString());
    // Selecting one marker must leave the others as they were.
    EXPECT_EQ(Evaluate(View, colour.arg(6)).toString().toStdString(), plain.toStdString());
    // A marker sent again keeps its selection; clearing gives it back its colour.
    Map.AddMarker(5, false, 47.451, 8.251, 1000, 0, false, 1000, 1000, 1, false);
    // The marker was sent again at a slightly different position, 47.451, without a new
    // SetSelection.
    EXPECT_EQ(Evaluate(View, colour.arg(5)).toString().toStdString(), selected.toStdString());
    Map.SetSelection({});
    EXPECT_EQ(Evaluate(View, colour.arg(5)).toString().toStdString(), plain.toStdString());
    EXPECT_TRUE(Map.GetScriptErrors().isEmpty()) << Map.GetScriptErrors().join('\n').constData();
}

TEST_F(MapPageTest, KeysForTheWindowNeverReachThePage)
{
    QStringList shortcuts;
    // Records the shortcut as text, such as "Ctrl+S". The key comes by reference and is left
    // unchanged here, so this handler plays no part in which keys go on to the page.
    Map.OnMapShortCut = [&](TGoogleMap &, int &key, Qt::KeyboardModifiers modifiers) {
        shortcuts << QKeySequence(key | int(modifiers)).toString();
    };
    Map.LoadMap(PageAddress());
    ASSERT_TRUE(WaitFor([&] {
        Map.PollPage();
        return Map.IsPageOk();
    }));
    // Keeps a list inside the page of the keys that arrive there. Letters are put in upper case,
    // so the names match those that QKeySequence gives.
    Evaluate(View, QStringLiteral("window.keysSeen = []; document.addEventListener('keydown', function (e) {"
                                  " window.keysSeen.push((e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '')"
                                  " + e.key.toUpperCase()); })"));
    View.setFocus();
    // Key events have to go to the inner widget that draws the page, and that exists only once the
    // view has set its focus proxy.
    ASSERT_TRUE(WaitFor([&] { return View.focusProxy() != nullptr; }));
    QWidget *target = View.focusProxy();
    // Ctrl+S and F5 are meant for the window alone. Ctrl+Shift+S is offered to the window too but
    // still reaches the page, which makes it a usable end mark.
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_F5);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The last key reaching the page means the ones before it were handled.
    const auto seen = [&] { return Evaluate(View, QStringLiteral("window.keysSeen")).toStringList(); };
    ASSERT_TRUE(WaitFor([&] { return seen().contains(QStringLiteral("Ctrl+Shift+S")); }));
    EXPECT_FALSE(seen().contains(QStringLiteral("Ctrl+S"))) << seen().join(u' ').toStdString();
    EXPECT_FALSE(seen().contains(QStringLiteral("F5"))) << seen().join(u' ').toStdString();
    // The window must be offered all three keys, once each and in the order typed, including the
    // one the page saw.
    EXPECT_EQ(shortcuts, (QStringList{QStringLiteral("Ctrl+S"), QStringLiteral("F5"), QStringLiteral("Ctrl+Shift+S")}));
}

TEST_F(MapPageTest, AMissingPageShowsTheErrorPage)
{
    // A folder of the test's own: the error page is written there.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Has to come before LoadMap, as the error page is written during the failed load.
    Map.SetErrorPageFolder(folder.path());
    Map.LoadMap(QStringLiteral("file:///nonexistent/lodestamp/no_such_page.html"));
    // The load callback also comes when the page is missing, so this wait ends in the failure case
    // too.
    ASSERT_TRUE(WaitFor([&] { return Loaded > 0; }));
    EXPECT_TRUE(Map.IsPageError());
    // The error page loads properly as a file, yet it must not count as the map page being ready.
    EXPECT_FALSE(Map.IsPageOk());
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("MapError.html"))));
    // The view may switch to the error page only after the callback, so its address is waited for
    // instead of compared at once.
    ASSERT_TRUE(WaitFor([&] { return View.url().toString().endsWith(QStringLiteral("/MapError.html")); }));
}

} // namespace
