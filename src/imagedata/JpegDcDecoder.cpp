// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/JpegDcDecoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int DcLookupBits = 12;
constexpr int SkipBits = TJpegDcDecoder::THuffman::SkipBits;
// A skip entry: bits 0-3 the bits its symbols take, 6-12 the coefficients
// they advance (an end of block not counted), bit 13 set when the last of
// them ends the block; when the first symbol does not fit, no bits and an
// advance of 127. Bits 4 and 5 stay clear, so the entry itself is the count
// of a shift by up to 63 bits.
constexpr uint16_t DcEnds = 1u << 13;
constexpr int DcEndOfBlock = 64;
// The largest dequantized coefficient the 2 x 2 inverse DCT takes here. No
// 8-bit picture gives more than about 1,150 (the DCT's 1,024 and half a
// quantizer step); beyond it libjpeg's vector code, which multiplies in 16
// bits, parts from its C code, so a damaged file past it goes to libjpeg.
constexpr int DcLargestDequantized = 2047;

constexpr int SkipTaken(uint32_t entry) { return int(entry & 63); }
constexpr int SkipAdvance(uint32_t entry) { return int((entry >> 6) & 127); }

// libjpeg's range limit after its 1 x 1 inverse DCT: the value masked to ten
// bits, so a far-out value wraps as it does there.
inline uint8_t DcSample(int dcval)
{
    const int index = dcval & 1023;
    if (index < 128)
        return uint8_t(index + 128);
    if (index < 512)
        return 255;
    if (index < 896)
        return 0;
    return uint8_t(index - 896);
}

inline uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// libjpeg's tables for YCbCr to RGB (16 fraction bits, rounded as it rounds).
struct TYccTables {
    std::array<int, 256> CrR, CbB;
    std::array<int32_t, 256> CrG, CbG;
    TYccTables()
    {
        constexpr int Bits = 16;
        constexpr int32_t Half = 1 << (Bits - 1);
        const auto fix = [](double x) { return int32_t(x * (1 << Bits) + 0.5); };
        for (int i = 0, x = -128; i < 256; ++i, ++x) {
            CrR[size_t(i)] = int((fix(1.40200) * x + Half) >> Bits);
            CbB[size_t(i)] = int((fix(1.77200) * x + Half) >> Bits);
            CrG[size_t(i)] = -fix(0.71414) * x;
            CbG[size_t(i)] = -fix(0.34414) * x + Half;
        }
    }
};

const TYccTables &YccTables()
{
    static const TYccTables tables;
    return tables;
}

bool BuildHuffman(const JHUFF_TBL &table, bool ac, TJpegDcDecoder::THuffman &out)
{
    uint8_t sizes[257];
    int count = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = table.bits[length];
        if (count + n > 256)
            return false;
        for (int i = 0; i < n; ++i)
            sizes[count++] = uint8_t(length);
    }
    sizes[count] = 0;
    uint32_t codes[256];
    uint32_t code = 0;
    int size = sizes[0];
    for (int p = 0; sizes[p];) {
        while (sizes[p] == size)
            codes[p++] = code++;
        if (code >= (1u << size))
            return false;
        code <<= 1;
        ++size;
    }
    std::memset(out.Code, 0, sizeof out.Code);
    std::memcpy(out.Values, table.huffval, sizeof out.Values);
    for (int length = 1, p = 0; length <= 16; ++length) {
        out.MaxCode[length] = -1;
        out.ValOffset[length] = 0;
        if (table.bits[length]) {
            out.ValOffset[length] = p - int32_t(codes[p]);
            p += table.bits[length];
            out.MaxCode[length] = int32_t(codes[p - 1]);
        }
    }
    out.MaxCode[17] = 0x7FFFFFFF;
    for (int p = 0; p < count; ++p) {
        const int length = sizes[p];
        if (length > DcLookupBits)
            continue;
        const uint8_t symbol = table.huffval[p];
        if (!ac && symbol > 15)
            return false;
        const uint32_t first = codes[p] << (DcLookupBits - length);
        for (uint32_t i = 0; i < (1u << (DcLookupBits - length)); ++i)
            out.Code[first + i] = uint16_t(length | symbol << 8);
    }
    if (!ac)
        return true;
    // The symbols each skip look-up holds whole, read off the single codes
    // (whose look-up is no wider: a code it does not hold does not fit).
    static_assert(SkipBits <= DcLookupBits + 1);
    constexpr uint32_t Mask = (1u << SkipBits) - 1;
    for (uint32_t i = 0; i <= Mask; ++i) {
        int used = 0, advance = 0;
        bool ends = false;
        while (used < SkipBits) {
            const uint16_t code = out.Code[((i << used) & Mask) >> (SkipBits - DcLookupBits)];
            const int length = code & 0xFF;
            const int symbol = code >> 8;
            const int magnitude = symbol & 15, run = symbol >> 4;
            if (length == 0 || used + length + magnitude > SkipBits)
                break;
            if (!magnitude && run != 15) {
                used += length;
                ends = true;
                break;
            }
            const int step = magnitude ? run + 1 : 16;
            if (used && advance + step >= 64)
                break;
            used += length + magnitude;
            advance += step;
        }
        // An entry without a symbol advances past any block's end, so that
        // one comparison sends it the slow way.
        out.Skip[i] = used ? uint16_t(used | advance << 6 | (ends ? DcEnds : 0)) : uint16_t(127 << 6);
    }
    return true;
}

