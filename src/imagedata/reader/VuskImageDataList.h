// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/Variant.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

// The interface of the native metadata reader: a caller puts the catalogue
// numbers it wants into a TVuskImageDataList, TVuskImageDataIO fills them, and
// the caller reads converted values. Catalogue numbers 1..475 are fixed (file
// properties, image size, EXIF/TIFF/GPS tags, Canon maker-note entries, IPTC
// datasets, one Photoshop resource, the JPEG XMP packet, and behind it the
// three EXIF UTC offsets of the dates); tags the catalogue
// lacks get numbers from 1001 upward (custom items, read-all mode only).
//
// Values travel as TVariant: a text (8-bit file texts decoded through the
// system ANSI code page), a 32-bit integer, a double, a date-time, or Null
// for no value.

// Marker numbers, never items of the catalogue.
inline constexpr int VuskNoTag = 0;
inline constexpr int VuskUnknownExifTag = 7;
inline constexpr int VuskUnknownIptcTag = 419;
inline constexpr int VuskMaxCatalogueIndex = 475;
inline constexpr int VuskFirstCustomIndex = 1001;

// Item groups.
enum : uint8_t {
    vgFile = 1,
    vgImageSize = 2,
    vgExif = 3,
    vgIptc = 4,
    vgPhotoshop = 5,
    vgXmp = 6,
};

// IFD numbers of items.
enum : uint8_t {
    vifdNone = 0,
    vifdIfd0 = 1,
    vifdExif = 2,
    vifdGps = 3,
    vifdInterop = 4,
    vifdIfd1 = 5,
    vifdMakerNote = 6,
    vifdSubIfd = 7,
};

// TIFF field types.
enum : uint8_t {
    vtByte = 1,
    vtAscii = 2,
    vtShort = 3,
    vtLong = 4,
    vtRational = 5,
    vtSByte = 6,
    vtUndefined = 7,
    vtSShort = 8,
    vtSLong = 9,
    vtSRational = 10,
    vtFloat = 11,
    vtDouble = 12,
};

// Maker-note layouts.
enum : uint8_t {
    vmnNone = 0,
    vmnCanon = 1,
    vmnCasio = 2,
    vmnCasioQvc = 3,
    vmnFujifilm = 4,
    vmnNikon1 = 5,
    vmnNikon = 6,
    vmnMinolta = 7,
    vmnOlympus = 8,
    vmnSeiko = 9,
};

// Container flags of the file read.
enum : uint8_t {
    vcfPlainTiff = 1,
    vcfMrw = 2,
    vcfOrf = 4,
    vcfRaf = 8,
    vcfRw2 = 16,
};

// One fixed catalogue entry.
struct TVuskCatalogueEntry {
    uint32_t Tag = 0;
    int32_t Element = -1;
    uint8_t Group = 0;
    uint8_t Category = 0;
    uint8_t Ifd = 0;
    uint8_t Type = 0;
};

// The catalogue entry of an index 1..475 (a zero entry for markers and others).
[[nodiscard]] const TVuskCatalogueEntry &VuskCatalogueEntry(int index);
// Reverse mappings used by the reader; each answers a marker when unknown.
[[nodiscard]] int VuskExifTagToIndex(uint32_t tag);
[[nodiscard]] int VuskGpsTagToIndex(uint32_t tag);
[[nodiscard]] int VuskCanonTagToIndex(uint32_t tag, int element);
[[nodiscard]] int VuskIptcToIndex(int record, int dataset);

// Byte-string routines; offsets are 0-based and must be in range.
[[nodiscard]] inline int GetTiffTypeSize(int type)
{
    switch (type) {
    case vtShort:
    case vtSShort:
        return 2;
    case vtLong:
    case vtSLong:
    case vtFloat:
        return 4;
    case vtRational:
    case vtSRational:
    case vtDouble:
        return 8;
    default:
        return 1;
    }
}
[[nodiscard]] uint16_t GetWordAt(const QByteArray &bytes, int offset, bool intel);
[[nodiscard]] uint32_t GetLongAt(const QByteArray &bytes, int offset, bool intel);
[[nodiscard]] QByteArray IntToBytes2(uint16_t value, bool intel);
[[nodiscard]] QByteArray IntToBytes4(uint32_t value, bool intel);
// Delphi's Trim on bytes: control characters and blanks go at both ends.
[[nodiscard]] QByteArray VuskTrimBytes(const QByteArray &bytes);
// The same of bytes that stand elsewhere, copied once.
[[nodiscard]] QByteArray VuskTrimmedCopy(QByteArrayView bytes);
// Any length as an unsigned integer; the low 32 bits are kept.
[[nodiscard]] uint32_t BytesToInt(const QByteArray &bytes, bool intel);

