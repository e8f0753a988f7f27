// SPDX-License-Identifier: GPL-3.0-or-later
// The KMZ export of 1,000 placed 640 x 480 JPEGs, side by side with
// ImageMagick making only their 160-pixel thumbnails:
// - a first export into a new KMZ: a thumbnail and a marker icon per image,
//   the document, the thumbnail cache, the archive written;
// - a second export into the same KMZ, where every thumbnail and icon is
//   reused from the archive and only the document and the cache are new;
// - "mogrify -define jpeg:size=320x320 -thumbnail 160x160" over the same
//   1,000 files in one process (the size hint lets libjpeg decode at a
//   reduced scale, as ours does).
// Goals, printed at the end: the first export at least three times as fast as
// the peer, the second at most a tenth of the first.
#include "geodata/ExportGoogleEarth.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ImageCount = 1000;

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString PhotoFolder()
{
    return Folder().filePath(QStringLiteral("photos"));
}

// A 640 x 480 photo-like picture: gradients with noise.
QByteArray Photo(int seed)
{
    QImage picture(640, 480, QImage::Format_RGB888);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < picture.height(); ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = int(random.bounded(32));
            line[x * 3] = uchar((x * 255 / 640 + noise + seed * 20) & 0xFF);
            line[x * 3 + 1] = uchar((y * 255 / 480 + noise) & 0xFF);
            line[x * 3 + 2] = uchar(((x + y) / 8 + noise) & 0xFF);
        }
    }
    TImageLayer layer;
    layer.SetImage(picture);
    layer.Params.JpegQuality = 90;
    return layer.EncodeJpeg();
}

// The photo files (ten different pictures over and over) and their records,
// placed along a line.
struct Photos {
    Photos()
    {
        QDir().mkpath(PhotoFolder());
        std::vector<QByteArray> pictures;
        for (int i = 0; i < 10; ++i)
            pictures.push_back(Photo(i));
        for (int i = 0; i < ImageCount; ++i) {
            const QString path = PhotoFolder() + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(pictures[size_t(i % 10)]);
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
    }
    QStringList Files;
    std::vector<std::unique_ptr<TimageData>> Records;
};

Photos &TheFixture()
{
    static Photos photos;
    return photos;
}

double GFirstSeconds = 0;
double GSecondSeconds = 0;
double GMogrifySeconds = 0;

double MeanSeconds(const benchmark::State &state, double total)
{
    return state.iterations() > 0 ? total / double(state.iterations()) : 0;
}

// One export into the KMZ; the seconds from start to the end of the run.
double Export(const QString &kmz, bool &succeeded)
{
    std::vector<TimageData *> images;
    for (const auto &record : TheFixture().Records)
        images.push_back(record.get());
    TExportGoogleEarthSettings settings(Folder().filePath(QStringLiteral("config.ini")),
                                        QStringLiteral("ExportGoogleEarth"));
    settings.LoadTemplate(QString());
    TGpsTracks tracks;
    const auto start = std::chrono::steady_clock::now();
    TExportGoogleEarthThread thread(ekKmz, QImage(), settings, tracks, kmz, images);
    thread.start();
    thread.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    succeeded = thread.Succeeded();
    return seconds;
}

void BM_ExportNewKmz(benchmark::State &state)
{
    TheFixture();
    const QString kmz = Folder().filePath(QStringLiteral("new.kmz"));
    double total = 0;
    for (auto _ : state) {
        QFile::remove(kmz);
        bool ok = false;
        total += Export(kmz, ok);
        if (!ok)
            state.SkipWithError("export failed");
    }
    GFirstSeconds = MeanSeconds(state, total);
}
BENCHMARK(BM_ExportNewKmz)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_ExportIntoSameKmz(benchmark::State &state)
{
    TheFixture();
    const QString kmz = Folder().filePath(QStringLiteral("same.kmz"));
    bool ok = false;
    QFile::remove(kmz);
    (void)Export(kmz, ok);
    double total = 0;
    for (auto _ : state) {
        total += Export(kmz, ok);
        if (!ok)
            state.SkipWithError("export failed");
    }
    GSecondSeconds = MeanSeconds(state, total);
}
BENCHMARK(BM_ExportIntoSameKmz)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_MogrifyThumbnails(benchmark::State &state)
{
    const QString mogrify = QStandardPaths::findExecutable(QStringLiteral("mogrify"));
    if (mogrify.isEmpty()) {
        state.SkipWithError("mogrify not installed");
        return;
    }
    const QString out = Folder().filePath(QStringLiteral("mogrify"));
    QStringList arguments{"-path", out, "-define", "jpeg:size=320x320", "-thumbnail", "160x160", "-quality", "80"};
    arguments += TheFixture().Files;
    double total = 0;
    for (auto _ : state) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const auto start = std::chrono::steady_clock::now();
        const int code = QProcess::execute(mogrify, arguments);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0 || QDir(out).entryList(QDir::Files).size() != ImageCount)
            state.SkipWithError("mogrify failed");
    }
    GMogrifySeconds = MeanSeconds(state, total);
}
BENCHMARK(BM_MogrifyThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GFirstSeconds > 0 && GMogrifySeconds > 0)
        std::printf("The first export is %.1f times as fast as mogrify's thumbnails (%.0f ms vs %.0f ms; goal 3x)\n",
                    GMogrifySeconds / GFirstSeconds, GFirstSeconds * 1000, GMogrifySeconds * 1000);
    if (GFirstSeconds > 0 && GSecondSeconds > 0)
        std::printf("The second export takes %.3f of the first (%.0f ms vs %.0f ms; goal at most 0.1)\n",
                    GSecondSeconds / GFirstSeconds, GSecondSeconds * 1000, GFirstSeconds * 1000);
    return 0;
}
