// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FlatMode.h"

#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataSave.h"
#include "mainwindow/BusyState.h"
#include "mainwindow/Filters.h"
#include "platform/DelphiFormat.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// --- The folder walk ---------------------------------------------------------

TFolderScan::TFolderScan(QList<QByteArray> extensions) : FExtensions(std::move(extensions))
{
    // Lower case on both sides makes the match case-blind: ScanFolder lowers each file's suffix as
    // well, so "A.JPG" finds "jpg".
    for (QByteArray &extension : FExtensions)
        extension = extension.toLower();
}

// Walks depth first: a folder's own files go in before those of its subfolders. topLevel holds for
// the starting folder alone; only there are subfolders added as rows of their own, while the
// recursion passes false.
void TFolderScan::ScanFolder(const QString &path, bool topLevel)
{
    // No folder is not the working folder.
    if (path.isEmpty())
        return;
    // Pumped right before the test, so a cancel that arrives with the waiting events stops the
    // walk before this folder is counted or read.
    if (Pump)
        Pump();
    if (IsCancelled())
        return;
    ++Counters.ScannedFolders;
    // Called after the count goes up, because RebuildFlatList's handler copies ScannedFolders from
    // here for the panel.
    if (FolderEntered)
        FolderEntered(path);
    if (Pump)
        Pump();

    // One listing of the folder: files bucketed by their extension's place in
    // the search order, subfolders kept for the descent.
    std::map<int, QStringList> buckets;
    // folders holds every subfolder, links and hidden ones included, for the top-level rows;
    // enterable holds those the walk descends into.
    QStringList folders, enterable;
    QHash<QByteArray, int> order;
    // With an extension given twice the later place wins: jpg, png, jpg puts jpg at 2, behind png.
    for (int i = 0; i < FExtensions.size(); ++i)
        order.insert(FExtensions[i], i);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QList<QByteArray> saveCopies;
    // The listing is read to its end before any item is added or the event loop runs, so nothing
    // done in between changes the folder under the iterator.
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (info.isDir()) {
            folders << name;
            // Links to folders could loop; hidden folders are private.
            if (!info.isSymLink() && !info.isHidden())
                enterable << name;
            continue;
        }
        // A save's working copy is never listed; one that a killed save
        // left goes now.
        if (name.startsWith(u'.') && IsSaveCopyName(name)) {
            // Only collected here; the removal waits until the iterator is done with the folder.
            saveCopies << QFile::encodeName(name);
            continue;
        }
        // The suffix starts after the last dot: "a.jpeg" has size 6 and dot 1, which leaves 4
        // characters. A name without a dot or with more than 10 characters after it is passed over
        // before the lookup.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || name.size() - dot - 1 > 10)
            continue;
        const auto found = order.constFind(name.mid(dot + 1).toLower().toLatin1());
        if (found != order.constEnd())
            buckets[*found] << name;
    }
    if (!saveCopies.isEmpty()) {
        // If the folder cannot be opened, the copies stay on disk but are still left out of the
        // list.
        if (const int folderFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folderFd >= 0) {
            RemoveStaleSaveCopies(folderFd, saveCopies);
            ::close(folderFd);
        }
    }
    const QString prefix = AddTrailingSlashW(path);
    const auto byName = [](QStringList &names) {
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    };
    // Folder rows come before the files and skip the name filter.
    if (topLevel) {
        byName(folders);
        for (const QString &name : std::as_const(folders))
            if (AddListItem)
                AddListItem(prefix + name, true);
    }
    // Keeps FoundFolders at one per folder, however many of its files are accepted.
    bool contributed = false;
    // The map runs in key order, so files are grouped by extension and sorted by name within the
    // group. With jpg before png, the files b.jpg, a.png and A.jpg come out as A.jpg, b.jpg,
    // a.png.
    for (auto &[index, names] : buckets) {
        byName(names);
        for (const QString &name : std::as_const(names)) {
            ++Counters.ScannedImages;
            // The order of the tests matters. The name filter spares refused files the costlier
            // AddListItem, and !contributed stands last: placed earlier, it would stop files from
            // being added after the first accepted one.
            if ((!NameFilter || NameFilter(name)) && AddListItem && AddListItem(prefix + name, false) &&
                !contributed) {
                contributed = true;
                ++Counters.FoundFolders;
            }
            if (Pump)
                Pump();
            if (IsCancelled())
                return;
        }
    }
    byName(enterable);
    for (const QString &name : std::as_const(enterable)) {
        if (IsCancelled())
            return;
        ScanFolder(prefix + name, false);
    }
}

