// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/ReportView.h"

#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "imagedata/ImageInfoFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/ui/MessageDialog.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"
#include "settings/FolderHistory.h"
#include "views/ThumbnailWorker.h"

#include <QMenu>
#include <map>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QImage>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "TestSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The read installed for these tests: it opens nothing, counts the reads on
// the UI thread and gives each image the rating its name ends with.
struct TFakeReader {
    // The counters are atomic because refresh threads call the read as well as the UI thread.
    std::atomic<int> UiThreadReads{0};
    std::atomic<int> Reads{0};
    // Runs after a read on the UI thread and not after one on a worker, so a test may touch the
    // window in it.
    std::function<void()> AfterRead;
    // One instance is shared by the installed read and the tests. It outlives each test, so
    // InstallFakeReader has to reset it.
    static TFakeReader &Get()
    {
        static TFakeReader reader;
        return reader;
    }
};

void InstallFakeReader()
{
    TFakeReader &r = TFakeReader::Get();
    r.UiThreadReads = 0;
    r.Reads = 0;
    r.AfterRead = nullptr;
    // The function captures nothing and fetches the reader at each call, so it stays valid on
    // whichever thread it runs.
    SetImageDataReadFunction([](TimageData &record) {
        TFakeReader &reader = TFakeReader::Get();
        ++reader.Reads;
        if (QThread::currentThread() == qApp->thread()) {
            ++reader.UiThreadReads;
            if (reader.AfterRead)
                reader.AfterRead();
        }
        const QString name = record.GetFileName();
        // The city is the first character of the file name, so a.jpg gets "a" and B.jpg gets "B".
        // The sorting tests rely on this.
        record.AddSourceValue(fiCity, srcExif, TVariant(name.section('/', -1).left(1)));
        return true;
    });
}

// A test's own refresh thread: the window's records leave the thread's queue
// before the thread goes.
struct TReleaseBeforeThread {
    // A reference to the fixture's pointer, so a window made after this object is released too.
    std::unique_ptr<TfrmLodestampMain> &Window;
    // Locals are destroyed in reverse order, so this object must be declared after the thread it
    // guards. The global list is cleared as well, because it holds a plain pointer to a thread on
    // the test's stack.
    ~TReleaseBeforeThread()
    {
        Window.reset();
        GImageDataRefreshThreads.clear();
    }
};

// The fixture gives each test a temporary folder, the fake read and a real main window. The window
// is made by the test itself, as some have to prepare things before the folder is listed.
struct FilePaneTest : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfrmLodestampMain> Window;
    // Borrowed from the window: it dangles once Window is reset, until a new window is opened.
    TFilePane *Pane = nullptr;

    void SetUp() override { InstallFakeReader(); }
    // The window goes first, so that the fake read stays installed for as long as the window's
    // records live.
    void TearDown() override
    {
        Window.reset();
        SetImageDataReadFunction(nullptr);
    }

    QString Path(const QString &relative) const { return Dir.filePath(relative); }
    // A name ending in a slash makes a folder, another one a small file. The content is no real
    // image, which is enough because the fake read never opens it.
    void Make(const QStringList &names)
    {
        for (const QString &name : names) {
            if (name.endsWith('/'))
                QDir().mkpath(Path(name));
            else
                testsupport::writeFile(Path(name), "x");
        }
    }
    // The window lists the folder at its start.
    void Open(const QString &folder)
    {
        // The listing starts when the event loop runs in the wait below, so a folder set right
        // after the constructor is still in time. A failed ASSERT here leaves this helper only;
        // the calling test goes on.
        Window = std::make_unique<TfrmLodestampMain>();
        Pane = Window->FilePane;
        Window->ListedFolder = folder;
        QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(rebuilt.wait(10000));
    }
    // Browses and waits for the sequence that follows the load.
    bool Browse(const QString &folder)
    {
        // The spy has to exist before the browse, or a signal sent in between would be missed.
        QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
        // A refused browse sends no signal, so the helper returns at once and doesn't wait for the
        // timeout.
        if (!Pane->BrowseTo(folder))
            return false;
        return rebuilt.wait(10000);
    }
    // The names in row order, folders included, so a comparison checks the sorting as well.
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < Pane->Model()->rowCount(); ++row)
            names << Pane->Model()->PathOf(row).section('/', -1);
        return names;
    }
    QString Focused() const { return Pane->GetFocusedPath().section('/', -1); }
};

} // namespace

// The admission rule at work on a real folder: IMG_1.THM is hidden by the IMG_1.CRW beside it,
// IMG_2.THM has no such partner and is listed.
TEST_F(FilePaneTest, ListsFoldersAndAdmittedFilesOnly)
{
    Make({"IMG_1.CRW", "IMG_1.THM", "IMG_2.THM", "photo.jpeg", "notes.txt", "sub/"});
    Open(Dir.path());
    EXPECT_EQ(Names(), QStringList({"sub", "IMG_1.CRW", "IMG_2.THM", "photo.jpeg"}));
    // The pane reports its folder with a slash at the end, and the other tests compare it that
    // way.
    EXPECT_EQ(Pane->GetCurrentFolder(), Dir.path() + "/");
    // The first file has the focus; the status counts files only.
    EXPECT_EQ(Focused(), "IMG_1.CRW");
    // Four rows are listed, but the folder is no image.
    EXPECT_TRUE(Window->lblFilesStatus->text().startsWith("3 Images"));
    // Records are made for every file but nothing was read on the UI thread.
    EXPECT_EQ(TFakeReader::Get().UiThreadReads, 0);
}

// A folder of the list opens with a double click or Enter, in both views, as
// in every file manager; going up again focuses the folder one came from.
TEST_F(FilePaneTest, FoldersOpenByDoubleClickAndEnter)
{
    Make({"a/sub/x.jpg", "a/1.jpg"});
    Open(Path("a"));
    Window->show();
    // Mode 0 is the report view and mode 1 the thumbnails.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Pane->SetViewMode(mode);
        // Fetched after the switch, since each mode has its own view widget.
        auto *view = qobject_cast<QAbstractItemView *>(Pane->Views->currentWidget());
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(Names(), QStringList({"sub", "1.jpg"}));
        // One spy serves all loads of this round: each wait returns at the next signal.
        QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
        // A row outside the viewport would have no place that a click could reach.
        view->scrollTo(Pane->Model()->index(0, 0));
        const QPoint centre = view->visualRect(Pane->Model()->index(0, 0)).center();
        // A double click as the window system delivers it: press and release,
        // then the second press as a double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        // Mouse events go to the viewport, which is the widget under the pointer, while the key
        // press below goes to the view itself.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        ASSERT_TRUE(rebuilt.wait(10000));
        EXPECT_EQ(Pane->GetCurrentFolder(), Path("a/sub") + "/");
        EXPECT_EQ(Names(), QStringList({"x.jpg"}));

        Pane->DirectoryUp();
        ASSERT_TRUE(rebuilt.wait(10000));
        // The Return key acts on the focused row, so the test stops here if the folder isn't
        // focused after going up.
        ASSERT_EQ(Focused(), "sub");
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(rebuilt.wait(10000));
        EXPECT_EQ(Pane->GetCurrentFolder(), Path("a/sub") + "/");
        // Going up again puts the list back to where the next mode expects it.
        Pane->DirectoryUp();
        ASSERT_TRUE(rebuilt.wait(10000));
    }
}

