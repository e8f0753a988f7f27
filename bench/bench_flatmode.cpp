// SPDX-License-Identifier: GPL-3.0-or-later
// Flat listing of 10,000 JPEG files in 100 folders beside `find -iname`, with
// the longest gap between two event-loop turns as a counter; and the metadata
// pane's own work for a 24 MP JPEG (parse and tree) beside the ExifTool run.
#include "imagedata/ExifTool.h"
#include "imagedata/FileFormat.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MetadataTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the folder tree on the first call and returns the same one afterwards, so both listing
// benchmarks read identical files. Each calls it before its timing loop, which keeps the creation
// out of the measured time.
const QTemporaryDir &Tree()
{
    static QTemporaryDir dir;
    // The initialiser of a function-local static runs once. It uses `dir`, so it must stay below
    // that declaration.
    static const bool made = [] {
        for (int f = 0; f < 100; ++f) {
            const QString folder = dir.filePath(QStringLiteral("folder%1").arg(f));
            QDir().mkpath(folder);
            for (int i = 0; i < 100; ++i) {
                // Odd numbers get the upper-case extension: IMG_0.jpg, IMG_1.JPG. A case-sensitive
                // match would therefore find only half of the files.
                QFile file(folder + QStringLiteral("/IMG_%1.%2").arg(i).arg(i % 2 ? "JPG" : "jpg"));
                // Opening for writing creates an empty file, which is enough for a listing by
                // name.
                file.open(QIODevice::WriteOnly);
            }
        }
        return true;
    }();
    (void)made;
    return dir;
}

void BM_FlatListing(benchmark::State &state)
{
    TFileFormatGroups groups;
    QList<QByteArray> extensions;
    for (int i = 0; i < groups.GetExtensionCount(); ++i)
        extensions << groups.GetExtension(i);
    const QString root = Tree().path();
    // Kept outside the loop, so the counter reports the worst gap of all iterations, not an
    // average.
    qint64 longestGap = 0;
    for (auto _ : state) {
        TFolderScan scan(extensions);
        QStringList items;
        scan.AddListItem = [&](const QString &path, bool) {
            items << path;
            return true;
        };
        QElapsedTimer sincePump;
        sincePump.start();
        // The clock is read after processEvents() returns, so a gap includes the time spent
        // handling events as well as the scanning before it. The stretch after the last call is
        // not counted.
        scan.Pump = [&] {
            QCoreApplication::processEvents();
            longestGap = std::max(longestGap, sincePump.nsecsElapsed());
            sincePump.restart();
        };
        scan.ScanFolder(root, true);
        benchmark::DoNotOptimize(items);
        // 100 folders of 100 files give 10,000 items, and the 100 folders themselves bring the
        // total to 10,100.
        if (items.size() != 10100)
            state.SkipWithError("wrong item count");
    }
    // Nanoseconds to milliseconds: 2,500,000 ns is shown as 2.5.
    state.counters["max_gap_ms"] = double(longestGap) / 1e6;
}
BENCHMARK(BM_FlatListing)->Unit(benchmark::kMillisecond);

void BM_FindIname(benchmark::State &state)
{
    const QString root = Tree().path();
    for (auto _ : state) {
        QProcess find;
        // No shell is involved, so `find` receives the pattern unexpanded.
        find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"),
                                            QStringLiteral("*.jpg")});
        // -1 turns off QProcess's default 30-second limit.
        find.waitForFinished(-1);
        benchmark::DoNotOptimize(find.readAllStandardOutput());
    }
}
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond);

const QString &LargeJpeg()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("large.jpg"));
        // 6000 x 4000 pixels are the 24 MP.
        QImage image(6000, 4000, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "JPEG", 90);
        QProcess::execute(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
                           QStringLiteral("-Model=EOS"), QStringLiteral("-GPSLatitude=47.5"),
                           QStringLiteral("-XMP:City=Bern"), QStringLiteral("-IPTC:Keywords=one"), path});
        return path;
    }();
    return file;
}

QByteArray Listing()
{
    QProcess process;
    // The panel's default run: all tags, grouped, with ExifTool's errors and warnings.
    process.start(QStringLiteral("exiftool"),
                  {QStringLiteral("-D"), QStringLiteral("-a"), QStringLiteral("-g1"), QStringLiteral("-All"),
                   QStringLiteral("-Error"), QStringLiteral("-Warning"), LargeJpeg()});
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void BM_ExifToolRun(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Listing());
}
BENCHMARK(BM_ExifToolRun)->Unit(benchmark::kMillisecond);

void BM_PanelParseAndTree(benchmark::State &state)
{
    // ExifTool runs once, before the loop, so its process time stays out of the figure.
    const QByteArray output = Listing();
    TExifTool tool(QStringLiteral("exiftool"), 0);
    TImageDataModel model;
    // The loop itself calls only ParseOutput(); the tree work enters the timing through this
    // handler.
    tool.OnExecuted = [&](TExifTool &t) { model.Build(ExifToolItems(t)); };
    for (auto _ : state) {
        tool.ParseOutput(output);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["nodes"] = model.NodeCount();
    state.counters["listing_bytes"] = double(output.size());
}
BENCHMARK(BM_PanelParseAndTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the benchmarks pump events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
