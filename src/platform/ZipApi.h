// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libzip's functions, from the library loaded when an archive is first
// opened or written rather than with the program: libzip brings OpenSSL's
// libcrypto, whose thousands of symbols the start would otherwise resolve.
// Calls read platform::Zip().open(...) for zip_open(...).

#include <QByteArray>
#include <QString>

#include <zip.h>

namespace platform {

struct ZipApi {
    decltype(&::zip_close) close = nullptr;
    decltype(&::zip_delete) delete_index = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_error_fini) error_fini = nullptr;
    decltype(&::zip_error_init) error_init = nullptr;
    decltype(&::zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&::zip_error_strerror) error_strerror = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_file_add) file_add = nullptr;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes = nullptr;
    decltype(&::zip_file_rename) file_rename = nullptr;
    decltype(&::zip_file_set_mtime) file_set_mtime = nullptr;
    decltype(&::zip_fopen_index) fopen_index = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_get_error) get_error = nullptr;
    decltype(&::zip_get_name) get_name = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_open_from_source) open_from_source = nullptr;
    decltype(&::zip_set_file_compression) set_file_compression = nullptr;
    decltype(&::zip_source_buffer) source_buffer = nullptr;
    decltype(&::zip_source_buffer_create) source_buffer_create = nullptr;
    decltype(&::zip_source_close) source_close = nullptr;
    decltype(&::zip_source_file) source_file = nullptr;
    decltype(&::zip_source_free) source_free = nullptr;
    decltype(&::zip_source_keep) source_keep = nullptr;
    decltype(&::zip_source_open) source_open = nullptr;
    decltype(&::zip_source_read) source_read = nullptr;
    decltype(&::zip_stat_index) stat_index = nullptr;
    decltype(&::zip_stat_init) stat_init = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

// Loaded by the first caller, on any thread. Without libzip.so.4 every
// function is null: whoever opens or makes an archive asks ZipMissing first.
[[nodiscard]] const ZipApi &Zip();

// Why archives cannot be read or written here ("libzip.so.4: cannot open
// shared object file ..."); empty when they can.
[[nodiscard]] QString ZipMissing();

} // namespace platform
