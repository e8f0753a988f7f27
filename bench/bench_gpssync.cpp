// SPDX-License-Identifier: GPL-3.0-or-later
// The GPS synchronisation over 1,000 JPEGs and a 100,000-point GPX file,
// both made here: our run (loading the track, the preview, the write pass
// into the records; no saving; the records' reading is timed apart) against
// `exiftool -geotag` writing the same photos into a scratch folder. Both
// treat the taken dates as UTC (the process runs with TZ=UTC) and
// interpolate between the points.
//
//   bench_gpssync          the comparison and the ratio
#include "geodata/GpsTracks.h"
#include "geodata/TrackCache.h"
#include "geodata/TrackLoading.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "mainwindow/GpsSync.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int PhotoCount = 1000;
constexpr int PointCount = 100000;
constexpr int PhotoSpacingSeconds = 90;

QTemporaryDir &WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString PhotoFolder()
{
    return WorkDir().filePath(QStringLiteral("photos"));
}

QString GpxPath()
{
    return WorkDir().filePath(QStringLiteral("track.gpx"));
}

// A JPEG with an Exif segment holding only DateTimeOriginal.
QByteArray DatedJpeg(const QByteArray &jpeg, const QByteArray &dateTime)
{
    QByteArray tiff;
    {
        QDataStream out(&tiff, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("II", 2);
        // Header, IFD0 with the Exif IFD pointer, the Exif IFD with the date.
        const quint16 ifd0[] = {42, 8, 0, 1, 0x8769, 4, 1, 0, 26, 0, 0, 0, 1, 0x9003, 2, 20, 0, 44, 0, 0, 0};
        for (const quint16 word : ifd0)
            out << word;
        out.writeRawData(dateTime.left(19).constData(), 19);
        out << quint8(0);
    }
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment.append("Exif\0\0", 6);
    segment.append(tiff);
    QByteArray result = jpeg;
    result.insert(2, segment);
    return result;
}

QByteArray Stamp(int seconds)
{
    char text[32];
    const int day = 1 + seconds / 86400, h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
    std::snprintf(text, sizeof text, "2010:05:%02d %02d:%02d:%02d", day, h, m, s);
    return text;
}

// The photos and the track, made once per run: a walk with a point every
// second from 2010-05-01 00:00 UTC, and a photo every 90 s within it.
void MakeFixtures()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    QDir().mkpath(PhotoFolder());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 80))
        std::abort();
    for (int i = 0; i < PhotoCount; ++i) {
        QFile file(QDir(PhotoFolder()).filePath(QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(DatedJpeg(jpeg, Stamp(300 + i * PhotoSpacingSeconds))) < 0)
            std::abort();
    }
    QFile gpx(GpxPath());
    if (!gpx.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Walk</name><trkseg>\n";
    char line[200];
    for (int i = 0; i < PointCount; ++i) {
        const int s = i % 60, m = (i / 60) % 60, h = (i / 3600) % 24, d = 1 + i / 86400;
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2010-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                      47.0 + i * 1e-6, 11.0 + (i % 1000) * 1e-5, 500.0 + (i % 300) * 0.5, d, h, m, s);
        chunk += line;
        if (chunk.size() > (1 << 20)) {
            gpx.write(chunk);
            chunk.clear();
        }
    }
    chunk += "</trkseg></trk>\n</gpx>\n";
    gpx.write(chunk);
}

// The options dialog as the user leaves it: the file, interpolation, a
// minute of difference, the computer's (UTC) clock; OK loads the file.
class TBenchDialog : public IGpsSyncDialog {
public:
    explicit TBenchDialog(TGpsTracks &sync) : FSync(sync) {}
    int ShowModal() override
    {
        LoadTrackFile(FSync, GpxPath(), nullptr, false, true);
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
};

double GOurs = 0, GRead = 0, GExifTool = 0;

// One run: the photos' records are read as the file list reads them (timed
// on their own), then the synchronisation with its dialog and summary
// answered is timed; returns the number of positioned photos.
int OurRun(double &readSeconds, double &runSeconds)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<TimageData>> records;
    std::vector<TGpsSyncCandidate> selected;
    for (const QString &name : QDir(PhotoFolder()).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        auto record = std::make_unique<TimageData>();
        record->SetFileName(QDir(PhotoFolder()).filePath(name));
        record->Refresh(false);
        selected.push_back({record.get(), true});
        records.push_back(std::move(record));
    }
    readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    TGpsTracks windowTracks;
    TChangesHistory history;
    TGpsSyncItems results;
    TGpsSyncHooks hooks;
    hooks.CreateDialog = [](const std::vector<TimageData *> &, int, TGpsTracks &sync, TDateTime) {
        return std::make_unique<TBenchDialog>(sync);
    };
    hooks.ShowSummary = [](const TGpsSyncItems &) { return 6; };
    TGpsSyncOptions options;
    options.CurrentFolder = WorkDir().path();
    TGpsSyncRun run(windowTracks, history, results, hooks, options);
    run.Run(selected, nullptr, 1000, 1000);
    runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return int(run.Synced.size());
}

void BM_OurSyncRun(benchmark::State &state)
{
    MakeFixtures();
    GpsTrackCache = nullptr; // every run parses the file
    InstallImageDataReader();
    double total = 0, reading = 0;
    for (auto _ : state) {
        double readSeconds = 0, runSeconds = 0;
        const int synced = OurRun(readSeconds, runSeconds);
        state.SetIterationTime(runSeconds);
        total += runSeconds;
        reading += readSeconds;
        if (synced != PhotoCount)
            state.SkipWithError("not every photo was positioned");
    }
    GOurs = total / double(state.iterations());
    GRead = reading / double(state.iterations());
}
BENCHMARK(BM_OurSyncRun)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ExifToolGeotag(benchmark::State &state)
{
    MakeFixtures();
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty()) {
        state.SkipWithError("exiftool not installed");
        return;
    }
    double total = 0;
    int run = 0;
    for (auto _ : state) {
        const QString scratch = WorkDir().filePath(QStringLiteral("scratch%1").arg(run++));
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(exiftool, {QStringLiteral("-q"), QStringLiteral("-api"), QStringLiteral("GeoMaxIntSecs=60"),
                           QStringLiteral("-api"), QStringLiteral("GeoMaxExtSecs=60"), QStringLiteral("-geotag"),
                           GpxPath(), QStringLiteral("-geotime<${DateTimeOriginal}+00:00"), QStringLiteral("-o"),
                           scratch + QLatin1Char('/'), PhotoFolder()});
        p.waitForFinished(-1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (p.exitCode() != 0 || QDir(scratch).entryList(QDir::Files).size() != PhotoCount)
            state.SkipWithError("exiftool did not write every photo");
        QDir(scratch).removeRecursively();
    }
    GExifTool = total / double(state.iterations());
}
BENCHMARK(BM_ExifToolGeotag)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GOurs > 0 && GExifTool > 0)
        std::printf("\nGPS sync of %d photos on a %d-point track: ours %.1f ms (reading the records first: "
                    "%.1f ms more), exiftool -geotag %.1f ms; %.0fx (%.0fx with the reading)\n",
                    PhotoCount, PointCount, GOurs * 1000, GRead * 1000, GExifTool * 1000, GExifTool / GOurs,
                    GExifTool / (GOurs + GRead));
    return 0;
}
