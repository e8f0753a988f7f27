// SPDX-License-Identifier: GPL-3.0-or-later
// TimageData::Save on a JPEG with ten changed fields, against the ExifTool
// process it runs started alone with the same argument file. The save's own
// work (simulation pass, argument building, files, log) should add less than
// 5% to the ExifTool time. "overhead_pct" is the paired difference of the two
// (noisy: ExifTool's own time varies by more than the save adds); "own_pct" is
// the same save with a program that does nothing, against the ExifTool time.
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "platform/DateTime.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void EditTenFields(TimageData &record)
{
    record.SetItemValue(fiCity, QStringLiteral("Zürich"));
    record.SetItemValue(fiState, QStringLiteral("ZH"));
    record.SetItemValue(fiCountry, QStringLiteral("Switzerland"));
    record.SetItemValue(fiCaption, QStringLiteral("Lake view\r\nfrom the hill"));
    record.SetItemValue(fiHeadline, QStringLiteral("Lake"));
    record.SetItemValue(fiKeywords, QStringLiteral("lake\r\nhill\r\nsummer"));
    record.SetItemValue(fiCopyright, QStringLiteral("(c) Someone"));
    record.SetItemValue(fiArtist, QStringLiteral("Someone"));
    record.SetItemValue(fiRating, TVariant(int32_t(4)));
    const TDateTime taken = platform::EncodeDate(2021, 6, 5) + platform::EncodeTime(4, 3, 2, 0);
    record.SetItemValue(fiTakenDate, TVariant::FromDateTime(taken));
}

void BM_SaveJpegTenFields(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.jpg"));
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path);

    SetImageDataReadFunction([path](TimageData &record) {
        record.SetFileName(path);
        record.SetFileFlags(true, false, true, false);
        record.SetIptcCodePage(1252);
        return true;
    });
    TimageData record;
    record.Refresh(false);
    SetImageDataReadFunction(nullptr);
    EditTenFields(record);

    TFileFormatOptions options(0);
    for (int i = 0; i < FileFormatOptionCount; ++i)
        options.SetOption(i, i == foOverwriteOriginal);
    TImageDataSaveRequest request;
    request.ExifToolPath = QStringLiteral("exiftool");
    request.Options = &options;

    // The argument file of one save, for the bare ExifTool runs.
    TImageDataLogItems first;
    if (!record.Save(request, first)) {
        state.SkipWithError("save failed");
        return;
    }
    const QString argFile = dir.filePath(QStringLiteral("bare.arg"));
    QFile arg(argFile);
    arg.open(QIODevice::WriteOnly);
    arg.write(first.GetItem(0)->Arguments->GetArgFileText());
    arg.close();
    const QList<QByteArray> env{"EXIFTOOL_HOME=" + QFile::encodeName(GetExifToolConfigFolder())};

    // The same save with a program that does nothing: the save's own work
    // plus one bare process start, without the noise of ExifTool's run time.
    TImageDataSaveRequest idle = request;
    idle.ExifToolPath = QStringLiteral("/bin/true");

    TImageDataSaveRequest simulation = request;
    simulation.Simulate = true;
    double saveSeconds = 0, exifToolSeconds = 0, idleSeconds = 0, simulationSeconds = 0;
    bool bareFirst = false;
    for (auto _ : state) {
        // Alternate which of the two runs goes first, so that neither gains
        // from the other's warm caches.
        TImageDataLogItems log;
        bool saved = true;
        platform::ProcessResult bare;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == bareFirst) {
                const auto bareStart = Clock::now();
                bare = platform::runProcess("exiftool", {"-@", QFile::encodeName(argFile), "-common_args",
                                                         QFile::encodeName(path)}, {}, env);
                exifToolSeconds += Seconds(bareStart);
            } else {
                const auto saveStart = Clock::now();
                saved = record.Save(request, log);
                saveSeconds += Seconds(saveStart);
            }
        }
        bareFirst = !bareFirst;

        const auto simulationStart = Clock::now();
        (void)record.Save(simulation, log); // timed only: a simulation writes nothing
        simulationSeconds += Seconds(simulationStart);
        TImageDataLogItems idleLog;
        const auto idleStart = Clock::now();
        (void)record.Save(idle, idleLog); // timed only: the stand-in tool does nothing
        idleSeconds += Seconds(idleStart);
        if (!saved || !bare.started || bare.exitCode != 0) {
            const QByteArray why = saved ? bare.errorOutput : log.GetItem(log.GetCount() - 1)->GetText();
            state.SkipWithError(why.constData());
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = 1000 * saveSeconds / n;
    state.counters["exiftool_ms"] = 1000 * exifToolSeconds / n;
    state.counters["overhead_pct"] = 100 * (saveSeconds - exifToolSeconds) / exifToolSeconds;
    state.counters["own_ms"] = 1000 * idleSeconds / n;
    state.counters["check_ms"] = 1000 * simulationSeconds / n;
    state.counters["own_pct"] = 100 * idleSeconds / exifToolSeconds;
}
BENCHMARK(BM_SaveJpegTenFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetExifToolConfigFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
