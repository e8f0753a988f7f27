// SPDX-License-Identifier: GPL-3.0-or-later
// The enabled states as a table over the window's state, the keys that give
// way to a focused edit, and the window's pass over them.
#include "MapWiringTestSupport.h"

#include "FakeHttpServer.h"

#include "foundation/HttpClient.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "mainwindow/ActionStates.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataPane.h"
#include "platform/TempFolder.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/ThumbnailWorker.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QSet>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>

namespace {

// Keys the computed list by rule name, so the tests below look rules up instead of relying on
// their order. Asking the map for an unknown name with at() throws, which makes a renamed rule
// fail the test that still uses the old name.
std::map<QString, bool> States(const TActionStateInput &in)
{
    std::map<QString, bool> states;
    for (const TActionState &state : ComputeActionStates(in))
        states[QLatin1String(state.Name)] = state.Enabled;
    return states;
}

// A state in which every rule can hold.
TActionStateInput Everything()
{
    TActionStateInput in;
    in.MapReady = in.MapPaneShown = in.MapHasScriptErrors = true;
    // Positions count from zero: 1 of 3 entries leaves one on either side, so both back and next
    // hold. The table below moves it to 0 and 2 to reach the two ends.
    in.FolderHistoryPosition = 1;
    in.FolderHistoryCount = 3;
    in.LocationHistoryCanGoBack = in.LocationHistoryCanGoForward = true;
    in.Counts.Visible = 10;
    in.Counts.Selected = 4;
    in.Counts.Changed = 3;
    // Only 2 of the 3 changed and 5 of the 7 unchanged images are visible, so each of the three
    // change filters would still alter the list. The table raises these to 3 and 7, or drops one
    // to 0, to make a filter pointless.
    in.Counts.VisibleChanged = 2;
    in.Counts.Unchanged = 7;
    in.Counts.VisibleUnchanged = 5;
    in.Counts.VisibleGeotagged = 6;
    in.Counts.SelectedGeotagged = 2;
    in.Counts.SelectedWithoutDirection = 1;
    // Between 0 and the 6 visible geotagged images, so there is something left to show on the map
    // and something to hide from it.
    in.Counts.OnMap = 2;
    // While files are unread, a count of geotagged images is not final, and the rules that ask for
    // one stay on even at zero. Cases that expect them off must set this to true as well.
    in.Counts.AllFilesRead = false;
    in.Navigation = {false, false, true, true};
    in.FocusedSelectedFileWithPosition = true;
    in.CanUndo = in.CanRedo = in.CopyBufferExists = in.SaveLogHasEntries = in.SyncResultHasRows = true;
    in.SearchHasItems = in.FilterCanFilter = in.FilterUpdatePending = in.CustomFilterSet = true;
    in.MapSearchHasText = in.DragMarkerChecked = in.FocusedDirectionChecked = in.FilterEnabledChecked = true;
    // Busy, HexdumpChecked and TracksRenameEnabled keep their defaults: the first two switch rules
    // off when set, and the last is not needed for acRename while images are selected.
    // MapTypeAvailable is left alone too, and the first test relies on its default offering every
    // map type.
    return in;
}

// The hidden pane test reads this list both ways: a listed rule must go off and an unlisted one
// must stay on, acMapRefresh aside. A new rule that needs a ready map therefore has to be added
// here.
const QStringList MapReadyRules = {
    "acMapZoomAllFiles", "acMapZoomSelectedFiles", "acMapShowDirections", "subMapShowDirections",
    "acMapImageDirectionSizeSizeToMap", "acMapImageDirectionSize1", "acMapImageDirectionSize2",
    "acMapImageDirectionSize5", "acMapImageDirectionSize10", "acMapImageDirectionSize20",
    "acMapImageDirectionSizeUsePOVIfAvailable", "subMapShowFocusedDirection", "acMapShowFocusedDirection",
    "acMapAddDirection", "acMapLockDirectionAngle", "acMapSetMarkerFromFocusedFile", "acMapSetMarkerToFiles",
    "acMapSetMarkerToFilesWithDirection", "subMapType1", "subMapType2", "acMapLocationHistoryBack", "acMapLocationHistoryForward",
    "acMapShowDragMarker", "acMapShowOverviewMap", "acMapShowFavorites", "subMapShowFavorites1", "subMapShowFavorites2",
    "acMapShowCenterCross", "acMapAutoCenterFocused", "edMapCoordinatesInput", "btnMapFavoritesEdit",
    "btnMapSearch", "acMapFileAutoHint", "acFilesShowOnMap", "acFilesHideOnMap", "acMapTypeNormal",
    "acMapTypeSatellite", "acMapTypeHybrid", "acMapTypeTerrain", "acMapTypeOsm", "acMapTypeOsmarender"};

} // namespace

