// SPDX-License-Identifier: GPL-3.0-or-later
// Track loading, side by side on one generated 1,000,000-point GPX file:
// our GPX parse, GPSBabel reading the same file (parse only: every kind of
// data dropped by its "nuketypes" filter before its GPX writer, which then
// writes a bare header to /dev/null; no CSV or other conversion is timed),
// GPSBabel's start alone (the same command on a GPX file without points, so
// its parse can be told from starting the program), a track-cache hit, and the peak memory
// of a fresh process that loads the file (both ways). Then a folder of 1,000
// small GPX files of 100 points, loaded one by one, against one GPSBabel run
// that reads them all.
//
//   bench_tracks                      the comparison and a summary of ratios
//   bench_tracks --peak parse|cache F peak resident memory of one load, in kB
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int PointCount = 1000000;

QTemporaryDir &WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString CacheFolderFor(const QString &folder)
{
    return folder + QStringLiteral("/track_cache");
}

// The file is made once per run: a walk with one point per second, an
// elevation and a time on each point, as recording devices write it.
const QString &GpxFile()
{
    static const QString path = [] {
        const QString p = WorkDir().filePath(QStringLiteral("big.gpx"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray chunk;
        chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                 "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Big</name><trkseg>\n";
        char line[200];
        for (int i = 0; i < PointCount; ++i) {
            const int s = i % 60, m = (i / 60) % 60, h = (i / 3600) % 24, d = 1 + i / 86400;
            std::snprintf(line, sizeof line,
                          "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                          "<time>2009-07-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                          47.0 + i * 1e-6, 11.0 + (i % 1000) * 1e-5, 500.0 + (i % 300) * 0.5, d, h, m, s);
            chunk += line;
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        chunk += "</trkseg></trk>\n</gpx>\n";
        f.write(chunk);
        return p;
    }();
    return path;
}

constexpr int SmallFileCount = 1000;
constexpr int SmallFilePoints = 100;

// The folder of small files, made once per run.
const QStringList &SmallGpxFiles()
{
    static const QStringList files = [] {
        QStringList list;
        QDir(WorkDir().path()).mkdir(QStringLiteral("small"));
        char line[200];
        for (int f = 0; f < SmallFileCount; ++f) {
            const QString p = WorkDir().filePath(QStringLiteral("small/walk%1.gpx").arg(f, 4, 10, QLatin1Char('0')));
            QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Walk</name><trkseg>\n";
            for (int i = 0; i < SmallFilePoints; ++i) {
                std::snprintf(line, sizeof line,
                              "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                              "<time>2009-07-%02dT10:%02d:%02dZ</time></trkpt>\n",
                              47.0 + f * 1e-3 + i * 1e-6, 11.0 + i * 1e-5, 500.0 + i * 0.5, 1 + f % 28, i / 60, i % 60);
                bytes += line;
            }
            bytes += "</trkseg></trk>\n</gpx>\n";
            QFile file(p);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::abort();
            list << p;
        }
        return list;
    }();
    return files;
}

// GPSBabel reading the given files and writing nothing of them: its parse.
double GpsBabelParse(benchmark::State &state, const QStringList &files)
{
    const QString babel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (babel.isEmpty()) {
        state.SkipWithError("gpsbabel not installed");
        return 0;
    }
    QStringList arguments = {QStringLiteral("-i"), QStringLiteral("gpx")};
    for (const QString &file : files)
        arguments << QStringLiteral("-f") << file;
    arguments << QStringLiteral("-x") << QStringLiteral("nuketypes,waypoints,routes,tracks") << QStringLiteral("-o")
              << QStringLiteral("gpx") << QStringLiteral("-F") << QStringLiteral("/dev/null");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(babel, arguments);
        p.waitForFinished(-1);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (p.exitCode() != 0)
            state.SkipWithError("gpsbabel failed");
    }
    return total;
}

// Loads the file into a fresh collection; Seconds gets the time of the load
// alone, without freeing the points afterwards.
int LoadOnce(const QString &file, double *seconds = nullptr)
{
    TGpsTracks tracks;
    TGpsTrack *t = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, file));
    const auto start = std::chrono::steady_clock::now();
    t->LoadFromGpxFile(file);
    if (seconds)
        *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t->GetPointCount();
}

std::map<std::string, double> GSecondsPerLoad;

void Record(benchmark::State &state, const char *name, double seconds)
{
    GSecondsPerLoad[name] = seconds / double(state.iterations());
}

// The timed loop of a load benchmark: each iteration's time is that of the
// load alone; the result is the sum.
double TimeLoads(benchmark::State &state, const QString &file)
{
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        const int n = LoadOnce(file, &seconds);
        state.SetIterationTime(seconds);
        total += seconds;
        if (n != PointCount)
            state.SkipWithError("wrong point count");
    }
    return total;
}

