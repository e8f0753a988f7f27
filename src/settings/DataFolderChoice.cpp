// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the data folder alone, apart from its provisioning: the
// context-menu library follows the same rule without the program's stores.
#include "settings/DataFolder.h"

#include "foundation/FileRoutines.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString WithTrailingSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

TDataFolderRoots TDataFolderRoots::System()
{
    TDataFolderRoots roots;
    roots.ProgramFolder =
        QCoreApplication::instance() ? WithTrailingSlash(QCoreApplication::applicationDirPath()) : QString();
    roots.DocumentsFolder = WithTrailingSlash(QFile::decodeName(GetSpecialFolderPath(CSIDL_PERSONAL)));
    roots.AppDataFolder = WithTrailingSlash(QFile::decodeName(GetSpecialFolderPath(CSIDL_APPDATA)));
    return roots;
}

TDataFolderChoice ChooseDataFolder(const TDataFolderRoots &roots)
{
    const QString program = WithTrailingSlash(roots.ProgramFolder);
    if (QFileInfo(program + QLatin1String("config.ini")).isFile())
        return {program, true};
    const QString documents = WithTrailingSlash(roots.DocumentsFolder) + QLatin1String("Lodestamp/");
    if (!roots.DocumentsFolder.isEmpty() && QFileInfo(documents).isDir())
        return {documents, false};
    return {WithTrailingSlash(roots.AppDataFolder) + QLatin1String("Lodestamp/"), false};
}
