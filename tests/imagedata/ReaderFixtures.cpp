// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReaderFixtures.h"
#include "imagedata/reader/VuskImageDataIO.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace readerfixtures {

namespace {

// Test inputs are assembled here byte by byte: TIFF structures, JPEG segments, Photoshop and IPTC
// blocks, and small RAF, MRW and CRW containers. TEntryMaker turns values into directory entries,
// buildTiff and buildMakerNoteIfd pass them to writeIfd, and exifSegment, jpegWithSegments or a
// container builder can wrap the result. Byte order is chosen separately for the entries and for
// the directory that holds them, so both must agree. The remaining functions hand bytes or files
// to the reader, or run ExifTool and return its output.
void put16(QByteArray &out, int64_t at, uint16_t v, bool intel)
{
    out[qsizetype(at + (intel ? 0 : 1))] = char(v & 0xFF);
    out[qsizetype(at + (intel ? 1 : 0))] = char(v >> 8);
}

// Overwrites four bytes that must already exist, so callers append zeros first. With intel the
// value 0x11223344 becomes 44 33 22 11, otherwise 11 22 33 44.
void put32(QByteArray &out, int64_t at, uint32_t v, bool intel)
{
    for (int i = 0; i < 4; ++i)
        out[qsizetype(at + (intel ? i : 3 - i))] = char((v >> (8 * i)) & 0xFF);
}

// Bytes per value of a TIFF type. Types not listed count as one byte, which covers bytes, ASCII
// and undefined data.
int typeSize(uint16_t type)
{
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// Writes an IFD at the end of out (offsets relative to origin) and returns
// its offset.
uint32_t writeIfd(QByteArray &out, int64_t origin, const TIfd &ifd, bool intel)
{
    if (out.size() % 2)
        out.append('\0');
    const int64_t at = out.size();
    const int n = int(ifd.Entries.size());
    // The whole table is reserved first: a two-byte count, 12 bytes per entry and four bytes for
    // the next IFD. Values and sub-IFDs then land behind it and their offsets are patched in. The
    // last four bytes stay zero if no IFD follows.
    out.append(QByteArray(2 + 12 * n + 4, '\0'));
    put16(out, at, uint16_t(n), intel);
    for (int i = 0; i < n; ++i) {
        const TEntry &e = ifd.Entries[size_t(i)];
        const int64_t entry = at + 2 + 12 * i;
        put16(out, entry, e.Tag, intel);
        put16(out, entry + 2, e.Type, intel);
        put32(out, entry + 4, e.Count, intel);
        if (e.Sub) {
            // The nested call appends to out and may move its memory. That does no harm, because
            // entry is a position and not a pointer.
            put32(out, entry + 8, writeIfd(out, origin, *e.Sub, intel), intel);
            continue;
        }
        if (!e.Subs.empty()) {
            QByteArray offsets;
            for (const auto &sub : e.Subs) {
                QByteArray offset(4, '\0');
                put32(offset, 0, writeIfd(out, origin, *sub, intel), intel);
                offsets += offset;
            }
            // The offset of a single sub-IFD fits into the entry itself. Two of them take 8 bytes,
            // so their array goes behind the table and the entry points to it.
            if (offsets.size() <= 4) {
                out.replace(qsizetype(entry + 8), 4, offsets);
                continue;
            }
            if (out.size() % 2)
                out.append('\0');
            put32(out, entry + 8, uint32_t(out.size() - origin), intel);
            out.append(offsets);
            continue;
        }
        // For values that contain their own position: the function gets the offset at which its
        // bytes will stand, so padding has to come before the call.
        if (e.ValueAt) {
            if (out.size() % 2)
                out.append('\0');
            const auto offset = uint32_t(out.size() - origin);
            out.append(e.ValueAt(offset));
            put32(out, entry + 8, offset, intel);
            continue;
        }
        // Up to four bytes are stored in the entry, starting at its first byte. A single short of
        // 6 in Motorola order becomes 00 06 00 00, and the unused bytes keep their zeros.
        if (e.Value.size() <= 4) {
            for (int k = 0; k < e.Value.size(); ++k)
                out[qsizetype(entry + 8 + k)] = e.Value[k];
        } else {
            if (out.size() % 2)
                out.append('\0');
            put32(out, entry + 8, uint32_t(out.size() - origin), intel);
            out.append(e.Value);
        }
    }
    // The next IFD is written only after all values of this one, and its offset goes into the four
    // bytes reserved at the end of the table.
    if (ifd.Next)
        put32(out, at + 2 + 12 * n, writeIfd(out, origin, *ifd.Next, intel), intel);
    return uint32_t(at - origin);
}

} // namespace

// The name matters for its extension, which stays visible to the reader. The folder and the file
// are deleted on return, so the file exists only during the read. False means either that writing
// failed or that the reader reported failure.
bool readAsFile(TVuskImageDataIO &io, const QByteArray &bytes, const QString &name, TVuskImageDataList *list,
                bool readAll)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes, which the reader would otherwise miss when it opens the
    // path.
    file.close();
    return io.ReadFromFile(path, list, readAll);
}