// The same input is computed twice with only Busy differing. A new rule that needs a flag
// Everything() does not set fails the first loop; one that ignores Busy fails the last loop until
// its name joins the exceptions.
TEST(ActionStates, BusyDisablesEveryIdleRuleButTheListMoves)
{
    const std::map<QString, bool> idle = States(Everything());
    for (const auto &[name, on] : idle)
        EXPECT_TRUE(on) << name.toStdString(); // the state above lets every rule hold
    TActionStateInput busyInput = Everything();
    busyInput.Busy = true;
    const std::map<QString, bool> busy = States(busyInput);
    // The last loop visits only names found in the busy result, so a rule that vanished while busy
    // would go unnoticed without this check.
    ASSERT_EQ(busy.size(), idle.size());
    // Moving through the list and the map's location history name no busy flag.
    const QSet<QString> stay{"acFilesFirst", "acFilesLast", "acFilesPrev", "acFilesNext", "acMapLocationHistoryBack",
                             "acMapLocationHistoryForward"};
    for (const auto &[name, on] : busy)
        EXPECT_EQ(on, stay.contains(name)) << name.toStdString();
}

TEST(ActionStates, AHiddenMapPaneDisablesEveryMapReadyRule)
{
    TActionStateInput in = Everything();
    in.MapPaneShown = in.MapReady = false;
    const std::map<QString, bool> states = States(in);
    for (const QString &name : MapReadyRules) {
        // Checked before at(), so that a missing rule is reported by its name rather than as an
        // exception.
        ASSERT_TRUE(states.count(name)) << name.toStdString();
        EXPECT_FALSE(states.at(name)) << name.toStdString();
    }
    // The rest does not ask for the map, except the refresh, which asks for the pane.
    for (const auto &[name, on] : states)
        if (!MapReadyRules.contains(name))
            EXPECT_EQ(on, name != "acMapRefresh") << name.toStdString();
}

