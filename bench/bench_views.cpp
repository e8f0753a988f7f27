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
//   load as we do.
// The ratios are printed at the end.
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

#include <unistd.h>

#include <chrono>
#include <cstdio>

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
    return 0;
}