// Grows by one dot per call and starts again empty after 20, a cycle of 21 ticks.
QString NextScanDots(const QString &dots) { return dots.size() >= 20 ? QString() : dots + u'.'; }

TScanPanelTexts ScanPanelTexts(const TScanCounters &counters, const QString &dots)
{
    using platform::DelphiFormat;
    return {GetUiText(1121) + dots, DelphiFormat(GetUiText(1118), {counters.ScannedImages, counters.ScannedFolders}),
            DelphiFormat(GetUiText(1116), {counters.FoundImages, counters.FoundFolders})};
}

// --- Flat mode, collections, new media --------------------------------------

TFlatMode::TFlatMode(TFilters &filters, TBusyState &busy, QAction *flatModeAction, QObject *parent)
    : QObject(parent), FFilters(filters), FBusy(busy), FAction(flatModeAction), FInfoTimer(new QTimer(this)),
      FDiskTimer(new QTimer(this))
{
    // IsFlatMode reads the action's check mark, and an action that is not checkable would ignore
    // setChecked.
    FAction->setCheckable(true);
    FInfoTimer->setInterval(500);
    connect(FInfoTimer, &QTimer::timeout, this, &TFlatMode::ScanTimerTick);
    FDiskTimer->setInterval(1000);
    // Starting a running single-shot timer begins its wait anew, so drives that arrive within a
    // second of each other lead to one question, about the last of them.
    FDiskTimer->setSingleShot(true);
    connect(FDiskTimer, &QTimer::timeout, this, &TFlatMode::RemovableDiskAddedTimer);
    // These hooks capture this, so the destructor has to clear them; FFilters must outlive this
    // object.
    FFilters.IsFlatMode = [this] { return IsFlatMode(); };
    FFilters.SetFlatMode = [this](bool on, bool rebuildNow) { SetFlatMode(on, rebuildNow); };
    FFilters.RebuildFlatList = [this] { RebuildFlatList(); };
}

// Swaps in timers supplied from outside; a null argument keeps the present one. The timer in use
// is deleted, so the new one must be a different object, and a wait already running is lost.
void TFlatMode::UseTimers(QTimer *searchInfo, QTimer *diskAdded)
{
    if (searchInfo) {
        delete FInfoTimer;
        FInfoTimer = searchInfo;
        FInfoTimer->setInterval(500);
        connect(FInfoTimer, &QTimer::timeout, this, &TFlatMode::ScanTimerTick);
    }
    if (diskAdded) {
        delete FDiskTimer;
        FDiskTimer = diskAdded;
        FDiskTimer->setInterval(1000);
        FDiskTimer->setSingleShot(true);
        connect(FDiskTimer, &QTimer::timeout, this, &TFlatMode::RemovableDiskAddedTimer);
    }
}

TFlatMode::~TFlatMode()
{
    FFilters.IsFlatMode = nullptr;
    FFilters.SetFlatMode = nullptr;
    FFilters.RebuildFlatList = nullptr;
}

bool TFlatMode::IsFlatMode() const { return FAction->isChecked(); }

void TFlatMode::FlatModeExecute()
{
    // The action toggled its mark on the click; the state changes only below.
    const bool flat = !FAction->isChecked();
    // Takes the click's toggle back. From off, the click has set the mark, flat becomes false and
    // the mark is cleared, so the code below sees the true state. setChecked does not emit
    // triggered, so this does not count as another click.
    FAction->setChecked(flat);
    SetAutoPlayMode(false);
    FlatModeFolders.clear();
    if (!IsFlatMode()) {
        // A single selected file voids the choice of folders; the scan then takes the current
        // folder.
        for (const QString &path : SelectedPaths ? SelectedPaths() : QStringList()) {
            if (!QFileInfo(path).isDir()) {
                FlatModeFolders.clear();
                break;
            }
            FlatModeFolders << path;
        }
        // One selected folder does not count as a choice, so no question is asked about it.
        if (FlatModeFolders.size() == 1)
            FlatModeFolders.clear();
        if (!FlatModeFolders.isEmpty()) {
            const QString question =
                GetUiText2(403).replace(QLatin1String("%d"), QString::number(FlatModeFolders.size()));
            const int answer = ShowMessageDialog(nullptr, question, mtConfirmation, mbYesNoCancel);
            // No goes on with the current folder instead of the selection; Cancel leaves the mode
            // as it was.
            if (answer != mrYes)
                FlatModeFolders.clear();
            if (answer == mrCancel)
                return;
        }
    }
    ToggleFlatMode(!IsFlatMode());
}