TEST(ActionStates, RulesOverCountsAndFlags)
{
    struct Case {
        // Used only to label a failure; several rows may share it, so the rule's name is printed
        // beside it.
        const char *What;
        const char *Name;
        // Applied to a fresh copy of Everything(), so a row states just the difference that
        // matters to its rule.
        std::function<void(TActionStateInput &)> Change;
        bool Enabled;
    };
    // The rows come in pairs where a rule has two conditions. With VisibleGeotagged at 0,
    // acMapZoomAllFiles stays on while files are unread and goes off once AllFilesRead is true.
    // With OnMap at 6, equal to VisibleGeotagged, acFilesShowOnMap has nothing left to show, but
    // again only when all is read. MapTypeAvailable[5] must affect acMapTypeOsmarender alone,
    // hence the second row that checks acMapTypeOsm against the same change.
    const Case cases[] = {
        {"partly read, nothing geotagged yet", "acMapZoomAllFiles",
         [](TActionStateInput &in) { in.Counts.VisibleGeotagged = 0; }, true},
        {"all read, nothing geotagged", "acMapZoomAllFiles",
         [](TActionStateInput &in) { in.Counts.VisibleGeotagged = 0, in.Counts.AllFilesRead = true; }, false},
        {"all read, no selected geotagged", "acMapZoomSelectedFiles",
         [](TActionStateInput &in) { in.Counts.SelectedGeotagged = 0, in.Counts.AllFilesRead = true; }, false},
        {"all geotagged ones on the map", "acFilesShowOnMap",
         [](TActionStateInput &in) { in.Counts.OnMap = 6, in.Counts.AllFilesRead = true; }, false},
        {"some still unread", "acFilesShowOnMap", [](TActionStateInput &in) { in.Counts.OnMap = 6; }, true},
        {"nothing on the map", "acFilesHideOnMap", [](TActionStateInput &in) { in.Counts.OnMap = 0; }, false},
        {"a map type without a tile source", "acMapTypeOsmarender",
         [](TActionStateInput &in) { in.MapTypeAvailable[5] = false; }, false},
        {"another type's source missing", "acMapTypeOsm", [](TActionStateInput &in) { in.MapTypeAvailable[5] = false; },
         true},
        {"history at its start", "acFilesNavigationBack", [](TActionStateInput &in) { in.FolderHistoryPosition = 0; },
         false},
        {"history at its end", "acFilesNavigationNext", [](TActionStateInput &in) { in.FolderHistoryPosition = 2; },
         false},
        {"no selection", "acFilesRename", [](TActionStateInput &in) { in.Counts.Selected = 0; }, false},
        {"no selection, the tracks' rename on", "acRename",
         [](TActionStateInput &in) { in.Counts.Selected = 0, in.TracksRenameEnabled = true; }, true},
        {"no selection, the tracks' rename off", "acRename", [](TActionStateInput &in) { in.Counts.Selected = 0; }, false},
        {"no data copied", "acImageDataPaste", [](TActionStateInput &in) { in.CopyBufferExists = false; }, false},
        {"drag marker hidden", "acMapSetMarkerToFilesWithDirection",
         [](TActionStateInput &in) { in.DragMarkerChecked = false; }, false},
        {"focused direction off", "acMapLockDirectionAngle",
         [](TActionStateInput &in) { in.FocusedDirectionChecked = false; }, false},
        {"hex dump shown", "acImageInfoShowWarnings", [](TActionStateInput &in) { in.HexdumpChecked = true; }, false},
        {"hex dump shown", "subImageInfoViewTagID", [](TActionStateInput &in) { in.HexdumpChecked = true; }, false},
        {"no filter group can filter", "acFilesFilterReset",
         [](TActionStateInput &in) { in.FilterCanFilter = false; }, false},
        {"filter off", "acFilesUpdateFilterAfterChanges",
         [](TActionStateInput &in) { in.FilterEnabledChecked = false; }, false},
        {"every image shown", "acFilesShowChangedAndUnchanged",
         [](TActionStateInput &in) { in.Counts.VisibleChanged = 3, in.Counts.VisibleUnchanged = 7; }, false},
        {"only changed ones shown", "acFilesShowChangedOnly",
         [](TActionStateInput &in) { in.Counts.VisibleChanged = 3, in.Counts.VisibleUnchanged = 0; }, false},
        {"only unchanged ones shown", "acFilesShowUnchangedOnly",
         [](TActionStateInput &in) { in.Counts.VisibleChanged = 0, in.Counts.VisibleUnchanged = 7; }, false},
        {"focused on the first", "acFilesFirst", [](TActionStateInput &in) { in.Navigation.IsFirstFile = true; }, false},
        {"nothing visible", "acFilesLast", [](TActionStateInput &in) { in.Counts.Visible = 0; }, false},
        {"empty search box", "btnMapSearch", [](TActionStateInput &in) { in.MapSearchHasText = false; }, false},
        {"nothing selected", "acFilesRating3", [](TActionStateInput &in) { in.Counts.Selected = 0; }, false},
        {"no image geotagged", "acFilesExportGoogleMaps", [](TActionStateInput &in) { in.Counts.SelectedGeotagged = 0; },
         false},
    };
    for (const Case &c : cases) {
        // Built anew for each row, so no change leaks into the next one.
        TActionStateInput in = Everything();
        c.Change(in);
        EXPECT_EQ(States(in).at(QLatin1String(c.Name)), c.Enabled) << c.What << ": " << c.Name;
    }
}

TEST(ActionStates, KeysGiveWayToTheFocusedControl)
{
    // Joins the entries as name=key in the order FocusShortcuts returns them, so the comparisons
    // fix that order too. Nothing after the equals sign means an empty key sequence: the command
    // has no key while that control has the focus.
    const auto keys = [](TFocusKind kind) {
        QStringList texts;
        for (const auto &[name, key] : FocusShortcuts(kind))
            texts << QLatin1String(name) + '=' + key.toString();
        return texts.join(' ');
    };
    EXPECT_EQ(keys(TFocusKind::Other), "acFilesUndo=Ctrl+Z acFilesFirst=Ctrl+Home acFilesPrev=Ctrl+Left "
                                       "acFilesNext=Ctrl+Right acFilesLast=Ctrl+End acFilesRedo=Ctrl+Shift+Z "
                                       "acTracksRemove=");
    // Every command in the table loses its key here, since an edit uses the same keys to undo,
    // redo and move its cursor.
    EXPECT_EQ(keys(TFocusKind::TextEdit), "acFilesUndo= acFilesFirst= acFilesPrev= acFilesNext= acFilesLast= "
                                          "acFilesRedo= acTracksRemove=");
    // Del belongs to acTracksRemove only while the tracks tree has the focus; in the two other
    // cases above its key is empty. Only the end of the list is compared.
    EXPECT_TRUE(keys(TFocusKind::TracksTree).endsWith("acFilesRedo=Ctrl+Shift+Z acTracksRemove=Del"));
}

