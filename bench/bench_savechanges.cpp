// SPDX-License-Identifier: GPL-3.0-or-later
// Saving five fields into 100 camera JPEGs (12 MP, a Canon maker note, an
// EXIF thumbnail, no IPTC or XMP yet) through the window's save pipeline, as
// Ctrl+S does with the default JPEG options (a backup is kept), beside two
// peers that do the same work on copies of the same files with the same
// argument files:
//   batch    one ExifTool process that runs every command of every file,
//            "-execute" after each (the fastest way to drive ExifTool alone);
//   perfile  one ExifTool process per file, one after the other.
// "x_batch" and "x_perfile" say how many times as fast the pipeline is;
// "cpu_pipeline_s" and "cpu_batch_s" are processor seconds (ExifTool
// included), which the rest of the machine does not change;
// "workers" is the number of save workers: one per processor the process may
// use (run under `taskset -c 0,1` for two cores), or one, which shows what
// the pipeline adds to ExifTool's own work.
#include "CameraJpegs.h"
#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/Process.h"
#include "settings/SettingsRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int ImageCount = 100;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor seconds used so far by this process and its ended children.
double ProcessorSeconds()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

void EditFiveFields(TimageData &record, int i)
{
    record.SetItemValue(fiCity, QStringLiteral("Zürich %1").arg(i));
    record.SetItemValue(fiCountry, QStringLiteral("Switzerland"));
    record.SetItemValue(fiCaption, QStringLiteral("Lake view"));
    record.SetItemValue(fiKeywords, QStringLiteral("lake\r\nsummer"));
    record.SetItemValue(fiRating, TVariant(int32_t(4)));
}

std::unique_ptr<TimageData> ReadRecord(const QString &path, int i)
{
    auto record = std::make_unique<TimageData>();
    record->SetFileName(path);
    record->Refresh(false);
    EditFiveFields(*record, i);
    return record;
}