void TFlatMode::SetFlatMode(bool on, bool rebuildNow)
{
    // While auto-play is on the call goes through even if the mark already matches, so the list
    // can still be rebuilt or left.
    if (on == IsFlatMode() && !AutoPlayMode)
        return;
    // Both questions come before any change, so a refusal leaves the mark, the list and the
    // collection alone. Leaving a collection is confirmed only when switching on.
    if (!Query() || (on && !ConfirmLeaveCollection()))
        return;
    // Noted before the list is cleared; on switching off, its folder is the one to browse to.
    PendingFocusPath = FocusedPath ? FocusedPath() : QString();
    EndCollection();
    // The mark is the state itself, so it must change before UpdateFilterInfo and the rebuild,
    // which may ask IsFlatMode.
    FAction->setChecked(on);
    FFilters.UpdateFilterInfo();
    if (SetFolderColumnVisible)
        SetFolderColumnVisible(on);
    if (on) {
        // With rebuildNow false the mode is set but filling the list is left to the caller.
        if (rebuildNow)
            RebuildFlatList();
        return;
    }
    SetWaitCursor(true);
    if (ClearListItems)
        ClearListItems();
    FFilters.ClearFilterUpdatePaths();
    Counters.FoundFolders = 0;
    const QString folder = QFileInfo(PendingFocusPath).absolutePath();
    if (!PendingFocusPath.isEmpty() && QFileInfo(folder).isDir() && BrowseTo)
        BrowseTo(folder);
    if (SetListActive)
        SetListActive(true);
    SetWaitCursor(false);
}

// Returns true only when the list took the item. ScanFolder and BuildCollection count a folder as
// found on that answer.
bool TFlatMode::AddListItem(const QString &path, bool isFolder)
{
    if (path.isEmpty())
        return false;
    const int count = ListCount ? ListCount() : 0;
    const QDateTime now = Now ? Now() : QDateTime::currentDateTimeUtc();
    // Flushes when the list holds a multiple of 50 items, 0 included, or when 4 seconds have
    // passed since the last flush, so slow folders show progress too.
    if ((count % 50 == 0 || FFlushTime.msecsTo(now) >= 4000) && FlushList) {
        FlushList();
        FFlushTime = now;
    }
    std::unique_ptr<TimageData> record;
    // Reading the file is the costly part, so it happens only when an active filter asks for
    // metadata. The record then goes to the list along with the item; otherwise the list gets a
    // null record.
    if (!isFolder && FFilters.IsFilterEnabled() && FFilters.FiltersNeedImageData()) {
        record = std::make_unique<TimageData>();
        record->SetFileName(path);
        record->Refresh(false);
        if (!FFilters.ImagePassesFilter(record.get()))
            return false;
    }
    if (!AddFilesToList || !AddFilesToList(path, isFolder, std::move(record)))
        return false;
    if (!isFolder)
        ++Counters.FoundImages;
    return true;
}

void TFlatMode::ScanStarted()
{
    // A cancel left over from earlier work would end the new walk at its first test.
    FBusy.Cancelled = false;
    FBusy.Working = true;
    if (FBusy.UpdateActionStates)
        FBusy.UpdateActionStates();
    ScanDots.clear();
    Counters = {};
    FFlushTime = Now ? Now() : QDateTime::currentDateTimeUtc();
    if (ShowScanPanel)
        ShowScanPanel(true, ScanPanelTexts(Counters, ScanDots), QString());
    FInfoTimer->start();
}

void TFlatMode::ScanFinished()
{
    FInfoTimer->stop();
    FBusy.Cancelled = false;
    FBusy.Working = false;
    if (FBusy.UpdateActionStates)
        FBusy.UpdateActionStates();
    if (ShowScanPanel)
        ShowScanPanel(false, ScanPanelTexts(Counters, ScanDots), QString());
    // Runs after Working is cleared and the panel is gone, on the cancelled and failed paths as
    // well.
    FFilters.ApplyFilter();
}

