// SPDX-License-Identifier: GPL-3.0-or-later
// The GPS synchronisation of 1,000 camera JPEGs (2 MP, a Canon maker note, an
// EXIF thumbnail, no GPS yet; a photo every 90 s) with a GPX track of a point
// a second, both made here, beside `exiftool -geotag` on the same files, both
// treating the taken dates as UTC (the process runs with TZ=UTC) and
// interpolating between points at most 60 s apart:
// - without writing the photos: our run (loading the track, matching, the
//   positions into the records; reading the records first is timed apart)
//   beside ExifTool writing the positions into XMP sidecars (-o %f.xmp), the
//   least it can write: it matches only while it writes;
// - with writing: our run and then the save of the positions through the
//   window's save pipeline, beside ExifTool writing into the photos, each
//   keeping a backup as the default options do.
// The track lies outside the photos' folder, so the run asks whether to keep
// it there; the bench answers No. The point and photo counts printed are
// those that were read.
#include "CameraJpegs.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "imagedata/SaveDataThread.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/GpsSync.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/SettingsRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int PhotoCount = 1000;
constexpr int PointCount = 100000;
constexpr int PhotoSpacingSeconds = 90;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

QTemporaryDir &WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString GpxPath()
{
    return WorkDir().filePath(QStringLiteral("track.gpx"));
}

QByteArray Stamp(int seconds)
{
    char text[32];
    const int day = 1 + seconds / 86400, h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
    std::snprintf(text, sizeof text, "2010:05:%02d %02d:%02d:%02d", day, h, m, s);
    return text;
}

// The track, made once per run: a walk with a point every second from
// 2010-05-01 00:00 UTC.
bool MakeTrack()
{
    static const bool made = [] {
        QFile gpx(GpxPath());
        if (!gpx.open(QIODevice::WriteOnly))
            return false;
        QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Walk</name><trkseg>\n";
        char line[200];
        for (int i = 0; i < PointCount; ++i) {
            const int s = i % 60, m = (i / 60) % 60, h = (i / 3600) % 24, d = 1 + i / 86400;
            std::snprintf(line, sizeof line,
                          "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2010-05-%02dT%02d:%02d:%02dZ</time>"
                          "</trkpt>\n",
                          47.0 + i * 1e-6, 11.0 + (i % 1000) * 1e-5, 500.0 + (i % 300) * 0.5, d, h, m, s);
            chunk += line;
            if (chunk.size() > (1 << 20)) {
                gpx.write(chunk);
                chunk.clear();
            }
        }
        chunk += "</trkseg></trk>\n</gpx>\n";
        return gpx.write(chunk) == chunk.size();
    }();
    return made;
}

