// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataList.h"

#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <bit>
#include <bitset>
#include <charconv>
#include <utility>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace {

// EXIF/TIFF tags of catalogue indices 9..258 and 473..475 as runs: first
// index, first tag, last index; the tags of a run count up with the index.
struct TTagRun {
    // The catalogue index and the tag advance together, so the run {31, 37520, 33} gives index 31
    // tag 37520, index 32 tag 37521 and index 33 tag 37522.
    int First;
    uint32_t Tag;
    int Last;
};
constexpr TTagRun ExifRuns[] = {
    {9, 271, 10},     {11, 282, 12},    {13, 274, 13},    {14, 296, 14},    {15, 305, 16},
    {17, 529, 19},    {20, 11, 20},     {21, 256, 23},    {24, 262, 24},    {25, 270, 25},
    {26, 315, 26},    {27, 772, 27},    {28, 42016, 28},  {29, 33432, 29},  {30, 37510, 30},
    {31, 37520, 33},  {34, 40091, 34},  {35, 40093, 37},  {38, 33434, 38},  {39, 33437, 39},
    {40, 34850, 40},  {41, 34852, 41},  {42, 34855, 43},  {44, 37377, 54},  {55, 37396, 56},
    {57, 41483, 57},  {58, 41484, 58},  {59, 41486, 61},  {62, 41492, 63},  {64, 41495, 64},
    {65, 41728, 67},  {68, 41985, 71},  {72, 41989, 72},  {73, 41990, 79},  {80, 259, 80},
    {81, 512, 84},    {85, 517, 89},    {90, 20498, 99},  {100, 20512, 127}, {128, 1, 129},
    {130, 254, 131},  {132, 266, 132},  {133, 269, 133},  {134, 273, 134},  {135, 277, 139},
    {140, 284, 149},  {150, 297, 150},  {151, 301, 151},  {152, 316, 161},  {162, 330, 162},
    {163, 332, 165},  {166, 336, 177},  {178, 351, 178},  {179, 532, 179},  {180, 700, 180},
    {181, 769, 183},  {184, 4096, 186}, {187, 20481, 203}, {204, 20624, 205}, {206, 20736, 207},
    {208, 20752, 211}, {212, 32781, 212}, {213, 32995, 216}, {217, 33421, 219}, {220, 34019, 220},
    {221, 34021, 221}, {222, 34377, 222}, {223, 34665, 223}, {224, 34675, 224}, {225, 34853, 225},
    {226, 34857, 228}, {229, 36864, 229}, {230, 36867, 231}, {232, 37121, 233}, {234, 37388, 241},
    {242, 37398, 243}, {244, 37439, 244}, {245, 37500, 245}, {246, 33723, 246}, {247, 34152, 247},
    {248, 38204, 248}, {249, 40960, 254}, {255, 41489, 257}, {258, 41494, 258},
    // The camera's UTC offsets of ModifyDate, DateTimeOriginal and CreateDate.
    {473, 36880, 475},
};

// Canon maker-note entries: tag, element (-1 the whole value), index.
struct TCanonEntry {
    uint32_t Tag;
    // The catalogue keeps one entry per element of an array value: tag 1 element 3 is index 381
    // and tag 1 element 4 is index 335, while tag 6 with -1 is index 351 as a whole.
    int Element;
    int Index;
};
constexpr TCanonEntry CanonEntries[] = {
    {1, 1, 368},   {1, 3, 381},   {1, 4, 335},   {1, 5, 392},   {1, 7, 341},   {1, 10, 350},
    {1, 11, 386},  {1, 12, 322},  {1, 13, 316},  {1, 14, 384},  {1, 15, 390},  {1, 16, 358},
    {1, 17, 373},  {1, 18, 343},  {1, 19, 294},  {1, 20, 324},  {1, 23, 339},  {1, 24, 338},
    {1, 28, 329},  {1, 32, 342},  {4, 7, 412},   {4, 15, 331},  {4, 19, 340},  {6, -1, 351},
    {7, -1, 328},  {8, -1, 348},  {9, -1, 377},  {12, -1, 305}, {15, 1, 366},  {15, 2, 397},
    {15, 3, 374},  {15, 4, 407},  {15, 5, 291},  {15, 6, 396},  {15, 7, 296},  {15, 8, 393},
    {15, 9, 362},  {15, 10, 295}, {15, 11, 372}, {15, 12, 389}, {15, 13, 387},
};

// IPTC datasets: index, record, dataset, display category.
struct TIptcEntry {
    int Index;
    int Record;
    int Dataset;
    int Category;
};
constexpr TIptcEntry IptcEntries[] = {
    {420, 1, 90, 18},  {421, 2, 120, 13}, {422, 2, 105, 13}, {423, 2, 5, 13},   {424, 2, 40, 13},
    {425, 2, 80, 12},  {426, 2, 85, 12},  {427, 2, 122, 12}, {428, 2, 116, 12}, {429, 2, 118, 12},
    {430, 2, 110, 12}, {431, 2, 115, 12}, {432, 2, 15, 14},  {433, 2, 25, 14},  {434, 2, 20, 14},
    {435, 2, 55, 15},  {436, 2, 60, 15},  {437, 2, 30, 15},  {438, 2, 35, 15},  {439, 2, 90, 16},
    {440, 2, 100, 16}, {441, 2, 101, 16}, {442, 2, 103, 16}, {443, 2, 95, 16},  {444, 2, 92, 16},
    {445, 2, 22, 18},  {446, 2, 65, 18},  {447, 2, 70, 18},  {448, 2, 7, 17},   {449, 2, 75, 17},
    {450, 2, 10, 17},
};

// The fixed table behind every index: it is built once and then only read. Entries answers "what
// is index n", while the other members answer the reverse question for a tag or dataset met in a
// file.
struct TCatalogue {
    std::array<TVuskCatalogueEntry, VuskMaxCatalogueIndex + 1> Entries{};
    // By tag, sorted.
    std::vector<std::pair<uint32_t, int>> ExifByTag;
    // The same by the tag's high byte and then its low byte (0 where no
    // entry is): every entry of an IFD is looked up, in two loads. The
    // catalogue's tags stand on a few such pages.
    std::array<uint8_t, 256> ExifPageOfHighByte{}; // 0: none, else the page + 1
    std::vector<std::array<int16_t, 256>> ExifPages;
    // The key holds the tag in its upper 32 bits and the element in its lower 32. Element -1
    // becomes 0xFFFFFFFF there, so a whole value never meets the key of element 0.
    std::unordered_map<uint64_t, int> CanonByTag;
    // The key is record * 1000 + dataset, so record 2 dataset 5 is 2005 and leads to index 423.
    std::unordered_map<int, int> IptcByDataset;