void BM_ParseGpx(benchmark::State &state)
{
    const QString file = GpxFile();
    GpsTrackCache = nullptr;
    Record(state, "parse", TimeLoads(state, file));
}
BENCHMARK(BM_ParseGpx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_GpsBabel(benchmark::State &state)
{
    Record(state, "gpsbabel", GpsBabelParse(state, {GpxFile()}));
}
BENCHMARK(BM_GpsBabel)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A GPX file without points: GPSBabel's cost of starting and finishing.
void BM_GpsBabelStart(benchmark::State &state)
{
    const QString empty = WorkDir().filePath(QStringLiteral("empty.gpx"));
    QFile f(empty);
    if (!f.open(QIODevice::WriteOnly)
        || f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                   "xmlns=\"http://www.topografix.com/GPX/1/1\"></gpx>\n")
               < 0)
        std::abort();
    f.close();
    Record(state, "gpsbabel_start", GpsBabelParse(state, {empty}));
}
BENCHMARK(BM_GpsBabelStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ParseSmallGpxFiles(benchmark::State &state)
{
    const QStringList &files = SmallGpxFiles();
    GpsTrackCache = nullptr;
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        int points = 0;
        for (const QString &file : files) {
            TGpsTracks tracks;
            TGpsTrack *t = tracks.AppendTrack(std::make_unique<TGpsTrack>(&tracks, file));
            const auto start = std::chrono::steady_clock::now();
            t->LoadFromGpxFile(file);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            points += t->GetPointCount();
        }
        state.SetIterationTime(seconds);
        total += seconds;
        if (points != SmallFileCount * SmallFilePoints)
            state.SkipWithError("wrong point count");
    }
    Record(state, "small_parse", total);
}
BENCHMARK(BM_ParseSmallGpxFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_GpsBabelSmallFiles(benchmark::State &state)
{
    Record(state, "small_gpsbabel", GpsBabelParse(state, SmallGpxFiles()));
}
BENCHMARK(BM_GpsBabelSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CacheHit(benchmark::State &state)
{
    const QString file = GpxFile();
    TGpsTrackCache cache(CacheFolderFor(WorkDir().path()));
    GpsTrackCache = &cache;
    LoadOnce(file); // fills the cache (a miss) once
    const double total = TimeLoads(state, file);
    GpsTrackCache = nullptr;
    Record(state, "cache", total);
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Peak resident memory of a fresh process that loads the file once.
void BM_PeakMemory(benchmark::State &state)
{
    const QString file = GpxFile();
    const QString mode = state.range(0) == 0 ? QStringLiteral("parse") : QStringLiteral("cache");
    for (auto _ : state) {
        QProcess p;
        p.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--peak"), mode, file, CacheFolderFor(WorkDir().path())});
        p.waitForFinished(-1);
        const double kb = p.readAllStandardOutput().trimmed().toDouble();
        state.counters["peak_MB"] = kb / 1024.0;
        GSecondsPerLoad["peak_" + mode.toStdString() + "_MB"] = kb / 1024.0;
    }
}
BENCHMARK(BM_PeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int PeakMain(const QString &mode, const QString &file, const QString &cacheFolder)
{
    std::unique_ptr<TGpsTrackCache> cache;
    if (mode == QLatin1String("cache")) {
        cache = std::make_unique<TGpsTrackCache>(cacheFolder);
        GpsTrackCache = cache.get();
    }
    const int n = LoadOnce(file);
    // VmHWM belongs to this program's own address space; getrusage's maxrss
    // would also count the parent's memory from before the exec.
    QFile status(QStringLiteral("/proc/self/status"));
    long peakKb = -1;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0).toLong();
    std::printf("%ld\n", peakKb);
    std::fprintf(stderr, "%d points\n", n);
    return n == PointCount ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
        return PeakMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &r = GSecondsPerLoad;
    if (r.count("parse") && r.count("gpsbabel") && r.count("cache")) {
        std::printf("\n1,000,000 points: parse %.0f ms, gpsbabel %.0f ms, cache hit %.0f ms\n", r.at("parse") * 1e3,
                    r.at("gpsbabel") * 1e3, r.at("cache") * 1e3);
        std::printf("parse is %.1fx faster than gpsbabel (goal 5x); cache hit %.1fx faster than parse (goal 10x)\n",
                    r.at("gpsbabel") / r.at("parse"), r.at("parse") / r.at("cache"));
        if (r.count("gpsbabel_start"))
            std::printf("gpsbabel without its start (%.0f ms): %.0f ms; parse is %.1fx faster than that\n",
                        r.at("gpsbabel_start") * 1e3, (r.at("gpsbabel") - r.at("gpsbabel_start")) * 1e3,
                        (r.at("gpsbabel") - r.at("gpsbabel_start")) / r.at("parse"));
    }
    if (r.count("small_parse") && r.count("small_gpsbabel"))
        std::printf("1,000 files of 100 points: parse %.0f ms, gpsbabel %.0f ms; parse is %.1fx faster (goal 5x)\n",
                    r.at("small_parse") * 1e3, r.at("small_gpsbabel") * 1e3, r.at("small_gpsbabel") / r.at("small_parse"));
    if (r.count("peak_parse_MB") && r.count("peak_cache_MB"))
        std::printf("peak memory: parse %.0f MB, cache hit %.0f MB (goal < 200 MB)\n", r.at("peak_parse_MB"),
                    r.at("peak_cache_MB"));
    return 0;
}