void TFlatMode::RebuildFlatList()
{
    SetWaitCursor(true);
    if (AutoPlayMode && BrowseTo)
        BrowseTo(AutoPlayFolder);
    if (SetListActive)
        SetListActive(false);
    if (ClearListItems)
        ClearListItems();
    FFilters.ClearFilterUpdatePaths();
    if (ClearPicasaFiles)
        ClearPicasaFiles();
    if (ResetSort)
        ResetSort();
    ScanStarted();
    TFolderScan scan(Extensions);
    scan.AddListItem = [this](const QString &path, bool isFolder) { return AddListItem(path, isFolder); };
    // Set only while filtering is on; without it ScanFolder lets every name with a known extension
    // through.
    if (FFilters.IsFilterEnabled())
        scan.NameFilter = [this](const QString &name) { return FFilters.FileNamePasses(name); };
    // The scan runs on the calling thread, so these pumps are what let the timer tick and a cancel
    // arrive.
    scan.Pump = [] { QCoreApplication::processEvents(); };
    scan.Cancelled = [this] { return FBusy.Cancelled; };
    scan.FolderEntered = [this, &scan](const QString &folder) {
        Counters.ScannedFolders = scan.Counters.ScannedFolders;
        if (LoadPicasaFolder)
            LoadPicasaFolder(folder);
        if (ShowScanPanel)
            ShowScanPanel(true, ScanPanelTexts(Counters, ScanDots), folder);
    };
    try {
        // Auto-play comes first and passes false, which leaves out the folder rows. Chosen folders
        // are each walked as a top level. After a cancel the remaining calls return at once, as
        // Cancelled stays set until ScanFinished.
        if (AutoPlayMode)
            scan.ScanFolder(AutoPlayFolder, false);
        else if (!FlatModeFolders.isEmpty())
            for (const QString &folder : std::as_const(FlatModeFolders))
                scan.ScanFolder(folder, true);
        else
            scan.ScanFolder(CurrentFolder ? CurrentFolder() : QString(), true);
    } catch (...) {
        // Without this cleanup an exception would leave Working set, the panel open and the wait
        // cursor on.
        Counters.ScannedImages = scan.Counters.ScannedImages;
        FlatModeFolders.clear();
        ScanFinished();
        SetWaitCursor(false);
        throw;
    }
    // Copied one by one because FoundImages is counted in this object's Counters by AddListItem;
    // taking over the walk's whole struct would reset it to 0.
    Counters.ScannedImages = scan.Counters.ScannedImages;
    Counters.ScannedFolders = scan.Counters.ScannedFolders;
    Counters.FoundFolders = scan.Counters.FoundFolders;
    // The chosen folders serve one scan; the next rebuild falls back to the current folder.
    FlatModeFolders.clear();
    ScanFinished();
    SetWaitCursor(false);
}

void TFlatMode::ScanTimerTick()
{
    ScanDots = NextScanDots(ScanDots);
    if (ShowScanPanel)
        ShowScanPanel(true, ScanPanelTexts(Counters, ScanDots), QString());
}

void TFlatMode::BuildCollection()
{
    FFilters.CollectionShown = IsCollectionShown();
    FFilters.UpdateFilterInfo();
    if (SetListActive)
        SetListActive(false);
    if (ClearListItems)
        ClearListItems();
    FFilters.ClearFilterUpdatePaths();
    if (ResetSort)
        ResetSort();
    // The list is already cleared here, so a refusal to begin leaves it empty.
    if (!FBusy.BeginWork(CollectionMax, GetUiText(1158)))
        return;
    Counters.FoundFolders = 0;
    FFlushTime = Now ? Now() : QDateTime::currentDateTimeUtc();
    QString previousFolder;
    bool newFolder = false;
    int step = 0;
    QHash<QByteArray, bool> known;
    for (const QByteArray &extension : std::as_const(Extensions))
        known.insert(extension.toLower(), true);
    try {
        for (const QString &path : std::as_const(CollectionFiles)) {
            const QString folder = QFileInfo(path).absolutePath();
            // Compares neighbours only: paths from folders a, b, a count as three folders, so
            // files of one folder should stand together.
            if (folder != previousFolder) {
                ++Counters.ScannedFolders;
                newFolder = true;
                previousFolder = folder;
            }
            QCoreApplication::processEvents();
            if (FBusy.Cancelled)
                break;
            const QString suffix = QFileInfo(path).suffix();
            // newFolder is tested last so that AddListItem still runs for every file after a
            // folder's first accepted one.
            if (suffix.size() <= 10 && known.contains(suffix.toLower().toLatin1()) && AddListItem(path, false) &&
                newFolder) {
                ++Counters.FoundFolders;
                newFolder = false;
            }
            // Counts refused paths too, which keeps the progress in step with the collection's
            // length.
            FBusy.SetPosition(++step);
        }
    } catch (...) {
        FBusy.EndWork();
        FFilters.ApplyFilter();
        throw;
    }
    FBusy.EndWork();
    FFilters.ApplyFilter();
}

