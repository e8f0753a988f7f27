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
//
// After those rows, the preview pane's 800-pixel picture of a 24-megapixel
// camera JPEG, whole process against whole process: "preview_once" (the
// preview's own loader, fitted into 800 x 800, then the process ends) and
// "vipsthumbnail -s 800", run in turns A B A B; the ratio of each pair,
// min/median/max, against the goal of 2x.
#include "CameraJpegs.h"
#include "imagedata/ImageRoutines.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Kept when BENCH_KEEP is set, to profile either side on the same files.
QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("BENCH_KEEP"))
        dir.setAutoRemove(false);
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

// Seconds of one run of the program, its output thrown away; negative when
// it failed.
double RunOnce(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0
                     && waitpid(pid, &status, 0) == pid;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

struct TRatios {
    double Min = 0, Median = 0, Max = 0;
};

TRatios Summary(std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    return {ratios.front(), ratios[ratios.size() / 2], ratios.back()};
}

// The preview of a 24-megapixel camera JPEG against vipsthumbnail, in pairs.
void ComparePreviewWithVips()
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    const QByteArray &jpeg = camerajpegs::Template(QSize(6000, 4000));
    if (vips.isEmpty() || jpeg.isEmpty()) {
        std::printf("preview: vipsthumbnail or the camera JPEG is missing\n");
        return;
    }
    const QString source = Folder().filePath(QStringLiteral("camera24mp.jpg"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return;
    }
    const QString target = Folder().filePath(QStringLiteral("vips800.jpg"));
    const QStringList ours{source, QStringLiteral("800")};
    const QStringList peer{QStringLiteral("-s"), QStringLiteral("800"), QStringLiteral("-o"), target, source};
    // One run of each first: the file and both programs in the page cache.
    if (RunOnce(QString::fromUtf8(PREVIEW_ONCE), ours) < 0 || RunOnce(vips, peer) < 0
        || QImage(target).width() != 800) {
        std::printf("preview: a side failed\n");
        return;
    }
    constexpr int Rounds = 21;
    std::vector<double> ratios, oursSeconds, peerSeconds;
    for (int round = 0; round < Rounds; ++round) {
        const double a = RunOnce(QString::fromUtf8(PREVIEW_ONCE), ours);
        const double b = RunOnce(vips, peer);
        if (a <= 0 || b <= 0) {
            std::printf("preview: a side failed\n");
            return;
        }
        oursSeconds.push_back(a);
        peerSeconds.push_back(b);
        ratios.push_back(b / a);
    }
    const TRatios r = Summary(ratios);
    std::sort(oursSeconds.begin(), oursSeconds.end());
    std::sort(peerSeconds.begin(), peerSeconds.end());
    std::printf("800-px preview of a 24 MP camera JPEG (%.1f MB), whole process, %d interleaved pairs: preview_once "
                "median %.1f ms, vipsthumbnail -s 800 median %.1f ms; ratio min %.2f median %.2f max %.2f (goal 2x)\n",
                double(jpeg.size()) / 1e6, Rounds, oursSeconds[Rounds / 2] * 1000, peerSeconds[Rounds / 2] * 1000,
                r.Min, r.Median, r.Max);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ComparePreviewWithVips();
    if (GLodestampSeconds > 0 && GImageMagickSeconds > 0)
        std::printf("SaveResizedJpeg is %.1f times as fast as convert -define jpeg:size (%.1f ms vs %.1f ms; goal 3x)\n",
                    GImageMagickSeconds / GLodestampSeconds, GLodestampSeconds * 1000, GImageMagickSeconds * 1000);
    if (GLodestampSeconds > 0 && GVipsSeconds > 0)
        std::printf("SaveResizedJpeg is %.1f times as fast as vipsthumbnail -s 800 (%.1f ms vs %.1f ms)\n",
                    GVipsSeconds / GLodestampSeconds, GLodestampSeconds * 1000, GVipsSeconds * 1000);
    return 0;
}
