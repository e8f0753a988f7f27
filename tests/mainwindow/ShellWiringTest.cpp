// SPDX-License-Identifier: GPL-3.0-or-later
// The window's action table and menus, its start-up options, and the real
// services wired to the settings in a temporary home.
#include <algorithm>
#include "mainwindow/ufrmLodestampMain.h"
#include "imagedata/ImageDataTestSupport.h"
#include "mainwindow/EditCommands.h"

#include "foundation/VirtualKeys.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GoogleMap.h"
#include "geodata/GpsBabel.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "imagedata/ExifTool.h"
#include "settings/ActionShortcuts.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/CoachingHints.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/TracksPane.h"
#include "platform/CodePage.h"
#include "views/ufrmSetColumnsAndCaptions.h"

#include <QToolBar>
#include <QToolButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QTreeView>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "FakeProductSite.h"
#include "MapPaneTestSupport.h"
#include "ShellServicesFixture.h"
#include "TestSupport.h"
#include "geodata/FakeMapPage.h"

#include <gtest/gtest.h>

namespace {

// Walks the menus depth first and adds to the caller's set without clearing it. An entry that
// opens a submenu is inserted along with the entries below it, and an action found in two menus
// counts once. The set is not consulted before descending, so the walk ends only because no menu
// contains itself.
void collectMenuActions(const QList<QAction *> &items, QSet<QAction *> &found)
{
    for (QAction *item : items) {
        found.insert(item);
        if (const QMenu *menu = item->menu<QMenu *>())
            collectMenuActions(menu->actions(), found);
    }
}

} // namespace

// Checks picked actions one by one against expected values, then the whole action list against
// MainActionTable(). The first part finds a wrong caption, key or check state, the second an
// action that is missing or out of place.
TEST(MainActions, CaptionsKeysAndChecksComeFromTheTable)
{
    TfrmLodestampMain window;
    struct Case {
        const char *Name;
        // A null Text leaves the caption unchecked for that action. An empty Key is different: it
        // is still compared and demands that the action has no shortcut.
        const char *Text;
        QKeySequence Key;
        bool Checkable;
    };
    const Case cases[] = {
        {"acSettings", "Settings...", QKeySequence(Qt::Key_F8), false},           // first table, "..." added
        {"acFilesRename", "Rename...", {}, false},                                 // second table
        {"acViewDefaultLayout", "<Default>", {}, false},                           // between angle brackets
        {"acHelpAbout", "About", {}, false},
        {"acRename", "Rename", QKeySequence(Qt::Key_F2), false},                   // a text of its own
        {"acViewDockMap", "Map", {}, true},
        {"acFilesEditLocation", "Edit Data...", QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"acSynchronizeGPS", nullptr, QKeySequence(Qt::CTRL | Qt::Key_G), false},
        {"acFilesRefresh", nullptr, QKeySequence(Qt::Key_F5), false},
        {"acCreateError", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12), false},
        {"acMapTypeOsm", nullptr, {}, true},
    };
    // The rating keys are the table's, but the file pane gives them only while
    // the list has the focus.
    const auto &defs = MainActionTable();
    const auto rating3 = std::find_if(defs.begin(), defs.end(), [](const TActionDef &def) {
        return QLatin1String(def.Name) == QLatin1String("acFilesRating3");
    });
    // The iterator is dereferenced on the next line, so a missing table entry has to end the test
    // here instead of only being noted.
    ASSERT_NE(rating3, defs.end());
    EXPECT_EQ(rating3->Shortcut, QKeySequence(Qt::Key_3));
    for (const Case &c : cases) {
        QAction *action = window.Action(c.Name);
        ASSERT_NE(action, nullptr) << c.Name;
        if (c.Text) {
            EXPECT_EQ(action->text(), c.Text) << c.Name;
        }
        EXPECT_EQ(action->shortcut(), c.Key) << c.Name;
        EXPECT_EQ(action->isCheckable(), c.Checkable) << c.Name;
    }
    EXPECT_EQ(window.Action("acSettings")->statusTip(), "Application settings");

    // The list order is the table's, and every action is a child of the list.
    QStringList listed;
    // QObject keeps its children in the order they were added, which is what lets the names be
    // compared with the table's order. The cast drops children that are not actions.
    for (QObject *child : window.ActionList().children())
        if (auto *action = qobject_cast<QAction *>(child))
            listed << action->objectName();
    QStringList table;
    for (const TActionDef &def : MainActionTable())
        table << def.Name;
    // Only the leading part is compared. Further actions may follow those of the table, but one
    // created before or among them shifts the names and fails here.
    EXPECT_EQ(listed.mid(0, table.size()), table);
    // A lower bound lets the table grow. It also notices lost rows, which the comparison above
    // cannot do on its own, since an action missing from both the table and the list would still
    // match.
    EXPECT_GE(table.size(), 189);

    // Radio groups: checking one unchecks the others.
    window.Action("acMapTypeHybrid")->setChecked(true);
    window.Action("acMapTypeTerrain")->setChecked(true);
    EXPECT_FALSE(window.Action("acMapTypeHybrid")->isChecked());
}

