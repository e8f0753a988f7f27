// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/IniFile.h"

#include <QStandardPaths>

namespace platform {

// Names the INI file that serves as the registry, and deletes a key's section together with those
// below it, ignoring case.
QString RegistryFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/Lodestamp/registry.ini");
}

void DeleteRegistryKey(IniFile &registry, const QString &key)
{
    // The trailing backslash keeps siblings: deleting "A\B" takes "A\B\C" but not "A\Bc".
    const QString below = key + QLatin1Char('\\');
    registry.Batch([&](IniFile &ini) {
        for (const QString &section : ini.sections())
            if (section.compare(key, Qt::CaseInsensitive) == 0 || section.startsWith(below, Qt::CaseInsensitive))
                ini.EraseSection(section);
    });
}

} // namespace platform
