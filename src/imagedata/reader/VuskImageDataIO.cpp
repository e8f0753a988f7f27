// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataIO.h"
#include "imagedata/FileNameParts.h"

#include "foundation/FileRoutines.h"
#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Rounding.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <functional>
#include <new>
#include <utility>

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

QByteArray makePrefix(const QByteArray &make)
{
    return make.left(5).toUpper();
}

// Walks the CIFF heaps of a CRW file depth-first from the root heap (byte 26
// to the end); every record below 0x4000 is visited as a heap of its type.
// onRecord(type, start, length) answers true to stop the walk. A heap that
// lists itself or an ancestor throws once the depth or visit limit is hit.
void walkCiff(const TByteCursor &data, const std::function<bool(uint32_t, int64_t, int64_t)> &onRecord)
{
    int visits = 0;
    std::function<bool(int64_t, int64_t, uint32_t, int)> walk = [&](int64_t start, int64_t length, uint32_t type,
                                                                    int depth) {
        if (++visits > MaxCiffVisits || depth > MaxCiffDepth)
            throw std::runtime_error("CIFF heaps nested too deep");
        if (onRecord(type, start, length))
            return true;
        if (!isCiffHeap(type) || length < 4)
            return false;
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
            if (walk(start + offset, size, tag & 0x3FFFu, depth + 1))
                return true;
        }
        return false;
    };
    walk(26, data.size() - 26, 0, 0);
}

// A TIFF header at the start of data: plain TIFF or the ORF and RW2 variants.
bool startsWithTiffHeader(const TByteCursor &data)
{
    const bool intel = data.startsWith(0, "II", 2);
    if ((!intel && !data.startsWith(0, "MM", 2)) || !data.has(0, 8))
        return false;
    const uint16_t magic = data.u16(2, intel);
    return magic == 42 || magic == 0x4F52 || magic == 0x5352 || magic == 0x0055;
}

// The value of a SHORT or LONG tag in the first IFD of a TIFF stream at the
// start of data; false when the data is no TIFF or the tag is missing.
bool firstIfdValue(const TByteCursor &data, uint16_t wanted, int64_t &value)
{
    if (!startsWithTiffHeader(data))
        return false;
    const bool intel = data.u8(0) == 'I';
    const int64_t ifd = data.u32(4, intel);
    const int count = data.has(ifd, 2) ? data.u16(ifd, intel) : 0;
    for (int i = 0; i < count && i <= MaxIfdEntries; ++i) {
        const int64_t entry = ifd + 2 + 12 * int64_t(i);
        if (!data.has(entry, 12))
            return false;
        if (data.u16(entry, intel) == wanted) {
            value = data.u16(entry + 2, intel) == vtShort ? data.u16(entry + 8, intel) : data.u32(entry + 8, intel);
            return true;
        }
    }
    return false;
}

// The bytes that reads on this thread brought in: read, or mapped (a
// mapping counts whole: any of its pages may be loaded).
thread_local int64_t TBytesTaken = 0;

// Bytes read from a file, starting on a 64-byte boundary: the kernel copies
// from its page cache into a buffer 8 to 24 bytes off such a boundary (as a
// heap block's data mostly is) up to three times slower, and that copy is
// the largest single cost of a JPEG's read.
class TReadBuffer {
public:
    static constexpr size_t Alignment = 64;

    TReadBuffer() = default;
    TReadBuffer(const TReadBuffer &) = delete;
    TReadBuffer &operator=(const TReadBuffer &) = delete;
    ~TReadBuffer() { std::free(FData); }

    [[nodiscard]] char *data() { return FData; }
    [[nodiscard]] const char *constData() const { return FData; }
    [[nodiscard]] qsizetype size() const { return FSize; }
    [[nodiscard]] qsizetype capacity() const { return FCapacity; }
    [[nodiscard]] TByteCursor cursor() const { return {reinterpret_cast<const uint8_t *>(FData), FSize}; }

