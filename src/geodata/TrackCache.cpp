// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TrackCache.h"

#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "geodata/GpsTracks.h"
#include "platform/Memory.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

TGpsTrackCache *GpsTrackCache = nullptr;

namespace {

// A wide text is stored as its length in UTF-16 units and the units; lengths
// outside this range read back as empty (and nothing more is consumed).
constexpr uint32_t MaxWideTextLength = 65535;
// Smallest stored sizes, used to check counts against the bytes left.
constexpr int64_t MinPointRecordSize = 5 * 8 + 4;
constexpr int64_t MinTrackRecordSize = 4 + 8 + 8 + 4 + 4;
constexpr qint64 ReadBlockSize = 1 << 20;
constexpr size_t LargeBlockSize = 4 << 20;

// Reads little-endian values from a file through a block buffer. Every read
// checks that the bytes are there first; a short read sets the failure flag
// and yields zeros, so a caller tests Failed() once per record.
class TCacheReader {
public:
    explicit TCacheReader(QFile &file) : FFile(file), FFileLeft(file.size()) {}
    static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);

    [[nodiscard]] bool Failed() const { return FFailed; }
    [[nodiscard]] int64_t Remaining() const { return int64_t(FBuffer.size() - FPos) + FFileLeft; }

    int32_t Int32() { return Fixed<int32_t>(); }
    int64_t Int64() { return Fixed<int64_t>(); }
    double Double() { return Fixed<double>(); }

    QByteArray Bytes(qsizetype n)
    {
        if (!Need(n))
            return QByteArray(n > 0 && n <= 64 ? n : 0, '\0');
        QByteArray r(FBuffer.constData() + FPos, n);
        FPos += n;
        return r;
    }

    QString WideText()
    {
        const int32_t len = Int32();
        if (FFailed || len < 1 || uint32_t(len) > MaxWideTextLength)
            return QString();
        const qsizetype bytes = qsizetype(len) * 2;
        if (!Need(bytes))
            return QString();
        QString s(len, Qt::Uninitialized);
        const auto *src = reinterpret_cast<const uchar *>(FBuffer.constData() + FPos);
        for (int32_t i = 0; i < len; ++i)
            s[i] = QChar(char16_t(src[2 * i] | (src[2 * i + 1] << 8)));
        FPos += bytes;
        return s;
    }

    QByteArray AnsiText()
    {
        const int32_t len = Int32();
        if (FFailed || len <= 0)
            return QByteArray();
        if (int64_t(len) > Remaining()) {
            FFailed = true;
            return QByteArray();
        }
        return Bytes(len);
    }

    // The next N bytes in one piece, or null (and failed) when the file
    // does not hold them; Skip passes over them.
    const char *Peek(qsizetype n) { return Need(n) ? FBuffer.constData() + FPos : nullptr; }
    void Skip(qsizetype n) { FPos += n; }

private:
    template <typename T>
    T Fixed()
    {
        T v{};
        if (!Need(sizeof(T)))
            return v;
        unsigned char b[sizeof(T)];
        std::memcpy(b, FBuffer.constData() + FPos, sizeof(T));
        FPos += qsizetype(sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(b, b + sizeof(T));
        std::memcpy(&v, b, sizeof(T));
        return v;
    }

    // Makes n bytes available in the buffer; false (and failed) when the
    // file does not hold them.
    bool Need(qsizetype n)
    {
        if (FFailed)
            return false;
        if (n >= 0 && FBuffer.size() - FPos >= n)
            return true;
        if (n < 0 || int64_t(n) > Remaining()) {
            FFailed = true;
            return false;
        }
        FBuffer.remove(0, FPos);
        FPos = 0;
        const qint64 want = std::min<qint64>(FFileLeft, std::max<qint64>(ReadBlockSize, n - FBuffer.size()));
        const qsizetype old = FBuffer.size();
        FBuffer.resize(old + qsizetype(want));
        const qint64 got = FFile.read(FBuffer.data() + old, want);
        if (got != want) {
            FFailed = true;
            return false;
        }
        FFileLeft -= got;
        return true;
    }

    QFile &FFile;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    int64_t FFileLeft;
    bool FFailed = false;
};

// Collects little-endian values and writes them in blocks to a save file,
// which replaces the target only on Commit.
class TCacheWriter {
public:
    explicit TCacheWriter(const QString &path) : FFile(path) { FOk = FFile.open(); }

    void Int32(int32_t v) { Fixed(v); }
    void Int64(int64_t v) { Fixed(v); }
    void Double(double v) { Fixed(v); }
    void Bytes(const QByteArray &b)
    {
        FBuffer.append(b);
        FlushIfFull();
    }
    // Texts longer than the readable limit cannot be stored faithfully.
    void WideText(const QString &s)
    {
        if (uint32_t(s.size()) > MaxWideTextLength) {
            FOk = false;
            return;
        }
        Int32(int32_t(s.size()));
        for (QChar c : s) {
            const char16_t u = c.unicode();
            FBuffer.append(char(u & 0xFF));
            FBuffer.append(char(u >> 8));
        }
        FlushIfFull();
    }
    void AnsiText(const QByteArray &s)
    {
        Int32(int32_t(s.size()));
        Bytes(s);
    }