// With no rows there is nothing to focus, and the navigation state keeps its default.
TEST_F(FilePaneTest, EmptyFolderSaysZeroImages)
{
    Open(Dir.path());
    EXPECT_EQ(Window->lblFilesStatus->text(), "0 Images");
    EXPECT_EQ(Pane->NavigationState, (TNavigationState{}));
}

// The history grows to a/b, a, a/c and is then walked back. At each stop the folder one came from
// gets the focus if the list holds it, otherwise the first file does.
TEST_F(FilePaneTest, UpBackAndHistoryChooseTheFocus)
{
    Make({"a/b/", "a/c/", "a/1.jpg", "a/b/x.jpg", "a/b/y.jpg", "a/c/z.jpg"});
    Open(Path("a/b"));
    // Row 1 is y.jpg, not the default, so a later return to this folder shows whether the old
    // focus is kept.
    Pane->FocusItemAt(1);
    EXPECT_EQ(Focused(), "y.jpg");

    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    Pane->DirectoryUp();
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("a") + "/");
    EXPECT_EQ(Focused(), "b"); // the folder one came from

    ASSERT_TRUE(Browse(Path("a/c")));
    EXPECT_EQ(Focused(), "z.jpg");
    // Back to a, forward to c, back twice to b: b holds no c, so its first file.
    Pane->NavigateBack();
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(Focused(), "c");
    // The position is now 1, folder a: entry 0 lies behind it and entry 2 ahead. The argument true
    // asks for the entries to go back to.
    EXPECT_EQ(Pane->HistoryMenuIndexes(true), (std::vector<int>{0}));
    EXPECT_EQ(Pane->HistoryMenuIndexes(false), (std::vector<int>{2}));
    Pane->NavigateBack();
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("a/b") + "/");
    // One came from a, which is not in this list, so the first file is focused and not the y.jpg
    // chosen earlier.
    EXPECT_EQ(Focused(), "x.jpg");
    Pane->NavigateBack(); // at the first entry: nothing
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("a/b") + "/");
}

// There are three ways to be refused: work is running, the address is blank, or changes have to be
// saved first. In the last one the wanted folder is remembered and opened later.
TEST_F(FilePaneTest, LeavingIsRefusedWhileWorkingAndWaitsForTheSave)
{
    Make({"a/1.jpg", "b/2.jpg"});
    Open(Path("a"));
    Window->Busy.Working = true;
    EXPECT_FALSE(Pane->BrowseTo(Path("b")));
    Window->Busy.Working = false;
    // An empty address is no folder, not the root.
    EXPECT_FALSE(Pane->BrowseTo(QStringLiteral(" ")));
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("a") + "/");

    // The user answers Yes: the save is posted and the folder opens after it.
    QString stored;
    int questions = 0;
    // The pane reaches the saving code through these three callbacks, so the test can play the
    // user's answer without a dialog or a real save.
    Pane->SaveQuestionArmed = [] { return true; };
    Pane->StoreSaveFolder = [&stored](const QString &folder) { stored = folder; };
    // False tells the pane not to leave now. The save is deferred, so the pane has to keep the
    // target for the step after it.
    Pane->QuerySaveChanges = [&questions](bool offerNo, bool deferSave) {
        EXPECT_TRUE(offerNo);
        EXPECT_TRUE(deferSave);
        ++questions;
        return false;
    };
    EXPECT_FALSE(Pane->BrowseTo(Path("b")));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("a") + "/");
    // The (fake) save ends clean and runs its after-save step.
    Pane->SaveQuestionArmed = [] { return false; };
    // The stored folder is browsed to, not a path written again, so this also proves that the
    // right target was handed over. The question is no longer armed and isn't asked again.
    ASSERT_TRUE(Browse(stored));
    EXPECT_EQ(Pane->GetCurrentFolder(), Path("b") + "/");
}

