// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmLodestampMain.h"

#include "foundation/ActionTimer.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "settings/Settings.h"
#include "foundation/ui/IconThemeWarmUp.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifToolSession.h"
#include "imagedata/ImageDataTestSupport.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/LanguageTexts.h"
#include "views/MyExplorerItem.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/ufrmAbout.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/VuskLogger.h"
#include "imagedata/ImageDataRefreshThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Drives whole main windows and checks what can be seen from outside: the steps of start and end,
// keys, progress, closing, saving, layouts, the program icon, the About box and the placement. The
// window hands the steps it does not carry out itself to its TShellServices; RecordingServices
// just notes their names, so that their order can be compared with the window's own step lists.
// Much of the window's work runs later from the event loop, so tests wait for a state before they
// look at it. The dialog runner and the image read function are set for the whole program, and the
// tests that set them put them back.
struct RecordingServices : TShellServices {
    QStringList Steps;
    bool Exists = true;
    bool Loaded = false;
    void Step(const char *name) override { Steps << QLatin1String(name); }
    bool MapExists() override { return Exists; }
    bool MapLoaded() override { return Loaded; }
};

// Read records for a save, and the window's save wired to them: the record
// reread from memory after each save.
struct TSaveRecords {
    // The records start without edits; a test gives them a rating to make them worth saving.
    explicit TSaveRecords(int count)
    {
        for (int i = 0; i < count; ++i)
            Images.push_back(imagedatatest::MakeReadRecord([](TimageData &) {}));
    }
    // The hook captures this and hands out plain pointers, so the records must stay alive and in
    // place for as long as a save may ask for them.
    void WireTo(TEditCommands &edits)
    {
        edits.AllImages = [this] {
            std::vector<TimageData *> all;
            for (const auto &image : Images)
                all.push_back(image.get());
            return all;
        };
        edits.ReloadSavedImage = [](TimageData *saved) { saved->Refresh(false); };
    }
    std::vector<std::unique_ptr<TimageData>> Images;
};

} // namespace

TEST(MainWindow, EveryStepHasCodeAndTheServicesGetTheirsInOrder)
{
    auto services = std::make_shared<RecordingServices>();
    // Drops the window's own steps from a list and keeps the order of the rest, which is what the
    // services should have been told.
    const auto handedOn = [](const QStringList &steps) {
        QStringList result;
        for (const QString &step : steps)
            if (!TfrmLodestampMain::IsWindowStep(step))
                result << step;
        return result;
    };
    {
        TfrmLodestampMain window(services);
        QStringList expected = handedOn(TfrmLodestampMain::FormCreateSteps());
        const QStringList apply = handedOn(TfrmLodestampMain::ApplySettingsSteps());
        // The settings are applied in the middle of the start, right after CheckImageInfoActions,
        // so their steps are spliced in there. Were that step at index 4, they would go to 5, 6
        // and so on; adding i keeps them in order rather than reversed.
        const qsizetype at = expected.indexOf("CheckImageInfoActions") + 1;
        for (qsizetype i = 0; i < apply.size(); ++i)
            expected.insert(at + i, apply[i]);
        EXPECT_EQ(services->Steps, expected);
        EXPECT_FALSE(window.Busy.Working);
        // The map's steps wait for the window's first picture.
        QCoreApplication::processEvents();
        EXPECT_FALSE(services->Steps.contains("CreateMap"));
        // Takes the number of steps noted when the first picture appears, and stays -1 if the
        // signal does not come. A step noted later has an index of at least that number, which is
        // what the comparison with CreateMap relies on.
        qsizetype firstShown = -1;
        QObject::connect(&window, &TfrmLodestampMain::FirstShown, [&] { firstShown = services->Steps.size(); });
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return services->Steps.contains("CreateMap"); }));
        ASSERT_GE(firstShown, 0);
        const qsizetype created = services->Steps.indexOf("CreateMap");
        EXPECT_GE(created, firstShown);
        // The map's steps have to follow each other with no other step between them.
        EXPECT_EQ(services->Steps.mid(created, 4), handedOn(TfrmLodestampMain::CreateMapSteps()));
        // Emptied while the window still lives, so that the list read after the block holds just
        // the steps of its end.
        services->Steps.clear();
    }
    EXPECT_EQ(services->Steps, handedOn(TfrmLodestampMain::FormDestroySteps()));
    // With the logger going last, the end steps before it still have a log to write to.
    EXPECT_EQ(services->Steps.last(), "FreeLogger");

    // A window closed at its first picture, before the map's turn, makes
    // no map and goes as one without a map.
    {
        TfrmLodestampMain window(services);
        QObject::connect(&window, &TfrmLodestampMain::FirstShown, &window, &QWidget::close);
        QSignalSpy shown(&window, &TfrmLodestampMain::FirstShown);
        window.show();
        ASSERT_TRUE(shown.wait(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }));
        // Waits until the window's deferred actions have run out. Without this a missing CreateMap
        // could merely mean that its turn had not come yet.
        auto *deferred = window.findChild<TActionTimer *>();
        ASSERT_NE(deferred, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return deferred->PendingCount() == 0 && !deferred->IsActive(); }));
        EXPECT_FALSE(services->Steps.contains("CreateMap"));
        services->Steps.clear();
    }
    EXPECT_EQ(services->Steps, handedOn(TfrmLodestampMain::FormDestroySteps()));

    // Each name is the window's or a step of the program's services.
    for (const QStringList &steps : {TfrmLodestampMain::FormCreateSteps(), TfrmLodestampMain::ApplySettingsSteps(),
                                     TfrmLodestampMain::CreateMapSteps(), TfrmLodestampMain::FormDestroySteps()})
        for (const QString &step : steps)
            EXPECT_TRUE(TfrmLodestampMain::IsWindowStep(step) || TProgramServices(QString()).HasStep(qPrintable(step)))
                << step.toStdString();
    // A name nobody carries out stops the start, and the services refuse one.
    struct Missing : RecordingServices {
        // Denies a single step, so the constructor has to find the gap when it checks the names,
        // before a window exists.
        bool HasStep(const char *name) const override { return QLatin1String(name) != "TrackDisplayOptions"; }
    };
    EXPECT_THROW(TfrmLodestampMain window(std::make_shared<Missing>()), std::logic_error);
    EXPECT_THROW(TProgramServices(QString()).Step("NoSuchStep"), std::logic_error);
}

