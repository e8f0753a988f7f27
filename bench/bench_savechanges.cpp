// SPDX-License-Identifier: GPL-3.0-or-later
// Saving 200 changed JPEGs (five fields each) through the window's save
// pipeline, with one save worker per processor, against one ExifTool process
// per file run one after another on copies of the same files with the same
// argument files. "ratio" is pipeline time / sequential time; "workers" is the
// number of save workers.
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/Process.h"
#include "settings/SettingsRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int ImageCount = 200;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void EditFiveFields(TimageData &record, int i)
{
    record.SetItemValue(fiCity, QStringLiteral("Zürich %1").arg(i));
    record.SetItemValue(fiCountry, QStringLiteral("Switzerland"));
    record.SetItemValue(fiCaption, QStringLiteral("Lake view"));
    record.SetItemValue(fiKeywords, QStringLiteral("lake\r\nsummer"));
    record.SetItemValue(fiRating, TVariant(int32_t(4)));
}

std::unique_ptr<TimageData> Record(const QString &path)
{
    SetImageDataReadFunction([path](TimageData &record) {
        record.SetFileName(path);
        record.SetFileFlags(true, false, true, false);
        record.SetIptcCodePage(1252);
        return true;
    });
    auto record = std::make_unique<TimageData>();
    record->Refresh(false);
    SetImageDataReadFunction(nullptr);
    return record;
}

void BM_SaveChanges200Jpegs(benchmark::State &state)
{
    QTemporaryDir dir;
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString seed = dir.filePath(QStringLiteral("seed.jpg"));
    picture.save(seed);
    QDir().mkpath(dir.filePath(QStringLiteral("pipeline")));
    QDir().mkpath(dir.filePath(QStringLiteral("bare")));

    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    for (TFileFormatOptions &options : formats)
        for (int i = 0; i < FileFormatOptionCount; ++i)
            options.SetOption(i, i == foOverwriteOriginal);
    const QList<QByteArray> env{"EXIFTOOL_HOME=" + QFile::encodeName(GetExifToolConfigFolder())};

    TfrmLodestampMain window;
    // A report of warnings must not wait for a person.
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    TEditCommands &edits = *window.Edits;
    edits.FormatOptions = &formats;
    edits.ReloadSavedImage = [](TimageData *) {};
    const int workers = QThread::idealThreadCount();
    edits.WorkerCount = workers;
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    edits.SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);

    double pipelineSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TimageData>> images;
        QStringList argFiles, bareFiles;
        for (int i = 0; i < ImageCount; ++i) {
            const QString path = dir.filePath(QStringLiteral("pipeline/img%1.jpg").arg(i));
            const QString bare = dir.filePath(QStringLiteral("bare/img%1.jpg").arg(i));
            QFile::remove(path);
            QFile::remove(bare);
            QFile::copy(seed, path);
            QFile::copy(seed, bare);
            images.push_back(Record(path));
            EditFiveFields(*images.back(), i);
            bareFiles << bare;
        }
        // Argument files from a real save of a stand-in record on the bare copy.
        for (int i = 0; i < ImageCount; ++i) {
            auto stand = Record(bareFiles[i]);
            EditFiveFields(*stand, i);
            TImageDataLogItems log;
            TImageDataSaveRequest request;
            request.ExifToolPath = QStringLiteral("/bin/true");
            request.Options = &FindFileFormatOptions(formats, bareFiles[i]);
            (void)stand->Save(request, log);
            const QString argFile = dir.filePath(QStringLiteral("bare/img%1.arg").arg(i));
            QFile arg(argFile);
            arg.open(QIODevice::WriteOnly);
            if (log.GetCount() > 0 && log.GetItem(0)->Arguments)
                arg.write(log.GetItem(0)->Arguments->GetArgFileText());
            arg.close();
            argFiles << argFile;
        }
        std::vector<TimageData *> raw;
        for (const auto &image : images)
            raw.push_back(image.get());
        edits.AllImages = [&raw] { return raw; };
        state.ResumeTiming();

        const auto pipelineStart = Clock::now();
        edits.SaveChanges(false);
        pipelineSeconds += Seconds(pipelineStart);
        if (edits.SaveLog().GetProblemCount() > 0) {
            state.SkipWithError(edits.SaveLog().GetItem(0)->GetText().constData());
            break;
        }

        const auto bareStart = Clock::now();
        for (int i = 0; i < ImageCount; ++i) {
            const platform::ProcessResult result = platform::runProcess(
                "exiftool", {"-@", QFile::encodeName(argFiles[i]), "-common_args", QFile::encodeName(bareFiles[i])},
                {}, env);
            if (!result.started || result.exitCode != 0) {
                state.SkipWithError(result.errorOutput.constData());
                return;
            }
        }
        bareSeconds += Seconds(bareStart);
    }
    const double n = double(state.iterations());
    state.counters["pipeline_s"] = pipelineSeconds / n;
    state.counters["sequential_s"] = bareSeconds / n;
    state.counters["ratio"] = pipelineSeconds / bareSeconds;
    state.counters["workers"] = workers;
}
BENCHMARK(BM_SaveChanges200Jpegs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetExifToolConfigFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
