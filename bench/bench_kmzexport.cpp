// SPDX-License-Identifier: GPL-3.0-or-later
// The KMZ export of 300 placed 24-megapixel camera JPEGs (6000 x 4000, the
// EXIF of a camera), side by side with libvips making only their 160-pixel
// thumbnails:
// - A: a first export into a new KMZ with a worker per processor: a thumbnail
//   and a marker icon per image, the document, the thumbnail cache, the
//   archive written;
// - B: "vipsthumbnail -s 160" over the same 300 files, shared out among as
//   many processes running at once as the export has workers (it too
//   decodes a JPEG at a reduced scale);
// - C: the same export as A with a single worker, as thumbnails were made
//   before they were made side by side.
// The three run in turn, A B C A B C ..., for a number of rounds (the first
// argument, at least 5), so that a load that comes and goes falls on all of
// them alike. Printed: the minimum, median and maximum of each round's
// ratios, with the goal of at least four times the single worker's speed on
// eight processors; then a second export into the same KMZ, where every
// thumbnail and icon is reused, against the goal of at most a tenth of the
// first. The photos are hard links of one file, as a camera's folder would be
// read from the page cache.
#include "CameraJpegs.h"
#include "geodata/ExportGoogleEarth.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ImageCount = 300;
constexpr QSize PhotoSize(6000, 4000);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct TPhotos {
    QTemporaryDir Dir;
    QStringList Files;
    std::vector<std::unique_ptr<TimageData>> Records;

    QString Folder() const { return Dir.filePath(QStringLiteral("photos")); }

    bool Make()
    {
        const QByteArray &jpeg = camerajpegs::Template(PhotoSize, true);
        if (jpeg.isEmpty())
            return false;
        QDir().mkpath(Folder());
        const QString source = Dir.filePath(QStringLiteral("source.jpg"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return false;
        file.close();
        for (int i = 0; i < ImageCount; ++i) {
            const QString path = Folder() + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                return false;
            Files << path;
            SetImageDataReadFunction([&](TimageData &record) {
                record.SetFileName(path);
                record.SetSourcePosition(srcExif, 0, 47 + i * 1e-4, 8 + i * 1e-4);
                return true;
            });
            Records.push_back(std::make_unique<TimageData>());
            Records.back()->Refresh(false);
            Records.back()->InitGpsAndDateValues();
        }
        SetImageDataReadFunction(nullptr);
        std::printf("%d photos of %d x %d, %lld bytes each\n", ImageCount, PhotoSize.width(), PhotoSize.height(),
                    qlonglong(jpeg.size()));
        return true;
    }
};

// One export into the KMZ with the workers given (0: one per processor); the
// seconds from its start to the end of the run, or a negative number when it
// failed.
double Export(TPhotos &photos, const QString &kmz, int workers)
{
    std::vector<TimageData *> images;
    for (const auto &record : photos.Records)
        images.push_back(record.get());
    TExportGoogleEarthSettings settings(photos.Dir.filePath(QStringLiteral("config.ini")),
                                        QStringLiteral("ExportGoogleEarth"));
    settings.LoadTemplate(QString());
    TGpsTracks tracks;
    const auto start = Clock::now();
    TExportGoogleEarthThread thread(ekKmz, QImage(), settings, tracks, kmz, images);
    thread.ThumbnailWorkers = workers;
    thread.start();
    thread.wait();
    const double seconds = Seconds(start);
    return thread.Succeeded() ? seconds : -1;
}

double FreshExport(TPhotos &photos, int workers)
{
    const QString kmz = photos.Dir.filePath(QStringLiteral("new.kmz"));
    QFile::remove(kmz);
    return Export(photos, kmz, workers);
}

// "xargs -P N vipsthumbnail -s 160": the files shared out among N
// vipsthumbnail processes running at once, N the export's worker count, so
// both sides have the same cores.
double Vipsthumbnail(TPhotos &photos, const QString &program, int processes)
{
    const QString out = photos.Dir.filePath(QStringLiteral("vips"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const QStringList common{QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-o"),
                             out + QStringLiteral("/%s.jpg[Q=80]")};
    const int share = (int(photos.Files.size()) + processes - 1) / processes;
    std::vector<std::unique_ptr<QProcess>> running;
    const auto start = Clock::now();
    for (int from = 0; from < photos.Files.size(); from += share) {
        auto process = std::make_unique<QProcess>();
        process->start(program, common + photos.Files.mid(from, share));
        running.push_back(std::move(process));
    }
    bool ok = true;
    for (const auto &process : running)
        ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0 && ok;
    const double seconds = Seconds(start);
    return ok && QDir(out).entryList(QDir::Files).size() == ImageCount ? seconds : -1;
}

struct TSpread {
    double Min, Median, Max;
};

TSpread Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::fprintf(stderr, "vipsthumbnail (libvips-tools) is not installed\n");
        return 1;
    }
    TPhotos photos;
    if (!photos.Make()) {
        std::fprintf(stderr, "the photos cannot be made\n");
        return 1;
    }
    const int processors = QThread::idealThreadCount();
    std::printf("%d processors; load average at the start: ", processors);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    std::printf("%s", loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().constData() : "unknown\n");

    // A warm-up of each, untimed: the page cache, the program's libraries.
    if (FreshExport(photos, 0) < 0 || Vipsthumbnail(photos, vips, processors) < 0) {
        std::fprintf(stderr, "the export or vipsthumbnail failed\n");
        return 1;
    }
    std::vector<double> ours, peer, single, overPeer, overSingle;
    for (int round = 1; round <= rounds; ++round) {
        const double a = FreshExport(photos, 0);
        const double b = Vipsthumbnail(photos, vips, processors);
        const double c = FreshExport(photos, 1);
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        ours.push_back(a);
        peer.push_back(b);
        single.push_back(c);
        overPeer.push_back(b / a);
        overSingle.push_back(c / a);
        std::printf("round %d: export %.0f ms, vipsthumbnail %.0f ms, export with one worker %.0f ms\n", round,
                    a * 1000, b * 1000, c * 1000);
        std::fflush(stdout);
    }
    const TSpread a = Spread(ours), b = Spread(peer), c = Spread(single);
    const TSpread vsPeer = Spread(overPeer), vsSingle = Spread(overSingle);
    std::printf("export (%d workers): min %.0f / median %.0f / max %.0f ms, %.1f ms a photo (median)\n", processors,
                a.Min * 1000, a.Median * 1000, a.Max * 1000, a.Median * 1000 / ImageCount);
    std::printf("vipsthumbnail -s 160 in %d processes: min %.0f / median %.0f / max %.0f ms\n", processors, b.Min * 1000, b.Median * 1000,
                b.Max * 1000);
    std::printf("export (one worker): min %.0f / median %.0f / max %.0f ms, %.1f ms a photo (median)\n",
                c.Min * 1000, c.Median * 1000, c.Max * 1000, c.Median * 1000 / ImageCount);
    std::printf("speed over one worker: min %.2fx / median %.2fx / max %.2fx (goal: at least 4x on 8 processors)\n",
                vsSingle.Min, vsSingle.Median, vsSingle.Max);
    std::printf("speed over vipsthumbnail: min %.2fx / median %.2fx / max %.2fx (goal: at least 2x)\n",
                vsPeer.Min, vsPeer.Median, vsPeer.Max);

    // A second export into the same KMZ reuses every thumbnail and icon.
    const QString same = photos.Dir.filePath(QStringLiteral("same.kmz"));
    const double first = Export(photos, same, 0);
    const double second = Export(photos, same, 0);
    if (first > 0 && second > 0)
        std::printf("the second export takes %.3f of the first (%.0f ms vs %.0f ms; goal at most 0.1)\n",
                    second / first, second * 1000, first * 1000);
    return 0;
}
