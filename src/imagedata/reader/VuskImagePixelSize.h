// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/reader/ByteCursor.h"

#include <QString>
#include <cstdint>

// The pixel size of the full-resolution image of a RAW or TIFF file. In the
// TIFF-based RAW formats IFD0 is often a reduced preview, so the size is that
// of the largest IFD or sub-IFD that is not marked reduced (NewSubfileType
// bit 0); RAF, MRW, RW2 and CRW carry size fields of their own. Where the
// structure lists the image without saying its size, LibRaw is asked for its
// parameters (the file is never decoded).
struct TVuskPixelSize {
    int64_t Width = -1;
    int64_t Height = -1;
    [[nodiscard]] bool IsValid() const { return Width > 0 && Height > 0; }
};

enum class TVuskPixelSizeKind {
    NoRawContainer, // JPEG or any other format: the caller's own size readers apply
    Found,          // the size came from the container's structure or from LibRaw
    Unknown,        // a RAW container whose size neither the structure nor LibRaw gives
};

struct TVuskPixelSizeResult {
    TVuskPixelSizeKind Kind = TVuskPixelSizeKind::NoRawContainer;
    TVuskPixelSize Size;
};

// Reads only through the cursor; damaged structures give Unknown, never an
// exception. fileName only names the file in the log.
[[nodiscard]] TVuskPixelSizeResult VuskFullImagePixelSize(const TByteCursor &data, const QString &fileName);
// LibRaw's size of the image; invalid (and logged) when LibRaw refuses the file.
[[nodiscard]] TVuskPixelSize VuskLibRawPixelSize(const TByteCursor &data, const QString &fileName);
