// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte-level builders of the image files the reader tests need, and the
// ExifTool runs that write tags into small images.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVuskImageDataIO;
class TVuskImageDataList;

namespace readerfixtures {

// Reads the bytes as the named file (the name gives the extension) through
// the reader's file path, from a temporary folder that is removed after.
bool readAsFile(TVuskImageDataIO &io, const QByteArray &bytes, const QString &name, TVuskImageDataList *list,
                bool readAll);
// Every entry of the file, read in read-all mode.
[[nodiscard]] std::unique_ptr<TVuskImageDataList> readAllTags(const QString &path);

struct TIfd;

// One IFD entry. The value holds the bytes in the file's byte order; a
// sub-IFD entry holds a pointer that the writer resolves; a value built
// from its own final offset (maker notes with offsets) uses valueAt.
struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    QByteArray Value;
    std::shared_ptr<TIfd> Sub;
    std::function<QByteArray(uint32_t offset)> ValueAt;
    // Several sub-IFDs behind one tag (SubIFDs of a DNG or NEF).
    std::vector<std::shared_ptr<TIfd>> Subs;
};

struct TIfd {
    std::vector<TEntry> Entries;
    std::shared_ptr<TIfd> Next;
};

// Builds entries in one byte order.
class TEntryMaker {
public:
    explicit TEntryMaker(bool intel) : FIntel(intel) {}
    [[nodiscard]] TEntry ascii(uint16_t tag, const QByteArray &text) const;
    [[nodiscard]] TEntry shorts(uint16_t tag, std::initializer_list<uint16_t> values) const;
    [[nodiscard]] TEntry shortArray(uint16_t tag, const std::vector<uint16_t> &values) const;
    [[nodiscard]] TEntry longs(uint16_t tag, std::initializer_list<uint32_t> values) const;
    [[nodiscard]] TEntry rationals(uint16_t tag, std::initializer_list<std::pair<uint32_t, uint32_t>> values) const;
    [[nodiscard]] TEntry bytes(uint16_t tag, uint16_t type, const QByteArray &raw) const;
    [[nodiscard]] TEntry sub(uint16_t tag, std::shared_ptr<TIfd> ifd) const;
    [[nodiscard]] TEntry subs(uint16_t tag, std::vector<std::shared_ptr<TIfd>> ifds) const;
    [[nodiscard]] QByteArray u16(uint16_t v) const;
    [[nodiscard]] QByteArray u32(uint32_t v) const;

private:
    bool FIntel;
};

// A TIFF stream (header and IFDs); offsets are relative to its first byte.
// headerExtra follows the 8-byte header (a CR2's signature).
[[nodiscard]] QByteArray buildTiff(const TIfd &ifd0, bool intel, uint16_t magic = 42,
                                   const QByteArray &headerExtra = {});

// A maker-note IFD whose out-of-line values point relative to `origin`: the
// note's own offset from the TIFF header plus `originShift` gives the value
// offsets (Canon: the TIFF header, so pass the note's offset). Entries with
// values up to 4 bytes stay inline.
[[nodiscard]] QByteArray buildMakerNoteIfd(const std::vector<TEntry> &entries, bool intel, int64_t valueBase,
                                           const QByteArray &prefix = {});

// A baseline JPEG (from QImage) with an APP1 Exif segment holding the TIFF
// stream inserted after SOI, and further segments after it.
[[nodiscard]] QByteArray tinyJpeg(int width = 16, int height = 8);
[[nodiscard]] QByteArray jpegWithSegments(const QByteArray &jpeg, const std::vector<QByteArray> &segments);
[[nodiscard]] QByteArray segment(uint8_t marker, const QByteArray &data);
[[nodiscard]] QByteArray exifSegment(const QByteArray &tiff);
[[nodiscard]] QByteArray app13(const QByteArray &resources);
[[nodiscard]] QByteArray resourceBlock(uint16_t id, const QByteArray &data, const QByteArray &name = {});
[[nodiscard]] QByteArray iimDataset(int record, int dataset, const QByteArray &data);

// Containers around a TIFF stream. A RAF's directory records (16-bit tag,
// 16-bit size, big-endian) follow the JPEG; an MRW's PRD block holds the
// sensor's and the image's height and width at 8..15.
struct TRafRecord {
    uint16_t Tag;
    QByteArray Data;
};
[[nodiscard]] QByteArray rafFile(const QByteArray &jpegWithExif, const std::vector<TRafRecord> &directory = {});
[[nodiscard]] QByteArray mrwFile(const QByteArray &tiff, const QByteArray &prd = QByteArray(24, '\0'));

// A CRW file: root heap with a sub-heap 0x300A holding the capture time
// (record 0x180E) and the image info (record 0x1810) with `rotation`.
[[nodiscard]] QByteArray crwFile(uint32_t unixTime, int32_t rotation);

// Runs ExifTool with an argument vector; an error text when it failed.
[[nodiscard]] QString runExifTool(const QStringList &arguments);
// ExifTool's numeric values of a file: "-j -n -D -G1 -a -u", keyed
// "Group:Name" with {"id", "val"} objects.
[[nodiscard]] QJsonObject exifToolValues(const QString &file);

} // namespace readerfixtures
