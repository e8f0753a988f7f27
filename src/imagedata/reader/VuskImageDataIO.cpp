// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataIO.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Rounding.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace {

// Limits that refuse data.
constexpr int MaxIfdEntries = 100;
constexpr int MaxHeaderScanWords = 301;
constexpr int64_t MinExifApp1Length = 16;
constexpr uint32_t MaxMakerNoteElements = 100000;
constexpr int64_t OlympusMakerNoteReach = 65000;
// A heap that lists itself or an ancestor would recurse for ever; real CRW
// files nest three levels deep and hold a few hundred records.
constexpr int MaxCiffDepth = 8;
constexpr int MaxCiffVisits = 20000;
// Split maker-note arrays make one item per element in read-all mode; this
// bounds the items a hostile maker note can create.
constexpr int MaxCustomMakerNoteItems = 20000;

constexpr char XmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // 28 characters and the NUL

bool isJpegStart(uint16_t marker)
{
    return marker == 0xFFD8 || marker == 0xFFE1 || marker == 0xFFED || marker == 0xFFFE;
}

bool isCiffHeap(uint32_t type)
{
    switch (type) {
    case 0:
    case 0x2804:
    case 0x2807:
    case 0x3002:
    case 0x3003:
    case 0x3004:
    case 0x300A:
    case 0x300B:
        return true;
    default:
        return false;
    }
}

QByteArray trimBytes(const QByteArray &bytes)
{
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && uint8_t(bytes[from]) <= ' ')
        ++from;
    while (to > from && uint8_t(bytes[to - 1]) <= ' ')
        --to;
    return bytes.mid(from, to - from);
}

QByteArray makePrefix(const QByteArray &make)
{
    return make.left(5).toUpper();
}

// A file's bytes for one read: mapped when possible, else read whole.
class TFileBytes {
public:
    bool open(const QString &fileName)
    {
        FFile.setFileName(fileName);
        if (!FFile.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = FFile.size();
        if (size > 0)
            FMapped = FFile.map(0, size);
        if (FMapped) {
            FCursor = TByteCursor(FMapped, size);
        } else {
            FCopy = FFile.readAll();
            FCursor = TByteCursor(FCopy);
        }
        return true;
    }
    [[nodiscard]] const TByteCursor &cursor() const { return FCursor; }

private:
    QFile FFile;
    uchar *FMapped = nullptr;
    QByteArray FCopy;
    TByteCursor FCursor;
};

} // namespace

// --- the read -------------------------------------------------------------

bool TVuskImageDataIO::ReadFromFile(const QString &fileName, TVuskImageDataList *list, bool readAll)
{
    return read(fileName, list, readAll, nullptr);
}

bool TVuskImageDataIO::ReadFromBuffer(const QByteArray &data, const QString &fileName, TVuskImageDataList *list,
                                      bool readAll)
{
    return read(fileName, list, readAll, &data);
}

bool TVuskImageDataIO::read(const QString &fileName, TVuskImageDataList *list, bool readAll,
                            const QByteArray *buffer)
{
    FFound = 0;
    FThumbnailOffset = FThumbnailLength = 0;
    FSubIfdJpegOffset = FSubIfdJpegLength = 0;
    FList = list;
    FReadAll = readAll;
    if (!list || (list->GetCount() == 0 && !readAll))
        return false;
    list->ResetReaderState();
    list->SetByteOrder(false);
    FReadIfds.clear();
    FVisitedIfdPositions.clear();
    FEmbeddedJpegRead = false;
    FCiffVisits = 0;
    FCustomMakerNoteItems = 0;

    const QFileInfo info(fileName);
    list->GetItemByTag(1)->SetValue(platform::toAnsi(info.completeBaseName()));
    if (list->HasTag(2) || list->HasTag(3)) {
        if (buffer) {
            list->GetItemByTag(3)->SetValue(qint64(buffer->size()));
        } else {
            if (info.exists()) {
                const QDateTime modified = info.lastModified();
                if (modified.isValid())
                    list->GetItemByTag(2)->SetDateTime(platform::FromQDateTime(modified));
            }
            list->GetItemByTag(3)->SetValue(info.exists() ? info.size() : qint64(-1));
        }
    }

    TFileBytes file;
    if (buffer) {
        FData = TByteCursor(*buffer);
    } else {
        if (!file.open(fileName))
            return false;
        FData = file.cursor();
    }
    const bool ok = readMapped(fileName, info.suffix().compare(QLatin1String("CRW"), Qt::CaseInsensitive) == 0);
    FList->RemoveEmptyItems();
    FList->ClearChanged();
    FData = TByteCursor();
    FMakerNote.clear();
    return ok;
}

