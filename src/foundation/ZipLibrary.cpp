// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ZipLibrary.h"

#include "platform/LateLibrary.h"

#include <stdexcept>

// Returns the table of libzip functions from a late-loading holder, turning its null result into
// an exception with the holder's error text.
const TZipLibrary &LibZip()
{
    LODESTAMP_LATE_FUNCTIONS(zip, TZipLibrary, "libzip.so.4", LODESTAMP_ZIP_FUNCTIONS);
    if (const TZipLibrary *functions = zip.Get())
        return *functions;
    throw std::runtime_error(zip.Error().toStdString());
}
