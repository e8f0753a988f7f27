// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libzip, opened on its first use (KMZ files, settings backups, language
// packs) rather than at the program's start: it and the libraries behind it
// would otherwise be loaded before the window shows.

#include "platform/LateLibrary.h"

#include <zip.h>

#define LODESTAMP_ZIP_FUNCTIONS(F)                                                                                   \
    F(zip_open) F(zip_open_from_source) F(zip_close) F(zip_discard) F(zip_get_num_entries) F(zip_get_name)            \
    F(zip_get_error) F(zip_strerror) F(zip_stat_init) F(zip_stat_index) F(zip_fopen_index) F(zip_fread) F(zip_fclose) \
    F(zip_file_add) F(zip_file_rename) F(zip_file_set_mtime) F(zip_file_get_external_attributes) F(zip_delete)        \
    F(zip_set_file_compression) F(zip_source_file) F(zip_source_buffer) F(zip_source_buffer_create)                  \
    F(zip_source_free) F(zip_source_keep) F(zip_source_open) F(zip_source_read) F(zip_source_close)                 \
    F(zip_error_init) F(zip_error_init_with_code) F(zip_error_fini) F(zip_error_strerror)

struct TZipLibrary {
    LODESTAMP_ZIP_FUNCTIONS(LODESTAMP_LATE_DECLARE)
};

// The functions, the library opened on the first call from any thread;
// throws std::runtime_error saying why when it cannot be opened.
[[nodiscard]] const TZipLibrary &LibZip();
