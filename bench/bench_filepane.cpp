// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane's listing and reading, side by side with their outside peers
// in one run, on camera JPEGs (24 MP, 6000 x 4000, about 6 MB: a Canon maker
// note, an EXIF thumbnail of 160 x 120, GPS; copies are hard links of one
// file, so the page cache is as warm for every reader):
// - listing 10,000 JPEGs into the file list's model beside `ls -l` of the
//   same folder (the peer's figure includes starting the process);
// - opening a folder of 1,000 camera JPEGs in the main window until the
//   refresh thread has read every record, beside `exiftool -fast -j` and
//   `exiftool -fast2 -j` over such a folder;
// - the same open taken in turns with a whole `exiftool -fast -j -r` over the
//   same folder (A B A B, every round a folder the window has not seen), with
//   the lowest, middle and highest ratio of the rounds against the goal;
// - the longest stall of the UI thread (the counter MaxStallMs: the longest
//   gap between two turns of its event loop, looked at every millisecond, so
//   1 ms is its floor) while a folder of 10,000 camera JPEGs is read;
// - the memory that 10,000 listed and read files add to the process: the
//   heap in use (bytes_per_file) and the resident size (rss_per_file), for
//   camera JPEGs and for small JPEGs without metadata.
#include "CameraJpegs.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "imagedata/ImageData.h"
#include "imagedata/FileFormat.h"
#include "foundation/VuskLogger.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// A folder of JPEGs: camera JPEGs (hard links of one), or small ones without
// metadata (64 x 48, as a thumbnail tool might leave them).
enum class TKind { Camera, Small };

// The size of a 24 MP camera's picture.
const QSize CameraSize(6000, 4000);

struct TJpegFolder {
    QTemporaryDir Dir;
    bool Ok = true;
    TJpegFolder(int count, TKind kind = TKind::Camera)
    {
        QByteArray jpeg;
        if (kind == TKind::Camera) {
            jpeg = camerajpegs::Template(CameraSize);
        } else {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
        }
        const QString source = Dir.filePath(QStringLiteral(".source"));
        QFile file(source);
        Ok = !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
        file.close();
        for (int i = 0; Ok && i < count; ++i)
            Ok = ::link(QFile::encodeName(source).constData(),
                        QFile::encodeName(Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))))
                            .constData())
                 == 0;
        QFile::remove(source);
    }
};