    // Keeps the bytes up to the new size; those added are undefined.
    void resize(qsizetype size)
    {
        if (size > FCapacity)
            grow(size);
        FSize = size;
    }
    void clear() { FSize = 0; }
    void release()
    {
        std::free(FData);
        FData = nullptr;
        FSize = FCapacity = 0;
    }
    void swap(TReadBuffer &other) noexcept
    {
        std::swap(FData, other.FData);
        std::swap(FSize, other.FSize);
        std::swap(FCapacity, other.FCapacity);
    }

private:
    void grow(qsizetype size)
    {
        // Whole units of the alignment, as aligned_alloc wants them, and at
        // least twice as many as before.
        const qsizetype unit = qsizetype(Alignment);
        const qsizetype capacity = (std::max(size, 2 * FCapacity) + unit - 1) / unit * unit;
        char *grown = static_cast<char *>(std::aligned_alloc(Alignment, size_t(capacity)));
        if (!grown)
            throw std::bad_alloc();
        if (FSize > 0)
            std::memcpy(grown, FData, size_t(FSize));
        std::free(FData);
        FData = grown;
        FCapacity = capacity;
    }

    char *FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};

// The bytes of the last JPEG this thread read, kept allocated for the next
// one: the reads of a folder then take no fresh block each. A read while
// another one on this thread holds them (a file read from within a read)
// takes its own.
struct TSpareBytes {
    TReadBuffer Bytes;
    bool Lent = false;
};
thread_local TSpareBytes TSpare;

// A file's bytes for one read: mapped when possible, else read whole. Only
// regular files are read: a FIFO named like a picture would block the read
// for ever and a link to a device could stream without end. The file is
// opened without blocking, checked by its descriptor (so it cannot be
// swapped between check and read) and read no further than its size.
class TFileBytes {
public:
    TFileBytes() = default;
    TFileBytes(const TFileBytes &) = delete;
    TFileBytes &operator=(const TFileBytes &) = delete;
    ~TFileBytes()
    {
        if (FBorrowed) {
            // Not more than a camera's metadata stays with the thread.
            constexpr qsizetype KeptBytes = 128 * 1024;
            FCopy.clear();
            if (FCopy.capacity() > KeptBytes)
                FCopy.release();
            TSpare.Bytes.swap(FCopy);
            TSpare.Lent = false;
        }
        if (FMapped)
            ::munmap(FMapped, FMappedSize);
        if (FFd >= 0)
            ::close(FFd);
    }

    // upToImageData: of a JPEG, only the segments before its image data are
    // read (the cursor then notes any look past them, see ReachedPast).
    bool open(const QString &fileName, bool upToImageData = false)
    {
        FFd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (FFd < 0)
            return false;
        struct stat &st = FStatus;
        FHasStatus = ::fstat(FFd, &st) == 0;
        if (!FHasStatus || !S_ISREG(st.st_mode) || st.st_size < 0)
            return false;
        const qint64 size = st.st_size;
        if (upToImageData && size > JpegReadChunk && readJpegSegments(size))
            return true;
        // Small files are read at once (cheaper than mapping and unmapping);
        // large RAW files are mapped, so only the pages read are loaded.
        constexpr qint64 MapFrom = 1 << 20;
        if (size >= MapFrom) {
            void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, FFd, 0);
            if (mapped != MAP_FAILED) {
                FMapped = mapped;
                FMappedSize = size_t(size);
                TBytesTaken += size;
                FCursor = TByteCursor(static_cast<const uchar *>(mapped), size);
                return true;
            }
        }
        FCopy.clear();
        readUpTo(size);
        FCursor = FCopy.cursor();
        return true;
    }
    [[nodiscard]] const TByteCursor &cursor() const { return FCursor; }
    // Whether a read through the cursor looked past the start that was read.
    [[nodiscard]] bool ReachedPast() const { return FReachedPast; }
    // The status of the opened file (whatever its kind); null when it could
    // not be opened.
    [[nodiscard]] const struct stat *status() const { return FHasStatus ? &FStatus : nullptr; }

