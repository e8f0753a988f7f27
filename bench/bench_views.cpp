// SPDX-License-Identifier: GPL-3.0-or-later
// The preview and the thumbnails against vipsthumbnail, side by side:
// - twenty 24-megapixel JPEGs shown in turn in an 800 x 800 preview (from
//   ShowImage to OnImageShown, no next file) against one "vipsthumbnail -s
//   800" over the same files: the preview should take at most half the time
//   per picture;
// - thumbnails of 1,000 camera JPEGs (links to a few sources, warm cache)
//   until the last one is on the UI thread: from their EXIF thumbnails
//   beside one "exiftool -b -ThumbnailImage" over the files, which takes the
//   same thumbnails out; and from JPEGs without EXIF thumbnails beside one
//   "vipsthumbnail -s 120" over them, which decodes each picture scaled on
//   load as we do;
// - the first 50 thumbnails of a folder of 24-megapixel camera JPEGs without
//   EXIF thumbnails (the corpus of LODESTAMP_BENCH_CORPUS with the thumbnail
//   taken out by ExifTool, else camera files made here), as the file pane
//   makes them with a worker thread per core, against "xargs -P7 -n8
//   vipsthumbnail -s 160" over the same files; both sides pinned to the same
//   seven cores and run in turn, the ratio's minimum, median and maximum
//   printed with the goal.
// The ratios are printed at the end.
#include "CameraJpegs.h"
#include "imagedata/ImageLayer.h"
#include "views/ImageView.h"
#include "views/ThumbnailWorker.h"
#include "views/ImageViewWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A photo-like picture: gradients with noise, so the JPEG has realistic detail.
QImage Photo(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(32));
            line[x * 3] = uchar((x * 255 / width + noise + seed * 40) & 0xFF);
            line[x * 3 + 1] = uchar((y * 255 / height + noise) & 0xFF);
            line[x * 3 + 2] = uchar(((x + y) / 40 + noise) & 0xFF);
        }
    }
    return picture;
}

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    TImageLayer layer;
    layer.SetImage(image);
    layer.Params.JpegQuality = quality;
    return layer.EncodeJpeg();
}

void Put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A camera-like JPEG: an Exif segment with the orientation in IFD0 and a
// 160 x 120 thumbnail in IFD1.
QByteArray CameraJpeg(const QImage &picture, bool withThumbnail)
{
    QByteArray jpeg = EncodeJpeg(picture, 90);
    if (!withThumbnail)
        return jpeg;
    const QByteArray thumb = EncodeJpeg(picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 80);
    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 1); // IFD0: orientation
    Put16(tiff, 274);
    Put16(tiff, 3);
    Put32(tiff, 1);
    Put32(tiff, 1);
    Put32(tiff, 26); // IFD1 at 26
    Put16(tiff, 2);
    Put16(tiff, 513);
    Put16(tiff, 4);
    Put32(tiff, 1);
    Put32(tiff, 26 + 2 + 24 + 4);
    Put16(tiff, 514);
    Put16(tiff, 4);
    Put32(tiff, 1);
    Put32(tiff, quint32(thumb.size()));
    Put32(tiff, 0);
    tiff.append(thumb);
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((app1.size() + 2) >> 8));
    segment.append(char((app1.size() + 2) & 0xFF));
    segment.append(app1);
    jpeg.insert(2, segment);
    return jpeg;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Copies of a few sources as hard links: the same bytes for both sides,
