// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ZipEntries.h"

#include "foundation/ArchiveEntries.h"
#include "platform/ZipApi.h"
#include <zip.h>

#include <sys/stat.h>

// Judges an entry by its name first, then by the file type in its stored attributes.
QString UnsafeZipEntry(zip_t *archive, zip_uint64_t index, const QString &name)
{
    if (QString why = ArchiveEntryNameProblem(name); !why.isEmpty())
        return why;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Unix entries keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, a link.
    if (platform::Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
        return ArchiveEntryLinkProblem();
    return {};
}
