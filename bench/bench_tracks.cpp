// SPDX-License-Identifier: GPL-3.0-or-later
// Track loading, side by side on one generated 1,000,000-point GPX file.
// First, whole process against whole process, interleaved (A B A B):
// track_load_once, which loads the file through the program's own track
// loading (LoadTrackFile, as the track pane and the GPS sync do, without the
// track cache) and exits, linked with only what that loading uses, against
// "gpsbabel -i gpx -f FILE -o unicsv -F /dev/null". Each round times both
// children from start to exit and takes their peak resident memory from
// wait4; the summary gives min/median/max of the ratio. The comparison runs
// before anything is loaded in this process, whose own memory would
// otherwise count in a child's peak (Linux keeps the peak across exec).
// Then, in process: the parse alone, a track-cache hit, and a folder of
// 1,000 small GPX files of 100 points, loaded one by one, against one
// GPSBabel run that reads them all.
//
//   bench_tracks                      the comparison and a summary of ratios
//   BENCH_ROUNDS=N                    rounds of the whole-process comparison (7)
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// GPSBabel reading the given files and writing nothing of them (every kind
// of data dropped by its "nuketypes" filter before its GPX writer): its parse.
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

// One finished child: its time from start to exit and its peak resident
// memory as wait4 reports it.
struct ChildRun {
    double Seconds = 0;
    double PeakMiB = 0;
    int ExitCode = -1;
};

ChildRun RunChild(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    run.PeakMiB = double(usage.ru_maxrss) / 1024.0; // kB on Linux
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Our load and GPSBabel's, each as a whole process, in alternating rounds.
// Returns false when either failed.
bool CompareWholeProcesses(int rounds)
{
    const std::string babel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).toStdString();
    if (babel.empty()) {
        std::printf("gpsbabel not installed: no whole-process comparison\n");
        return false;
    }
    const std::string file = GpxFile().toStdString();
    const std::vector<std::string> ours = {TRACK_LOAD_ONCE, file, std::to_string(PointCount)};
    const std::vector<std::string> theirs = {babel, "-i", "gpx", "-f", file, "-o", "unicsv", "-F", "/dev/null"};
    RunChild(ours); // both read the file once from disk first
    RunChild(theirs);
    std::vector<double> ratios, ourSeconds, theirSeconds, ourPeak, theirPeak;
    for (int i = 0; i < rounds; ++i) {
        const ChildRun a = RunChild(ours);
        const ChildRun b = RunChild(theirs);
        if (a.ExitCode != 0 || b.ExitCode != 0) {
            std::printf("whole-process round %d failed: ours exit %d, gpsbabel exit %d\n", i + 1, a.ExitCode,
                        b.ExitCode);
            return false;
        }
        std::printf("round %d: load %.0f ms (%.1f MiB), gpsbabel %.0f ms (%.1f MiB), ratio %.2f\n", i + 1,
                    a.Seconds * 1e3, a.PeakMiB, b.Seconds * 1e3, b.PeakMiB, b.Seconds / a.Seconds);
        ratios.push_back(b.Seconds / a.Seconds);
        ourSeconds.push_back(a.Seconds);
        theirSeconds.push_back(b.Seconds);
        ourPeak.push_back(a.PeakMiB);
        theirPeak.push_back(b.PeakMiB);
    }
    std::printf("\n1,000,000 points, whole process against whole process, %d interleaved rounds:\n", rounds);
    std::printf("load median %.0f ms, gpsbabel -o unicsv median %.0f ms\n", Median(ourSeconds) * 1e3,
                Median(theirSeconds) * 1e3);
    std::printf("gpsbabel / load: min %.2fx, median %.2fx, max %.2fx (goal 12x)\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("max RSS: load %.1f MiB (goal <= 80 MiB), gpsbabel %.1f MiB\n\n",
                *std::max_element(ourPeak.begin(), ourPeak.end()),
                *std::max_element(theirPeak.begin(), theirPeak.end()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = std::max(5, qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
                                       ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                                       : 7);
    CompareWholeProcesses(rounds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &r = GSecondsPerLoad;
    if (r.count("parse") && r.count("cache"))
        std::printf("\nin process: parse %.0f ms, cache hit %.0f ms; cache hit %.1fx faster than parse (goal 10x)\n",
                    r.at("parse") * 1e3, r.at("cache") * 1e3, r.at("parse") / r.at("cache"));
    if (r.count("small_parse") && r.count("small_gpsbabel"))
        std::printf("1,000 files of 100 points: parse %.0f ms, gpsbabel %.0f ms; parse is %.1fx faster (goal 5x)\n",
                    r.at("small_parse") * 1e3, r.at("small_gpsbabel") * 1e3, r.at("small_gpsbabel") / r.at("small_parse"));
    return 0;
}
