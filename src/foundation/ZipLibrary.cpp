// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ZipLibrary.h"

#include "platform/LateLibrary.h"

#include <mutex>
#include <stdexcept>

const TZipLibrary &LibZip()
{
    static platform::TLateLibrary library("libzip.so.4");
    static TZipLibrary functions;
    static bool complete = true;
    static std::once_flag once;
    std::call_once(once, [] {
#define LODESTAMP_RESOLVE(name) complete = library.Resolve(functions.name, #name) && complete;
        LODESTAMP_ZIP_FUNCTIONS(LODESTAMP_RESOLVE)
#undef LODESTAMP_RESOLVE
    });
    if (!complete)
        throw std::runtime_error(library.Error().isEmpty() ? "libzip.so.4 lacks a function the program needs."
                                                           : library.Error().toStdString());
    return functions;
}
