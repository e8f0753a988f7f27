// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FlatMode.h"

#include "common/ProgramStartSupport.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageSearchItems.h"
#include "mainwindow/BusyState.h"
#include "mainwindow/Filters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Parent folders are made first because QFile::open does not create them. The file stays empty, so
// the tests that list it rely on its name alone. The assertion returns only from this helper; the
// calling test goes on after a failure.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QString Relative(const QDir &root, const QString &path) { return root.relativeFilePath(path); }

// Members are built in declaration order and destroyed in reverse, and later ones take earlier
// ones: Root needs Dir, Filters needs Store, NoList and Busy, and Flat needs Filters, Busy and
// Action. Keep that order when adding a member.
struct FlatFixture : ::testing::Test {
    QTemporaryDir Dir;
    QDir Root{Dir.path()};
    TFilterStore Store;
    TFilterListAccess NoList;
    TBusyState Busy;
    TFilters Filters{Store.Groups(), NoList, Busy};
    QAction Action;
    TFlatMode Flat{Filters, Busy, &Action};
    // Paths relative to Root in the order they were added, with a trailing slash for a folder.
    QStringList Added;
    // Browse and clear requests share one list, so a test can check their order too.
    QStringList Calls;

    FlatFixture()
    {
        Flat.Extensions = {"jpg", "cr2"};
        // The image data handed over is dropped when the call ends; only the path and the folder
        // mark are kept. True reports the entry as added.
        Flat.AddFilesToList = [this](const QString &path, bool isFolder, std::unique_ptr<TimageData>) {
            Added << Relative(Root, path) + (isFolder ? QStringLiteral("/") : QString());
            return true;
        };
        Flat.CurrentFolder = [this] { return Root.path(); };
        // Only the request is recorded. No folder is opened, so a focus that waits for the new
        // list stays pending.
        Flat.BrowseTo = [this](const QString &folder) { Calls << "browse " + Relative(Root, folder); };
        Flat.ClearListItems = [this] { Calls << "clear"; };
    }
};

} // namespace

TEST_F(FlatFixture, ScanListsEachFolderOnceByExtensionWithoutEnteringHiddenFoldersOrLinks)
{
    for (const char *name : {"b.JPG", "a.jpg", "c.cr2", "notes.txt", "d.Cr2", ".hidden/h.jpg", "sub/e.jpg",
                             "sub/deeper/f.jpg", "Empty/none.txt"})
        Touch(Root.filePath(QLatin1String(name)));
    // The link points at a folder that is scanned anyway: entering it would list e.jpg and f.jpg a
    // second time.
    ASSERT_TRUE(QFile::link(Root.filePath("sub"), Root.filePath("link")));
    // The upper-case "JPG" has to match a.jpg, just as "cr2" has to match d.Cr2, so case is
    // ignored on both sides.
    TFolderScan scan({"JPG", "cr2"});
    QStringList added;
    scan.AddListItem = [&](const QString &path, bool isFolder) {
        added << Relative(Root, path) + (isFolder ? QStringLiteral("/") : QString());
        return true;
    };
    scan.ScanFolder(Root.path(), true);
    // The root's own subfolders come first, then its images, then the images found deeper down.
    // "sub/deeper" gets no entry of its own, though its image does.
    EXPECT_EQ(added, (QStringList{".hidden/", "Empty/", "link/", "sub/", "a.jpg", "b.JPG", "c.cr2", "d.Cr2",
                                  "sub/e.jpg", "sub/deeper/f.jpg"}));
    EXPECT_EQ(scan.Counters.ScannedFolders, 4) << "root, Empty, sub, sub/deeper";
    EXPECT_EQ(scan.Counters.ScannedImages, 6);
    // Only folders that hold a matching image count here: root, sub and sub/deeper. Empty was
    // scanned but has just a text file.
    EXPECT_EQ(scan.Counters.FoundFolders, 3);

    // The name filter and Escape.
    added.clear();
    TFolderScan filtered({"jpg", "cr2"});
    // The copied callback still refers to the same list, which is why the list is cleared before
    // this scan.
    filtered.AddListItem = scan.AddListItem;
    // The root's folders are still listed although their names do not end in ".jpg"; the name
    // filter applies to files.
    filtered.NameFilter = [](const QString &name) { return name.endsWith(".jpg"); };
    int files = 0;
    filtered.Pump = [&] { ++files; };
    // The four folder entries and a.jpg make five, so the walk ends before sub/e.jpg, which would
    // also pass the name filter.
    filtered.Cancelled = [&] { return added.size() >= 5; };
    filtered.ScanFolder(Root.path(), true);
    EXPECT_EQ(added.last(), "a.jpg") << "Escape stops the walk at once";
    EXPECT_EQ(added.size(), 5);
}