private:
    // Larger JPEGs are read segment by segment: first this much, then
    // each segment that runs past what was read, and this much beyond
    // it (the quantisation and Huffman tables and the frame header).
    static constexpr qint64 JpegReadChunk = 64 * 1024;
    // The EXIF segment of a camera with maker notes and a thumbnail, its
    // XMP and the tables behind them mostly end within 20 KB: a second
    // call for the last few KB costs more than reading them at once.
    static constexpr qint64 JpegFirstRead = 24 * 1024;
    static constexpr qint64 JpegTablesReach = 2 * 1024;

    // Reads on from the end of the copy until it holds end bytes or the file
    // ends (a file that shrank meanwhile gives what was there).
    void readUpTo(qint64 end)
    {
        qint64 done = FCopy.size();
        FCopy.resize(qsizetype(end));
        while (done < end) {
            const ssize_t n = ::pread(FFd, FCopy.data() + done, size_t(end - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
            TBytesTaken += n;
        }
        FCopy.resize(qsizetype(done));
    }

    // The segments of a JPEG up to the start of its image data, as the
    // reader's walk of them steps: a camera's metadata are the first tens of
    // KB of its megabytes. A first read takes what most cameras' metadata
    // span; a segment that runs past it is read on to its end (with the
    // small tables that follow it), as its length gives it. The kernel is
    // told not to read ahead: a cold read then brings in only these bytes,
    // not the hundreds of KB of picture behind them. False when the file is
    // no JPEG.
    bool readJpegSegments(qint64 size)
    {
        ::posix_fadvise(FFd, 0, 0, POSIX_FADV_RANDOM);
        if (!TSpare.Lent) {
            TSpare.Lent = true;
            FBorrowed = true;
            FCopy.swap(TSpare.Bytes);
        }
        FCopy.clear();
        readUpTo(std::min(size, JpegFirstRead));
        const auto byte = [this](qint64 at) { return uint8_t(FCopy.constData()[at]); };
        if (FCopy.size() < 2 || byte(0) != 0xFF || byte(1) != 0xD8)
            return false;
        qint64 pos = 2;
        for (;;) {
            if (pos + 4 > FCopy.size()) {
                if (FCopy.size() >= size)
                    break;
                // The rest of the segment that ran past, the next marker's
                // header and the tables behind it.
                readUpTo(std::min(size, pos + 4 + JpegTablesReach));
                if (pos + 4 > FCopy.size())
                    break;
            }
            const uint16_t marker = uint16_t(byte(pos) << 8 | byte(pos + 1));
            if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
                break;
            pos += 2 + (byte(pos + 2) << 8 | byte(pos + 3));
        }
        FCursor = TByteCursor(reinterpret_cast<const uint8_t *>(FCopy.constData()), FCopy.size(), size, &FReachedPast);
        return true;
    }

    int FFd = -1;
    bool FBorrowed = false; // FCopy is TSpare's until the end
    bool FReachedPast = false;
    struct stat FStatus {};
    bool FHasStatus = false;
    void *FMapped = nullptr;
    size_t FMappedSize = 0;
    TReadBuffer FCopy;
    TByteCursor FCursor;
};

// An integer value; anything else (a rational from a damaged file) is 0.
int32_t integerOf(const TVariant &v)
{
    return v.GetKind() == TVariant::Kind::Integer ? v.AsInteger() : 0;
}

// length bytes of a file at start; empty when the file is shorter.
QByteArray fileBytes(const QString &fileName, int64_t start, int64_t length)
{
    TFileBytes file;
    if (!file.open(fileName) || !file.cursor().has(start, length))
        return {};
    return file.cursor().bytes(start, length);
}

} // namespace

// --- the read -------------------------------------------------------------

int64_t TVuskImageDataIO::BytesTakenOnThisThread() { return TBytesTaken; }

void TVuskImageDataIO::ReleaseThreadBytes()
{
    if (!TSpare.Lent)
        TSpare.Bytes.release();
}

qsizetype TVuskImageDataIO::ThreadBytesKept() { return TSpare.Bytes.capacity(); }

