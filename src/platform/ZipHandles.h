// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Owners of libzip's handles. An archive is discarded, never closed: a
// reader has nothing to write, and a writer commits with zip_close itself.

#include "platform/ZipApi.h"

#include <memory>
#include <zip.h>

namespace platform {

struct ZipArchiveDiscard {
    void operator()(zip_t *archive) const { Zip().discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t *file) const { Zip().fclose(file); }
};
struct ZipSourceFree {
    void operator()(zip_source_t *source) const { Zip().source_free(source); }
};

using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDiscard>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileClose>;
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

} // namespace platform
