// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The picture of a baseline JPEG at 1/8 scale, mostly from the DC
// coefficients. At that scale libjpeg's picture is one pixel per block, the
// block's DC value, so the AC coefficients are skipped rather than decoded:
// one table look-up takes every code and magnitude its 13 bits hold whole,
// and the bits live in registers between the rare refills a byte at a time.
// Only chroma at half the luma's resolution both ways (4:2:0) is decoded in
// full, as libjpeg turns each of its blocks into 2 x 2 pixels through a
// reduced IDCT. The result is the picture libjpeg gives at scale 1/8 (same
// rounding, range limits, chroma replication and colour tables). Files it
// does not handle (progressive, arithmetic coding, more than one scan, CMYK,
// other than 8 bits, damaged data) are left to libjpeg: every step says so by
// returning false.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <vector>

class TJpegDcDecoder {
public:
    // True when the header libjpeg has read (up to the first scan) is one
    // this decoder handles into the colour space given.
    [[nodiscard]] static bool Handles(const jpeg_decompress_struct &info, J_COLOR_SPACE output);
    // Builds the tables and the planes; false when a table is missing or bad.
    bool Prepare(const jpeg_decompress_struct &info);
    // Reads the scan through the source manager of info, whose
    // fill_input_buffer may long-jump: nothing here has a destructor to skip.
    // False on anything out of the ordinary (data ending early, a marker out
    // of place, a code no table holds).
    bool DecodeScan(j_decompress_ptr info);
    // Writes the picture (ceil(width / 8) x ceil(height / 8)) into a picture
    // of that size: Format_RGB888 or Format_RGB32.
    void WritePicture(QImage &picture) const;

    struct THuffman {
        // The look-up of the AC skipping, by the next SkipBits bits: the
        // symbols that fit whole (see the .cpp).
        static constexpr int SkipBits = 13;
        uint16_t Skip[1 << SkipBits];
        // By the next 12 bits: the low byte the code's length (0: longer,
        // see MaxCode), the high byte its symbol.
        uint16_t Code[1 << 12];
        int32_t MaxCode[18];
        int32_t ValOffset[18];
        uint8_t Values[256];
    };

private:
    struct TComponent {
        int H = 1, V = 1;
        int Scale = 1;  // pixels a block gives each way: 1, or 2 for 4:2:0 chroma
        int Quant[64] = {}; // in natural order
        int DcTable = 0, AcTable = 0;
        int PlaneWidth = 0, PlaneHeight = 0; // blocks times Scale
        int Width = 0, Height = 0;           // samples at 1/8 scale
        std::size_t Offset = 0;              // into FPlanes
    };
    TComponent FComponents[3];
    int FCount = 0;
    int FMaxH = 1, FMaxV = 1;
    int FMcusX = 0, FMcusY = 0;
    int FOutWidth = 0, FOutHeight = 0;
    unsigned FRestart = 0;
    THuffman FDc[4], FAc[4];
    bool FHasDc[4] = {}, FHasAc[4] = {};
    std::vector<uint8_t> FPlanes;
};
