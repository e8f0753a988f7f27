// SPDX-License-Identifier: GPL-3.0-or-later
// The panes a photographer shows and hides, through the whole program.
#include "JourneySupport.h"

#include "geodata/GpsTracks.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTest>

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

// The tracks pane shown in its side area takes a side pane's width, not most
// of the window, and comes back so after a restart: the file list stays the
// window's main part.
TEST_F(Journey, TheTracksPaneKeepsToASidePanesWidthAndAfterARestart)
{
    Photo(QStringLiteral("a.jpg"));
    WriteConfig();
    Start();
    const auto check = [this](const char *when) {
        SCOPED_TRACE(when);
        QDockWidget *tracks = Window->Pane(QStringLiteral("aqdockTracks"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->isVisible() && tracks->width() > 0; }, 5000));
        QApplication::processEvents();
        EXPECT_LE(tracks->width(), Window->width() * 2 / 5) << tracks->width() << " of " << Window->width();
        EXPECT_GE(tracks->width(), 200);
        EXPECT_GE(Window->centralWidget()->width(), Window->width() * 3 / 10) << Window->centralWidget()->width();
    };
    Window->Action(QStringLiteral("acViewDockTracks"))->trigger();
    check("shown");
    Stop();
    Start();
    EXPECT_TRUE(Window->Pane(QStringLiteral("aqdockTracks"))->isVisible()) << "the layout keeps the pane";
    Window->Pane(QStringLiteral("aqdockTracks"))->show();
    check("after a restart");
}