namespace {

// Counts opens and reads of the files in the watched folders.
class FileAccessCounter {
public:
    // Non-blocking, so that Take() ends on an empty queue instead of waiting for an event.
    // Close-on-exec keeps the descriptor out of programs started during the test. If the call
    // fails, the descriptor is -1 and the first Watch() reports it.
    FileAccessCounter() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    // Closing the descriptor also drops all of its watches.
    ~FileAccessCounter() { ::close(FFd); }
    // Covers the folder itself and its direct entries, not subfolders, and reports only what
    // happens after the call. The assertion leaves just this method: the test is marked as failed
    // but carries on.
    void Watch(const QString &folder)
    {
        ASSERT_GE(inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS), 0)
            << folder.toStdString();
    }
    // Empties the queue and returns the number of events since the last call. The kernel may merge
    // identical neighbouring events, so the number is no exact count of accesses, but zero does
    // mean that none were reported.
    int Take()
    {
        int events = 0;
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        // A read returns whole events of varying length: a fixed header followed by len bytes of
        // padded file name. The step must add both; with a 16-byte header and a len of 16, the
        // next event starts 32 bytes on. The outer loop ends when read() returns -1 for an empty
        // queue.
        for (ssize_t n; (n = ::read(FFd, buffer, sizeof buffer)) > 0;)
            for (char *p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                ++events;
        return events;
    }

private:
    int FFd;
};

class ActionStatesWindow : public mapwiringtest::MapWiringFixture {};

} // namespace

// The window's pass reads flags and counters only: repeated passes over a
// read folder with a loaded page open no file, send nothing to the page and
// nothing to the network; and what it computes reaches the window.
TEST_F(ActionStatesWindow, ThePassTouchesNoFilePageOrNetwork)
{
    // The temporary folder of its own: the shared one is busy with the
    // other test processes that run beside this one.
    QTemporaryDir runtime;
    // An unset variable reads as empty here, which is why the guard below unsets it in that case
    // instead of setting it to nothing.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Runs on an early return from a failed assertion too. Being declared after the temporary
    // folder, it restores the variable before that folder is deleted.
    const auto restoreRuntime = qScopeGuard([&] {
        if (oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    // The content is no real image; the read function set next supplies the metadata.
    for (const char *name : {"a.jpg", "b.jpg"})
        testsupport::writeFile(Dir.filePath(QLatin1String(name)), "x");
    // Both images get a position, so that the map commands have something to act on. The position
    // is set before InitGpsAndDateValues() is called, an order the other read function in these
    // tests keeps as well.
    SetImageDataReadFunction([](TimageData &record) {
        record.SetSourcePosition(srcExif, 0, 47.1, 8.1);
        record.InitGpsAndDateValues();
        return true;
    });
    testsupport::FakeHttpServer web;
    Settings->ProductSite = QString::fromLatin1(web.Base());
    // With the product site and the proxy both pointing at the local server, a request made
    // through either is counted there. Set before Open(), so the window's start is covered as
    // well.
    SetWebServiceProxy("127.0.0.1", web.Port(), {}, {});
    Open();
    ASSERT_TRUE(Files->ReadAllFilesData());
    LoadPage(47.1, 8.1);
    Select({QStringLiteral("a.jpg")});
    // Shows that the state being measured has commands switched on; passes over a window with
    // everything off would prove little.
    EXPECT_TRUE(Window->Action("acMapZoomSelectedFiles")->isEnabled());
    EXPECT_TRUE(Window->Action("acFilesRename")->isEnabled());
    // The preview of the selected image and the thumbnails load on threads of
    // their own, later on a busy machine: they are done before the count starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const TImageView *view = Files->ImageView();
            return (!view || (!view->IsLoading() && view->PendingFileName().isEmpty()))
                   && (!Files->Thumbnails() || Files->Thumbnails()->QueuedCount() == 0);
        },
        10000));

    // Created only after the loading has finished, because the watches would otherwise pick up the
    // background threads' reads.
    FileAccessCounter files;
    files.Watch(Dir.path());
    files.Watch(Settings->DataFolder);
    files.Watch(platform::privateTempFolder().value());
    // Opening the window and loading the page have already used the page, so the passes are
    // measured against these values rather than zero.
    const int reads = Page.Reads, trips = Page.RoundTrips;
    const qsizetype navigations = Page.Navigations.size();
    // Repeated so that an access made only on some passes has a chance to show.
    for (int i = 0; i < 50; ++i)
        Window->UpdateActionStates();
    EXPECT_EQ(files.Take(), 0);
    EXPECT_EQ(Page.Reads, reads);
    EXPECT_EQ(Page.RoundTrips, trips);
    EXPECT_EQ(Page.Navigations.size(), navigations);
    // Compared with zero and not with an earlier value, so this covers opening, reading and
    // loading as well as the passes.
    EXPECT_EQ(web.RequestCount(), 0u);
    // The proxy setting outlives this test, and the server it names ends with it.
    SetWebServiceProxy({}, 0, {}, {});

    // A hidden map pane switches the map's commands off, though its page was loaded.
    Window->Pane(QStringLiteral("aqdockMap"))->hide();
    Window->UpdateActionStates();
    EXPECT_FALSE(Window->Action("acMapZoomSelectedFiles")->isEnabled());
    // The coordinate box is a plain widget, not an action: the pass has to reach both kinds.
    EXPECT_FALSE(Window->findChild<QLineEdit *>("edMapCoordinatesInput")->isEnabled());
    EXPECT_TRUE(Window->Action("acFilesRename")->isEnabled());
    // Busy: the list still moves.
    Files->FocusItemAt(Row("a.jpg"));
    // No UpdateActionStates() follows, so BeginWork() itself must bring the commands up to date.
    Window->BeginWork(0, QString());
    EXPECT_FALSE(Window->Action("acFilesRename")->isEnabled());
    // Compared with the navigation state instead of true, because the sort order decides whether
    // a.jpg has a file after it.
    EXPECT_EQ(Window->Action("acFilesNext")->isEnabled(), Files->NavigationState.HasNextFile);
    Window->EndWork();
}