bool TVuskImageDataIO::ReadFromFile(const QString &fileName, TVuskImageDataList *list, bool readAll,
                                    TReadExtent extent)
{
    FNeedsWholeFile = false;
    FFound = 0;
    FThumbnailOffset = FThumbnailLength = 0;
    FFileStatus.reset();
    FList = list;
    FReadAll = readAll;
    if (!list || (list->GetCount() == 0 && !readAll))
        return false;
    list->ResetReaderState();
    list->SetByteOrder(false);
    FReadIfds.clear();
    FVisitedIfdPositions.clear();
    FEmbeddedJpegRead = false;
    FCustomMakerNoteItems = 0;
    FFileName = fileName;
    FFullImageSize.reset();

    list->GetItemByTag(1)->FRaw = platform::toAnsi(FileCompleteBaseName(fileName).toString());
    // The status of the file the bytes come from serves its date, size and
    // identity: the workers of the refresh thread read files side by side,
    // and every call into the file system costs. A file that cannot be
    // opened (no read permission) may still be there.
    TFileBytes file;
    const bool opened = file.open(fileName, extent == TReadExtent::UpToImageData);
    struct stat status {};
    if (const struct stat *known = file.status())
        FFileStatus = TFileStamp::Of(*known);
    else if (::stat(QFile::encodeName(fileName).constData(), &status) == 0)
        FFileStatus = TFileStamp::Of(status);
    if (list->HasTag(2) || list->HasTag(3)) {
        // Local time straight from the C library: Qt's local time takes
        // the time-zone lock for a reread of the zone each time.
        if (FFileStatus) {
            // Whole milliseconds, as the list has always shown them.
            timespec modified = FFileStatus->Modified;
            modified.tv_nsec -= modified.tv_nsec % 1000000;
            list->GetItemByTag(2)->SetDateTime(LocalFileTime(modified));
        }
        // Four bytes, as the item keeps it: larger sizes keep their low 32 bits.
        list->GetItemByTag(3)->SetValue(TVariant(int32_t(FFileStatus ? FFileStatus->Size : -1)));
    }

    if (!opened)
        return false;
    FData = file.cursor();
    // Values may point at the same bytes again and again; the bytes copied
    // out of one file stay within twice its size (and a little for small files).
    FCopyBudget = 2 * FData.wholeSize() + (1 << 20);
    const bool ok = readMapped(fileName, FileNameSuffix(fileName).compare(QLatin1String("CRW"), Qt::CaseInsensitive) == 0);
    FNeedsWholeFile = file.ReachedPast();
    FList->RemoveEmptyItems();
    FList->ClearChanged();
    FData = TByteCursor();
    FMakerNote.clear();
    return ok && !FNeedsWholeFile;
}

bool TVuskImageDataIO::readMapped(const QString &fileName, bool isCrw)
{
    try {
        // A caller that asked for these already (as the refresh does) has
        // its list left as it is.
        const auto addMissing = [this](std::span<const int> tags) {
            if (!std::all_of(tags.begin(), tags.end(), [this](int tag) { return FList->HasTag(tag); }))
                FList->AddTags(tags);
        };
        if (FList->IptcCount() > 0)
            addMissing(IptcCarrierTags);
        if (FList->HasTag(72))
            addMissing(FocalLengthSourceTags);
        if (isCrw)
            readCiff();
        else if (FList->ExifCount() > 0 || FReadAll)
            readExif();
        if (FList->IptcCount() > 0 || FList->HasTag(471))
            ReadIptc();
        if (FList->HasTag(4) || FList->HasTag(5) || FList->HasTag(6))
            readPixelSize(isCrw);
        if (FList->HasTag(472))
            readXmpPacket();
        return true;
    } catch (const std::exception &e) {
        // Damaged data: what was found so far stays. A read of a JPEG's
        // segments that went past them is read again whole, not damaged.
        if (!FData.reachedPast())
            LogWriteLine(lcDataRead, QStringLiteral("TVuskImageDataIO.ReadFromFile: %1: damaged data").arg(fileName), &e);
        return false;
    }
}

void TVuskImageDataIO::spend(int64_t bytes)
{
    if (bytes > FCopyBudget)
        throw TByteRangeError();
    FCopyBudget -= bytes;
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
    walkJpegSegments(0, [&](uint16_t marker, int64_t pos, int64_t length) {
        const bool app = marker >= 0xFFE1 && marker <= 0xFFEF;
        if ((app && (marker != 0xFFE1 || FData.startsWith(pos + 4, "Exif", 4))) || marker == 0xFFFE)
            segments.push_back({marker, pos, length + 2});
        return false;
    });
    return segments;
}

