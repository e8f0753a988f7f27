// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Camera JPEGs for the benchmarks: a picture of a camera's size with the EXIF
// a camera writes (a maker note of about 10 KB, the offset times, GPS) and a
// 160 x 120 EXIF thumbnail, but no IPTC or XMP, as a camera leaves its files;
// and the folder-read corpus of ten cameras' files with IPTC and XMP. One
// template is made per process; folders are filled with copies.
// Include this in one source file of a benchmark only.

#include "../tests/imagedata/ReaderFixtures.cpp" // the tests' byte-level builders

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <random>

namespace camerajpegs {

using namespace readerfixtures;

// The picture: smooth colour with grain, which a camera's JPEG encoder
// compresses to about what it gives a photograph.
inline QByteArray PictureJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random() % 48) - 24;
            const auto channel = [&](int base) { return std::clamp(base + grain, 0, 255); };
            line[x] = qRgb(channel(60 + 120 * x / size.width()), channel(90 + 100 * y / size.height()),
                           channel(140 - 60 * x / size.width()));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

inline QByteArray Filled(int size, char value = '\0') { return QByteArray(size, value); }

// A camera of the corpus: what its EXIF names and how its maker note starts.
// ValueBase is where the note's value offsets count from: the TIFF header
// (Absolute), the note's start (Note) or the TIFF header of its own that the
// prefix holds (its last eight bytes, NoteTiff).
struct TCamera {
    enum TBase { Absolute, Note, NoteTiff };
    QByteArray Make, Model, Lens, Software;
    QByteArray Prefix; // before the note's IFD
    TBase ValueBase = Absolute;
};