// Sorts every table row into one of three classes and holds it against the actions reachable from
// the menu bar: hidden or timer actions, those named in keyOnly, and the rest. A new command that
// belongs in no menu must therefore be marked hidden or added to keyOnly, or this test fails.
TEST(MainActions, EveryVisibleCommandIsInTheMenusAndHiddenOnesInNone)
{
    TfrmLodestampMain window;
    QSet<QAction *> inMenus;
    collectMenuActions(window.menuBar()->actions(), inMenus);
    for (const TActionDef &def : MainActionTable()) {
        QAction *action = window.Action(def.Name);
        const bool deferred = QByteArray(def.Name).startsWith("acTimer");
        // The general rename, cancel and the debugging actions live on keys;
        // the options entry, the view mode and the metadata restriction on
        // the toolbar; the keyword positions in no menu at all.
        static const QSet<QByteArray> keyOnly{
            "acRename",      "acCancel",           "acSettingsToolbar",      "acFilesViewMode",
            "acCreateError", "acResizeToScreenshot", "acShowImageDataLogInfo", "acShowMapInfo",
            "acImageDataShowFiltered", "acFilesPositionFromKeywords"};
        if (def.Hidden || deferred) {
            // Hidden, yet visible to Qt: an invisible action is never enabled.
            EXPECT_FALSE(inMenus.contains(action)) << def.Name;
            // For an action whose name starts with acTimer the left side is already true, so only
            // its absence from the menus counts. Any other hidden row must be visible to Qt and
            // also be recognised by IsHiddenCommand.
            EXPECT_TRUE(deferred || (action->isVisible() && IsHiddenCommand(action))) << def.Name;
        } else if (keyOnly.contains(def.Name)) {
            EXPECT_FALSE(inMenus.contains(action)) << def.Name;
            EXPECT_TRUE(action->isVisible()) << def.Name;
        } else if (!keyOnly.contains(def.Name)) {
            EXPECT_TRUE(inMenus.contains(action)) << def.Name;
        }
    }
    QStringList titles;
    for (const QAction *menu : window.menuBar()->actions())
        titles << menu->text();
    // Pins both the titles and their order. In a Qt menu text a single ampersand marks the access
    // key and a double one stands for a visible ampersand, so the third title reads "Search &
    // Filter".
    EXPECT_EQ(titles, (QStringList{"&File", "Images", "Search && Filter", "&Map", "&View", "&Help"}));
    EXPECT_NE(window.Menu("subFilesfavorites"), nullptr);
    EXPECT_NE(window.Menu("subImagesIptcCoding"), nullptr);
}

// The start-up options against hooks that record what the file pane was asked.
struct StartupCase {
    // More than a label: the loop sets ListedFolder for a case whose name contains "listed
    // folder", so rewording that name changes what the case tests.
    const char *Name;
    QList<QByteArray> Words;
    bool Modal;
    QStringList Expected;
    // Whether StartupOptions.Files still holds entries after the first run.
    bool FilesStayPending;
};

TEST(StartupOptions, SwitchesRunThroughTheHooksInOrder)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("a/x.jpg"), "x");
    testsupport::writeFile(dir.filePath("a/y.jpg"), "y");
    const QByteArray x = dir.filePath("a/x.jpg").toUtf8();
    const QByteArray y = dir.filePath("a/y.jpg").toUtf8();
    // The slash at the end matters: this string is used both as the window's ListedFolder and in
    // the expected BrowseTo call, which is compared as a whole.
    const QString folder = dir.filePath("a") + '/';
    // The fourth and fifth cases have the same words and differ only in ListedFolder. With no
    // folder set, x and y lead to one BrowseTo of their folder and stay pending. With their own
    // folder already listed they are selected at once and used up.
    const StartupCase cases[] = {
        {"select all, then edit", {"/SELECTALL", "/EDIT"}, false, {"SelectAll", "Edit"}, false},
        {"edit wins over rename", {"/EDIT", "/RENAME"}, false, {"Edit"}, false},
        {"rename alone", {"/RENAME"}, false, {"Rename"}, false},
        {"files of another folder browse first", {x, y}, false, {"BrowseTo " + folder}, true},
        {"files of the listed folder are selected", {x, y}, false, {"Select x.jpg y.jpg"}, false},
        {"a modal dialog skips folder and files", {x, "/SELECTALL"}, true, {"SelectAll"}, true},
    };
    for (const StartupCase &c : cases) {
        TfrmLodestampMain window;
        // The window's own start has to be over first, so that the hooks and options set below are
        // used by the explicit ProcessStartupOptions() call and not mixed with the start's work.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }));
        QStringList calls;
        // The hooks keep a reference to calls, which is declared after the window and so destroyed
        // before it. They are good only for the checks within this pass of the loop.
        window.StartupHooks.BrowseTo = [&](const QString &f) { calls << "BrowseTo " + f; };
        window.StartupHooks.SelectFiles = [&](const QStringList &files) {
            QStringList names;
            for (const QString &f : files)
                names << QFileInfo(f).fileName();
            calls << "Select " + names.join(' ');
        };
        window.StartupHooks.SelectAll = [&] { calls << "SelectAll"; };
        window.StartupHooks.EditSelectedImages = [&] { calls << "Edit"; };
        // Only that the option fires the command counts here, not the renaming.
        QObject::disconnect(window.Action("acFilesRename"), &QAction::triggered, nullptr, nullptr);
        // Rename is recorded through the action's signal, as it has no hook here. The recorder
        // must be connected after the disconnect above, which removes every receiver of triggered.
        // The action is then enabled because QAction::trigger() does nothing on a disabled action.
        QObject::connect(window.Action("acFilesRename"), &QAction::triggered, [&] { calls << "Rename"; });
        // As a selection of files would.
        window.Action("acFilesRename")->setEnabled(true);
        window.StartupOptions = TStartupOptions(c.Words);
        if (QByteArray(c.Name).contains("listed folder"))
            window.ListedFolder = folder;
        window.ModalDialogOpen = c.Modal;
        window.ProcessStartupOptions();
        EXPECT_EQ(calls, c.Expected) << c.Name;
        // After a browse the files must still be there, since they can be selected only once their
        // folder is listed. In the modal case x.jpg stays for the same reason: the dialog held it
        // back, while /SELECTALL ran.
        EXPECT_EQ(!window.StartupOptions.Files.isEmpty(), c.FilesStayPending) << c.Name;
        // A second run finds nothing left to do (a browse still waits for its load).
        if (!calls.join(' ').startsWith("BrowseTo")) {
            // With the dialog flag lowered and leftover files cleared, only switches could still
            // cause a call. An empty list therefore proves that the first run used them up. For
            // instance, /SELECTALL of the modal case must not select a second time.
            calls.clear();
            window.ModalDialogOpen = false;
            window.StartupOptions.ClearFiles();
            window.ProcessStartupOptions();
            EXPECT_TRUE(calls.isEmpty()) << c.Name << ": " << calls.join(", ").toStdString();
        }
    }
}

