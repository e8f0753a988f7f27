// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImagePixelSize.h"

#include "foundation/VuskLogger.h"
#include "imagedata/LibRawApi.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Limits of the walk: real RAW files hold a handful of IFDs, at most two
// levels of sub-IFDs and a few dozen RAF records.
constexpr int MaxSizeIfdEntries = 100;
constexpr int MaxIfds = 64;
constexpr int MaxSubIfdDepth = 2;
constexpr uint32_t MaxSubIfdsPerTag = 16;
constexpr uint32_t MaxRafRecords = 1000;
constexpr int MaxMrwBlocks = 64;

constexpr uint16_t TypeShort = 3;
constexpr uint16_t TypeLong = 4;
constexpr uint16_t TypeIfd = 13;

struct TTiffImages {
    TVuskPixelSize Best;
    double BestArea = 0; // a double: two 32-bit sides overflow 64 bits
    // An IFD that holds full-resolution image data without saying its size
    // (the RAW data of a CR2 or RW2): only LibRaw knows it then.
    bool UnsizedImage = false;
    int Ifds = 0;
    std::set<int64_t> Visited;
};

class TTiffWalk {
public:
    TTiffWalk(const TByteCursor &data, bool intel) : D(data), Intel(intel) {}

    // A SHORT or LONG value held in the entry itself; -1 for other types.
    [[nodiscard]] int64_t inlineValue(int64_t entry) const
    {
        const uint16_t type = D.u16(entry + 2, Intel);
        if (type == TypeShort)
            return D.u16(entry + 8, Intel);
        if (type == TypeLong || type == TypeIfd)
            return D.u32(entry + 8, Intel);
        return -1;
    }

    // Walks one IFD (and its sub-IFDs); answers the offset of the next IFD.
    int64_t scan(int64_t ifd, int depth, TTiffImages &images) const
    {
        if (images.Ifds >= MaxIfds || !images.Visited.insert(ifd).second || !D.has(ifd, 2))
            return 0;
        ++images.Ifds;
        const int count = D.u16(ifd, Intel);
        if (count > MaxSizeIfdEntries)
            return 0;
        int64_t width = -1, height = -1, subfileType = 0, oldSubfileType = 0;
        bool imageData = false;
        std::vector<int64_t> subIfds;
        for (int i = 0; i < count; ++i) {
            const int64_t entry = ifd + 2 + 12 * int64_t(i);
            try {
                D.need(entry, 12);
                switch (D.u16(entry, Intel)) {
                case 254: subfileType = inlineValue(entry); break;
                case 255: oldSubfileType = inlineValue(entry); break;
                case 256: width = inlineValue(entry); break;
                case 257: height = inlineValue(entry); break;
                case 273: // StripOffsets
                case 324: // TileOffsets
                    imageData = true;
                    break;
                case 330: {
                    const uint32_t n = std::min(D.u32(entry + 4, Intel), MaxSubIfdsPerTag);
                    const int64_t at = n <= 1 ? entry + 8 : int64_t(D.u32(entry + 8, Intel));
                    for (uint32_t k = 0; k < n; ++k)
                        subIfds.push_back(D.u32(at + 4 * int64_t(k), Intel));
                    break;
                }
                default: break;
                }
            } catch (const TByteRangeError &) {
                // A bad entry does not lose the rest of the IFD.
            }
        }
        const bool reduced = (subfileType >= 0 && (subfileType & 1)) || oldSubfileType == 2;
        if (!reduced) {
            if (width > 0 && height > 0) {
                const double area = double(width) * double(height);
                if (area > images.BestArea) {
                    images.BestArea = area;
                    images.Best = {width, height};
                }
            } else if (imageData) {
                images.UnsizedImage = true;
            }
        }
        if (depth < MaxSubIfdDepth) {
            for (int64_t sub : subIfds)
                scan(sub, depth + 1, images);
        }
        const int64_t nextAt = ifd + 2 + 12 * int64_t(count);
        return D.has(nextAt, 4) ? D.u32(nextAt, Intel) : 0;
    }

    // The value of a SHORT or LONG tag of the IFD; -1 when it is not there.
    [[nodiscard]] int64_t tagValue(int64_t ifd, uint16_t tag) const
    {
        const int count = D.has(ifd, 2) ? D.u16(ifd, Intel) : 0;
        for (int i = 0; i < count && i <= MaxSizeIfdEntries; ++i) {
            const int64_t entry = ifd + 2 + 12 * int64_t(i);
            if (!D.has(entry, 12))
                break;
            if (D.u16(entry, Intel) == tag)
                return inlineValue(entry);
        }
        return -1;
    }

    // A CR2 keeps its RAW data without a size of their own; the size of the
    // image is the EXIF PixelXDimension and PixelYDimension.
    [[nodiscard]] TVuskPixelSize cr2Size(int64_t ifd0) const
    {
        const int64_t exif = tagValue(ifd0, 34665);
        if (exif <= 0)
            return {};
        return {tagValue(exif, 40962), tagValue(exif, 40963)};
    }