// The bits of the scan, left-aligned in a 64-bit word. Past a marker the
// decoder gets zero bits, as libjpeg's does; Padding counts them, so that a
// read into them shows as data that ended early.
struct TBits {
    uint64_t Word;
    int Count;
    int Padding;
    int Marker; // the marker code that ended the data, or 0
    const JOCTET *Next;
    size_t Left;
};

// The next byte of the source; the source's fill may long-jump.
inline bool NextByte(j_decompress_ptr info, TBits &bits, unsigned &byte)
{
    if (bits.Left == 0) {
        info->src->next_input_byte = bits.Next;
        info->src->bytes_in_buffer = 0;
        if (!(*info->src->fill_input_buffer)(info) || info->src->bytes_in_buffer == 0)
            return false;
        bits.Next = info->src->next_input_byte;
        bits.Left = info->src->bytes_in_buffer;
    }
    byte = *bits.Next++;
    --bits.Left;
    return true;
}

// A byte at a time: stuffed bytes, markers, the end of the source buffer.
[[gnu::noinline]] bool FillSlowly(j_decompress_ptr info, TBits &bits)
{
    while (bits.Count <= 56) {
        if (bits.Marker) {
            bits.Count += 8;
            bits.Padding += 8;
            continue;
        }
        unsigned byte;
        if (!NextByte(info, bits, byte))
            return false;
        if (byte == 0xFF) {
            unsigned next;
            do
                if (!NextByte(info, bits, next))
                    return false;
            while (next == 0xFF);
            if (next != 0) {
                bits.Marker = int(next);
                continue;
            }
        }
        bits.Word |= uint64_t(byte) << (56 - bits.Count);
        bits.Count += 8;
    }
    return true;
}

inline unsigned Take(TBits &bits, int n)
{
    const auto value = unsigned(bits.Word >> (64 - n));
    bits.Word <<= n;
    bits.Count -= n;
    return value;
}

// One Huffman symbol (the fill done); -1 for a code no table holds.
inline int Symbol(TBits &bits, const TJpegDcDecoder::THuffman &table, uint16_t entry)
{
    if (entry & 0xFF) {
        Take(bits, int(entry & 0xFF));
        return int((entry >> 8) & 0xFF);
    }
    const auto code16 = int32_t(bits.Word >> 48);
    for (int length = DcLookupBits + 1; length <= 16; ++length) {
        const int32_t code = code16 >> (16 - length);
        if (code <= table.MaxCode[length]) {
            Take(bits, length);
            return table.Values[(table.ValOffset[length] + code) & 0xFF];
        }
    }
    return -1;
}

