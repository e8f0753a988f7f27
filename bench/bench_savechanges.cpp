// SPDX-License-Identifier: GPL-3.0-or-later
// Saving five fields (title, keywords, city, rating and the GPS position)
// into 100 camera JPEGs of 24 MP (a Canon maker note, an EXIF thumbnail, no
// IPTC or XMP yet) through the window's save pipeline, as Ctrl+S does with
// the default JPEG options (a backup is kept), beside its peer doing the same
// work on copies of the same files with the same argument files: one
// ExifTool process that runs every command of every file, "-execute" after
// each (the fastest way to drive ExifTool alone).
// The two run in turns, pipeline then batch, five rounds (BENCH_ROUNDS); after each round
// every file of both sides is read back with ExifTool and must hold the same
// tags. Printed: each round (the first one starts the save workers'
// ExifTools, the later ones find them open, as a second save in the program
// does), then the ratio batch/pipeline of all rounds as min/median/max with
// the goal (3x on 8 cores or more, 1.5x on 2), the seconds of both, and the
// processor seconds (ExifTool included, also the ExifTools still open). The
// pipeline has one save worker per processor the process may use: run under
// `taskset -c 0,1` for two cores. BENCH_TRACE=1 prints each phase's span on
// the monotonic clock for `perf record -k CLOCK_MONOTONIC`; BENCH_KEEP=1
// keeps the files and the batch's argument file.
#include "CameraJpegs.h"
#include "foundation/GeoCoordinate.h"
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
#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int ImageCount = 100;
const QSize Size(6000, 4000);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor seconds of the ExifTool children still running (the resident
// sessions of the save workers), from their /proc entries.
double LiveChildrenSeconds()
{
    double seconds = 0;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(task.filePath() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The fields after the command name in parentheses: utime is the 14th.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 14)
                for (int i = 11; i <= 14; ++i)
                    seconds += fields[i].toDouble() / tick;
        }
    }
    return seconds;
}