// The working copies of a save are never listed, though they are hidden
// files with an image's extension; those that a killed save of an earlier
// run left go as the folder is read.
TEST_F(FlatFixture, ScanNeverListsASavesCopiesAndRemovesThoseOfAnEarlierRun)
{
    for (const char *name : {"sub/e.jpg", "sub/.e.jpg.lodestamp-save-0000BEEF.jpg", ".a.jpg.lodestamp-save-00000001.jpg",
                             ".hidden.jpg"})
        Touch(Root.filePath(QLatin1String(name)));
    // The order of creation matters: copies written above this line count as left by an earlier
    // run, the one written below it as belonging to this run.
    const testsupport::TLaterProgramStart start(Root.path());
    Touch(Root.filePath(QStringLiteral(".a.jpg.lodestamp-save-00000002.jpg")));
    TFolderScan scan({"jpg"});
    QStringList added;
    scan.AddListItem = [&](const QString &path, bool isFolder) {
        added << Relative(Root, path) + (isFolder ? QStringLiteral("/") : QString());
        return true;
    };
    scan.ScanFolder(Root.path(), true);
    // An ordinary hidden image is listed, so being hidden is not what keeps the copies out. The
    // copy of this run is missing here too, although it stays on disk.
    EXPECT_EQ(added, (QStringList{"sub/", ".hidden.jpg", "sub/e.jpg"}));
    // This copy lies in a subfolder: the removal happens in each folder the walk reads, not just
    // in the root.
    EXPECT_FALSE(QFileInfo::exists(Root.filePath("sub/.e.jpg.lodestamp-save-0000BEEF.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(".a.jpg.lodestamp-save-00000001.jpg")));
    EXPECT_TRUE(QFileInfo::exists(Root.filePath(".a.jpg.lodestamp-save-00000002.jpg"))) << "a save of this run";
}

TEST(FlatScanPanel, DotsGrowToTwentyAndStartAgain)
{
    QString dots;
    // Each step adds one dot, starting from none. The step after the twentieth gives an empty
    // text, not a single dot.
    for (int i = 0; i < 20; ++i)
        dots = NextScanDots(dots);
    EXPECT_EQ(dots, QString(20, u'.'));
    EXPECT_EQ(NextScanDots(dots), QString());
    // The values are set by position: 7 scanned images, 2 scanned folders, 5 found images, 1 found
    // folder. Reordering the fields would change the texts below.
    TScanCounters counters{7, 2, 5, 1};
    const TScanPanelTexts texts = ScanPanelTexts(counters, QStringLiteral(".."));
    EXPECT_EQ(texts.Info, "Scanning Subfolders (press ESC to cancel)..");
    EXPECT_EQ(texts.Scanned, "Scanned 7 images and 2 folders");
    EXPECT_EQ(texts.Found, "Found 5 images in 1 folders");
}

TEST_F(FlatFixture, TwoSelectedFoldersAskAndCancelLeavesFlatModeOff)
{
    Touch(Root.filePath("one/a.jpg"));
    Touch(Root.filePath("two/b.jpg"));
    Touch(Root.filePath("three/c.jpg"));
    // Folder "three" is left out of the selection, so its image would show up in Added if the
    // whole root were scanned.
    Flat.SelectedPaths = [this] { return QStringList{Root.filePath("one"), Root.filePath("two")}; };
    {
        // The block ends this script before the next one with another answer is set up.
        TMessageDialogScript script{mrCancel};
        Action.trigger(); // the click toggles the mark before the command runs
        Flat.FlatModeExecute();
        ASSERT_EQ(script.Texts(), (QStringList{"Do you want to activate flat mode only for the 2 selected folders?"}));
        EXPECT_FALSE(Flat.IsFlatMode());
        EXPECT_TRUE(Added.isEmpty());
    }
    TMessageDialogScript script{mrYes};
    Action.trigger();
    Flat.FlatModeExecute();
    EXPECT_TRUE(Flat.IsFlatMode());
    EXPECT_EQ(Added, (QStringList{"one/a.jpg", "two/b.jpg"}));
    EXPECT_TRUE(Flat.FlatModeFolders.isEmpty());
    EXPECT_FALSE(Busy.Working);

    // Leaving flat mode goes to the focused image's folder.
    Flat.FocusedPath = [this] { return Root.filePath("two/b.jpg"); };
    // Drops whatever entering flat mode recorded, so that only the calls made on leaving are
    // compared.
    Calls.clear();
    Action.trigger();
    Flat.FlatModeExecute();
    EXPECT_FALSE(Flat.IsFlatMode());
    EXPECT_EQ(Calls, (QStringList{"clear", "browse two"}));
    // The list is cleared and the folder changed before the image can be focused again, so its
    // path is kept for later.
    EXPECT_EQ(Flat.PendingFocusPath, Root.filePath("two/b.jpg"));
}

TEST_F(FlatFixture, ADataFilterReadsEachFileBeforeItIsAdded)
{
    Touch(Root.filePath("low.jpg"));
    Touch(Root.filePath("high.jpg"));
    Store.Rating->SetRatingItem(3, cmpGreaterEqual);
    Store.FiltersEnabled = true;
    QStringList reads;
    // The read function is global and this one refers to a local list, so it has to be taken out
    // again before the test ends.
    SetImageDataReadFunction([&](TimageData &record) {
        reads << QFileInfo(record.GetFileName()).fileName();
        record.AddSourceValue(fiRating, srcXmp, TVariant(int32_t(record.GetFileName().endsWith("high.jpg") ? 4 : 1)));
        return true;
    });
    Flat.ToggleFlatMode(true);
    SetImageDataReadFunction(nullptr);
    EXPECT_EQ(reads, (QStringList{"high.jpg", "low.jpg"}));
    // Both files are read, but with the filter at 3 or more only the rating 4 passes; the rating 1
    // counts as scanned and not as found.
    EXPECT_EQ(Added, (QStringList{"high.jpg"}));
    EXPECT_EQ(Flat.Counters.FoundImages, 1);
    EXPECT_EQ(Flat.Counters.ScannedImages, 2);
}

TEST_F(FlatFixture, CollectionAddsKnownFilesAndLeavingItAsks)
{
    Touch(Root.filePath("a/x.jpg"));
    Touch(Root.filePath("a/y.txt"));
    Touch(Root.filePath("b/z.CR2"));
    // The text file is among the given files but is dropped by its extension, while "CR2" matches
    // "cr2". The two images left lie in folders a and b, hence two found folders.
    Flat.CollectionFiles = {Root.filePath("a/x.jpg"), Root.filePath("a/y.txt"), Root.filePath("b/z.CR2")};
    Flat.CollectionMax = 3;
    Flat.BuildCollection();
    EXPECT_EQ(Added, (QStringList{"a/x.jpg", "b/z.CR2"}));
    EXPECT_EQ(Flat.Counters.FoundFolders, 2);
    EXPECT_FALSE(Busy.Working);

    TMessageDialogScript script{mrNo};
    Flat.ToggleFlatMode(true);
    EXPECT_FALSE(Flat.IsFlatMode()) << "No keeps the collection";
    EXPECT_EQ(script.Texts().size(), 1);
}

TEST_F(FlatFixture, ANewDriveWithImagesIsOfferedOnceNoDialogIsOpen)
{
    Touch(Root.filePath("DCIM/100/IMG_1.JPG"));
    Touch(Root.filePath("DCIM/100/IMG_2.jpg"));
    bool modal = true;
    // The variable is captured by reference, so changing it later opens or closes the pretended
    // dialog.
    Flat.ModalDialogOpen = [&] { return modal; };
    Flat.IsRemovable = [](const QString &) { return true; };
    auto watcher = std::make_unique<TMediaWatcher>();
    // Ownership moves to Flat below; this plain pointer is kept to emit the signal and is valid
    // only while Flat holds the watcher.
    TMediaWatcher *source = watcher.get();
    Flat.SetMediaWatcher(std::move(watcher));

    emit source->DriveAdded(Root.path());
    EXPECT_FALSE(Flat.RemovableDiskTimer()->isActive()) << "nothing while a modal dialog is open";
    modal = false;
    // The drive told during the dialog was not remembered, so it has to be announced again.
    emit source->DriveAdded(Root.path());
    ASSERT_TRUE(Flat.RemovableDiskTimer()->isActive());
    EXPECT_EQ(Flat.RemovableDiskTimer()->interval(), 1000);
    EXPECT_TRUE(Flat.RemovableDiskTimer()->isSingleShot());

    TMessageDialogScript script{mrYes};
    modal = true;
    // Called directly instead of waiting out the second. With a dialog open again it asks nothing
    // but keeps the drive, so the next call can still offer it.
    Flat.RemovableDiskAddedTimer();
    EXPECT_TRUE(script.Texts().isEmpty());
    modal = false;
    Flat.RemovableDiskAddedTimer();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith("A new media containing image files has been inserted in drive " +
                                             QDir::toNativeSeparators(Root.path()) + "."));
    EXPECT_TRUE(Flat.AutoPlayMode);
    EXPECT_FALSE(Flat.AutoPlayStarting);
    EXPECT_TRUE(Flat.IsFlatMode());
    EXPECT_EQ(Added, (QStringList{"DCIM/100/IMG_1.JPG", "DCIM/100/IMG_2.jpg"}))
        << "AutoPlay lists the medium without its folders";

    // A drive without JPEGs, or not removable, is ignored.
    QTemporaryDir empty;
    // Emptied so that a drive accepted by mistake would show. Each of the two drives fails just
    // one condition: the first has no images, the second is not removable.
    Flat.AutoPlayFolder.clear();
    emit source->DriveAdded(empty.path());
    Flat.IsRemovable = [](const QString &) { return false; };
    emit source->DriveAdded(Root.path());
    EXPECT_TRUE(Flat.AutoPlayFolder.isEmpty());
}

// The volumes are listed on a thread of their own; the volumes of the first
// list are there already, and a mount point that a later list adds is a new
// drive, told once.
TEST(VolumeMediaWatcher, ListsOffTheWindowThreadAndTellsEachNewMountOnce)
{
    // Shared by the listing thread and the test, so each access takes the lock. The list function
    // holds its own shared pointer, which keeps the data alive as long as the function exists.
    struct TVolumes {
        std::mutex Lock;
        QStringList Points{QStringLiteral("/"), QStringLiteral("/home")};
        int Lists = 0;
        bool OnWindowThread = false;
    };
    const std::thread::id window = std::this_thread::get_id();
    const auto volumes = std::make_shared<TVolumes>();
    TVolumeMediaWatcher watcher(nullptr, [volumes, window] {
        const std::lock_guard guard(volumes->Lock);
        ++volumes->Lists;
        // Once set, the mark stays set, so a single list taken on the window's thread is enough to
        // fail the test.
        volumes->OnWindowThread |= std::this_thread::get_id() == window;
        return volumes->Points;
    });
    QStringList added;
    QObject::connect(&watcher, &TMediaWatcher::DriveAdded, [&](const QString &point) { added << point; });
    const auto listed = [&](int times) {
        return QTest::qWaitFor([&] {
            const std::lock_guard guard(volumes->Lock);
            return volumes->Lists >= times;
        });
    };
    ASSERT_TRUE(listed(1));
    // The count rises while the list is being taken, before the watcher has handled it. The short
    // wait runs the event loop so that a wrongly told drive could still arrive.
    QTest::qWait(20);
    EXPECT_TRUE(added.isEmpty()) << "the first list is what was there";
    {
        const std::lock_guard guard(volumes->Lock);
        volumes->Points << QStringLiteral("/media/card");
    }
    watcher.Rescan();
    watcher.Rescan(); // asked again while listing: one more list after it
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }));
    // One list from the start and two from the rescans. Both later lists contain the card, yet it
    // may be told just once.
    ASSERT_TRUE(listed(3));
    QTest::qWait(20);
    EXPECT_EQ(added, QStringList{QStringLiteral("/media/card")});
    const std::lock_guard guard(volumes->Lock);
    EXPECT_FALSE(volumes->OnWindowThread);
}

// A volume that does not answer keeps its listing thread, not the window; a
// watcher that goes meanwhile is not told the list.
TEST(VolumeMediaWatcher, AWatcherGoesWhileAVolumeDoesNotAnswer)
{
    struct TGate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Open = false;
        bool Asked = false;
    };
    const auto gate = std::make_shared<TGate>();
    auto watcher = std::make_unique<TVolumeMediaWatcher>(nullptr, [gate] {
        std::unique_lock lock(gate->Lock);
        // Set before the wait, which releases the lock while it blocks, so the test can see that
        // the listing has begun.
        gate->Asked = true;
        gate->Opened.wait(lock, [&] { return gate->Open; });
        return QStringList{QStringLiteral("/media/card")};
    });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::lock_guard guard(gate->Lock);
        return gate->Asked;
    }));
    // The gate is still closed here, so a destructor that waited for the listing thread would
    // never return.
    watcher.reset();
    {
        const std::lock_guard guard(gate->Lock);
        gate->Open = true;
    }
    gate->Opened.notify_all();
    // Gives the late list time to arrive with the event loop running. Nothing is compared
    // afterwards; reaching the end without a crash is the check.
    QTest::qWait(50);
    SUCCEED() << "the list that came after the watcher went was dropped";
}
