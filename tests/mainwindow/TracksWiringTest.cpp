// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks pane joined to the other panes of a real window: the map pane's
// bridge over a fake page, its track hooks, the file pane's folder tracks and
// the edit commands.

#include "MapPaneTestSupport.h"

#include "foundation/GeoCoordinate.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/TracksPane.h"

#include <QDockWidget>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

const QByteArray TrackGpx =
    "<?xml version=\"1.0\"?><gpx version=\"1.1\">"
    "<wpt lat=\"47.5\" lon=\"8.5\"><name>Hut</name></wpt>"
    "<wpt lat=\"47.6\" lon=\"8.6\"><name>Lake</name></wpt>"
    "<trk><name>Walk</name><trkseg>"
    "<trkpt lat=\"48.10\" lon=\"11.50\"><time>2010-05-01T09:00:00Z</time></trkpt>"
    "<trkpt lat=\"48.11\" lon=\"11.50\"><time>2010-05-01T09:01:00Z</time></trkpt>"
    "<trkpt lat=\"48.12\" lon=\"11.50\"><time>2010-05-01T09:02:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";

class TracksWiring : public mappanetest::MapPaneFixture {
protected:
    TracksWiring() : Tracks(*Window->TracksPane)
    {
        Window->Pane("aqdockTracks")->show();
        Window->Pane("aqdockMap")->show();
        LoadPage("ok", 48.0, 11.0);
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    TGpsTrack *FindTrack(const QString &name) const
    {
        for (int i = 0; i < Tracks.Tracks().GetCount(); ++i)
            if (Tracks.Tracks().GetTrack(i)->DisplayName.contains(name))
                return Tracks.Tracks().GetTrack(i);
        return nullptr;
    }

    TTracksPane &Tracks;
};

} // namespace

// Opened tracks are drawn through the map pane's bridge; the page's waypoint
// links reach the pane, and a waypoint's position reaches the selected files
// through the map pane's assign.
TEST_F(TracksWiring, TracksDrawOnTheMapPanesBridgeAndWaypointLinksAssign)
{
    Tracks.OpenTrackFiles({Write("trip.gpx", TrackGpx)});
    ASSERT_EQ(Tracks.Tracks().GetCount(), 2);
    EXPECT_EQ(CallsOf("addWayPoint").size(), 2);
    EXPECT_EQ(CallsOf("addTrackWithOpacity").size(), 1);
    ASSERT_TRUE(Map.OnMapWaypointClicked) << "the waypoint events are bound to the bridge";

    const TGpsTrack *waypoints = nullptr;
    for (int i = 0; i < Tracks.Tracks().GetCount(); ++i)
        if (Tracks.Tracks().GetTrack(i)->IsWaypointTrack)
            waypoints = Tracks.Tracks().GetTrack(i);
    ASSERT_NE(waypoints, nullptr);
    const QString id = waypoints->Points.at(1).GetIdText();
    Page.Calls.clear();
    Map.OnMapWaypointClicked(id, 0);
    EXPECT_FALSE(CallsOf("showWaypointHint2").isEmpty());

    Files.Add(1000, 1000);
    Files.Add(1000, 1000);
    mappanetest::FakeItem &first = Files.Items[0];
    first.Selected = true;
    Map.OnMapAssignWaypoint(id, 0);
    EXPECT_NEAR(first.Image->GetLatitude(0), 47.6, 1e-9);
    EXPECT_NEAR(first.Image->GetLongitude(0), 8.6, 1e-9);
    EXPECT_FALSE(IsPositionSet(Files.Items[1].Image->GetLatitude(0), Files.Items[1].Image->GetLongitude(0)));

    // A new page gets the visible tracks again.
    Page.Calls.clear();
    Pane->ResendVisibleTracks();
    EXPECT_EQ(CallsOf("addTrackWithOpacity").size(), 1);
    EXPECT_EQ(CallsOf("addWayPoint").size(), 2);
    FindTrack("Walk")->SetVisible(false);
    Page.Calls.clear();
    Pane->ResendVisibleTracks();
    EXPECT_TRUE(CallsOf("addTrackWithOpacity").isEmpty());
}