TEST(StartupOptions, NothingRunsWhileWorking)
{
    TfrmLodestampMain window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }));
    int edits = 0;
    window.StartupHooks.EditSelectedImages = [&] { ++edits; };
    window.StartupOptions = TStartupOptions({"/EDIT"});
    // While work is running, ProcessStartupOptions() must leave /EDIT in place rather than drop
    // it. The count stays 0 here and becomes exactly 1 on the call after EndWork().
    ASSERT_TRUE(window.BeginWork(0, {}));
    window.ProcessStartupOptions();
    EXPECT_EQ(edits, 0);
    window.EndWork();
    window.ProcessStartupOptions();
    EXPECT_EQ(edits, 1);
}

// Runs the program once per value and reads the settings file afterwards. The accepted range is
// 100 to 300: 50 is raised to 100, 400 is lowered to 300, and 160 comes back unchanged.
TEST_F(ShellServices, ThumbnailSizeIsClampedAndWrittenBack)
{
    const std::pair<int, const char *> cases[] = {{50, "ThumbnailSize=100"}, {400, "ThumbnailSize=300"},
                                                   {160, "ThumbnailSize=160"}};
    for (const auto &[size, written] : cases) {
        testsupport::writeFile(configFile(), QByteArray("[Files\\Layout]\r\nThumbnailSize=") +
                                                 QByteArray::number(size) + "\r\n[Files]\r\nShowOptionsInitially=0\r\n");
        {
            // The services are declared before the window, so the window is destroyed first. Both
            // are gone at the closing brace, and only then can the file be read for what the
            // shutdown wrote.
            auto s = services();
            TfrmLodestampMain window(s);
            EXPECT_EQ(GSettings, s->Settings());
        }
        // GSettings points into the services of the run that has just ended, so it has to be null
        // again before the next pass creates its own.
        EXPECT_EQ(GSettings, nullptr);
        EXPECT_TRUE(config().contains(written)) << size;
    }
}

TEST_F(ShellServices, SettingsDriveTheActionsAndTheMapStart)
{
    // Replaces the file that SetUp() wrote, so only these keys are set. Each number picks one
    // action of a group: map type 2 the hybrid map, view mode 0 the report view, fit mode 2 the
    // height, group mode 1 the general location.
    testsupport::writeFile(configFile(), "[Map]\r\nType=2\r\nShowCrosshair=1\r\nMapShowLastPositionOnStartup=1\r\n"
                                         "MapLastLatitude=48.5\r\nMapLastLongitude=9.25\r\nMapLastZoomLevel=7\r\n"
                                         "[Files]\r\nViewMode=0\r\nShowHint=0\r\n"
                                         "[Preview]\r\nFitMode=2\r\n[ImageInfo]\r\nGroupMode=1\r\n");
    auto s = services();
    TfrmLodestampMain window(s);
    for (const char *on : {"acMapTypeHybrid", "acMapShowCenterCross", "acFilesViewReport", "acPreviewFitModeHeight",
                           "acImageInfoGroupByGeneralLocation"})
        EXPECT_TRUE(window.Action(on)->isChecked()) << on;
    // The first two lost to another member of their group and the hint was switched off by its
    // key. The drag marker has no key in the file, so its entry tests the default.
    for (const char *off : {"acMapTypeNormal", "acFilesViewThumbnails", "acFilesShowHint", "acMapShowDragMarker"})
        EXPECT_FALSE(window.Action(off)->isChecked()) << off;
    // The position comes from the three MapLast keys, which count here because
    // MapShowLastPositionOnStartup is 1.
    EXPECT_EQ(s->MapStart, (TMapStart{48.5, 9.25, 7}));
    EXPECT_NE(s->ExifTool(), nullptr);
    EXPECT_NE(s->ChangesHistory(), nullptr);
}