    // The order of the steps matters: broad ranges are filled with defaults first, and the later
    // steps overwrite single fields of them. Moving a default loop behind its refinements would
    // wipe them out.
    TCatalogue()
    {
        auto &e = Entries;
        // File properties and image size: the tag fixes the display order.
        e[1] = {1, -1, vgFile, 2, 0, 0};
        e[3] = {2, -1, vgFile, 2, 0, 0};
        e[2] = {3, -1, vgFile, 2, 0, 0};
        for (int i = 0; i < 3; ++i)
            e[4 + i] = {uint32_t(i + 1), -1, vgImageSize, 3, 0, 0};
        e[8] = {0, -1, vgExif, 6, 0, vtRational}; // the crop factor, to two decimals
        // Each entry starts with category 9, no directory and no type. The category and declare
        // calls further down refine the ones they name, and the rest keep these defaults.
        for (const TTagRun &run : ExifRuns) {
            for (int i = run.First; i <= run.Last; ++i) {
                const uint32_t tag = run.Tag + uint32_t(i - run.First);
                e[i] = {tag, -1, vgExif, 9, 0, 0};
                ExifByTag.emplace_back(tag, i);
            }
        }
        // A tag named twice keeps its first entry.
        std::stable_sort(ExifByTag.begin(), ExifByTag.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // The sort must be stable for this to work: equal tags then stand in index order, and
        // unique keeps the first of them, the lowest index.
        ExifByTag.erase(std::unique(ExifByTag.begin(), ExifByTag.end(),
                                    [](const auto &a, const auto &b) { return a.first == b.first; }),
                        ExifByTag.end());
        // The pages store an index as int16_t, so a catalogue grown beyond that range must stop
        // the build here rather than wrap silently.
        static_assert(VuskMaxCatalogueIndex <= INT16_MAX);
        for (const auto &[tag, index] : ExifByTag) {
            // A tag wider than 16 bits has no place on a page. It stays in ExifByTag, where
            // VuskExifTagToIndex finds it by binary search.
            if (tag > 0xFFFF)
                continue;
            uint8_t &page = ExifPageOfHighByte[tag >> 8];
            // A page is made when the first tag with its high byte turns up. Tags below 256 come
            // first and take page 1; tag 271 is 0x010F, so its page is numbered 2 and
            // ExifPages[1][15] becomes 9.
            if (page == 0) {
                ExifPages.emplace_back().fill(0);
                page = uint8_t(ExifPages.size());
            }
            ExifPages[page - 1][tag & 0xFF] = int16_t(index);
        }
        // Sets only the category, both ends included; tag, directory and type stay. Indices that
        // no call names, such as 20, keep category 9.
        auto category = [&](int from, int to, uint8_t c) {
            for (int i = from; i <= to; ++i)
                e[i].Category = c;
        };
        category(9, 19, 4);
        category(25, 37, 5);
        category(230, 231, 5);
        category(473, 475, 5);
        category(38, 57, 6);
        category(72, 72, 6);
        // Gives entries a directory and a type before any file has supplied them. SetValue refuses
        // an EXIF item while either is 0, so index 11, declared here with type 0, cannot be set
        // until SetRaw has stored another type, whereas index 9 is text from the start.
        auto declare = [&](std::initializer_list<int> indices, uint8_t ifd, uint8_t type) {
            for (int i : indices) {
                e[i].Ifd = ifd;
                e[i].Type = type;
            }
        };
        declare({9, 10, 16, 27}, vifdIfd0, vtAscii);
        declare({13}, vifdIfd0, vtShort);
        declare({34, 35, 36, 37}, vifdIfd0, vtByte);
        declare({11, 12, 14, 15, 25, 26, 29}, vifdIfd0, 0);
        declare({230, 231, 473, 474, 475}, vifdExif, vtAscii);
        declare({72, 251, 252}, vifdExif, vtShort);
        declare({30}, vifdExif, 0);
        declare({82, 83}, vifdIfd1, vtLong);
        declare({99}, vifdIfd1, 0);
        declare({185, 186}, vifdInterop, vtShort);
        // GPS tag k always sits at index 259 + k, so tag 2 is 261 and tag 29 is 288.
        // VuskGpsTagToIndex repeats this arithmetic instead of searching, so the two must change
        // together. Tags without a branch here keep type 0.
        for (uint32_t k = 0; k <= 30; ++k) {
            uint8_t type = 0;
            if (k == 0 || k == 5)
                type = vtByte;
            else if (k == 1 || k == 3 || k == 8 || k == 9 || k == 10 || k == 18 || k == 29)
                type = vtAscii;
            else if (k == 2 || k == 4 || k == 6 || k == 7)
                type = vtRational;
            e[259 + k] = {k, -1, vgExif, 8, vifdGps, type};
        }
        // Every maker-note entry begins with tag 0 and no element. The Canon loop then fills in
        // the indices it names and must therefore run after this one.
        for (int i = 290; i <= 418; ++i)
            e[i] = {0, -1, vgExif, 10, vifdMakerNote, 0};
        for (const TCanonEntry &c : CanonEntries) {
            // Only tag and element are replaced: group, category and directory stay as the loop
            // above set them.
            e[c.Index].Tag = c.Tag;
            e[c.Index].Element = c.Element;
            CanonByTag.emplace((uint64_t(c.Tag) << 32) | uint32_t(c.Element), c.Index);
        }
        for (const TIptcEntry &i : IptcEntries) {
            e[i.Index] = {uint32_t(i.Record), i.Dataset, vgIptc, uint8_t(i.Category), 0, 0};
            IptcByDataset.emplace(i.Record * 1000 + i.Dataset, i.Index);
        }
        // These twenty datasets of record 2 follow one another, so they are worked out instead of
        // listed: dataset 200 is index 451 and dataset 219 is index 470.
        for (int ds = 200; ds <= 219; ++ds) {
            const int index = 451 + ds - 200;
            e[index] = {2, ds, vgIptc, 19, 0, 0};
            IptcByDataset.emplace(2000 + ds, index);
        }
        e[471] = {0, -1, vgPhotoshop, 22, 0, 0};
        e[472] = {0, -1, vgXmp, 22, 0, 0};
    }
};

const TCatalogue &catalogue()
{
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive at once. Afterwards the table is constant and needs no lock.
    static const TCatalogue c;
    return c;
}

// Items whose bytes are a "YYYY:MM:DD hh:mm:ss" text but whose value is a date: GetValue and
// SetValue send them through GetDateTime and SetDateTime. Indices 473 to 475 are not among them
// and stay plain text.
bool isDateIndex(int index)
{
    return index == 16 || index == 119 || index == 230 || index == 231;
}

// Items holding two bytes per character. Without this test, those of type vtByte would be shown as
// a list of numbers.
bool isWideTextIndex(int index)
{
    return (index >= 34 && index <= 37) || index == 142;
}

// Items that hold several texts, one per line in the raw bytes. AddText merges into them where it
// replaces the content of other items.
bool isListIndex(int index)
{
    return index == 433 || index == 434;
}

} // namespace