bool TVuskImageDataIO::readMapped(const QString &, bool isCrw)
{
    try {
        if (FList->IptcCount() > 0) {
            FList->AddTag(246);
            FList->AddTag(247);
            FList->AddTag(222);
        }
        if (FList->HasTag(72)) {
            for (int i : {21, 22, 251, 252, 61, 14, 53, 59, 60})
                FList->AddTag(i);
        }
        if (isCrw)
            readCiff();
        else if (FList->ExifCount() > 0 || FReadAll)
            readExif();
        if (FList->IptcCount() > 0 || FList->HasTag(471))
            ReadIptc();
        if (FList->HasTag(4) || FList->HasTag(5) || FList->HasTag(6))
            readPixelSize();
        if (FList->HasTag(472))
            readXmpPacket();
        return true;
    } catch (const std::exception &) {
        // Damaged data: what was found so far stays.
        return false;
    }
}

bool TVuskImageDataIO::complete() const
{
    return !FReadAll && FFound >= FList->ExifCount();
}

// --- locating the TIFF header ---------------------------------------------

int64_t TVuskImageDataIO::jpegWalkStart(int64_t start) const
{
    if (!FData.has(start, 2))
        return -1;
    const uint16_t marker = FData.u16(start, false);
    if (!isJpegStart(marker))
        return -1;
    return marker == 0xFFD8 ? start + 2 : start;
}

std::vector<TVuskImageDataIO::TSegment> TVuskImageDataIO::ScanJpegSegments() const
{
    std::vector<TSegment> segments;
    int64_t pos = jpegWalkStart(0);
    if (pos < 0)
        return segments;
    // The walk ends at the image data: what follows the start of scan is
    // entropy-coded, and its bytes are no segments.
    while (FData.has(pos, 4)) {
        const uint16_t marker = FData.u16(pos, false);
        const uint16_t length = FData.u16(pos + 2, false);
        if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
            break;
        const bool app = marker >= 0xFFE1 && marker <= 0xFFEF;
        if ((app && (marker != 0xFFE1 || FData.startsWith(pos + 4, "Exif", 4))) || marker == 0xFFFE)
            segments.push_back({marker, pos, int64_t(length) + 2});
        pos += int64_t(length) + 2;
    }
    return segments;
}

int64_t TVuskImageDataIO::locateTiffHeader(int64_t start)
{
    int64_t header = -1;
    if (!FData.has(start, 2))
        return -1;
    if (isJpegStart(FData.u16(start, false))) {
        int64_t pos = jpegWalkStart(start);
        while (FData.has(pos, 4)) {
            const uint16_t marker = FData.u16(pos, false);
            const uint16_t length = FData.u16(pos + 2, false);
            if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
                break;
            if (marker == 0xFFE1 && length > MinExifApp1Length && FData.startsWith(pos + 4, "Exif", 4)) {
                FList->FApp1Position = pos;
                FList->FApp1Length = int64_t(length) + 2;
                header = pos + 10;
                break;
            }
            pos += int64_t(length) + 2;
        }
        if (header < 0)
            return -1;
    } else {
        if (!FData.has(start, 4))
            return -1;
        uint8_t flag = 0;
        if (FData.startsWith(start, "FUJI", 4))
            flag = vcfRaf;
        else if (FData.startsWith(start, "\0MRM", 4))
            flag = vcfMrw;
        if (flag) {
            for (int i = 0; i < MaxHeaderScanWords; ++i) {
                const int64_t pos = start + 4 + 2 * int64_t(i);
                if (!FData.has(pos, 2))
                    break;
                const uint16_t word = FData.u16(pos, false);
                if (word == 0x4D4D || word == 0x4949) {
                    header = pos;
                    break;
                }
            }
            if (header < 0)
                return -1;
            FList->FContainerFlags |= flag;
        } else {
            header = start;
            FList->FContainerFlags |= vcfPlainTiff;
        }
    }

    if (!FData.has(header, 8))
        return -1;
    FList->FTiffBase = header;
    if (FData.startsWith(header, "MM", 2))
        FList->SetByteOrder(false);
    else if (FData.startsWith(header, "II", 2))
        FList->SetByteOrder(true);
    else
        return -1;
    const uint16_t magic = FData.u16(header + 2, FList->FIntel);
    if (magic == 0x4F52 || magic == 0x5352)
        FList->FContainerFlags |= vcfOrf;
    else if (magic == 0x0055)
        FList->FContainerFlags |= vcfRw2;
    else if (magic == 42)
        FList->FContainerFlags |= vcfPlainTiff;
    else
        return -1;
    return header + FData.u32(header + 4, FList->FIntel);
}

