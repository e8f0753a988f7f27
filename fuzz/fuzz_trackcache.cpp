// SPDX-License-Identifier: GPL-3.0-or-later
// The track cache's readers on arbitrary bytes: each input serves as a
// track file of a valid index entry, as the index file and as the colour file.
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// In memory where the system offers it: the cache syncs every file it saves.
QString TempTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    return (QDir(shm).exists() ? shm : QDir::tempPath()) + QStringLiteral("/fuzz_trackcache-XXXXXX");
}

struct Setup {
    Setup() : Dir(TempTemplate())
    {
        Source = Dir.filePath(QStringLiteral("source.gpx"));
        Write(Source, "<gpx/>");
        Cache = Dir.filePath(QStringLiteral("cache"));
        {
            TGpsTrackCache cache(Cache);
            TGpsTrack track(nullptr, Source);
            track.AddPoint(40000, 48, 11);
            cache.SaveTrack(track); // entry 1; the index is written on destruction
        }
        QFile index(Cache + QStringLiteral("/data"));
        if (index.open(QIODevice::ReadOnly))
            Index = index.readAll();
    }
    QTemporaryDir Dir;
    QString Source;
    QString Cache;
    QByteArray Index;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // As a track file behind a valid index.
    Write(setup.Cache + QStringLiteral("/data"), setup.Index);
    Write(setup.Cache + QStringLiteral("/colors"), QByteArray());
    Write(setup.Cache + QStringLiteral("/tracks/1"), bytes);
    {
        TGpsTrackCache cache(setup.Cache);
        TGpsTracks tracks;
        TGpsTrack *track = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, setup.Source));
        (void)cache.LoadTrack(*track);
    }
    // As the index and the colour file.
    Write(setup.Cache + QStringLiteral("/data"), bytes);
    Write(setup.Cache + QStringLiteral("/colors"), bytes);
    {
        TGpsTrackCache cache(setup.Cache);
        (void)cache.GetCachedColor(QStringLiteral("x"));
    }
    return 0;
}