namespace {

// Where the text of [data, data + size) starts and ends without the blanks
// and control characters around it.
std::pair<qsizetype, qsizetype> trimmedRange(const char *data, qsizetype size)
{
    qsizetype from = 0;
    qsizetype to = size;
    // The cast matters: where char is signed, a byte from 0x80 up would be negative, count as a
    // blank and cost a text its accented letters. Zero bytes are trimmed too, and input of nothing
    // but blanks ends with from equal to to, an empty range.
    while (from < to && uint8_t(data[from]) <= ' ')
        ++from;
    while (to > from && uint8_t(data[to - 1]) <= ' ')
        --to;
    return {from, to};
}

} // namespace

// When there is nothing to trim, the same array is returned and shares its data, which saves an
// allocation.
QByteArray VuskTrimBytes(const QByteArray &bytes)
{
    const auto [from, to] = trimmedRange(bytes.constData(), bytes.size());
    if (from == 0 && to == bytes.size())
        return bytes;
    return QByteArray(bytes.constData() + from, to - from);
}

// Always makes its own copy, so the result stays valid after the viewed bytes are gone.
QByteArray VuskTrimmedCopy(QByteArrayView bytes)
{
    const auto [from, to] = trimmedRange(bytes.data(), bytes.size());
    return QByteArray(bytes.data() + from, to - from);
}

namespace {

TVariant dateVariant(TDateTime dt)
{
    return TVariant::FromDateTime(dt);
}

QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // The loop runs one step past the last byte so that the end closes a line as a break does.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            // Empty lines are dropped, which also lets CR LF count as one break: "a\r\nb" has
            // nothing between CR and LF and gives just "a" and "b".
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// The lines, each ended by CR LF.
QByteArray joinedLines(const QList<QByteArray> &lines)
{
    // Two bytes per line are added for CR LF, the last line included, so the reserve fits exactly
    // and the appends below do not reallocate.
    qsizetype length = 0;
    for (const QByteArray &l : lines)
        length += l.size() + 2;
    QByteArray raw;
    raw.reserve(length);
    for (const QByteArray &l : lines) {
        raw += l;
        raw += "\r\n";
    }
    return raw;
}

// A value as text, as Delphi's VarToStr writes it.
QString variantText(const TVariant &v)
{
    // Doubles and dates follow the user's format settings, so the text can hold a decimal comma
    // and is meant for display, not for parsing. A variant of no listed kind gives an empty
    // string.
    switch (v.GetKind()) {
    case TVariant::Kind::Text:
        return v.AsText();
    case TVariant::Kind::Integer:
        return QString::number(v.AsInteger());
    case TVariant::Kind::Double:
        return platform::FloatToStr(v.AsDouble(), platform::userFormatSettings());
    case TVariant::Kind::DateTime:
        return platform::DateTimeToStr(v.AsDouble());
    default:
        return {};
    }
}

// A value as stored text: texts in the ANSI code page, numbers in decimal.
QByteArray variantBytes(const TVariant &v)
{
    return platform::toAnsi(variantText(v));
}

// A value as a whole number; a non-number or one beyond 2^53 gives 0.
int64_t variantInteger(const TVariant &v)
{
    // Fractions are cut towards zero, so 3.9 gives 3. The range test comes before the cast because
    // converting a NaN, an infinity or a number too large for int64_t is undefined.
    const double n = v.ToNumber().value_or(0);
    return std::isfinite(n) && std::abs(n) < 9007199254740992.0 ? int64_t(n) : 0;
}

TDateTime variantDateTime(const TVariant &v)
{
    return v.ToNumber().value_or(0);
}

} // namespace

const TVuskCatalogueEntry &VuskCatalogueEntry(int index)
{
    // An index outside the catalogue, such as that of a custom item, gets this shared default
    // entry, so callers always hold a valid reference and need no null test.
    static const TVuskCatalogueEntry none{};
    if (index < 0 || index > VuskMaxCatalogueIndex)
        return none;
    return catalogue().Entries[size_t(index)];
}

// Two table loads for a 16-bit tag: for 271 (0x010F) high byte 1 picks the page and low byte 15
// the slot, which holds 9. A 0 can stand for "no entry" because the EXIF runs begin at index 9.
int VuskExifTagToIndex(uint32_t tag)
{
    const TCatalogue &known = catalogue();
    if (tag <= 0xFFFF) {
        const uint8_t page = known.ExifPageOfHighByte[tag >> 8];
        const int index = page == 0 ? 0 : known.ExifPages[page - 1][tag & 0xFF];
        return index != 0 ? index : VuskUnknownExifTag;
    }
    const auto &byTag = known.ExifByTag;
    const auto it = std::lower_bound(byTag.begin(), byTag.end(), tag,
                                     [](const std::pair<uint32_t, int> &entry, uint32_t t) { return entry.first < t; });
    return it != byTag.end() && it->first == tag ? it->second : VuskUnknownExifTag;
}

int VuskGpsTagToIndex(uint32_t tag)
{
    return tag <= 30 ? 259 + int(tag) : VuskUnknownExifTag;
}

// Pass -1 as the element to find a value catalogued as a whole; the cast to uint32_t has to match
// the one used when the map was filled.
int VuskCanonTagToIndex(uint32_t tag, int element)
{
    const auto &map = catalogue().CanonByTag;
    const auto it = map.find((uint64_t(tag) << 32) | uint32_t(element));
    return it == map.end() ? VuskUnknownExifTag : it->second;
}

int VuskIptcToIndex(int record, int dataset)
{
    // Only these two records are catalogued. Another record must not reach the summed key, where
    // record 0 with dataset 2005 would look like record 2 with dataset 5.
    if (record != 1 && record != 2)
        return VuskUnknownIptcTag;
    const auto &map = catalogue().IptcByDataset;
    const auto it = map.find(record * 1000 + dataset);
    return it == map.end() ? VuskUnknownIptcTag : it->second;
}

// Does no bounds check: the caller must make sure that offset + 2 bytes lie within the array. The
// bytes 01 02 give 0x0201 with intel and 0x0102 without.
uint16_t GetWordAt(const QByteArray &bytes, int offset, bool intel)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + offset;
    return intel ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t GetLongAt(const QByteArray &bytes, int offset, bool intel)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + offset;
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte from 0x80 up
    // would be shifted into the sign bit. As in GetWordAt, the caller guarantees the range, here
    // four bytes.
    return intel ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                 : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
}

// The inverse of GetWordAt: 0x0102 becomes 02 01 with intel and 01 02 without.
QByteArray IntToBytes2(uint16_t value, bool intel)
{
    QByteArray b(2, '\0');
    b[intel ? 0 : 1] = char(value & 0xFF);
    b[intel ? 1 : 0] = char(value >> 8);
    return b;
}