// without filling the disk.
QStringList Linked(const QString &folder, const QStringList &sources, int count)
{
    QDir().mkpath(Folder().filePath(folder));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = Folder().filePath(QString("%1/img%2.jpg").arg(folder).arg(i, 4, 10, QChar('0')));
        if (::link(QFile::encodeName(sources[i % sources.size()]).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(sources[i % sources.size()], path);
        files.append(path);
    }
    return files;
}

const QStringList &PreviewFiles()
{
    static const QStringList files = [] {
        QStringList sources;
        for (int i = 0; i < 2; ++i) {
            sources.append(Folder().filePath(QString("24mp-%1.jpg").arg(i)));
            WriteFile(sources.last(), EncodeJpeg(Photo(6000, 4000, i), 92));
        }
        return Linked("preview", sources, 20);
    }();
    return files;
}

QStringList CameraFiles(bool withThumbnail)
{
    QStringList sources;
    for (int i = 0; i < 4; ++i) {
        sources.append(Folder().filePath(QString("camera-%1-%2.jpg").arg(int(withThumbnail)).arg(i)));
        WriteFile(sources.last(), CameraJpeg(Photo(4000, 3000, i), withThumbnail));
    }
    return Linked(withThumbnail ? "exif" : "plain", sources, 1000);
}

const QStringList &ExifFiles()
{
    static const QStringList files = CameraFiles(true);
    return files;
}

const QStringList &PlainFiles()
{
    static const QStringList files = CameraFiles(false);
    return files;
}

double VipsThumbnail(const QStringList &files, int size)
{
    const QString out = Folder().filePath(QString("vips%1").arg(size));
    QDir().mkpath(out);
    QStringList arguments = {"-s", QString::number(size), "-o", out + "/%s.jpg"};
    arguments += files;
    const auto start = std::chrono::steady_clock::now();
    const int code = QProcess::execute("vipsthumbnail", arguments);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? seconds : -1;
}

double GPreview = 0, GVipsPreview = 0, GExif = 0, GExifToolExif = 0, GPlain = 0, GVipsPlain = 0;

void BM_PreviewShowImage(benchmark::State &state)
{
    const QStringList &files = PreviewFiles();
    QWidget panel;
    panel.resize(800, 800);
    panel.show();
    TImageView view;
    view.SetParentPanel(&panel);
    bool shown = false;
    view.OnImageShown = [&](TImageView *) { shown = true; };
    double total = 0;
    qint64 pictures = 0;
    for (auto _ : state) {
        for (const QString &file : files) {
            shown = false;
            const auto start = std::chrono::steady_clock::now();
            view.ShowImage(file, QString(), 1);
            while (!shown)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++pictures;
        }
        if (view.IsEmpty())
            state.SkipWithError("nothing shown");
    }
    GPreview = pictures ? total / double(pictures) : 0;
    state.counters["ms_per_picture"] = GPreview * 1000;
}
BENCHMARK(BM_PreviewShowImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Mean seconds of one vipsthumbnail run over the files.
double RunVips(benchmark::State &state, const QStringList &files, int size)
{
    double total = 0;
    for (auto _ : state) {
        const double seconds = VipsThumbnail(files, size);
        if (seconds < 0)
            state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
        total += seconds;
    }
    return state.iterations() ? total / double(state.iterations()) : 0;
}

void BM_VipsThumbnail800(benchmark::State &state)
{
    const QStringList &files = PreviewFiles();
    GVipsPreview = RunVips(state, files, 800) / double(files.size());
    state.counters["ms_per_picture"] = GVipsPreview * 1000;
}
BENCHMARK(BM_VipsThumbnail800)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double RunThumbnails(const QStringList &files, bool useExifThumbnail)
{
    TThumbnailWorker worker;
    int received = 0;
    QObject::connect(&worker, &TThumbnailWorker::ThumbnailReady, &worker,
                     [&received](quint64, std::shared_ptr<TThumbInfo>) { ++received; });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files.size(); ++i) {
        TThumbRequest request;
        request.FileName = files[i];
        request.UseExifThumbnail = useExifThumbnail;
        worker.Request(quint64(i), request);
    }
    while (received < files.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Thumbnails(benchmark::State &state, bool exif)
{
    const QStringList &files = exif ? ExifFiles() : PlainFiles();
    double total = 0;
    for (auto _ : state)
        total += RunThumbnails(files, exif);
    (exif ? GExif : GPlain) = total / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_Thumbnails, ExifThumbnails, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Thumbnails, NoExifThumbnails, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_VipsThumbnail120NoExifThumbnails(benchmark::State &state)
{
    GVipsPlain = RunVips(state, PlainFiles(), 120);
}
BENCHMARK(BM_VipsThumbnail120NoExifThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The EXIF thumbnails of the files, taken out by one ExifTool into nothing.
void BM_ExifToolThumbnailImages(benchmark::State &state)
{
    const QStringList &files = ExifFiles();
    double total = 0;
    for (auto _ : state) {
        QProcess exiftool;
        exiftool.setStandardOutputFile(QProcess::nullDevice());
        const auto start = std::chrono::steady_clock::now();
        exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-b"), QStringLiteral("-ThumbnailImage")} + files);
        if (!exiftool.waitForFinished(600000) || exiftool.exitCode() != 0)
            state.SkipWithError("exiftool failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    GExifToolExif = state.iterations() ? total / double(state.iterations()) : 0;
}
BENCHMARK(BM_ExifToolThumbnailImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- the first 50 thumbnails against vipsthumbnail on equal cores --------

constexpr int FirstThumbnails = 50;
constexpr int EqualCores = 7;
constexpr int ThumbnailBox = 160;

// 24 MP camera files without an EXIF thumbnail: the corpus's first files
// with their thumbnail removed by ExifTool, else the ten cameras' EXIF over
// one picture, each file a copy of its own.
const QStringList &FilesWithoutExifThumbnails()
{
    static const QStringList files = [] {
        const QString folder = Folder().filePath(QStringLiteral("nothumb"));
        QDir().mkpath(folder);
        QStringList made;
        const QString corpus = qEnvironmentVariable("LODESTAMP_BENCH_CORPUS");
        const QStringList names = corpus.isEmpty() ? QStringList()
                                                   : QDir(corpus).entryList({QStringLiteral("*.JPG"), QStringLiteral("*.jpg")},
                                                                            QDir::Files, QDir::Name);
        if (names.size() >= FirstThumbnails) {
            // ExifTool refuses to rewrite a few of the makers' notes; the
            // files it wrote are taken in name order.
            QStringList arguments{QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-IFD1:all="), QStringLiteral("-o"),
                                  folder + QLatin1Char('/')};
            for (int i = 0; i < std::min<int>(3 * FirstThumbnails, int(names.size())); ++i)
                arguments << QDir(corpus).filePath(names[i]);
            QProcess::execute(QStringLiteral("exiftool"), arguments);
            for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
                if (made.size() < FirstThumbnails)
                    made << QDir(folder).filePath(name);
            if (made.size() == FirstThumbnails) {
                std::printf("first thumbnails: %d corpus files without their EXIF thumbnail\n", FirstThumbnails);
                return made;
            }
            std::fprintf(stderr, "exiftool could not take the thumbnails out; camera files are made instead\n");
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            made.clear();
        }
        const QByteArray picture = camerajpegs::PictureJpeg(QSize(6000, 4000));
        const qsizetype app0Length = (uchar(picture[4]) << 8) | uchar(picture[5]);
        const auto &cameras = camerajpegs::Cameras();
        for (int i = 0; i < FirstThumbnails; ++i) {
            const QByteArray exif =
                camerajpegs::exifSegment(camerajpegs::CameraExif(QSize(6000, 4000), i % 2 == 0, cameras[size_t(i) % cameras.size()]));
            made << QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
            WriteFile(made.last(), picture.left(2) + exif + picture.mid(4 + app0Length));
        }
        std::printf("first thumbnails: %d camera files of %lld bytes without an EXIF thumbnail\n", FirstThumbnails,
                    qlonglong(picture.size()));
        return made;
    }();
    return files;
}

// Pins this process, and every thread and process it starts from now on, to
// the first cores it may run on; the old mask comes back when it ends.
class TPinnedCores {
public:
    explicit TPinnedCores(int count)
    {
        FHad = sched_getaffinity(0, sizeof FOld, &FOld) == 0;
        if (!FHad)
            return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0; cpu < CPU_SETSIZE && FCount < count; ++cpu)
            if (CPU_ISSET(cpu, &FOld)) {
                CPU_SET(cpu, &pinned);
                ++FCount;
            }
        sched_setaffinity(0, sizeof pinned, &pinned);
    }
    ~TPinnedCores()
    {
        if (FHad)
            sched_setaffinity(0, sizeof FOld, &FOld);
    }
    TPinnedCores(const TPinnedCores &) = delete;
    TPinnedCores &operator=(const TPinnedCores &) = delete;
    [[nodiscard]] int Count() const { return FCount; }

private:
    cpu_set_t FOld;
    bool FHad = false;
    int FCount = 0;
};

// The file pane's way: its thumbnail worker with a thread per core, a
// request per file in the box the pane asks for, done when the last record
// is on the UI thread. Seconds, or -1 when a thumbnail is missing.
double PaneThumbnails(const QStringList &files, int threads)
{
    TThumbnailWorker worker(threads);
    int received = 0, drawn = 0;
    QObject::connect(&worker, &TThumbnailWorker::ThumbnailReady, &worker,
                     [&](quint64, std::shared_ptr<TThumbInfo> record) {
                         ++received;
                         QImage image;
                         if (record && record->ReadBitmap(image) && std::max(image.width(), image.height()) == ThumbnailBox)
                             ++drawn;
                     });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files.size(); ++i) {
        TThumbRequest request;
        request.FileName = files[i];
        request.MaxWidth = ThumbnailBox;
        request.MaxHeight = ThumbnailBox;
        worker.Request(quint64(i), request);
    }
    while (received < files.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return drawn == files.size() ? seconds : -1;
}

// "xargs -P<processes> -n<share> vipsthumbnail -s 160": the files split
// among the processes as the worker splits them among its threads.
double XargsVipsThumbnail(const QStringList &files, int processes)
{
    const QString out = Folder().filePath(QStringLiteral("vipsfirst"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const int share = int((files.size() + processes - 1) / processes);
    QProcess xargs;
    xargs.setStandardOutputFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-P%1").arg(processes), QStringLiteral("-n%1").arg(share),
                 QStringLiteral("vipsthumbnail"), QStringLiteral("-s"), QString::number(ThumbnailBox), QStringLiteral("-o"),
                 out + QStringLiteral("/%s.jpg")});
    xargs.write(files.join(QChar(0)).toLocal8Bit() + '\0');
    xargs.closeWriteChannel();
    const bool ok = xargs.waitForFinished(600000) && xargs.exitStatus() == QProcess::NormalExit && xargs.exitCode() == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok && QDir(out).entryList(QDir::Files).size() == files.size() ? seconds : -1;
}

struct TSpread {
    double Min = 0, Median = 0, Max = 0;
};

TSpread Spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

TSpread GFirstOurs, GFirstVips, GFirstRatio;
int GFirstCores = 0;

// Pairs in turn (ours, then vipsthumbnail), after an untimed warm-up of each.
void BM_FirstThumbnailsWithoutExifThumbnailAgainstVipsInTurns(benchmark::State &state)
{
    const QStringList &files = FilesWithoutExifThumbnails();
    const TPinnedCores cores(EqualCores);
    GFirstCores = cores.Count();
    std::vector<double> ours, vips, ratios;
    if (PaneThumbnails(files, cores.Count()) < 0 || XargsVipsThumbnail(files, cores.Count()) < 0) {
        state.SkipWithError("a thumbnail is missing (is libvips-tools installed?)");
        return;
    }
    for (auto _ : state) {
        const double a = PaneThumbnails(files, cores.Count());
        const double b = XargsVipsThumbnail(files, cores.Count());
        if (a < 0 || b < 0) {
            state.SkipWithError("a thumbnail is missing");
            return;
        }
        ours.push_back(a);
        vips.push_back(b);
        ratios.push_back(b / a);
        std::printf("first %d thumbnails: file pane %.0f ms, vipsthumbnail %.0f ms: %.2fx\n", int(files.size()), a * 1000,
                    b * 1000, b / a);
        std::fflush(stdout);
    }
    GFirstOurs = Spread(ours);
    GFirstVips = Spread(vips);
    GFirstRatio = Spread(ratios);
    state.counters["ratio_median"] = GFirstRatio.Median;
}
BENCHMARK(BM_FirstThumbnailsWithoutExifThumbnailAgainstVipsInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GPreview > 0 && GVipsPreview > 0)
        std::printf("Preview: %.1f ms per 24 MP picture, vipsthumbnail -s 800 %.1f ms: %.2f times as fast\n",
                    GPreview * 1000, GVipsPreview * 1000, GVipsPreview / GPreview);
    if (GExif > 0 && GExifToolExif > 0)
        std::printf("Thumbnails of 1,000 JPEGs from their EXIF thumbnails: %.0f ms, exiftool -b -ThumbnailImage %.0f ms: "
                    "%.1f times as fast\n",
                    GExif * 1000, GExifToolExif * 1000, GExifToolExif / GExif);
    if (GPlain > 0 && GVipsPlain > 0)
        std::printf("Thumbnails of 1,000 JPEGs without EXIF thumbnails: %.0f ms, vipsthumbnail -s 120 %.0f ms: %.1f times as fast\n",
                    GPlain * 1000, GVipsPlain * 1000, GVipsPlain / GPlain);
    if (GFirstRatio.Median > 0) {
        std::printf("First %d thumbnails without EXIF thumbnails on %d cores: file pane min %.0f / median %.0f / max %.0f ms, "
                    "xargs -P%d vipsthumbnail -s %d min %.0f / median %.0f / max %.0f ms\n",
                    FirstThumbnails, GFirstCores, GFirstOurs.Min * 1000, GFirstOurs.Median * 1000, GFirstOurs.Max * 1000,
                    GFirstCores, ThumbnailBox, GFirstVips.Min * 1000, GFirstVips.Median * 1000, GFirstVips.Max * 1000);
        std::printf("  speed over vipsthumbnail: min %.2fx / median %.2fx / max %.2fx (goal: at least 2x)\n",
                    GFirstRatio.Min, GFirstRatio.Median, GFirstRatio.Max);
    }
    return 0;
}