// Eight bytes at once while none of them is 0xFF, the usual case. The bits
// are a copy the compiler may keep in registers: only the slow way, a byte
// at a time, goes through the bits in memory (home).
[[gnu::always_inline]] inline bool Refill(j_decompress_ptr info, TBits &bits, TBits &home)
{
    if (!bits.Marker && bits.Left >= 8) {
        uint64_t next;
        std::memcpy(&next, bits.Next, 8);
        next = __builtin_bswap64(next);
        const uint64_t inverted = ~next;
        if (((inverted - 0x0101010101010101ULL) & ~inverted & 0x8080808080808080ULL) == 0) {
            const int bytes = (64 - bits.Count) >> 3;
            const uint64_t kept = bytes == 8 ? next : next & ~(~uint64_t(0) >> (8 * bytes));
            bits.Word |= kept >> bits.Count;
            bits.Count += 8 * bytes;
            bits.Next += bytes;
            bits.Left -= size_t(bytes);
            return true;
        }
    }
    home = bits;
    const bool filled = FillSlowly(info, home);
    bits = home;
    return filled;
}

// One symbol whose code the look-up may not hold, the fill done: the bits
// it takes and the coefficients it advances (an end of block 64); false on
// a code no table holds.
inline bool SkipOne(TBits &bits, const TJpegDcDecoder::THuffman &table, int &advance)
{
    const int symbol = Symbol(bits, table, table.Code[bits.Word >> (64 - DcLookupBits)]);
    if (symbol < 0)
        return false;
    const int magnitude = symbol & 15, run = symbol >> 4;
    if (magnitude)
        Take(bits, magnitude);
    advance = magnitude ? run + 1 : run == 15 ? 16 : DcEndOfBlock;
    return true;
}

// Skips the 63 AC coefficients of a block; false on a bad code. A fill
// leaves at least 57 bits, enough for four look-ups of up to 13 bits each,
// each taking all the symbols it holds unless the block could end among
// them, then only the first.
inline bool SkipAc(j_decompress_ptr info, TBits &bits, TBits &home, const TJpegDcDecoder::THuffman &table)
{
    const uint16_t *skip = table.Skip;
    for (int k = 1;;) {
        if (bits.Count < 4 * SkipBits && !Refill(info, bits, home))
            return false;
#pragma GCC unroll 4
        for (int step = 0; step < 4; ++step) {
            const uint32_t entry = skip[bits.Word >> (64 - SkipBits)];
            if (k + SkipAdvance(entry) < 64) [[likely]] {
                // The shift by the entry itself: its low six bits are the count.
                bits.Word <<= (entry & 63);
                bits.Count -= SkipTaken(entry);
                k += SkipAdvance(entry);
                if (entry & DcEnds)
                    return true;
                continue;
            }
            // Near the end of the block (a block that ends at its last
            // coefficient has no end symbol: what follows would be the next
            // block's), or a long code: one symbol, after a fill.
            if (bits.Count < 32 && !Refill(info, bits, home))
                return false;
            int advance;
            if (!SkipOne(bits, table, advance))
                return false;
            k += advance;
            if (k >= 64)
                return true;
            break;
        }
    }
}

// The zig-zag order; past the end every index is the last coefficient, as in
// libjpeg, where a run that overshoots lands.
constexpr int DcNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

inline int Extend(unsigned value, int magnitude)
{
    const int v = int(value);
    return v < (1 << (magnitude - 1)) ? v + int(~0u << magnitude) + 1 : v;
}

// All 63 AC coefficients of a block into block (zeroed before), the
// natural indices written into written, their count into count; false on a
// bad code.
inline bool DecodeAc(j_decompress_ptr info, TBits &bits, TBits &home, const TJpegDcDecoder::THuffman &table,
                     int16_t *block, uint8_t *written, int &count)
{
    count = 0;
    for (int k = 1; k < 64;) {
        if (bits.Count < 32 && !Refill(info, bits, home))
            return false;
        const int symbol = Symbol(bits, table, table.Code[bits.Word >> (64 - DcLookupBits)]);
        if (symbol < 0)
            return false;
        const int magnitude = symbol & 15, run = symbol >> 4;
        if (!magnitude) {
            if (run != 15)
                return true;
            k += 16;
            continue;
        }
        const unsigned value = Take(bits, magnitude);
        k += run;
        const int at = DcNaturalOrder[k];
        block[at] = int16_t(Extend(value, magnitude));
        written[count++] = uint8_t(at);
        ++k;
    }
    return true;
}

