// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapPaneTestSupport.h"

#include "dialogs/ufrmMapErrors.h"
#include "foundation/GeoCoordinate.h"
#include "mainwindow/MapPaneHtml.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

using mappanetest::MapPaneFixture;

namespace {

// Gives the shared fixture a suite name of its own. In these tests the pane takes images from
// Files and sends script statements through Map, which end up in Page.Calls. The way back is a
// value set on Page, which counts only once Map.PollPage() has read it. Actions the window posts
// are recorded by name in Posted and do not run.
class MapPaneTest : public MapPaneFixture {};

} // namespace

TEST_F(MapPaneTest, PageOkResetsMarkersAndPostsStartupOptions)
{
    Files.Add(47.5, 8.25);
    LoadPage("ok", 47.5, 8.25);
    Pane->ShowFilesOnMap();
    // Without a marker on the map before the second load, the reset checked below would pass for
    // nothing.
    ASSERT_EQ(Pane->OnMapCounter, 1);
    ASSERT_TRUE(Pane->HasMarker(101));
    Posted.clear();

    LoadPage("ok", 52.552154, 13.411367);
    // A newly loaded page has no markers. If the pane kept its old count and marker ids,
    // ShowFilesOnMap would take the images for sent and the map would stay empty.
    EXPECT_EQ(Pane->OnMapCounter, 0);
    EXPECT_FALSE(Pane->HasMarker(101));
    EXPECT_EQ(Posted, QStringList{"acTimerProcessStartupOptions"});
    // The box uses the user's decimal separator, so a comma is turned into a dot before comparing.
    // The semicolon between the numbers is not affected.
    EXPECT_EQ(Pane->edMapCoordinatesInput->text().replace(u',', u'.'), "52.552154; 13.411367");
    EXPECT_FALSE(Pane->edMapCoordinatesDegrees->text().isEmpty());
    EXPECT_TRUE(Pane->edMapCoordinatesInput->isEnabled());
    EXPECT_TRUE(Window->Action("acMapShowDragMarker")->isChecked());
}

TEST_F(MapPaneTest, PageErrorEmptiesTheBoxesAndDisablesThePanel)
{
    // The favorite lies exactly where the marker will be, so the combo box picks it once the page
    // reports the position. That gives the error something to clear.
    Settings->LocationFavorites->AddPosition("Home", 47.5, 8.25);
    Pane->FillFavoritesCombo();
    LoadPage("ok", 47.5, 8.25);
    ASSERT_EQ(Pane->coMapFavorites->currentText(), "Home");
    ASSERT_FALSE(Pane->edMapCoordinatesInput->text().isEmpty());

    Posted.clear();
    LoadPage("error");
    EXPECT_EQ(Pane->coMapFavorites->currentIndex(), -1);
    EXPECT_TRUE(Pane->coMapFavorites->currentText().isEmpty());
    EXPECT_TRUE(Pane->edMapCoordinatesInput->text().isEmpty());
    EXPECT_TRUE(Pane->edMapCoordinatesDegrees->text().isEmpty());
    EXPECT_FALSE(Pane->edMapCoordinatesInput->isEnabled());
    // Only a page that reports "ok" starts the startup options.
    EXPECT_TRUE(Posted.isEmpty());
}

