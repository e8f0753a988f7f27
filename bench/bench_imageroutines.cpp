// SPDX-License-Identifier: GPL-3.0-or-later
// An 800-pixel JPEG copy of a 24-megapixel JPEG: SaveResizedJpeg against
// ImageMagick's "convert -resize 800x800" of the same file, side by side.
// The ratio of the two is printed at the end; the copy should be at least
// three times faster, which scaled JPEG decoding makes possible.
#include "imagedata/ImageRoutines.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

double MeanSeconds(const benchmark::State &state, double total)
{
    return state.iterations() > 0 ? total / double(state.iterations()) : 0;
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

void BM_ImageMagickConvertResize800(benchmark::State &state)
{
    const QString source = Source();
    const QString target = Folder().filePath("magick.jpg");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int code = QProcess::execute("convert", {source, "-resize", "800x800", target});
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0)
            state.SkipWithError("convert failed (is ImageMagick installed?)");
    }
    GImageMagickSeconds = MeanSeconds(state, total);
}
BENCHMARK(BM_ImageMagickConvertResize800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GLodestampSeconds > 0 && GImageMagickSeconds > 0)
        std::printf("SaveResizedJpeg is %.1f times as fast as convert -resize (%.1f ms vs %.1f ms)\n",
                    GImageMagickSeconds / GLodestampSeconds, GLodestampSeconds * 1000, GImageMagickSeconds * 1000);
    return 0;
}
