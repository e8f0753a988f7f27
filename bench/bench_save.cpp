// SPDX-License-Identifier: GPL-3.0-or-later
// TimageData::Save on a JPEG with ten changed fields, against the ExifTool
// process it runs started alone with the same argument file. The save's own
// work (simulation pass, argument building, files, log) should add less than
// 5% to the ExifTool time; the "overhead_pct" counter reports it.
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
    record.SetItemValue(fiTakenDate, TVariant::FromDateTime(platform::EncodeDateTime(2021, 6, 5, 4, 3, 2, 0)));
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

    double saveSeconds = 0, exifToolSeconds = 0;
    for (auto _ : state) {
        TImageDataLogItems log;
        const auto saveStart = Clock::now();
        const bool saved = record.Save(request, log);
        saveSeconds += Seconds(saveStart);

        const auto bareStart = Clock::now();
        const platform::ProcessResult bare =
            platform::runProcess("exiftool", {"-@", QFile::encodeName(argFile), "-common_args", QFile::encodeName(path)}, {}, env);
        exifToolSeconds += Seconds(bareStart);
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
}
BENCHMARK(BM_SaveJpegTenFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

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