// The argument file that the pipeline hands ExifTool for the record, taken
// from a save through a program that does nothing.
QByteArray ArgFileText(TimageData &record, const std::vector<TFileFormatOptions> &formats)
{
    TImageDataLogItems log;
    TImageDataSaveRequest request;
    request.ExifToolPath = QStringLiteral("/bin/true");
    request.Options = &FindFileFormatOptions(formats, record.GetFileName());
    (void)record.Save(request, log);
    return log.GetCount() > 0 && log.GetItem(0)->Arguments ? log.GetItem(0)->Arguments->GetArgFileText()
                                                            : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The edited tags of a file as ExifTool reads them, to compare the results.
QJsonObject EditedTags(const QString &path)
{
    const platform::ProcessResult r = platform::runProcess(
        "exiftool", {"-j", "-XMP:City", "-IPTC:City", "-XMP:Country", "-XMP:Description", "-XMP:Subject",
                     "-XMP:Rating", "-EXIF:Make", QFile::encodeName(path)});
    const QJsonArray array = QJsonDocument::fromJson(r.standardOutput).array();
    QJsonObject tags = array.isEmpty() ? QJsonObject() : array.first().toObject();
    tags.remove(QStringLiteral("SourceFile"));
    return tags;
}

void BM_SaveChanges100CameraJpegs(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    const QList<QByteArray> env = GetExifToolEnvironment();
    InstallImageDataReader();

    TfrmLodestampMain window;
    // A report of warnings must not wait for a person.
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    TEditCommands &edits = *window.Edits;
    edits.FormatOptions = &formats;
    const int workers = state.range(0) > 0 ? int(state.range(0)) : QThread::idealThreadCount();
    edits.WorkerCount = workers;
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    edits.SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);

    double pipelineSeconds = 0, batchSeconds = 0, perFileSeconds = 0, pipelineProcessor = 0, batchProcessor = 0;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char *folder : {"pipeline", "batch", "perfile"})
            QDir(dir.filePath(QLatin1String(folder))).removeRecursively();
        const QStringList pipelineFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("pipeline")), ImageCount);
        const QStringList batchFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("batch")), ImageCount);
        const QStringList perFileFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("perfile")), ImageCount);
        if (pipelineFiles.size() != ImageCount || batchFiles.size() != ImageCount
            || perFileFiles.size() != ImageCount) {
            state.SkipWithError("the camera JPEGs could not be made");
            return;
        }
        fileBytes = QFileInfo(pipelineFiles.first()).size();
        std::vector<std::unique_ptr<TimageData>> images;
        QByteArray batch;
        QStringList argFiles;
        for (int i = 0; i < ImageCount; ++i) {
            images.push_back(ReadRecord(pipelineFiles[i], i));
            // The save takes the zone from the GPS time, as the pipeline does
            // first; without one it would ask for it.
            auto stand = ReadRecord(perFileFiles[i], i);
            stand->SetTimeZonesFromGpsDate();
            if (!stand->HasTakenDateTimeZone()) {
                state.SkipWithError("the taken date lacks its zone: the save would ask for one");
                return;
            }
            const QByteArray text = ArgFileText(*stand, formats);
            argFiles << dir.filePath(QStringLiteral("perfile/%1.arg").arg(i));
            WriteFile(argFiles.last(), text);
            // The batch: each command of the file's argument file, the file at
            // its end, then "-execute", as "-common_args FILE" gives them.
            const auto commands = TExifToolSession::Commands({}, text, {}, QFile::encodeName(batchFiles[i]),
                                                             text.toLower().contains("-execute"));
            for (const QList<QByteArray> &command : *commands)
                batch += command.join('\n') + "\n-execute\n";
        }
        // The stand-in saves left backups; ExifTool makes its own.
        for (const QString &file : perFileFiles)
            QFile::remove(file + QStringLiteral("_original"));
        const QString batchFile = dir.filePath(QStringLiteral("batch.args"));
        WriteFile(batchFile, batch);
        std::vector<TimageData *> raw;
        for (const auto &image : images)
            raw.push_back(image.get());
        edits.AllImages = [&raw] { return raw; };
        state.ResumeTiming();

        const auto pipelineStart = Clock::now();
        double processorStart = ProcessorSeconds();
        edits.SaveChanges(false);
        pipelineSeconds += Seconds(pipelineStart);
        pipelineProcessor += ProcessorSeconds() - processorStart;
        if (edits.SaveLog().GetProblemCount() > 0) {
            state.SkipWithError(edits.SaveLog().GetItem(0)->GetText().constData());
            return;
        }

        const auto batchStart = Clock::now();
        processorStart = ProcessorSeconds();
        const platform::ProcessResult result =
            platform::runProcess("exiftool", {"-@", QFile::encodeName(batchFile)}, {}, env);
        batchSeconds += Seconds(batchStart);
        batchProcessor += ProcessorSeconds() - processorStart;
        if (!result.started || result.exitCode != 0) {
            state.SkipWithError(result.errorOutput.left(2000).constData());
            return;
        }

        const auto perFileStart = Clock::now();
        for (int i = 0; i < ImageCount; ++i) {
            const platform::ProcessResult one = platform::runProcess(
                "exiftool", {"-@", QFile::encodeName(argFiles[i]), "-common_args", QFile::encodeName(perFileFiles[i])},
                {}, env);
            if (!one.started || one.exitCode != 0) {
                state.SkipWithError(one.errorOutput.left(2000).constData());
                return;
            }
        }
        perFileSeconds += Seconds(perFileStart);

        state.PauseTiming();
        // The three ways wrote the same tags.
        for (const int i : {0, ImageCount - 1}) {
            const QJsonObject tags = EditedTags(pipelineFiles[i]);
            if (tags.value(QStringLiteral("City")).toString() != QStringLiteral("Zürich %1").arg(i)
                || tags != EditedTags(batchFiles[i]) || tags != EditedTags(perFileFiles[i])) {
                state.SkipWithError("the pipeline and its peers wrote different tags");
                return;
            }
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["pipeline_s"] = pipelineSeconds / n;
    state.counters["batch_s"] = batchSeconds / n;
    state.counters["perfile_s"] = perFileSeconds / n;
    state.counters["x_batch"] = batchSeconds / pipelineSeconds;
    state.counters["x_perfile"] = perFileSeconds / pipelineSeconds;
    state.counters["workers"] = workers;
    // The processor time of the pipeline (its ExifTools included) and of the
    // batch: what the pipeline adds, whatever else the machine runs.
    state.counters["cpu_pipeline_s"] = pipelineProcessor / n;
    state.counters["cpu_batch_s"] = batchProcessor / n;
    std::printf("Saved 5 fields into %d camera JPEGs of %.1f MB each (12 MP, Canon maker note, EXIF thumbnail) "
                "with %d save workers; batch: one ExifTool -execute run over the same argument files; perfile: one "
                "ExifTool per file.\n",
                ImageCount, double(fileBytes) / 1e6, workers);
}
BENCHMARK(BM_SaveChanges100CameraJpegs)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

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