// One full run from prepared files to shutdown. The inputs are laid out first, the block then
// holds the window while the effects of the start are checked, and the lines after it check what
// the shutdown wrote and released.
TEST_F(ShellServices, EveryStepHasItsEffect)
{
    testsupport::FakeProductSite site; // serves as the configured proxy too
    const QString data = path("home/.local/share/Lodestamp/");
    QDir().mkpath(path("program"));
    // Makes the build tree's time zone data appear in the temporary program folder, where the
    // start looks for it. The folder must exist before the link can be created in it.
    QFile::link(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/tzdata"), path("program/tzdata"));
    // A location cache of an earlier run.
    GCoordinateInfoItems->Clear();
    GCoordinateInfoItems->StorePlaces({}, 40.4168, -3.7038);
    QDir().mkpath(data);
    // The place is stored, saved and then cleared from the global list. When Find() succeeds
    // inside the window's block, the entry can only have come from this file.
    ASSERT_TRUE(GCoordinateInfoItems->SaveToFile(data + LocationCacheFileName));
    GCoordinateInfoItems->Clear();
    {
        TLocationFavorites favorites;
        favorites.AddPosition("Madrid", 40.4168, -3.7038);
        favorites.SaveToFile(data + "favorites.xml");
    }
    // Port and product site are taken from the local test server, so the requests of the start end
    // there. The other values are unusual enough to be recognised later, such as the time-out of
    // 1234 and the track width of 7.
    testsupport::writeFile(configFile(),
                           "[Files]\r\nShowOptionsInitially=0\r\nViewMode=0\r\n"
                           "[Internet]\r\nProxyFromIE=0\r\nProxyServer=127.0.0.1\r\nProxyPort=" +
                               QByteArray::number(site.Port()) + "\r\nTimeout=1234\r\nProductSite=" + site.Base() +
                               "\r\n[GpsBabel]\r\nPath=/usr/bin/gpsbabel\r\n"
                               "[Map]\r\nTrackWidth=7\r\n01_MRUSearch=Madrid\r\n02_MRUSearch=Lisboa\r\n"
                               "[Tracks]\r\nOpacity=70\r\nDefaultColor=65280\r\nMaxZoomLevel=12\r\nShowPoints=1\r\n");
    // The page and the map are declared before the services and the window and so outlive both, as
    // the window's map pane holds a plain pointer to the map.
    maptest::FakeMapPage page;
    TGoogleMap map(page, 1000, 1000, 13, 0, QString());
    auto s = services();
    // The fixture leaves InstallMap empty, so a test that needs a map must set it before the
    // window is built. This one ignores the start position and hands over the map made above.
    s->InstallMap = [&map](TfrmLodestampMain &window, const TMapStart &) { window.MapPane->SetMap(&map); };
    {
        TfrmLodestampMain window(s);
        // Time zones and the location cache.
        EXPECT_NE(GCoordinateInfoItems->GetTimeZoneDatabase().FindZone("Europe/Madrid"), nullptr);
        EXPECT_NE(GCoordinateInfoItems->Find(40.4168, -3.7038), nullptr);
        // Web access: time-out and the tested proxy for the look-ups and the map.
        EXPECT_EQ(GCoordinateInfoItems->GetReadTimeout(), 1234);
        EXPECT_EQ(GCoordinateInfoItems->GetProxyServer(), "127.0.0.1");
        EXPECT_EQ(GCoordinateInfoItems->GetProxyPort(), site.Port());
        // Exactly one request: the proxy is tested once and the result then serves both the
        // look-ups and the map.
        EXPECT_EQ(site.CountOf("proxytest.dat"), 1);
        // The map is made, and given the proxy, once the window is shown.
        EXPECT_EQ(window.MapPane->Map(), nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.MapPane->Map() == &map; }));
        // The whole list is compared, so the page must have been given the proxy once and not
        // again on a later step.
        EXPECT_EQ(page.Proxies, QStringList{QStringLiteral("127.0.0.1:%1:").arg(site.Port())});
        ASSERT_NE(s->ExifTool(), nullptr);
        EXPECT_TRUE(bool(s->ExifTool()->PrepareHttp));
        // GPSBabel and the track cache.
        ASSERT_EQ(GpsBabelItems, &s->Settings()->GpsBabelItems);
        EXPECT_NE(GpsBabelItems->FindByExtension("trl"), nullptr);
        EXPECT_EQ(GpsBabelPath, "/usr/bin/gpsbabel");
        ASSERT_NE(GpsTrackCache, nullptr);
        EXPECT_TRUE(QFileInfo(data + "track_cache/tracks").isDir());
        // Tracks: display options, zoom box, point list.
        EXPECT_EQ(window.TracksPane->Tracks().LineWidth, 7);
        EXPECT_EQ(window.TracksPane->Tracks().Opacity, 70);
        EXPECT_EQ(window.findChild<QComboBox *>("coTracksMaxZoomLevel")->currentText(), "12");
        EXPECT_FALSE(window.TracksPane->PointsList()->isHidden());
        // Map pane: favourites box and search history.
        ASSERT_EQ(window.MapPane->coMapFavorites->count(), 1);
        EXPECT_EQ(window.MapPane->coMapFavorites->itemText(0), "Madrid");
        ASSERT_EQ(window.MapPane->edMapSearch->count(), 2);
        // The numbered keys keep their order in the box: 01_MRUSearch is entry 0 and 02_MRUSearch
        // is entry 1.
        EXPECT_EQ(window.MapPane->edMapSearch->itemText(1), "Lisboa");
        // The file list shows details.
        EXPECT_FALSE(window.FilePane->ReportView->isHidden());
        EXPECT_TRUE(window.FilePane->ThumbnailView->isHidden());
        // Put in at the top while the program runs, this entry must be written as 01_MRUSearch at
        // the shutdown, which moves Madrid down one place.
        window.MapPane->edMapSearch->insertItem(0, "Porto");
    }
    // Shutdown: the caches are written and the globals let go.
    EXPECT_EQ(GpsTrackCache, nullptr);
    // The pointer referred to a list inside the settings object, which goes away with the
    // services. Left set, it would dangle for whatever runs next in this process.
    EXPECT_EQ(GpsBabelItems, nullptr);
    EXPECT_EQ(GSettings, nullptr);
    EXPECT_TRUE(QFileInfo::exists(data + "track_cache/data"));
    EXPECT_TRUE(config().contains("01_MRUSearch=Porto")) << config().constData();
    // Emptied first, so that Find() below answers from the file as the shutdown left it and not
    // from what is still in memory.
    GCoordinateInfoItems->Clear();
    GCoordinateInfoItems->LoadFromFile(data + LocationCacheFileName);
    EXPECT_NE(GCoordinateInfoItems->Find(40.4168, -3.7038), nullptr);
    GCoordinateInfoItems->Clear();
    // The place list and the web proxy are global and outlive this test. Without the reset, later
    // tests would send their requests to a port whose server is gone.
    SetWebServiceProxy({}, 0, {}, {});
}