// Typed coordinates move the marker; numbers off the globe are refused with
// a message and reach neither the page nor the window's marker, so an
// assignment that follows takes the marker where it was.
TEST_F(MapPaneTest, TypedCoordinatesOffTheGlobeLeaveTheMarkerWhereItWas)
{
    LoadPage("ok", 47.5, 8.25);
    // A selected image without a position: the target of the assignment at the end, and a witness
    // that refused input assigns nothing.
    Files.Add(1000, 1000).Selected = true;
    QLineEdit *box = Pane->edMapCoordinatesInput;
    box->setText(QStringLiteral("48.1; 11.5"));
    emit box->returnPressed();
    ASSERT_EQ(CallsOf("setDragMarkerToPosition").size(), 1);
    // The fake page records the statement but does not act on it, so the test sets the moved
    // marker's values itself. PollPage then carries them to the map object.
    Page.Set(QStringLiteral("drag_mrk_lat"), QStringLiteral("48.1"));
    Page.Set(QStringLiteral("drag_mrk_lng"), QStringLiteral("11.5"));
    Map.PollPage();
    ASSERT_DOUBLE_EQ(Map.GetMarkerLatitude(), 48.1);
    EXPECT_TRUE(Boxes.Texts().isEmpty());

    for (const char *text : {"91.5, 200", "-91; 0", "N10 0 0 E181 0 0"}) {
        SCOPED_TRACE(text);
        Page.Calls.clear();
        // Comparing with the count from before the input shows that each refused text brings
        // exactly one message box.
        const qsizetype shown = Boxes.Texts().size();
        box->setText(QString::fromUtf8(text));
        emit box->returnPressed();
        ASSERT_EQ(Boxes.Texts().size(), shown + 1);
        EXPECT_EQ(Boxes.Texts().last(), CoordinatesRangeMessage());
        EXPECT_TRUE(CallsOf("setDragMarkerToPosition").isEmpty());
        // Polling again reads what the page holds now, so a marker moved by refused input would
        // show up in the two values below.
        Map.PollPage();
        EXPECT_DOUBLE_EQ(Map.GetMarkerLatitude(), 48.1);
        EXPECT_DOUBLE_EQ(Map.GetMarkerLongitude(), 11.5);
        EXPECT_FALSE(Files.Items[0].Image->HasCoordinates(0));
    }
    // Text that is no coordinate at all keeps its own message.
    box->setText(QStringLiteral("somewhere"));
    emit box->returnPressed();
    EXPECT_TRUE(Boxes.Texts().last().startsWith(QStringLiteral("You put in the coordinate values in a wrong format.")));

    // "Assign Marker to Selected Images" takes the marker where it stayed.
    Page.Set(QStringLiteral("command"), QStringLiteral("POS_MARKER_ASSIGN"));
    // The command takes the same way as a click on the page's link: the poll reads it from the
    // page, and the pane then assigns the map's marker position to the selected image.
    Map.PollPage();
    TimageData &image = *Files.Items[0].Image;
    ASSERT_TRUE(image.HasCoordinates(0));
    EXPECT_DOUBLE_EQ(image.GetLatitude(0), 48.1);
    EXPECT_DOUBLE_EQ(image.GetLongitude(0), 11.5);
}

TEST_F(MapPaneTest, ShowFilesSendsReadVisibleGeotaggedImagesOnce)
{
    Files.Add(47.5, 8.25);                // 101: sent, centres the map
    Files.Add(1000, 1000);                // 102: no position
    Files.Add(46, 7).Visible = false;     // 103: filtered out
    Files.Add(0, 0, false);               // 104: not read yet
    Files.Add(45, 6);                     // 105: sent
    LoadPage();
    Page.Calls.clear();
    Pane->ShowFilesOnMap();
    EXPECT_EQ(CallsOf("addMarker3").size(), 2);
    // The map is centred once, on the first image sent, and not again for 105.
    EXPECT_EQ(CallsOf("setCenter").size(), 1);
    EXPECT_TRUE(CallsOf("setCenter").value(0).startsWith("setCenter(47.5000000000, 8.2500000000"));
    EXPECT_EQ(Pane->OnMapCounter, 2);
    EXPECT_TRUE(Pane->FilesShownOnMap);
    // The unread image was queued for reading instead.
    EXPECT_EQ(Files.Queue.Snapshot(), std::vector<TimageData *>{Files.Items[3].Image.get()});

    Page.Calls.clear();
    // Both images already have their markers, so a second run sends nothing and the count stays at
    // 2.
    Pane->ShowFilesOnMap();
    EXPECT_TRUE(CallsOf("addMarker3").isEmpty());
    EXPECT_EQ(Pane->OnMapCounter, 2);

    // Hiding leaves the filtered-out items alone and sends the others without a position.
    Files.Items[4].Visible = false;
    Pane->HideFilesOnMap();
    // Only 101 is hidden: 105 has just been filtered out, so it keeps its marker and stays in the
    // count.
    EXPECT_EQ(Pane->OnMapCounter, 1);
    EXPECT_TRUE(Pane->HasMarker(105));
    EXPECT_TRUE(CallsOf("addMarker3").value(0).startsWith("addMarker3(1000.0000000000, 1000.0000000000, 101"));
}