// Ctrl+Z in the coordinate box undoes its text, not the last metadata change.
TEST_F(ActionStatesWindow, CtrlZInAnEditUndoesItsText)
{
    testsupport::writeFile(Dir.filePath("a.jpg"), "x");
    SetImageDataReadFunction([](TimageData &) { return true; });
    Open();
    // The coordinate box is enabled only with a ready map, and a disabled box could not take the
    // focus.
    LoadPage(47.1, 8.1);
    Window->activateWindow();
    // Without an active window, neither the focus change nor the shortcuts would work as they do
    // for a user.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QAction *undo = Window->Action("acFilesUndo");
    QSignalSpy undone(undo, &QAction::triggered);
    auto *box = Window->findChild<QLineEdit *>("edMapCoordinatesInput");
    ASSERT_TRUE(box->isEnabled());
    box->setFocus();
    // The shortcut may be taken away only after the focus event has been handled, so the test
    // waits for it before typing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo->shortcut().isEmpty(); }));
    box->clear();
    // Typed as key presses, because setText() would clear the edit's undo history and leave Ctrl+Z
    // nothing to undo.
    QTest::keyClicks(box, "47.5");
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    // Only a difference is asked for, since how much text one undo takes back is up to QLineEdit.
    EXPECT_NE(box->text(), "47.5");
    EXPECT_TRUE(undone.isEmpty());
    // The list gets the key back with the focus.
    Files->ReportView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Z); }));
}

