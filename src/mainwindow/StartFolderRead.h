// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder the program is started with is listed and its records read on
// threads of their own while the window is built. When the file list then
// lists that folder it takes each item whose record was read from the file
// as the listing finds it; every other file is read as usual, by the
// program's refresh thread. Listing any other folder first drops the read
// ahead: its threads are joined and its items freed.

#include "imagedata/FileStamp.h"
#include "imagedata/ImageData.h"
#include "views/MyExplorerItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

// The items of the start folder read ahead of its listing, by file name.
// UI thread only, once handed over.
class TStartFolderItems {
public:
    struct TItem {
        std::unique_ptr<TMyExplorerItem> Item;
        // The sidecar found before the record was read, and its stamp.
        QString Sidecar;
        TFileStamp SidecarStamp;
        // The file as LookAtAll found it: its size and modification time
        // (UTC milliseconds), when it was there.
        bool Looked = false;
        qint64 LookedSize = 0;
        qint64 LookedModified = 0;
    };
    // Whether a file is there, with its size and modification time (UTC
    // milliseconds); called on several threads at once.
    using TLook = std::function<bool(const QString &name, qint64 &size, qint64 &modified)>;
    TStartFolderItems() = default;
    TStartFolderItems(std::unordered_map<QString, TItem> items, bool entriesMayHaveChanged)
        : FItems(std::move(items)), FEntriesMayHaveChanged(entriesMayHaveChanged)
    {
    }
    TStartFolderItems(TStartFolderItems &&) = default;
    TStartFolderItems &operator=(TStartFolderItems &&) = default;

    // The item of the file listed with this size and modification time (UTC
    // milliseconds): with its record when that was read from the file as it
    // is now and holds what a read now would give, else without one (made on
    // first use and read by the refresh thread); null for a file not read
    // ahead.
    [[nodiscard]] std::unique_ptr<TMyExplorerItem> Take(const QString &name, qint64 size, qint64 modified);
    // Looks at every file held, side by side on up to `threads` threads
    // (a thread for every 128 files at the most).
    void LookAtAll(int threads, const TLook &look);
    // What LookAtAll found of the file; false when it did not find it there.
    [[nodiscard]] bool Looked(const QString &name, qint64 &size, qint64 &modified) const;
    [[nodiscard]] bool IsEmpty() const { return FItems.empty(); }
    [[nodiscard]] bool Holds(const QString &name) const { return FItems.count(name) != 0; }
    [[nodiscard]] int Count() const { return int(FItems.size()); }

private:
    [[nodiscard]] bool IsValid(const TItem &ahead, TimageData &record, qint64 size, qint64 modified) const;
    std::unordered_map<QString, TItem> FItems;
    // The folder's entries changed (or may have) since they were listed: a
    // sidecar may have come beside an image read without one.
    bool FEntriesMayHaveChanged = false;
};

class TStartFolderRead {
public:
    // Starts listing the folder and reading the records of the files the
    // list admits by default, on `workers` threads (at least one), with the
    // given read (the program's: ReadImageDataFile). A folder that keeps
    // Picasa faces is not read ahead: the faces come with the listing. The
    // file list takes from it (TakeStartFolderItems) unless another read
    // ahead was there first.
    TStartFolderRead(const QString &folder, int workers, TImageDataReadFunction read);
    // Stops the reads (those in progress finish), joins the threads and
    // frees every item not handed over.
    ~TStartFolderRead();
    TStartFolderRead(const TStartFolderRead &) = delete;
    TStartFolderRead &operator=(const TStartFolderRead &) = delete;

    // The folder as the file list names it (clean, ending in "/").
    [[nodiscard]] const QString &Folder() const { return FFolder; }
    // Stops the reads and hands over the items, those of files not read yet
    // without a record (the refresh thread reads them). Once: later calls
    // answer nothing.
    [[nodiscard]] TStartFolderItems TakeItems();
    // Stops the reads and frees the items.
    void Drop();

private:
    struct TShared;
    void List();
    void ReadItems();
    void StopAndJoin();

    QString FFolder;
    TImageDataReadFunction FRead;
    int FWorkers = 1;
    std::unique_ptr<TShared> F;
    std::thread FLister;
};

// The read ahead the file list takes its items from: the first one made and
// not yet taken or dropped. For the folder read ahead
// the items read; any other folder drops the read ahead and answers nothing.
// UI thread.
[[nodiscard]] TStartFolderItems TakeStartFolderItems(const QString &folder);

// The program's start (ProgramMain, once the log is there and before the
// window is built, and the folder-read benchmark): the folder the command
// line's words (after the program's name) open, read ahead with the
// program's reader on one thread per core. Null when the words name no
// folder.
[[nodiscard]] std::unique_ptr<TStartFolderRead> StartFolderReadAhead(const QStringList &arguments);