TEST(MainWindow, ActionsHaveUniqueNamesAndTheReservedKeysTheirOrder)
{
    TfrmLodestampMain window;
    // A set is needed because a lookup by name would still succeed if two table entries shared one
    // name.
    QSet<QString> names;
    for (const TActionDef &def : MainActionTable()) {
        EXPECT_FALSE(names.contains(def.Name)) << def.Name;
        names.insert(def.Name);
        ASSERT_NE(window.Action(def.Name), nullptr) << def.Name;
    }
    const QList<QKeySequence> reserved = ReservedShortcuts();
    ASSERT_EQ(reserved.size(), 27);
    QStringList texts;
    for (const QKeySequence &key : reserved)
        texts << key.toString();
    // Joined into one text so that the order counts as well as the keys themselves.
    EXPECT_EQ(texts.join(' '), "Ctrl+A Ctrl+C Ctrl+V Ctrl+X Ctrl+2 Ctrl+3 Ctrl+4 Ctrl+5 Ctrl+6 Ctrl+7 Ctrl+8 Ctrl+9 "
                               "Alt+F4 Alt+F1 Ctrl+Z Ctrl+Home Ctrl+Left Ctrl+Right Ctrl+End Ctrl+Shift+Z "
                               "Z 0 1 2 3 4 5");
    // Escape is not among the reserved keys above, so the cancel action's key is checked on its
    // own.
    EXPECT_EQ(window.Action("acCancel")->shortcut(), QKeySequence(Qt::Key_Escape));
}

// Two commands on one key in the window make Qt run neither ("Ambiguous
// shortcut overload"): every key of the window's actions and shortcuts
// belongs to one command. The same action in several menus is one command.
TEST(MainWindow, NoTwoCommandsShareAKey)
{
    TfrmLodestampMain window;
    window.show();
    // The menu mnemonics read below come from the captions, so the texts have to be in place
    // first.
    window.ApplyLanguageTexts();
    QMap<QString, QStringList> owners;
    QSet<QObject *> seen;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (seen.contains(action))
            continue;
        seen.insert(action);
        // A shortcut with widget context works just while its own widget has the focus, so it may
        // repeat a key used elsewhere and is left out. The same holds for the QShortcut objects
        // below.
        for (const QKeySequence &key : action->shortcuts())
            if (!key.isEmpty() && action->shortcutContext() != Qt::WidgetShortcut)
                owners[key.toString()] << (action->objectName().isEmpty() ? action->text() : action->objectName());
    }
    // The menu bar's mnemonics take Alt and their letter.
    for (QMenuBar *bar : window.findChildren<QMenuBar *>())
        for (QAction *menu : bar->actions())
            if (const QKeySequence key = QKeySequence::mnemonic(menu->text()); !key.isEmpty())
                owners[key.toString()] << QStringLiteral("menu ") + menu->text();
    for (QShortcut *shortcut : window.findChildren<QShortcut *>())
        if (!shortcut->key().isEmpty() && shortcut->context() != Qt::WidgetShortcut)
            owners[shortcut->key().toString()] << QStringLiteral("QShortcut ") + shortcut->objectName();
    // A key with more than one owner fails, and the message names all of its owners.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(", ").toStdString();
    // The keys people expect of a Linux program.
    EXPECT_TRUE(window.Action("acApplicationExit")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_TRUE(window.Action("acFilesNavigationBack")->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_Left)));
    EXPECT_TRUE(window.Action("acFilesNavigationNext")->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_Right)));
}