class TVuskImageDataItem {
public:
    // A catalogue item (its fixed fields from the catalogue) ...
    explicit TVuskImageDataItem(int index);
    // ... or a custom one.
    TVuskImageDataItem(int index, uint8_t group, uint32_t tag, uint8_t ifd, int32_t element);

    [[nodiscard]] bool IsEmpty() const { return FRaw.isEmpty(); }
    [[nodiscard]] const QByteArray &GetRawData() const { return FRaw; }
    [[nodiscard]] int GetCatalogueIndex() const;
    [[nodiscard]] int Index() const { return FIndex; }

    [[nodiscard]] TVariant GetValue() const;
    [[nodiscard]] TVariant GetValueText() const;
    [[nodiscard]] TVariant GetDisplayText() const;
    [[nodiscard]] int GetValueCount() const;
    [[nodiscard]] TVariant GetArrayValue(int i) const;
    // The stored "YYYY:MM:DD HH:MM:SS" text as a date-time, 0 when malformed.
    [[nodiscard]] TDateTime GetDateTime() const;
    // Two bytes a character, little-endian; an odd last byte is ignored.
    [[nodiscard]] QString GetWideText() const;

    // Setters; "Value not editable!" (std::logic_error) for an EXIF item
    // that is neither computed nor of known IFD and type. A text is stored
    // in the system ANSI code page.
    void SetValue(const TVariant &value);
    void SetDateTime(TDateTime value);
    void SetWideText(const QString &text);
    // IPTC: keywords and supplemental categories merge into a sorted list.
    void AddText(const QByteArray &text);

    // The reader's write access: stores bytes as found in the file.
    void SetRaw(const QByteArray &raw, uint8_t ifd, uint8_t type, bool intel);

    int FIndex = 0;
    uint8_t FGroup = 0;
    uint8_t FCategory = 0;
    // Mutable: the display text of a maker-note text cleans its stored bytes.
    mutable QByteArray FRaw;
    uint8_t FIfd = 0;
    uint8_t FType = 0;
    uint8_t FByteOrder = 0; // 1 Intel, 0 Motorola
    uint32_t FTag = 0;
    int32_t FElement = -1;
    bool FChanged = false;
    bool FCustom = false;

private:
    [[nodiscard]] bool intel() const { return FByteOrder == 1; }
    [[nodiscard]] TVariant elementValue(int i, bool forDisplay) const;
    void storeIfDifferent(const QByteArray &raw);
};

class TVuskImageDataList {
public:
    using TCompare = std::function<bool(const TVuskImageDataItem *, const TVuskImageDataItem *)>;

    TVuskImageDataList() = default;
    TVuskImageDataList(const TVuskImageDataList &) = delete;
    TVuskImageDataList &operator=(const TVuskImageDataList &) = delete;

    void Clear();
    // Empties the list for another read of the same entries: the items the
    // adding operations asked for stay, as they were asked for (no value,
    // their catalogue's fields), in the order they were asked for; whatever
    // a read added and the reader state go. The list is then as a fresh one
    // given the same requests. False (the list unchanged) when items other
    // than those requests were made before or between them.
    bool ClearValues();
    void AddTag(int index);
    // As AddTag for each, in that order.
    void AddTags(std::span<const int> indices);
    void AddAllTags();
    // The GPS group and the date group of the catalogue, for AddTags.
    [[nodiscard]] static std::span<const int> GpsTags();
    [[nodiscard]] static std::span<const int> DateTags();
    TVuskImageDataItem *AddCustomItem(uint8_t group, uint32_t tag, uint8_t ifd, int32_t element);

