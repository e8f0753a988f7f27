// SPDX-License-Identifier: GPL-3.0-or-later
// The native metadata reader against libexiv2's readMetadata and against one
// `exiftool -fast` process per file, side by side on the same files: 1,000
// generated JPEGs with EXIF, GPS, IPTC and XMP, and the RAW fixtures of the
// reader's tests (CR2-like TIFF, ORF, RW2, RAF, MRW, CRW, NEF-like).
//
// The rows that compare alike are the read-all row and libexiv2's: each
// opens the file and decodes every EXIF, maker-note and IPTC entry into typed
// values. They differ in XMP: libexiv2's readMetadata also parses the packet
// into properties, our read-all keeps the packet's bytes (the record parses
// them later), so libexiv2 does somewhat more there. BM_Native is the
// narrower read of an image record (the tags it asks for only); ExifTool is
// a process per file and includes starting Perl. The ratios of the read-all
// row to libexiv2's are printed at the end.
//
// BM_RecordReadCorpusAgainstExiv2 reads the camera JPEGs of the folder-read
// corpus as a refresh worker does (an image record's whole read: metadata,
// XMP, sidecar look-up) on one thread, in passes interleaved with libexiv2's
// readMetadata of the same files; it needs LODESTAMP_BENCH_CORPUS.
//
// Run: build/bench/bench_reader   (the files are made once in a temp folder)
#include "../tests/imagedata/ReaderFixtures.cpp" // the tests' byte-level builders
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace readerfixtures;

namespace {

constexpr int JpegCount = 1000;

struct TBenchFiles {
    QTemporaryDir Dir;
    std::vector<QString> Jpegs;
    std::vector<QString> Raws;
    bool Ok = false;