TEST(MainWindow, AMenuLetterMovesOffAKeyThatIsTaken)
{
    struct TCase {
        const char *Caption, *Result;
    } const cases[] = {
        {"&View", "Vi&ew"},        // Alt+V is a command's, Alt+I taken
        {"&File", "&File"},        // free, and now taken
        {"F&ormat", "For&mat"},    // Alt+F, O and R are gone
        {"&Vi", "Vi"},             // no letter left
        {"No mnemonic", "No mnemonic"},
        {"&R&&D", "R&&&D"},        // a doubled "&" is text
    };
    QSet<QString> taken{QStringLiteral("Alt+V"), QStringLiteral("Alt+O"), QStringLiteral("Alt+I"),
                        QStringLiteral("Alt+R")};
    for (const TCase &c : cases)
        EXPECT_EQ(FreeMenuMnemonic(QString::fromUtf8(c.Caption), taken), QString::fromUtf8(c.Result)) << c.Caption;
}

TEST(MainWindow, WorkDisablesActionsButCancelAndShowsTheProgress)
{
    TfrmLodestampMain window;
    ASSERT_TRUE(window.BeginWork(10, "Reading"));
    EXPECT_FALSE(window.Action("acSettings")->isEnabled());
    EXPECT_TRUE(window.Action("acCancel")->isEnabled());
    EXPECT_FALSE(window.pbFiles->isHidden());
    // 4 of 10 gives the 40% in both the title and the bar's text.
    window.pbFiles->setValue(4);
    EXPECT_EQ(window.windowTitle(), "Lodestamp 40%");
    EXPECT_EQ(window.pbFiles->text(), "Reading 4 of 10 (40%)");
    // Cancelling raises a flag for the running work to notice; the work is still closed by its own
    // EndWork.
    window.Action("acCancel")->trigger();
    EXPECT_TRUE(window.Busy.Cancelled);
    window.EndWork();
    EXPECT_TRUE(window.Action("acSettings")->isEnabled());
    EXPECT_TRUE(window.pbFiles->isHidden());
    EXPECT_EQ(window.windowTitle(), "Lodestamp");
}

// The file list's progress bar and the flat mode's scan panel are hidden
// until a task shows them, and have their own fonts from then on.
TEST(MainWindow, TaskBarsShowInTheirOwnFonts)
{
    TfrmLodestampMain window;
    window.show();
    EXPECT_FALSE(window.pbFiles->font().bold());
    ASSERT_TRUE(window.BeginWork(10, "Reading"));
    EXPECT_TRUE(window.pbFiles->isVisible());
    EXPECT_TRUE(window.pbFiles->font().bold());
    window.EndWork();
    ASSERT_NE(window.MetadataPane, nullptr);
    TFlatMode &flat = window.MetadataPane->FlatMode();
    // ShowScanPanel is a callable member that can be empty, so it is checked before it is called.
    ASSERT_TRUE(flat.ShowScanPanel);
    flat.ShowScanPanel(true, {}, QStringLiteral("/photos"));
    const QFont scan = window.MetadataPane->lblSearchInfo->font();
    EXPECT_TRUE(window.MetadataPane->lblSearchInfo->isVisible());
    EXPECT_TRUE(scan.bold());
    EXPECT_EQ(scan.pixelSize(), 16);
    flat.ShowScanPanel(false, {}, QString());
}