// A read asked for during other work is put off and not lost, and a cancelled read keeps the
// records it has finished.
TEST_F(FilePaneTest, ReadAllWhileBusyRunsAfterTheWorkAndEscapeKeepsWhatWasRead)
{
    Make({"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    Open(Dir.path());
    // Takes the busy state the way a save would, so the read below finds the window at work.
    ASSERT_TRUE(Window->BeginWork(1, "save"));
    // False with no read done: the request is just remembered.
    EXPECT_FALSE(Pane->ReadAllFilesData());
    EXPECT_EQ(TFakeReader::Get().Reads, 0);
    Window->EndWork(); // posts the remembered read
    // The remembered read comes through the event loop, so the test has to let it run.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Pane->Counts().Read == 4; }, 10000));

    ASSERT_TRUE(Browse(Dir.path())); // fresh records
    int reads = 0;
    // The read happens on the UI thread here, so this can set the cancel flag in the middle of the
    // loop, as Escape would: after the second of four files.
    TFakeReader::Get().AfterRead = [&] {
        if (++reads == 2)
            Window->Busy.Cancelled = true;
    };
    EXPECT_FALSE(Pane->ReadAllFilesData());
    // The cancelled read must release the busy state too, or the window would refuse all later
    // work.
    EXPECT_FALSE(Window->Busy.Working);
    EXPECT_EQ(Pane->Counts().Read, 2);
}

// Each focus change restarts a short timer, and its tick does the slower work once. That keeps a
// fast walk through the list from updating everything at each step.
TEST_F(FilePaneTest, FocusTickComesOnceAfterManyChangesAndFolderClearsNavigation)
{
    Make({"sub/"});
    QStringList names;
    // The folder takes row 0, so row n holds the file numbered n - 1: row 10 is 09.jpg.
    for (int i = 0; i < 50; ++i)
        names << QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    Make(names);
    Open(Dir.path());
    QSignalSpy ticks(Pane, &TFilePane::FocusChanged);
    // Otherwise the tick still pending from the load could be taken for one of the test's own.
    Window->Timers["timScroll"]->stop(); // the load's own focus change
    ticks.clear();
    for (int i = 1; i <= 50; ++i)
        Pane->FocusItemAt(i);
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(ticks.count(), 1);
    // Row 50 is the last file: not at the first, at the last, back is possible, on is not.
    EXPECT_EQ(Pane->NavigationState, (TNavigationState{false, true, true, false}));
    EXPECT_EQ(Pane->FocusDirection, 1);
    // The focus moved down and nothing lies below the last row, so there is nothing to load ahead.
    EXPECT_EQ(Pane->GetPrefetchPath(), "");

    Pane->FocusItemAt(10);
    ASSERT_TRUE(ticks.wait(10000));
    // From row 50 up to row 10, so the direction turns and the file before 09.jpg is loaded ahead.
    EXPECT_EQ(Pane->FocusDirection, -1);
    EXPECT_EQ(Pane->GetPrefetchPath(), Path("08.jpg")); // upwards: the previous file
    Pane->FocusItemAt(20);
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(Pane->GetPrefetchPath(), Path("20.jpg")); // downwards: the next

    Pane->FocusItemAt(0); // the folder
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(Pane->NavigationState, (TNavigationState{false, false, false, false}));
    EXPECT_FALSE(Window->Action("acFilesNext")->isEnabled());
    EXPECT_EQ(Pane->GetPrefetchPath(), ""); // its upper neighbour is nothing
}

// Changes on disk are merged into the list and it isn't built anew, so unsaved edits stay with
// their records.
TEST_F(FilePaneTest, FolderChangesAddAndRemoveRowsKeepingFocusAndEdits)
{
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    Pane->FocusItemAt(1);
    // The edited file is not the focused one, so focus and edits are checked apart from each
    // other.
    TimageData *edited = GetExplorerItemImageData(Pane->Model()->Item(2));
    edited->SetItemValue(fiCity, TVariant("Paris"));
    ASSERT_TRUE(edited->IsModified());

    Make({"0.jpg", "4.jpg"});
    QFile::remove(Path("1.jpg"));
    // While a save runs the changes wait.
    Window->Busy.Working = true;
    // Called directly, so the result doesn't depend on when the system reports the change. No
    // event loop runs between these lines.
    Pane->ApplyFolderChanges();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    Window->Busy.Working = false;
    Pane->ApplyFolderChanges();
    // New files go to the end in name order and are not sorted in: 0.jpg comes after 3.jpg.
    EXPECT_EQ(Names(), QStringList({"2.jpg", "3.jpg", "0.jpg", "4.jpg"}));
    EXPECT_EQ(Focused(), "2.jpg");
    // The same record object, moved from row 2 to row 1 by the removal above it.
    EXPECT_EQ(GetExplorerItemImageData(Pane->Model()->Item(1)), edited);
    EXPECT_TRUE(edited->IsModified());
}

// The same merge as in the test before, but started by the file system's notice alone.
TEST_F(FilePaneTest, TheWatcherAloneBringsNewAndGoneFilesKeepingFocusAndEdits)
{
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    Pane->FocusItemAt(2);
    TimageData *edited = GetExplorerItemImageData(Pane->Model()->Item(1));
    edited->SetItemValue(fiCity, TVariant("Paris"));
    Make({"4.jpg"});
    QFile::remove(Path("1.jpg"));
    // The notices may come one by one, so the test waits for the final list and takes no interest
    // in the steps between. On a timeout it prints the names it found.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Names() == QStringList({"2.jpg", "3.jpg", "4.jpg"}); }, 10000))
        << Names().join(' ').toStdString();
    EXPECT_EQ(Focused(), "3.jpg");
    // With 1.jpg gone the edited 2.jpg moves up to row 0 and keeps its record.
    EXPECT_EQ(GetExplorerItemImageData(Pane->Model()->Item(0)), edited);
    EXPECT_TRUE(edited->IsModified());
    EXPECT_TRUE(Window->lblFilesStatus->text().startsWith("3 Images"));
}

// Checks on the real toolbar what AddressBoxWidth promises in numbers.
TEST_F(FilePaneTest, AddressBoxFollowsTheToolbarAndLeavesTheButtonsTheirPlace)
{
    Open(Dir.path());
    // The files pane alone, so that its toolbar gets the window's width.
    for (QDockWidget *dock : Window->findChildren<QDockWidget *>())
        dock->hide();
    Window->resize(1000, 600);
    Window->show();
    // The narrower width comes second, so the box must also shrink again after it was wide.
    for (int width : {1000, 700}) {
        SCOPED_TRACE(width);
        Window->resize(width, 600);
        // The resize may arrive later through the window system; the events after it let the
        // toolbar lay itself out.
        ASSERT_TRUE(QTest::qWaitFor([this, width] { return Window->width() == width; }, 5000));
        QApplication::processEvents();
        const int toolbar = Pane->tbFiles->width();
        EXPECT_LE(Pane->coDirectories->width(), toolbar - 170);
        // The upper limit alone would also accept a box that collapsed to nothing.
        EXPECT_GT(Pane->coDirectories->width(), toolbar / 3);
        // Every button still shows (none went into the toolbar's overflow).
        for (const char *name : {"btnFilesFavorites"}) {
            auto *button = Pane->tbFiles->findChild<QWidget *>(name);
            ASSERT_NE(button, nullptr) << name;
            // A button that doesn't fit is hidden by QToolBar or lies beyond the edge, so both are
            // checked.
            EXPECT_TRUE(QTest::qWaitFor(
                [button, toolbar] { return button->isVisible() && button->geometry().right() <= toolbar; }, 5000))
                << name;
        }
    }
}

// A click on a selected row rates the whole selection, a click on another row rates that row
// alone. The selection stays as it is either way.
TEST_F(FilePaneTest, StarClicksRateTheSelectionOrTheClickedImageAlone)
{
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    ASSERT_TRUE(Pane->ReadAllFilesData());
    Window->resize(900, 600);
    Window->show();
    QApplication::processEvents();
    Pane->SetViewMode(0);
    QItemSelectionModel *selection = Pane->Selection();
    // Rows 0 and 1 form the selection; row 2 is the outsider.
    selection->select(Pane->Model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(Pane->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The star row as the last paint left it: at the row's left, a row high.
    Pane->RatingStarOrigin = QPoint(0, 0);
    // The hit area is normally left behind by painting. Setting it by hand keeps the test free of
    // fonts and styles.
    Pane->RatingRowHeight = 10;
    const auto rating = [this](int row) {
        return GetExplorerItemImageData(Pane->Model()->Item(row))->GetItemValue(fiRating).ToNumber().value_or(0);
    };
    const auto third = [this](int row) {
        // 27 pixels from the row's left is within the third star, the same place the star test of
        // the rules uses give or take a pixel.
        return Pane->ReportView->visualRect(Pane->Model()->index(row, 0)).topLeft() + QPoint(27, 2);
    };
    ASSERT_TRUE(Pane->RatingClick(0, third(0)));
    EXPECT_EQ(rating(0), 3);
    EXPECT_EQ(rating(1), 3);
    EXPECT_EQ(rating(2), 0);
    EXPECT_TRUE(Pane->RatingAssigning);
    // Row 2 is not selected, so the ratings of rows 0 and 1 must not change and both must stay
    // selected.
    ASSERT_TRUE(Pane->RatingClick(2, third(2)));
    EXPECT_EQ(rating(2), 3);
    EXPECT_EQ(rating(0), 3);
    EXPECT_EQ(selection->selectedRows().size(), 2);
    // Row 1 already has three stars, so the click clears it, and row 0 with it as part of the
    // selection.
    ASSERT_TRUE(Pane->RatingClick(1, third(1))); // the same star again clears
    EXPECT_EQ(rating(0), 0);
    EXPECT_EQ(rating(1), 0);
    Pane->SetViewMode(1);
    // Switching the view drops the old hit area, because it belongs to the other view's layout.
    EXPECT_FALSE(Pane->RatingClick(0, third(0))); // the hit area waits for a paint
}

// Editing the name cell renames on disk and the row keeps its record, so edits not yet saved are
// not lost.
TEST_F(FilePaneTest, InPlaceRenameKeepsTheRecordAndRefusesOtherFolders)
{
    Make({"a.jpg", "a.xmp"});
    Open(Dir.path());
    TimageData *record = GetExplorerItemImageData(Pane->Model()->Item(0));
    // An unsaved edit, to see whether it lives through the rename.
    record->SetItemValue(fiCity, TVariant("Rome"));
    const QModelIndex name = Pane->Model()->index(0, 0);
    // A name that leads out of the folder is refused by setData, and the file stays where it was.
    EXPECT_FALSE(Pane->Model()->setData(name, "../b"));
    EXPECT_TRUE(QFile::exists(Path("a.jpg")));
    // The typed png is replaced by the file's own jpg, and the sidecar moves along.
    EXPECT_TRUE(Pane->Model()->setData(name, "b.png"));
    EXPECT_TRUE(QFile::exists(Path("b.jpg")));
    EXPECT_TRUE(QFile::exists(Path("b.xmp")));
    EXPECT_EQ(Pane->Model()->PathOf(0), Path("b.jpg"));
    // Both are needed: the same record object, and its file name changed to the new path. A record
    // with the old name would read and save a file that is gone.
    EXPECT_EQ(GetExplorerItemImageData(Pane->Model()->Item(0)), record);
    EXPECT_EQ(record->GetFileName(), Path("b.jpg"));
    EXPECT_TRUE(record->IsModified());
}

// The values of a field are known only after reading, so a click on such a column reads all files
// first. If that is cancelled the list goes back to the name order, since half the values would
// give a wrong one.
TEST_F(FilePaneTest, SortingByAFieldReadsAllOrFallsBackToName)
{
    Make({"sub/", "a.jpg", "B.jpg", "c.jpg"});
    Open(Dir.path());
    const int city = TFileListModel::ColumnOfTag(fiCity);
    // Escape during the read: sorted by name, SortField 0.
    TFakeReader::Get().AfterRead = [this] { Window->Busy.Cancelled = true; };
    Pane->ColumnClicked(city);
    EXPECT_EQ(Pane->SortField(), 0);
    // By name the case is ignored, so B.jpg stands between a.jpg and c.jpg.
    EXPECT_EQ(Names(), QStringList({"sub", "a.jpg", "B.jpg", "c.jpg"}));

    TFakeReader::Get().AfterRead = nullptr;
    Pane->ColumnClicked(city);
    EXPECT_EQ(Pane->SortField(), fiCity);
    EXPECT_EQ(Pane->SortDirection(), 1);
    EXPECT_EQ(Pane->Counts().Read, 3);
    // Cities "a", "B", "c" compare case-sensitively.
    EXPECT_EQ(Names(), QStringList({"sub", "B.jpg", "a.jpg", "c.jpg"}));
    // A second click on the same column turns the direction.
    Pane->ColumnClicked(city);
    EXPECT_EQ(Pane->SortDirection(), -1);
    EXPECT_EQ(Names(), QStringList({"sub", "c.jpg", "a.jpg", "B.jpg"})); // folders stay first
    EXPECT_EQ(Pane->ReportView->header()->sortIndicatorSection(), city);
}

// The window's View › Image Files › Sort holds what the view-mode drop-down's
// Sort holds, and its entries sort.
TEST_F(FilePaneTest, ViewMenuSortEntriesSortTheList)
{
    Make({"a.jpg", "B.jpg", "c.jpg"});
    Open(Dir.path());
    QMenu *sort = Window->Menu(QStringLiteral("subFilesSort"));
    ASSERT_NE(sort, nullptr);
    const auto entries = [](QMenu *menu) {
        // The menus are filled when they are about to open. Sending the signal fills them without
        // a popup, which would block the test.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QList<std::pair<QString, int>> list;
        // The text and the field number kept in the action's data are compared together, so an
        // entry with the right caption but the wrong field is found.
        for (QAction *action : menu->actions())
            list << std::pair{action->text(), action->data().toInt()};
        return list;
    };
    auto *viewMode = Window->findChild<QMenu *>(QStringLiteral("mnuFilesViewMode"));
    ASSERT_NE(viewMode, nullptr);
    // The drop-down creates its Sort menu when it opens, so its own signal has to come before the
    // search for the submenu.
    QMetaObject::invokeMethod(viewMode, "aboutToShow");
    auto *dropDownSort = viewMode->findChild<QMenu *>(QStringLiteral("subFilesSort"));
    ASSERT_NE(dropDownSort, nullptr);
    const auto listed = entries(sort);
    EXPECT_EQ(listed, entries(dropDownSort));
    ASSERT_GT(listed.size(), 50);
    // Field 0 stands for sorting by name and comes first.
    EXPECT_EQ(listed.first().second, 0);

    // Looked up anew each time and not kept, because opening the menu may replace its actions.
    const auto entry = [sort](int field) {
        for (QAction *action : sort->actions())
            if (action->data().toInt() == field)
                return action;
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_NE(entry(fiCity), nullptr);
    entry(fiCity)->trigger();
    EXPECT_EQ(Pane->SortField(), fiCity);
    EXPECT_EQ(Names(), QStringList({"B.jpg", "a.jpg", "c.jpg"}));
    // Opens the menu again so that the check marks follow the new order.
    entries(sort);
    EXPECT_TRUE(entry(fiCity)->isChecked());
    EXPECT_FALSE(entry(0)->isChecked());
    entry(0)->trigger();
    EXPECT_EQ(Pane->SortField(), 0);
    EXPECT_EQ(Names(), QStringList({"a.jpg", "B.jpg", "c.jpg"}));
}

// The order of the columns travels from the header into the fields, through a stream, and from the
// fields into the header of a second window.
TEST_F(FilePaneTest, MovedColumnSurvivesARestart)
{
    Make({"1.jpg"});
    Open(Dir.path());
    TImageInfoFields &fields = Pane->ListFields();
    fields.SetFieldVisible(fiCity, true);
    fields.SetFieldVisible(fiCountry, true);
    // Makes the header show the two fields just switched on, so that the column can be moved.
    Pane->ApplyColumnLayout();
    QHeaderView *header = Pane->ReportView->header();
    const int city = TFileListModel::ColumnOfTag(fiCity);
    // moveSection takes visual positions, while the column number is a logical one, so it has to
    // be converted first.
    header->moveSection(header->visualIndex(city), 2);
    Pane->StoreColumnOrder();
    // Visual place 2 becomes field 0, so the two places before it belong to columns that are not
    // in the field list.
    EXPECT_EQ(fields.GetField(0)->GetFieldId(), fiCity);

    // The memory buffer plays the part of the stored settings between two runs.
    QByteArray blob;
    QBuffer out(&blob);
    out.open(QIODevice::WriteOnly);
    fields.SaveToStream(out);
    // The first window must be gone before the second opens, as in a restart; its header and Pane
    // are no longer valid after this.
    Window.reset();
    Open(Dir.path());
    QBuffer in(&blob);
    in.open(QIODevice::ReadOnly);
    Pane->ListFields().LoadFromStream(in, false);
    Pane->ApplyColumnLayout();
    // The logical number of the column is the same in both windows, so it can be used to look up
    // the place.
    EXPECT_EQ(Pane->ReportView->header()->visualIndex(city), 2);
    EXPECT_FALSE(Pane->ReportView->header()->isSectionHidden(city));
    EXPECT_TRUE(Pane->ReportView->header()->isSectionHidden(TFileListModel::colFolder));
}

// The toggle action, the two view actions and the visible widget all have to agree after a switch.
TEST_F(FilePaneTest, ViewModeSwitchesViewsAndActions)
{
    Make({"1.jpg"});
    Open(Dir.path());
    Pane->SetViewMode(0);
    EXPECT_EQ(Pane->Views->currentWidget(), Pane->ReportView);
    // Started from mode 0, so one trigger must lead to mode 1.
    Window->Action("acFilesViewMode")->trigger();
    EXPECT_EQ(Pane->GetViewMode(), 1);
    EXPECT_EQ(Pane->Views->currentWidget(), Pane->ThumbnailView);
    EXPECT_TRUE(Window->Action("acFilesViewThumbnails")->isChecked());
    EXPECT_FALSE(Window->Action("acFilesViewReport")->isChecked());
    EXPECT_EQ(Window->Action("acFilesViewMode")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_V));
    EXPECT_EQ(Window->Action("acFilesDirectoryUp")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    EXPECT_EQ(Window->Action("acFilesRefresh")->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(FilePaneTest, FoldersAskTheDesktopForThumbnailsAndImagesAreMadeHere)
{
    Make({"sub/", "a.jpg", "c.jpe"});
    Open(Dir.path());
    // Filled by the thumbnail workers and read by the test, so access goes through the lock.
    struct TAsked {
        std::mutex Lock;
        std::map<QString, bool> UseShell;
    };
    // Shared with the maker below, because a worker may still call it when the test body has
    // ended.
    auto asked = std::make_shared<TAsked>();
    Pane->Thumbnails()->SetMaker([asked](const TThumbRequest &request) {
        std::lock_guard guard(asked->Lock);
        asked->UseShell[request.FileName.section('/', -1)] = request.UseShell;
        // An empty result is enough: the test looks at what was asked for, not at a picture.
        return std::unique_ptr<TThumbInfo>();
    });
    std::set<uint64_t> keys;
    for (int row = 0; row < Pane->Model()->rowCount(); ++row)
        keys.insert(uint64_t(Pane->Model()->Item(row)->Serial()));
    // Requests for items not on screen may be dropped, and this window is never shown, so the test
    // names the visible items itself.
    Pane->Thumbnails()->SetVisibleKeys(keys);
    // Asking for a thumbnail that isn't there returns an empty image at once and queues the
    // request.
    for (int row = 0; row < Pane->Model()->rowCount(); ++row)
        EXPECT_TRUE(Pane->Thumbnail(row).isNull());
    auto count = [asked] {
        std::lock_guard guard(asked->Lock);
        return asked->UseShell.size();
    };
    // The count takes the lock for itself, so the test may lock only after this wait, or it would
    // block on its own lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() == 3; }, 10000));
    std::lock_guard guard(asked->Lock);
    EXPECT_EQ(asked->UseShell, (std::map<QString, bool>{{"sub", true}, {"a.jpg", false}, {"c.jpe", false}}));
}

// A folder large enough that any work per file on the UI thread would show. The two counters must
// stay at 0 through the load, the scrolling in both views and the background read.
TEST_F(FilePaneTest, NothingIsReadOrDecodedOnTheUiThreadWhileAFolderOpensAndScrolls)
{
    constexpr int count = 10000;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    Make(names);
    // This test reads in the background, so it brings a refresh thread and registers it before the
    // window is made.
    TImageDataRefreshThread refresh;
    GImageDataRefreshThreads.push_back(&refresh);
    std::atomic<int> uiDecodes{0};
    // Declared after the thread and the decode counter, so the window goes before either of them.
    const TReleaseBeforeThread release{Window};
    {
        Window = std::make_unique<TfrmLodestampMain>();
        // The Open helper can't be used here, because the maker must be in place before the folder
        // is listed.
        Pane = Window->FilePane;
        Pane->Thumbnails()->SetMaker([&uiDecodes](const TThumbRequest &request) {
            if (QThread::currentThread() == qApp->thread())
                ++uiDecodes;
            // A small finished picture stands for the decoding, so the thumbnails really arrive
            // and are painted.
            auto info = std::make_unique<TThumbInfo>();
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            info->WriteBitmap(image);
            (void)request;
            return info;
        });
        Window->ListedFolder = Dir.path();
        Window->resize(900, 600);
        Window->show();
        QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(rebuilt.wait(10000));
        for (int mode : {1, 0}) {
            Pane->SetViewMode(mode);
            QAbstractItemView *view = mode == 1 ? static_cast<QAbstractItemView *>(Pane->ThumbnailView)
                                                : static_cast<QAbstractItemView *>(Pane->ReportView);
            // Ten stops, 1000 rows apart, instead of each row.
            for (int row = 0; row < count; row += count / 10) {
                view->scrollTo(Pane->Model()->index(row, 0));
                // Paints at once, so the visible rows ask for their thumbnails before the view
                // moves on.
                view->viewport()->repaint();
                QApplication::processEvents();
            }
        }
        // Every record ends up read, by the refresh thread.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Pane->Counts().Read == count; }, 120000));
        EXPECT_EQ(TFakeReader::Get().UiThreadReads, 0);
        EXPECT_EQ(uiDecodes, 0);
    }
}

// A digit is a shortcut for a rating and also something to type, so the shortcut is set only while
// the list has the focus and the rating column is shown.
TEST_F(FilePaneTest, DigitKeysRateOnlyWhileTheListHasTheFocusAndShowsRatings)
{
    Make({"1.jpg"});
    Open(Dir.path());
    Window->show();
    Window->activateWindow();
    // Focus works only in an active window, and the checks below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Pane->SetViewMode(0);
    Pane->FocusItemAt(0);
    Pane->UpdateFileCounts();
    Pane->ReportView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Pane->ReportView->hasFocus(); }, 5000));
    Pane->UpdateRatingActions(true);
    // Enabled and having a key are separate: the action can be used from the menu while the digit
    // is still free.
    EXPECT_TRUE(Window->Action("acFilesRating3")->isEnabled());
    EXPECT_TRUE(Window->Action("acFilesRating3")->shortcut().isEmpty()); // ratings not shown
    Pane->ListFields().SetFieldVisible(fiRating, true);
    Pane->UpdateRatingActions(true);
    EXPECT_EQ(Window->Action("acFilesRating3")->shortcut(), QKeySequence(Qt::Key_3));

    // A click on the selected item starts no rename that would take the key.
    QWidget *viewport = Pane->ReportView->viewport();
    const QPoint item = Pane->ReportView->visualRect(Pane->Model()->index(0, 0)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, item);
    // The delay keeps the second click from being taken for a double click. A slow second click on
    // a selected item is what starts a rename in many lists.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, item, QApplication::doubleClickInterval() + 100);
    // Qt opens such an editor only after the double click time has passed, so the test waits
    // longer than that before it looks.
    QTimer pastADoubleClick;
    pastADoubleClick.setSingleShot(true);
    QSignalSpy passed(&pastADoubleClick, &QTimer::timeout);
    pastADoubleClick.start(QApplication::doubleClickInterval() + 100);
    ASSERT_TRUE(passed.wait(10000));
    EXPECT_EQ(QApplication::focusWidget(), Pane->ReportView); // no editor took it
    // The key goes to the view, and the rating shows that it came through as a shortcut.
    QTest::keyClick(Pane->ReportView, Qt::Key_3);
    EXPECT_EQ(GetExplorerItemImageData(Pane->Model()->Item(0))->GetItemValue(fiRating).ToNumber().value_or(0), 3);

    // In the address box digits are text, so the shortcut must be gone.
    Pane->coDirectories->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Pane->ReportView->hasFocus(); }, 5000));
    Pane->UpdateRatingActions(true);
    EXPECT_TRUE(Window->Action("acFilesRating3")->shortcut().isEmpty());
}

TEST_F(FilePaneTest, ItemsAreReleasedBeforeTheRefreshThreadStops)
{
    Make({"1.jpg", "2.jpg"});
    // Notes how many records the list still holds when the window stops the
    // refresh thread they are queued with.
    struct TServices : TShellServices {
        TfrmLodestampMain *Window = nullptr;
        // -1 stays if the step never comes, which the last check then tells from an emptied list.
        int RowsAtStop = -1;
        void Attach(TfrmLodestampMain &window) override { Window = &window; }
        // The window names the steps as it goes, so the list can be looked at in the middle of its
        // shutdown.
        void Step(const char *name) override
        {
            // Compared as a QByteArray, since == on two char pointers would compare addresses and
            // not the text.
            if (QByteArray(name) == "StopRefreshThread")
                RowsAtStop = Window->FilePane->Model()->rowCount();
        }
    };
    // The test keeps its own share, so the result can still be read after the window is gone.
    auto services = std::make_shared<TServices>();
    Window = std::make_unique<TfrmLodestampMain>(services);
    Pane = Window->FilePane;
    Window->ListedFolder = Dir.path();
    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    ASSERT_TRUE(rebuilt.wait(10000));
    ASSERT_EQ(Pane->Model()->rowCount(), 2);
    // Taking the window down is the action under test. The records have to leave the list before
    // the thread stops that holds them in its queue.
    Window.reset();
    EXPECT_EQ(services->RowsAtStop, 0);
}

// AfterFilesRebuild is called directly with different editions, answers and folder kinds. The
// question comes only in the Wuro edition and only for a folder opened from new media.
TEST_F(FilePaneTest, NewMediaOffersTheUploadOfItsGeotaggedImagesInTheWuroEdition)
{
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    ASSERT_TRUE(Pane->ReadAllFilesData());
    // Rows 0 and 2 get a position and row 1 doesn't, so the expected selection has a gap.
    for (int row : {0, 2})
        GetExplorerItemImageData(Pane->Model()->Item(row))->SetPosition(false, 0, 48.5, 11.5, 1000, 1000, 1000, true);
    int uploads = 0;
    QObject::connect(Window->Action("acFilesUploadWuro"), &QAction::triggered, [&uploads] { ++uploads; });
    bool autoPlay = true;
    Pane->AutoPlayModeOn = [&autoPlay] { return autoPlay; };
    const quint8 edition = GEdition;
    // The edition is global, so it is put back also when a failed ASSERT leaves the test early.
    struct TRestore {
        quint8 Edition;
        ~TRestore() { GEdition = Edition; }
    } restore{edition};

    GEdition = 0; // the standard edition never asks
    {
        // Takes the place of the message boxes while it lives. No answer is given because no
        // question may come.
        TMessageDialogScript script;
        Pane->AfterFilesRebuild();
        EXPECT_TRUE(script.Requests().empty());
    }
    GEdition = 1;
    {
        TMessageDialogScript script{mrNo};
        Pane->AfterFilesRebuild();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts()[0].startsWith("This media contains 2 geotagged image files."));
        // After No nothing is started.
        EXPECT_EQ(uploads, 0);
    }
    {
        TMessageDialogScript script{mrYes};
        Pane->AfterFilesRebuild();
        EXPECT_EQ(uploads, 1);
        // After Yes the geotagged images are selected and then the upload action runs, which works
        // on the selection.
        const std::vector<TMyExplorerItem *> selected = Pane->SelectedItems();
        ASSERT_EQ(selected.size(), 2u);
        EXPECT_EQ(Pane->Model()->PathOf(Pane->Model()->RowOfSerial(selected[0]->Serial())), Path("1.jpg"));
        EXPECT_EQ(Pane->Model()->PathOf(Pane->Model()->RowOfSerial(selected[1]->Serial())), Path("3.jpg"));
    }
    // The edition still allows the question, so its absence here comes from the folder alone.
    autoPlay = false; // an ordinary folder
    {
        TMessageDialogScript script;
        Pane->AfterFilesRebuild();
        EXPECT_TRUE(script.Requests().empty());
    }
}