    bool Commit()
    {
        Flush();
        if (!FOk) {
            FFile.cancel();
            return false;
        }
        return FFile.commit();
    }

private:
    template <typename T>
    void Fixed(T v)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(b, b + sizeof(T));
        FBuffer.append(reinterpret_cast<const char *>(b), qsizetype(sizeof(T)));
        FlushIfFull();
    }
    void FlushIfFull()
    {
        if (FBuffer.size() >= ReadBlockSize)
            Flush();
    }
    void Flush()
    {
        if (FOk && !FBuffer.isEmpty() && !FFile.write(FBuffer))
            FOk = false;
        FBuffer.clear();
    }

    platform::SafeFileWriter FFile;
    QByteArray FBuffer;
    bool FOk = false;
};

// The index and the colour file are replaced whole at shutdown by what was
// read: one that could not be read whole is kept beside itself first.
void KeepUnreadFile(QFile &file, int32_t count, int32_t read, const TCacheReader &reader)
{
    if ((count == read && !reader.Failed() && reader.Remaining() == 0) || file.size() == 0)
        return;
    if (!file.seek(0))
        return;
    const QByteArray bytes = file.readAll();
    const platform::Result<QString> copy = platform::keepCopyBeside(file.fileName(), bytes);
    LogWriteLine(lcError, copy ? QStringLiteral("Track cache file %1 could not be read whole; it is kept as %2")
                                     .arg(file.fileName(), copy.value())
                               : QStringLiteral("Track cache file %1 could not be read whole and no copy could be kept: %2")
                                     .arg(file.fileName(), copy.error()));
}

// The same for a file that cannot be opened at all: it is moved aside whole.
void KeepUnopenedFile(const QFile &file)
{
    if (!file.exists())
        return;
    const platform::Result<QString> moved = platform::moveAside(file.fileName());
    LogWriteLine(lcError, moved ? QStringLiteral("Track cache file %1 cannot be read; it is kept as %2")
                                      .arg(file.fileName(), moved.value())
                                : QStringLiteral("Track cache file %1 cannot be read and could not be moved aside: %2")
                                      .arg(file.fileName(), moved.error()));
}

bool FileStamp(const QString &fileName, TDateTime &modified, int64_t &size)
{
    const QFileInfo info(QFileInfo(fileName).absoluteFilePath());
    if (!info.isFile() || !GetFileModifiedTime(info.filePath(), modified))
        return false;
    size = info.size();
    return true;
}

} // namespace

TGpsTrackCache::TGpsTrackCache(const QString &cacheFolder)
    : FCacheFolder(AddTrailingSlashW(cacheFolder)), FTracksFolder(FCacheFolder + QStringLiteral("tracks/"))
{
    QDir().mkpath(FTracksFolder);
    ReadIndex();
    ReadColors();
}

TGpsTrackCache::~TGpsTrackCache()
{
    Flush();
}

void TGpsTrackCache::Flush()
{
    (void)WriteIndex();
    (void)WriteColors();
}

void TGpsTrackCache::ReadIndex()
{
    QFile file(FCacheFolder + QStringLiteral("data"));
    if (!file.open(QIODevice::ReadOnly)) {
        KeepUnopenedFile(file);
        return;
    }
    TCacheReader r(file);
    FIndexVersion = r.Int32();
    const int32_t count = r.Int32();
    int64_t largest = 0;
    // No allocation from the stored count: entries are read while they last.
    for (int32_t i = 0; i < count && !r.Failed(); ++i) {
        IndexEntry e;
        e.Key = r.WideText();
        e.Item.Id = r.Int32();
        e.Item.SourceFileSize = r.Int64();
        e.Item.ModifiedTime = r.Double();
        e.Item.Reserved = r.Bytes(8);
        e.Item.FirstTime = r.Double();
        e.Item.LastTime = r.Double();
        if (FIndexVersion > 8)
            e.Item.GpsBabelKey = r.AnsiText();
        if (r.Failed())
            break;
        largest = std::max<int64_t>(largest, e.Item.Id);
        FIndex.push_back(std::move(e));
    }
    KeepUnreadFile(file, count, int32_t(FIndex.size()), r);
    FNextId = FIndex.empty() ? 1 : int(std::min<int64_t>(largest + 1, std::numeric_limits<int32_t>::max()));
}