TEST(MainWindow, CloseQuestion)
{
    struct Case {
        int Answer;
        bool SaveSucceeds;
        // What close() returns at once, as against ClosedInTheEnd, the state after a save has run.
        // With Yes the first close is refused, the one image is saved, and then the window goes by
        // itself.
        bool ClosedAtOnce;
        bool ClosedInTheEnd;
        int Saves;
    };
    const Case cases[] = {{mrCancel, true, false, false, 0},
                          {mrNo, true, true, true, 0},
                          {mrYes, true, false, true, 1},
                          // A failed save keeps the window.
                          {mrYes, false, false, false, 1}};
    // One listed image with a changed rating.
    QTemporaryDir folder;
    testsupport::writeFile(folder.filePath("a.jpg"), "x");
    // The listed file holds a single letter and no picture, so reading is replaced by a function
    // that reports success without touching the record.
    SetImageDataReadFunction([](TimageData &) { return true; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Answer);
        TfrmLodestampMain window;
        window.show();
        TFilePane &files = *window.FilePane;
        // Set up before BrowseTo, whose list arrives later through the event loop; the row of
        // a.jpg cannot be looked up until then.
        QSignalSpy rebuilt(&files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(files.BrowseTo(folder.path()));
        ASSERT_TRUE(rebuilt.wait(10000));
        ASSERT_TRUE(files.ReadAllFilesData());
        TimageData *image = GetExplorerItemImageData(files.Model()->Item(files.Model()->RowOfPath(folder.filePath("a.jpg"))));
        ASSERT_NE(image, nullptr);
        image->SetItemValue(fiRating, TVariant(int32_t(1)));
        files.UpdateFileCounts();
        TEditCommands &edits = *window.Edits;
        edits.SaveQuestion = false; // an earlier answer does not keep the close from asking
        int saves = 0;
        // The comma operator counts the call first and then returns the outcome the case asks for.
        edits.SaveFunction = [&](TimageData &, TImageDataLogItems &, TExifToolSession &) {
            return ++saves, c.SaveSucceeds;
        };
        edits.ReloadSavedImage = [](TimageData *saved) { saved->Refresh(false); };
        TMessageDialogScript script{c.Answer};
        EXPECT_EQ(window.close(), c.ClosedAtOnce);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].Buttons, mbYesNoCancel);
        EXPECT_EQ(script.Texts()[0], GetUiText(25));
        // After Yes the save and the closing finish after close() has returned, so both are waited
        // for together.
        EXPECT_TRUE(QTest::qWaitFor([&] { return saves == c.Saves && window.isVisible() == !c.ClosedInTheEnd; }));
        EXPECT_EQ(saves, c.Saves);
        EXPECT_EQ(window.isVisible(), !c.ClosedInTheEnd);
        // No follow-up step may be left over, whether the close was cancelled, the save failed or
        // all went well. A leftover could close the window after some later save.
        EXPECT_EQ(edits.AfterSaveStep, 0);
        EXPECT_EQ(script.Requests().size(), 1u);
    }
    SetImageDataReadFunction(nullptr);
    // Nothing changed: no question.
    TfrmLodestampMain window;
    window.show();
    // A script without answers: the close is expected to ask nothing.
    TMessageDialogScript script;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(script.Requests().empty());
}

// While a save runs the bar and the title show its share: at the fourth of
// five images 80 %, with the save's caption.
TEST(MainWindow, SaveProgressShowsTheShareSaved)
{
    TfrmLodestampMain window;
    window.show();
    TSaveRecords records(5);
    std::vector<std::unique_ptr<TimageData>> &images = records.Images;
    TEditCommands &edits = *window.Edits;
    records.WireTo(edits);
    // A single worker finishes the images one after another, so the bar passes through 1 to 5 and
    // index 3 is the fourth image.
    edits.WorkerCount = 1;
    edits.SaveFunction = [](TimageData &, TImageDataLogItems &, TExifToolSession &) { return true; };
    QStringList bars, titles;
    QObject::connect(window.pbFiles, &QProgressBar::valueChanged, [&](int value) {
        // Zero is skipped because it marks a reset of the bar and not a saved image. Five entries
        // are then left for five images.
        if (value > 0) {
            bars << window.pbFiles->text();
            titles << window.windowTitle();
        }
    });
    // The first save, then one after a read that left its own caption and
    // maximum behind.
    for (const bool afterRead : {false, true}) {
        SCOPED_TRACE(afterRead);
        for (const auto &image : images)
            image->SetItemValue(fiRating, TVariant(int32_t(2)));
        if (afterRead) {
            // If the save kept this maximum, its fourth image would read 4 of 50 (8%) instead of 4
            // of 5 (80%).
            ASSERT_TRUE(window.BeginWork(50, "Reading"));
            window.pbFiles->setValue(10);
            window.EndWork();
        }
        // The value 10 set during the read above was noted too, so the lists are emptied right
        // before the save.
        bars.clear();
        titles.clear();
        EXPECT_TRUE(edits.SaveChanges(false));
        ASSERT_EQ(bars.size(), 5);
        EXPECT_EQ(bars[3], "Saving Changes to Images (press ESC to cancel)... 4 of 5 (80%)");
        EXPECT_EQ(titles[3], "Lodestamp 80%");
        EXPECT_TRUE(window.pbFiles->isHidden());
        EXPECT_EQ(window.windowTitle(), "Lodestamp");
    }
}