    // An RW2 file gives the image's size by the sensor's borders, its
    // IFD0 holding the RAW data without ImageWidth and ImageLength.
    [[nodiscard]] TVuskPixelSize rw2Size(int64_t ifd0) const
    {
        int64_t values[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // tags 0..7
        const int count = D.has(ifd0, 2) ? D.u16(ifd0, Intel) : 0;
        for (int i = 0; i < count && i <= MaxSizeIfdEntries; ++i) {
            const int64_t entry = ifd0 + 2 + 12 * int64_t(i);
            if (!D.has(entry, 12))
                break;
            const uint16_t tag = D.u16(entry, Intel);
            if (tag >= 2 && tag <= 7)
                values[tag] = inlineValue(entry);
        }
        const int64_t top = values[4], left = values[5], bottom = values[6], right = values[7];
        if (top >= 0 && left >= 0 && bottom > top && right > left)
            return {right - left, bottom - top};
        return {values[2], values[3]};
    }

private:
    const TByteCursor &D;
    const bool Intel;
};

struct TContainerSize {
    bool RawContainer = false;
    TVuskPixelSize Size;
};

TContainerSize tiffSize(const TByteCursor &data)
{
    const bool intel = data.startsWith(0, "II", 2);
    if ((!intel && !data.startsWith(0, "MM", 2)) || !data.has(0, 8))
        return {};
    const uint16_t magic = data.u16(2, intel);
    const bool rw2 = magic == 0x0055;
    if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && !rw2)
        return {};
    const TTiffWalk walk(data, intel);
    const int64_t ifd0 = data.u32(4, intel);
    if (rw2) {
        const TVuskPixelSize size = walk.rw2Size(ifd0);
        if (size.IsValid())
            return {true, size};
    }
    if (magic == 42 && data.startsWith(8, "CR\x02", 3)) {
        const TVuskPixelSize size = walk.cr2Size(ifd0);
        if (size.IsValid())
            return {true, size};
    }
    TTiffImages images;
    for (int64_t ifd = ifd0; ifd != 0 && images.Ifds < MaxIfds;)
        ifd = walk.scan(ifd, 0, images);
    if (images.UnsizedImage)
        return {true, {}};
    // A plain TIFF has its size in IFD0: it is no RAW container, but the
    // walk gives the same size the callers read for TIFF so far.
    return {true, images.Best};
}

// The RAF directory that the header points to at 0x5C: records of a 16-bit
// tag and a 16-bit size, all big-endian; sizes are height first.
TContainerSize rafSize(const TByteCursor &data)
{
    if (!data.startsWith(0, "FUJI", 4))
        return {};
    TContainerSize result{true, {}};
    if (!data.has(0x5C, 4))
        return result;
    const int64_t directory = data.u32(0x5C, false);
    if (directory == 0 || !data.has(directory, 4))
        return result;
    const uint32_t count = std::min(data.u32(directory, false), MaxRafRecords);
    TVuskPixelSize full, cropped;
    int64_t pos = directory + 4;
    for (uint32_t i = 0; i < count && data.has(pos, 4); ++i) {
        const uint16_t tag = data.u16(pos, false);
        const uint16_t size = data.u16(pos + 2, false);
        if (size >= 4 && data.has(pos + 4, 4)) {
            const TVuskPixelSize value{data.u16(pos + 6, false), data.u16(pos + 4, false)};
            if (tag == 0x100)
                full = value;
            else if (tag == 0x111)
                cropped = value;
        }
        pos += 4 + size;
    }
    result.Size = cropped.IsValid() ? cropped : full;
    return result;
}

// The MRW's PRD block: sensor height and width, then image height and width.
TContainerSize mrwSize(const TByteCursor &data)
{
    if (!data.startsWith(0, "\0MRM", 4) || !data.has(4, 4))
        return {};
    TContainerSize result{true, {}};
    const int64_t end = 8 + int64_t(data.u32(4, false));
    int64_t pos = 8;
    for (int i = 0; i < MaxMrwBlocks && pos < end && data.has(pos, 8); ++i) {
        const int64_t length = data.u32(pos + 4, false);
        if (data.startsWith(pos, "\0PRD", 4)) {
            if (data.has(pos + 8 + 12, 4))
                result.Size = {data.u16(pos + 8 + 14, false), data.u16(pos + 8 + 12, false)};
            break;
        }
        pos += 8 + length;
    }
    return result;
}

} // namespace

TVuskPixelSize VuskLibRawPixelSize(const TByteCursor &data, const QString &fileName)
{
    // Only the parameters: open_buffer identifies the file and reads its
    // headers; nothing is unpacked or decoded.
    const TLibRawHandle raw = NewLibRaw();
    if (!raw) {
        LogWriteLine(lcDataRead, QStringLiteral("TVuskImageDataIO.ReadFromFile: %1: no pixel size from LibRaw (%2)")
                                     .arg(fileName, QString::fromLocal8Bit(LibRaw().Error)));
        return {};
    }
    const int result = LibRaw().OpenBuffer(raw.get(), const_cast<uint8_t *>(data.data()), size_t(data.size()));
    const auto &sizes = raw->sizes;
    if (result != LIBRAW_SUCCESS || sizes.width == 0 || sizes.height == 0) {
        LogWriteLine(lcDataRead, QStringLiteral("TVuskImageDataIO.ReadFromFile: %1: no pixel size from LibRaw (%2)")
                                     .arg(fileName, QString::fromLatin1(LibRaw().StrError(result))));
        return {};
    }
    return {sizes.width, sizes.height};
}

TVuskPixelSizeResult VuskFullImagePixelSize(const TByteCursor &data, const QString &fileName)
{
    TContainerSize container;
    try {
        container = tiffSize(data);
        if (!container.RawContainer)
            container = rafSize(data);
        if (!container.RawContainer)
            container = mrwSize(data);
    } catch (const TByteRangeError &) {
        // A header cut short: the structure says nothing, LibRaw may know more.
        container.RawContainer = true;
        container.Size = {};
    }
    if (!container.RawContainer)
        return {};
    if (container.Size.IsValid())
        return {TVuskPixelSizeKind::Found, container.Size};
    const TVuskPixelSize fromLibRaw = VuskLibRawPixelSize(data, fileName);
    return {fromLibRaw.IsValid() ? TVuskPixelSizeKind::Found : TVuskPixelSizeKind::Unknown, fromLibRaw};
}
