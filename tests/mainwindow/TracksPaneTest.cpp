// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/TracksPane.h"

#include "foundation/ui/MessageDialog.h"
#include "geodata/GoogleMap.h"
#include "geodata/FakeMapPage.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {


// Checks the tree of GPS tracks and waypoints in two layers. The rule tests call free functions
// for order, texts, action states and messages, with hand-made values and no window. The tests on
// the fixture write small files to a temporary folder, or add tracks directly, and then look at
// the pane of a real main window: its tree model, its point list, the track objects behind the
// nodes and the files it saves. A script object stands in for the user at message boxes and keeps
// their texts for checking.
const TDateTime T0 = testsupport::EncodeDateTime(2009, 7, 1, 10, 0, 0, 0);

// Builds one track with a point for each entry of seconds, counted from T0. A TDateTime counts
// days, so 60 is added as 60 / 86400. The name goes in unescaped: a caller who wants a "<" in it
// has to write the entity. Neighbouring points lie 0.0001 degrees of longitude apart, about 7
// metres at this latitude.
QByteArray GpxTrack(const QByteArray &name, const std::vector<int> &seconds)
{
    QByteArray trk = "<trk><name>" + name + "</name><trkseg>";
    for (size_t i = 0; i < seconds.size(); ++i)
        trk += "<trkpt lat=\"48.1\" lon=\"" + QByteArray::number(11.5 + 0.0001 * double(i), 'f', 4) +
               "\"><time>" +
               platform::FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss'Z'"), T0 + seconds[i] / 86400.0)
                   .toLatin1() +
               "</time></trkpt>";
    return trk + "</trkseg></trk>";
}

// The number is appended to "47." as digits, so W0 lies at 47.100 and W899 at 47.999, but W900 at
// 47.1000, the latitude of W0 again. Tell the waypoints apart by name, not by position.
QByteArray GpxWaypoints(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "<wpt lat=\"47." + QByteArray::number(100 + i) + "\" lon=\"8.5\"><name>W" + QByteArray::number(i) +
                "</name></wpt>";
    return body;
}

QByteArray Gpx(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\">" + body + "</gpx>";
}

// Makes a track as if it had been loaded, without reading a file, so the path needn't exist. A
// time of 0 means "no time", and one point with a time is enough to make the track timed. The
// collection takes ownership; the returned pointer is only borrowed. The pane's tree doesn't learn
// of the track here, which is why the fixture tests call AddTrackNodes afterwards.
TGpsTrack *MakeTrack(TGpsTracks &tracks, const QString &file, const QString &name, std::vector<double> times,
                     bool waypoints = false)
{
    auto track = std::make_unique<TGpsTrack>(&tracks, file);
    track->DisplayName = name;
    track->Loaded = true;
    track->IsWaypointTrack = waypoints;
    for (size_t i = 0; i < times.size(); ++i)
        track->AddPoint(times[i], 47.0 + 0.01 * double(i), 8.0 + 0.01 * double(i));
    track->Timed = std::any_of(times.begin(), times.end(), [](double t) { return t > 0; });
    return tracks.AppendTrack(std::move(track));
}

} // namespace

// --- Widget-free rules ---------------------------------------------------------