bool TFlatMode::ConfirmLeaveCollection()
{
    return !IsCollectionShown() || ShowMessageDialog(nullptr, GetUiText(1159), mtConfirmation, mbYesNo) == mrYes;
}

void TFlatMode::EndCollection()
{
    // Asked before the paths are cleared; the label update and the hook follow only if a
    // collection was really on show.
    const bool shown = IsCollectionShown();
    CollectionFiles.clear();
    FFilters.CollectionShown = false;
    if (!shown)
        return;
    FFilters.UpdateFilterInfo();
    if (CollectionEnded)
        CollectionEnded();
}

void TFlatMode::SetAutoPlayMode(bool on)
{
    // Flat mode is left while AutoPlayMode is still true, since SetFlatMode tests that flag.
    if (!on && AutoPlayMode)
        ToggleFlatMode(false);
    AutoPlayMode = on;
    // TFilters keeps its own copies of the mode and folder, so whoever changes one side must
    // change the other.
    FFilters.AutoPlayMode = on;
    FFilters.AutoPlayFolder = AutoPlayFolder;
    FFilters.UpdateFilterInfo();
}

void TFlatMode::SetMediaWatcher(std::unique_ptr<TMediaWatcher> watcher)
{
    // The old watcher is destroyed here and its connections go with it; a null watcher ends the
    // watching.
    FWatcher = std::move(watcher);
    if (!FWatcher)
        return;
    connect(FWatcher.get(), &TMediaWatcher::DriveAdded, this, &TFlatMode::DriveAdded);
    connect(FWatcher.get(), &TMediaWatcher::MediaInserted, this, &TFlatMode::MediaInserted);
}

void TFlatMode::DriveAdded(const QString &mountPoint)
{
    // A drive that arrives during a modal dialog is dropped, not kept for later.
    if (ModalDialogOpen && ModalDialogOpen())
        return;
    const bool removable = IsRemovable ? IsRemovable(mountPoint) : IsRemovableDrive(QFile::encodeName(mountPoint));
    if (!removable || !FolderContainsFiles(mountPoint, QStringLiteral("*.jpg"), true))
        return;
    AutoPlayFolder = mountPoint;
    FDiskTimer->start();
}

void TFlatMode::MediaInserted(const QString &path)
{
    // Only noted: the drive itself did not change, so nothing is offered.
    const bool removable = IsRemovable ? IsRemovable(path) : IsRemovableDrive(QFile::encodeName(path));
    if (removable)
        LogWriteLine(lcError, QStringLiteral("Medium inserted: ") + path);
}

void TFlatMode::RemovableDiskAddedTimer()
{
    // Tested again because a dialog may have opened during the second since DriveAdded.
    if ((ModalDialogOpen && ModalDialogOpen()) || AutoPlayFolder.isEmpty())
        return;
    QString shown = QDir::toNativeSeparators(AutoPlayFolder);
    // "/media/card/" is shown as "/media/card", while the size test keeps a lone "/" whole.
    if (shown.size() > 1 && shown.endsWith(QDir::separator()))
        shown.chop(1);
    const QString question = GetUiText2(130).replace(QLatin1String("%s"), shown);
    if (ShowMessageDialog(nullptr, question, mtConfirmation, TMsgDlgButtons(mbYes) | mbCancel) != mrYes)
        return;
    AutoPlayStarting = true;
    // Set before flat mode starts, because RebuildFlatList picks its folder by this flag.
    AutoPlayMode = true;
    FFilters.AutoPlayMode = true;
    FFilters.AutoPlayFolder = AutoPlayFolder;
    if (ClearStartupAutoPlayFolder)
        ClearStartupAutoPlayFolder();
    ToggleFlatMode(true);
    AutoPlayStarting = false;
}