// The inverse of GetLongAt. Byte i counts from the least significant one, so it goes to place i
// with intel and to 3 - i otherwise.
QByteArray IntToBytes4(uint32_t value, bool intel)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[intel ? i : 3 - i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

// Takes the bytes from the most significant to the least, whichever end that is. For 34 12 with
// intel the loop reads 12, then 34, and gives 0x1234. The result is unsigned, an empty array gives
// 0, and of more than four bytes only the four least significant remain.
uint32_t BytesToInt(const QByteArray &bytes, bool intel)
{
    uint32_t result = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[intel ? n - 1 - i : i]);
        result = (result << 8) | b;
    }
    return result;
}

// --- TVuskImageDataItem ---------------------------------------------------

TVuskImageDataItem::TVuskImageDataItem(int index) : FIndex(index)
{
    const TVuskCatalogueEntry &e = VuskCatalogueEntry(index);
    FGroup = e.Group;
    FCategory = e.Category;
    FIfd = e.Ifd;
    FType = e.Type;
    FTag = e.Tag;
    FElement = e.Element;
}

// Builds an item for something the catalogue does not name, so the caller supplies what would
// otherwise be looked up. FCustom keeps it out of the list's counts, and it gets a category of its
// own, 20 for IPTC and 11 for the rest.
TVuskImageDataItem::TVuskImageDataItem(int index, uint8_t group, uint32_t tag, uint8_t ifd, int32_t element)
    : FIndex(index), FGroup(group), FCategory(group == vgIptc ? 20 : 11), FIfd(ifd), FTag(tag),
      FElement(element), FCustom(true)
{
}

// Turns the running number of a custom item, which means nothing outside its list, into the
// catalogue's "unknown" index for its group. Catalogue items answer with their own index.
int TVuskImageDataItem::GetCatalogueIndex() const
{
    if (FIndex <= VuskMaxCatalogueIndex)
        return FIndex;
    if (FGroup == vgExif)
        return VuskUnknownExifTag;
    if (FGroup == vgIptc)
        return VuskUnknownIptcTag;
    return VuskNoTag;
}

// Stores a value as it was read. The type and byte order are kept with it because the bytes cannot
// be decoded without them, and FChanged is left alone, since reading is not an edit.
void TVuskImageDataItem::SetRaw(const QByteArray &raw, uint8_t ifd, uint8_t type, bool intel)
{
    FRaw = raw;
    FIfd = ifd;
    FType = type;
    FByteOrder = intel ? 1 : 0;
}

// The division drops an incomplete element at the end: 10 bytes of 8-byte rationals count as one.
// Every index below this count can therefore be decoded without running past the bytes.
int TVuskImageDataItem::GetValueCount() const
{
    return int(FRaw.size() / GetTiffTypeSize(FType));
}

