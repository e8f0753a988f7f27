// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the data folder alone, apart from its provisioning: the
// context-menu library follows the same rule without the program's stores.
#include "settings/DataFolder.h"

#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

TDataFolderRoots TDataFolderRoots::System()
{
    TDataFolderRoots roots;
    // The program's data: beside it in a build, in share/lodestamp when installed.
    roots.ProgramFolder = QCoreApplication::instance()
                              ? platform::programDataFolder(QCoreApplication::applicationDirPath())
                              : QString();
    roots.DocumentsFolder = AddTrailingSlashW(QFile::decodeName(GetSpecialFolderPath(CSIDL_PERSONAL)));
    roots.AppDataFolder = AddTrailingSlashW(QFile::decodeName(GetSpecialFolderPath(CSIDL_APPDATA)));
    return roots;
}

TDataFolderChoice ChooseDataFolder(const TDataFolderRoots &roots)
{
    const QString program = AddTrailingSlashW(roots.ProgramFolder);
    if (QFileInfo(program + QLatin1String("config.ini")).isFile())
        return {program, true};
    const QString documents = AddTrailingSlashW(roots.DocumentsFolder) + QLatin1String("Lodestamp/");
    if (!roots.DocumentsFolder.isEmpty() && QFileInfo(documents).isDir())
        return {documents, false};
    return {AddTrailingSlashW(roots.AppDataFolder) + QLatin1String("Lodestamp/"), false};
}
