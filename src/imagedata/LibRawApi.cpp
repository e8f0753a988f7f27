// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/LibRawApi.h"

#include "platform/OnDemandLibrary.h"

// Fills one process-wide table of LibRaw's C functions on first use and hands out processors made
// through it, with the table's Error deciding whether its pointers may be called.
const TLibRawApi &LibRaw()
{
    // Initialised once even when threads race here; a failed load is kept too, so later calls
    // don't retry.
    static const TLibRawApi loaded = platform::OnDemandLibrary::LoadTable<TLibRawApi>(
        "libraw_r.so.20", [](auto &library, TLibRawApi &api) {
            // Stops at the first name that fails, leaving later pointers null.
            return library.Resolve("libraw_init", api.Init) && library.Resolve("libraw_close", api.Close)
                   && library.Resolve("libraw_open_file", api.OpenFile)
                   && library.Resolve("libraw_open_buffer", api.OpenBuffer)
                   && library.Resolve("libraw_unpack", api.Unpack)
                   && library.Resolve("libraw_unpack_thumb", api.UnpackThumb)
                   && library.Resolve("libraw_dcraw_process", api.DcrawProcess)
                   && library.Resolve("libraw_dcraw_make_mem_image", api.MakeMemImage)
                   && library.Resolve("libraw_dcraw_make_mem_thumb", api.MakeMemThumb)
                   && library.Resolve("libraw_dcraw_clear_mem", api.ClearMem)
                   && library.Resolve("libraw_strerror", api.StrError);
        });
    return loaded;
}

TLibRawHandle NewLibRaw()
{
    const TLibRawApi &api = LibRaw();
    // A null handle never runs its deleter, so Close isn't called without the library.
    return TLibRawHandle(api.Error.isEmpty() ? api.Init(0) : nullptr);
}
