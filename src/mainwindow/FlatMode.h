// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file list beyond one folder: a folder and all its subfolders in one
// flat list, a collection of paths from several folders, and the images of
// a newly inserted medium. The list is filled item by item on the UI thread,
// events pumped after every file and folder so Escape stays live; the file
// pane is reached through hooks.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QTimer;
class TBusyState;
class TFilters;
class TimageData;

struct TScanCounters {
    int ScannedImages = 0;  // files with a known extension looked at
    int ScannedFolders = 0; // folders entered
    int FoundImages = 0;    // items added
    int FoundFolders = 0;   // folders that gave at least one item
};

// The depth-first folder walk. Each folder is listed once; its files arrive
// grouped by extension in the order of the extension list (matched without
// regard to case). Symbolic links to folders are never followed and hidden
// folders never entered.
class TFolderScan {
public:
    // The known extensions in their search order, lower case without the dot.
    explicit TFolderScan(QList<QByteArray> extensions);

    void ScanFolder(const QString &path, bool topLevel);

    TScanCounters Counters;
    // Answers whether the item went into the list.
    std::function<bool(const QString &path, bool isFolder)> AddListItem;
    // With the filter on: whether a file's name passes the name filters.
    std::function<bool(const QString &fileName)> NameFilter;
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    std::function<void(const QString &folder)> FolderEntered;

private:
    [[nodiscard]] bool IsCancelled() const { return Cancelled && Cancelled(); }
    QList<QByteArray> FExtensions;
};

// The scan panel's texts.
struct TScanPanelTexts {
    QString Info, Scanned, Found;
};

// Adds one more dot, or starts again after twenty.
[[nodiscard]] QString NextScanDots(const QString &dots);
[[nodiscard]] TScanPanelTexts ScanPanelTexts(const TScanCounters &counters, const QString &dots);

// Where new media come from: the platform watcher or a test.
class TMediaWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // A drive (its mount point) appeared.
    void DriveAdded(const QString &mountPoint);
    // A medium went into a drive that was there already.
    void MediaInserted(const QString &path);
};

// The mount points of the mounted volumes that answer.
[[nodiscard]] QStringList MountedVolumePoints();

// Compares the mounted volumes with those seen before: a new mount point is a
// new drive. UDisks2's signals on the system bus ask for the comparison where
// the service answers; elsewhere a 2 s timer does. The volumes are listed on
// a thread of their own (a network volume that does not answer can keep the
// asking thread waiting), the first time when the watcher is made; a list
// that arrives after the watcher has gone is dropped.
class TVolumeMediaWatcher : public TMediaWatcher {
    Q_OBJECT
public:
    using TListVolumes = std::function<QStringList()>;
    explicit TVolumeMediaWatcher(QObject *parent = nullptr, TListVolumes list = MountedVolumePoints);
    ~TVolumeMediaWatcher() override;
    [[nodiscard]] bool UsesUDisks() const { return FUDisks; }
public slots:
    void Rescan();

private slots:
    // Takes the list a listing thread left.
    void TakeList();

private:
    struct TListing;
    void Compare(const QStringList &now);

    TListVolumes FList;
    std::shared_ptr<TListing> FListing;
    // None until the first list has arrived: the volumes there at the start
    // are not new.
    std::optional<QStringList> FKnown;
    bool FListingNow = false;
    bool FListAgain = false;
    bool FUDisks = false;
};

[[nodiscard]] std::unique_ptr<TMediaWatcher> CreateMediaWatcher(QObject *parent = nullptr);

class TFlatMode : public QObject {
    Q_OBJECT
public:
    TFlatMode(TFilters &filters, TBusyState &busy, QAction *flatModeAction, QObject *parent = nullptr);
    ~TFlatMode() override;

    [[nodiscard]] bool IsFlatMode() const;
    [[nodiscard]] bool IsCollectionShown() const { return !CollectionFiles.isEmpty(); }
    void SetFlatMode(bool on, bool rebuildNow);
    void ToggleFlatMode(bool on) { SetFlatMode(on, true); }
    // The toolbar command.
    void FlatModeExecute();
    void RebuildFlatList();
    void BuildCollection();
    [[nodiscard]] bool ConfirmLeaveCollection();
    // The collection is no longer shown (flat mode, or another folder).
    void EndCollection();
    void SetAutoPlayMode(bool on);
    // The 500 ms tick of the scan panel.
    void ScanTimerTick();
    // Hands the item to the list unless the filter needs its data and it
    // fails; false when it was left out.
    bool AddListItem(const QString &path, bool isFolder);

    // New media.
    void SetMediaWatcher(std::unique_ptr<TMediaWatcher> watcher);
    void DriveAdded(const QString &mountPoint);
    void MediaInserted(const QString &path);
    void RemovableDiskAddedTimer();
    [[nodiscard]] QTimer *RemovableDiskTimer() const { return FDiskTimer; }
    // Runs the scan display and the new-media delay on the window's timers.
    void UseTimers(QTimer *searchInfo, QTimer *diskAdded);
    [[nodiscard]] QTimer *SearchInfoTimer() const { return FInfoTimer; }

    QStringList FlatModeFolders;
    QStringList CollectionFiles;
    QString AutoPlayFolder;
    bool AutoPlayMode = false;
    bool AutoPlayStarting = false;
    QString PendingFocusPath;
    TScanCounters Counters;
    QString ScanDots;
    QList<QByteArray> Extensions; // the known extensions in search order
    int CollectionMax = 0;        // the busy work's maximum while a collection loads

    // Hooks of the file pane and the window.
    std::function<void()> CollectionEnded;
    std::function<bool()> QuerySaveChanges;
    std::function<bool()> ModalDialogOpen;
    std::function<QStringList()> SelectedPaths;
    std::function<QString()> FocusedPath;
    std::function<QString()> CurrentFolder;
    std::function<void()> ClearListItems;
    std::function<void(bool active)> SetListActive;
    // Browses the list to the folder without a flat rebuild being posted.
    std::function<void(const QString &folder)> BrowseTo;
    // Adds the item; the record (may be null) goes to the item.
    std::function<bool(const QString &path, bool isFolder, std::unique_ptr<TimageData> record)> AddFilesToList;
    std::function<int()> ListCount;
    std::function<void()> FlushList; // ends and restarts the list update so it repaints
    std::function<void()> ResetSort;
    std::function<void(bool visible)> SetFolderColumnVisible;
    std::function<void(const QString &folder)> LoadPicasaFolder;
    std::function<void()> ClearPicasaFiles;
    std::function<void(bool shown, const TScanPanelTexts &texts, const QString &folder)> ShowScanPanel;
    std::function<bool(const QString &path)> IsRemovable;
    std::function<void()> ClearStartupAutoPlayFolder;
    std::function<QDateTime()> Now; // the clock of the 4-second repaint

private:
    void ScanStarted();
    void ScanFinished();
    [[nodiscard]] bool Query() const { return !QuerySaveChanges || QuerySaveChanges(); }

    TFilters &FFilters;
    TBusyState &FBusy;
    QAction *FAction;
    QTimer *FInfoTimer;
    QTimer *FDiskTimer;
    QDateTime FFlushTime;
    std::unique_ptr<TMediaWatcher> FWatcher;
};