void TGpsTrackCache::ReadColors()
{
    QFile file(FCacheFolder + QStringLiteral("colors"));
    if (!file.open(QIODevice::ReadOnly)) {
        KeepUnopenedFile(file);
        return;
    }
    TCacheReader r(file);
    FColorsVersion = r.Int32();
    const int32_t count = r.Int32();
    for (int32_t i = 0; i < count && !r.Failed(); ++i) {
        ColorEntry e;
        e.Key = r.WideText();
        e.Item.Color = uint32_t(r.Int32());
        e.Item.Time = r.Double();
        if (r.Failed())
            break;
        FColors.push_back(std::move(e));
    }
    KeepUnreadFile(file, count, int32_t(FColors.size()), r);
}

bool TGpsTrackCache::WriteIndex() const
{
    TCacheWriter w(FCacheFolder + QStringLiteral("data"));
    w.Int32(IndexFileVersion);
    w.Int32(int32_t(FIndex.size()));
    for (const IndexEntry &e : FIndex) {
        w.WideText(e.Key);
        w.Int32(e.Item.Id);
        w.Int64(e.Item.SourceFileSize);
        w.Double(e.Item.ModifiedTime);
        QByteArray reserved = e.Item.Reserved;
        reserved.resize(8, '\0');
        w.Bytes(reserved);
        w.Double(e.Item.FirstTime);
        w.Double(e.Item.LastTime);
        w.AnsiText(e.Item.GpsBabelKey);
    }
    return w.Commit();
}

bool TGpsTrackCache::WriteColors() const
{
    TCacheWriter w(FCacheFolder + QStringLiteral("colors"));
    w.Int32(ColorFileVersion);
    w.Int32(int32_t(FColors.size()));
    for (const ColorEntry &e : FColors) {
        w.WideText(e.Key);
        w.Int32(int32_t(e.Item.Color));
        w.Double(e.Item.Time);
    }
    return w.Commit();
}