// Ten makers' cameras, each with the maker-note layout of its kind.
inline const std::vector<TCamera> &Cameras()
{
    static const std::vector<TCamera> cameras = {
        {"Canon", "Canon EOS 5D Mark IV", "EF24-70mm f/2.8L II USM", "Firmware Version 1.0.4", {}, TCamera::Absolute},
        {"NIKON CORPORATION", "NIKON Z 6", "NIKKOR Z 24-70mm f/4 S", "Ver.03.00",
         QByteArray("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18), TCamera::NoteTiff},
        {"FUJIFILM", "X-T3", "XF18-55mmF2.8-4 R LM OIS", "Digital Camera X-T3 Ver4.00",
         QByteArray("FUJIFILM\x0c\0\0\0", 12), TCamera::Note},
        {"OLYMPUS CORPORATION", "E-M1MarkII", "OLYMPUS M.12-40mm F2.8", "Version 3.0",
         QByteArray("OLYMPUS\0II\x03\0", 12), TCamera::Note},
        {"SONY", "ILCE-7M3", "FE 24-105mm F4 G OSS", "ILCE-7M3 v3.01", QByteArray("SONY DSC \0\0\0", 12),
         TCamera::Absolute},
        {"Panasonic", "DC-G9", "LUMIX G VARIO 12-60/F3.5-5.6", "Ver.1.3", QByteArray("Panasonic\0\0\0", 12),
         TCamera::Absolute},
        {"PENTAX", "PENTAX K-1", "smc PENTAX-FA 31mm F1.8 AL Limited", "PENTAX K-1 Ver 1.41",
         QByteArray("AOC\0II", 6), TCamera::Absolute},
        {"SAMSUNG", "NX1", "Samsung 16-50mm F2-2.8 S ED OIS", "NX1 Firmware 1.41", {}, TCamera::Absolute},
        {"Konica Minolta Camera, Inc.", "DiMAGE A2", "", "DiMAGE A2 Ver1.00", {}, TCamera::Absolute},
        {"CASIO COMPUTER CO.,LTD.", "EX-FH100", "", "1.00", QByteArray("QVC\0\0\0", 6), TCamera::Absolute},
    };
    return cameras;
}

// The EXIF of a camera, without the thumbnail (ExifTool adds that); with
// GPS, as a camera with a receiver writes it.
// A thumbnail given, IFD1 holds it (the bytes at the end of the TIFF data).
inline QByteArray CameraExif(QSize size, bool gps, const TCamera &camera = Cameras().front(),
                             const QByteArray &thumbnail = {})
{
    const TEntryMaker ii(true);
    const auto shortsOf = [&](uint16_t tag, int count, uint16_t first) {
        std::vector<uint16_t> values(size_t(count), 0);
        values[0] = first;
        for (int i = 1; i < count; ++i)
            values[size_t(i)] = uint16_t((i * 37) % 200);
        return ii.shortArray(tag, values);
    };
    const auto longsOf = [&](uint16_t tag, int count) {
        QByteArray raw;
        for (int i = 0; i < count; ++i)
            raw += ii.u32(uint32_t(i == 0 ? count * 4 : i));
        return ii.bytes(tag, 4, raw);
    };
    const qsizetype prefix = camera.Prefix.size();
    const auto note = [=](uint32_t at) {
        const int64_t base = camera.ValueBase == TCamera::Absolute ? int64_t(at)
                             : camera.ValueBase == TCamera::Note ? 0
                                                                 : -int64_t(prefix - 8);
        return buildMakerNoteIfd(
            {shortsOf(0x0001, 49, 98), ii.shorts(0x0002, {0, 50, 34, 22}), ii.shorts(0x0003, {0, 0, 0, 0}),
             shortsOf(0x0004, 34, 68), ii.ascii(0x0006, camera.Model),
             ii.ascii(0x0007, camera.Software), ii.bytes(0x0009, 2, Filled(32)),
             ii.longs(0x000c, {21234567}), ii.bytes(0x000d, 7, Filled(1536)), ii.longs(0x0010, {0x80000349}),
             ii.shorts(0x0013, {0, 159, 7, 112}), shortsOf(0x0026, 48, 96), ii.longs(0x0035, {16, 60, 0, 0}),
             shortsOf(0x0093, 30, 60), ii.ascii(0x0095, camera.Lens), ii.ascii(0x0096, "XA1234567"),
             ii.bytes(0x0097, 7, Filled(1024)), ii.shorts(0x0098, {0, 0, 0, 0}), shortsOf(0x00a0, 14, 28),
             shortsOf(0x00aa, 6, 12), ii.shorts(0x00b4, {1}), ii.longs(0x00d0, {0}), shortsOf(0x00e0, 17, 34),
             shortsOf(0x4001, 1816, 10), ii.shorts(0x4008, {129, 129, 129}), ii.shorts(0x4009, {0, 0, 0}),
             ii.bytes(0x4010, 2, Filled(64)), longsOf(0x4013, 5), ii.bytes(0x4015, 7, Filled(116)),
             longsOf(0x4016, 7), longsOf(0x4018, 11), ii.bytes(0x4019, 7, Filled(30)), longsOf(0x4020, 8),
             longsOf(0x4021, 4), longsOf(0x4025, 4), longsOf(0x4028, 24)},
            true, base, camera.Prefix);
    };
    TEntry makerNote{0x927c, 7, uint32_t(note(0).size()), {}, nullptr, nullptr};
    makerNote.ValueAt = note;
    const auto signedRational = [&](uint16_t tag, int32_t num, int32_t den) {
        return ii.bytes(tag, 10, ii.u32(uint32_t(num)) + ii.u32(uint32_t(den)));
    };
    auto exif = std::make_shared<TIfd>();
    exif->Entries = {ii.rationals(0x829a, {{1, 250}}), ii.rationals(0x829d, {{28, 10}}), ii.shorts(0x8822, {3}),
                     ii.shorts(0x8827, {400}), ii.shorts(0x8830, {2}), ii.longs(0x8832, {400}),
                     ii.bytes(0x9000, 7, "0231"), ii.ascii(0x9003, "2021:06:05 14:03:02"),
                     ii.ascii(0x9004, "2021:06:05 14:03:02"), ii.ascii(0x9010, "+02:00"),
                     ii.ascii(0x9011, "+02:00"), ii.ascii(0x9012, "+02:00"),
                     ii.bytes(0x9101, 7, QByteArray("\1\2\3\0", 4)), signedRational(0x9201, 524288, 65536),
                     ii.rationals(0x9202, {{194698, 65536}}), signedRational(0x9204, 0, 1), ii.shorts(0x9207, {5}),
                     ii.shorts(0x9209, {16}), ii.rationals(0x920a, {{50, 1}}), makerNote,
                     ii.bytes(0x9286, 7, Filled(264)), ii.ascii(0x9290, "52"), ii.ascii(0x9291, "52"),
                     ii.ascii(0x9292, "52"), ii.bytes(0xa000, 7, "0100"), ii.shorts(0xa001, {1}),
                     ii.longs(0xa002, {uint32_t(size.width())}), ii.longs(0xa003, {uint32_t(size.height())}),
                     ii.rationals(0xa20e, {{6720000, 1487}}), ii.rationals(0xa20f, {{4480000, 991}}),
                     ii.shorts(0xa210, {2}), ii.shorts(0xa401, {0}), ii.shorts(0xa402, {0}), ii.shorts(0xa403, {0}),
                     ii.shorts(0xa406, {0}), ii.ascii(0xa430, ""), ii.ascii(0xa431, "021021234567"),
                     ii.rationals(0xa432, {{24, 1}, {70, 1}, {0, 1}, {0, 1}}),
                     ii.ascii(0xa434, camera.Lens), ii.ascii(0xa435, "0000000000")};
    auto gpsIfd = std::make_shared<TIfd>();
    gpsIfd->Entries = {ii.bytes(0x0000, 1, QByteArray("\2\3\0\0", 4)), ii.ascii(0x0001, "N"),
                    ii.rationals(0x0002, {{48, 1}, {8, 1}, {2550, 100}}), ii.ascii(0x0003, "E"),
                    ii.rationals(0x0004, {{11, 1}, {34, 1}, {1200, 100}}), ii.bytes(0x0005, 1, QByteArray(1, '\0')),
                    ii.rationals(0x0006, {{52000, 100}}), ii.rationals(0x0007, {{12, 1}, {3, 1}, {2, 1}}),
                    ii.ascii(0x001d, "2021:06:05")};
    TIfd ifd0;
    ifd0.Entries = {ii.ascii(0x010f, camera.Make), ii.ascii(0x0110, camera.Model), ii.shorts(0x0112, {1}),
                    ii.rationals(0x011a, {{72, 1}}), ii.rationals(0x011b, {{72, 1}}), ii.shorts(0x0128, {2}),
                    ii.ascii(0x0131, camera.Software), ii.ascii(0x0132, "2021:06:05 14:03:02"),
                    ii.ascii(0x013b, ""), ii.shorts(0x0213, {2}), ii.ascii(0x8298, ""), ii.sub(0x8769, exif)};
    if (gps)
        ifd0.Entries.push_back(ii.sub(0x8825, gpsIfd));
    if (thumbnail.isEmpty())
        return buildTiff(ifd0, true);
    // The thumbnail's offset is known once the rest is laid out: a
    // placeholder first, then the bytes appended and pointed at.
    constexpr uint32_t Placeholder = 0x7E57AB1Eu;
    auto ifd1 = std::make_shared<TIfd>();
    ifd1->Entries = {ii.shorts(0x0103, {6}), ii.rationals(0x011a, {{72, 1}}), ii.rationals(0x011b, {{72, 1}}),
                     ii.shorts(0x0128, {2}), ii.longs(0x0201, {Placeholder}),
                     ii.longs(0x0202, {uint32_t(thumbnail.size())})};
    ifd0.Next = ifd1;
    QByteArray tiff = buildTiff(ifd0, true);
    const qsizetype at = tiff.indexOf(ii.u32(Placeholder));
    if (at >= 0)
        tiff.replace(at, 4, ii.u32(uint32_t(tiff.size())));
    return tiff + thumbnail;
}

// The taken date of the template, as it stands in its EXIF (three times).
inline const QByteArray TemplateTakenDate = "2021:06:05 14:03:02";

// The bytes of a camera JPEG (made once per size and GPS); empty when
// ExifTool failed.
inline const QByteArray &Template(QSize size = QSize(4000, 3000), bool gps = true)
{
    static std::map<std::pair<QByteArray, bool>, QByteArray> made;
    const auto key = std::make_pair(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()), gps);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    return made[key] = [size, gps] {
        QTemporaryDir dir;
        const QByteArray picture = PictureJpeg(size);
        const QString path = dir.filePath(QStringLiteral("template.jpg"));
        const QString thumb = dir.filePath(QStringLiteral("thumb.jpg"));
        QImage::fromData(picture).scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(thumb, "JPEG", 75);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return QByteArray();
        // A camera's file: SOI, the EXIF segment, then the picture without
        // the JFIF segment of the encoder.
        const qsizetype app0Length = (uchar(picture[4]) << 8) | uchar(picture[5]);
        out.write(picture.left(2) + exifSegment(CameraExif(size, gps)) + picture.mid(4 + app0Length));
        out.close();
        if (const QString error = runExifTool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                               QStringLiteral("-ThumbnailImage<=") + thumb, path});
            !error.isEmpty()) {
            std::fprintf(stderr, "camera JPEG: %s\n", qPrintable(error));
            return QByteArray();
        }
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
}