// libjpeg's reduced inverse DCT to 2 x 2 pixels (the columns and rows 0, 1,
// 3, 5 and 7 of the block), with its rounding and range limit.
void Idct2x2(const int16_t *block, const int *quant, uint8_t *out, std::size_t stride)
{
    constexpr int ConstBits = 13, Pass1Bits = 2;
    constexpr int64_t Fix0720959822 = 5906, Fix0850430095 = 6967, Fix1272758580 = 10426, Fix3624509785 = 29692;
    const auto descale = [](int64_t x, int n) { return (x + (int64_t(1) << (n - 1))) >> n; };
    int work[16] = {};
    for (int column = 0; column < 8; ++column) {
        if (column == 2 || column == 4 || column == 6)
            continue;
        const auto at = [&](int row) { return int64_t(block[8 * row + column]) * quant[8 * row + column]; };
        const int64_t even = at(0) * (int64_t(1) << (ConstBits + 2));
        const int64_t odd = at(7) * -Fix0720959822 + at(5) * Fix0850430095 + at(3) * -Fix1272758580
                            + at(1) * Fix3624509785;
        work[column] = int(descale(even + odd, ConstBits - Pass1Bits + 2));
        work[8 + column] = int(descale(even - odd, ConstBits - Pass1Bits + 2));
    }
    for (int row = 0; row < 2; ++row) {
        const int *w = work + 8 * row;
        const int64_t even = int64_t(w[0]) * (int64_t(1) << (ConstBits + 2));
        const int64_t odd = int64_t(w[7]) * -Fix0720959822 + int64_t(w[5]) * Fix0850430095
                            + int64_t(w[3]) * -Fix1272758580 + int64_t(w[1]) * Fix3624509785;
        out[row * stride] = DcSample(int(descale(even + odd, ConstBits + Pass1Bits + 3 + 2)));
        out[row * stride + 1] = DcSample(int(descale(even - odd, ConstBits + Pass1Bits + 3 + 2)));
    }
}

// The pixels libjpeg makes of a block of the component at 1/8 scale, each
// way: it scales chroma up by its IDCT rather than by repeating samples.
int ComponentScale(const jpeg_decompress_struct &info, const jpeg_component_info &comp)
{
    int scale = 1;
    while (scale < 8 && info.max_h_samp_factor % (comp.h_samp_factor * scale * 2) == 0
           && info.max_v_samp_factor % (comp.v_samp_factor * scale * 2) == 0)
        scale *= 2;
    return scale;
}

} // namespace

bool TJpegDcDecoder::Handles(const jpeg_decompress_struct &info, J_COLOR_SPACE output)
{
    if (info.progressive_mode || info.arith_code || info.data_precision != 8 || info.CCIR601_sampling)
        return false;
    if (output != JCS_EXT_RGB && output != JCS_EXT_BGRX && output != JCS_EXT_XRGB)
        return false;
    const bool gray = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    const bool ycc = info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr;
    if ((!gray && !ycc) || info.comps_in_scan != info.num_components)
        return false;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &comp = info.comp_info[c];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > 4 || comp.v_samp_factor < 1 || comp.v_samp_factor > 4
            || info.max_h_samp_factor % comp.h_samp_factor || info.max_v_samp_factor % comp.v_samp_factor
            || ComponentScale(info, comp) > 2)
            return false;
    }
    return true;
}