// The map pane asks the tracks for the nearest point, the focused point and
// the point under the marker; the marker position reaches the sync run.
TEST_F(TracksWiring, MarkerAndTrackPointListFollowEachOther)
{
    Tracks.OpenTrackFiles({Write("trip.gpx", TrackGpx)});
    TGpsTrack *walk = FindTrack("Walk");
    ASSERT_NE(walk, nullptr);

    const TTrackDistance near = Pane->NearestTrackPoint(48.11, 11.5);
    EXPECT_TRUE(near.Found);
    EXPECT_LT(near.DistanceMetres, 1);
    EXPECT_NEAR(near.Time, walk->Points.at(1).Time, 1e-9);

    double latitude = 0, longitude = 0, time = 0;
    ASSERT_TRUE(Tracks.MarkerPosition(latitude, longitude));
    EXPECT_DOUBLE_EQ(latitude, 48.0);
    EXPECT_DOUBLE_EQ(longitude, 11.0);

    // With the list hidden nothing is focused and the marker selects nothing.
    Pane->SelectTrackPoint(48.12, 11.5);
    EXPECT_FALSE(Pane->GetFocusedTrackPoint(time, latitude, longitude));
    Window->Action("acShowTrackPoints")->setChecked(true);
    Pane->SelectTrackPoint(48.12, 11.5);
    ASSERT_TRUE(Pane->GetFocusedTrackPoint(time, latitude, longitude));
    EXPECT_DOUBLE_EQ(latitude, 48.12);
    EXPECT_DOUBLE_EQ(time, walk->Points.at(2).Time);

    // Moving the marker onto a point tells the map pane who moved it.
    Page.Calls.clear();
    Tracks.MoveMarkerToPoint(walk->Points.at(0));
    EXPECT_TRUE(Pane->MarkerMovedByTrackPoint);
    EXPECT_EQ(CallsOf("setDragMarkerToPosition").size(), 1);
}

// The listed folder's tracks load once per listing and leave with it.
TEST_F(TracksWiring, FolderTracksLoadOncePerListingAndLeaveWithIt)
{
    QTemporaryDir folder;
    testsupport::writeFile(folder.filePath("day.gpx"), TrackGpx);
    Window->ListedFolder = folder.path();
    TFilePane &files = *Window->FilePane;
    files.FolderTracksLoaded = false;
    files.LoadFolderTracks();
    EXPECT_TRUE(files.FolderTracksLoaded);
    const int listed = Tracks.Tracks().GetCount();
    ASSERT_GT(listed, 0);
    EXPECT_TRUE(Tracks.Tracks().GetTrack(0)->IsFolderTrack);

    testsupport::writeFile(folder.filePath("later.gpx"), TrackGpx);
    Pane->LoadFolderTracks(); // the page loaded: the same listing is not read again
    EXPECT_EQ(Tracks.Tracks().GetCount(), listed);

    Tracks.OpenTrackFiles({Write("own.gpx", TrackGpx)});
    files.RemoveFolderTracksFromMap();
    EXPECT_FALSE(files.FolderTracksLoaded);
    EXPECT_EQ(Tracks.Tracks().GetCount(), 2) << "only the opened file's tracks stay";
}

// The edit commands reach the tracks tree, and a waypoint's name reaches the
// selected images in one undo group.
TEST_F(TracksWiring, EditCommandsAndTrackTextsMeetInOneUndoGroup)
{
    const QString path = Write("trip.gpx", TrackGpx);
    Tracks.OpenTrackFiles({path});
    TEditCommands &edits = *Window->Edits;
    Tracks.SelectTrackFileNode(path);
    EXPECT_EQ(edits.GetFocusedTrackFileName(), path);
    EXPECT_FALSE(edits.TracksTreeFocused());

    auto image = imagedatatest::MakeReadRecord([](TimageData &r) { r.SetFileName("/photos/a.jpg"); });
    edits.SelectedImages = [&image] { return std::vector<TimageData *>{image.get()}; };
    Tracks.AssignTextToSelectedFiles(fiSublocation, QStringLiteral("Hut"));
    EXPECT_EQ(image->GetItemValue(fiSublocation).AsText(), "Hut");
    ASSERT_TRUE(edits.History().CanUndo());
    edits.Undo();
    EXPECT_TRUE(image->GetItemValue(fiSublocation).AsText().isEmpty());
    EXPECT_FALSE(edits.History().CanUndo());
    EXPECT_EQ(Tracks.History(), &edits.History());
}