// A folder load ends with the hourglass gone, also one that a piece of work
// left up unbalanced.
TEST_F(FilePaneTest, AFolderLoadEndsWithoutHourglass)
{
    Make({"1.jpg"});
    Open(Dir.path());
    // False means that no hourglass was up; one left over from elsewhere would spoil the check
    // below.
    ASSERT_FALSE(SetWaitCursor(false));
    // Raised twice and never taken back, so a single restore at the end of the load would leave
    // one up.
    SetWaitCursor(true);
    SetWaitCursor(true);
    Pane->AfterFilesRebuild();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(SetWaitCursor(false)); // nothing left to restore
}

// In the thumbnail view a click selects as it does in the report view: the
// status counts the selection and Ctrl+E edits it.
TEST_F(FilePaneTest, AThumbnailClickSelectsAsInTheReportView)
{
    testsupport::TestSettings settings;
    GSettings = settings.Settings.get();
    // Declared after the settings, so the global pointer is cleared before the settings it points
    // to are destroyed, also on an early return.
    struct TCleanUp {
        ~TCleanUp()
        {
            TfrmLodestampMain::DialogRunner = nullptr;
            GSettings = nullptr;
        }
    } cleanUp;
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    Window->resize(900, 600);
    Window->show();
    Window->Action("acFilesViewThumbnails")->trigger();
    ASSERT_EQ(Pane->Views->currentWidget(), Pane->ThumbnailView);
    // Lets the view lay out its items, so that the click positions below are right.
    QApplication::processEvents();
    QWidget *viewport = Pane->ThumbnailView->viewport();
    const auto centre = [this](int row) { return Pane->ThumbnailView->visualRect(Pane->Model()->index(row, 0)).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centre(1));
    EXPECT_EQ(Focused(), "2.jpg");
    ASSERT_EQ(Pane->SelectedItems().size(), 1U);
    EXPECT_EQ(Pane->SelectedItems().front()->GetPath(), Path("2.jpg"));
    // The status text follows the selection a little later, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Window->lblFilesStatus->text().contains("1 selected"); }, 5000))
        << Window->lblFilesStatus->text().toStdString();
    // Ctrl adds to the selection, where a plain click would replace it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre(2));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Window->lblFilesStatus->text().contains("2 selected"); }, 5000))
        << Window->lblFilesStatus->text().toStdString();
    ASSERT_EQ(Pane->SelectedItems().size(), 2U);

    QStringList edited;
    // Runs in place of the dialog's own loop. It notes the files the editor lists and cancels, so
    // nothing is changed and nothing waits for a user.
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (auto *editor = qobject_cast<TfrmEditLocation *>(&dialog))
            for (int i = 0; i < editor->lbFiles->count(); ++i)
                edited << editor->lbFiles->item(i)->text();
        return int(mrCancel);
    };
    QAction *edit = Window->Action("acFilesEditLocation");
    EXPECT_TRUE(edit->isEnabled());
    edit->trigger();
    EXPECT_EQ(edited.size(), 2) << edited.join(u' ').toStdString();
}