bool RunPeer(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void BM_FileListModelList10000Jpegs(benchmark::State &state)
{
    TJpegFolder folder(10000);
    const TFileFormatGroups groups;
    for (auto _ : state) {
        TFileListModel model;
        model.SetFormatGroups(&groups);
        if (!model.SetFolder(folder.Dir.path()) || model.rowCount() != 10000)
            state.SkipWithError("listing failed");
    }
}
BENCHMARK(BM_FileListModelList10000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LsLong10000Jpegs(benchmark::State &state)
{
    TJpegFolder folder(10000);
    for (auto _ : state)
        if (!RunPeer(QStringLiteral("ls"), {QStringLiteral("-l"), folder.Dir.path()}))
            state.SkipWithError("ls failed");
}
BENCHMARK(BM_LsLong10000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A running window (with the program's refresh thread and reader) that opens
// folders and waits until the refresh thread has read every record.
class TOpeningWindow {
public:
    TOpeningWindow() : FRefresh(TImageDataRefreshThread::ProgramWorkerCount())
    {
        InstallImageDataReader();
        GImageDataRefreshThreads.push_back(&FRefresh);
        FWindow = std::make_unique<TfrmLodestampMain>();
        FPane = FWindow->FilePane;
        // A record read before the list bound its events reports when bound
        // and again from the hand-off that was pending: each record counts
        // once. The window's own handler (the edit commands') runs as in the
        // program.
        FPane->OnImageDataRead = [this, handler = FPane->OnImageDataRead](TimageData *record) {
            if (handler)
                handler(record);
            if (FRead.insert(record).second && int(FRead.size()) == FFiles) {
                FLastArrival = FOpening.nsecsElapsed();
                QuitWhenDone();
            }
        };
        QObject::connect(FPane, &TFilePane::FilesRebuilt, [this] {
            FListed = true;
            FListedAt = FOpening.nsecsElapsed();
            FGap.restart();
            QuitWhenDone();
        });
    }
    ~TOpeningWindow()
    {
        FWindow.reset();
        GImageDataRefreshThreads.clear();
    }

    // Opens the folder (the first through the window's start, the others as
    // the user browses) and runs the event loop until its records are all
    // read. The time from the open to the last record's arrival (or to the
    // listing, when that came last) is OpenedSeconds.
    bool Open(const QString &folder, int files)
    {
        FRead.clear();
        FListed = false;
        FLastArrival = FListedAt = 0;
        FFiles = files;
        FOpening.start();
        if (FFirst) {
            FFirst = false;
            FWindow->ListedFolder = folder;
        } else if (!FPane->BrowseTo(folder)) {
            return false;
        }
        QEventLoop wait;
        FLoop = &wait;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (FListed) {
                MaxStallMs = std::max(MaxStallMs, double(FGap.nsecsElapsed()) / 1e6);
                FGap.restart();
            }
        });
        if (LookForStalls)
            tick.start();
        QTimer::singleShot(600000, &wait, &QEventLoop::quit);
        if (!FListed || int(FRead.size()) < FFiles)
            wait.exec();
        FLoop = nullptr;
        OpenedSeconds = double(std::max(FLastArrival, FListedAt)) / 1e9;
        OpenedClock = std::clock();
        // The check walks every record: not part of the figures.
        FPane->UpdateFileCounts();
        return FPane->Counts().Total == FFiles && FPane->Counts().AllFilesRead;
    }

    // Whether a tick looks for stalls of the UI thread once the list stands.
    // It comes every millisecond, which wakes the UI thread the program would
    // leave asleep, so speed figures are taken without it.
    bool LookForStalls = false;
    double MaxStallMs = 0;
    double OpenedSeconds = 0;
    // The process's CPU time (std::clock) when the folder stood read, before
    // the check.
    std::clock_t OpenedClock = 0;

private:
    void QuitWhenDone()
    {
        if (FLoop && FListed && int(FRead.size()) >= FFiles)
            FLoop->quit();
    }

    TImageDataRefreshThread FRefresh;
    std::unique_ptr<TfrmLodestampMain> FWindow;
    TFilePane *FPane = nullptr;
    QEventLoop *FLoop = nullptr;
    bool FFirst = true, FListed = false;
    int FFiles = 0;
    std::unordered_set<TimageData *> FRead;
    QElapsedTimer FOpening, FGap;
    qint64 FLastArrival = 0, FListedAt = 0;
};

// A running window opens a folder it has not seen before (one per
// iteration, so no listing or sidecar look-up is left from an earlier open)
// and the figure ends when the refresh thread has read every record.
// Arguments: the number of files, and whether a tick looks for stalls.
void BM_WindowOpensJpegsUntilRead(benchmark::State &state)
{
    const int files = int(state.range(0));
    const int opens = int(state.max_iterations);
    std::vector<std::unique_ptr<TJpegFolder>> folders;
    for (int i = 0; i <= opens; ++i)
        folders.push_back(std::make_unique<TJpegFolder>(files));
    TOpeningWindow window;
    // The window's start opens the first folder, outside the figure.
    if (!folders[0]->Ok || !window.Open(folders[0]->Dir.path(), files)) {
        state.SkipWithError("records not read");
        return;
    }
    window.LookForStalls = state.range(1) != 0;
    int open = 1;
    for (auto _ : state) {
        if (open > opens || !folders[size_t(open)]->Ok || !window.Open(folders[size_t(open++)]->Dir.path(), files)) {
            state.SkipWithError("records not read");
            break;
        }
        state.SetIterationTime(window.OpenedSeconds);
    }
    if (window.LookForStalls)
        state.counters["MaxStallMs"] = window.MaxStallMs;
}
// What both window figures share: the arguments' names and a time of our own.
void WindowOpenSettings(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"files", "stallTick"})->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_WindowOpensJpegsUntilRead)
    ->Name("BM_WindowOpens1000CameraJpegsUntilRead")
    ->Args({1000, 0})
    ->Iterations(5)
    ->Apply(WindowOpenSettings);
