// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The current user's registry of the older program layout, as a stand-in:
// an INI file ("registry.ini" in the user's configuration folder) whose
// sections are key paths ("Software\Lodestamp\Files") and whose keys are the
// values of that key. A key's default (unnamed) value is the value "@", as
// in exported registry files.

#include <QString>

namespace platform {

class IniFile;

inline constexpr char RegistryDefaultValue[] = "@";

// "~/.config/Lodestamp/registry.ini".
[[nodiscard]] QString RegistryFileName();

// Removes the key and every subkey below it.
void DeleteRegistryKey(IniFile &registry, const QString &key);

} // namespace platform