// The map is made after the window's first picture. What the start gave it
// while there was none reaches it then: the start position, the favourite at
// that position in the favourites box and the tile servers of the page it
// loads. The map's actions are off until its page has answered.
TEST_F(ShellServices, TheMapMadeAfterTheWindowIsShownGetsWhatTheStartGaveIt)
{
    const QString data = path("home/.local/share/Lodestamp/");
    QDir().mkpath(data);
    {
        TLocationFavorites favorites;
        favorites.AddPosition("Zurich", 47.37, 8.54);
        // The matching favourite is deliberately second in the list. A box that merely took the
        // first entry would show Zurich and fail the check below.
        favorites.AddPosition("Tuebingen", 48.5, 9.25);
        favorites.SaveToFile(data + "favorites.xml");
    }
    testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=0\r\n[Map]\r\nType=1\r\n"
                                         "MapShowLastPositionOnStartup=1\r\nMapLastLatitude=48.5\r\n"
                                         "MapLastLongitude=9.25\r\nMapLastZoomLevel=7\r\n"
                                         "TileUrl0=http://127.0.0.1:9/tiles/{z}/{x}/{y}.png\r\n");
    maptest::FakeMapPage page;
    std::unique_ptr<TGoogleMap> map;
    auto s = services();
    // Builds the map only when the hook is called, from the start position it is given. Until then
    // the pointer is null, which is why the wait further down tests it before comparing.
    s->InstallMap = [&](TfrmLodestampMain &window, const TMapStart &start) {
        map = std::make_unique<TGoogleMap>(page, start.Latitude, start.Longitude, start.Zoom, 0, QString());
        window.MapPane->SetMap(map.get());
    };
    TfrmLodestampMain window(s);
    EXPECT_EQ(window.MapPane->Map(), nullptr);
    // No favourite may be chosen yet: the selection follows the map's position, and there is no
    // map.
    EXPECT_EQ(window.MapPane->coMapFavorites->currentIndex(), -1);
    // What needs the map waits for its page.
    QAction *terrain = window.Action("acMapTypeTerrain");
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map && window.MapPane->Map() == map.get(); }));
    EXPECT_FALSE(terrain->isEnabled());
    EXPECT_EQ(map->GetMarkerLatitude(), 48.5);
    EXPECT_EQ(map->GetMarkerLongitude(), 9.25);
    EXPECT_EQ(map->GetZoom(), 7);
    // The constructor call in the hook carries no map type, so the 1 of the settings file must
    // have been passed on after the map was set.
    EXPECT_EQ(map->GetMapType(), 1);
    EXPECT_EQ(window.MapPane->coMapFavorites->currentText(), "Tuebingen");
    ASSERT_EQ(page.Navigations.size(), 1);
    EXPECT_TRUE(page.Navigations[0].contains("tile0=") && page.Navigations[0].contains("127.0.0.1"))
        << page.Navigations[0].toStdString();
    // Plays the page's answer. The values are set first, then the load is completed, and
    // PollPage() makes the map read them. Only after that may the map's actions become enabled,
    // which the wait leaves time for.
    page.Set(QStringLiteral("version"), QStringLiteral("4"));
    page.Set(QStringLiteral("status"), QStringLiteral("ok"));
    page.Complete();
    map->PollPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terrain->isEnabled(); }));
    terrain->trigger();
    EXPECT_EQ(map->GetMapType(), 3);
}

// The settings file written by SetUp() is removed first, so only defaults apply. 1000 is outside
// the range of any latitude or longitude and therefore cannot be mistaken for a real place.
TEST_F(ShellServices, NoConfigurationStartsTheMapNowhereAtZoom13)
{
    QFile::remove(configFile());
    auto s = services();
    TfrmLodestampMain window(s);
    EXPECT_EQ(s->MapStart, (TMapStart{1000, 1000, 13}));
}

TEST_F(ShellServices, ViewStateAndLayoutsSurviveARestart)
{
    {
        // The first of two runs on the same temporary home. Its window and services end with the
        // block, and the second pair further down then starts from the file they left, as a
        // restart would.
        auto s = services();
        TfrmLodestampMain window(s);
        window.show();
        window.Action("acMapShowCenterCross")->setChecked(true);
        window.Action("acMapTypeTerrain")->setChecked(true);
        window.Action("acImageInfoShowHexdump")->setChecked(true);
        window.Pane("aqdockMetadata")->show();
        window.Pane("aqdockPreview")->hide();
        ASSERT_TRUE(window.close());
    }
    const QByteArray written = config();
    EXPECT_TRUE(written.contains("ShowCrosshair=1")) << written.constData();
    EXPECT_TRUE(written.contains("Type=3"));
    EXPECT_TRUE(written.contains("ShowHexdump=1"));
    EXPECT_TRUE(written.contains("NormPos="));
    // The fixture's ReportSaveFailure hook stores its message here, so an empty text means that no
    // failed save was reported.
    EXPECT_TRUE(ReportedFailure.isEmpty());

    auto s = services();
    TfrmLodestampMain window(s);
    window.show();
    EXPECT_TRUE(window.Action("acMapShowCenterCross")->isChecked());
    EXPECT_TRUE(window.Action("acMapTypeTerrain")->isChecked());
    // isHidden() asks for the dock's own state. isVisible() would also depend on whether the
    // windows around it are shown.
    EXPECT_FALSE(window.Pane("aqdockMetadata")->isHidden());
    EXPECT_TRUE(window.Pane("aqdockPreview")->isHidden());
}

TEST_F(ShellServices, AConfigFileOnTheCommandLineIsUsedAndAFailedSaveIsReported)
{
    // Removed so that its absence at the end proves something: with /CONFIG= given, the default
    // file must not be created either.
    QFile::remove(configFile());
    const QString own = path("elsewhere/my.ini");
    testsupport::writeFile(own, "[Files]\r\nViewMode=0\r\n");
    {
        auto s = services({"/CONFIG=" + own.toUtf8()});
        TfrmLodestampMain window(s);
        EXPECT_TRUE(window.Action("acFilesViewReport")->isChecked());
        window.Action("acFilesViewThumbnails")->setChecked(true);
    }
    EXPECT_TRUE(testsupport::readFile(own).contains("ViewMode=1"));
    EXPECT_FALSE(QFile::exists(configFile()));

    // A settings file that cannot be written: the user is told, the program ends.
    const QString folderAsFile = path("elsewhere/folder.ini");
    // A folder with the name of the settings file makes the save fail whatever rights the test
    // runs with, since a directory cannot be opened for writing as a file.
    QDir().mkpath(folderAsFile);
    {
        auto s = services({"/CONFIG=" + folderAsFile.toUtf8()});
        TfrmLodestampMain window(s);
    }
    EXPECT_TRUE(ReportedFailure.contains("folder.ini")) << ReportedFailure.toStdString();
}

