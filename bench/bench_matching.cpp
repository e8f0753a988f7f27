// SPDX-License-Identifier: GPL-3.0-or-later
// Matching 10,000 photos against a track of 1,000,000 points (building the
// track's index included), side by side with `exiftool -geotag` tagging
// photos against the same track (as GPX).
//
// ExifTool is run on two batches of photos (written with -o to a scratch
// folder) so that its fixed cost (reading the track) and its cost per photo
// can be told apart. Two ExifTool rows:
// - the lookup part, the same work as ours: the time per photo a geotag run
//   spends more than a run writing the same GPS tags as given, x 10,000;
// - the whole run, labelled as such: fixed + 10,000 x per photo, which also
//   holds loading the track and reading and writing every photo.
// The goal: our row takes at most 1% of ExifTool's whole run.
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

#include <algorithm>
#include <cstdio>

namespace {

constexpr int TrackPoints = 1000000;
constexpr int Photos = 10000;
const TDateTime Start = platform::EncodeDate(2009, 7, 1);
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

// Seconds for one exiftool run writing Count copies of the photo with the
// given tag arguments; -1 when it failed.
double RunExifTool(const QString &folder, const QList<QByteArray> &tagArguments, const QString &photo, int count)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/in"));
    QDir().mkpath(folder + QStringLiteral("/out"));
    QList<QByteArray> args{"-q"};
    args << tagArguments << "-o" << QFile::encodeName(folder + QStringLiteral("/out/"));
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

struct TExifToolCost {
    double Fixed = 0;    // seconds of a run without photos
    double PerPhoto = 0; // seconds each photo adds
    double Small = 0, Large = 0;
};

// Two batches of photos tell the fixed cost of a run from the cost per photo.
bool MeasureExifTool(const QString &folder, const QList<QByteArray> &tagArguments, const QString &photo, int small,
                     int large, TExifToolCost &cost)
{
    cost.Small = RunExifTool(folder + QStringLiteral("/a"), tagArguments, photo, small);
    cost.Large = RunExifTool(folder + QStringLiteral("/b"), tagArguments, photo, large);
    if (cost.Small < 0 || cost.Large < 0)
        return false;
    cost.PerPhoto = (cost.Large - cost.Small) / (large - small);
    cost.Fixed = cost.Small - small * cost.PerPhoto;
    return true;
}

// The track as GPX and a photo taken on 2 July 2009, 10:00 UTC: within it.
bool PrepareExifToolFiles(const QTemporaryDir &dir, QString &gpx, QString &photo)
{
    gpx = dir.filePath(QStringLiteral("track.gpx"));
    photo = dir.filePath(QStringLiteral("photo.jpg"));
    WriteGpx(gpx);
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.save(photo, "JPEG");
    return platform::runProcess("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2009:07:02 10:00:00",
                                             QFile::encodeName(photo)})
               .exitCode == 0;
}

QList<QByteArray> GeotagArguments(const QString &gpx)
{
    return {"-geotag", QFile::encodeName(gpx), "-geotime<${DateTimeOriginal}+00:00"};
}

// The GPS tags a geotag run writes, given as values: the same reading and
// writing of every photo without loading a track or looking anything up.
const QList<QByteArray> GivenGpsArguments{
    "-GPSLatitude=48.0864",       "-GPSLatitudeRef=N", "-GPSLongitude=11.0864", "-GPSLongitudeRef=E",
    "-GPSAltitude=500",           "-GPSAltitudeRef=0", "-GPSDateStamp=2009:07:02",
    "-GPSTimeStamp=10:00:00",     "-GPSVersionID=2.3.0.0"};

// ExifTool's geotag run for 10,000 photos, estimated from two batches.
// - WholeRun: fixed + 10,000 x per photo, i.e. loading the track, reading,
//   tagging and writing every photo. Not the same work as our row, which only
//   matches.
// - LookupPart: what each photo costs more when its position is looked up in
//   the track than when the same GPS tags are written as given, x 10,000.
//   Loading the track (its parse and sort) is left out, as it cannot be told
//   from the parse; our row does build its index, so this comparison leans
//   against us.
void BM_ExifToolGeotagTenThousandPhotosEstimated(benchmark::State &state, bool lookupPart)
{
    QTemporaryDir dir;
    QString gpx, photo;
    if (!PrepareExifToolFiles(dir, gpx, photo)) {
        state.SkipWithError("exiftool could not prepare the photo");
        return;
    }
    const int small = int(state.range(0)), large = int(state.range(1));
    for (auto _ : state) {
        TExifToolCost geotag, given;
        if (!MeasureExifTool(dir.filePath(QStringLiteral("geotag")), GeotagArguments(gpx), photo, small, large, geotag)
            || (lookupPart
                && !MeasureExifTool(dir.filePath(QStringLiteral("given")), GivenGpsArguments, photo, small, large,
                                    given))) {
            state.SkipWithError("exiftool failed");
            return;
        }
        if (lookupPart) {
            const double lookup = geotag.PerPhoto - given.PerPhoto;
            state.SetIterationTime(std::max(lookup, 0.0) * Photos);
            state.counters["lookup_per_photo_ms"] = lookup * 1000;
            state.counters["track_load_s"] = geotag.Fixed - given.Fixed;
        } else {
            state.SetIterationTime(geotag.Fixed + Photos * geotag.PerPhoto);
            state.counters["fixed_s"] = geotag.Fixed;
            state.counters["per_photo_ms"] = geotag.PerPhoto * 1000;
            state.counters["measured_small_s"] = geotag.Small;
            state.counters["measured_large_s"] = geotag.Large;
        }
    }
}
BENCHMARK_CAPTURE(BM_ExifToolGeotagTenThousandPhotosEstimated, LookupPart, true)
    ->Args({20, 220})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExifToolGeotagTenThousandPhotosEstimated, WholeRun, false)
    ->Args({20, 220})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