TEST_F(MapPaneTest, ShowFilesWhileBusyIsDeferredAndEscapeKeepsSentMarkers)
{
    Files.Add(47.5, 8.25);
    Files.Add(47.6, 8.3);
    Files.Add(47.7, 8.4);
    LoadPage();
    // While other work runs, the pane must not start its own. It sends nothing and leaves an
    // action to be run later in DeferredActions.
    ASSERT_TRUE(Window->BeginWork(1, "other work"));
    Pane->ShowFilesOnMap();
    EXPECT_EQ(Pane->OnMapCounter, 0);
    ASSERT_EQ(Window->Busy.DeferredActions.size(), 1);
    EXPECT_EQ(Window->Busy.DeferredActions[0]->objectName(), "acTimerShowAllFilesOnMap");
    Window->EndWork();

    Window->StartupOptions.ShowAllMarkers = 1;
    // The hook cancels in the middle of the run: the last recorded statement is the first
    // addMarker3, so one marker is out and two images are still to come.
    Page.DuringScript = [this] {
        // Runs before the statement is recorded: this is the centring after the first marker.
        if (Page.Calls.size() && Page.Calls.back().startsWith("addMarker3"))
            Window->Busy.Cancel();
    };
    Pane->ShowFilesOnMap();
    // Left in place, the hook could cancel the next run as well.
    Page.DuringScript = nullptr;
    // The marker sent before the cancel stays counted, so the next run can go on from there. The
    // busy state must be over all the same.
    EXPECT_EQ(Pane->OnMapCounter, 1);
    EXPECT_FALSE(Window->Busy.Working);
    EXPECT_EQ(Window->StartupOptions.ShowAllMarkers, 1); // reset only by a complete run

    // Clearing the flag lets the run go to its end. It sends only the two images still without a
    // marker, which brings the count from 1 to 3.
    Window->Busy.Cancelled = false;
    Pane->ShowFilesOnMap();
    EXPECT_EQ(Pane->OnMapCounter, 3);
    EXPECT_EQ(Window->StartupOptions.ShowAllMarkers, 0);

    // "/SHOWALLMARKERS=OFF" keeps it idle until a command clears the option.
    Pane->HideFilesOnMap();
    Window->StartupOptions.ShowAllMarkers = 2;
    Pane->ShowFilesOnMap();
    EXPECT_EQ(Pane->OnMapCounter, 0);
    Run("acFilesShowOnMap");
    EXPECT_EQ(Pane->OnMapCounter, 3);
}

TEST_F(MapPaneTest, SelectsImagesStrictlyInsideRadiusPlusTenCentimetres)
{
    const double lat = 47.5, lng = 8.25;
    double lat5 = 0, lng5 = 0, lat20 = 0, lng20 = 0;
    // Writes into its first two arguments the point 0.05 m from the start at bearing 90, due east.
    CalcDestinationPoint(lat5, lng5, lat, lng, 0.05, 90);
    Files.Add(lat, lng);
    Files.Add(lat5, lng5);
    Files.Add(1000, 1000);
    LoadPage();

    // Radius 0 still has the margin of 0.1 m, so 0.05 m away counts as the same position. The
    // image at 1000, 1000 has no position and must be left out.
    Pane->SelectImagesNearPosition(0, lat, lng);
    EXPECT_TRUE(Files.Items[0].Selected);
    EXPECT_TRUE(Files.Items[1].Selected); // 5 cm away
    EXPECT_FALSE(Files.Items[2].Selected);

    // Exactly radius + 0.1 m away is outside; a hair less is inside.
    CalcDestinationPoint(lat20, lng20, lat, lng, 20.1, 0);
    // The distance is measured again instead of taken as 20.1, because the computed point carries
    // rounding errors. The limit can then be put exactly on the image, and one micrometre more
    // takes it in.
    const double exact = GetDistanceInMeters(true, lat, lng, lat20, lng20);
    Files.Items[1].Selected = false;
    Pane->SelectImagesNearPosition(exact - 0.1, lat20, lng20);
    EXPECT_FALSE(Files.Items[0].Selected);
    Pane->SelectImagesNearPosition(exact - 0.1 + 1e-6, lat20, lng20);
    EXPECT_TRUE(Files.Items[0].Selected);

    // The page's link with a marker id selects around that image; an unknown id does nothing.
    Files.ClearSelection();
    // 102 is the image 5 cm to the east, so radius 0 around it reaches the first image as well.
    Pane->OnMapSelectNearbyImages(102, 0);
    EXPECT_TRUE(Files.Items[0].Selected);
    Files.ClearSelection();
    Pane->OnMapSelectNearbyImages(999, 10);
    EXPECT_FALSE(Files.Items[0].Selected);
}