// Sorting moves whole rows: each row's size, record and thumbnail stay those
// of its own file.
TEST_F(FilePaneTest, RowsKeepTheirFilesSizesRecordsAndThumbnailsWhenSorted)
{
    // Cities come from the first letter: the city order is the reverse of
    // the size order, which is not the name order.
    const struct {
        const char *Name;
        QColor Colour;
        int Side;
    } files[] = {{"c1.jpg", Qt::red, 40}, {"a2.jpg", Qt::green, 160}, {"b3.jpg", Qt::blue, 90}};
    for (const auto &file : files) {
        QImage image(file.Side, file.Side, QImage::Format_RGB32);
        image.fill(file.Colour);
        ASSERT_TRUE(image.save(Path(QLatin1String(file.Name)), "JPG", 100));
    }
    Open(Dir.path());
    ASSERT_TRUE(Pane->ReadAllFilesData());
    for (int row = 0; row < Pane->Model()->rowCount(); ++row) {
        const QString name = Pane->Model()->PathOf(row).section('/', -1);
        // The second character of the name: b3.jpg gets 3.
        GetExplorerItemImageData(Pane->Model()->Item(row))->SetItemValue(fiRating, TVariant(int32_t(name.mid(1, 1).toInt())));
    }
    Window->resize(900, 600);
    Window->show();
    Window->Action("acFilesViewThumbnails")->trigger();
    // The lambda goes by the path of each row and compares all that the row shows with that file,
    // so a value left behind at its old row is found.
    const auto check = [&](const char *order) {
        SCOPED_TRACE(order);
        for (int row = 0; row < Pane->Model()->rowCount(); ++row) {
            const QString path = Pane->Model()->PathOf(row);
            const QString name = path.section('/', -1);
            const auto *file = std::find_if(std::begin(files), std::end(files),
                                            [&](const auto &f) { return name == QLatin1String(f.Name); });
            ASSERT_NE(file, std::end(files)) << name.toStdString();
            // The size is taken from the disk again, not from the list.
            EXPECT_EQ(Pane->Model()->index(row, TFileListModel::colSize).data().toString(),
                      FileSizeText(QFileInfo(path).size())) << name.toStdString();
            TimageData *record = GetExplorerItemImageData(Pane->Model()->Item(row));
            EXPECT_EQ(record->GetFileName(), path);
            EXPECT_EQ(record->GetItemValue(fiRating).ToNumber().value_or(0), name.mid(1, 1).toInt()) << name.toStdString();
            QImage thumbnail;
            // A thumbnail may have to be made first, so the row is asked again until one comes.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !(thumbnail = Pane->Thumbnail(row)).isNull(); }, 10000));
            if (thumbnail.isNull())
                continue;
            // JPEG and scaling shift colours a little, so the differences of the three channels
            // are added up and may reach just under 60. Two of the colours used here differ by
            // 510.
            const QColor centre = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
            EXPECT_LT(std::abs(centre.red() - file->Colour.red()) + std::abs(centre.green() - file->Colour.green()) +
                          std::abs(centre.blue() - file->Colour.blue()),
                      60)
                << name.toStdString() << " " << centre.name().toStdString();
        }
    };
    check("by name");
    Pane->ColumnClicked(TFileListModel::ColumnOfTag(fiCity));
    EXPECT_EQ(Names(), QStringList({"a2.jpg", "b3.jpg", "c1.jpg"}));
    // The second click on the same column sorts descending.
    Pane->ColumnClicked(TFileListModel::ColumnOfTag(fiCity));
    EXPECT_EQ(Names(), QStringList({"c1.jpg", "b3.jpg", "a2.jpg"}));
    check("by city, descending");
    // Another column starts ascending again. The sides 40, 90 and 160 give growing file sizes.
    Pane->ColumnClicked(TFileListModel::colSize);
    EXPECT_EQ(Names(), QStringList({"c1.jpg", "b3.jpg", "a2.jpg"}));
    check("by size");
    Pane->ColumnClicked(TFileListModel::ColumnOfTag(fiRating));
    Pane->ColumnClicked(TFileListModel::ColumnOfTag(fiRating));
    EXPECT_EQ(Names(), QStringList({"b3.jpg", "a2.jpg", "c1.jpg"}));
    check("by rating, descending");
}