bool TVuskImageDataIO::walkJpegSegments(int64_t start,
                                        const std::function<bool(uint16_t, int64_t, int64_t)> &onSegment) const
{
    int64_t pos = jpegWalkStart(start);
    if (pos < 0)
        return false;
    // The walk ends at the image data: what follows the start of scan is
    // entropy-coded, and its bytes are no segments.
    while (FData.has(pos, 4)) {
        const uint16_t marker = FData.u16(pos, false);
        const int64_t length = FData.u16(pos + 2, false);
        if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9)
            break;
        if (onSegment(marker, pos, length))
            break;
        pos += length + 2;
    }
    return true;
}

int64_t TVuskImageDataIO::locateTiffHeader(int64_t start)
{
    int64_t header = -1;
    if (!FData.has(start, 2))
        return -1;
    if (walkJpegSegments(start, [&](uint16_t marker, int64_t pos, int64_t length) {
            if (marker != 0xFFE1 || length <= MinExifApp1Length || !FData.startsWith(pos + 4, "Exif", 4))
                return false;
            FList->FApp1Position = pos;
            FList->FApp1Length = length + 2;
            header = pos + 10;
            return true;
        })) {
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
            && FData.wholeSize() >= start + FThumbnailLength - 4)
            thumb->FRaw = FData.clampedBytes(start, FThumbnailLength);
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

    // Entries of the sub-IFDs (the RAW image and its previews) are no tags of
    // the image.
    if (ifdNumber == vifdSubIfd)
        return;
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
            length = std::min(reach, FData.wholeSize() - valueAt);
            if (length < size)
                throw TByteRangeError();
        }
        FList->FMakerNoteOffset = offset;
    }
    const QByteArrayView value = FData.view(valueAt, length);
    spend(length);
    // A text is trimmed as it is copied out of the file's bytes.
    const QByteArray raw = type == vtAscii ? VuskTrimmedCopy(value) : value.toByteArray();

    if (index == 9)
        FList->FMake = type == vtAscii && !raw.contains('\0') ? raw : VuskTrimBytes(QByteArray(raw).replace('\0', ' '));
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
    // A value that is missing or not a number stops the computation.
    auto value = [&](int index) -> std::optional<double> {
        const TVuskImageDataItem *item = FList->FindItem(index);
        if (!item || item->IsEmpty())
            return std::nullopt;
        const TVariant v = item->GetValue();
        if (!v.IsNumeric() || !std::isfinite(v.AsDouble()))
            return std::nullopt;
        return v.AsDouble();
    };
    if (value(53).value_or(0) == 0)
        return;
    std::optional<double> unitValue = value(61);
    if (!unitValue)
        unitValue = value(14);
    double unit = 0;
    if (unitValue == 2.0)
        unit = 25.4;
    else if (unitValue == 3.0)
        unit = 10;
    else
        return;
    const std::optional<double> xv = value(59), yv = value(60);
    if (!xv || !yv || std::abs(*xv) > 1e12 || std::abs(*yv) > 1e12)
        return;
    const double xd = *xv, yd = *yv;
    const int64_t xres = platform::delphiRound(xd), yres = platform::delphiRound(yd);
    if (xres <= 0 || yres <= 0)
        return;
    // The focal-plane resolution refers to the sensor, so the width and
    // height must be the full image's. In RAW files IFD0's ImageWidth is a
    // preview's; only where the file has no such structure (a JPEG) does
    // IFD0 still count.
    std::optional<double> w, h;
    const TVuskPixelSizeResult &full = fullImageSize(false);
    if (full.Kind == TVuskPixelSizeKind::Found) {
        w = double(full.Size.Width);
        h = double(full.Size.Height);
    } else if (full.Kind == TVuskPixelSizeKind::NoRawContainer) {
        w = value(21);
        h = value(22);
    }
    if (!w) {
        w = value(251);
        h = value(252);
    }
    if (!w || !h)
        return;
    const double sensorW = *w * unit / double(xres);
    const double sensorH = *h * unit / double(yres);
    if (!(sensorW * sensorH > 0))
        return;
    const double crop = 43.26661531 / std::sqrt(sensorW * sensorW + sensorH * sensorH);
    if (!std::isfinite(crop) || crop > 65535)
        return;
    // Two decimals: a factor of 1.56 rounded to 2 would put every 35 mm
    // focal length of such a camera (and the view cone on the map) 28 % off.
    const bool intel = FList->FIntel;
    const auto hundredths = uint32_t(platform::delphiRound(crop * 100));
    TVuskImageDataItem *item = FList->GetItemByTag(8);
    item->SetRaw(IntToBytes4(hundredths, intel) + IntToBytes4(100, intel), 0, vtRational, intel);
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
            if (FCopyBudget < raw.size())
                raw.clear();
            FCopyBudget -= raw.size();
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
                const int64_t end = std::min(segment.Position + segment.Length, FData.wholeSize());
                FData.need(segment.Position, end - segment.Position);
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
    // A block cut short ends the walk; it never fails the read.
    try {
        int64_t pos = start;
        while (true) {
            if (!data.startsWith(pos, "8BIM", 4)) {
                if (!data.startsWith(pos + 1, "8BIM", 4))
                    return;
                ++pos;
            }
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
                FList->FindItem(471)->FRaw = block;
            pos = dataAt + size;
        }
    } catch (const TByteRangeError &) {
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
        const int64_t at = pos + 5;
        pos += 5 + length;
        const int index = VuskIptcToIndex(record, dataset);
        TVuskImageDataItem *item = FList->FindItem(index);
        if (!item || index == VuskUnknownIptcTag)
            continue;
        // The bytes the dataset has (a last one may be cut short), trimmed
        // as they are copied.
        const QByteArray text = VuskTrimmedCopy(data.clampedView(at, length));
        if (index == 433 || index == 434) {
            QByteArray &list = index == 433 ? keywords : categories;
            list += text;
            list += "\r\n";
        } else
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
    walkCiff(FData, [this](uint32_t type, int64_t start, int64_t) {
        if (type != 0x180E)
            return false;
        TVuskImageDataItem *item = FList->FindItem(230);
        if (item && item->IsEmpty()) {
            const TDateTime dt = platform::UnixToDateTime(FData.u32(start, true));
            item->FRaw = platform::toAnsi(platform::FormatDateTime(QStringLiteral("yyyy:mm:dd hh:nn:ss"), dt));
            ++FFound;
        }
        return false;
    });
}