TGpsTrackCache::IndexEntry *TGpsTrackCache::FindIndexEntry(const QString &fileName)
{
    for (IndexEntry &e : FIndex)
        if (e.Key.compare(fileName, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const TGpsTrackCacheItem *TGpsTrackCache::FindEntry(const QString &fileName) const
{
    const IndexEntry *e = const_cast<TGpsTrackCache *>(this)->FindIndexEntry(fileName);
    return e ? &e->Item : nullptr;
}

QString TGpsTrackCache::TrackFilePath(int id) const
{
    return FTracksFolder + QString::number(id);
}

bool TGpsTrackCache::LoadTrack(TGpsTrack &track)
{
    const TGpsTrackCacheItem *entry = FindEntry(track.FileName);
    TDateTime modified = 0;
    int64_t size = 0;
    if (!entry || !FileStamp(track.FileName, modified, size))
        return false;
    // The hit rule compares the calendar day only: an edit later on the same
    // day that keeps the size is not noticed.
    if (entry->SourceFileSize != size || std::floor(entry->ModifiedTime) != std::floor(modified)
        || entry->GpsBabelKey != track.GpsBabelKey)
        return false;

    QFile file(TrackFilePath(entry->Id));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    TCacheReader r(file);
    if (r.Int32() < TrackFileVersion)
        return false;
    const int32_t trackCount = r.Int32();
    if (r.Failed() || trackCount < 0 || int64_t(trackCount) * MinTrackRecordSize > r.Remaining())
        return false;

    // Extra tracks join the collection only when the whole file was read, so
    // a damaged file leaves nothing behind for the parser to duplicate.
    std::vector<std::unique_ptr<TGpsTrack>> extras;
    // Maps the points' block of the track being read (see below); stopped
    // before any block is freed.
    std::optional<platform::BlockPopulator> populator;
    auto fail = [&track, &populator]() {
        populator.reset();
        track.Clear(false);
        track.NameInFile.clear();
        track.DisplayName.clear();
        track.IsWaypointTrack = false;
        track.Timed = false;
        return false;
    };
    for (int32_t t = 0; t < trackCount; ++t) {
        TGpsTrack *target = &track;
        if (t > 0) {
            if (!extras.empty())
                extras.back()->MergeDuplicatePoints();
            auto extra = std::make_unique<TGpsTrack>(track.Owner, track.FileName);
            extra->IsFolderTrack = track.IsFolderTrack;
            extra->FormatCode = track.FormatCode;
            extra->GpsBabelKey = track.GpsBabelKey;
            target = extra.get();
            extras.push_back(std::move(extra));
        }
        target->SetNameFromFile(r.WideText());
        (void)r.Double(); // start and end time: derived from the points
        (void)r.Double();
        target->IsWaypointTrack = r.Int32() == 1;
        const int32_t pointCount = r.Int32();
        if (r.Failed() || pointCount < 0 || int64_t(pointCount) * MinPointRecordSize > r.Remaining())
            return fail();
        target->Points.reserve(size_t(pointCount));
        // A long track fills a large fresh block from end to end: its pages
        // are mapped on a helper thread while the points are decoded.
        populator.reset();
        if (const size_t bytes = size_t(pointCount) * sizeof(TGpsTrackItem); bytes >= LargeBlockSize) {
            platform::adviseHugePages(target->Points.data(), bytes);
            populator.emplace(target->Points.data(), bytes);
        }
        for (int32_t i = 0; i < pointCount; ++i) {
            // One fixed-size record: latitude, longitude, time, altitude,
            // speed, and the name's length (no name follows when it is 0).
            const char *record = r.Peek(MinPointRecordSize);
            if (!record)
                return fail();
            double v[5];
            for (int k = 0; k < 5; ++k)
                v[k] = std::bit_cast<double>(qFromLittleEndian<quint64>(record + 8 * k));
            const auto nameLength = qFromLittleEndian<qint32>(record + 40);
            const auto [latitude, longitude, time, altitude, speed] = v;
            TGpsTrackItem *p = target->AddPoint(time, latitude, longitude);
            if (p) {
                p->Altitude = altitude;
                p->Speed = speed;
            }
            if (nameLength == 0) {
                r.Skip(MinPointRecordSize);
                continue;
            }
            r.Skip(MinPointRecordSize - 4);
            QString name = r.WideText();
            if (r.Failed())
                return fail();
            if (p)
                p->Name = std::move(name);
        }
        target->Loaded = true;
    }
    populator.reset();
    if (!extras.empty())
        extras.back()->MergeDuplicatePoints();
    if (track.Owner)
        for (auto &extra : extras)
            track.Owner->AppendTrack(std::move(extra));
    // Without a collection the extra tracks have nowhere to go; dropping
    // them here fires no event because they have no owner to tell.
    return true;
}

void TGpsTrackCache::SaveTrack(TGpsTrack &track)
{
    TDateTime modified = 0;
    int64_t size = 0;
    if (!FileStamp(track.FileName, modified, size))
        return;
    IndexEntry *entry = FindIndexEntry(track.FileName);
    if (!entry) {
        IndexEntry e;
        e.Key = track.FileName;
        e.Item.Id = FNextId;
        if (FNextId < std::numeric_limits<int32_t>::max())
            ++FNextId;
        FIndex.push_back(std::move(e));
        entry = &FIndex.back();
    }
    entry->Item.ModifiedTime = modified;
    entry->Item.SourceFileSize = size;

    std::vector<TGpsTrack *> tracks;
    if (track.Owner) {
        track.Owner->GetFileTracks(track.FileName, tracks);
        if (std::find(tracks.begin(), tracks.end(), &track) == tracks.end())
            tracks.insert(tracks.begin(), &track);
    } else {
        tracks.push_back(&track);
    }

    TCacheWriter w(TrackFilePath(entry->Item.Id));
    w.Int32(TrackFileVersion);
    w.Int32(int32_t(tracks.size()));
    TDateTime first = MaxDateTime;
    TDateTime last = MinDateTime;
    for (const TGpsTrack *t : tracks) {
        w.WideText(t->NameInFile);
        w.Double(t->GetStartTime());
        w.Double(t->GetEndTime());
        w.Int32(t->IsWaypointTrack ? 1 : 0);
        w.Int32(t->GetPointCount());
        for (const TGpsTrackItem &point : t->Points) {
            const TGpsTrackItem *p = &point;
            w.Double(p->Latitude);
            w.Double(p->Longitude);
            w.Double(p->Time);
            w.Double(p->Altitude);
            w.Double(p->Speed);
            w.WideText(p->Name);
        }
        first = std::min(first, t->GetStartTime());
        last = std::max(last, t->GetEndTime());
    }
    entry->Item.FirstTime = first;
    entry->Item.LastTime = last;
    entry->Item.GpsBabelKey = track.GpsBabelKey;
    // The index already carries the new stamp: an old track file left in
    // place would be taken for the new contents, so a failed write removes it.
    if (!w.Commit())
        QFile::remove(TrackFilePath(entry->Item.Id));
}

uint32_t TGpsTrackCache::GetCachedColor(const QString &key) const
{
    for (const ColorEntry &e : FColors)
        if (e.Key.compare(key, Qt::CaseInsensitive) == 0)
            return e.Item.Color;
    return TrackColorDefault;
}

void TGpsTrackCache::SetCachedColor(const QString &key, uint32_t color)
{
    for (auto it = FColors.begin(); it != FColors.end(); ++it) {
        if (it->Key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (color == TrackColorDefault) {
            FColors.erase(it);
        } else {
            it->Item.Color = color;
            it->Item.Time = platform::Now();
        }
        return;
    }
    if (color != TrackColorDefault)
        FColors.push_back({key, {color, platform::Now()}});
}