TEST(TracksPaneRules, NodeOrderByKindDateAndName)
{
    TGpsTracks tracks;
    TGpsTrack *early = MakeTrack(tracks, "/t/b.gpx", "Early", {T0});
    TGpsTrack *late = MakeTrack(tracks, "/t/a.gpx", "Late", {T0 + 1});
    TGpsTrack *untimed = MakeTrack(tracks, "/t/0.gpx", "Untimed", {0});
    // The times are out of order on purpose: point 0 is the latest, point 1 has no time and point
    // 2 is the earlier timed one, so sorting by time gives 2, 0, 1 and can't be mistaken for
    // sorting by index.
    TGpsTrack *wpts = MakeTrack(tracks, "/t/w.gpx", "W", {T0 + 2, 0, T0 + 1}, true);
    // The three kinds of node differ in what is filled in: a file node has a path and no track, a
    // track node a track and the index -1, a point node a track and the index of its point.
    const TTrackNode file{"/t/c.gpx", nullptr, -1}, earlyN{"", early, -1}, lateN{"", late, -1},
        untimedN{"", untimed, -1}, wptsN{"", wpts, -1}, p0{"", wpts, 0}, p1{"", wpts, 1}, p2{"", wpts, 2};
    // Expected is -1 when A goes first, 1 when B does and 0 for the same node. Swapping A and B
    // has to turn the sign, as the two cases of waypoints against lines show.
    struct Case {
        const char *What;
        TTrackNode A, B;
        bool ByDate;
        int Expected;
    } cases[] = {
        {"by name: paths", earlyN, lateN, false, 1},
        {"by date: dates", earlyN, lateN, true, -1},
        {"untimed last by date", untimedN, lateN, true, 1},
        {"file before waypoints", file, wptsN, false, -1},
        {"waypoints before lines", wptsN, earlyN, true, -1},
        {"lines after waypoints", lateN, wptsN, false, 1},
        {"file without time after a timed track", file, earlyN, true, 1},
        {"tie of file and track: file first", file, untimedN, true, -1},
        {"timed point before untimed", p1, p2, false, 1},
        {"points by time", p0, p2, false, 1},
        {"same point", p0, p0, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareTrackNodes(c.A, c.B, c.ByDate, tracks), c.Expected) << c.What;
}

TEST(TracksPaneRules, PointValuesInBothUnits)
{
    // Distance and altitude are held in metres and speed in metres per second: 1000 m are 0.62
    // miles, 100 m are 328.1 feet and 10 m/s are 22.37 mph or 36 km/h. The first argument is the
    // time; with 0 the time text stays empty.
    TGpsTrackItem point(nullptr, 0, 47, 8);
    point.Distance = 1000;
    point.Altitude = 100;
    point.Speed = 10;
    point.SetCourse(90);
    const TTrackPointValues imperial = FormatTrackPointValues(point, 1);
    EXPECT_EQ(imperial.Distance, "0.62 m");
    EXPECT_EQ(imperial.Altitude, "328.1 ft");
    EXPECT_EQ(imperial.Speed, "22.37 mph");
    EXPECT_EQ(imperial.Course, QString("90.0") + QChar(0xB0));
    EXPECT_TRUE(imperial.Time.isEmpty());
    const TTrackPointValues metric = FormatTrackPointValues(point, 0);
    EXPECT_EQ(metric.Distance, "1.00 km");
    EXPECT_EQ(metric.Altitude, "100.0 m");
    EXPECT_EQ(metric.Speed, "36.00 km/h");

    TGpsTrackItem bare(nullptr, 0, 47.5, 8.25);
    bare.SetCourse(400); // out of range counts as none
    EXPECT_EQ(TrackPointRowText(bare, 0, 120, {}), "001: (47.50000000; 8.25000000)");
    // The index counts from 0 and the shown number from 1, padded with zeros to the digits of the
    // point count: index 119 of 120 gives "120", index 0 "001", and with only 9 points index 4 is
    // a plain "5".
    EXPECT_EQ(TrackPointRowText(bare, 119, 120, {}).left(5), "120: ");
    EXPECT_EQ(TrackPointRowText(bare, 4, 9, {}).left(3), "5: ");
    // The user's notation of coordinates, degree signs and all.
    platform::setSystemAnsiCodePage(1252);
    // Degrees with decimal minutes: 0.42 * 60 = 25.2 gives N40 and 25.2000, and -3.7 becomes W3
    // and 42.0000, the sign turning into the letter.
    TGpsTrackItem north(nullptr, 0, 40.42, -3.7);
    TTrackPointFormat notation;
    notation.CoordFormat = 1;
    notation.LanguageCode = QStringLiteral("EN");
    notation.SexagesimalSeconds = false;
    EXPECT_EQ(TrackPointRowText(north, 0, 1, notation),
              QString::fromUtf8("1: (N40\u00b025.2000'; W3\u00b042.0000')"));
    // A missing value keeps its line and shows "-". The course of 400 set above ends up there too.
    EXPECT_EQ(TrackPointHint(bare, 0),
              "Date/Time [UTC]: -\nDistance: -\nAltitude: -\nSpeed: -\nDirection: -");
}

TEST(TracksPaneRules, ActionStatesTable)
{
    const QStringList always{"acTrackOpen",        "subTracksSortOrder",    "acTracksExpandAll",
                             "acTracksCollapseAll", "acTracksShowSelecteds", "acTracksHideSelecteds"};
    // Extra holds what the input enables beyond the list above. Input braces that stop early leave
    // the remaining flags at their defaults, so the row for pane and focus names only the flags up
    // to the focus.
    struct Case {
        const char *What;
        TTrackActionInput In;
        QStringList Extra;
    } cases[] = {
        {"working disables all", {true, true, true, true, true, true, true}, {}},
        {"nothing shown", {}, {}},
        {"pane, no focus", {false, true}, {}},
        {"pane and focus", {false, true, false, false, true}, {"acTracksRemove", "acTracksRenameTrackFile"}},
        {"pane, focus, map",
         {false, true, true, false, true},
         {"acTrackZoom", "acTracksRemove", "acTracksRenameTrackFile", "coTracksMaxZoomLevel",
          "acTracksSaveSelecteds"}},
        {"waypoint focused, track selected, map loaded",
         {false, true, true, true, true, true, true},
         {"acTracksSetColor", "acTrackZoom", "acWaypointToFavorite", "acTracksRemove", "acTracksRenameTrackFile",
          "coTracksMaxZoomLevel", "acTracksSaveSelecteds", "acWaypointsAutoHint"}},
        {"colour needs the pane", {false, false, true, true, false, false, true}, {"acWaypointsAutoHint"}},
    };
    for (const Case &c : cases) {
        // Working overrides the rest: not even the actions of the common list stay enabled,
        // although the first case sets the other flags as well.
        QStringList expected = c.In.Working ? QStringList() : c.Extra;
        if (!c.In.Working)
            expected += always;
        QStringList got = EnabledTrackActions(c.In);
        // Both lists are sorted because only the set of enabled names matters, not the order in
        // which they are returned.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected) << c.What;
        // Whatever can be enabled must also be in the full list of names; an action added to the
        // rules but not to that list fails here.
        for (const QString &name : got)
            EXPECT_TRUE(TrackActionNames().contains(name)) << name.toStdString();
    }
}

TEST(TracksPaneRules, WaypointInfoEscapesNameAndId)
{
    TWaypointInfoTexts texts;
    texts.SublocationCaption = "Sublocation";
    texts.ObjectNameCaption = "Object <Name>";
    const QString html = WaypointInfoHtml("Hut \"A\" <script>x</script>", "12-3", 14, 24, 28, texts);
    EXPECT_TRUE(html.contains("&nbsp;&nbsp;Hut &quot;A&quot; &lt;script&gt;x&lt;/script&gt;</h3>"));
    EXPECT_FALSE(html.contains("<script>"));
    // The call stands inside an attribute that is itself bounded by quotes, so the quotes around
    // the id have to be written as &quot; or they would end the attribute. The number after the id
    // tells the links apart: 14 for the position, 28 for the object name.
    EXPECT_TRUE(html.contains("OnAssignWaypointToImages2(&quot;12-3&quot;, 14);\">Assign Position to Selected "
                              "Images</a><br>Assign Name to Selected Images: <b>"));
    EXPECT_TRUE(html.contains("OnAssignWaypointToImages2(&quot;12-3&quot;, 28);\">Object &lt;Name&gt;</a></b></div>"));
}

TEST(TracksPaneRules, FailedLoadMessages)
{
    EXPECT_EQ(FailedTrackFilesMessage({}, 2), "");
    EXPECT_EQ(FailedTrackFilesMessage({"a.gpx"}, 1), "The file \"a.gpx\" doesn't seem to be a valid GPS track file.");
    EXPECT_EQ(FailedTrackFilesMessage({"a.gpx", "b.log"}, 3),
              "The files\r\n\r\na.gpx\r\nb.log\r\n\r\ndoesn't seem to be valid GPS track files.");
}

// --- The pane in the window ----------------------------------------------------

class TracksPaneTest : public testing::Test {
protected:
    // Pane is a reference into Window, so Window has to stay declared before it; members are built
    // in the order of their declaration, whatever the initialiser list says.
    TracksPaneTest() : Pane(*Window.TracksPane)
    {
        Window.Pane("aqdockTracks")->show();
    }
    // Returns the full path, so that writing a file can stand right inside the list given to
    // OpenTrackFiles.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    QStandardItemModel &Model() { return *Pane.TreeModel(); }
    QStringList TopTexts()
    {
        QStringList texts;
        for (int row = 0; row < Model().rowCount(); ++row)
            texts << Model().item(row)->text();
        return texts;
    }

    // Declared first and therefore destroyed last: the folder with the track files outlives the
    // window that has opened them.
    QTemporaryDir Dir;
    TfrmLodestampMain Window;
    TTracksPane &Pane;
};

TEST_F(TracksPaneTest, FileNodesOnlyForFilesOfSeveralTracks)
{
    TMessageDialogScript messages;
    // The file with one track gets no file node: its track stands at the top level with the file
    // name before its own. The file with two tracks gets a file node with both below it.
    Pane.OpenTrackFiles({Write("one.gpx", Gpx(GpxTrack("Solo", {0, 60}))),
                         Write("two.gpx", Gpx(GpxTrack("A", {0, 60}) + GpxTrack("B", {120, 180})))});
    EXPECT_TRUE(messages.Texts().isEmpty());
    ASSERT_EQ(Model().rowCount(), 2);
    const TTrackNode first = TTracksPane::NodeOf(Model().item(0));
    const TTrackNode second = TTracksPane::NodeOf(Model().item(1));
    // Sorted by path: one.gpx, then the file node of two.gpx.
    ASSERT_TRUE(first.IsTrack());
    EXPECT_TRUE(Model().item(0)->text().startsWith("one.gpx - Solo ("));
    ASSERT_TRUE(second.IsFile());
    EXPECT_EQ(Model().item(1)->rowCount(), 2);
    EXPECT_TRUE(Pane.HasLooseTrackNodes());
    // Opened tracks are shown: every box checked, the file node too.
    EXPECT_EQ(Model().item(1)->checkState(), Qt::Checked);

    // Hiding one child makes the file node mixed; removing it leaves a file node of one child.
    Model().item(1)->child(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Model().item(1)->checkState(), Qt::PartiallyChecked);
    // The check box is more than display: unchecking the node has hidden the track itself.
    EXPECT_FALSE(TTracksPane::NodeOf(Model().item(1)->child(0)).Track->Visible);
}

// Names from track files are text in the tool tips too, never markup.
TEST_F(TracksPaneTest, ToolTipsShowNamesAsTheyStand)
{
    TMessageDialogScript messages;
    // The entities are resolved when the file is read, so the name is really <i>Solo</i>, brackets
    // included.
    Pane.OpenTrackFiles({Write("one.gpx", Gpx(GpxTrack("&lt;i&gt;Solo&lt;/i&gt;", {0, 60}))),
                         Write("two.gpx", Gpx(GpxTrack("&lt;b&gt;A", {0, 60}) + GpxTrack("B", {120, 180})))});
    ASSERT_EQ(Model().rowCount(), 2);
    QList<const QStandardItem *> items{Model().item(0), Model().item(1), Model().item(1)->child(0)};
    for (const QStandardItem *item : items) {
        const QString text = item->data(Qt::DisplayRole).toString();
        SCOPED_TRACE(text.toStdString());
        // Reads the tool tip as a rich text view would. Had the name been put in unescaped, its
        // tags would be taken as formatting and vanish from the plain text, which would then
        // differ from the node's text.
        QTextDocument tip;
        tip.setHtml(item->data(Qt::ToolTipRole).toString());
        EXPECT_EQ(tip.toPlainText(), text);
    }
    EXPECT_TRUE(Model().item(0)->text().contains("<i>Solo</i>"));
}

TEST_F(TracksPaneTest, TrackNodesShowABandOfTheirColour)
{
    TMessageDialogScript messages;
    Pane.OpenTrackFiles({Write("one.gpx", Gpx(GpxTrack("Solo", {0, 60})))});
    ASSERT_EQ(Model().rowCount(), 1);
    for (const uint32_t color : {0x123456u, 255u}) {
        TTracksPane::NodeOf(Model().item(0)).Track->SetColor(color);
        const QImage icon =
            Model().item(0)->data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().convertToFormat(
                QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        // The colour holds red in its lowest byte: 0x123456 is red 0x56, green 0x34 and blue 0x12,
        // and 255 is pure red. Taking it for the usual RGB order would swap red and blue.
        EXPECT_EQ(icon.pixel(3, 7), qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int(color >> 16)));
        // Above the band the icon stays transparent, so the colour mustn't fill the whole square.
        EXPECT_EQ(qAlpha(icon.pixel(3, 2)), 0);
    }
}

TEST_F(TracksPaneTest, WaypointListsShortAsNodesLongAsALine)
{
    TMessageDialogScript messages;
    Pane.OpenTrackFiles({Write("few.gpx", Gpx(GpxWaypoints(3))), Write("many.gpx", Gpx(GpxWaypoints(1200)))});
    ASSERT_EQ(Model().rowCount(), 2);
    QStandardItem *few = Model().item(0);
    QStandardItem *many = Model().item(1);
    // Which of the two comes first isn't taken for granted; the pointers are swapped if needed, so
    // the checks below don't depend on the sort order.
    if (!TTracksPane::NodeOf(few).Track->DrawsAsWaypoints())
        std::swap(few, many);
    EXPECT_EQ(few->rowCount(), 3);
    EXPECT_TRUE(few->text().contains("3 Waypoints"));
    EXPECT_EQ(many->rowCount(), 0);
    EXPECT_TRUE(TTracksPane::NodeOf(many).IsLineTrack());
    // Such a node has no children from which a mixed check state could be derived, so its box must
    // stand for itself.
    EXPECT_FALSE(many->flags().testFlag(Qt::ItemIsAutoTristate));

    // Removing one waypoint node removes the whole file's tracks.
    Pane.TracksTree()->selectionModel()->select(few->child(1)->index(),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Pane.RemoveSelectedTracks();
    EXPECT_EQ(Pane.Tracks().GetCount(), 1);
    EXPECT_EQ(Model().rowCount(), 1);
}

TEST_F(TracksPaneTest, UnreadableFilesAreNamedInOneMessage)
{
    // One answer for each of the two openings below that end in a message.
    TMessageDialogScript messages{mrOk, mrOk};
    Pane.OpenTrackFiles({Write("good.gpx", Gpx(GpxTrack("A", {0, 60}))), Write("bad.gpx", "no track here"),
                         Write("also.gpx", Gpx(GpxTrack("B", {0, 60})))});
    // The wording follows the number of files opened, not of those that failed: one bad file among
    // three still gives the plural form, while the single file opened below gives the singular.
    EXPECT_EQ(messages.Texts(),
              QStringList{"The files\r\n\r\nbad.gpx\r\n\r\ndoesn't seem to be valid GPS track files."});
    // A bad file in the middle doesn't stop the others: the one before it and the one after it are
    // both loaded.
    EXPECT_EQ(Pane.Tracks().GetCount(), 2);
    EXPECT_FALSE(Window.Busy.Working);

    Pane.OpenTrackFiles({Write("bad2.gpx", "")});
    EXPECT_EQ(messages.Texts().last(), "The file \"bad2.gpx\" doesn't seem to be a valid GPS track file.");
}

TEST_F(TracksPaneTest, UntimedTracksSortLastByDate)
{
    TGpsTracks &tracks = Pane.Tracks();
    // The path of the untimed track sorts first on purpose. It leads while the order is by name,
    // and only sorting by date can move it behind the timed one.
    TGpsTrack *untimed = MakeTrack(tracks, "/t/a.gpx", "Untimed", {0, 0});
    TGpsTrack *timed = MakeTrack(tracks, "/t/b.gpx", "Timed", {T0, T0 + 0.01});
    Pane.AddTrackNodes(untimed);
    Pane.AddTrackNodes(timed);
    EXPECT_EQ(TTracksPane::NodeOf(Model().item(0)).Track, untimed);
    Pane.SetSortByDate(true);
    EXPECT_EQ(TTracksPane::NodeOf(Model().item(0)).Track, timed);
    EXPECT_EQ(TTracksPane::NodeOf(Model().item(1)).Track, untimed);
}

TEST_F(TracksPaneTest, SelectTrackPointOfAnotherTrackRefocusesTheTree)
{
    // The point list has to be shown first, since a focused point is only reported while it is
    // visible, as the end of this test checks.
    Window.Action("acShowTrackPoints")->setChecked(true);
    TGpsTracks &tracks = Pane.Tracks();
    TGpsTrack *a = MakeTrack(tracks, "/t/a.gpx", "A", {T0, T0 + 0.01});
    TGpsTrack *b = MakeTrack(tracks, "/t/b.gpx", "B", {T0, T0 + 0.01, T0 + 0.02});
    Pane.AddTrackNodes(a);
    Pane.AddTrackNodes(b);
    Pane.SelectTrack(a);
    // The point belongs to b while a has the focus. The pane must therefore move the tree's focus
    // and refill the list, from the two points of a to the three of b, before it can select the
    // row.
    Pane.SelectTrackPoint(b->GetPoint(2));
    EXPECT_EQ(Pane.GetFocusedTrack(), b);
    EXPECT_EQ(Pane.GetFocusedTrackPoint(), b->GetPoint(2));
    EXPECT_EQ(Pane.PointsList()->model()->rowCount(), 3);
    // Both flags must be down again after the nested selection; one left set would still mark a
    // selection as running.
    EXPECT_FALSE(Pane.SelectingTrack || Pane.SelectingTrackPoint);
    // Hidden list: no focused point.
    Window.Action("acShowTrackPoints")->setChecked(false);
    EXPECT_EQ(Pane.GetFocusedTrackPoint(), nullptr);
}

TEST_F(TracksPaneTest, PointChoiceWithoutTracksOnlyOpensTheOpenCommand)
{
    int opened = 0;
    // Replaces the file choice, so no dialog opens; the empty list is what a user who chooses
    // nothing would give. The counter shows that the question was put exactly once.
    Pane.ChooseTrackFiles = [&opened] {
        ++opened;
        return QStringList();
    };
    Pane.ShowTrackPointsForChoice();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Window.Action("acShowTrackPoints")->isChecked());
}

TEST_F(TracksPaneTest, SavingWritesChosenPointsOrEveryTrackOfAnUnloadedFile)
{
    // The one answer is meant for the overwrite question further down. The first save goes to a
    // new file and asks nothing.
    TMessageDialogScript messages{mrNo};
    Pane.OpenTrackFiles({Write("few.gpx", Gpx(GpxWaypoints(3)))});
    ASSERT_EQ(Model().rowCount(), 1);
    QStandardItem *second = Model().item(0)->child(1);
    ASSERT_NE(second, nullptr);
    Pane.TracksTree()->selectionModel()->select(second->index(),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    std::vector<TGpsTracks::SaveItem> items;
    // One waypoint node is selected, so one item comes back, not the three points of the list.
    ASSERT_EQ(Pane.CollectSelectedTrackItems(true, true, false, &items), 1);
    const QString out = Dir.filePath("out.ltk");
    ASSERT_TRUE(Pane.SaveTracks(items, out));
    const QByteArray written = testsupport::readFile(out);
    EXPECT_EQ(written.count("\r\n"), 2) << written.constData(); // the list's line and one point
    EXPECT_TRUE(written.contains(TTracksPane::NodeOf(second).Point()->Name.toUtf8()));

    // Declining to overwrite changes nothing.
    EXPECT_FALSE(Pane.SaveTracks(items, out));
    EXPECT_EQ(testsupport::readFile(out), written);

    // A track of a file only listed is loaded first; every track of the file is written.
    TGpsTrackList listed;
    // Lists the tracks of the file without reading their points, as the check of Loaded below
    // confirms; that is the state the next save has to cope with.
    LoadTrackFile(Pane.Tracks(), Write("two.gpx", Gpx(GpxTrack("A", {0, 60}) + GpxTrack("B", {120, 180}))), &listed,
                  true, false);
    ASSERT_FALSE(listed.empty());
    ASSERT_FALSE(listed.front()->Loaded);
    const QString both = Dir.filePath("both.ltk");
    // A null point in the item stands for the whole track. Only the first track is asked for, yet
    // two track headers are expected, because loading brings in the file as a whole.
    ASSERT_TRUE(Pane.SaveTracks({{listed.front(), nullptr}}, both));
    EXPECT_EQ(testsupport::readFile(both).count("trk, "), 2);
    EXPECT_FALSE(Window.Busy.Working);
}

TEST_F(TracksPaneTest, FolderTracksAreListedAndTheFirstFileShown)
{
    Write("a.gpx", Gpx(GpxTrack("A", {0, 60})));
    Write("b.gpx", Gpx(GpxTrack("B", {0, 60})));
    Window.ListedFolder = Dir.path();
    Pane.Options.LoadDirTracks = true;
    // The limit holds for showing, not for listing: with 1, both files get their nodes but only
    // one track is visible.
    Pane.Options.MaxLoadDirTracksCount = 1;
    Pane.LoadFolderTracks();
    EXPECT_TRUE(Pane.FolderTracksLoaded);
    ASSERT_EQ(Pane.Tracks().GetCount(), 2);
    // The folder's tracks asked for again (as a listing that ends during the
    // load does) are not listed twice.
    Pane.LoadFolderTracks();
    ASSERT_EQ(Pane.Tracks().GetCount(), 2);
    EXPECT_EQ(Pane.Tracks().GetVisibleCount(), 1);
    EXPECT_EQ(Model().rowCount(), 2);
    EXPECT_FALSE(Window.Busy.Working);
    // After the load the tracks must not keep a pointer to a cancel flag that belonged to it.
    EXPECT_EQ(Pane.Tracks().CancelFlag, nullptr);
}

TEST_F(TracksPaneTest, WaypointInfoWindowAndItsLinks)
{
    maptest::FakeMapPage page;
    TGoogleMap map(page, 47, 8, 10, 0, QString());
    map.LoadMap(QStringLiteral("map/lodestamp_map.html"));
    page.Set(QStringLiteral("status"), QStringLiteral("ok"));
    page.Complete();
    // The map takes notice of the page only when polled, so the status and the completed load have
    // to be set before this call; the events further down need a loaded map.
    map.PollPage();
    Pane.Map = [&map] { return &map; };
    Pane.BindMapEvents(map);
    QStringList assigned;
    // This hook and the next write down what would be assigned to the images, so the order and the
    // number of assignments can be compared at the end.
    Pane.AssignPositionToFiles = [&assigned](double lat, double lon, double) {
        assigned << QStringLiteral("position %1 %2").arg(lat).arg(lon);
    };
    Pane.AssignTextToSelectedFiles = [&assigned](int field, const QString &text) {
        assigned << QStringLiteral("field %1 %2").arg(field).arg(text);
    };

    TMessageDialogScript messages;
    Pane.OpenTrackFiles({Write("few.gpx", Gpx(GpxWaypoints(3)))});
    const TGpsTrackItem *point = TTracksPane::NodeOf(Model().item(0)->child(2)).Point();
    ASSERT_NE(point, nullptr);
    const QString id = point->GetIdText();
    // Drops the calls made while the file was opened; what the filter finds below then comes from
    // the click alone.
    page.Calls.clear();
    map.OnMapWaypointClicked(id, 0);
    EXPECT_EQ(Pane.GetFocusedWaypointId(), id);
    ASSERT_FALSE(page.Calls.filter("showWaypointHint2(").isEmpty());
    EXPECT_TRUE(page.Calls.filter("showWaypointHint2(").last().contains(point->Name));

    map.OnMapAssignWaypoint(id, 0);
    // The map names a field by its persistent number, while the pane passes on the field itself,
    // so the recorded text holds int(fiSublocation). The number 0 stands for the position instead
    // of a field.
    map.OnMapAssignWaypoint(id, GetFieldPersistentNumber(fiSublocation));
    map.OnMapAssignWaypoint(QStringLiteral("999999-1"), 0); // a stale element
    EXPECT_EQ(assigned, (QStringList{QStringLiteral("position %1 %2").arg(point->Latitude).arg(point->Longitude),
                                     QStringLiteral("field %1 %2").arg(int(fiSublocation)).arg(point->Name)}));
}

TEST_F(TracksPaneTest, CustomColoursReplaceTheirSectionOnly)
{
    Pane.CustomColorsFile = Write("config.ini", "[Files]\r\nTracks=/gps\r\n[TracksCustomColors]\r\nOld=5\r\n");
    Pane.SaveCustomColors({0x0000FF, 0x00FF00});
    QList<uint32_t> colors;
    Pane.LoadCustomColors(colors);
    EXPECT_EQ(colors, (QList<uint32_t>{0x0000FF, 0x00FF00}));
    // Saving one colour after two must leave nothing of the second behind; the section is
    // replaced, not merged.
    Pane.SaveCustomColors({1});
    Pane.LoadCustomColors(colors);
    EXPECT_EQ(colors, QList<uint32_t>{1});
    EXPECT_TRUE(testsupport::readFile(Pane.CustomColorsFile).contains("Tracks=/gps"));
}

// After the options change the split distance, the tracks are split anew;
// what was shown stays shown, what was hidden stays hidden, and the checked
// waypoints stay checked.
TEST_F(TracksPaneTest, ANewSplitDistanceKeepsVisibleTracksAndCheckedWaypoints)
{
    TMessageDialogScript messages;
    // Track A has a gap of 3600 seconds between its second and third point, the only one above the
    // limit of 600 set later. It falls into 0 to 60 and 3660 to 3720, while B with its single step
    // of 60 stays whole.
    Pane.OpenTrackFiles({Write("trip.gpx", Gpx(GpxTrack("A", {0, 60, 3660, 3720}) + GpxTrack("B", {7200, 7260}))),
                         Write("huts.gpx", Gpx(GpxWaypoints(3)))});
    // Looks the track up by name at the time of the call. Splitting makes new tracks, so a pointer
    // from before ReapplyDisplayOptions must not be used after it.
    const auto track = [&](const QString &name) -> TGpsTrack * {
        for (int i = 0; i < Pane.Tracks().GetCount(); ++i)
            if (Pane.Tracks().GetTrack(i)->DisplayName == name)
                return Pane.Tracks().GetTrack(i);
        return nullptr;
    };
    ASSERT_NE(track("B"), nullptr);
    track("B")->SetVisible(false);
    TGpsTrack *huts = nullptr;
    for (int i = 0; i < Pane.Tracks().GetCount(); ++i)
        if (Pane.Tracks().GetTrack(i)->IsWaypointTrack)
            huts = Pane.Tracks().GetTrack(i);
    ASSERT_NE(huts, nullptr);
    huts->Points[1].SetChecked(false);
    ASSERT_TRUE(huts->Points[0].IsChecked());

    testsupport::TestSettings test;
    TSettings &s = *test.Settings;
    s.UseSplitting = true;
    s.SplitSeconds = 600;
    // Zero metres means no limit by distance. Taken literally it would cut at each step of about 7
    // metres, and A would give more than the two pieces expected.
    s.SplitMeters = 0;
    Pane.ReapplyDisplayOptions(s);

    // "A" is now two pieces, both shown; "B" is still hidden.
    ASSERT_NE(track("A - 1"), nullptr);
    ASSERT_NE(track("A - 2"), nullptr);
    EXPECT_TRUE(track("A - 1")->Visible);
    EXPECT_TRUE(track("A - 2")->Visible);
    // A track that isn't cut keeps its plain name; only pieces get a number such as "A - 1".
    ASSERT_NE(track("B"), nullptr);
    EXPECT_FALSE(track("B")->Visible);
    // Searched for again for the same reason as the tracks above; the check marks have to be
    // carried over to whatever list the pane holds now.
    huts = nullptr;
    for (int i = 0; i < Pane.Tracks().GetCount(); ++i)
        if (Pane.Tracks().GetTrack(i)->IsWaypointTrack)
            huts = Pane.Tracks().GetTrack(i);
    ASSERT_NE(huts, nullptr);
    EXPECT_TRUE(huts->Points[0].IsChecked());
    EXPECT_FALSE(huts->Points[1].IsChecked());
    EXPECT_TRUE(huts->Points[2].IsChecked());
    // The tree shows the new pieces.
    EXPECT_NE(Pane.FindTrackObjectNode(track("A - 2")), nullptr);

    // Back to one piece: the whole track is shown again.
    s.UseSplitting = false;
    Pane.ReapplyDisplayOptions(s);
    ASSERT_NE(track("A"), nullptr);
    EXPECT_TRUE(track("A")->Visible);
    EXPECT_TRUE(messages.Texts().isEmpty());
}