bool TJpegDcDecoder::Prepare(const jpeg_decompress_struct &info)
{
    FCount = info.num_components;
    FMaxH = info.max_h_samp_factor;
    FMaxV = info.max_v_samp_factor;
    const auto width = qint64(info.image_width), height = qint64(info.image_height);
    FOutWidth = int((width + 7) / 8);
    FOutHeight = int((height + 7) / 8);
    FMcusX = int((width + 8 * FMaxH - 1) / (8 * FMaxH));
    FMcusY = int((height + 8 * FMaxV - 1) / (8 * FMaxV));
    FRestart = info.restart_interval;
    std::size_t size = 0;
    for (int i = 0; i < FCount; ++i) {
        const jpeg_component_info &comp = *info.cur_comp_info[i];
        TComponent &mine = FComponents[i];
        mine.H = comp.h_samp_factor;
        mine.V = comp.v_samp_factor;
        const JQUANT_TBL *quant = comp.quant_tbl_no >= 0 && comp.quant_tbl_no < NUM_QUANT_TBLS
                                      ? info.quant_tbl_ptrs[comp.quant_tbl_no]
                                      : nullptr;
        if (!quant || comp.dc_tbl_no < 0 || comp.dc_tbl_no > 3 || comp.ac_tbl_no < 0 || comp.ac_tbl_no > 3)
            return false;
        for (int k = 0; k < 64; ++k)
            mine.Quant[k] = quant->quantval[k];
        mine.Scale = ComponentScale(info, comp);
        mine.DcTable = comp.dc_tbl_no;
        mine.AcTable = comp.ac_tbl_no;
        const auto build = [](const JHUFF_TBL *table, bool ac, bool &have, THuffman &out) {
            if (!have)
                have = table && BuildHuffman(*table, ac, out);
            return have;
        };
        if (!build(info.dc_huff_tbl_ptrs[comp.dc_tbl_no], false, FHasDc[comp.dc_tbl_no], FDc[comp.dc_tbl_no])
            || !build(info.ac_huff_tbl_ptrs[comp.ac_tbl_no], true, FHasAc[comp.ac_tbl_no], FAc[comp.ac_tbl_no]))
            return false;
        mine.Width = int((width * mine.H + 8 * FMaxH - 1) / (8 * FMaxH));
        mine.Height = int((height * mine.V + 8 * FMaxV - 1) / (8 * FMaxV));
        if (FCount == 1) {
            // One component is one block per unit, whatever its factors say.
            FMcusX = int((width * mine.H + 8 * FMaxH - 1) / (8 * FMaxH));
            FMcusY = int((height * mine.V + 8 * FMaxV - 1) / (8 * FMaxV));
            mine.H = mine.V = FMaxH = FMaxV = mine.Scale = 1;
            mine.Width = FOutWidth;
            mine.Height = FOutHeight;
        }
        mine.PlaneWidth = FMcusX * mine.H * mine.Scale;
        mine.PlaneHeight = FMcusY * mine.V * mine.Scale;
        mine.Offset = size;
        size += std::size_t(mine.PlaneWidth) * std::size_t(mine.PlaneHeight);
    }
    // The scan's components in the frame's order: Y, Cb, Cr.
    for (int i = 0; i < FCount; ++i)
        if (info.cur_comp_info[i]->component_index != i)
            return false;
    FPlanes.assign(size, 0);
    return true;
}