    [[nodiscard]] TVuskImageDataItem *FindItem(int index) const;
    // Created empty (and not counted as wanted) when absent.
    TVuskImageDataItem *GetItemByTag(int index);
    // The same for a look at the item alone: when absent, made is set to the
    // item GetItemByTag would create, which the list does not take.
    [[nodiscard]] const TVuskImageDataItem &ItemByTag(int index, std::optional<TVuskImageDataItem> &made) const;
    [[nodiscard]] bool HasTag(int index) const { return FindItem(index) != nullptr; }
    [[nodiscard]] bool IsEmptyOrAbsent(int index) const;

    [[nodiscard]] int GetCount() const { return static_cast<int>(FItems.size()); }
    // Position i in display order; null outside 0..count-1.
    [[nodiscard]] TVuskImageDataItem *GetItem(int i) const;

    void RemoveEmptyItems();
    void ClearChanged();
    void SetByteOrder(bool intel);
    void SetSortOrder(TCompare compare);
    [[nodiscard]] bool HasExifValues() const;
    [[nodiscard]] bool HasIptcValues() const;

    static bool CompareDisplayOrder(const TVuskImageDataItem *a, const TVuskImageDataItem *b);

    // Counts of wanted items, recomputed by the adding operations.
    [[nodiscard]] int ExifCount() const { return FExifCount; }
    [[nodiscard]] int MakerNoteCount() const { return FMakerNoteCount; }
    [[nodiscard]] int IptcCount() const { return FIptcCount; }

    // Reader state, written while reading.
    uint8_t FMakerNoteLayout = vmnNone;
    bool FMakerNoteIntel = false;
    bool FIntel = false;
    QByteArray FMake;
    int64_t FApp1Position = 0;
    int64_t FApp1Length = 0;
    int64_t FMakerNoteOffset = 0;
    int64_t FTiffBase = 0;
    uint8_t FContainerFlags = 0;
    // Positions of out-of-line maker-note values.
    std::vector<int64_t> FMakerNoteValuePositions;

    void ResetReaderState();

private:
    // Files an item made in FStorage.
    TVuskImageDataItem *insert(TVuskImageDataItem *item);
    // Gives an item just made for GetItemByTag the list's byte order.
    void takeByteOrder(TVuskImageDataItem &item) const;
    // Fills FAtIndex from FByIndex.
    void placeItems();
    void recount();
    // Adds a catalogue item to the EXIF, maker-note and IPTC counts.
    void countItem(const TVuskImageDataItem &item);
    void sortItems() const;

    // Display order once sorted (kept mutable: sorting is deferred to the
    // first access by position after items were added).
    mutable std::vector<TVuskImageDataItem *> FItems;
    // The items, made in blocks rather than one by one (a read asks for
    // dozens); a removed item stays until the list is cleared or goes.
    std::deque<TVuskImageDataItem> FStorage;
    mutable bool FSorted = true;
    std::vector<TVuskImageDataItem *> FByIndex;              // by catalogue index
    // The items of FByIndex with a place in the catalogue, at that place (a
    // read looks items up by it hundreds of times).
    std::array<TVuskImageDataItem *, VuskMaxCatalogueIndex + 1> FAtIndex{};
    int FExifCount = 0;
    int FMakerNoteCount = 0;
    int FIptcCount = 0;
    int FCustomCounter = 0;
    TCompare FCompare;
    // The first FAsked items of FStorage are the requests of AddTags (and
    // nothing else was made among them); FAskedByIndex, FAskedItems and
    // FAskedSorted are FByIndex, FItems and FSorted as they stood after them.
    // FAsked is -1 once another item came before or between them.
    qsizetype FAsked = 0;
    std::vector<TVuskImageDataItem *> FAskedByIndex;
    std::vector<TVuskImageDataItem *> FAskedItems;
    bool FAskedSorted = true;
    // Those first FAsked items as they were made, and their counts (once a
    // clearing of values has worked them out).
    std::vector<TVuskImageDataItem> FAskedFresh;
    std::optional<std::tuple<int, int, int>> FAskedCounts;
};
