// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program's own files are. A build keeps everything beside the
// program (build/bin); an installation follows the GNU layout, with the
// program in PREFIX/bin, its data (map page, tz files, help, camera table,
// ExifTool configuration) in PREFIX/share/lodestamp and its loadable modules
// in PREFIX/lib/lodestamp. Header-only: the context-menu launcher uses it
// without the platform library. Folders come back with a trailing "/".

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace platform {

// The marks of the two layouts: the map page beside the program, and the
// browser views module beside it.
inline constexpr char InstalledDataFolder[] = "../share/lodestamp/";
inline constexpr char InstalledModuleFolder[] = "../lib/lodestamp/";
inline constexpr char InstalledProgramFolderOfModule[] = "../../bin/";

namespace detail {
inline QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
// folder when fileName lies there, else folder + relative when it lies there,
// else folder.
inline QString folderHolding(const QString &folder, const QString &fileName, const char *relative)
{
    const QString own = withSlash(folder);
    if (own.isEmpty() || QFileInfo::exists(own + fileName))
        return own;
    const QString other = withSlash(QDir::cleanPath(own + QLatin1String(relative)));
    return QFileInfo::exists(other + fileName) ? other : own;
}
} // namespace detail

// The folder of the program's data for a program in programFolder: the
// program's own folder when the map page lies there (a build), else
// ../share/lodestamp when the map page lies there (an installation), else the
// program's own folder.
[[nodiscard]] inline QString programDataFolder(const QString &programFolder)
{
    return detail::folderHolding(programFolder, QStringLiteral("map/lodestamp_map.html"), InstalledDataFolder);
}

// The folder of a loadable module (fileName) of a program in programFolder:
// beside the program when it lies there, else ../lib/lodestamp.
[[nodiscard]] inline QString programModuleFolder(const QString &programFolder, const QString &fileName)
{
    return detail::folderHolding(programFolder, fileName, InstalledModuleFolder);
}

// The folder of the program (programName) for a module in moduleFolder:
// beside the module when it lies there, else ../../bin.
[[nodiscard]] inline QString programFolderOfModule(const QString &moduleFolder, const QString &programName)
{
    return detail::folderHolding(moduleFolder, programName, InstalledProgramFolderOfModule);
}

} // namespace platform