// The hidden command takes positions from "geo:lat=" and "geo:lon=" keywords
// for the selected images that have none, as one undo step; without a
// selection it is off.
TEST_F(ActionStatesWindow, TheKeywordPositionCommandFollowsTheSelection)
{
    for (const char *name : {"a.jpg", "b.jpg"})
        testsupport::writeFile(Dir.filePath(QLatin1String(name)), "x");
    // Both images carry the same keywords, one per line, but only b.jpg has a position already.
    // That separates taking a position from overwriting one.
    SetImageDataReadFunction([](TimageData &record) {
        record.AddSourceValue(fiKeywords, srcXmp, QStringLiteral("Alps\ngeo:lat=47.5\ngeo:lon=8.25"));
        if (record.GetFileName().endsWith(QLatin1String("b.jpg")))
            record.SetSourcePosition(srcExif, 0, 46.0, 7.0);
        record.InitGpsAndDateValues();
        return true;
    });
    Open();
    ASSERT_TRUE(Files->ReadAllFilesData());
    QAction *command = Window->Action("acFilesPositionFromKeywords");
    Select({});
    EXPECT_FALSE(command->isEnabled());
    Select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    ASSERT_TRUE(command->isEnabled());
    // Taken before the command, so the last check sees only the undo steps it added.
    const int sets = Edits->History().GetSetCount();
    command->trigger();
    EXPECT_NEAR(Record("a.jpg").GetLatitude(0), 47.5, 1e-9);
    EXPECT_NEAR(Record("a.jpg").GetLongitude(0), 8.25, 1e-9);
    // Still its own 46.0, although its keywords say 47.5.
    EXPECT_NEAR(Record("b.jpg").GetLatitude(0), 46.0, 1e-9);
    EXPECT_EQ(Edits->History().GetSetCount(), sets + 1);
}

// The commands in no menu answer their keys on the window: the save report
// and the statistics show their messages; the crash, the screenshot and the
// map information (their own handlers left out here) are triggered. The
// batch-file command follows the changed images.
TEST_F(ActionStatesWindow, HiddenCommandsAnswerTheirKeys)
{
    testsupport::writeFile(Dir.filePath("a.jpg"), "x");
    SetImageDataReadFunction([](TimageData &) { return true; });
    Open();
    ASSERT_TRUE(Files->ReadAllFilesData());
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    {
        // Answers message dialogs in place of the user while it lives and records their texts, so
        // no modal box stops the test.
        TMessageDialogScript script;
        QTest::keyClick(Window.get(), Qt::Key_8, all);
        QTest::keyClick(Window.get(), Qt::Key_F10, all);
        // Asserted because the checks below index the two texts, in the order the keys were
        // pressed.
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("No save report available for file\r\n")))
            << script.Texts()[0].toStdString();
        EXPECT_TRUE(script.Texts()[1].contains(QStringLiteral("\r\nInitializingImages: "))) << script.Texts()[1].toStdString();
    }
    for (const auto &[name, key] : {std::pair{"acCreateError", Qt::Key_F12}, std::pair{"acResizeToScreenshot", Qt::Key_F9},
                                    std::pair{"acShowMapInfo", Qt::Key_F11}}) {
        SCOPED_TRACE(name);
        QAction *action = Window->Action(name);
        ASSERT_NE(action, nullptr);
        // Drops every receiver of the signal, so the key press does not run the real handler, such
        // as the one that crashes. It must come before the spy is made, or the spy would be cut
        // off too.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(Window.get(), key, all);
        // Exactly one also rules out a key shared with another command: Qt does not trigger an
        // action whose shortcut is ambiguous.
        EXPECT_EQ(triggered.count(), 1);
    }

    QAction *batch = Window->Action("acSaveChangesToFile");
    EXPECT_FALSE(batch->isEnabled());
    Select({QStringLiteral("a.jpg")});
    // Rating the selected image is the change that should enable the batch command, again without
    // a direct call to UpdateActionStates().
    Window->Action("acFilesRating3")->trigger();
    ASSERT_TRUE(Record("a.jpg").IsModified());
    EXPECT_TRUE(batch->isEnabled());
}

// With no filter to switch on, the filter command is off and its toolbar
// button opens the filter menu at once; a filter brings the command back.
TEST(ActionStatesFilterButton, OffTheButtonStillOpensTheFilterMenu)
{
    TfrmLodestampMain window;
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("tbFiles2"));
    ASSERT_NE(toolbar, nullptr);
    QAction *filter = window.Action("acFilesFilterEnabled");
    // Adding the action puts it on the toolbar whatever the layout was, so that widgetForAction()
    // finds a button for it.
    toolbar->addAction(filter);
    QCoreApplication::processEvents();
    window.UpdateActionStates();
    auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(filter));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(filter->isEnabled());
    // A QToolButton follows the enabled state of its default action, so an enabled button beside a
    // disabled command means the two have been separated.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->menu()->objectName(), "subTBFilesFilter");

    // Setting a rating gives the filter something to filter by, which is what the command waits
    // for.
    window.MetadataPane->Filters().RatingClicked(3);
    window.UpdateActionStates();
    EXPECT_TRUE(filter->isEnabled());
    EXPECT_EQ(button->defaultAction(), filter);
    // Now a click on the button runs the command and only its arrow opens the menu.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
}
