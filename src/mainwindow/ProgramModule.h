// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's loadable modules (the browser views, printing): libraries
// beside the program, or in its installed module folder, loaded on first use.

#include <QString>

// Where the program's module of that file name lies.
[[nodiscard]] QString ProgramModulePath(const QString &fileName);
// The entry point of the library at path, which stays loaded with its own
// symbols bound at once and kept to itself. Null when the library cannot be
// loaded (the loader's reason in loadError) or has no such entry (loadError
// left empty).
[[nodiscard]] void *LoadModuleEntry(const QString &path, const char *entryName, QString &loadError);