double Rusage(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds used so far: this process, its ended children and those
// still running.
struct TProcessor {
    double Self = Rusage(RUSAGE_SELF);
    double Children = Rusage(RUSAGE_CHILDREN) + LiveChildrenSeconds();
    [[nodiscard]] double Total() const { return Self + Children; }
};

void EditFiveFields(TimageData &record, int i)
{
    record.SetItemValue(fiObjectName, QStringLiteral("Lake view %1").arg(i));
    record.SetItemValue(fiKeywords, QStringLiteral("lake\r\nsummer"));
    record.SetItemValue(fiCity, QStringLiteral("Zürich %1").arg(i));
    record.SetItemValue(fiRating, TVariant(int32_t(4)));
    record.SetPosition(false, 0, 47.0 + i / 1000.0, 8.5 + i / 1000.0, NoDirection, NoCoordinate, NoCoordinate, false);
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

// Every tag of every file as ExifTool reads them, by file name, without what
// differs between two copies of the same file (its name, folder, times).
std::map<QString, QJsonObject> ReadBack(const QStringList &files)
{
    QList<QByteArray> arguments{"-j", "-a", "-G1", "-s"};
    for (const QString &file : files)
        arguments << QFile::encodeName(file);
    const platform::ProcessResult r = platform::runProcess("exiftool", arguments);
    std::map<QString, QJsonObject> tags;
    for (const QJsonValue &value : QJsonDocument::fromJson(r.standardOutput).array()) {
        QJsonObject object = value.toObject();
        const QString name = QFileInfo(object.value(QStringLiteral("SourceFile")).toString()).fileName();
        for (const QString &key : object.keys())
            if (key == QLatin1String("SourceFile") || key.startsWith(QLatin1String("System:")))
                object.remove(key);
        tags[name] = object;
    }
    return tags;
}

// Empty when every file of both sides holds the five fields and both sides
// hold the same tags; else what differs.
QString CompareWritten(const QStringList &pipelineFiles, const QStringList &batchFiles)
{
    const std::map<QString, QJsonObject> ours = ReadBack(pipelineFiles);
    const std::map<QString, QJsonObject> peer = ReadBack(batchFiles);
    if (int(ours.size()) != ImageCount || int(peer.size()) != ImageCount)
        return QStringLiteral("not every file could be read back");
    for (int i = 0; i < ImageCount; ++i) {
        const QString name = QFileInfo(pipelineFiles[i]).fileName();
        const auto it = ours.find(name);
        const auto other = peer.find(name);
        if (it == ours.end() || other == peer.end())
            return name + QStringLiteral(" is missing");
        const QJsonObject &tags = it->second;
        const bool five = tags.value(QStringLiteral("XMP-dc:Title")).toString() == QStringLiteral("Lake view %1").arg(i)
                          && tags.value(QStringLiteral("XMP-photoshop:City")).toString() == QStringLiteral("Zürich %1").arg(i)
                          && tags.value(QStringLiteral("XMP-xmp:Rating")).toInt() == 4
                          && tags.value(QStringLiteral("XMP-dc:Subject")).toArray().size() == 2
                          && tags.contains(QStringLiteral("GPS:GPSLatitude"))
                          && tags.contains(QStringLiteral("GPS:GPSLongitude"));
        if (!five)
            return name + QStringLiteral(" lacks an edited field: ")
                   + QString::fromUtf8(QJsonDocument(tags).toJson(QJsonDocument::Compact));
        if (tags != other->second) {
            QStringList keys;
            for (const QString &key : tags.keys())
                if (tags.value(key) != other->second.value(key))
                    keys << key;
            for (const QString &key : other->second.keys())
                if (!tags.contains(key))
                    keys << key;
            return name + QStringLiteral(": the pipeline and the batch wrote different tags: ") + keys.join(u' ');
        }
    }
    return {};
}

struct TRound {
    double Pipeline = 0, Batch = 0, PipelineProcessor = 0, PipelineOwn = 0, BatchProcessor = 0;
};

// With BENCH_TRACE set, the start and end of a phase on the monotonic clock
// (perf record -k CLOCK_MONOTONIC, then perf report --time START,END).
void Trace(const char *phase, Clock::time_point start)
{
    static const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    if (!trace)
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double end = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    std::fprintf(stderr, "%s %.6f,%.6f\n", phase, end - Seconds(start), end);
}

void BM_SaveChanges100CameraJpegs(benchmark::State &state)
{
    QTemporaryDir dir;
    dir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP"));
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    const QList<QByteArray> env = GetExifToolEnvironment();
    InstallImageDataReader();

    TfrmLodestampMain window;
    // A report of warnings must not wait for a person.
    TfrmLodestampMain::DialogRunner = [](QDialog &) { return 1; };
    TEditCommands &edits = *window.Edits;
    edits.FormatOptions = &formats;
    const int workers = QThread::idealThreadCount();
    edits.WorkerCount = workers;
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    edits.SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);

    std::vector<TRound> rounds;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char *folder : {"pipeline", "batch", "stand"})
            QDir(dir.filePath(QLatin1String(folder))).removeRecursively();
        const QStringList pipelineFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("pipeline")), ImageCount, Size);
        const QStringList batchFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("batch")), ImageCount, Size);
        const QStringList standFiles = camerajpegs::Fill(dir.filePath(QStringLiteral("stand")), 1, Size);
        if (pipelineFiles.size() != ImageCount || batchFiles.size() != ImageCount || standFiles.size() != 1) {
            state.SkipWithError("the camera JPEGs could not be made");
            return;
        }
        fileBytes = QFileInfo(pipelineFiles.first()).size();
        std::vector<std::unique_ptr<TimageData>> images;
        QByteArray batch;
        for (int i = 0; i < ImageCount; ++i) {
            images.push_back(ReadRecord(pipelineFiles[i], i));
            // The save takes the zone from the GPS time, as the pipeline does
            // first; without one it would ask for it.
            auto stand = ReadRecord(standFiles[0], i);
            stand->SetTimeZonesFromGpsDate();
            if (!stand->HasTakenDateTimeZone()) {
                state.SkipWithError("the taken date lacks its zone: the save would ask for one");
                return;
            }
            const QByteArray text = ArgFileText(*stand, formats);
            // The batch: each command of the file's argument file, the file at
            // its end, then "-execute", as "-common_args FILE" gives them.
            const auto commands = TExifToolSession::Commands({}, text, {}, QFile::encodeName(batchFiles[i]),
                                                             text.toLower().contains("-execute"));
            for (const QList<QByteArray> &command : *commands)
                batch += command.join('\n') + "\n-execute\n";
        }
        const QString batchFile = dir.filePath(QStringLiteral("batch.args"));
        WriteFile(batchFile, batch);
        std::vector<TimageData *> raw;
        for (const auto &image : images)
            raw.push_back(image.get());
        edits.AllImages = [&raw] { return raw; };
        state.ResumeTiming();

        TRound round;
        const auto pipelineStart = Clock::now();
        const TProcessor pipelineBefore;
        edits.SaveChanges(false);
        round.Pipeline = Seconds(pipelineStart);
        const TProcessor pipelineAfter;
        round.PipelineProcessor = pipelineAfter.Total() - pipelineBefore.Total();
        round.PipelineOwn = pipelineAfter.Self - pipelineBefore.Self;
        Trace("pipeline", pipelineStart);
        if (edits.SaveLog().GetProblemCount() > 0) {
            state.SkipWithError(edits.SaveLog().GetItem(0)->GetText().constData());
            return;
        }

        const auto batchStart = Clock::now();
        const TProcessor batchBefore;
        const platform::ProcessResult result =
            platform::runProcess("exiftool", {"-@", QFile::encodeName(batchFile)}, {}, env);
        round.Batch = Seconds(batchStart);
        round.BatchProcessor = TProcessor().Total() - batchBefore.Total();
        Trace("batch", batchStart);
        if (!result.started || result.exitCode != 0) {
            state.SkipWithError(result.errorOutput.left(2000).constData());
            return;
        }

        state.PauseTiming();
        // Both wrote every file, and the same tags into each.
        if (const QString difference = CompareWritten(pipelineFiles, batchFiles); !difference.isEmpty()) {
            state.SkipWithError(difference.left(2000).toUtf8().constData());
            return;
        }
        rounds.push_back(round);
        // The first round starts the sessions; the later ones find them running.
        std::printf("round %zu: pipeline %.2f s (processor %.2f s, ours %.2f s), batch %.2f s (processor %.2f s), "
                    "ratio %.2f\n",
                    rounds.size(), round.Pipeline, round.PipelineProcessor, round.PipelineOwn, round.Batch,
                    round.BatchProcessor, round.Batch / round.Pipeline);
        std::fflush(stdout);
        state.ResumeTiming();
    }
    if (rounds.empty())
        return;
    std::vector<double> ratios, pipeline, batch;
    double pipelineProcessor = 0, batchProcessor = 0;
    for (const TRound &round : rounds) {
        ratios.push_back(round.Batch / round.Pipeline);
        pipeline.push_back(round.Pipeline);
        batch.push_back(round.Batch);
        pipelineProcessor += round.PipelineProcessor;
        batchProcessor += round.BatchProcessor;
    }
    for (std::vector<double> *values : {&ratios, &pipeline, &batch})
        std::sort(values->begin(), values->end());
    const size_t middle = rounds.size() / 2;
    const double n = double(rounds.size());
    state.counters["pipeline_s"] = pipeline[middle];
    state.counters["batch_s"] = batch[middle];
    state.counters["x_batch"] = ratios[middle];
    state.counters["workers"] = workers;
    state.counters["cpu_pipeline_s"] = pipelineProcessor / n;
    state.counters["cpu_batch_s"] = batchProcessor / n;
    const char *goal = workers >= 8 ? "goal 3x on 8 cores" : workers <= 2 ? "goal 1.5x on 2 cores" : "goals 3x on 8 cores, 1.5x on 2";
    std::printf("Saved title, keywords, city, rating and GPS into %d camera JPEGs of %.1f MB each (24 MP) with %d save "
                "workers, %zu interleaved rounds, every file read back: pipeline median %.2f s (processor %.2f s), "
                "one batch ExifTool -execute run median %.2f s (processor %.2f s); ratio min %.2f median %.2f max "
                "%.2f (%s)\n",
                ImageCount, double(fileBytes) / 1e6, workers, rounds.size(), pipeline[middle], pipelineProcessor / n,
                batch[middle], batchProcessor / n, ratios.front(), ratios[middle], ratios.back(), goal);
}
// Five rounds, or BENCH_ROUNDS (one round to trace a save).
int Rounds()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : 5;
}
BENCHMARK(BM_SaveChanges100CameraJpegs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(Rounds());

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
