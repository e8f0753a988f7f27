// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte-level builders of the small image files the view tests need.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace viewsfixtures {

// One IFD entry; data holds the value bytes (little-endian).
struct TTiffEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    QByteArray Data;
};
[[nodiscard]] TTiffEntry Short(uint16_t tag, uint16_t value);
[[nodiscard]] TTiffEntry Long(uint16_t tag, uint32_t value);
[[nodiscard]] TTiffEntry Longs(uint16_t tag, const std::vector<uint32_t> &values);

// One IFD with a payload; the entry whose tag is payloadTag (273 or 513) gets
// the payload's offset.
struct TTiffIfd {
    std::vector<TTiffEntry> Entries;
    QByteArray Payload;
    uint16_t PayloadTag = 0;
};
// A little-endian TIFF stream of the IFDs in a chain.
[[nodiscard]] QByteArray BuildTiff(const std::vector<TTiffIfd> &ifds);
// An uncompressed RGB page of the picture.
[[nodiscard]] TTiffIfd RgbPage(const QImage &image);
// IFD1 holding a JPEG thumbnail.
[[nodiscard]] TTiffIfd ThumbnailIfd(const QByteArray &jpeg);

[[nodiscard]] QImage Solid(int width, int height, QRgb color);
[[nodiscard]] QByteArray Jpeg(const QImage &image, int quality = 90);
// A JPEG with an Exif segment: orientation in IFD0 (0: none) and, when
// given, the thumbnail in IFD1.
[[nodiscard]] QByteArray JpegWithExif(const QImage &image, int orientation, const QByteArray &thumbnail = {});
// A CRW file whose image-information record stores the rotation.
[[nodiscard]] QByteArray CrwFile(int32_t rotation);

// A PNG with one tEXt chunk (Qt's writer cannot write keys holding a colon).
[[nodiscard]] QByteArray PngWithText(const QImage &image, const QByteArray &key, const QByteArray &value);

void WriteFile(const QString &path, const QByteArray &bytes);

} // namespace viewsfixtures