TEST_F(ShellServices, ReservedKeysAreTheFixedOnesAndThoseOutsideTheMenus)
{
    auto s = services();
    TfrmLodestampMain window(s);
    // A reference into the settings that the services own, good only as long as s lives.
    const TActionShortcuts &shortcuts = *s->Settings()->ActionShortcuts;
    const std::pair<QKeySequence, bool> cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_2), false},                          // a layout key
        {QKeySequence(Qt::Key_Z), false},                                     // a plain key of the list
        {QKeySequence(Qt::Key_Escape), false},                                // cancel is in no menu
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12), false}, // hidden debugging action
        {QKeySequence(Qt::Key_F2), true},   // the general rename counts as the menu's rename item
        {QKeySequence(Qt::Key_F5), true},   // refresh is in the file menu
        {QKeySequence(Qt::CTRL | Qt::Key_J), true},
    };
    for (const auto &[key, allowed] : cases)
        EXPECT_EQ(shortcuts.IsShortcutAllowed(ShortCutFromKeySequence(key)), allowed) << key.toString().toStdString();
    // The two view-mode actions are visible again after the search.
    EXPECT_TRUE(window.Action("acFilesViewReport")->isVisible());
    // F2 was allowed above although acRename itself is not in this menu. The permission must
    // therefore come from treating its key as that of the menu's rename item.
    EXPECT_FALSE(window.Menu("mnuImages")->actions().contains(window.Action("acRename")));
}

TEST(MainWindow, EditionBrandingNamesTheEditionInTheTitle)
{
    // The edition is global. It is saved here and put back at the end, and within the loop it is
    // set before the window is built, so that the title of a fresh window is tested.
    const quint8 before = GEdition;
    for (const auto &[edition, title] : {std::pair<quint8, const char *>{0, "Lodestamp"}, {1, "Lodestamp wuro Edition"}}) {
        GEdition = edition;
        TfrmLodestampMain window;
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_FALSE(window.Action("acFilesUploadMavelo")->isVisible());
        EXPECT_TRUE(IsHiddenCommand(window.Action("acTest"))); // in no menu, yet not disabled by Qt
        // The percentage follows from the two numbers: 5 of 10 steps gives 50%. EndWork() must
        // then bring back the edition's own title.
        ASSERT_TRUE(window.BeginWork(10, "x"));
        window.pbFiles->setValue(5);
        // The percentage goes with the program's name, not the edition's.
        EXPECT_EQ(window.windowTitle(), "Lodestamp 50%");
        window.EndWork();
        EXPECT_EQ(window.windowTitle(), title);
    }
    GEdition = before;
}

TEST(MainWindow, ResetHintsAsksTheServicesAndTellsTheUser)
{
    // Stands in for the real services and notes the name of each step the window asks for, without
    // doing anything.
    struct Recording : TShellServices {
        QStringList Steps;
        void Step(const char *name) override { Steps << name; }
    };
    auto services = std::make_shared<Recording>();
    TfrmLodestampMain window(services);
    // Answers the next message box with OK, so that trigger() returns instead of waiting for a
    // user. It has to exist before the action is triggered.
    TMessageDialogScript script{mrOk};
    window.Action("acResetCoachingHints")->trigger();
    // Looks for the step among all those recorded, because the window also asks for others while
    // it starts.
    EXPECT_TRUE(services->Steps.contains("ResetCoachingHints"));
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_TRUE(script.Texts()[0].startsWith("All hints has been reset"));
}

// A coaching hint closed with its box unchecked stays silent, in the
// settings file, until the hints are reset.
TEST_F(ShellServices, CoachingHintsShowUntilSwitchedOffAndAgainAfterTheReset)
{
    maptest::FakeMapPage page;
    TGoogleMap map(page, 1000, 1000, 13, 0, QString());
    auto s = services();
    s->InstallMap = [&map](TfrmLodestampMain &window, const TMapStart &) { window.MapPane->SetMap(&map); };
    TfrmLodestampMain window(s);
    // The map comes once the window is shown.
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.MapPane->Map() == &map; }));
    // Lets the page answer as loaded, which the map's actions need to be enabled. The explicit
    // update after it makes the state current at once, so that the check on the directions action
    // need not wait.
    mappanetest::LoadFakePage(map, page, "ok", 1000, 1000);
    window.UpdateActionStates();
    QStringList shown;
    // Takes the place of running the dialog: it reads the hint, unticks the box, clicks Close and
    // returns the result. The cast to a reference throws if any other dialog turns up, so a wrong
    // one cannot pass unnoticed.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto &hint = dynamic_cast<TfrmVuskTipOfTheDay &>(dialog);
        shown << hint.lblHeader->text() + " " + hint.lblText->text();
        EXPECT_TRUE(hint.cbtnShowOnStartup->isChecked());
        EXPECT_EQ(hint.cbtnShowOnStartup->text(), "Show again next time");
        hint.cbtnShowOnStartup->setChecked(false);
        hint.btnClose->click();
        return hint.result();
    };
    // Directions switched on while no image is on the map.
    QAction *directions = window.Action("acMapShowDirections");
    ASSERT_TRUE(directions->isEnabled());
    // setChecked() does not emit triggered, so switching off causes no hint. trigger() then flips
    // the action to on and emits the signal. Each call thus ends with the directions on, whatever
    // the state before.
    const auto switchDirectionsOn = [directions] {
        directions->setChecked(false);
        directions->trigger();
    };
    switchDirectionsOn();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Please Note... The direction markers will only be visible for images visible on the map as "
                        "blue markers.");
    // Read while the window is still open: the refusal has to reach the file when the hint is
    // closed, not only at the shutdown. The hint is stored under its number, 3, with 0 for silent.
    EXPECT_TRUE(config().contains("[Hints]\r\n3=0")) << config().constData();
    switchDirectionsOn();
    EXPECT_EQ(shown.size(), 1);
    {
        TMessageDialogScript script{mrOk};
        window.Action("acResetCoachingHints")->trigger();
    }
    // The reset removes the whole section instead of setting the entry to 1, and again it does so
    // at once.
    EXPECT_FALSE(config().contains("[Hints]"));
    switchDirectionsOn();
    EXPECT_EQ(shown.size(), 2);
    // The runner is a static member and refers to the local list shown, so it must not stay set
    // after the test.
    TfrmLodestampMain::DialogRunner = nullptr;
}