bool TJpegDcDecoder::DecodeScan(j_decompress_ptr info)
{
    TBits home{0, 0, 0, 0, info->src->next_input_byte, info->src->bytes_in_buffer};
    TBits bits = home;
    int predictions[3] = {0, 0, 0};
    unsigned sinceRestart = 0, nextRestart = 0;
    // Zero between blocks: only what a block wrote is cleared after it.
    int16_t block[64] = {};
    uint8_t written[64];
    for (int my = 0; my < FMcusY; ++my) {
        for (int mx = 0; mx < FMcusX; ++mx) {
            if (FRestart && sinceRestart == FRestart) {
                // The rest of the byte is padding; then comes the marker.
                if (bits.Count < bits.Padding)
                    return false;
                // Whole bytes read ahead with no marker among them: damaged
                // data, and where the marker should start depends on how far
                // the fills read.
                if (!bits.Marker && bits.Count >= 8)
                    return false;
                home = bits;
                home.Word = 0;
                home.Count = home.Padding = 0;
                while (!home.Marker) {
                    unsigned byte;
                    if (!NextByte(info, home, byte) || byte != 0xFF)
                        return false;
                    do
                        if (!NextByte(info, home, byte))
                            return false;
                    while (byte == 0xFF);
                    if (byte == 0)
                        return false;
                    home.Marker = int(byte);
                }
                if (home.Marker != int(JPEG_RST0 + (nextRestart & 7)))
                    return false;
                home.Marker = 0;
                bits = home;
                nextRestart++;
                sinceRestart = 0;
                predictions[0] = predictions[1] = predictions[2] = 0;
            }
            ++sinceRestart;
            for (int c = 0; c < FCount; ++c) {
                const TComponent &comp = FComponents[c];
                const THuffman &dc = FDc[comp.DcTable];
                const THuffman &ac = FAc[comp.AcTable];
                uint8_t *plane = FPlanes.data() + comp.Offset;
                for (int v = 0; v < comp.V; ++v) {
                    const std::size_t stride = std::size_t(comp.PlaneWidth);
                    uint8_t *row = plane + std::size_t((my * comp.V + v) * comp.Scale) * stride;
                    for (int h = 0; h < comp.H; ++h) {
                        if (bits.Count < 32 && !Refill(info, bits, home))
                            return false;
                        const int magnitude = Symbol(bits, dc, dc.Code[bits.Word >> (64 - DcLookupBits)]);
                        if (magnitude < 0 || magnitude > 11)
                            return false;
                        // Wrapping as libjpeg's sum does, without overflow.
                        predictions[c] = int(unsigned(predictions[c])
                                             + unsigned(magnitude ? Extend(Take(bits, magnitude), magnitude) : 0));
                        const int coefficient = int16_t(predictions[c]);
                        const uint8_t sample = DcSample((coefficient * comp.Quant[0] + 4) >> 3);
                        if (comp.Scale == 1) {
                            row[mx * comp.H + h] = sample;
                            if (!SkipAc(info, bits, home, ac))
                                return false;
                            continue;
                        }
                        int count;
                        if (!DecodeAc(info, bits, home, ac, block, written, count))
                            return false;
                        if (std::abs(coefficient * comp.Quant[0]) > DcLargestDequantized)
                            return false;
                        for (int i = 0; i < count; ++i)
                            if (std::abs(block[written[i]] * comp.Quant[written[i]]) > DcLargestDequantized)
                                return false;
                        uint8_t *out = row + std::size_t(2 * (mx * comp.H + h));
                        if (count == 0) {
                            // The reduced IDCT of a block of its DC value
                            // alone gives that value's pixel four times.
                            out[0] = out[1] = out[stride] = out[stride + 1] = sample;
                            continue;
                        }
                        block[0] = int16_t(coefficient);
                        Idct2x2(block, comp.Quant, out, stride);
                        for (int i = 0; i < count; ++i)
                            block[written[i]] = 0;
                    }
                }
            }
        }
    }
    // Decoding must not have run into the zeros past a marker.
    if (bits.Count < bits.Padding)
        return false;
    info->src->next_input_byte = bits.Next;
    info->src->bytes_in_buffer = bits.Left;
    return true;
}

void TJpegDcDecoder::WritePicture(QImage &picture) const
{
    const bool rgb32 = picture.format() == QImage::Format_RGB32;
    const TYccTables &ycc = YccTables();
    const int width = std::min(FOutWidth, picture.width());
    // The chroma sample of each column, worked out once.
    std::vector<int> columns[3];
    for (int c = 1; c < FCount; ++c) {
        const int step = FMaxH / (FComponents[c].H * FComponents[c].Scale);
        columns[c].resize(std::size_t(width));
        for (int x = 0; x < width; ++x)
            columns[c][std::size_t(x)] = x / step;
    }
    for (int y = 0; y < FOutHeight && y < picture.height(); ++y) {
        const uint8_t *rows[3] = {};
        for (int c = 0; c < FCount; ++c) {
            const TComponent &comp = FComponents[c];
            const int sy = y / (FMaxV / (comp.V * comp.Scale));
            rows[c] = FPlanes.data() + comp.Offset + std::size_t(sy) * std::size_t(comp.PlaneWidth);
        }
        uchar *out = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            const int luma = rows[0][x];
            if (FCount == 1) {
                r = g = b = luma;
            } else {
                const int cb = rows[1][columns[1][std::size_t(x)]];
                const int cr = rows[2][columns[2][std::size_t(x)]];
                r = Clamp255(luma + ycc.CrR[size_t(cr)]);
                g = Clamp255(luma + int((ycc.CbG[size_t(cb)] + ycc.CrG[size_t(cr)]) >> 16));
                b = Clamp255(luma + ycc.CbB[size_t(cb)]);
            }
            if (rgb32) {
                reinterpret_cast<QRgb *>(out)[x] = qRgb(r, g, b);
            } else {
                out[3 * x] = uchar(r);
                out[3 * x + 1] = uchar(g);
                out[3 * x + 2] = uchar(b);
            }
        }
    }
}
