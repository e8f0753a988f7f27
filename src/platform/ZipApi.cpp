// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ZipApi.h"

#include "platform/OnDemandLibrary.h"

#include <QString>

namespace platform {

// Fills one table of libzip function pointers for the whole process and reports why that failed,
// if it did. The first call of either function loads the library, and later calls share the same
// table, so a caller can ask ZipMissing first and then use Zip() without loading anything twice.
const ZipApi &Zip()
{
    // The language initialises a local static once, and threads arriving meanwhile wait for it.
    // The outcome is kept either way: a failed load is not tried again while the program runs.
    static const ZipApi loaded = OnDemandLibrary::LoadTable<ZipApi>(
        "libzip.so.4", [](auto &library, ZipApi &api) {
            // The chain stops at the first name that does not resolve and yields false, so one
            // absent function fails the table as a whole. A member added to ZipApi needs its line
            // here too, otherwise it keeps its null default.
            return library.Resolve("zip_close", api.close)
                   && library.Resolve("zip_delete", api.delete_index)
                   && library.Resolve("zip_discard", api.discard)
                   && library.Resolve("zip_error_fini", api.error_fini)
                   && library.Resolve("zip_error_init", api.error_init)
                   && library.Resolve("zip_error_init_with_code", api.error_init_with_code)
                   && library.Resolve("zip_error_strerror", api.error_strerror)
                   && library.Resolve("zip_fclose", api.fclose)
                   && library.Resolve("zip_file_add", api.file_add)
                   && library.Resolve("zip_file_get_external_attributes", api.file_get_external_attributes)
                   && library.Resolve("zip_file_rename", api.file_rename)
                   && library.Resolve("zip_file_set_mtime", api.file_set_mtime)
                   && library.Resolve("zip_fopen_index", api.fopen_index)
                   && library.Resolve("zip_fread", api.fread)
                   && library.Resolve("zip_get_error", api.get_error)
                   && library.Resolve("zip_get_name", api.get_name)
                   && library.Resolve("zip_get_num_entries", api.get_num_entries)
                   && library.Resolve("zip_open", api.open)
                   && library.Resolve("zip_open_from_source", api.open_from_source)
                   && library.Resolve("zip_set_file_compression", api.set_file_compression)
                   && library.Resolve("zip_source_buffer", api.source_buffer)
                   && library.Resolve("zip_source_buffer_create", api.source_buffer_create)
                   && library.Resolve("zip_source_close", api.source_close)
                   && library.Resolve("zip_source_file", api.source_file)
                   && library.Resolve("zip_source_free", api.source_free)
                   && library.Resolve("zip_source_keep", api.source_keep)
                   && library.Resolve("zip_source_open", api.source_open)
                   && library.Resolve("zip_source_read", api.source_read)
                   && library.Resolve("zip_stat_index", api.stat_index)
                   && library.Resolve("zip_stat_init", api.stat_init)
                   && library.Resolve("zip_strerror", api.strerror);
        });
    return loaded;
}

QString ZipMissing()
{
    // Asking for the message loads the library if nobody has yet. The bytes are read in the
    // locale's encoding.
    return QString::fromLocal8Bit(Zip().Error);
}

} // namespace platform