// The result of the read is dropped and the pointer is never null, so callers notice a failed read
// only by the items in the list.
std::unique_ptr<TVuskImageDataList> readAllTags(const QString &path)
{
    auto list = std::make_unique<TVuskImageDataList>();
    list->AddAllTags();
    TVuskImageDataIO().ReadFromFile(path, list.get(), true);
    return list;
}

// The bytes are laid out in the order given by FIntel, and writeIfd copies them unchanged. FIntel
// must therefore equal the intel argument of the builder that takes the entry.
QByteArray TEntryMaker::u16(uint16_t v) const
{
    QByteArray b(2, '\0');
    put16(b, 0, v, FIntel);
    return b;
}

QByteArray TEntryMaker::u32(uint32_t v) const
{
    QByteArray b(4, '\0');
    put32(b, 0, v, FIntel);
    return b;
}

// The count includes the terminating null: the text S becomes two bytes and is stored within the
// entry.
TEntry TEntryMaker::ascii(uint16_t tag, const QByteArray &text) const
{
    QByteArray value = text;
    value.append('\0');
    return {tag, 2, uint32_t(value.size()), value, nullptr, nullptr};
}

TEntry TEntryMaker::shorts(uint16_t tag, std::initializer_list<uint16_t> values) const
{
    return shortArray(tag, std::vector<uint16_t>(values));
}

TEntry TEntryMaker::shortArray(uint16_t tag, const std::vector<uint16_t> &values) const
{
    QByteArray value;
    for (uint16_t v : values)
        value += u16(v);
    return {tag, 3, uint32_t(values.size()), value, nullptr, nullptr};
}

TEntry TEntryMaker::longs(uint16_t tag, std::initializer_list<uint32_t> values) const
{
    QByteArray value;
    for (uint32_t v : values)
        value += u32(v);
    return {tag, 4, uint32_t(values.size()), value, nullptr, nullptr};
}

// The count is the number of fractions, not of integers. Even one fraction takes 8 bytes, so it
// ends up behind the table.
TEntry TEntryMaker::rationals(uint16_t tag, std::initializer_list<std::pair<uint32_t, uint32_t>> values) const
{
    QByteArray value;
    for (const auto &[num, den] : values)
        value += u32(num) + u32(den);
    return {tag, 5, uint32_t(values.size()), value, nullptr, nullptr};
}

// The raw bytes must already be in the right byte order. The count comes from their length, so six
// bytes of type 3 give 3 values.
TEntry TEntryMaker::bytes(uint16_t tag, uint16_t type, const QByteArray &raw) const
{
    return {tag, type, uint32_t(raw.size() / typeSize(type)), raw, nullptr, nullptr};
}

// The value stays empty because the offset is known only once writeIfd has placed the sub-IFD. The
// entry shares ownership of it until then.
TEntry TEntryMaker::sub(uint16_t tag, std::shared_ptr<TIfd> ifd) const
{
    return {tag, 4, 1, {}, std::move(ifd), nullptr};
}

TEntry TEntryMaker::subs(uint16_t tag, std::vector<std::shared_ptr<TIfd>> ifds) const
{
    TEntry e{tag, 4, uint32_t(ifds.size()), {}, nullptr, nullptr};
    e.Subs = std::move(ifds);
    return e;
}