// The menu bar's File > Favorites lists the favourite folders as the pane's
// button does: a missing one disabled with the command that removes it, and
// an entry browses to its folder.
TEST_F(FilePaneTest, MenuBarFavoritesListTheFoldersAndBrowse)
{
    Make({"a/x.jpg", "b/", "gone/"});
    Open(Path("a"));
    Window->Action(QStringLiteral("acFilesfavoriteAdd"))->trigger();
    ASSERT_TRUE(Browse(Path("gone")));
    // The folder is added while it still exists, as the action takes the current one.
    Window->Action(QStringLiteral("acFilesfavoriteAdd"))->trigger();
    ASSERT_TRUE(Browse(Path("b")));
    // Deleted after the pane has moved on to b, so the folder on screen is not the one that
    // vanishes.
    ASSERT_TRUE(QDir(Path("gone")).removeRecursively());
    QMenu *menu = Window->Menu(QStringLiteral("subFilesfavorites"));
    ASSERT_NE(menu, nullptr);
    // The entries are made when the menu opens, and that is also when it is checked which folders
    // exist.
    emit menu->aboutToShow();
    std::map<QString, QAction *> entries;
    for (QAction *action : menu->actions())
        entries[action->text()] = action;
    // Both entries must be there before they are used, because [] on the map would add a null
    // action for a missing one.
    ASSERT_TRUE(entries.count(Path("a")) && entries.count(Path("gone")));
    EXPECT_TRUE(entries[Path("a")]->isEnabled());
    EXPECT_FALSE(entries[Path("gone")]->isEnabled());
    EXPECT_TRUE(menu->actions().contains(Window->Action(QStringLiteral("acFilesFavoriteRemoveNonExistents"))));
    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    entries[Path("a")]->trigger();
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(Names(), QStringList({"x.jpg"}));
}