// --- TIFF structure -------------------------------------------------------

void TVuskImageDataIO::readExif()
{
    FReadIfds.clear();
    const int64_t ifd0 = locateTiffHeader(0);
    if (ifd0 < 0)
        return;
    readIfd(ifd0, vifdIfd0);
    computeCropFactor();
    if (TVuskImageDataItem *thumb = FList->FindItem(99)) {
        const int64_t start = FList->FTiffBase + FThumbnailOffset;
        if (thumb->IsEmpty() && FThumbnailOffset != 0 && FThumbnailLength != 0
            && FData.size() >= start + FThumbnailLength - 4)
            thumb->SetValue(FData.clampedBytes(start, FThumbnailLength));
    }
}

void TVuskImageDataIO::readIfd(int64_t position, uint8_t ifdNumber)
{
    if (!FReadIfds.insert(ifdNumber).second)
        return;
    if (!FVisitedIfdPositions.insert(position).second)
        return;
    if (!FData.has(position, 2))
        return;
    const bool intel = FList->FIntel;
    const int count = FData.u16(position, intel);
    if (count > MaxIfdEntries)
        return;
    for (int i = 0; i < count; ++i) {
        if (complete())
            return;
        try {
            readEntry(position + 2 + 12 * int64_t(i), ifdNumber);
        } catch (const TByteRangeError &) {
            // One bad entry does not lose the rest of the IFD.
        }
    }
    if (complete())
        return;
    const int64_t nextAt = position + 2 + 12 * int64_t(count);
    if (!FData.has(nextAt, 4))
        return;
    const uint32_t next = FData.u32(nextAt, FList->FIntel);
    if (next != 0 && ifdNumber == vifdIfd0)
        readIfd(FList->FTiffBase + next, vifdIfd1);
}

void TVuskImageDataIO::readEntry(int64_t entry, uint8_t ifdNumber)
{
    const bool intel = FList->FIntel;
    FData.need(entry, 12);
    uint32_t tag = FData.u16(entry, intel);
    const uint8_t type = uint8_t(FData.u16(entry + 2, intel));
    const uint32_t count = FData.u32(entry + 4, intel);
    const bool rw2 = FList->FContainerFlags & vcfRw2;
    if (rw2 && tag == 23)
        tag = 34855;
    auto value32 = [&]() { return type == vtShort ? FData.u16(entry + 8, intel) : FData.u32(entry + 8, intel); };

    if (ifdNumber == vifdSubIfd) {
        if (tag == 513)
            FSubIfdJpegOffset = value32();
        else if (tag == 514)
            FSubIfdJpegLength = value32();
        return;
    }
    const int64_t size = int64_t(count) * GetTiffTypeSize(type);
    if (size == 0)
        return;
    switch (tag) {
    case 34665:
        readIfd(FList->FTiffBase + FData.u32(entry + 8, intel), vifdExif);
        return;
    case 34853:
        readIfd(FList->FTiffBase + FData.u32(entry + 8, intel), vifdGps);
        return;
    case 40965:
        readIfd(FList->FTiffBase + FData.u32(entry + 8, intel), vifdInterop);
        return;
    case 46:
        if (rw2) {
            readEmbeddedJpeg(FList->FTiffBase + FData.u32(entry + 8, intel));
            return;
        }
        break;
    default:
        break;
    }

    const int index = ifdNumber == vifdGps ? VuskGpsTagToIndex(tag) : VuskExifTagToIndex(tag);
    TVuskImageDataItem *item = FList->FindItem(index);
    if (item && !item->IsEmpty())
        return;
    if (tag == 513 || tag == 514) {
        (tag == 513 ? FThumbnailOffset : FThumbnailLength) = value32();
        if (!item)
            return;
    }
    const bool makerNoteWanted = FList->MakerNoteCount() > 0;
    const bool custom = FReadAll && index == VuskUnknownExifTag;
    if (!item && !custom && !((index == 9 || index == 245) && makerNoteWanted))
        return;

    const int64_t valueAt = size > 4 ? FList->FTiffBase + FData.u32(entry + 8, intel) : entry + 8;
    int64_t length = size;
    if (tag == 37500) {
        const int64_t offset = valueAt - FList->FTiffBase;
        if (makePrefix(FList->FMake) == "OLYMP") {
            // Olympus maker notes point at data up to 65000 bytes behind the
            // TIFF header; the read takes that much, as far as the file goes.
            const int64_t reach = std::max(size, OlympusMakerNoteReach - offset);
            length = std::min(reach, FData.size() - valueAt);
            if (length < size)
                throw TByteRangeError();
        }
        FList->FMakerNoteOffset = offset;
    }
    QByteArray raw = FData.bytes(valueAt, length);
    if (type == vtAscii)
        raw = trimBytes(raw);

    if (index == 9)
        FList->FMake = trimBytes(QByteArray(raw).replace('\0', ' '));
    if (custom)
        item = FList->AddCustomItem(vgExif, tag, ifdNumber, -1);
    if (item) {
        item->SetRaw(raw, ifdNumber, type, intel);
        item->FTag = tag;
        if (!item->FCustom)
            ++FFound;
    }
    if (tag == 330 && item) {
        const int64_t first = FList->FTiffBase + FData.u32(valueAt, intel);
        readIfd(first, vifdSubIfd);
    } else if (tag == 37500) {
        FMakerNote = raw;
        ReadMakerNote(raw, -FList->FMakerNoteOffset);
    }
}