// A folder of the photos, each with its own taken date within the track.
bool MakePhotos(const QString &folder)
{
    const QByteArray &camera = camerajpegs::Template(QSize(1600, 1200), false);
    if (camera.isEmpty() || !QDir().mkpath(folder))
        return false;
    for (int i = 0; i < PhotoCount; ++i) {
        QByteArray bytes = camera;
        bytes.replace(camerajpegs::TemplateTakenDate, Stamp(300 + i * PhotoSpacingSeconds));
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The options dialog as the user leaves it: the file, interpolation, a
// minute of difference, the computer's (UTC) clock; OK loads the file.
class TBenchDialog : public IGpsSyncDialog {
public:
    TBenchDialog(TGpsTracks &sync, int &points) : FSync(sync), FPoints(points) {}
    int ShowModal() override
    {
        LoadTrackFile(FSync, GpxPath(), nullptr, false, true);
        FPoints = 0;
        for (int i = 0; i < FSync.GetCount(); ++i)
            FPoints += FSync.GetTrack(i)->GetPointCount();
        return 1;
    }
    QByteArray GetTimeZoneId() const override { return "local"; }
    double GetTimeOffset() const override { return 0; }
    bool GetUseWebServiceTimeZone() const override { return false; }
    bool GetIgnoreExistingTimeZone() const override { return true; }
    bool IsLocalTimeMode() const override { return true; }
    bool GetInterpolate() const override { return true; }
    double GetMaxTimeDifference() const override { return 60 / 86400.0; }
    bool GetAddOffsetToTakenDate() const override { return false; }
    bool GetAddTimeZoneToTakenDate() const override { return false; }

private:
    TGpsTracks &FSync;
    int &FPoints;
};

struct TFigures {
    double Ours = 0, Reading = 0, Saving = 0, ExifToolSidecars = 0, ExifToolPhotos = 0;
    int Points = 0, Positioned = 0;
};
TFigures GFigures;

// The records of the folder's photos, read as the file list reads them.
std::vector<std::unique_ptr<TimageData>> ReadRecords(const QString &folder)
{
    std::vector<std::unique_ptr<TimageData>> records;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
        auto record = std::make_unique<TimageData>();
        record->SetFileName(QDir(folder).filePath(name));
        record->Refresh(false);
        records.push_back(std::move(record));
    }
    return records;
}

// One synchronisation of the records with its dialog and summary answered;
// returns the records it positioned.
std::vector<TimageData *> Synchronise(const std::vector<std::unique_ptr<TimageData>> &records, const QString &folder,
                                      int &points)
{
    std::vector<TGpsSyncCandidate> selected;
    for (const auto &record : records)
        selected.push_back({record.get(), true});
    TGpsTracks windowTracks;
    TChangesHistory history;
    TGpsSyncItems results;
    TGpsSyncHooks hooks;
    hooks.CreateDialog = [&points](const std::vector<TimageData *> &, int, TGpsTracks &sync, TDateTime) {
        return std::make_unique<TBenchDialog>(sync, points);
    };
    hooks.ShowSummary = [](const TGpsSyncItems &) { return 6; };
    TGpsSyncOptions options;
    options.CurrentFolder = folder;
    TGpsSyncRun run(windowTracks, history, results, hooks, options);
    // Keep the track where it is.
    TMessageDialogScript answers({mrNo});
    run.Run(selected, nullptr, 1000, 1000);
    return run.Synced;
}

// Our run without writing: the records are read (timed apart), then the run.
void BM_OurSyncRun(benchmark::State &state)
{
    const QString folder = WorkDir().filePath(QStringLiteral("photos"));
    if (!MakeTrack() || !MakePhotos(folder)) {
        state.SkipWithError("the track or the photos could not be made");
        return;
    }
    GpsTrackCache = nullptr; // every run parses the file
    double total = 0, reading = 0;
    for (auto _ : state) {
        const auto readStart = Clock::now();
        const auto records = ReadRecords(folder);
        reading += Seconds(readStart);
        const auto start = Clock::now();
        const std::vector<TimageData *> synced = Synchronise(records, folder, GFigures.Points);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        GFigures.Positioned = int(synced.size());
        if (synced.size() != records.size() || records.size() != PhotoCount)
            state.SkipWithError("not every photo was positioned");
    }
    GFigures.Ours = total / double(state.iterations());
    GFigures.Reading = reading / double(state.iterations());
}
BENCHMARK(BM_OurSyncRun)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Our run with writing: the run, then the window's save of every positioned
// record, one save worker per processor.
void BM_OurSyncRunAndSave(benchmark::State &state)
{
    std::vector<TFileFormatOptions> formats = CreateFileFormatOptions();
    TfrmLodestampMain window;
    int dialogs = 0;
    TfrmLodestampMain::DialogRunner = [&dialogs](QDialog &) { return ++dialogs, 1; };
    TEditCommands &edits = *window.Edits;
    edits.FormatOptions = &formats;
    edits.WorkerCount = QThread::idealThreadCount();
    TSaveDataOptions saveOptions;
    saveOptions.ExifToolPath = QStringLiteral("exiftool");
    edits.SaveFunction = MakeExifToolSaveFunction(saveOptions, &formats);
    double total = 0, saving = 0;
    int run = 0;
    for (auto _ : state) {
        const QString folder = WorkDir().filePath(QStringLiteral("ours%1").arg(run++));
        if (!MakeTrack() || !MakePhotos(folder)) {
            state.SkipWithError("the track or the photos could not be made");
            return;
        }
        const auto records = ReadRecords(folder);
        int points = 0;
        const auto start = Clock::now();
        std::vector<TimageData *> synced = Synchronise(records, folder, points);
        const auto saveStart = Clock::now();
        edits.AllImages = [&synced] { return synced; };
        edits.SaveChanges(false);
        saving += Seconds(saveStart);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        if (synced.size() != PhotoCount || edits.SaveLog().GetErrorCount() > 0 || dialogs > 0
            || edits.SaveLog().GetCount() != PhotoCount)
            state.SkipWithError("not every photo was positioned and saved without a question");
        QDir(folder).removeRecursively();
    }
    GFigures.Saving = total / double(state.iterations());
    state.counters["save_s"] = saving / double(state.iterations());
    state.counters["workers"] = edits.WorkerCount;
}
BENCHMARK(BM_OurSyncRunAndSave)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// ExifTool's geotag over a copy of the photos; `into` is appended to its
// arguments (where it writes). True when it wrote every photo's target.
bool ExifToolGeotag(benchmark::State &state, const QStringList &into, const QString &folder, double &seconds)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty() || !MakeTrack() || !MakePhotos(folder)) {
        state.SkipWithError("exiftool, the track or the photos are missing");
        return false;
    }
    const auto start = Clock::now();
    QProcess p;
    p.start(exiftool, QStringList{QStringLiteral("-q"), QStringLiteral("-api"), QStringLiteral("GeoMaxIntSecs=60"),
                                  QStringLiteral("-api"), QStringLiteral("GeoMaxExtSecs=60"),
                                  QStringLiteral("-geotag"), GpxPath(),
                                  QStringLiteral("-geotime<${DateTimeOriginal}+00:00")}
                          + into + QStringList{folder});
    p.waitForFinished(-1);
    seconds = Seconds(start);
    state.SetIterationTime(seconds);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Into sidecars (the least ExifTool can write while it matches), or into