inline constexpr char XmpNamespace[] = "http://ns.adobe.com/xap/1.0/";

// The corpus of the folder-read benchmarks: 24 MP camera files of the ten
// cameras, each with its maker note, an EXIF thumbnail, IPTC and XMP as a
// photographer's tools leave them, and GPS on every other file. The
// templates are made once per process (the picture once for all of them).
inline const QByteArray &CorpusTemplate(size_t camera, bool gps)
{
    static std::map<std::pair<size_t, bool>, QByteArray> made;
    const auto key = std::make_pair(camera % Cameras().size(), gps);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    static const QByteArray picture = PictureJpeg(QSize(6000, 4000));
    return made[key] = [&] {
        const TCamera &model = Cameras()[key.first];
        QByteArray thumb;
        QBuffer buffer(&thumb);
        buffer.open(QIODevice::WriteOnly);
        QImage::fromData(picture).scaled(160, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(&buffer, "JPEG", 75);
        const QByteArray city = gps ? "Munich" : "Hamburg";
        const QByteArray iptc = iimDataset(1, 90, "\x1b%G") + iimDataset(2, 0, QByteArray("\0\4", 2))
                                + iimDataset(2, 25, "holiday") + iimDataset(2, 25, "family")
                                + iimDataset(2, 80, "A. Photographer") + iimDataset(2, 90, city)
                                + iimDataset(2, 101, "Germany") + iimDataset(2, 120, "Out and about");
        const QByteArray xmp =
            "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
            " <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
            " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>\n"
            "  <dc:creator><rdf:Seq><rdf:li>A. Photographer</rdf:li></rdf:Seq></dc:creator>\n"
            "  <dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>All rights reserved</rdf:li></rdf:Alt></dc:rights>\n"
            "  <dc:subject><rdf:Bag><rdf:li>holiday</rdf:li><rdf:li>family</rdf:li></rdf:Bag></dc:subject>\n"
            "  <xmp:Rating>3</xmp:Rating>\n  <xmp:CreatorTool>" + model.Software + "</xmp:CreatorTool>\n"
            "  <photoshop:City>" + city + "</photoshop:City>\n"
            " </rdf:Description>\n</rdf:RDF></x:xmpmeta>\n" + QByteArray(2048, ' ') + "\n<?xpacket end='w'?>";
        const qsizetype app0Length = (uchar(picture[4]) << 8) | uchar(picture[5]);
        return picture.left(2) + exifSegment(CameraExif(QSize(6000, 4000), gps, model, thumb))
               + segment(0xE1, QByteArray(XmpNamespace, sizeof XmpNamespace) + xmp)
               + app13(resourceBlock(0x0404, iptc, {})) + picture.mid(4 + app0Length);
    }();
}

// Writes count corpus files named IMG_00000.JPG ... into the folder: the
// cameras in turn, GPS on every other one, each file a copy of its own (its
// ImageUniqueID is its number). Their paths, or nothing on failure.
inline QStringList FillCorpus(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QByteArray bytes = CorpusTemplate(size_t(i / 2), i % 2 == 0);
        const qsizetype id = bytes.indexOf("0000000000");
        if (bytes.isEmpty() || id < 0)
            return {};
        bytes.replace(id, 10, QByteArray::number(i).rightJustified(10, '0'));
        const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        paths << path;
    }
    return paths;
}

// Writes count copies named IMG_0000.JPG ... into the folder; their paths, or
// nothing when the template could not be made.
inline QStringList Fill(const QString &folder, int count, QSize size = QSize(4000, 3000), bool gps = true)
{
    const QByteArray &bytes = Template(size, gps);
    if (bytes.isEmpty())
        return {};
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        paths << path;
    }
    return paths;
}

} // namespace camerajpegs
