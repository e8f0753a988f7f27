// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file side of the KML/KMZ export: the thumbnail cache "lodestamp.dat"
// that lets a repeated export reuse the thumbnails of unchanged images, the
// random thumbnail names, and the archive that a KMZ export updates in place.

#include "imagedata/ImageRoutines.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

struct zip;

// The name of the cache file in an archive or an export folder.
inline constexpr char ExportThumbnailCacheName[] = "lodestamp.dat";

// A failure that ends an export run (an archive that cannot be opened or
// written, a working folder that cannot be made).
class EExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit EExportError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// One cache entry: the image file as it was when its thumbnail was made.
// Names are 8-bit texts in the file-system encoding.
struct TExportGoogleEarthThumbnailInfo {
    static constexpr uint8_t EntryVersion = 4;

    QByteArray ImageName;     // without folder; the key, compared ignoring case
    QByteArray ThumbnailName; // without folder
    int64_t FileSize = -1;
    TDateTime FileDate = 0;
    int32_t ThumbnailSize = 0;
    int32_t ThumbnailQuality = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t MarkerSize = 0;
};

// The size (-1 when it cannot be read) and modification time (0 then) of a file.
void GetExportFileStamp(const QString &path, int64_t &size, TDateTime &date);

// The owning list that "lodestamp.dat" holds.
class TExportGoogleEarthThumbnailInfoList {
public:
    static constexpr uint8_t ListVersion = 1;

    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] const TExportGoogleEarthThumbnailInfo &GetItem(int index) const { return *FItems[size_t(index)]; }
    void Clear()
    {
        FIndex.clear();
        FItems.clear();
    }

    // The entry of the image's file name (ignoring case), else a new entry
    // with the file's current size and date and the given parameters.
    TExportGoogleEarthThumbnailInfo *FindOrAdd(const QString &imagePath, int thumbnailSize, int thumbnailQuality,
                                                int markerSize, const QByteArray &thumbnailName);
    [[nodiscard]] TExportGoogleEarthThumbnailInfo *Find(const QByteArray &imageName) const;
    TExportGoogleEarthThumbnailInfo *Add(const TExportGoogleEarthThumbnailInfo &info);

    // Replaces the list by the entries in the bytes. Entry versions 1 to 4
    // are read; every length and count is checked against the bytes left, and
    // bytes that do not hold a whole list (cut short, an unknown entry
    // version, a length beyond the end) leave the list empty and answer false.
    bool LoadFromBytes(const QByteArray &bytes);
    [[nodiscard]] QByteArray SaveToBytes() const;

private:
    std::vector<std::unique_ptr<TExportGoogleEarthThumbnailInfo>> FItems;
    // Lower-case image name -> entry.
    QHash<QString, TExportGoogleEarthThumbnailInfo *> FIndex;
};

// 12 characters, each drawn from 0..32: the digits 0-9, then the letters b to x.
[[nodiscard]] QByteArray MakeRandomName(QRandomGenerator &random);

// Random thumbnail names for one run: the generator is seeded once, and a
// name already in use (reserved, or handed out before) is never given again.
class TExportRandomNames {
public:
    // Seeded with a number from the system's random source, or with the seed
    // given (the same seed gives the same names).
    TExportRandomNames();
    explicit TExportRandomNames(quint32 seed);
    void Reserve(const QByteArray &name);
    [[nodiscard]] QByteArray Next();

private:
    QRandomGenerator FRandom;
    QSet<QByteArray> FInUse;
};

// Whether a name read from a cache is a plain file name that may stand in an
// archive entry and a document: not empty, no folder part, no control
// characters or quotes.
[[nodiscard]] bool IsPlainExportFileName(const QByteArray &name);

// The resized copies of one image (thumbnail, icon) that a worker makes.
struct TExportThumbnailJob {
    QString Path;
    std::vector<TResizedJpeg> Pictures;
    // Set by the worker: what went wrong in making them, rethrown where the
    // job is taken back; or that the export was cancelled before it began.
    std::exception_ptr Fault;
    bool Skipped = false;
    // Made or skipped; read and written under the workers' lock only.
    bool Done = false;
};

// Worker threads of one export that make thumbnails, the costly step of an
// export (decoding, scaling and encoding): jobs begin in the order they are
// queued, and each is waited for on its own. Threads are started as jobs
// come, up to the count given. Once cancelled() answers true no job begins
// any more (those left are marked skipped); freeing the workers drops the
// jobs not begun and waits for those being made, so no thread outlives them.
class TExportThumbnailWorkers {
public:
    // beforeRead (may be empty) is called on the worker before it reads an
    // image, with the image's path.
    TExportThumbnailWorkers(int threadCount, std::function<bool()> cancelled,
                            std::function<void(const QString &)> beforeRead = {});
    ~TExportThumbnailWorkers();
    TExportThumbnailWorkers(const TExportThumbnailWorkers &) = delete;
    TExportThumbnailWorkers &operator=(const TExportThumbnailWorkers &) = delete;

    void Queue(const std::shared_ptr<TExportThumbnailJob> &job);
    // Returns once the job is made or skipped; what the worker wrote into it
    // may be read then.
    void Wait(const TExportThumbnailJob &job);

    // One worker per processor.
    [[nodiscard]] static int DefaultThreadCount();

private:
    void Work();

    const int FThreadCount;
    const std::function<bool()> FCancelled;
    const std::function<void(const QString &)> FBeforeRead;
    std::mutex FMutex;
    std::condition_variable FQueued, FDone;
    std::deque<std::shared_ptr<TExportThumbnailJob>> FJobs;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// A KMZ archive updated in place: libzip keeps every change in memory and
// writes the whole archive to a temporary file beside the target at Commit,
// renamed over it only when complete. Without Commit (a cancel, an error) the
// target stays exactly as it was. Entry names are looked up without regard to
// letter case, and "\" (as older archives wrote them) counts as "/".
class TExportKmzArchive {
public:
    // Opens the file, or starts a new archive when there is none; raises
    // EExportError when the file is there but is no zip archive.
    explicit TExportKmzArchive(const QString &fileName);
    ~TExportKmzArchive();
    TExportKmzArchive(const TExportKmzArchive &) = delete;
    TExportKmzArchive &operator=(const TExportKmzArchive &) = delete;

    [[nodiscard]] bool HasEntry(const QByteArray &name) const;
    // The entry's bytes; empty when there is none or it is larger than limit.
    [[nodiscard]] QByteArray ReadEntry(const QByteArray &name, qint64 limit) const;
    // Adds the file (read at Commit) under the name, replacing an entry of the
    // same name in any spelling; stored without compression when asked.
    void AddFile(const QByteArray &name, const QString &path, bool store);
    // Gives an entry the name as spelled here ("images/x.jpg" for "images\x.jpg").
    void NormalizeEntryName(const QByteArray &name);
    // Deletes every entry whose name is not in keep (names in their normal
    // lower-case form, see NormalEntryName).
    void DeleteEntriesNotIn(const QSet<QByteArray> &keep);
    // Writes the archive; raises EExportError when it cannot be written.
    void Commit();
    // The names of the entries as they stand now, for tests and logs.
    [[nodiscard]] QList<QByteArray> EntryNames() const;

    // "/" for "\" and lower case: the form names are compared in.
    [[nodiscard]] static QByteArray NormalEntryName(const QByteArray &name);

private:
    [[nodiscard]] QString ErrorText() const;

    zip *FArchive = nullptr;
    QString FFileName;
    // Normal name -> entry index, for the entries not deleted.
    QHash<QByteArray, quint64> FEntries;
};