int TVuskImageDataIO::GetCrwOrientation(const QString &fileName)
{
    TFileBytes file;
    if (!file.open(fileName))
        return -1;
    const TByteCursor &data = file.cursor();
    int degrees = -1;
    try {
        walkCiff(data, [&](uint32_t type, int64_t start, int64_t) {
            if (type != 0x1810)
                return false;
            degrees = int(data.u32(start + 12, true));
            return true;
        });
    } catch (const std::exception &) {
        return -1;
    }
    if (degrees == 270)
        return 8;
    if (degrees == 90)
        return 6;
    return degrees;
}

// --- pixel size and XMP ---------------------------------------------------

const TVuskPixelSizeResult &TVuskImageDataIO::fullImageSize(bool isCrw)
{
    if (FFullImageSize)
        return *FFullImageSize;
    if (!isCrw) {
        FFullImageSize = VuskFullImagePixelSize(FData, FFileName);
        return *FFullImageSize;
    }
    // A CRW's image information record holds width and height first.
    TVuskPixelSize size;
    try {
        walkCiff(FData, [&](uint32_t type, int64_t start, int64_t length) {
            if (type != 0x1810 || length < 8)
                return false;
            size = {FData.u32(start, true), FData.u32(start + 4, true)};
            return true;
        });
    } catch (const std::exception &) {
        size = {};
    }
    if (!size.IsValid())
        size = VuskLibRawPixelSize(FData, FFileName);
    FFullImageSize = TVuskPixelSizeResult{size.IsValid() ? TVuskPixelSizeKind::Found : TVuskPixelSizeKind::Unknown,
                                          size};
    return *FFullImageSize;
}