void TVuskImageDataIO::readEmbeddedJpeg(int64_t position)
{
    // Once per read: an embedded JPEG inside an embedded JPEG is refused.
    if (FEmbeddedJpegRead)
        return;
    FEmbeddedJpegRead = true;
    FReadIfds.clear();
    const int64_t ifd0 = locateTiffHeader(position);
    if (ifd0 >= 0)
        readIfd(ifd0, vifdIfd0);
}

void TVuskImageDataIO::computeCropFactor()
{
    if (!FList->IsEmptyOrAbsent(72) || !FList->HasTag(72))
        return;
    auto value = [&](int index) -> QVariant {
        const TVuskImageDataItem *item = FList->FindItem(index);
        return item && !item->IsEmpty() ? item->GetValue() : QVariant();
    };
    const double focal = value(53).toDouble();
    if (focal == 0)
        return;
    QVariant w = value(21), h = value(22);
    if (!w.isValid()) {
        w = value(251);
        h = value(252);
    }
    if (!w.isValid() || !h.isValid())
        return;
    QVariant unitValue = value(61);
    if (!unitValue.isValid())
        unitValue = value(14);
    double unit = 0;
    if (unitValue.toInt() == 2)
        unit = 25.4;
    else if (unitValue.toInt() == 3)
        unit = 10;
    else
        return;
    const QVariant xv = value(59), yv = value(60);
    const double xd = xv.toDouble(), yd = yv.toDouble();
    if (!xv.isValid() || !yv.isValid() || !std::isfinite(xd) || !std::isfinite(yd))
        return;
    const int64_t xres = platform::delphiRound(xd), yres = platform::delphiRound(yd);
    if (xres <= 0 || yres <= 0)
        return;
    const double sensorW = w.toDouble() * unit / double(xres);
    const double sensorH = h.toDouble() * unit / double(yres);
    if (!(sensorW * sensorH > 0))
        return;
    const double crop = 43.26661531 / std::sqrt(sensorW * sensorW + sensorH * sensorH);
    if (!std::isfinite(crop) || crop > 65535)
        return;
    TVuskImageDataItem *item = FList->GetItemByTag(8);
    item->SetValue(int(platform::delphiRound(crop)));
    item->FChanged = false;
}

// --- maker notes ----------------------------------------------------------

