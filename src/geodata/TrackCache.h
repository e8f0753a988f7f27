// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TGpsTrack;

// One index entry: which track file holds the parsed tracks of a source file,
// and the source's size and last-write time when it was stored.
struct TGpsTrackCacheItem {
    int Id = 0;
    QByteArray Reserved = QByteArray(8, '\0');
    TDateTime ModifiedTime = 0; // local time
    int64_t SourceFileSize = 0;
    TDateTime FirstTime = 0;
    TDateTime LastTime = 0;
    QByteArray GpsBabelKey;
};

struct TGpsTrackCacheColorItem {
    uint32_t Color = 0;
    TDateTime Time = 0;
};

// The cache of parsed track files and of the colours users gave tracks, in
// one folder: the index "data", the colours "colors" and one binary file per
// source file under "tracks". The index and the colours live in memory and
// are written when the cache is destroyed; track files are written at once.
// Every failure is swallowed: a failed read is a miss, a failed write loses
// that entry's contents. Damaged or hostile files never cause allocations
// larger than the file itself.
class TGpsTrackCache {
public:
    static constexpr int IndexFileVersion = 9;
    static constexpr int ColorFileVersion = 1;
    static constexpr int TrackFileVersion = 9;

    explicit TGpsTrackCache(const QString &cacheFolder);
    ~TGpsTrackCache();
    TGpsTrackCache(const TGpsTrackCache &) = delete;
    TGpsTrackCache &operator=(const TGpsTrackCache &) = delete;

    // True when Track's file was restored: its first track into Track, the
    // others appended to Track's collection.
    bool LoadTrack(TGpsTrack &track);
    // Stores the tracks of Track's file (Track first when it is not yet in
    // its collection).
    void SaveTrack(TGpsTrack &track);
    [[nodiscard]] uint32_t GetCachedColor(const QString &key) const;
    void SetCachedColor(const QString &key, uint32_t color);

    // Writes the index and the colour file now (also done on destruction).
    void Flush();

    [[nodiscard]] const QString &GetCacheFolder() const { return FCacheFolder; }
    [[nodiscard]] const QString &GetTracksFolder() const { return FTracksFolder; }
    [[nodiscard]] int GetIndexVersion() const { return FIndexVersion; }
    [[nodiscard]] int GetNextId() const { return FNextId; }
    // The index entry of a track file (names compared ignoring case); null
    // when the file is not cached.
    [[nodiscard]] const TGpsTrackCacheItem *FindEntry(const QString &fileName) const;

private:
    struct IndexEntry {
        QString Key;
        TGpsTrackCacheItem Item;
    };
    struct ColorEntry {
        QString Key;
        TGpsTrackCacheColorItem Item;
    };

    void ReadIndex();
    void ReadColors();
    [[nodiscard]] bool WriteIndex() const;
    [[nodiscard]] bool WriteColors() const;
    [[nodiscard]] IndexEntry *FindIndexEntry(const QString &fileName);
    [[nodiscard]] QString TrackFilePath(int id) const;

    QString FCacheFolder;
    QString FTracksFolder;
    std::vector<IndexEntry> FIndex;
    std::vector<ColorEntry> FColors;
    int FIndexVersion = 0;
    int FColorsVersion = 0;
    int FNextId = 1;
};

// The one cache of the run; null until the main window creates it.
extern TGpsTrackCache *GpsTrackCache;
