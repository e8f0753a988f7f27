// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/IniFile.h"

#include <QStandardPaths>

namespace platform {

namespace {
QString &registryFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString RegistryFileName()
{
    QString folder = registryFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/Lodestamp");
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String("registry.ini");
}

void SetRegistryFolder(const QString &folder)
{
    registryFolder() = folder;
}

void DeleteRegistryKey(IniFile &registry, const QString &key)
{
    const QString below = key + QLatin1Char('\\');
    registry.Batch([&](IniFile &ini) {
        for (const QString &section : ini.sections())
            if (section.compare(key, Qt::CaseInsensitive) == 0 || section.startsWith(below, Qt::CaseInsensitive))
                ini.EraseSection(section);
    });
}

} // namespace platform