// The thumbnail view is on screen before the folder is listed, as at a start
// in that view: the thumbnails of the listed items still come.
TEST_F(FilePaneTest, ThumbnailsComeForItemsListedAfterTheScreenWasLastMeasured)
{
    Make({"a.jpg", "b.jpg"});
    // The Open helper would list the folder first; here the view has to be on screen before that.
    Window = std::make_unique<TfrmLodestampMain>();
    Pane = Window->FilePane;
    Pane->Thumbnails()->SetMaker([](const TThumbRequest &request) {
        auto record = std::make_unique<TThumbInfo>();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Name and size are filled in as in a real thumbnail, so the pane can match the result to
        // its file.
        record->Fill(request.FileName, {}, {}, 0, 8, 8, nullptr, 0);
        record->WriteBitmap(image);
        return record;
    });
    // The view is chosen and shown while the list is still empty, and the folder comes after it.
    Pane->SetViewMode(1);
    Window->show();
    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    Window->ListedFolder = Dir.path();
    ASSERT_TRUE(rebuilt.wait(10000));
    ASSERT_EQ(Pane->Model()->rowCount(), 2);
    // Asking for the thumbnails is also what requests them, so the wait both drives and checks the
    // loading.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < Pane->Model()->rowCount(); ++row)
                if (Pane->Thumbnail(row).isNull())
                    return false;
            return true;
        },
        10000));
}

