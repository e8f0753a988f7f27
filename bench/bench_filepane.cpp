// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane's listing and reading, side by side with their outside peers
// in one run:
// - listing 10,000 JPEGs into the file list's model beside `ls -l` of the
//   same folder (the peer's figure includes starting the process);
// - opening a folder of 1,000 JPEGs in the main window until the refresh
//   thread has read every record, beside `exiftool -fast -j` over such a
//   folder;
// - the longest stall of the UI thread (the counter MaxStallMs: the longest
//   gap between two turns of its event loop, looked at every millisecond, so
//   1 ms is its floor) while a folder of 10,000 JPEGs is read.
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
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

struct TJpegFolder {
    QTemporaryDir Dir;
    explicit TJpegFolder(int count)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        for (int i = 0; i < count; ++i) {
            QFile file(Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(jpeg);
        }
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

// A running window opens a folder it has not seen before (one per
// iteration, so no listing or sidecar look-up is left from an earlier open)
// and the figure ends when the refresh thread has read every record. The
// files were just written, so the page cache is as warm for the window as
// for the peer, which reads the same files three times.
// Arguments: the number of files, and whether a tick looks for stalls of the
// UI thread (the counter MaxStallMs: the longest gap between two turns of the
// event loop once the list stands). The tick comes every millisecond, which
// wakes the UI thread the program would leave asleep, so the speed figure is
// taken without it.
void BM_WindowOpensJpegsUntilRead(benchmark::State &state)
{
    const int files = int(state.range(0));
    const bool lookForStalls = state.range(1) != 0;
    const int opens = int(state.max_iterations);
    std::vector<std::unique_ptr<TJpegFolder>> folders;
    for (int i = 0; i <= opens; ++i)
        folders.push_back(std::make_unique<TJpegFolder>(files));
    InstallImageDataReader();
    // The program's refresh thread (the window's shell services make it).
    TImageDataRefreshThread refresh(TImageDataRefreshThread::ProgramWorkerCount());
    GImageDataRefreshThreads.push_back(&refresh);
    const struct TUnregister {
        ~TUnregister() { GImageDataRefreshThreads.clear(); }
    } unregister;
    TfrmLodestampMain window;
    TFilePane *pane = window.FilePane;
    QEventLoop *loop = nullptr;
    bool listed = false;
    // A record read before the list bound its events reports when bound and
    // again from the hand-off that was pending: each record counts once. The
    // window's own handler (the edit commands') runs as in the program.
    std::unordered_set<TimageData *> read;
    const auto quitWhenDone = [&] {
        if (loop && listed && int(read.size()) >= files)
            loop->quit();
    };
    // The time of the last record's arrival (or of the listing, when that
    // came last), before the check below.
    QElapsedTimer opening;
    qint64 lastArrival = 0;
    pane->OnImageDataRead = [&, handler = pane->OnImageDataRead](TimageData *record) {
        if (handler)
            handler(record);
        if (read.insert(record).second && int(read.size()) == files) {
            lastArrival = opening.nsecsElapsed();
            quitWhenDone();
        }
    };
    qint64 listedAt = 0;
    QElapsedTimer gap;
    QObject::connect(pane, &TFilePane::FilesRebuilt, [&] {
        listed = true;
        listedAt = opening.nsecsElapsed();
        gap.restart();
        quitWhenDone();
    });
    double maxStall = 0;
    double openedSeconds = 0;
    // Runs the event loop until the open folder's records are all read.
    const auto waitForRecords = [&] {
        QEventLoop wait;
        loop = &wait;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (listed) {
                maxStall = std::max(maxStall, double(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            }
        });
        if (lookForStalls)
            tick.start();
        QTimer::singleShot(600000, &wait, &QEventLoop::quit);
        if (!listed || int(read.size()) < files)
            wait.exec();
        loop = nullptr;
        openedSeconds = double(std::max(lastArrival, listedAt)) / 1e9;
        // The check walks every record: not part of the figure.
        pane->UpdateFileCounts();
        return pane->Counts().Total == files && pane->Counts().AllFilesRead;
    };
    // The window's start opens the first folder, outside the figure.
    opening.start();
    window.ListedFolder = folders[0]->Dir.path();
    if (!waitForRecords()) {
        state.SkipWithError("records not read");
        return;
    }
    maxStall = 0;
    int open = 1;
    for (auto _ : state) {
        read.clear();
        listed = false;
        lastArrival = listedAt = 0;
        opening.start();
        if (open > opens || !pane->BrowseTo(folders[size_t(open++)]->Dir.path()) || !waitForRecords()) {
            state.SkipWithError("records not read");
            break;
        }
        state.SetIterationTime(openedSeconds);
    }
    if (lookForStalls)
        state.counters["MaxStallMs"] = maxStall;
}
// What both window figures share: the arguments' names and a time of our own.
void WindowOpenSettings(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"files", "stallTick"})->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_WindowOpensJpegsUntilRead)
    ->Name("BM_WindowOpens1000JpegsUntilRead")
    ->Args({1000, 0})
    ->Iterations(5)
    ->Apply(WindowOpenSettings);
BENCHMARK(BM_WindowOpensJpegsUntilRead)
    ->Name("BM_WindowOpens10000JpegsLongestStall")
    ->Args({10000, 1})
    ->Iterations(1)
    ->Apply(WindowOpenSettings);

// The floors under the window's figure: the native reader alone over the
// same 1,000 records on one thread, and reading the bytes of the files.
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
                total += file.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RawBytes1000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExifToolFastJson1000Jpegs(benchmark::State &state)
{
    TJpegFolder folder(1000);
    for (auto _ : state)
        if (!RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-fast"), QStringLiteral("-j"), folder.Dir.path()}))
            state.SkipWithError("exiftool failed");
}
BENCHMARK(BM_ExifToolFastJson1000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