// The first eight bytes are the order mark, the magic number at 2 and the offset of IFD0 at 4. Any
// headerExtra follows from byte 8 and moves IFD0 back, which is why the offset is filled in last.
QByteArray buildTiff(const TIfd &ifd0, bool intel, uint16_t magic, const QByteArray &headerExtra)
{
    QByteArray out(intel ? "II" : "MM");
    out.append(QByteArray(6, '\0'));
    put16(out, 2, magic, intel);
    out.append(headerExtra);
    put32(out, 4, writeIfd(out, 0, ifd0, intel), intel);
    return out;
}

// Passing the negated base as origin adds valueBase to each stored offset. With a 10-byte prefix
// and one entry, the table covers bytes 10 to 27; a longer value then starts at 28 and is recorded
// as 128 if valueBase is 100.
QByteArray buildMakerNoteIfd(const std::vector<TEntry> &entries, bool intel, int64_t valueBase,
                             const QByteArray &prefix)
{
    QByteArray out = prefix;
    TIfd ifd;
    ifd.Entries = entries;
    writeIfd(out, -valueBase, ifd, intel);
    return out;
}

QByteArray tinyJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// The stored length counts its own two bytes but not the marker: 300 bytes of data give 302, or 01
// 2E. More than 65533 bytes of data do not fit.
QByteArray segment(uint8_t marker, const QByteArray &data)
{
    QByteArray s;
    s.append(char(0xFF));
    s.append(char(marker));
    s.append(char(((data.size() + 2) >> 8) & 0xFF));
    s.append(char((data.size() + 2) & 0xFF));
    return s + data;
}

QByteArray exifSegment(const QByteArray &tiff)
{
    // The explicit length keeps both null bytes, where a conversion from the plain literal would
    // stop at the first.
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// The segments go right after the two-byte start marker and in the given order, ahead of whatever
// the JPEG already contains.
QByteArray jpegWithSegments(const QByteArray &jpeg, const std::vector<QByteArray> &segments)
{
    QByteArray out = jpeg.left(2);
    for (const QByteArray &s : segments)
        out += s;
    return out + jpeg.mid(2);
}

// Name and data are each padded to an even length, but the stored size counts only the data. An
// empty name takes two zero bytes, and the name abc fills four with its length byte.
QByteArray resourceBlock(uint16_t id, const QByteArray &data, const QByteArray &name)
{
    QByteArray b("8BIM");
    b.append(char(id >> 8));
    b.append(char(id & 0xFF));
    // Pascal name padded to an even length.
    QByteArray pascal;
    pascal.append(char(name.size()));
    pascal += name;
    if (pascal.size() % 2)
        pascal.append('\0');
    b += pascal;
    const auto n = uint32_t(data.size());
    b.append(char(n >> 24));
    b.append(char((n >> 16) & 0xFF));
    b.append(char((n >> 8) & 0xFF));
    b.append(char(n & 0xFF));
    b += data;
    if (data.size() % 2)
        b.append('\0');
    return b;
}

QByteArray app13(const QByteArray &resources)
{
    return segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resources);
}

// Dataset 2:25 with five bytes of data starts with 1C 02 19 00 05. This short form reaches to
// 32767 bytes, since the top bit of the size marks an extended length in the IPTC format.
QByteArray iimDataset(int record, int dataset, const QByteArray &data)
{
    QByteArray d;
    d.append(char(0x1C));
    d.append(char(record));
    d.append(char(dataset));
    d.append(char(data.size() >> 8));
    d.append(char(data.size() & 0xFF));
    return d + data;
}

QByteArray rafFile(const QByteArray &jpegWithExif, const std::vector<TRafRecord> &directory)
{
    // Header text, version and the pointers at 0x54: JPEG, directory and
    // CFA data (offset and length each); the JPEG starts on an even offset,
    // as in camera files.
    QByteArray out("FUJIFILMCCD-RAW 0201FF383501");
    out += QByteArray("X-T99").leftJustified(32, '\0');
    out += QByteArray("0100");
    out += QByteArray(20, '\0');
    // The parts so far add up to 28 + 32 + 4 + 20 = 84 = 0x54, so changing the length of any of
    // them would misplace the pointers. The JPEG starts 24 bytes later, at 108.
    const int pointers = int(out.size());
    out += QByteArray(24, '\0');
    put32(out, pointers, uint32_t(out.size()), false);
    put32(out, pointers + 4, uint32_t(jpegWithExif.size()), false);
    out += jpegWithExif;
    // Without records the directory pointer stays zero, as the pointer for the CFA data does in
    // each case.
    if (!directory.empty()) {
        if (out.size() % 2)
            out.append('\0');
        // A big-endian record count comes first, then tag, size and data for each record. The size
        // has 16 bits, so a record holds at most 65535 bytes.
        QByteArray dir(4, '\0');
        put32(dir, 0, uint32_t(directory.size()), false);
        for (const TRafRecord &r : directory) {
            QByteArray head(4, '\0');
            put16(head, 0, r.Tag, false);
            put16(head, 2, uint16_t(r.Data.size()), false);
            dir += head + r.Data;
        }
        put32(out, pointers + 8, uint32_t(out.size()), false);
        put32(out, pointers + 12, uint32_t(dir.size()), false);
        out += dir;
    }
    return out;
}

