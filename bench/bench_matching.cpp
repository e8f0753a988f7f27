// SPDX-License-Identifier: GPL-3.0-or-later
// Matching 10,000 photos against a track of 1,000,000 points, side by side
// with `exiftool -geotag` tagging photos against the same track (as GPX).
//
// ExifTool is run on two batches of photos (written with -o to a scratch
// folder) so that its fixed cost (reading the track) and its cost per photo
// can be told apart; its row reports the estimate for 10,000 photos,
// fixed + 10,000 x per photo, as its time. The goal: our row takes at most
// 1% of ExifTool's.
#include "geodata/GpsTracks.h"
#include "geodata/TrackMatching.h"
#include "platform/DateTime.h"
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int TrackPoints = 1000000;
constexpr int Photos = 10000;
const TDateTime Start = platform::EncodeDateTime(2009, 7, 1, 0, 0, 0, 0);
constexpr double Second = 1.0 / 86400;

std::unique_ptr<TGpsTracks> MakeTracks()
{
    auto tracks = std::make_unique<TGpsTracks>();
    TGpsTrack *t = tracks->AppendTrack(std::make_unique<TGpsTrack>(tracks.get(), QStringLiteral("track.gpx")));
    t->Points.reserve(TrackPoints);
    for (int i = 0; i < TrackPoints; ++i)
        if (TGpsTrackItem *p = t->AddPoint(Start + i * Second, 48 + i * 1e-6, 11 + i * 1e-6))
            p->Altitude = 500 + i % 100;
    return tracks;
}

void BM_MatchTenThousandPhotos(benchmark::State &state)
{
    const std::unique_ptr<TGpsTracks> tracks = MakeTracks();
    int accepted = 0;
    for (auto _ : state) {
        // The index is part of the work: a run builds it once per track.
        TGpsMatchIndexes indexes;
        accepted = 0;
        for (int i = 0; i < Photos; ++i) {
            TTrackMatchRequest r;
            r.PhotoTime = Start + (i * 97.3) * Second;
            r.ImageOffset = 0;
            r.MaxDiff = 60 * Second;
            r.Interpolate = true;
            bool useTrackZone = false;
            TTrackMatch m;
            if (FindPositionForTime(*tracks, r, useTrackZone, m, &indexes) >= 0)
                ++accepted;
            benchmark::DoNotOptimize(m.Latitude);
        }
    }
    if (accepted != Photos)
        state.SkipWithError("not every photo matched");
    state.counters["photos"] = Photos;
}
BENCHMARK(BM_MatchTenThousandPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same track as GPX, one point a second.
void WriteGpx(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n<trk><trkseg>\n");
    char line[200];
    for (int i = 0; i < TrackPoints; ++i) {
        const int day = 1 + i / 86400;
        const int s = i % 86400;
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d</ele><time>2009-07-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                      48 + i * 1e-6, 11 + i * 1e-6, 500 + i % 100, day, s / 3600, s / 60 % 60, s % 60);
        f.write(line);
    }
    f.write("</trkseg></trk></gpx>\n");
}

// Seconds for one exiftool run tagging Count copies of the photo.
double RunExifTool(const QString &folder, const QString &gpx, const QString &photo, int count)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/in"));
    QDir().mkpath(folder + QStringLiteral("/out"));
    QList<QByteArray> args{"-q", "-geotag", QFile::encodeName(gpx), "-geotime<${DateTimeOriginal}+00:00", "-o",
                           QFile::encodeName(folder + QStringLiteral("/out/"))};
    for (int i = 0; i < count; ++i) {
        const QString copy = folder + QStringLiteral("/in/p%1.jpg").arg(i);
        QFile::copy(photo, copy);
        args.append(QFile::encodeName(copy));
    }
    QElapsedTimer timer;
    timer.start();
    const platform::ProcessResult r = platform::runProcess("exiftool", args);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!r.started || r.exitCode != 0 || QDir(folder + QStringLiteral("/out")).entryList(QDir::Files).size() != count)
        return -1;
    return seconds;
}

void BM_ExifToolGeotagTenThousandPhotosEstimated(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString gpx = dir.filePath(QStringLiteral("track.gpx"));
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    WriteGpx(gpx);
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.save(photo, "JPEG");
    // Every photo at 1 July, 10:00 UTC plus a day: within the track.
    if (platform::runProcess("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2009:07:02 10:00:00",
                                          QFile::encodeName(photo)})
            .exitCode != 0) {
        state.SkipWithError("exiftool could not prepare the photo");
        return;
    }
    const int small = int(state.range(0));
    const int large = int(state.range(1));
    for (auto _ : state) {
        const double a = RunExifTool(dir.filePath(QStringLiteral("a")), gpx, photo, small);
        const double b = RunExifTool(dir.filePath(QStringLiteral("b")), gpx, photo, large);
        if (a < 0 || b < 0) {
            state.SkipWithError("exiftool failed");
            return;
        }
        const double perPhoto = (b - a) / (large - small);
        const double fixed = a - small * perPhoto;
        const double estimate = fixed + Photos * perPhoto;
        state.SetIterationTime(estimate);
        state.counters["fixed_s"] = fixed;
        state.counters["per_photo_ms"] = perPhoto * 1000;
        state.counters["measured_small_s"] = a;
        state.counters["measured_large_s"] = b;
    }
}
BENCHMARK(BM_ExifToolGeotagTenThousandPhotosEstimated)
    ->Args({20, 220})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