void TVuskImageDataIO::ReadMakerNote(const QByteArray &bytes, int64_t minusOffset)
{
    FMakerNote = bytes;
    const QByteArray make = makePrefix(FList->FMake);
    const bool fileIntel = FList->FIntel;
    auto run = [&](uint8_t layout, int64_t start, int64_t adjust, bool intel) {
        FList->FMakerNoteLayout = layout;
        FList->FMakerNoteIntel = intel;
        return ReadMakerNoteIfd(start, adjust, intel);
    };
    if (make == "CANON") {
        run(vmnCanon, 0, minusOffset, fileIntel);
    } else if (make == "KONIC" || make == "MINOL") {
        run(vmnMinolta, 0, minusOffset, fileIntel);
    } else if (make == "NIKON") {
        if (bytes.startsWith(QByteArray("Nikon\0\x01\0", 8)))
            run(vmnNikon1, 16, minusOffset, bytes.mid(8, 2) == "II");
        else if (bytes.startsWith(QByteArray("Nikon\0\x02\x10\0\0", 10))
                 || bytes.startsWith(QByteArray("Nikon\0\x02\0\0\0", 10)))
            run(vmnNikon, 18, -8, bytes.mid(10, 2) == "II");
        else
            run(vmnNikon, 0, minusOffset, fileIntel);
    } else if (make == "CASIO") {
        if (bytes.startsWith("QVC"))
            run(vmnCasioQvc, 6, minusOffset - 6, false);
        else
            run(vmnCasio, 0, minusOffset, false);
    } else if (make == "SEIKO") {
        run(vmnSeiko, 8, minusOffset - 8, fileIntel);
    } else if (make == "FUJIF") {
        run(vmnFujifilm, 12, -12, true);
    } else if (make == "OLYMP") {
        if (!run(vmnOlympus, 8, minusOffset - 8, fileIntel))
            run(vmnOlympus, 12, -12, true);
    }
}

bool TVuskImageDataIO::ReadMakerNoteIfd(int64_t ifdStart, int64_t baseAdjust, bool intel)
{
    const TByteCursor note(FMakerNote);
    if (!note.has(ifdStart, 2))
        return false;
    const int count = note.u16(ifdStart, intel);
    if (count > MaxIfdEntries)
        return false;
    const uint8_t layout = FList->FMakerNoteLayout;
    const bool canon = layout == vmnCanon;
    for (int i = 0; i < count; ++i) {
        const int64_t entry = ifdStart + 2 + 12 * int64_t(i);
        if (!note.has(entry, 12))
            break;
        const uint32_t tag = note.u16(entry, intel);
        const uint8_t type = uint8_t(note.u16(entry + 2, intel));
        const uint32_t elements = note.u32(entry + 4, intel);
        if (elements > MaxMakerNoteElements)
            break;
        const int elementSize = GetTiffTypeSize(type);
        const int64_t size = int64_t(elements) * elementSize;
        QByteArray raw;
        if (size <= 4) {
            raw = note.bytes(entry + 8, size);
        } else {
            // Out-of-range values read short or empty.
            const int64_t at = int64_t(note.u32(entry + 8, intel)) + ifdStart + baseAdjust;
            FList->FMakerNoteValuePositions.push_back(at);
            raw = note.clampedBytes(at, size);
        }

        auto store = [&](int index, int element, const QByteArray &bytes) {
            TVuskImageDataItem *item = FList->FindItem(index);
            if (!item && FReadAll && index == VuskUnknownExifTag
                && FCustomMakerNoteItems < MaxCustomMakerNoteItems) {
                ++FCustomMakerNoteItems;
                item = FList->AddCustomItem(vgExif, tag, vifdMakerNote, element);
            }
            if (!item || !item->IsEmpty())
                return;
            item->SetRaw(bytes, vifdMakerNote, type, intel);
            item->FTag = tag;
            item->FElement = element;
            if (!item->FCustom)
                ++FFound;
        };
        const bool split = (canon && (tag == 1 || tag == 4 || tag == 15))
                           || (layout == vmnOlympus && (tag == 1 || tag == 3));
        if (split) {
            const int available = int(raw.size() / elementSize);
            for (int k = 0; k < available; ++k)
                store(canon ? VuskCanonTagToIndex(tag, k) : VuskUnknownExifTag, k,
                      raw.mid(qsizetype(k) * elementSize, elementSize));
        } else {
            store(canon ? VuskCanonTagToIndex(tag, -1) : VuskUnknownExifTag, -1, raw);
        }
        if (complete())
            break;
    }
    return true;
}

// --- IPTC and Photoshop resources -----------------------------------------