// Each block is a four-byte name starting with a null byte, a big-endian size and the data. The
// outer size counts only the blocks after its own 8-byte header, so the TIFF starts at 24 +
// prd.size().
QByteArray mrwFile(const QByteArray &tiff, const QByteArray &prd)
{
    auto block = [](const char *name, const QByteArray &data) {
        QByteArray b(name, 4);
        QByteArray n(4, '\0');
        put32(n, 0, uint32_t(data.size()), false);
        return b + n + data;
    };
    const QByteArray ttw = block("\0TTW", tiff);
    QByteArray body = block("\0PRD", prd) + ttw;
    QByteArray out("\0MRM", 4);
    QByteArray n(4, '\0');
    put32(n, 0, uint32_t(body.size()), false);
    return out + n + body;
}

QByteArray crwFile(uint32_t unixTime, int32_t rotation)
{
    auto le16 = [](uint16_t v) {
        QByteArray b(2, '\0');
        put16(b, 0, v, true);
        return b;
    };
    auto le32 = [](uint32_t v) {
        QByteArray b(4, '\0');
        put32(b, 0, v, true);
        return b;
    };
    // Sub-heap 0x300A: two records, then its table.
    QByteArray time = le32(unixTime) + le32(0) + le32(0);
    // The cast keeps the bit pattern of a negative rotation: -90 is stored as the 32-bit two's
    // complement value 0xFFFFFFA6.
    QByteArray info = le32(3000) + le32(2000) + le32(0x3FC00000) + le32(uint32_t(rotation)) + le32(0)
                      + le32(0) + le32(0);
    QByteArray sub = time + info;
    // Offsets in a heap count from its own start: time is at 0, info at 12 and the table at 40.
    // The last four bytes of the heap hold the table's position, so nothing may be appended to sub
    // after them.
    const auto tableAt = uint32_t(sub.size());
    sub += le16(2);
    sub += le16(0x180E) + le32(uint32_t(time.size())) + le32(0);
    sub += le16(0x1810) + le32(uint32_t(info.size())) + le32(uint32_t(time.size()));
    sub += le32(tableAt);

    // Root heap from byte 26: the sub-heap, then the root table.
    QByteArray root = sub;
    const auto rootTable = uint32_t(root.size());
    root += le16(2);
    root += le16(0x300A) + le32(uint32_t(sub.size())) + le32(0);
    root += le16(0x5817) + le32(0) + le32(0); // an in-record value, never visited
    root += le32(rootTable);

    // The header must come to the 26 bytes it announces as the start of the root heap: 2 + 4 + 8 +
    // 4 + 8.
    QByteArray header("II");
    header += le32(26);
    header += QByteArray("HEAPCCDR");
    header += le32(0x00010002);
    header += QByteArray(8, '\0');
    return header + root;
}

// An empty string means success. If the program cannot be started, waitForFinished returns false
// too, so that case gives the same message as running past 120 seconds.
QString runExifTool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), arguments);
    if (!p.waitForFinished(120000))
        return QStringLiteral("exiftool did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("exiftool failed: ") + QString::fromUtf8(p.readAllStandardError());
    return {};
}

// The lookups by group and id depend on these options: -G1 puts the group into each key, and -D
// turns each value into an object with id and val. With -b binary data arrives as base64 text. A
// timeout, an error code or unreadable output gives an empty object, so callers have to check for
// that.
QJsonObject exifToolValues(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-D"),
                                         QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-u"),
                                         QStringLiteral("-b"), QStringLiteral("--"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QJsonArray array = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

} // namespace readerfixtures