TEST_F(ShellServices, ClosingWithChangesAnsweredNoStillSavesTheSettings)
{
    int saves = 0;
    std::unique_ptr<TimageData> image = imagedatatest::MakeReadRecord([](TimageData &) {});
    // Changes the record after it was read, so that it counts as modified and the close has
    // something to ask about.
    image->SetItemValue(fiRating, TVariant(int32_t(1)));
    {
        auto s = services();
        TfrmLodestampMain window(s);
        window.show();
        // Makes the changed record the only image the window knows of, in place of the files in
        // the list.
        window.Edits->AllImages = [&] { return std::vector<TimageData *>{image.get()}; };
        QObject::connect(window.Action("acSaveChanges"), &QAction::triggered, [&] { ++saves; });
        window.Action("acMapShowOverviewMap")->setChecked(false);
        TMessageDialogScript script{mrNo};
        EXPECT_TRUE(window.close());
        EXPECT_EQ(script.Requests().size(), 1u);
        // Gives a save that was merely queued by the close the chance to run, so that the count of
        // 0 below means no save at all.
        QApplication::processEvents();
    }
    EXPECT_EQ(saves, 0);
    // Answering No leaves the change in the record: it is neither saved nor undone. The settings
    // are written all the same.
    EXPECT_TRUE(image->IsModified());
    EXPECT_TRUE(config().contains("ShowOverviewMap=0"));
}

TEST(MainActions, FilterAndSearchDropDownsSitOnTheToolbarButtonsOnly)
{
    TfrmLodestampMain window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }));
    // The settings' toolbar groups add the buttons after the panes exist.
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("tbFiles2"));
    ASSERT_NE(toolbar, nullptr);
    toolbar->addAction(window.Action("acFilesFilterEnabled"));
    toolbar->addAction(window.Action("acFilesSearch"));
    QCoreApplication::processEvents();
    int buttons = 0;
    for (const char *name : {"acFilesFilterEnabled", "acFilesSearch"}) {
        QAction *action = window.Action(name);
        ASSERT_NE(action, nullptr) << name;
        // Qt shows an action that has a menu as a submenu entry, so the drop-down has to be
        // attached to the tool button and not to the action both share.
        EXPECT_EQ(action->menu(), nullptr) << name << ": a command stays a command in the menu bar";
        // widgetForAction() returns null for a bar that does not hold the action, and the cast
        // passes that on. Each bar that does hold it must have given its own button the menu.
        for (QToolBar *bar : window.findChildren<QToolBar *>())
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
                ++buttons;
                EXPECT_NE(button->menu(), nullptr) << name;
            }
    }
    // Without this, the checks inside the loop would pass unseen if no bar had a button for either
    // action.
    EXPECT_GT(buttons, 0) << "the toolbars hold the buttons";
}

// A fresh install shows the thumbnails and, in the report view, the columns
// of the default set. The columns dialog applies while it is open, with the
// cells filled at once; the choice, a moved column and the view come back
// after a restart.
TEST_F(ShellServices, ColumnsAndTheViewModeComeBackAfterARestart)
{
    // Installed once the window's refresh thread has put the real reader in.
    const auto readRome = [] {
        // Replaces the global reader with one that reports the city Rome for every record. It has
        // to be called after the window is built, because the window installs its own reader and
        // would overwrite this one.
        SetImageDataReadFunction([](TimageData &record) {
            record.AddSourceValue(fiCity, srcExif, TVariant(QStringLiteral("Rome")));
            return true;
        });
    };
    // Resets the two global hooks in a destructor, so it also happens when an ASSERT leaves the
    // test early. As it is declared before the windows, it runs after they are gone.
    struct TCleanUp {
        ~TCleanUp()
        {
            TfrmLodestampMain::DialogRunner = nullptr;
            SetImageDataReadFunction(nullptr);
        }
    } cleanUp;
    testsupport::writeFile(path("home/Pictures/a.jpg"), "x");
    const int city = TFileListModel::ColumnOfTag(fiCity);
    const int caption = TFileListModel::ColumnOfTag(fiCaption);
    const int coordinates = TFileListModel::ColumnOfTag(fiCoordinates);
    {
        auto s = services();
        TfrmLodestampMain window(s);
        readRome();
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }, 10000));
        TFilePane *files = window.FilePane;
        QHeaderView *header = files->ReportView->header();
        for (int column : {int(TFileListModel::colName), int(TFileListModel::colSize), int(TFileListModel::colDate),
                           city, caption, coordinates})
            EXPECT_FALSE(header->isSectionHidden(column)) << column;
        EXPECT_TRUE(header->isSectionHidden(TFileListModel::colType));
        // Thumbnails first; the report view is what the user goes back to.
        EXPECT_EQ(files->GetViewMode(), 1);
        EXPECT_EQ(files->Views->currentWidget(), files->ThumbnailView);
        window.Action("acFilesViewReport")->trigger();
        EXPECT_EQ(files->Views->currentWidget(), files->ReportView);

        // Starts at -1, a value the runner cannot produce, so a dialog that was never opened is
        // told apart from one that applied nothing.
        int shownWhileOpen = -1;
        TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
            auto *columns = qobject_cast<TfrmSetColumnsAndCaptions *>(&dialog);
            EXPECT_NE(columns, nullptr);
            if (!columns)
                return 2;
            QListWidget *list = columns->lbListViewColumns;
            for (int row = 0; row < list->count(); ++row) {
                const QString text = list->item(row)->text();
                // Leaves only City and Caption ticked. The rows are matched by their caption,
                // since the list shows the fields by that text.
                const bool keep = text == GetFieldCaption(fiCity) || text == GetFieldCaption(fiCaption);
                list->item(row)->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
            }
            // Adds one point for City being shown and one for Coordinates being hidden, so 2 means
            // both. It is taken before accept(), which proves that the ticks take effect while the
            // dialog is still open.
            shownWhileOpen = int(!header->isSectionHidden(city)) + int(header->isSectionHidden(coordinates));
            columns->accept();
            return 1;
        };
        window.Action("acFilesSetColumnsAndCaptions")->trigger();
        EXPECT_EQ(shownWhileOpen, 2);
        EXPECT_FALSE(header->isSectionHidden(city));
        EXPECT_FALSE(header->isSectionHidden(caption));
        EXPECT_TRUE(header->isSectionHidden(coordinates));
        const int row = files->Model()->RowOfPath(path("home/Pictures/a.jpg"));
        ASSERT_GE(row, 0);
        // The cell is filled in the background after the column change, so the test waits up to
        // ten seconds for the text instead of reading it once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->Model()->index(row, city).data().toString() == "Rome"; }, 10000));
        // City after Caption.
        header->moveSection(header->visualIndex(city), header->visualIndex(caption) + 1);
        window.Action("acFilesViewThumbnails")->trigger();
        EXPECT_EQ(files->GetViewMode(), 1);
        ASSERT_TRUE(window.close());
    }
    auto s = services();
    TfrmLodestampMain window(s);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }, 10000));
    TFilePane *files = window.FilePane;
    EXPECT_EQ(files->GetViewMode(), 1);
    EXPECT_EQ(files->Views->currentWidget(), files->ThumbnailView);
    QHeaderView *header = files->ReportView->header();
    EXPECT_FALSE(header->isSectionHidden(city));
    EXPECT_TRUE(header->isSectionHidden(coordinates));
    // Compares places on screen, which change when a column is moved, and not the column numbers,
    // which do not.
    EXPECT_GT(header->visualIndex(city), header->visualIndex(caption));
}