void TVuskImageDataIO::ReadIptc()
{
    if (const TVuskImageDataItem *resources = FList->FindItem(222); resources && !resources->IsEmpty()) {
        const QByteArray raw = resources->GetRawData();
        walkResourceBlocks(TByteCursor(raw), 0);
    }
    const bool has246 = !FList->IsEmptyOrAbsent(246);
    const bool has247 = !FList->IsEmptyOrAbsent(247);
    if (!has246 && !has247) {
        for (const TSegment &segment : ScanJpegSegments()) {
            if (segment.Marker == 0xFFED && FData.startsWith(segment.Position + 4, "Photoshop 3.0\0", 14)) {
                const int64_t end = std::min(segment.Position + segment.Length, FData.size());
                const TByteCursor app13(FData.data() + segment.Position, end - segment.Position);
                walkResourceBlocks(app13, 18);
                break;
            }
        }
    } else {
        ParseIptcRecords(FList->FindItem(has246 ? 246 : 247)->GetRawData());
    }
}

void TVuskImageDataIO::walkResourceBlocks(const TByteCursor &data, int64_t start)
{
    int64_t pos = start;
    while (true) {
        if (!data.startsWith(pos, "8BIM", 4)) {
            if (!data.startsWith(pos + 1, "8BIM", 4))
                return;
            ++pos;
        }
        if (!data.has(pos + 4, 6))
            return;
        const uint16_t id = data.u16(pos + 4, false);
        int64_t sizeAt = pos + 6;
        if (data.u32(sizeAt, false) == 0) {
            sizeAt += 4;
        } else {
            // Skip the name up to and including the first zero word.
            while (data.u16(sizeAt, false) != 0)
                sizeAt += 2;
            sizeAt += 2;
        }
        const int64_t size = data.u16(sizeAt, false);
        const int64_t dataAt = sizeAt + 2;
        const QByteArray block = data.clampedBytes(dataAt, size);
        if (id == 0x0404)
            ParseIptcRecords(block);
        else if (id == 0x040B && FList->HasTag(471))
            FList->FindItem(471)->SetValue(block);
        pos = dataAt + size;
    }
}

void TVuskImageDataIO::ParseIptcRecords(const QByteArray &bytes)
{
    const TByteCursor data(bytes);
    QByteArray keywords, categories;
    int64_t pos = 0;
    while (data.has(pos, 6) && data.u8(pos) == 0x1C) {
        const int record = data.u8(pos + 1);
        if (record != 1 && record != 2 && record != 8)
            break;
        const int dataset = data.u8(pos + 2);
        const int64_t length = data.u16(pos + 3, false);
        const QByteArray value = data.clampedBytes(pos + 5, length);
        pos += 5 + length;
        const int index = VuskIptcToIndex(record, dataset);
        TVuskImageDataItem *item = FList->FindItem(index);
        if (!item || index == VuskUnknownIptcTag)
            continue;
        const QByteArray text = trimBytes(value);
        if (index == 433)
            keywords += text + "\r\n";
        else if (index == 434)
            categories += text + "\r\n";
        else
            item->AddText(text);
    }
    if (!keywords.isEmpty())
        FList->FindItem(433)->AddText(keywords);
    if (!categories.isEmpty())
        FList->FindItem(434)->AddText(categories);
}

// --- CRW (CIFF) -----------------------------------------------------------

void TVuskImageDataIO::readCiff()
{
    FList->SetByteOrder(true);
    walkCiffHeap(26, FData.size() - 26, 0, 0);
}

void TVuskImageDataIO::walkCiffHeap(int64_t start, int64_t length, uint32_t type, int depth)
{
    if (++FCiffVisits > MaxCiffVisits || depth > MaxCiffDepth)
        throw std::runtime_error("CIFF heap too deep");
    if (type == 0x180E) {
        TVuskImageDataItem *item = FList->FindItem(230);
        if (item && item->IsEmpty()) {
            const TDateTime dt = platform::UnixToDateTime(FData.u32(start, true));
            item->FRaw = platform::toAnsi(platform::FormatDateTime(QStringLiteral("yyyy:mm:dd hh:nn:ss"), dt));
            ++FFound;
        }
        return;
    }
    if (!isCiffHeap(type) || length < 4)
        return;
    const int64_t table = start + FData.u32(start + length - 4, true);
    const int count = FData.u16(table, true);
    for (int i = 0; i < count; ++i) {
        const int64_t record = table + 2 + 10 * int64_t(i);
        const uint16_t tag = FData.u16(record, true);
        if (tag >= 0x4000)
            continue;
        const int64_t size = FData.u32(record + 2, true);
        const int64_t offset = FData.u32(record + 6, true);
        FData.need(start + offset, size);
        walkCiffHeap(start + offset, size, tag & 0x3FFF, depth + 1);
    }
}