// Expects "2024:05:06 07:08:09", 19 characters or more. The one at position 10 between date and
// time may be anything. Every failure gives 0, which stands for "no date" throughout this class.
TDateTime TVuskImageDataItem::GetDateTime() const
{
    const QByteArray &s = FRaw;
    if (s.size() <= 18 || s[4] != ':' || s[7] != ':' || s[13] != ':' || s[16] != ':')
        return 0;
    // Mostly plain digits, read in place; anything else (blanks, a sign) as
    // the number parser takes it.
    auto number = [&](int from, int len, bool &ok) {
        int value = 0;
        for (int i = from; i < from + len; ++i) {
            // The first non-digit hands the whole field to toInt, which skips blanks around a
            // number: " 7" gives 7, while two blanks clear ok and so make the whole date 0.
            if (s[i] < '0' || s[i] > '9')
                return s.mid(from, len).toInt(&ok);
            value = value * 10 + (s[i] - '0');
        }
        ok = true;
        return value;
    };
    bool ok[6];
    const int y = number(0, 4, ok[0]), mo = number(5, 2, ok[1]), d = number(8, 2, ok[2]);
    const int h = number(11, 2, ok[3]), mi = number(14, 2, ok[4]), se = number(17, 2, ok[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return 0;
    TDateTime result = 0;
    // The digits may still name no real date, such as month 13; the encoder refuses it and the
    // result is 0.
    return platform::TryEncodeDateTime(y, mo, d, h, mi, se, 0, result) ? result : 0;
}

// Reads two bytes per character, low byte first whatever the item's own byte order is. A single
// byte left at the end is ignored.
QString TVuskImageDataItem::GetWideText() const
{
    QString text;
    const qsizetype n = FRaw.size() / 2;
    text.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        text.append(QChar(char16_t(uint8_t(FRaw[2 * i]) | (uint8_t(FRaw[2 * i + 1]) << 8))));
    return text;
}

// One element as a value. Rationals with a zero denominator are no value.
TVariant TVuskImageDataItem::elementValue(int i, bool forDisplay) const
{
    // Decodes one element in the item's type and byte order. forDisplay matters only to rationals,
    // which are then given as a fraction instead of a quotient; a fraction is shown even when its
    // denominator is 0.
    const int size = GetTiffTypeSize(FType);
    // The element's bytes where they stand (every caller asks for one the
    // item holds whole).
    const qsizetype at = qsizetype(i) * size;
    Q_ASSERT(i >= 0 && at + size <= FRaw.size());
    // Only a view: no bytes are copied, so it must not be kept beyond this call or used after FRaw
    // has changed.
    const QByteArray bytes = QByteArray::fromRawData(FRaw.constData() + at, size);
    switch (FType) {
    case vtRational:
    case vtSRational: {
        const uint32_t num = GetLongAt(bytes, 0, intel());
        const uint32_t den = GetLongAt(bytes, 4, intel());
        if (forDisplay) {
            // "num/den", made in place: two numbers of at most 11 characters.
            char text[24];
            char *const end = text + sizeof text;
            const auto put = [&](char *at, uint32_t value) {
                return (FType == vtRational ? std::to_chars(at, end, value) : std::to_chars(at, end, int32_t(value))).ptr;
            };
            char *at = put(text, num);
            if (at == end)
                return {};
            *at++ = '/';
            at = put(at, den);
            return TVariant(QString::fromLatin1(text, at - text));
        }
        if (den == 0)
            return {};
        // The same bits read differently by type: FFFFFFFF over 2 is 2147483647.5 as vtRational
        // and -0.5 as vtSRational.
        if (FType == vtRational)
            return TVariant(double(num) / double(den));
        return TVariant(double(int32_t(num)) / double(int32_t(den)));
    }
    case vtFloat:
    case vtDouble:
        return TVariant(QStringLiteral("?"));
    default:
        return TVariant(int32_t(BytesToInt(bytes, intel())));
    }
}

// The value in its natural kind: a date, a number or a text. A single numeric element comes back
// as a number, while several become the list text of GetDisplayText. Use GetArrayValue to reach
// one element of such a list.
TVariant TVuskImageDataItem::GetValue() const
{
    switch (FGroup) {
    case vgFile:
        if (FIndex == 2)
            return dateVariant(GetDateTime());
        // Reads the four bytes low byte first, as SetValue writes them, independently of the byte
        // order of the image. Fewer than four bytes give 0.
        if (FIndex == 3)
            return TVariant(FRaw.size() >= 4 ? int32_t(GetLongAt(FRaw, 0, true)) : 0);
        return TVariant(platform::fromAnsi(FRaw));
    case vgExif:
        switch (FType) {
        case vtByte:
        case vtShort:
        case vtLong:
        case vtRational:
        case vtSByte:
        case vtSShort:
        case vtSLong:
        case vtSRational:
        case vtFloat:
        case vtDouble:
            // An empty numeric item reads as 0, as one whose only element is 0.
            if (GetValueCount() == 0)
                return TVariant(0);
            // Several elements leave the switch instead: wide texts are numeric by type but long,
            // and they still have to reach the text branches below.
            if (GetValueCount() == 1)
                return elementValue(0, false);
            break;
        default:
            break;
        }
        if (isDateIndex(FIndex))
            return dateVariant(GetDateTime());
        if (isWideTextIndex(FIndex))
            return TVariant(GetWideText());
        // Of several rationals in this item, only the first is the value. The empty case has
        // already returned above, so element 0 is whole here.
        if (FIndex == 53 && (FType == vtRational || FType == vtSRational))
            return elementValue(0, false);
        return GetDisplayText();
    case vgIptc:
        if (isListIndex(FIndex)) {
            const QList<QByteArray> lines = splitLines(FRaw);
            QString joined = platform::fromAnsi(lines.join("; "));
            // The cut is made on characters, after decoding, so a multi-byte character is not
            // split. A longer text ends up as 50 characters and three dots.
            if (joined.size() > 50)
                joined = joined.left(50) + QStringLiteral("...");
            return TVariant(joined);
        }
        return TVariant(platform::fromAnsi(FRaw));
    default:
        return TVariant(platform::fromAnsi(FRaw));
    }
}

TVariant TVuskImageDataItem::GetDisplayText() const
{
    if (FGroup == vgIptc)
        return GetValueText();
    if (FGroup != vgExif)
        return TVariant(platform::fromAnsi(FRaw));
    if (FType == vtAscii) {
        // Trimming takes off the padding at both ends; the cut at the first zero byte then removes
        // what follows inside, so "ABC", a zero and "junk" become "ABC".
        QByteArray text = VuskTrimBytes(FRaw);
        const qsizetype nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        // Maker notes pad their texts freely; the cleaned text is kept.
        if (FIfd == vifdMakerNote)
            FRaw = text;
        return TVariant(platform::fromAnsi(text));
    }
    // Long arrays are cut short: of 30 elements the first 21 are joined and three dots follow,
    // while exactly 21 are shown without dots. No elements at all give an empty text.
    constexpr int MaxShown = 21;
    const int count = GetValueCount();
    if (count == 1)
        return TVariant(variantText(elementValue(0, true)));
    QStringList parts;
    for (int i = 0; i < count && i < MaxShown; ++i)
        parts.append(variantText(elementValue(i, true)));
    QString text = parts.join(QStringLiteral(", "));
    if (count > MaxShown)
        text += QStringLiteral("...");
    return TVariant(text);
}

TVariant TVuskImageDataItem::GetValueText() const
{
    // Index 38 is asked for its display text, so that a rational stays a fraction like 1/250
    // instead of becoming a decimal number.
    const TVariant v = FIndex == 38 ? GetDisplayText() : GetValue();
    if (v.GetKind() == TVariant::Kind::Double)
        return TVariant(
            platform::DelphiFormat(QStringLiteral("%5.2f"), {v.AsDouble()}, platform::userFormatSettings()));
    return v;
}

// Gives element i as a number without the single-value shortcut of GetValue. An index out of
// range, an unsupported type or a rational over 0 gives an empty variant, so callers test for that
// instead of for 0.
TVariant TVuskImageDataItem::GetArrayValue(int i) const
{
    if (i < 0 || i >= GetValueCount())
        return {};
    switch (FType) {
    case vtShort:
    case vtSShort:
        return TVariant(int32_t(GetWordAt(FRaw, i * 2, intel())));
    case vtLong:
        return TVariant(int32_t(GetLongAt(FRaw, i * 4, intel())));
    case vtRational:
    case vtSRational:
        return elementValue(i, false);
    default:
        return {};
    }
}

// The gate for edits: writing back the bytes an item already holds does not mark it as changed.
// Going back to an earlier value does not take the mark off; ClearChanged does.
void TVuskImageDataItem::storeIfDifferent(const QByteArray &raw)
{
    if (raw != FRaw) {
        FRaw = raw;
        FChanged = true;
    }
}

void TVuskImageDataItem::SetDateTime(TDateTime value)
{
    // 0 stands for "no date" and empties the item, which GetDateTime reads back as 0 again.
    if (value == 0) {
        storeIfDifferent({});
        return;
    }
    int y, mo, d, h, mi, s, ms;
    platform::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // Every read stamps the file date: the digits are written by hand when
    // each part fits its width, as the C library would write them.
    if (y >= 0 && y <= 9999 && std::max({mo, d, h, mi, s}) <= 99 && std::min({mo, d, h, mi, s}) >= 0) {
        // The template already holds the separators and the final zero; put overwrites just the
        // digits. Milliseconds are not stored.
        char text[20] = "0000:00:00 00:00:00";
        const auto put = [&text](int at, int value, int width) {
            // Fills from the last digit backwards: 2024 in width 4 writes 4, 2, 0, 2 into places 3
            // down to 0, and a 7 in width 2 leaves a leading 0.
            for (int i = width - 1; i >= 0; --i, value /= 10)
                text[at + i] = char('0' + value % 10);
        };
        put(0, y, 4);
        put(5, mo, 2);
        put(8, d, 2);
        put(11, h, 2);
        put(14, mi, 2);
        put(17, s, 2);
        // With the terminating zero, as the item has always kept it.
        storeIfDifferent(QByteArray(text, sizeof text));
        return;
    }
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.4d:%.2d:%.2d %.2d:%.2d:%.2d", y, mo, d, h, mi, s);
    // snprintf reports the length it would have needed, or a negative number on failure, so the
    // result is clamped to what the buffer can hold before it serves as a size.
    QByteArray raw(text, std::clamp(length, 0, int(sizeof text) - 1));
    raw.append('\0');
    storeIfDifferent(raw);
}

void TVuskImageDataItem::SetWideText(const QString &text)
{
    // An empty text empties the item completely; any other is followed by two zero bytes, for
    // which the reserve below counts one extra character.
    if (text.isEmpty()) {
        storeIfDifferent({});
        return;
    }
    QByteArray raw;
    raw.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        raw.append(char(c.unicode() & 0xFF));
        raw.append('\0');
    }
    raw.append(2, '\0');
    storeIfDifferent(raw);
}

namespace {

// The megapixels as the list shows them, one decimal in the user's format.
// The files of one camera share their size: the text this thread made last
// serves again for the same number and separator.
QByteArray MegapixelsText(double megapixels)
{
    struct TLast {
        uint64_t Bits = 0;
        QChar Separator;
        QByteArray Text;
    };
    thread_local TLast last;
    const platform::FormatSettings &settings = platform::userFormatSettings();
    // Comparing bit patterns makes the match exact, and a NaN equals itself, which it would not do
    // as a double.
    const auto bits = std::bit_cast<uint64_t>(megapixels);
    // A null text means that this thread has made none yet. The separator is part of the key
    // because the user's format may change while the thread lives. Being thread_local, the cache
    // needs no lock.
    if (last.Text.isNull() || last.Bits != bits || last.Separator != settings.decimalSeparator) {
        last.Text = platform::toAnsi(platform::DelphiFormat(QStringLiteral("%.1f"), {megapixels}, settings));
        last.Bits = bits;
        last.Separator = settings.decimalSeparator;
    }
    return last.Text;
}

} // namespace

// Stores a value in the item's own encoding. EXIF and IPTC values go through storeIfDifferent and
// so record a change; of the file and image-size entries only the file date does, by way of
// SetDateTime, and the others write FRaw directly.
void TVuskImageDataItem::SetValue(const TVariant &value)
{
    switch (FGroup) {
    case vgFile:
        if (FIndex == 2)
            SetDateTime(variantDateTime(value));
        else if (FIndex == 3)
            FRaw = IntToBytes4(uint32_t(variantInteger(value)), true);
        else
            FRaw = variantBytes(value);
        return;
    case vgImageSize:
        // This entry is given the plain pixel count: 6000 x 4000 arrives as 24000000 and is kept
        // as "24.0". The other image sizes are kept as whole decimal numbers.
        if (FIndex == 6)
            FRaw = MegapixelsText(value.AsDouble() / 1000000.0);
        else
            FRaw = QByteArray::number(variantInteger(value));
        return;
    case vgExif: {
        // Without a directory or a type there is no telling how to encode the value, so an attempt
        // to set it is a programming error. Indices 8 and 99 are exempt; 99 is stored below as
        // plain bytes whatever its type.
        if (FIndex != 8 && FIndex != 99 && (FIfd == 0 || FType == 0))
            throw std::logic_error("Value not editable!");
        // Special indices come before the test of the variant's kind, because their encoding
        // follows from the index: a date given as a plain number must still become date text.
        if (isDateIndex(FIndex)) {
            SetDateTime(variantDateTime(value));
            return;
        }
        if (isWideTextIndex(FIndex)) {
            SetWideText(value.AsText());
            return;
        }
        if (FIndex == 99) {
            storeIfDifferent(variantBytes(value));
            return;
        }
        // An integer is written in the item's width and byte order; for vtShort only the low 16
        // bits are kept. For any other type the item stays as it is.
        if (value.GetKind() == TVariant::Kind::Integer) {
            const auto v = uint32_t(value.AsInteger());
            if (FType == vtLong)
                storeIfDifferent(IntToBytes4(v, intel()));
            else if (FType == vtShort)
                storeIfDifferent(IntToBytes2(uint16_t(v), intel()));
            return;
        }
        QByteArray text = variantBytes(value);
        // EXIF text counts its terminating zero as part of the value, so it is added unless the
        // caller has brought one.
        if (FType == vtAscii && !text.endsWith('\0'))
            text.append('\0');
        // Text for an item of a numeric type is ignored, since it has no encoding there.
        if (FType == vtAscii || FType == vtUndefined)
            storeIfDifferent(text);
        return;
    }
    case vgIptc:
        storeIfDifferent(variantBytes(value));
        return;
    default:
        FRaw = variantBytes(value);
        return;
    }
}

// Adds one or more lines to a list item, or replaces the content of any other item. Empty text
// changes nothing, so this cannot be used to clear an item.
void TVuskImageDataItem::AddText(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    if (!isListIndex(FIndex)) {
        storeIfDifferent(text);
        return;
    }
    // A sorted list without duplicates, compared ignoring case.
    QList<QByteArray> lines = splitLines(FRaw);
    const QList<QByteArray> added = splitLines(text);
    lines.reserve(lines.size() + added.size());
    const auto ascii = [](const QByteArray &bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    };
    // Both the old and the new text must be ASCII, because a line of either may be compared with a
    // line of the other.
    if (ascii(FRaw) && ascii(text)) {
        // ASCII letters fold alike as bytes and as characters: the lines are
        // compared as they stand, without a text made of each.
        const auto before = [](const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
        for (const QByteArray &line : added) {
            // The binary search relies on the stored lines being in this order already, which each
            // pass keeps up. With "Alps" and "Lake" present, "alps" is found and skipped, while
            // "Boat" goes in between. The spelling that came first stays.
            const auto it = std::lower_bound(lines.begin(), lines.end(), line, before);
            if (it == lines.end() || it->compare(line, Qt::CaseInsensitive) != 0)
                lines.insert(it, line);
        }
        storeIfDifferent(joinedLines(lines));
        return;
    }
    // keys holds the decoded text of each line at the same position as lines: the search runs on
    // keys, and each insertion is made in both at one place so that they stay in step.
    QStringList keys;
    keys.reserve(lines.capacity());
    for (const QByteArray &l : lines)
        keys.append(platform::fromAnsi(l));
    for (const QByteArray &line : added) {
        const QString key = platform::fromAnsi(line);
        const auto it = std::lower_bound(keys.begin(), keys.end(), key, [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        if (it != keys.end() && it->compare(key, Qt::CaseInsensitive) == 0)
            continue;
        // The position is taken as a number before inserting, since the insertion may move the
        // storage and leave the iterator dangling.
        const auto pos = it - keys.begin();
        keys.insert(pos, key);
        lines.insert(pos, line);
    }
    storeIfDifferent(joinedLines(lines));
}

// --- TVuskImageDataList ---------------------------------------------------

void TVuskImageDataList::Clear()
{
    FByIndex.clear();
    FItems.clear();
    FStorage.clear();
    FCustomCounter = 0;
    FAsked = 0;
    FAskedByIndex.clear();
    FAskedItems.clear();
    FAskedSorted = true;
    FAskedFresh.clear();
    FAskedCounts.reset();
    placeItems();
    recount();
}

// Prepares the list for the next file without building it again: it goes back to the requested
// entries, all empty. It answers false, with nothing touched, when the list also got entries in a
// way that cannot be undone like this; the caller then has to build a new request.
bool TVuskImageDataList::ClearValues()
{
    if (FAsked < 0 || qsizetype(FStorage.size()) < FAsked)
        return false;
    // Items found by a read were appended behind the requested ones, so cutting the tail removes
    // just those.
    FStorage.erase(FStorage.begin() + FAsked, FStorage.end());
    // The fresh items are assigned over the old ones in place. The addresses stay the same, which
    // is what keeps the remembered pointer lists restored below valid.
    std::copy(FAskedFresh.begin(), FAskedFresh.end(), FStorage.begin());
    FItems = FAskedItems;
    FByIndex = FAskedByIndex;
    placeItems();
    FSorted = FAskedSorted;
    FCustomCounter = 0;
    ResetReaderState();
    // The counts depend only on the request, so they are worked out at the first reset and reused
    // until AddTags changes the request.
    if (FAskedCounts) {
        std::tie(FExifCount, FMakerNoteCount, FIptcCount) = *FAskedCounts;
    } else {
        recount();
        FAskedCounts = std::tuple(FExifCount, FMakerNoteCount, FIptcCount);
    }
    return true;
}

// Forgets what a read has learned about its file, so that the byte order, maker-note layout and
// offsets of one file cannot leak into the next. The items themselves are not touched.
void TVuskImageDataList::ResetReaderState()
{
    FMakerNoteLayout = vmnNone;
    FMakerNoteIntel = false;
    FIntel = false;
    FMake.clear();
    FApp1Position = 0;
    FApp1Length = 0;
    FMakerNoteOffset = 0;
    FTiffBase = 0;
    FContainerFlags = 0;
    FMakerNoteValuePositions.clear();
}

// Compares group, then category, tag and element, so two elements of one Canon tag appear in
// element order. Items equal in all four keep the order in which they were added, thanks to the
// stable sort.
bool TVuskImageDataList::CompareDisplayOrder(const TVuskImageDataItem *a, const TVuskImageDataItem *b)
{
    if (a->FGroup != b->FGroup)
        return a->FGroup < b->FGroup;
    if (a->FCategory != b->FCategory)
        return a->FCategory < b->FCategory;
    if (a->FTag != b->FTag)
        return a->FTag < b->FTag;
    return a->FElement < b->FElement;
}

// Puts an item that already stands in FStorage into all three views. It does not count the item;
// callers that need the counts call recount.
TVuskImageDataItem *TVuskImageDataList::insert(TVuskImageDataItem *raw)
{
    const auto pos = std::lower_bound(FByIndex.begin(), FByIndex.end(), raw->FIndex,
                                      [](const TVuskImageDataItem *i, int index) { return i->FIndex < index; });
    FByIndex.insert(pos, raw);
    // Custom indices lie above the catalogue and have no slot here; FindItem looks for them in
    // FByIndex.
    if (raw->FIndex >= 0 && raw->FIndex <= VuskMaxCatalogueIndex)
        FAtIndex[size_t(raw->FIndex)] = raw;
    // Display order is restored when an item is next asked for by position:
    // a request of many entries then sorts once.
    FItems.push_back(raw);
    // Without a comparison, the order of insertion is the display order and nothing is left to
    // sort.
    FSorted = !FCompare;
    return raw;
}

// Works the counts out anew from FItems, which is needed where items came in through insert.
// Custom items are left out.
void TVuskImageDataList::recount()
{
    FExifCount = FMakerNoteCount = FIptcCount = 0;
    for (const auto &item : FItems)
        if (!item->FCustom)
            countItem(*item);
}

void TVuskImageDataList::countItem(const TVuskImageDataItem &item)
{
    if (item.FGroup == vgExif) {
        ++FExifCount;
        // A maker-note item counts twice, in its own count and in the EXIF count.
        if (item.FIfd == vifdMakerNote)
            ++FMakerNoteCount;
    } else if (item.FGroup == vgIptc) {
        ++FIptcCount;
    }
}

// Sorting is put off until someone needs positions. This happens inside const methods, so even
// reading by position can rearrange FItems.
void TVuskImageDataList::sortItems() const
{
    if (FCompare && !FSorted)
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const TVuskImageDataItem *a, const TVuskImageDataItem *b) { return FCompare(a, b); });
    FSorted = true;
}

// Each call redoes the index and the remembered request, so several entries are better given to
// AddTags at once.
void TVuskImageDataList::AddTag(int index)
{
    AddTags(std::span<const int>(&index, 1));
}

void TVuskImageDataList::AddTags(std::span<const int> indices)
{
    // The index is kept sorted once for all the entries, not entry by entry.
    std::bitset<VuskMaxCatalogueIndex + 1> present;
    // Marks what is already there. The loop below adds to the marks, so an index given twice in
    // one request is also taken only once.
    for (const TVuskImageDataItem *item : FByIndex)
        if (item->FIndex <= VuskMaxCatalogueIndex)
            present.set(size_t(item->FIndex));
    bool readded = false;
    const size_t before = FByIndex.size();
    // Whether the requests so far are all the list holds.
    const bool onlyAsked = FAsked >= 0 && qsizetype(FStorage.size()) == FAsked && FByIndex.size() == FStorage.size()
                           && FItems.size() == FStorage.size();
    FByIndex.reserve(before + indices.size());
    FItems.reserve(FItems.size() + indices.size());
    for (int index : indices) {
        if (index < 1 || index > VuskMaxCatalogueIndex || index == VuskUnknownExifTag || index == VuskUnknownIptcTag)
            continue;
        // The first accepted entry gives the list its default order; a comparison the caller has
        // set before is respected.
        if (!FCompare)
            SetSortOrder(CompareDisplayOrder);
        if (present.test(size_t(index))) {
            readded = true; // it may have come from GetItemByTag, which does not count
            continue;
        }
        present.set(size_t(index));
        // The lists keep raw pointers to these items, so FStorage must be a container that does
        // not move its elements when it grows at the end.
        TVuskImageDataItem *item = &FStorage.emplace_back(index);
        // The counts of the items already there stand; the new one adds to them.
        countItem(*item);
        FByIndex.push_back(item);
        FItems.push_back(item);
    }
    if (before == 0 && FByIndex.size() > 1) {
        // A fresh list holds catalogue items only: their places in the
        // catalogue order them.
        std::sort(FByIndex.begin(), FByIndex.end(),
                  [](const TVuskImageDataItem *a, const TVuskImageDataItem *b) { return a->FIndex < b->FIndex; });
        FSorted = false;
    } else if (FByIndex.size() != before) {
        // The catalogue items in index order by their places in the
        // catalogue; any others (the custom ones above it) keep their order
        // before or behind them.
        std::array<TVuskImageDataItem *, VuskMaxCatalogueIndex + 1> byIndex{};
        std::vector<TVuskImageDataItem *> below, above;
        for (TVuskImageDataItem *item : FByIndex)
            if (item->FIndex < 0)
                below.push_back(item);
            else if (item->FIndex <= VuskMaxCatalogueIndex)
                byIndex[size_t(item->FIndex)] = item;
            else
                above.push_back(item);
        FByIndex = std::move(below);
        for (TVuskImageDataItem *item : byIndex)
            if (item)
                FByIndex.push_back(item);
        FByIndex.insert(FByIndex.end(), above.begin(), above.end());
        // Display order is restored when an item is next asked for by
        // position: a request of many entries then sorts once.
        FSorted = false;
    }
    // The loop above filled the two lists directly instead of through insert, so the slots of
    // FAtIndex have to be set here.
    placeItems();
    if (readded)
        recount();
    // Remembers the request for ClearValues: the two pointer lists, whether they are sorted, and
    // an empty copy of each item made from its index alone.
    if (onlyAsked) {
        FAsked = qsizetype(FStorage.size());
        FAskedByIndex = FByIndex;
        FAskedItems = FItems;
        FAskedSorted = FSorted;
        FAskedFresh.clear();
        FAskedFresh.reserve(FStorage.size());
        for (const TVuskImageDataItem &item : FStorage)
            FAskedFresh.emplace_back(item.FIndex);
        FAskedCounts.reset();
    } else {
        // From here on ClearValues refuses, until Clear sets the list back to 0 requested entries.
        FAsked = -1;
    }
}

void TVuskImageDataList::AddAllTags()
{
    Clear();
    // The order is set before the items go in, because insert marks the list as unsorted only when
    // a comparison exists.
    SetSortOrder(CompareDisplayOrder);
    for (int i = 1; i <= VuskMaxCatalogueIndex; ++i) {
        if (i != VuskUnknownExifTag && i != VuskUnknownIptcTag)
            insert(&FStorage.emplace_back(i));
    }
    FAsked = -1;
    recount();
}

std::span<const int> TVuskImageDataList::GpsTags()
{
    // Static storage keeps the returned span valid for good. The order of the numbers does not
    // matter to AddTags, which sorts them.
    static constexpr int tags[] = {259, 260, 261, 262, 263, 278, 279, 280, 281, 264, 265,
                                   266, 288, 267, 268, 269, 277, 271, 272, 275, 276};
    return tags;
}

std::span<const int> TVuskImageDataList::DateTags()
{
    static constexpr int tags[] = {230, 32, 16, 231, 227};
    return tags;
}

// Custom items are numbered from VuskFirstCustomIndex upwards in the order they come, which keeps
// their indices unique. Nothing looks for an earlier item with the same tag, so a second call
// makes a second item.
TVuskImageDataItem *TVuskImageDataList::AddCustomItem(uint8_t group, uint32_t tag, uint8_t ifd, int32_t element)
{
    ++FCustomCounter;
    return insert(&FStorage.emplace_back(VuskFirstCustomIndex - 1 + FCustomCounter, group, tag, ifd, element));
}

// A catalogue index costs one load; any other is searched in FByIndex, which must therefore always
// be sorted by index. The result is null when the list has no such item.
TVuskImageDataItem *TVuskImageDataList::FindItem(int index) const
{
    if (index >= 0 && index <= VuskMaxCatalogueIndex)
        return FAtIndex[size_t(index)];
    const auto pos = std::lower_bound(FByIndex.begin(), FByIndex.end(), index,
                                      [](const TVuskImageDataItem *i, int idx) { return i->FIndex < idx; });
    return pos != FByIndex.end() && (*pos)->FIndex == index ? *pos : nullptr;
}

// Adds the item when it is missing, so the result is never null, but the list grows by an entry
// that was not requested. Use FindItem to look without adding.
TVuskImageDataItem *TVuskImageDataList::GetItemByTag(int index)
{
    if (TVuskImageDataItem *item = FindItem(index))
        return item;
    TVuskImageDataItem *item = &FStorage.emplace_back(index);
    takeByteOrder(*item);
    return insert(item);
}

// The form for a constant list: a missing item is made in the caller's optional instead of in the
// list. The reference then lives only as long as that optional keeps its content.
const TVuskImageDataItem &TVuskImageDataList::ItemByTag(int index, std::optional<TVuskImageDataItem> &made) const
{
    if (const TVuskImageDataItem *item = FindItem(index))
        return *item;
    takeByteOrder(made.emplace(index));
    return *made;
}

void TVuskImageDataList::takeByteOrder(TVuskImageDataItem &item) const
{
    // Maker notes are left out because their byte order can differ from that of the file around
    // them.
    if (item.FGroup == vgExif && item.FIfd != vifdMakerNote)
        item.FByteOrder = FIntel ? 1 : 0;
}

bool TVuskImageDataList::IsEmptyOrAbsent(int index) const
{
    const TVuskImageDataItem *item = FindItem(index);
    return !item || item->IsEmpty();
}

TVuskImageDataItem *TVuskImageDataList::GetItem(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    // Positions mean display order, so any sorting still due is done first. An index obtained
    // before an insertion may name another item afterwards.
    sortItems();
    return FItems[size_t(i)];
}

// Only the pointers are dropped: the items stay in FStorage, so pointers held elsewhere stay
// valid, and ClearValues can bring requested entries back.
void TVuskImageDataList::RemoveEmptyItems()
{
    std::erase_if(FByIndex, [](const TVuskImageDataItem *i) { return i->IsEmpty(); });
    std::erase_if(FItems, [](const auto &i) { return i->IsEmpty(); });
    placeItems();
}

// Rebuilds the direct slots from FByIndex. It has to follow every change that removes or replaces
// entries there, or FindItem would return items that are no longer listed.
void TVuskImageDataList::placeItems()
{
    FAtIndex.fill(nullptr);
    for (TVuskImageDataItem *item : FByIndex)
        if (item->FIndex >= 0 && item->FIndex <= VuskMaxCatalogueIndex)
            FAtIndex[size_t(item->FIndex)] = item;
}

void TVuskImageDataList::ClearChanged()
{
    for (auto &item : FItems)
        item->FChanged = false;
}

void TVuskImageDataList::SetByteOrder(bool intel)
{
    FIntel = intel;
    // A value keeps the byte order it was read in: an embedded JPEG (RW2)
    // may change the order in the middle of a read.
    for (auto &item : FItems) {
        // Filled items are skipped because their bytes are still in the old order: 01 00 read as 1
        // with intel would turn into 256 if the flag were switched.
        if (item->FGroup == vgExif && item->FIfd != vifdMakerNote && item->IsEmpty())
            item->FByteOrder = intel ? 1 : 0;
    }
}

// Sorts at once. With an empty comparison the present order is kept and counts as sorted.
void TVuskImageDataList::SetSortOrder(TCompare compare)
{
    FCompare = std::move(compare);
    FSorted = false;
    sortItems();
}

// Looks at contents, not at the counts: a requested entry without a value does not make this true,
// while a filled custom item does.
bool TVuskImageDataList::HasExifValues() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const auto &i) { return i->FGroup == vgExif && !i->IsEmpty(); });
}

bool TVuskImageDataList::HasIptcValues() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const auto &i) { return i->FGroup == vgIptc && !i->IsEmpty(); });
}
