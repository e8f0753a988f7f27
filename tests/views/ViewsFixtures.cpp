// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewsFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>
#include <zlib.h>

namespace viewsfixtures {

namespace {

// Builds small picture files in memory, down to single bytes, so that tests control tags,
// orientation and damage exactly. Put16 and Put32 append little-endian numbers, the entry helpers
// pack them into TIFF fields, and BuildTiff lays fields and payload out. JpegWithExif wraps such a
// TIFF into a JPEG, while the CRW and PNG builders write their structures directly. The builders
// return bytes and keep no state; WriteFile puts the bytes on disk.
void Put16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void Put32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes that must already be there; used for offsets known only after later data
// is written.
void Set32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

TTiffEntry Short(uint16_t tag, uint16_t value)
{
    QByteArray d;
    Put16(d, value);
    // Type 3 is the 16-bit type of TIFF; BuildTiff pads the two bytes to the four of the field.
    return {tag, 3, 1, d};
}

TTiffEntry Long(uint16_t tag, uint32_t value)
{
    QByteArray d;
    Put32(d, value);
    return {tag, 4, 1, d};
}

TTiffEntry Longs(uint16_t tag, const std::vector<uint32_t> &values)
{
    QByteArray d;
    for (uint32_t v : values)
        Put32(d, v);
    return {tag, 4, uint32_t(values.size()), d};
}

// Each directory is written as entry count, entries of 12 bytes, offset of the next directory,
// long values and payload. Offsets count from the start of the returned bytes.
QByteArray BuildTiff(const std::vector<TTiffIfd> &ifds)
{
    QByteArray out("II*\0", 4);
    Put32(out, 8);
    for (size_t i = 0; i < ifds.size(); ++i) {
        const TTiffIfd &ifd = ifds[i];
        const qsizetype start = out.size();
        // Where the long values begin. An RgbPage written first starts at 8 and has 9 entries: 8 +
        // 2 + 108 + 4 = 122.
        const qsizetype extra = start + 2 + qsizetype(ifd.Entries.size()) * 12 + 4;
        QByteArray outOfLine;
        Put16(out, uint16_t(ifd.Entries.size()));
        std::vector<qsizetype> payloadFields;
        for (const TTiffEntry &e : ifd.Entries) {
            Put16(out, e.Tag);
            Put16(out, e.Type);
            Put32(out, e.Count);
            // Remembers where the value goes, since the payload's offset depends on all the long
            // values before it. The entry needs a four-byte placeholder, as Long(273, 0) gives.
            if (e.Tag == ifd.PayloadTag)
                payloadFields.push_back(out.size());
            // Up to four bytes stand in the entry itself; longer data is replaced by its offset.
            if (e.Data.size() <= 4) {
                out.append(e.Data.leftJustified(4, '\0'));
            } else {
                Put32(out, uint32_t(extra + outOfLine.size()));
                outOfLine.append(e.Data);
            }
        }
        const qsizetype next = out.size();
        // Zero ends the chain; it is overwritten below if another directory follows.
        Put32(out, 0);
        out.append(outOfLine);
        const qsizetype payload = out.size();
        out.append(ifd.Payload);
        for (qsizetype field : payloadFields)
            Set32(out, field, uint32_t(payload));
        if (i + 1 < ifds.size()) {
            // TIFF wants directories at even offsets.
            if (out.size() % 2)
                out.append('\0');
            Set32(out, next, uint32_t(out.size()));
        }
    }
    return out;
}

TTiffIfd RgbPage(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    // Row by row, because QImage pads its lines to four bytes: 50 pixels take 150 bytes but occupy
    // 152.
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    QByteArray bits;
    Put16(bits, 8);
    Put16(bits, 8);
    Put16(bits, 8);
    TTiffIfd ifd;
    // The page is a single strip, so rows per strip is the full height. The three bit depths take
    // 6 bytes and go out of line.
    ifd.Entries = {Long(256, uint32_t(rgb.width())), Long(257, uint32_t(rgb.height())), {258, 3, 3, bits},
                   Short(259, 1), Short(262, 2), Long(273, 0), Short(277, 3), Long(278, uint32_t(rgb.height())),
                   Long(279, uint32_t(pixels.size()))};
    ifd.Payload = pixels;
    ifd.PayloadTag = 273;
    return ifd;
}

TTiffIfd ThumbnailIfd(const QByteArray &jpeg)
{
    TTiffIfd ifd;
    ifd.Entries = {Short(259, 6), Long(513, 0), Long(514, uint32_t(jpeg.size()))};
    ifd.Payload = jpeg;
    ifd.PayloadTag = 513;
    return ifd;
}

QImage Solid(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray Jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QByteArray JpegWithExif(const QImage &image, int orientation, const QByteArray &thumbnail)
{
    // The first directory describes the picture, a second one the thumbnail. An orientation of 0
    // or less leaves the tag out.
    std::vector<TTiffIfd> ifds(1);
    if (orientation > 0)
        ifds[0].Entries.push_back(Short(274, uint16_t(orientation)));
    ifds[0].Entries.push_back(Long(256, uint32_t(image.width())));
    if (!thumbnail.isEmpty())
        ifds.push_back(ThumbnailIfd(thumbnail));
    const QByteArray tiff = BuildTiff(ifds);
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    // The length is big-endian and counts its own two bytes but not the marker. It has 16 bits, so
    // EXIF data with a large thumbnail does not fit.
    segment.append(char((app1.size() + 2) >> 8));
    segment.append(char((app1.size() + 2) & 0xFF));
    segment.append(app1);
    QByteArray jpeg = Jpeg(image);
    // Directly after the two-byte start marker.
    jpeg.insert(2, segment);
    return jpeg;
}

QByteArray CrwFile(int32_t rotation)
{
    // Image information record (0x1810): width, height, aspect, rotation.
    QByteArray info;
    Put32(info, 64);
    Put32(info, 48);
    Put32(info, 0);
    Put32(info, uint32_t(rotation));
    // Sub-heap 0x300A holding it: data, then its table.
    QByteArray sub = info;
    const uint32_t subTable = uint32_t(sub.size());
    Put16(sub, 1);
    Put16(sub, 0x1810);
    Put32(sub, uint32_t(info.size()));
    Put32(sub, 0);
    // A heap ends with the position of its table, counted from the heap's own start: 16 here,
    // after the record.
    Put32(sub, subTable);
    // Root heap holding the sub-heap.
    QByteArray root = sub;
    const uint32_t rootTable = uint32_t(root.size());
    Put16(root, 1);
    Put16(root, 0x300A);
    Put32(root, uint32_t(sub.size()));
    Put32(root, 0);
    Put32(root, rootTable);
    QByteArray file("II", 2);
    // Header length, where the root heap begins: 2 + 4 + 8 + 4 + 8 = 26.
    Put32(file, 26);
    file.append("HEAPCCDR");
    Put32(file, 0x00010002);
    file.append(QByteArray(8, '\0'));
    file.append(root);
    return file;
}

QByteArray PngWithText(const QImage &image, const QByteArray &key, const QByteArray &value)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray body("tEXt");
    body.append(key);
    body.append('\0');
    body.append(value);
    QByteArray chunk;
    // The length leaves out the four bytes of the chunk type, but the checksum below includes
    // them. Both are big-endian.
    const uint32_t length = uint32_t(body.size() - 4);
    for (int i = 3; i >= 0; --i)
        chunk.append(char((length >> (8 * i)) & 0xFF));
    chunk.append(body);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    for (int i = 3; i >= 0; --i)
        chunk.append(char((crc >> (8 * i)) & 0xFF));
    // IHDR takes 25 bytes: length 4, type 4, data 13, checksum 4.
    png.insert(8 + 25, chunk); // after the signature and IHDR
    return png;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed check leaves only this function; the calling test records the failure and runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace viewsfixtures