int TVuskImageDataIO::GetCrwOrientation(const QString &fileName)
{
    TFileBytes file;
    if (!file.open(fileName))
        return -1;
    const TByteCursor &data = file.cursor();
    int visits = 0;
    // Depth-first, as the heap walk of the read; the first image-info record wins.
    std::function<int(int64_t, int64_t, uint32_t, int)> walk = [&](int64_t start, int64_t length, uint32_t type,
                                                                   int depth) -> int {
        if (++visits > MaxCiffVisits || depth > MaxCiffDepth)
            throw std::runtime_error("CIFF heap too deep");
        if (type == 0x1810)
            return int(data.u32(start + 12, true));
        if (!isCiffHeap(type) || length < 4)
            return -1;
        const int64_t table = start + data.u32(start + length - 4, true);
        const int count = data.u16(table, true);
        for (int i = 0; i < count; ++i) {
            const int64_t record = table + 2 + 10 * int64_t(i);
            const uint16_t tag = data.u16(record, true);
            if (tag >= 0x4000)
                continue;
            const int64_t size = data.u32(record + 2, true);
            const int64_t offset = data.u32(record + 6, true);
            data.need(start + offset, size);
            const int found = walk(start + offset, size, tag & 0x3FFF, depth + 1);
            if (found != -1)
                return found;
        }
        return -1;
    };
    try {
        const int degrees = walk(26, data.size() - 26, 0, 0);
        if (degrees == 270)
            return 8;
        if (degrees == 90)
            return 6;
        return degrees;
    } catch (const std::exception &) {
        return -1;
    }
}

// --- pixel size and XMP ---------------------------------------------------

void TVuskImageDataIO::readPixelSize()
{
    int64_t width = -1, height = -1;
    if (jpegWalkStart(0) >= 0) {
        int64_t pos = jpegWalkStart(0);
        while (FData.has(pos, 4)) {
            const uint16_t marker = FData.u16(pos, false);
            if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
                break;
            const bool sof = marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8
                             && marker != 0xFFCC;
            if (sof && FData.has(pos + 5, 4)) {
                height = FData.u16(pos + 5, false);
                width = FData.u16(pos + 7, false);
                break;
            }
            pos += int64_t(FData.u16(pos + 2, false)) + 2;
        }
    } else if (FData.startsWith(0, "II*\0", 4) || FData.startsWith(0, "MM\0*", 4)) {
        const bool intel = FData.u8(0) == 'I';
        const int64_t ifd = FData.u32(4, intel);
        const int count = FData.has(ifd, 2) ? FData.u16(ifd, intel) : 0;
        for (int i = 0; i < count && i <= MaxIfdEntries; ++i) {
            const int64_t entry = ifd + 2 + 12 * int64_t(i);
            if (!FData.has(entry, 12))
                break;
            const uint16_t tag = FData.u16(entry, intel);
            const uint16_t type = FData.u16(entry + 2, intel);
            if (tag != 256 && tag != 257)
                continue;
            const int64_t v = type == vtShort ? FData.u16(entry + 8, intel) : FData.u32(entry + 8, intel);
            (tag == 256 ? width : height) = v;
        }
    } else {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(FData.data()), FData.size());
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        const QSize size = reader.size();
        if (size.isValid()) {
            width = size.width();
            height = size.height();
        }
    }
    if (width < 0 || height < 0)
        return;
    FList->GetItemByTag(4)->SetValue(qint64(width));
    FList->GetItemByTag(5)->SetValue(qint64(height));
    FList->GetItemByTag(6)->SetValue(qint64(width * height));
}

void TVuskImageDataIO::readXmpPacket()
{
    int64_t pos = jpegWalkStart(0);
    if (pos < 0)
        return;
    while (FData.has(pos, 4)) {
        const uint16_t marker = FData.u16(pos, false);
        const int64_t length = FData.u16(pos + 2, false);
        if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
            return;
        if (marker == 0xFFE1 && FData.startsWith(pos + 4, XmpSignature, 29)) {
            if (length > 31)
                FList->GetItemByTag(472)->FRaw = FData.clampedBytes(pos + 33, length - 31);
            return;
        }
        pos += length + 2;
    }
}

// --- convenience reads ----------------------------------------------------

std::unique_ptr<TVuskImageDataList> TVuskImageDataIO::ReadAllImageTags(const QString &fileName)
{
    auto list = std::make_unique<TVuskImageDataList>();
    list->AddAllTags();
    TVuskImageDataIO io;
    io.ReadFromFile(fileName, list.get(), true);
    return list;
}