    TBenchFiles()
    {
        const QString jpegDir = Dir.filePath(QStringLiteral("jpeg"));
        QDir().mkpath(jpegDir);
        for (int i = 0; i < JpegCount; ++i) {
            QImage image(64 + i % 7, 48 + i % 5, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(jpegDir).arg(i, 4, 10, QLatin1Char('0'));
            image.save(path, "JPEG", 85);
            Jpegs.push_back(path);
        }
        const QStringList tags = {
            QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
            QStringLiteral("-Make=Canon"), QStringLiteral("-Model=Canon EOS 5D"),
            QStringLiteral("-Orientation#=6"), QStringLiteral("-Artist=A. Person"),
            QStringLiteral("-Copyright=(c) Someone"), QStringLiteral("-ImageDescription=Lake view"),
            QStringLiteral("-DateTimeOriginal=2021:06:05 04:03:02"), QStringLiteral("-CreateDate=2021:06:05 04:03:02"),
            QStringLiteral("-ModifyDate=2021:06:05 04:03:02"), QStringLiteral("-SubSecTimeOriginal=12"),
            QStringLiteral("-ExposureTime=0.004"), QStringLiteral("-FNumber=2.8"), QStringLiteral("-ISO=200"),
            QStringLiteral("-FocalLength=50"), QStringLiteral("-FocalLengthIn35mmFormat=50"),
            QStringLiteral("-GPSLatitude=48.14"), QStringLiteral("-GPSLatitudeRef=N"),
            QStringLiteral("-GPSLongitude=11.58"), QStringLiteral("-GPSLongitudeRef=E"),
            QStringLiteral("-GPSAltitude=520"), QStringLiteral("-GPSAltitudeRef#=0"),
            QStringLiteral("-GPSTimeStamp=12:34:56"), QStringLiteral("-GPSDateStamp=2021:06:05"),
            QStringLiteral("-GPSImgDirection=90"), QStringLiteral("-GPSImgDirectionRef=T"),
            QStringLiteral("-IPTC:Keywords=Lake"), QStringLiteral("-IPTC:Keywords=Mountains"),
            QStringLiteral("-IPTC:City=Munich"), QStringLiteral("-IPTC:Country-PrimaryLocationName=Germany"),
            QStringLiteral("-IPTC:Caption-Abstract=A caption"), QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
            QStringLiteral("-XMP:City=Munich"), QStringLiteral("-XMP:Creator=A. Person"),
            QStringLiteral("-XMP:Subject=Lake"), QStringLiteral("-XMP:Title=A title"),
            QStringLiteral("--"), jpegDir};
        if (const QString error = runExifTool(tags); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return;
        }
        makeRaws();
        Ok = true;
    }

    void addRaw(const QString &name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
            Raws.push_back(path);
    }

    void makeRaws()
    {
        const QByteArray exifJpeg = [this] {
            QFile f(Jpegs.front());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const TEntryMaker ii(true), mm(false);
        // A Canon TIFF (CR2-like) with a maker note, EXIF and GPS.
        auto exif = std::make_shared<TIfd>();
        auto gps = std::make_shared<TIfd>();
        gps->Entries = {ii.bytes(0, 1, QByteArray("\2\3\0\0", 4)), ii.ascii(1, "N"),
                        ii.rationals(2, {{48, 1}, {8, 1}, {2550, 100}}), ii.ascii(3, "E"),
                        ii.rationals(4, {{11, 1}, {34, 1}, {1200, 100}})};
        TEntry makerNote{37500, 7, 0, {}, nullptr, nullptr};
        auto note = [ii](uint32_t at) {
            std::vector<uint16_t> settings(40, 3);
            return buildMakerNoteIfd({ii.shortArray(1, settings), ii.ascii(6, "Canon EOS 5D"),
                                      ii.shortArray(4, settings), ii.longs(12, {1234})},
                                     true, at);
        };
        makerNote.Count = uint32_t(note(0).size());
        makerNote.ValueAt = note;
        exif->Entries = {ii.rationals(33434, {{1, 250}}), ii.rationals(33437, {{28, 10}}), ii.shorts(34855, {200}),
                         ii.ascii(36867, "2021:06:05 04:03:02"), ii.rationals(37386, {{50, 1}}), makerNote};
        TIfd ifd0;
        ifd0.Entries = {ii.shorts(256, {4000}), ii.shorts(257, {3000}), ii.ascii(271, "Canon"),
                        ii.ascii(272, "Canon EOS 5D"), ii.shorts(274, {6}), ii.sub(34665, exif),
                        ii.sub(34853, gps)};
        addRaw(QStringLiteral("canon.cr2"), buildTiff(ifd0, true) + QByteArray(200000, '\x55'));
        // NEF-like: a sub-IFD with a JPEG preview.
        auto sub = std::make_shared<TIfd>();
        TIfd nef;
        nef.Entries = {mm.shorts(256, {3008}), mm.shorts(257, {2000}), mm.ascii(271, "NIKON CORPORATION"),
                       mm.shorts(274, {1}), mm.sub(330, sub), mm.sub(34665, exif)};
        sub->Entries = {mm.longs(513, {0}), mm.longs(514, {uint32_t(exifJpeg.size())})};
        const auto nefSize = uint32_t(buildTiff(nef, false).size());
        sub->Entries[0] = mm.longs(513, {nefSize});
        addRaw(QStringLiteral("nikon.nef"), buildTiff(nef, false) + exifJpeg + QByteArray(200000, '\x55'));
        // RW2 with an embedded JPEG, RAF and MRW containers, a CRW.
        TIfd rw2;
        rw2.Entries = {ii.shorts(4, {8}),      ii.shorts(5, {8}),  ii.shorts(6, {3000}),
                       ii.shorts(7, {4000}),   ii.shorts(23, {400}), ii.ascii(271, "Panasonic"),
                       ii.bytes(46, 7, exifJpeg)};
        addRaw(QStringLiteral("panasonic.rw2"), buildTiff(rw2, true, 0x55) + QByteArray(200000, '\x55'));
        // The containers' own size fields (height first), as camera files have them.
        const QByteArray heightWidth = mm.u16(3000) + mm.u16(4000);
        addRaw(QStringLiteral("fuji.raf"), rafFile(exifJpeg, {{0x111, heightWidth}}) + QByteArray(200000, '\x55'));
        addRaw(QStringLiteral("minolta.mrw"),
               mrwFile(buildTiff(ifd0, true), QByteArray(12, '\0') + heightWidth + QByteArray(8, '\0'))
                   + QByteArray(200000, '\x55'));
        addRaw(QStringLiteral("olympus.orf"), buildTiff(ifd0, true, 0x4F52) + QByteArray(200000, '\x55'));
        addRaw(QStringLiteral("canon.crw"), crwFile(1234567890, 90) + QByteArray(200000, '\x55'));
    }
};

TBenchFiles &files()
{
    static TBenchFiles f;
    return f;
}

// The entries an image record asks for when it reads an image.
void addRecordRequest(TVuskImageDataList &list)
{
    list.AddTags(TVuskImageDataList::GpsTags());
    list.AddTags(TVuskImageDataList::DateTags());
    for (int i : {38, 42, 53, 72, 39, 29, 26, 25})
        list.AddTag(i);
    for (int i = 420; i <= 450; ++i) {
        if (i != 442)
            list.AddTag(i);
    }
    for (int i : {471, 251, 252, 13, 4, 5, 6, 9, 10, 180, 3, 2, 472})
        list.AddTag(i);
}

// The files of the benchmark's argument; null, with the benchmark skipped,
// when they could not be made.
const std::vector<QString> *benchPaths(benchmark::State &state)
{
    const auto &paths = state.range(0) == 0 ? files().Jpegs : files().Raws;
    if (!files().Ok || paths.empty()) {
        state.SkipWithError("fixtures missing");
        return nullptr;
    }
    return &paths;
}

void BM_Native(benchmark::State &state)
{
    const auto *paths = benchPaths(state);
    if (!paths)
        return;
    size_t i = 0;
    for (auto _ : state) {
        TVuskImageDataList list;
        addRecordRequest(list);
        TVuskImageDataIO io;
        benchmark::DoNotOptimize(io.ReadFromFile((*paths)[i++ % paths->size()], &list, false));
        benchmark::DoNotOptimize(list.GetCount());
    }
}

void BM_NativeReadAll(benchmark::State &state)
{
    const auto *paths = benchPaths(state);
    if (!paths)
        return;
    size_t i = 0;
    for (auto _ : state) {
        TVuskImageDataList list;
        list.AddAllTags();
        TVuskImageDataIO().ReadFromFile((*paths)[i++ % paths->size()], &list, true);
        benchmark::DoNotOptimize(list.GetCount());
    }
}

void BM_Exiv2(benchmark::State &state)
{
    const auto *paths = benchPaths(state);
    if (!paths)
        return;
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    size_t i = 0;
    int failures = 0;
    for (auto _ : state) {
        try {
            auto image = Exiv2::ImageFactory::open((*paths)[i++ % paths->size()].toStdString());
            image->readMetadata();
            benchmark::DoNotOptimize(image->exifData().count() + image->iptcData().count()
                                     + image->xmpData().count());
        } catch (const std::exception &) {
            ++failures;
        }
    }
    state.counters["failures"] = failures;
}

void BM_ExifToolFast(benchmark::State &state)
{
    const auto *paths = benchPaths(state);
    if (!paths)
        return;
    size_t i = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("exiftool"),
                {QStringLiteral("-fast"), QStringLiteral("--"), (*paths)[i++ % paths->size()]});
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
}

// Argument 0: the 1,000 JPEGs; 1: the RAW fixtures.
BENCHMARK(BM_Native)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Exiv2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExifToolFast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

// The camera JPEGs of the folder-read corpus (LODESTAMP_BENCH_CORPUS), in
// name order; empty when it is not set.
const std::vector<QString> &corpusPaths()
{
    static const std::vector<QString> paths = [] {
        std::vector<QString> found;
        const QString folder = qEnvironmentVariable("LODESTAMP_BENCH_CORPUS");
        if (folder.isEmpty())
            return found;
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
            found.push_back(dir.filePath(name));
        return found;
    }();
    return paths;
}

// An image record's whole read of each corpus file on one thread (what a
// refresh worker does per file) against libexiv2's readMetadata of the same
// files, in interleaved passes over the corpus: per file, min/median/max of
// the passes.
void BM_RecordReadCorpusAgainstExiv2(benchmark::State &state)
{
    const std::vector<QString> &paths = corpusPaths();
    if (paths.empty()) {
        state.SkipWithError("LODESTAMP_BENCH_CORPUS not set");
        return;
    }
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const auto ours = [&] {
        for (const QString &path : paths) {
            TimageData record;
            record.SetFileName(path);
            benchmark::DoNotOptimize(record.RefreshWith(ReadImageDataFile, false));
        }
    };
    const auto exiv2 = [&] {
        for (const QString &path : paths) {
            auto image = Exiv2::ImageFactory::open(path.toStdString());
            image->readMetadata();
            benchmark::DoNotOptimize(image->exifData().count() + image->iptcData().count()
                                     + image->xmpData().count());
        }
    };
    // Microseconds a file of one pass.
    const auto pass = [&](const auto &read) {
        const auto start = std::chrono::steady_clock::now();
        read();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
               / double(paths.size());
    };
    ours();
    exiv2();
    std::vector<double> oursTimes, exiv2Times;
    for (auto _ : state) {
        oursTimes.push_back(pass(ours));
        exiv2Times.push_back(pass(exiv2));
        state.SetIterationTime(oursTimes.back() * 1e-6 * double(paths.size()));
    }
    const auto report = [&](const char *name, std::vector<double> &times) {
        std::sort(times.begin(), times.end());
        state.counters[std::string(name) + "_min_us"] = times.front();
        state.counters[std::string(name) + "_median_us"] = times[times.size() / 2];
        state.counters[std::string(name) + "_max_us"] = times.back();
        std::printf("%s: %.1f / %.1f / %.1f us a corpus file (min/median/max of %d passes)\n", name, times.front(),
                    times[times.size() / 2], times.back(), int(times.size()));
    };
    report("record_read", oursTimes);
    report("exiv2", exiv2Times);
}
BENCHMARK(BM_RecordReadCorpusAgainstExiv2)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The console's report, keeping each row's real time for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    std::map<std::string, double> Failures;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (!run.error_occurred)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (const auto failures = run.counters.find("failures"); failures != run.counters.end())
                Failures[run.benchmark_name()] = double(failures->second) / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    files();
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto &[argument, label] : {std::pair{"0", "1,000 JPEGs"}, std::pair{"1", "RAW fixtures"}}) {
        const auto ours = reporter.Times.find(std::string("BM_NativeReadAll/") + argument);
        const auto exiv2 = reporter.Times.find(std::string("BM_Exiv2/") + argument);
        // A file libexiv2 cannot open ends its read early: the ratio then
        // flatters it, so the share of such reads is printed with it.
        if (ours != reporter.Times.end() && exiv2 != reporter.Times.end() && ours->second > 0)
            std::printf("%s: read-all %.1f us, libexiv2 %.1f us a file (%.0f%% of its reads failed); "
                        "read-all is %.1fx as fast\n",
                        label, ours->second, exiv2->second, 100 * reporter.Failures[exiv2->first],
                        exiv2->second / ours->second);
    }
    return 0;
}