// Every file row whose record is read is drawn again: the rows the refresh
// thread hands off together, and a row read on the UI thread at once.
TEST_F(FilePaneTest, EveryReadRecordsRowIsDrawnAgain)
{
    Make({"sub/", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg"});
    TImageDataRefreshThread refresh(3);
    GImageDataRefreshThreads.push_back(&refresh);
    // Declared after the thread, so the window lets go of its records before the thread is
    // destroyed.
    const TReleaseBeforeThread release{Window};
    Open(Dir.path());
    TFileListModel *model = Pane->Model();
    // A set, because a row may be reported more than once and rows may come in any grouping.
    std::set<int> drawn;
    QObject::connect(model, &QAbstractItemModel::dataChanged, Pane,
                     [&drawn](const QModelIndex &top, const QModelIndex &bottom) {
                         // One signal can cover a run of rows, so the whole range is entered.
                         for (int row = top.row(); row <= bottom.row(); ++row)
                             drawn.insert(row);
                     });
    // The first load was over before the handler was connected, so the folder is loaded again to
    // see its signals.
    ASSERT_TRUE(Browse(Dir.path())); // fresh records, read in the background
    // Row 0 is the folder, which has no record to read.
    const std::set<int> files = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::includes(drawn.begin(), drawn.end(), files.begin(), files.end()); }, 10000));
    drawn.clear();
    TimageData *record = GetExplorerItemImageData(model->Item(3));
    // Read on the UI thread, so the row must be reported by the time the call returns; no event
    // loop runs before the check.
    ASSERT_TRUE(record->Refresh(true));
    EXPECT_TRUE(drawn.count(3));
}

// A record read before the list binds its handlers reports as it is bound.
// The rows of those records are drawn again together, one change per run of
// neighbours, once the binding ends; and the check that every file is read,
// which each report runs, must not take the files whose records come later
// in the same binding for read ones.
TEST_F(FilePaneTest, RecordsReadBeforeTheBindingAreDrawnTogetherAndLeaveTheOthersUnread)
{
    Make({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    Open(Dir.path());
    TFileListModel *model = Pane->Model();
    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    // Browsed without the helper, which would wait until the handlers are bound. The records exist
    // now, but the binding comes later in the event loop.
    ASSERT_TRUE(Pane->BrowseTo(Dir.path()));
    // Rows 0 and 1 are neighbours and row 3 stands alone, so the expected runs are 0 to 1 and 3 to
    // 3.
    for (int row : {0, 1, 3})
        ASSERT_TRUE(GetExplorerItemImageData(model->Item(row))->Refresh(true));
    std::vector<std::pair<int, int>> runs;
    QObject::connect(model, &QAbstractItemModel::dataChanged, Pane,
                     [&runs](const QModelIndex &top, const QModelIndex &bottom) {
                         runs.emplace_back(top.row(), bottom.row());
                     });
    ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 1}, {3, 3}}));
    // Gives checks that were put off a chance to run before their result is looked at.
    QTest::qWait(50);
    // Still 0: the time is noted when all files are read, and rows 2 and 4 are not.
    EXPECT_EQ(Window->Edits->FolderReadSeconds, 0);
    EXPECT_EQ(Pane->Counts().Total, 5);
    EXPECT_FALSE(Pane->Counts().AllFilesRead);
    // Reading the remaining files must now complete the folder, which shows that the check was not
    // simply switched off.
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_TRUE(GetExplorerItemImageData(model->Item(row))->Refresh(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane->Counts().AllFilesRead; }, 10000));
    EXPECT_GT(Window->Edits->FolderReadSeconds, 0);
}

// A record that a worker is reading while the list binds its handlers does
// not hold the binding of the others up: those are bound (and the ones read
// already report) before the list waits for that record.
TEST_F(FilePaneTest, ARecordBeingReadWhileTheListBindsDoesNotHoldTheOthersUp)
{
    Make({"1.jpg", "2.jpg", "3.jpg"});
    Open(Dir.path());
    TFileListModel *model = Pane->Model();
    QSignalSpy rebuilt(Pane, &TFilePane::FilesRebuilt);
    ASSERT_TRUE(Pane->BrowseTo(Dir.path()));
    // Rows 0 and 2 are read before the binding and will report during it, while row 1 is kept for
    // the worker.
    for (int row : {0, 2})
        ASSERT_TRUE(GetExplorerItemImageData(model->Item(row))->Refresh(true));
    std::atomic<int> reported{0};
    // The pane's own handler is kept and called first, so the list works as usual and the test
    // just counts.
    Pane->OnImageDataRead = [&, handler = Pane->OnImageDataRead](TimageData *record) {
        if (handler)
            handler(record);
        ++reported;
    };
    // As a worker does: the record's lock, held for as long as its read.
    TimageData *reading = GetExplorerItemImageData(model->Item(1));
    // Set once the worker holds the lock, so that the binding can't get to the record before it.
    std::atomic<bool> locked{false};
    bool othersReportedFirst = false;
    std::thread worker([&] {
        const std::lock_guard guard(reading->Lock());
        locked = true;
        // Holds the lock until the other two have reported, but no longer than 3000 steps of a
        // millisecond. If the binding waited for this record first, the loop would run out and the
        // flag below stay false.
        for (int waited = 0; waited < 3000 && reported < 2; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        othersReportedFirst = reported >= 2;
    });
    // The event loop must not run before the record is locked, or the test would prove nothing.
    while (!locked)
        std::this_thread::yield();
    // The result is kept and checked after the join: an ASSERT leaving the test here would destroy
    // a running std::thread, which ends the program.
    const bool wasRebuilt = rebuilt.wait(10000);
    worker.join();
    ASSERT_TRUE(wasRebuilt);
    EXPECT_TRUE(othersReportedFirst);
    // Bound once the read ended: its report comes as it is read.
    ASSERT_TRUE(reading->Refresh(true));
    // Two reports came during the binding and one from this read, so no record reported twice.
    EXPECT_EQ(reported, 3);
}

namespace {

// A delegate counting the row sizes it is asked for.
class TCountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The view asks for a size hint when it lays a row out, so the count shows whether any layout
    // took place.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++Asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const.
    mutable int Asked = 0;
};

} // namespace

// The details view, hidden behind the thumbnails, lays none of its rows out
// when the list's current row changes; shown, it has that row current and
// shows it where the tree view puts it.
TEST(ReportView, HiddenItLaysNoRowOutForANewCurrentRow)
{
    // Enough rows that row 450 is far outside a view 300 pixels high and showing it needs
    // scrolling.
    QStandardItemModel model(500, 3);
    for (int row = 0; row < model.rowCount(); ++row)
        model.setItem(row, 0, new QStandardItem(QStringLiteral("IMG_%1.JPG").arg(row)));
    QWidget window;
    window.resize(400, 300);
    auto *view = new TReportView(&window);
    view->setAllColumnsShowFocus(true);
    view->setUniformRowHeights(true);
    view->setModel(&model);
    // setItemDelegate doesn't take ownership, so the view is made the parent and deletes it.
    auto *delegate = new TCountingDelegate(view);
    view->setItemDelegate(delegate);
    view->resize(400, 300);
    // Hidden on purpose before the window is shown: a child hidden this way stays hidden when its
    // parent appears.
    view->hide();
    window.show();
    // NoUpdate moves the current row without touching the selection. It is done twice, so that
    // there is also a change from one valid row to another.
    view->selectionModel()->setCurrentIndex(model.index(400, 0), QItemSelectionModel::NoUpdate);
    view->selectionModel()->setCurrentIndex(model.index(450, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(delegate->Asked, 0);
    view->show();
    view->scrollTo(view->currentIndex());
    EXPECT_EQ(view->currentIndex(), model.index(450, 0));
    // The current row was set while nothing was laid out, so it must still be found and brought
    // into view now.
    EXPECT_TRUE(view->visualRect(view->currentIndex()).intersects(view->viewport()->rect()));
    // Shows that the counter works, and that the 0 above was no accident of a delegate not in use.
    EXPECT_GT(delegate->Asked, 0);
}