TEST_F(MapPaneTest, ShortcutGoesToTheFirstEnabledVisibleActionOnly)
{
    // All four actions share the key, so the order in which they were made decides. The disabled
    // and the hidden one are passed over, and the third gets the key.
    const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::Key_J);
    QAction *disabled = Window->EnsureAction("acTestDisabled", "a", key);
    QAction *hidden = Window->EnsureAction("acTestHidden", "b", key);
    Window->EnsureAction("acTestFirst", "c", key);
    Window->EnsureAction("acTestSecond", "d", key);
    disabled->setEnabled(false);
    hidden->setVisible(false);
    EXPECT_TRUE(Pane->OnMapShortCut(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier));
    // The action is posted, not run on the spot, so its name shows up in Posted. The fourth
    // action, though it matches too, must not follow.
    EXPECT_EQ(Posted, QStringList{"acTestFirst"});
    Posted.clear();
    // The modifiers must match exactly: without Shift no action fits, false is returned and
    // nothing is posted.
    EXPECT_FALSE(Pane->OnMapShortCut(Qt::Key_J, Qt::ControlModifier));
    EXPECT_TRUE(Posted.isEmpty());
}

TEST_F(MapPaneTest, InfoWindowAndMarkerCommandsReachThePage)
{
    Files.Add(47.5, 8.25).Selected = true;
    // The automatic info window follows the focused item, so without a focus there would be no
    // image to show.
    Files.Focused = 0;
    LoadPage();
    Page.Calls.clear();
    Window->Action("acMapFileAutoHint")->trigger(); // checked: the focused image's window
    ASSERT_EQ(CallsOf("showMarkerHint2").size(), 1);
    EXPECT_TRUE(CallsOf("showMarkerHint2")[0].contains("101.jpg")) << CallsOf("showMarkerHint2")[0].toStdString();
    Window->Action("acMapFileAutoHint")->trigger(); // unchecked: closes it
    EXPECT_EQ(CallsOf("hideMarkerHint").size(), 1);

    Window->Action("acMapTypeHybrid")->trigger();
    // The map types exclude each other: choosing one takes the check mark off the other, and the
    // page is told once.
    EXPECT_TRUE(Window->Action("acMapTypeHybrid")->isChecked());
    EXPECT_FALSE(Window->Action("acMapTypeNormal")->isChecked());
    EXPECT_EQ(CallsOf("SetMapType"), QStringList{"SetMapType(2)"});

    // Copy to the data clipboard, then a marker that no longer exists.
    Pane->OnMapCopyData(101, 1);
    ASSERT_TRUE(Pane->DataClipboard);
    EXPECT_TRUE(Pane->DataClipboard->HasCoordinates(0));
    // There is no expectation here: the call passes by returning normally for an id that no image
    // has.
    Pane->OnMapCopyData(555, 1);
}

TEST_F(MapPaneTest, MapErrorsDialogListsTheBridgesErrors)
{
    LoadPage();
    // Makes the fake page answer setCenter with this error text. The list entry is expected to be
    // that text, followed by the statement that failed.
    Page.Failing["setCenter"] = "boom";
    Map.SetCenter(1, 2);
    QStringList shown;
    // Takes the place of the modal dialog, which would otherwise wait for a person. The list has
    // to be read inside the runner, while the dialog exists.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        // A cast to a reference throws when another dialog is opened, so the test cannot go on
        // with the wrong one.
        auto &errors = dynamic_cast<TfrmMapErrors &>(dialog);
        EXPECT_EQ(errors.windowTitle(), "Map Errors");
        for (int i = 0; i < errors.TntListBox1->count(); ++i)
            shown << errors.TntListBox1->item(i)->text();
        return 2;
    };
    // trigger() does nothing on a disabled action, so the states are brought up to date after the
    // error has been recorded.
    Window->UpdateActionStates(); // as the menu opens
    Window->Action("acMapShowErrors")->trigger();
    // The runner is static and outlives this test. Left set, it would hold references to local
    // variables that are gone.
    TfrmLodestampMain::DialogRunner = nullptr;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("boom: setCenter(1.0000000000")) << shown[0].toStdString();
}
