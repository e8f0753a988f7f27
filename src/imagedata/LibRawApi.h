// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// LibRaw's C functions, from the library loaded when the first RAW file is
// read rather than with the program.

#include <QByteArray>

#include <libraw/libraw.h>

#include <memory>

struct TLibRawApi {
    decltype(&libraw_init) Init = nullptr;
    decltype(&libraw_close) Close = nullptr;
    decltype(&libraw_open_file) OpenFile = nullptr;
    decltype(&libraw_open_buffer) OpenBuffer = nullptr;
    decltype(&libraw_unpack) Unpack = nullptr;
    decltype(&libraw_unpack_thumb) UnpackThumb = nullptr;
    decltype(&libraw_dcraw_process) DcrawProcess = nullptr;
    decltype(&libraw_dcraw_make_mem_image) MakeMemImage = nullptr;
    decltype(&libraw_dcraw_make_mem_thumb) MakeMemThumb = nullptr;
    decltype(&libraw_dcraw_clear_mem) ClearMem = nullptr;
    decltype(&libraw_strerror) StrError = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

// Loaded by the first caller, on any thread.
[[nodiscard]] const TLibRawApi &LibRaw();

// A LibRaw processor, closed with its owner; null when the library is not
// there or has no memory for it.
struct TLibRawClose {
    void operator()(libraw_data_t *raw) const { LibRaw().Close(raw); }
};
using TLibRawHandle = std::unique_ptr<libraw_data_t, TLibRawClose>;
[[nodiscard]] TLibRawHandle NewLibRaw();

// A picture LibRaw made, freed with its owner.
struct TLibRawClearMem {
    void operator()(libraw_processed_image_t *image) const { LibRaw().ClearMem(image); }
};
using TLibRawImage = std::unique_ptr<libraw_processed_image_t, TLibRawClearMem>;