// --- The media watchers -----------------------------------------------------

QStringList MountedVolumePoints()
{
    QStringList points;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            points << volume.rootPath();
    return points;
}

// What a listing thread and its watcher share: the thread leaves its list
// here and tells the watcher while the watcher is there, and the watcher lets
// go of it when it goes.
struct TVolumeMediaWatcher::TListing {
    // Guards Owner and Arrived, the two members used from both threads.
    std::mutex Lock;
    TVolumeMediaWatcher *Owner = nullptr;
    // Unset means nothing to take, which differs from a list that arrived empty.
    std::optional<QStringList> Arrived;
};

TVolumeMediaWatcher::TVolumeMediaWatcher(QObject *parent, TListVolumes list)
    : TMediaWatcher(parent), FList(std::move(list)), FListing(std::make_shared<TListing>())
{
    // Must precede Rescan: a thread that finds no owner drops its list, and FListingNow would then
    // stay set and block every later listing.
    FListing->Owner = this;
    Rescan();
    const QLatin1String service("org.freedesktop.UDisks2");
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        // A mount shows as a changed MountPoints property of a file system.
        FUDisks = bus.connect(service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), this, SLOT(Rescan()));
        bus.connect(service, QStringLiteral("/org/freedesktop/UDisks2"),
                    QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"), this,
                    SLOT(Rescan()));
    }
    if (!FUDisks) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &TVolumeMediaWatcher::Rescan);
        timer->start(2000);
    }
}

TVolumeMediaWatcher::~TVolumeMediaWatcher()
{
    // Waits for a thread that is just handing over its list; one that finishes later finds a null
    // Owner and does nothing.
    const std::lock_guard guard(FListing->Lock);
    FListing->Owner = nullptr;
}

void TVolumeMediaWatcher::Rescan()
{
    // One list at a time; a request meanwhile asks for one more after it.
    if (FListingNow) {
        FListAgain = true;
        return;
    }
    FListingNow = true;
    // Captures copies and not this, as the detached thread may outlive the watcher. A volume slow
    // to answer then holds up this thread alone.
    std::thread([listing = FListing, list = FList] {
        QStringList now = list();
        const std::lock_guard guard(listing->Lock);
        // Told under the lock: the watcher cannot go before the call is
        // queued, and a watcher that goes then takes its queued calls along.
        if (TVolumeMediaWatcher *owner = listing->Owner) {
            listing->Arrived = std::move(now);
            // Called by name, so TakeList must stay known to the meta-object system. Queued, it
            // runs in the watcher's own thread.
            QMetaObject::invokeMethod(owner, "TakeList", Qt::QueuedConnection);
        }
    }).detach();
}

void TVolumeMediaWatcher::TakeList()
{
    QStringList now;
    {
        const std::lock_guard guard(FListing->Lock);
        if (!FListing->Arrived)
            return;
        // Taken out under the lock but compared after it is released: Compare emits signals, and a
        // receiver that destroyed the watcher would otherwise wait for this same lock.
        now = std::move(*FListing->Arrived);
        FListing->Arrived.reset();
    }
    Compare(now);
}

void TVolumeMediaWatcher::Compare(const QStringList &now)
{
    FListingNow = false;
    // The first list only sets the base, so drives already mounted at the start are not announced.
    // Later, with "/" known and "/" and "/media/card" listed, only the card is.
    if (FKnown)
        for (const QString &mount : now)
            if (!FKnown->contains(mount))
                emit DriveAdded(mount);
    // Replaced, not merged: a drive that is gone drops out and is announced again when it returns.
    FKnown = now;
    if (FListAgain) {
        // Cleared before the new listing, or each Compare would start another one without end.
        // However many requests came meanwhile, they get one listing together.
        FListAgain = false;
        Rescan();
    }
}

std::unique_ptr<TMediaWatcher> CreateMediaWatcher(QObject *parent)
{
    // The watcher has both a parent and an owning pointer, so the pointer must let go of it before
    // the parent is destroyed.
    return std::make_unique<TVolumeMediaWatcher>(parent);
}