// The map opens where it was left: the centre and zoom the page last
// reported are stored at the close (without asking the page then) and are
// the next start's position.
TEST_F(ShellServices, TheMapReopensWhereItWasLeft)
{
    testsupport::writeFile(path("program/map/lodestamp_map.html"), "<html></html>");
    {
        maptest::FakeMapPage page;
        TGoogleMap map(page, 1000, 1000, 13, 0, QString());
        map.SetProgramFolder(path("program"));
        auto s = services();
        TfrmLodestampMain window(s);
        // Handed over directly, because this window is not shown and the fixture installs no map.
        window.MapPane->SetMap(&map);
        mappanetest::LoadFakePage(map, page, "ok", 1000, 1000);
        page.Set(QStringLiteral("position_lat"), QStringLiteral("51.5000000000"));
        page.Set(QStringLiteral("position_lng"), QStringLiteral("-0.1250000000"));
        page.Set(QStringLiteral("zoom"), QStringLiteral("9"));
        // Reads the centre and zoom just set on the page. This is the last report the map gets,
        // and so what the close has to store.
        map.PollPage();
        // After this the page answers nothing more.
        page.Elements.clear();
        // Page elements are gone by now. An unchanged count after the close shows that the stored
        // position came from the last poll and that the page was not asked again.
        const int reads = page.Reads;
        ASSERT_TRUE(window.close());
        EXPECT_EQ(page.Reads, reads);
    }
    const QByteArray written = config();
    EXPECT_TRUE(written.contains("MapLastLatitude=51.5")) << written.constData();
    // The page's text "-0.1250000000" has been turned into a number, so it is written without the
    // zeros at the end.
    EXPECT_TRUE(written.contains("MapLastLongitude=-0.125"));
    EXPECT_TRUE(written.contains("MapLastZoomLevel=9"));
    auto s = services();
    TfrmLodestampMain window(s);
    EXPECT_EQ(s->MapStart, (TMapStart{51.5, -0.125, 9}));
}

// Favourites are read from the file they are written to: a favourite made
// once is still there after two restarts, in "favorites.xml" of the data
// folder or in the file "/FAVORITES=" names.
TEST_F(ShellServices, FavouritesSurviveRestartsInTheirOwnFile)
{
    // Each case pairs the arguments with the file expected to be used: none leads to the data
    // folder, /FAVORITES= to the file it names.
    const std::pair<QList<QByteArray>, QString> cases[] = {
        {{}, path("home/.local/share/Lodestamp/favorites.xml")},
        {{"/FAVORITES=" + path("elsewhere/places.xml").toUtf8()}, path("elsewhere/places.xml")},
    };
    for (const auto &[arguments, file] : cases) {
        SCOPED_TRACE(file.toStdString());
        QDir().mkpath(path("elsewhere"));
        // Three runs make two restarts. Run 0 adds the favourite, run 1 shows that it is loaded,
        // and run 2 shows that run 1 wrote back what it had read without changing it.
        for (int run = 0; run < 3; ++run) {
            auto s = services(arguments);
            TfrmLodestampMain window(s);
            TLocationFavorites &favorites = *s->Settings()->LocationFavorites;
            if (run == 0)
                favorites.AddPosition(QStringLiteral("Harbour"), 53.54, 9.98);
            else
                EXPECT_GE(favorites.IndexOfName(QStringLiteral("Harbour")), 0) << "run " << run;
            ASSERT_TRUE(window.close());
        }
        EXPECT_TRUE(testsupport::readFile(file).contains("Harbour"));
    }
}