// The save workers keep their ExifTools from one save to the next, and the
// window's end (the program's) ends them.
TEST(MainWindow, SaveWorkersKeepTheirExifToolsUntilTheWindowEnds)
{
    // Declared outside the block, so that the records outlive the window whose save points at
    // them.
    TSaveRecords records(4);
    std::vector<qint64> running;
    {
        TfrmLodestampMain window;
        TEditCommands &edits = *window.Edits;
        records.WireTo(edits);
        edits.WorkerCount = 2;
        edits.SaveFunction = [](TimageData &, TImageDataLogItems &, TExifToolSession &exifTool) {
            // Asks a real ExifTool for its version through the worker's own session, which starts
            // the process without changing a file.
            return exifTool.Run(QStringLiteral("exiftool"), {{"-ver"}}, "-ver").ExitCode == 0;
        };
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            for (const auto &image : records.Images)
                image->SetItemValue(fiRating, TVariant(int32_t(run + 1)));
            EXPECT_TRUE(edits.SaveChanges(false));
            ASSERT_NE(edits.SaveWorkers(), nullptr);
            const std::vector<qint64> ids = edits.SaveWorkers()->ExifToolProcessIds();
            ASSERT_EQ(ids.size(), 2u);
            if (run == 0)
                running = ids;
            // An id of 0 stands for a worker that has not started an ExifTool. One worker may take
            // all four images in the first run, so the other may start its process in the second;
            // just an id that was already there has to stay the same.
            for (size_t i = 0; i < ids.size(); ++i)
                if (running[i] != 0)
                    EXPECT_EQ(ids[i], running[i]) << "worker " << i << " started another ExifTool";
            running = ids;
        }
        // At least one process must have run, or the checks on both sides of the window's end
        // would pass without looking at anything.
        EXPECT_GE(std::count_if(running.begin(), running.end(), [](qint64 pid) { return pid > 0; }), 1);
        for (const qint64 pid : running)
            if (pid > 0)
                EXPECT_FALSE(testsupport::processGone(pid));
    }
    for (const qint64 pid : running)
        if (pid > 0)
            EXPECT_TRUE(testsupport::processGone(pid)) << "ExifTool " << pid << " outlived the window";
}

// SaveLayout asks its docking manager for the bytes to store. This one returns whatever the test
// has set, so distinct layouts can be stored without arranging a window for each.
struct FixedDocking : TDockingManager {
    QByteArray Bytes;
    QByteArray SaveLayoutData() override { return Bytes; }
    bool LoadLayoutData(const QByteArray &) override { return true; }
};

TEST(MainWindow, TenLayoutsGetCtrl2ToCtrl9AndTheViewMenuListsThem)
{
    TfrmLodestampMain window;
    FixedDocking docking;
    for (int i = 0; i < 10; ++i) {
        docking.Bytes = QByteArray::number(i);
        window.Layouts.SaveLayout(docking, QStringLiteral("L%1").arg(i), i % 2 == 0);
    }
    // The actions are built from the stored layouts, so they have to be rebuilt after layouts were
    // added behind the window's back.
    window.RebuildLayoutActions();
    const QList<QAction *> &actions = window.LayoutActions();
    ASSERT_EQ(actions.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(actions[i]->text(), QStringLiteral("L%1").arg(i));
        // Index 0 gets Ctrl+2 and index 7 gets Ctrl+9, since the key codes of the digits follow
        // one another. L8 and L9 find no digit left and have an empty shortcut.
        EXPECT_EQ(actions[i]->shortcut(), i < 8 ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_2 + i)) : QKeySequence())
            << i;
    }
    // The second opening shows that the menu replaces its layout entries. If it added ten more,
    // the entry just before the last ten would be L9 and not the default layout.
    for (int round = 0; round < 2; ++round) {
        window.ViewMenuAboutToShow();
        const QList<QAction *> items = window.ViewMenu()->actions();
        EXPECT_EQ(items.mid(items.size() - 10), actions);
        EXPECT_EQ(items[items.size() - 11], window.Action("acViewDefaultLayout"));
    }
}