BENCHMARK(BM_WindowOpensJpegsUntilRead)
    ->Name("BM_WindowOpens10000CameraJpegsLongestStall")
    ->Args({10000, 1})
    ->Iterations(1)
    ->Apply(WindowOpenSettings);

// The window's open of a new folder of 1,000 camera JPEGs until every record
// is read, and a whole `exiftool -fast -j -r` over the same folder, in turns.
// The figure of each round is ExifTool's time over the window's; the goal is
// the window at least 100 times as fast.
void BM_WindowOpenAgainstExifToolInTurns(benchmark::State &state)
{
    constexpr int Files = 1000;
    const int rounds = int(state.range(0));
    std::vector<std::unique_ptr<TJpegFolder>> folders;
    for (int i = 0; i <= rounds; ++i)
        folders.push_back(std::make_unique<TJpegFolder>(Files));
    TOpeningWindow window;
    if (!folders[0]->Ok || !window.Open(folders[0]->Dir.path(), Files)) {
        state.SkipWithError("records not read");
        return;
    }
    std::vector<double> ratios, ours, theirs;
    for (auto _ : state) {
        for (int round = 1; round <= rounds; ++round) {
            const QString folder = folders[size_t(round)]->Dir.path();
            if (!folders[size_t(round)]->Ok || !window.Open(folder, Files)) {
                state.SkipWithError("records not read");
                return;
            }
            QElapsedTimer peer;
            peer.start();
            if (!RunPeer(QStringLiteral("exiftool"),
                         {QStringLiteral("-fast"), QStringLiteral("-j"), QStringLiteral("-r"), folder})) {
                state.SkipWithError("exiftool failed");
                return;
            }
            const double peerSeconds = double(peer.nsecsElapsed()) / 1e9;
            ours.push_back(window.OpenedSeconds);
            theirs.push_back(peerSeconds);
            ratios.push_back(peerSeconds / std::max(window.OpenedSeconds, 1e-9));
        }
        state.SetIterationTime(std::accumulate(ours.begin(), ours.end(), 0.0));
    }
    if (ratios.empty())
        return;
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = *low;
    state.counters["ratio_median"] = middle(ratios);
    state.counters["ratio_max"] = *high;
    std::printf("Opening 1,000 24 MP camera JPEGs until read, %d rounds in turns with exiftool -fast -j -r: "
                "window %.1f ms, exiftool %.0f ms (medians); ratio min %.1fx median %.1fx max %.1fx (goal 100x)\n",
                int(ratios.size()), middle(ours) * 1e3, middle(theirs) * 1e3, *low, middle(ratios), *high);
}
BENCHMARK(BM_WindowOpenAgainstExifToolInTurns)
    ->Name("BM_WindowOpens1000CameraJpegsAgainstExifToolInTurns")
    ->ArgName("rounds")
    ->Arg(7)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The folder-read corpus: the folder LODESTAMP_BENCH_CORPUS names (made by
// scripts/make-bench-corpus, FILES files), else 1,000 files written once per
// run into a temporary folder.
struct TCorpus {
    QString Folder;
    QStringList Files;
    std::unique_ptr<QTemporaryDir> Made;
    static TCorpus &Get()
    {
        static TCorpus corpus = [] {
            TCorpus made;
            made.Folder = qEnvironmentVariable("LODESTAMP_BENCH_CORPUS");
            if (made.Folder.isEmpty()) {
                made.Made = std::make_unique<QTemporaryDir>();
                made.Folder = made.Made->filePath(QStringLiteral("corpus"));
                camerajpegs::FillCorpus(made.Folder, 1000);
            }
            const QDir dir(made.Folder);
            for (const QString &name : dir.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
                made.Files << dir.filePath(name);
            return made;
        }();
        return corpus;
    }
    // Drops the corpus's pages from the page cache (a cold read).
    void Evict() const
    {
        for (const QString &file : Files) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
};

// The heap in use (every arena) and the resident size of the process.
struct TMemory {
    double Heap = 0, Resident = 0;
    static TMemory Now()
    {
        malloc_trim(0);
        const struct mallinfo2 info = mallinfo2();
        long pages = 0, resident = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        return {double(info.uordblks + info.hblkhd), double(resident) * double(::sysconf(_SC_PAGESIZE))};
    }
};

// What a folder of 10,000 files adds to the process once the window has listed
// it and read every record, against the window over an empty folder.
void BM_WindowMemoryPerListedFile(benchmark::State &state)
{
    const bool corpus = state.range(1) == 2;
    const int files = corpus ? int(TCorpus::Get().Files.size()) : int(state.range(0));
    const TKind kind = state.range(1) == 0 ? TKind::Camera : TKind::Small;
    TJpegFolder empty(0);
    TJpegFolder folder(corpus ? 0 : files, kind);
    const QString path = corpus ? TCorpus::Get().Folder : folder.Dir.path();
    TOpeningWindow window;
    double heap = 0, resident = 0;
    for (auto _ : state) {
        if (!folder.Ok || !window.Open(empty.Dir.path(), 0)) {
            state.SkipWithError("the empty folder did not open");
            return;
        }
        const TMemory before = TMemory::Now();
        if (!window.Open(path, files)) {
            state.SkipWithError("records not read");
            return;
        }
        const TMemory after = TMemory::Now();
        heap = (after.Heap - before.Heap) / files;
        resident = (after.Resident - before.Resident) / files;
    }
    state.counters["bytes_per_file"] = heap;
    state.counters["rss_per_file"] = resident;
    std::printf("%d %s JPEGs listed and read: %.0f bytes of heap and %.0f bytes resident per file (goal 3,000).\n",
                files, corpus ? "corpus" : kind == TKind::Camera ? "camera" : "small", heap, resident);
}
BENCHMARK(BM_WindowMemoryPerListedFile)
    ->Name("BM_WindowMemory10000CameraJpegs")
    ->Args({10000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMemoryPerListedFile)
    ->Name("BM_WindowMemoryCorpusJpegs")
    ->Args({0, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMemoryPerListedFile)
    ->Name("BM_WindowMemory10000SmallJpegs")
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The process's cores limited to the first `cores` (0: all) for as long as
// it lives; threads started meanwhile keep the limit.
class TCoreLimit {
public:
    explicit TCoreLimit(int cores)
    {
        ::sched_getaffinity(0, sizeof FBefore, &FBefore);
        if (cores <= 0)
            return;
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < cores; ++core)
            if (CPU_ISSET(core, &FBefore)) {
                CPU_SET(core, &limited);
                ++taken;
            }
        ::sched_setaffinity(0, sizeof limited, &limited);
    }
    ~TCoreLimit() { ::sched_setaffinity(0, sizeof FBefore, &FBefore); }
    TCoreLimit(const TCoreLimit &) = delete;
    TCoreLimit &operator=(const TCoreLimit &) = delete;

private:
    cpu_set_t FBefore;
};

// Seconds a process takes from its start to its end; negative when it failed.
double TimedProcess(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    return RunPeer(program, arguments) ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

struct TRatios {
    std::vector<double> Values;
    void Add(double theirs, double ours) { Values.push_back(theirs / std::max(ours, 1e-9)); }
    [[nodiscard]] double Middle() const
    {
        std::vector<double> sorted = Values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    [[nodiscard]] QString Line(const char *peer, double goal) const
    {
        if (Values.empty())
            return {};
        const auto [low, high] = std::minmax_element(Values.begin(), Values.end());
        return QString::asprintf("  against %-24s ratio min %6.1fx median %6.1fx max %6.1fx (goal %gx)\n", peer, *low,
                                 Middle(), *high, goal);
    }
};

double Middle(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The corpus read by the window as a whole process (folder_read_once: start,
// open the folder, every record read, end) and in this process (the window
// opens the corpus after an empty folder), each in turn with a whole
// `exiftool -fast -j -r` and a whole `exiv2 -pa` over every file: A B A C,
// every round. Arguments: the cores (the first n of this process's) and
// whether the corpus's pages are dropped before each read.
void BM_FolderReadAgainstPeersInTurns(benchmark::State &state)
{
    const int cores = int(state.range(0));
    const bool cold = state.range(1) != 0;
    const int rounds = int(state.range(2));
    const TCorpus &corpus = TCorpus::Get();
    const int files = int(corpus.Files.size());
    if (files == 0) {
        state.SkipWithError("no corpus");
        return;
    }
    const TCoreLimit limit(cores);
    TJpegFolder empty(0);
    TOpeningWindow window;
    if (!window.Open(empty.Dir.path(), 0)) {
        state.SkipWithError("the window did not open");
        return;
    }
    const QString count = QString::number(files);
    QStringList exiv2 = {QStringLiteral("-pa")};
    exiv2 += corpus.Files;
    std::vector<double> whole, inProcess, exifTool, exiv2Times;
    TRatios exifToolWhole, exiv2Whole, exifToolInProcess, exiv2InProcess;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (cold)
                corpus.Evict();
            const double ours = TimedProcess(QStringLiteral(FOLDER_READ_ONCE), {corpus.Folder, count});
            if (cold)
                corpus.Evict();
            const double peer = TimedProcess(QStringLiteral("exiftool"),
                                             {QStringLiteral("-fast"), QStringLiteral("-j"), QStringLiteral("-r"), corpus.Folder});
            if (cold)
                corpus.Evict();
            if (!window.Open(empty.Dir.path(), 0) || !window.Open(corpus.Folder, files)) {
                state.SkipWithError("records not read");
                return;
            }
            const double ownProcess = window.OpenedSeconds;
            if (cold)
                corpus.Evict();
            const double other = TimedProcess(QStringLiteral("exiv2"), exiv2);
            if (ours < 0 || peer < 0 || other < 0) {
                state.SkipWithError("a process failed");
                return;
            }
            whole.push_back(ours);
            inProcess.push_back(ownProcess);
            exifTool.push_back(peer);
            exiv2Times.push_back(other);
            exifToolWhole.Add(peer, ours);
            exiv2Whole.Add(other, ours);
            exifToolInProcess.Add(peer, ownProcess);
            exiv2InProcess.Add(other, ownProcess);
        }
        state.SetIterationTime(std::accumulate(whole.begin(), whole.end(), 0.0));
    }
    state.counters["ratio_exiftool_median"] = exifToolWhole.Middle();
    state.counters["ratio_exiv2_median"] = exiv2Whole.Middle();
    const double goal = cold ? 100 : cores == 2 ? 150 : 250;
    std::printf("%d corpus files, %s cache, %d cores, %d rounds (medians): window process %.1f ms, in process "
                "%.1f ms, exiftool -fast %.0f ms, exiv2 -pa %.0f ms\n%s%s%s%s",
                files, cold ? "cold" : "warm", cores, rounds, Middle(whole) * 1e3, Middle(inProcess) * 1e3,
                Middle(exifTool) * 1e3, Middle(exiv2Times) * 1e3,
                qPrintable(exifToolWhole.Line("exiftool -fast -j -r", goal)),
                qPrintable(exiv2Whole.Line("exiv2 -pa", cold ? 0 : 15)),
                qPrintable(exifToolInProcess.Line("exiftool (in process)", goal)),
                qPrintable(exiv2InProcess.Line("exiv2 -pa (in process)", cold ? 0 : 15)));
}
BENCHMARK(BM_FolderReadAgainstPeersInTurns)
    ->Name("BM_FolderReadCorpusAgainstPeersInTurns")
    ->ArgNames({"cores", "cold", "rounds"})
    ->Args({7, 0, 5})
    ->Args({2, 0, 5})
    ->Args({7, 1, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The CPU time a folder read takes per file: this process's user and system
// time while the window opens the corpus (warm), over the files. Argument:
// the cores (the first n of this process's), as the folder read's figures.
void BM_FolderReadCpuPerFile(benchmark::State &state)
{
    const int cores = int(state.range(0));
    const TCorpus &corpus = TCorpus::Get();
    const int files = int(corpus.Files.size());
    const TCoreLimit limit(cores);
    TJpegFolder empty(0);
    TOpeningWindow window;
    if (files == 0 || !window.Open(empty.Dir.path(), 0) || !window.Open(corpus.Folder, files)) {
        state.SkipWithError("records not read");
        return;
    }
    std::vector<double> perFile;
    for (auto _ : state) {
        if (!window.Open(empty.Dir.path(), 0))
            break;
        const std::clock_t before = std::clock();
        if (!window.Open(corpus.Folder, files)) {
            state.SkipWithError("records not read");
            return;
        }
        perFile.push_back(double(window.OpenedClock - before) / CLOCKS_PER_SEC / files);
        state.SetIterationTime(window.OpenedSeconds);
    }
    if (perFile.empty())
        return;
    const auto [low, high] = std::minmax_element(perFile.begin(), perFile.end());
    state.counters["cpu_us_per_file"] = Middle(perFile) * 1e6;
    std::printf("CPU per file of the folder read, %d cores: min %.0f us median %.0f us max %.0f us (%d opens; goal "
                "60 us)\n",
                cores, *low * 1e6, Middle(perFile) * 1e6, *high * 1e6, int(perFile.size()));
}
BENCHMARK(BM_FolderReadCpuPerFile)
    ->Name("BM_FolderReadCorpusCpuPerFile")
    ->ArgNames({"cores"})
    ->Args({7})
    ->Args({2})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The floors under the window's figure: the native reader alone over the
// same 1,000 records on one thread, and reading the first 64 KB of each file
// (as much as an EXIF segment can hold).
void BM_NativeReader1000Jpegs(benchmark::State &state)
{
    TJpegFolder folder(1000);
    const QStringList names = QDir(folder.Dir.path()).entryList(QDir::Files);
    for (auto _ : state) {
        for (const QString &name : names) {
            TimageData record;
            record.SetFileName(folder.Dir.filePath(name));
            ReadImageDataFile(record);
        }
    }
}
BENCHMARK(BM_NativeReader1000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RawBytes1000Jpegs(benchmark::State &state)
{
    TJpegFolder folder(1000);
    const QStringList names = QDir(folder.Dir.path()).entryList(QDir::Files);
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString &name : names) {
            QFile file(folder.Dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                total += file.read(65536).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RawBytes1000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ExifTool's quickest reads of the same folder: -fast stops at the picture
// data, -fast2 also skips the maker notes.
void BM_ExifToolJson1000CameraJpegs(benchmark::State &state)
{
    const QString option = state.range(0) == 1 ? QStringLiteral("-fast") : QStringLiteral("-fast2");
    TJpegFolder folder(1000);
    for (auto _ : state)
        if (!folder.Ok || !RunPeer(QStringLiteral("exiftool"), {option, QStringLiteral("-j"), QStringLiteral("-r"), folder.Dir.path()}))
            state.SkipWithError("exiftool failed");
}
BENCHMARK(BM_ExifToolJson1000CameraJpegs)->ArgName("fast")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The native reader with the program's log in place (active, errors only, as
// the window's start makes it): the steps a read logs cost nothing more while
// their category is off.
void BM_NativeReader1000JpegsWithProgramLog(benchmark::State &state)
{
    QTemporaryDir logFolder;
    TVuskLogger logger(QFile::encodeName(logFolder.filePath(QStringLiteral("Lodestamp.log"))));
    logger.SetAllEnabled(false);
    logger.SetEnabled(lcError, 0, true);
    logger.SetEnabled(lcError, 1, true);
    logger.SetActive(true);
    GLogger = &logger;
    BM_NativeReader1000Jpegs(state);
    GLogger = nullptr;
}
BENCHMARK(BM_NativeReader1000JpegsWithProgramLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