// the photos, keeping backups.
void BM_ExifToolGeotag(benchmark::State &state, bool sidecars)
{
    const QStringList into = sidecars ? QStringList{QStringLiteral("-o"), QStringLiteral("%d%f.xmp")} : QStringList();
    const QString written = sidecars ? QStringLiteral("*.xmp") : QStringLiteral("*.JPG_original");
    double total = 0;
    int run = 0;
    for (auto _ : state) {
        const QString folder = WorkDir().filePath(QStringLiteral("exiftool%1").arg(run++));
        double seconds = 0;
        if (!ExifToolGeotag(state, into, folder, seconds)
            || QDir(folder).entryList({written}, QDir::Files).size() != PhotoCount)
            state.SkipWithError("exiftool did not write for every photo");
        total += seconds;
        QDir(folder).removeRecursively();
    }
    (sidecars ? GFigures.ExifToolSidecars : GFigures.ExifToolPhotos) = total / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_ExifToolGeotag, Sidecars, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_ExifToolGeotag, Photos, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetExifToolConfigFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    InstallImageDataReader();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const TFigures &f = GFigures;
    if (f.Ours > 0 && f.ExifToolSidecars > 0)
        std::printf("\nGPS sync of %d camera JPEGs on a track of %d points, without writing the photos: ours %.1f ms "
                    "(reading the records first: %.1f ms more), exiftool -geotag into sidecars %.1f ms: %.0f times as "
                    "fast (%.0f with the reading)\n",
                    f.Positioned, f.Points, f.Ours * 1000, f.Reading * 1000, f.ExifToolSidecars * 1000,
                    f.ExifToolSidecars / f.Ours, f.ExifToolSidecars / (f.Ours + f.Reading));
    if (f.Saving > 0 && f.ExifToolPhotos > 0)
        std::printf("With writing the photos: ours (run and save) %.1f ms (reading the records first: %.1f ms more), "
                    "exiftool -geotag %.1f ms: %.1f times as fast (%.1f with the reading)\n",
                    f.Saving * 1000, f.Reading * 1000, f.ExifToolPhotos * 1000, f.ExifToolPhotos / f.Saving,
                    f.ExifToolPhotos / (f.Saving + f.Reading));
    return 0;
}