TEST(MainWindow, LayoutSurvivesARestartAndRefusedBytesGiveTheDefault)
{
    QByteArray stored;
    {
        TfrmLodestampMain window;
        window.show();
        window.Pane("aqdockMap")->hide();
        window.Pane("aqdockMetadata")->show();
        window.SetMapEditPanel(false);
        // Closing puts the present arrangement into Layouts, so the bytes are taken after it and
        // while the window object still exists.
        ASSERT_TRUE(window.close());
        stored = window.Layouts.SaveToBytes();
    }
    TfrmLodestampMain window;
    window.show();
    // Loading just fills the store; ApplySettings is what arranges the panes by it.
    window.Layouts.LoadFromBytes(stored, false);
    window.ApplySettings();
    EXPECT_TRUE(window.Pane("aqdockMap")->isHidden());
    EXPECT_FALSE(window.Pane("aqdockMetadata")->isHidden());
    EXPECT_FALSE(window.IsMapEditPanelShown());

    // Bytes the docking cannot read lead to the default arrangement. Its map, metadata pane and
    // edit panel are each the opposite of what was restored above, so a layout simply left as it
    // was would fail here.
    window.Layouts.CurrentData = "not a layout";
    window.ApplySettings();
    EXPECT_FALSE(window.Pane("aqdockMap")->isHidden());
    EXPECT_TRUE(window.Pane("aqdockMetadata")->isHidden());
    EXPECT_TRUE(window.Pane("aqdockTracks")->isHidden());
    EXPECT_TRUE(window.IsMapEditPanelShown());
}

TEST(MainWindow, MapPaneLoadsThePageOnceThenOnlyRefreshesTheFocusMarker)
{
    auto services = std::make_shared<RecordingServices>();
    TfrmLodestampMain window(services);
    // Ends the start phase by hand, so that showing the map pane acts at once; the steps noted by
    // the constructor are then cleared.
    window.Starting = false;
    services->Steps.clear();
    window.show();
    EXPECT_EQ(services->Steps, QStringList{"LoadMapPage"});
    // From here on the services report a loaded page, so showing the pane again asks for the focus
    // marker and not for a second load.
    services->Loaded = true;
    window.Pane("aqdockMap")->hide();
    window.Pane("aqdockMap")->show();
    EXPECT_EQ(services->Steps, (QStringList{"LoadMapPage", "UpdateFocusMarker"}));
}

TEST(MainWindow, ForwardedCommandLineIsParsedAndPosted)
{
    TfrmLodestampMain window;
    // A forwarded command line has to bring a minimized window back, which is checked after the
    // call.
    window.showMinimized();
    int runs = 0;
    QObject::connect(window.Action("acTimerProcessStartupOptions"), &QAction::triggered, [&] { ++runs; });
    // The arguments arrive as one block of bytes with 0xFF between them. The options are parsed
    // within the call, while the action that carries them out runs later from the event loop.
    window.ReceiveForwardedCommandLine(QByteArray("/SELECTALL") + char(0xFF) + "/EDIT");
    EXPECT_TRUE(window.StartupOptions.SelectAll);
    EXPECT_TRUE(window.StartupOptions.Edit);
    EXPECT_FALSE(window.isMinimized());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs >= 1; }));
}

// The window and the application show one program icon, read once, so that
// its images are drawn once for the window system.
TEST(MainWindow, TheProgramIconIsOneForTheApplicationAndItsWindows)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    TfrmLodestampMain window;
    // Equal cache keys mean that both icons share the same data; two icons read separately from
    // the same file would have different keys.
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(ProgramIcon().cacheKey(), icon.cacheKey());
}

// The program icon's images drawn at start beside the window are the SVG
// icon's own, and the program icon gives the SVG's pictures in every size
// and mode, drawn at start or not.
TEST(MainWindow, TheProgramIconsImagesDrawnAtStartAreTheSvgsOwn)
{
    const QIcon svg(ProgramIconFile());
    const std::vector<QSize> sizes = ProgramIconSizes();
    {
        // The drawn images last as long as this object: after the block StartDrawnImages is empty
        // again.
        TIconThemeWarmUp warmUp({}, ProgramIconFile(), sizes);
        const std::vector<QImage> drawn = StartDrawnImages();
        ASSERT_EQ(drawn.size(), sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(drawn[i], svg.pixmap(sizes[i]).toImage()) << sizes[i].width();
        // The comparison covers sizes and modes whether or not they are among those drawn at
        // start, so a picture made on demand has to match as well.
        for (const int size : {16, 24, 32, 48, 64, 128})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected})
                EXPECT_EQ(ProgramIcon().pixmap(size, mode).toImage(), svg.pixmap(size, mode).toImage()) << size;
    }
    // A size that is not square must give the same picture as the SVG icon's own pixmap, and a
    // file that does not exist gives a null image.
    EXPECT_EQ(DrawIconPicture(ProgramIconFile(), QSize(64, 32)), svg.pixmap(QSize(64, 32)).toImage());
    EXPECT_TRUE(DrawIconPicture(QStringLiteral(":/no/such.svg"), QSize(16, 16)).isNull());
    EXPECT_TRUE(StartDrawnImages().empty());
}