void TVuskImageDataIO::readPixelSize(bool isCrw)
{
    int64_t width = -1, height = -1;
    const TVuskPixelSizeResult &full = fullImageSize(isCrw);
    if (full.Kind != TVuskPixelSizeKind::NoRawContainer) {
        // A RAW container whose size nobody knows gets none rather than a
        // preview's.
        if (full.Kind == TVuskPixelSizeKind::Found) {
            width = full.Size.Width;
            height = full.Size.Height;
        }
    } else if (!walkJpegSegments(0, [&](uint16_t marker, int64_t pos, int64_t) {
                   const bool sof = marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8
                                    && marker != 0xFFCC;
                   if (!sof || !FData.has(pos + 5, 4))
                       return false;
                   height = FData.u16(pos + 5, false);
                   width = FData.u16(pos + 7, false);
                   return true;
               })
               && !(FList->FContainerFlags & (vcfMrw | vcfRaf | vcfOrf | vcfRw2))) {
        // Other image formats (PNG, BMP, GIF ...) through Qt's readers; the
        // RAW containers recognised above are formats Qt does not read.
        FData.need(0, FData.wholeSize());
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
    // Pixel sizes come from 16- or 32-bit fields; the product may pass 2^31.
    FList->GetItemByTag(4)->SetValue(TVariant(int32_t(width)));
    FList->GetItemByTag(5)->SetValue(TVariant(int32_t(height)));
    FList->GetItemByTag(6)->SetValue(TVariant(double(width) * double(height)));
}

void TVuskImageDataIO::readXmpPacket()
{
    walkJpegSegments(0, [&](uint16_t marker, int64_t pos, int64_t length) {
        if (marker != 0xFFE1 || !FData.startsWith(pos + 4, XmpSignature, 29))
            return false;
        if (length > 31)
            FList->GetItemByTag(472)->FRaw = FData.clampedBytes(pos + 33, length - 31);
        return true;
    });
}

// --- embedded previews ----------------------------------------------------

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
            offset = uint32_t(integerOf(item->GetValue()));
        else if (item->FTag == 137 && length == 0)
            length = uint32_t(integerOf(item->GetValue()));
    }
    if (offset == 0 || length == 0)
        return false;
    QByteArray jpeg = fileBytes(fileName, list.FTiffBase + offset, length);
    if (jpeg.isEmpty())
        return false;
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
    orientation = list.IsEmptyOrAbsent(13) ? 0 : integerOf(list.FindItem(13)->GetValue());
    for (int i = 0; i < list.GetCount(); ++i) {
        const TVuskImageDataItem *item = list.GetItem(i);
        if (item->FIfd == vifdMakerNote && item->FTag == 256) {
            const QByteArray &raw = item->GetRawData();
            return target.write(raw) == raw.size();
        }
    }
    return false;
}

bool TVuskImageDataIO::ReadExifThumbnail(QIODevice &target, const QString &fileName, int &orientation)
{
    TVuskImageDataList list;
    list.AddTag(99);
    list.AddTag(13);
    TVuskImageDataIO io;
    io.ReadFromFile(fileName, &list, false);
    const TVuskImageDataItem *thumb = list.FindItem(99);
    if (!thumb || thumb->IsEmpty())
        return false;
    orientation = list.IsEmptyOrAbsent(13) ? 0 : integerOf(list.FindItem(13)->GetValue());
    const QByteArray &jpeg = thumb->GetRawData();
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
        int64_t orientation = 0;
        try {
            if (file.open(fileName) && firstIfdValue(file.cursor(), 274, orientation))
                return int(orientation);
        } catch (const TByteRangeError &) {
        }
    }
    TVuskImageDataList list;
    list.AddTag(13);
    TVuskImageDataIO io;
    if (!io.ReadFromFile(fileName, &list, false))
        return 0;
    return list.IsEmptyOrAbsent(13) ? 0 : integerOf(list.FindItem(13)->GetValue());
}
