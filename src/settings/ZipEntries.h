// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The check of a zip entry before it is unpacked (settings backups, language
// packs).

#include <QString>

#include <zip.h>

// Why the entry may not be unpacked anywhere (an absolute name, a ".." part,
// a symbolic link), or empty.
[[nodiscard]] QString UnsafeZipEntry(zip_t *archive, zip_uint64_t index, const QString &name);