TEST(About, CreditsCaptionAndLanguageLink)
{
    QStringList names;
    for (const TCredit &c : AboutCredits())
        names << c.Name;
    // Each of these names must be credited; further entries do not fail the test.
    for (const char *name : {"Qt", "ExifTool", "GPSBabel", "Leaflet", "libjpeg-turbo", "LibRaw", "pugixml", "libcurl",
                             "libzip", "Nettle", "shapelib"})
        EXPECT_TRUE(names.contains(name)) << name;
    // The language code is taken in either case and its region is passed over: "DE" and "de_ch"
    // both lead to the German page.
    EXPECT_TRUE(AboutProductLink("DE").contains("/de/"));
    EXPECT_TRUE(AboutProductLink("de_ch").contains("/de/"));
    EXPECT_TRUE(AboutProductLink("EN").contains("/en/"));
    EXPECT_TRUE(AboutCaption(1).endsWith(" Lodestamp wuro Edition"));
    EXPECT_TRUE(AboutCaption(0).endsWith(" Lodestamp"));
    TfrmAbout about(nullptr);
    EXPECT_EQ(about.findChild<QLabel *>("TntLabel1")->text(), AboutVersionLine());
    // The thanks for the components (its link unfolds their list) and for
    // testing and documentation.
    const auto label = [&](const char *name) { return about.findChild<QLabel *>(name); };
    ASSERT_TRUE(label("lblCreditComponents") && label("lnkCreditComponents") && label("lblCreditTesting"));
    EXPECT_EQ(label("lblCreditComponents")->text(), QString(AboutComponentsCredit) + " for his");
    EXPECT_TRUE(label("lnkCreditComponents")->text().contains(">Open Source Components</a>"));
    EXPECT_EQ(label("lblCreditTesting")->text(),
              QString(AboutTestingCredit) + " for his help in testing and documentation");
    ASSERT_NE(label("lblComponentList"), nullptr);
    EXPECT_TRUE(label("lblComponentList")->isHidden());
    // Sends the label's signal as a click on the link would, and the hidden list unfolds.
    emit label("lnkCreditComponents")->linkActivated("#components");
    EXPECT_FALSE(label("lblComponentList")->isHidden());
    EXPECT_TRUE(label("lblComponentList")->text().contains(">ExifTool</a>"));
}

// The window's About box: icon, version with build, the support line, the
// translators named by the installed language packs, and the first
// community's edition line.
TEST(About, TheWindowShowsVersionSupportTranslatorsAndEdition)
{
    QTemporaryDir locale;
    const auto pack = [&](const char *code, const QByteArray &names) {
        testsupport::writeFile(locale.filePath(QStringLiteral("%1/LC_MESSAGES/default.mo").arg(code)),
                               testsupport::compileCatalogue({{"translator-credits", names}}));
    };
    // The packs are written with rs before es, yet the line expected below starts with Spanish, so
    // its order does not come from the order of writing. The de pack has credits too, and the line
    // leaves them out.
    pack("rs", "Ivan Petrov");
    pack("es", "Ana Garcia, Luis Mora");
    pack("de", "Not Listed");
    // The text folder and the edition are global, so both are kept here and put back at the end
    // for the tests that follow.
    const QString bound = GetTextDomainFolder(QStringLiteral("default"));
    BindTextDomain(QStringLiteral("default"), locale.path());
    const quint8 edition = GEdition;
    TfrmLodestampMain window;
    for (const quint8 shownEdition : {quint8(0), quint8(1)}) {
        GEdition = shownEdition;
        int shown = 0;
        TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
            ++shown;
            const auto text = [&](const char *name) {
                const QLabel *label = dialog.findChild<QLabel *>(name);
                return label && !label->isHidden() ? label->text() : QStringLiteral("<none>");
            };
            EXPECT_EQ(dialog.windowTitle(), AboutCaption(shownEdition));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Lodestamp \\d+\\.\\d+\\.\\d+ \\(Build \\d+\\)$"))
                            .match(text("TntLabel1"))
                            .hasMatch())
                << text("TntLabel1").toStdString();
            const QLabel *icon = dialog.findChild<QLabel *>("imgIcon");
            EXPECT_TRUE(icon && !icon->pixmap().isNull());
            EXPECT_EQ(text("TntLabel2"), "Please send your suggestions and bug reports to");
            EXPECT_TRUE(text("SpTBXLabel1").contains("mailto:" LODESTAMP_SUPPORT_EMAIL));
            EXPECT_EQ(text("lblTranslations"), "And last but not least, many thanks for translation to");
            EXPECT_EQ(text("lblTranslationPeople"), "Ana Garcia, Luis Mora (Spanish); Ivan Petrov (Russian)");
            EXPECT_TRUE(text("lblCreditExifTool").contains(LODESTAMP_EXIFTOOL_AUTHOR));
            EXPECT_EQ(text("lblPoweredByWuro"), shownEdition == 1 ? "Powered by" : "<none>");
            EXPECT_EQ(text("lblWuroWebsite").contains("wuro"), shownEdition == 1);
            return int(mrOk);
        };
        window.Action("acHelpAbout")->trigger();
        EXPECT_EQ(shown, 1);
    }
    TfrmLodestampMain::DialogRunner = nullptr;
    GEdition = edition;
    BindTextDomain(QStringLiteral("default"), bound);
}

