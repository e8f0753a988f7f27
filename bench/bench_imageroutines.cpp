// SPDX-License-Identifier: GPL-3.0-or-later
// An 800-pixel JPEG copy of a 24-megapixel JPEG, side by side on the same
// file and at the same quality (80):
// - SaveResizedJpeg: decodes at a reduced JPEG scale, resizes, encodes;
// - ImageMagick: "convert -define jpeg:size=1600x1600 SRC -resize 800x800",
//   where the size hint lets libjpeg decode at a reduced scale as well, so
//   both sides do the same work (without the hint ImageMagick decodes all
//   24 megapixels, which says nothing about the resize);
// - libvips: "vipsthumbnail -s 800", which shrinks on load the same way.
// The two peers are separate processes: their rows include starting the
// program (a few milliseconds). The ratios are printed at the end; the copy
// should be at least three times faster than ImageMagick.
#include "imagedata/ImageRoutines.h"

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

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A 6000 x 4000 photo-like picture: gradients with noise, so the JPEG has
// realistic detail to decode.
QString Source()
{
    static const QString path = [] {
        QImage picture(6000, 4000, QImage::Format_RGB888);
        QRandomGenerator random(42);
        for (int y = 0; y < picture.height(); ++y) {
            uchar *line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                const int noise = int(random.bounded(32));
                line[x * 3] = uchar((x * 255 / 6000 + noise) & 0xFF);
                line[x * 3 + 1] = uchar((y * 255 / 4000 + noise) & 0xFF);
                line[x * 3 + 2] = uchar(((x + y) / 40 + noise) & 0xFF);
            }
        }
        TImageLayer layer;
        layer.SetImage(picture);
        layer.Params.JpegQuality = 92;
        const QString file = Folder().filePath("24mp.jpg");
        layer.SaveToFileJpeg(file);
        return file;
    }();
    return path;
}

double GLodestampSeconds = 0;
double GImageMagickSeconds = 0;
double GVipsSeconds = 0;

double MeanSeconds(const benchmark::State &state, double total)
{
    return state.iterations() > 0 ? total / double(state.iterations()) : 0;
}

// Debian's ImageMagick binary itself where it is there, so that no launcher
// in front of "convert" is timed with it.
QString ImageMagickConvert()
{
    for (const char *name : {"convert-im6.q16", "magick", "convert"})
        if (const QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
            return path;
    return {};
}

// Mean seconds of one run of the program over the benchmark's iterations.
double TimePeer(benchmark::State &state, const QString &program, const QStringList &arguments, const QString &target)
{
    if (program.isEmpty()) {
        state.SkipWithError("peer program not installed");
        return 0;
    }
    double total = 0;
    for (auto _ : state) {
        QFile::remove(target);
        const auto start = std::chrono::steady_clock::now();
        const int code = QProcess::execute(program, arguments);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0 || QImage(target).width() != 800)
            state.SkipWithError("peer failed");
    }
    return MeanSeconds(state, total);
}

void BM_SaveResizedJpeg800(benchmark::State &state)
{
    const QString source = Source();
    const QString target = Folder().filePath("ours.jpg");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int w = 0, h = 0;
        SaveResizedJpeg(source, target, 800, 0, 0, w, h, 80);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (w != 800)
            state.SkipWithError("unexpected size");
    }
    GLodestampSeconds = MeanSeconds(state, total);
}
BENCHMARK(BM_SaveResizedJpeg800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ImageMagickScaledDecodeResize800(benchmark::State &state)
{
    const QString target = Folder().filePath("magick.jpg");
    GImageMagickSeconds = TimePeer(state, ImageMagickConvert(),
                                   {"-define", "jpeg:size=1600x1600", Source(), "-resize", "800x800", "-quality", "80",
                                    target},
                                   target);
}
BENCHMARK(BM_ImageMagickScaledDecodeResize800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_VipsThumbnail800(benchmark::State &state)
{
    const QString target = Folder().filePath("vips.jpg");
    GVipsSeconds = TimePeer(state, QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")),
                            {"-s", "800", "-o", target + "[Q=80]", Source()}, target);
}
BENCHMARK(BM_VipsThumbnail800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GLodestampSeconds > 0 && GImageMagickSeconds > 0)
        std::printf("SaveResizedJpeg is %.1f times as fast as convert -define jpeg:size (%.1f ms vs %.1f ms; goal 3x)\n",
                    GImageMagickSeconds / GLodestampSeconds, GLodestampSeconds * 1000, GImageMagickSeconds * 1000);
    if (GLodestampSeconds > 0 && GVipsSeconds > 0)
        std::printf("SaveResizedJpeg is %.1f times as fast as vipsthumbnail -s 800 (%.1f ms vs %.1f ms)\n",
                    GVipsSeconds / GLodestampSeconds, GLodestampSeconds * 1000, GVipsSeconds * 1000);
    return 0;
}
