// SPDX-License-Identifier: GPL-3.0-or-later
// The panes a photographer shows and hides, through the whole program.
#include "JourneySupport.h"

#include "geodata/GpsTracks.h"

#include <QAction>

using journeys::Journey;

namespace {

const QByteArray WalkGpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Walk</name><trkseg>"
                           "<trkpt lat=\"46.50\" lon=\"7.50\"><time>2010-05-01T09:00:00Z</time></trkpt>"
                           "<trkpt lat=\"46.51\" lon=\"7.51\"><time>2010-05-01T09:01:00Z</time></trkpt>"
                           "</trkseg></trk></gpx>\n";

int FolderTracks(TTracksPane &pane)
{
    int count = 0;
    for (int i = 0; i < pane.Tracks().GetCount(); ++i)
        count += pane.Tracks().GetTrack(i)->IsFolderTrack;
    return count;
}

} // namespace

// A folder listed while the map and the tracks pane are hidden lists its
// tracks once the tracks pane is shown, and only once.
TEST_F(Journey, ShowingTheTracksPaneListsTheFoldersTracks)
{
    Photo(QStringLiteral("a.jpg"));
    WriteConfig("[Map]\r\nMapShowLastPositionOnStartup=0\r\n");
    Start();
    QDockWidget *map = Window->Pane(QStringLiteral("aqdockMap"));
    QDockWidget *tracks = Window->Pane(QStringLiteral("aqdockTracks"));
    map->hide();
    tracks->hide();
    testsupport::writeFile(QDir(Photos()).filePath(QStringLiteral("walk.gpx")), WalkGpx);
    QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
    Window->Action(QStringLiteral("acFilesRefresh"))->trigger();
    if (rebuilt.isEmpty())
        ASSERT_TRUE(rebuilt.wait(20000));
    TTracksPane &pane = *Window->TracksPane;
    EXPECT_EQ(FolderTracks(pane), 0) << "no pane shows them yet";

    Window->Action(QStringLiteral("acViewDockTracks"))->trigger();
    ASSERT_TRUE(tracks->isVisible());
    EXPECT_EQ(FolderTracks(pane), 1);
    EXPECT_TRUE(Files->FolderTracksLoaded);

    // Shown again, the same listing is not read twice.
    tracks->hide();
    tracks->show();
    EXPECT_EQ(FolderTracks(pane), 1);
}