bool TVuskImageDataIO::ReadMrwPreview(QIODevice &target, const QString &fileName)
{
    TVuskImageDataList list;
    list.AddTag(9);
    list.AddTag(245);
    TVuskImageDataIO io;
    if (!io.ReadFromFile(fileName, &list, true))
        return false;
    if (list.FMakerNoteLayout != vmnMinolta && list.FMakerNoteLayout != vmnOlympus)
        return false;
    int64_t offset = 0, length = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TVuskImageDataItem *item = list.GetItem(i);
        if (item->FIfd != vifdMakerNote)
            continue;
        if (item->FTag == 136 && offset == 0)
            offset = uint32_t(item->GetValue().toInt());
        else if (item->FTag == 137 && length == 0)
            length = uint32_t(item->GetValue().toInt());
    }
    if (offset == 0 || length == 0)
        return false;
    TFileBytes file;
    if (!file.open(fileName))
        return false;
    const int64_t start = list.FTiffBase + offset;
    if (!file.cursor().has(start, length))
        return false;
    QByteArray jpeg = file.cursor().bytes(start, length);
    jpeg[0] = char(0xFF);
    return target.write(jpeg) == jpeg.size();
}

bool TVuskImageDataIO::ReadOrfPreview(QIODevice &target, const QString &fileName, int &orientation)
{
    TVuskImageDataList list;
    for (int i : {9, 245, 13})
        list.AddTag(i);
    TVuskImageDataIO io;
    if (!io.ReadFromFile(fileName, &list, true) || list.FMakerNoteLayout != vmnOlympus)
        return false;
    orientation = list.IsEmptyOrAbsent(13) ? 0 : list.FindItem(13)->GetValue().toInt();
    for (int i = 0; i < list.GetCount(); ++i) {
        const TVuskImageDataItem *item = list.GetItem(i);
        if (item->FIfd == vifdMakerNote && item->FTag == 256) {
            const QByteArray &raw = item->GetRawData();
            return target.write(raw) == raw.size();
        }
    }
    return false;
}

bool TVuskImageDataIO::ReadSubIfdPreview(QIODevice &target, const QString &fileName, int &orientation)
{
    TVuskImageDataList list;
    list.AddTag(162);
    list.AddTag(13);
    TVuskImageDataIO io;
    if (!io.ReadFromFile(fileName, &list, true))
        return false;
    if (io.FSubIfdJpegOffset == 0 || io.FSubIfdJpegLength == 0)
        return false;
    orientation = list.IsEmptyOrAbsent(13) ? 0 : list.FindItem(13)->GetValue().toInt();
    TFileBytes file;
    if (!file.open(fileName))
        return false;
    const int64_t start = list.FTiffBase + io.FSubIfdJpegOffset;
    if (!file.cursor().has(start, io.FSubIfdJpegLength))
        return false;
    const QByteArray jpeg = file.cursor().bytes(start, io.FSubIfdJpegLength);
    if (target.write(jpeg) != jpeg.size())
        return false;
    target.seek(0);
    return true;
}

int TVuskImageDataIO::ReadImageOrientation(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("dng") || suffix == QLatin1String("cr2") || suffix == QLatin1String("nef")) {
        // Only the first IFD counts for these formats: later IFDs describe
        // previews whose orientation may differ from the image's.
        TFileBytes file;
        if (file.open(fileName)) {
            const TByteCursor &data = file.cursor();
            try {
                const bool intel = data.startsWith(0, "II", 2);
                if (intel || data.startsWith(0, "MM", 2)) {
                    const int64_t ifd = data.u32(4, intel);
                    const int count = data.u16(ifd, intel);
                    for (int i = 0; i < count && i <= MaxIfdEntries; ++i) {
                        const int64_t entry = ifd + 2 + 12 * int64_t(i);
                        if (data.u16(entry, intel) == 274)
                            return data.u16(entry + 8, intel);
                    }
                }
            } catch (const TByteRangeError &) {
            }
        }
    }
    TVuskImageDataList list;
    list.AddTag(13);
    TVuskImageDataIO io;
    if (!io.ReadFromFile(fileName, &list, false))
        return 0;
    return list.IsEmptyOrAbsent(13) ? 0 : list.FindItem(13)->GetValue().toInt();
}