TEST(MainWindow, DialogsOpenThroughTheReplaceableRunner)
{
    TfrmLodestampMain window;
    QStringList opened;
    bool modalDuring = false;
    // The runner takes the place of showing the dialog, so nothing waits for a user. The flag is
    // read inside it because it is set just while the dialog is open.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        opened << dialog.objectName();
        modalDuring = window.ModalDialogOpen;
        return int(QDialog::Accepted);
    };
    window.Action("acHelpAbout")->trigger();
    TfrmLodestampMain::DialogRunner = {};
    EXPECT_EQ(opened, QStringList{"frmAbout"});
    EXPECT_TRUE(modalDuring);
    EXPECT_FALSE(window.ModalDialogOpen);
}

TEST(MainWindow, ProgramServicesStartAndStopTheLoggerAndRefreshThread)
{
    QTemporaryDir dir;
    {
        auto services = std::make_shared<TProgramServices>(dir.path());
        TfrmLodestampMain window(services);
        EXPECT_NE(GLogger, nullptr);
        ASSERT_NE(services->RefreshThread(), nullptr);
        // The global list has to hold this one thread and no other, so a thread left behind by an
        // earlier window would show up too.
        EXPECT_EQ(GImageDataRefreshThreads, std::vector<TImageDataRefreshThread *>{services->RefreshThread()});
        LogWriteLine(lcError, "closing test");
    }
    // The window's end steps have freed the logger and taken the thread off the global list, while
    // the log file stays in the folder.
    EXPECT_EQ(GLogger, nullptr);
    EXPECT_TRUE(GImageDataRefreshThreads.empty());
    EXPECT_TRUE(QFile::exists(dir.filePath("Lodestamp.log")));
}

TEST(MainWindow, UnknownParametersAreReportedOnceAtStartAndClosingIgnoresForwarding)
{
    TMessageDialogScript script{mrOk};
    {
        TfrmLodestampMain window;
        // Set after the constructor and still in time, because the parameters are handled when the
        // start goes on in the event loop.
        window.StartupOptions = TStartupOptions({"/NOSUCHSWITCH"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting; }));
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_TRUE(script.Texts()[0].contains("/NOSUCHSWITCH"));
        EXPECT_EQ(script.Requests()[0].Type, mtWarning);

        window.show();
        ASSERT_TRUE(window.close());
        // A closed window object still exists here, so a late forwarded line can reach it; it must
        // leave the options untouched.
        window.ReceiveForwardedCommandLine("/EDIT");
        EXPECT_FALSE(window.StartupOptions.Edit);
    }
    // Counted again after the window is gone, since neither closing nor destroying it may repeat
    // the warning.
    EXPECT_EQ(script.Requests().size(), 1u);
}

TEST(MainWindow, PlacementIsSavedAtTheEndAndRestoredAtTheFirstShow)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    const QRect frame(120, 80, 900, 640);
    {
        TfrmLodestampMain window;
        // The file does not exist yet, so this first show has nothing to restore; it is written
        // when the window is destroyed.
        window.PlacementFile = ini;
        window.show();
        window.setGeometry(frame);
    }
    // The entry holds left, top, right and bottom: 120 + 900 = 1020 and 80 + 640 = 720.
    // QRect::right() would give 1019, one less than the edge stored here.
    EXPECT_TRUE(testsupport::readFile(ini).contains("NormPos=120,80,1020,720"));
    TfrmLodestampMain window;
    // Has to be set before show(), because the placement is read at the first show.
    window.PlacementFile = ini;
    window.show();
    EXPECT_EQ(window.geometry(), frame);
}
