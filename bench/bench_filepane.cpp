// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane's listing and reading, side by side with their outside peers
// in one run:
// - listing 10,000 JPEGs into the file list's model beside `ls -l` of the
//   same folder (the peer's figure includes starting the process);
// - opening 1,000 JPEGs in the main window until the refresh thread has read
//   every record, beside `exiftool -fast -j` over the same folder. The
//   counter MaxStallMs is the longest gap between two turns of the UI event
//   loop while the records were read.
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "imagedata/ImageData.h"
#include "imagedata/FileFormat.h"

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

void BM_WindowReads1000JpegsThroughRefreshThread(benchmark::State &state)
{
    TJpegFolder folder(1000);
    InstallImageDataReader();
    double maxStall = 0;
    double readMs = 0;
    for (auto _ : state) {
        TImageDataRefreshThread refresh;
        GImageDataRefreshThreads.push_back(&refresh);
        {
            TfrmLodestampMain window;
            TFilePane *pane = window.FilePane;
            window.ListedFolder = folder.Dir.path();
            // The stall is measured from the end of the load, while the
            // refresh thread reads and hands each record over.
            QElapsedTimer gap;
            bool listed = false;
            int read = 0;
            pane->OnImageDataRead = [&read](TimageData *) { ++read; };
            QObject::connect(pane, &TFilePane::FilesRebuilt, [&] {
                listed = true;
                gap.restart();
            });
            QElapsedTimer reading;
            QObject::connect(pane, &TFilePane::FilesRebuilt, [&reading] { reading.start(); });
            QEventLoop loop;
            QTimer tick;
            tick.setInterval(0);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (listed) {
                    maxStall = std::max(maxStall, double(gap.nsecsElapsed()) / 1e6);
                    gap.restart();
                }
                if (listed && read >= 1000)
                    loop.quit();
            });
            tick.start();
            QTimer::singleShot(600000, &loop, &QEventLoop::quit);
            loop.exec();
            readMs += double(reading.nsecsElapsed()) / 1e6;
            pane->UpdateFileCounts();
            if (!pane->Counts().AllFilesRead)
                state.SkipWithError("records not read");
        }
        GImageDataRefreshThreads.clear();
    }
    state.counters["MaxStallMs"] = maxStall;
    // The part of the figure from the listed folder to the last record read
    // (the rest is making the window).
    state.counters["ReadMs"] = readMs / double(state.iterations());
}
BENCHMARK(BM_WindowReads1000JpegsThroughRefreshThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
