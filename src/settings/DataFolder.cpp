// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DataFolder.h"

#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "imagedata/ImageDataSave.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Prepares the folder the program keeps its data in and works out which ExifTool and which
// configuration folder to use. FindDataFolder drives the start: a portable folder is used as it
// is, while another one gets the language packs, ExifTool and its configuration file from the
// program folder. The copies go through copyOverwriting, and the checks before them keep an
// unchanged start from copying again. The ExifTool size recorded in "config.ini" is read before
// that copy is decided, and the new size travels back to the caller in the result.
bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// Copies over an existing target through a temporary file renamed over it,
// so a copy that fails half way leaves the old target whole; the target gets
// the source's permissions (ExifTool must stay executable).
bool copyOverwriting(const QString &source, const QString &target)
{
    // The source is opened first, so a missing one ends the copy before a temporary file is made.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false; // QSaveFile discards the temporary file
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    // Permissions are set on the temporary file before the rename, so the target never appears
    // without them.
    if (!out.setPermissions(in.permissions()))
        return false;
    return out.commit();
}

// The second line of a language's "info.txt": its version.
QByteArray versionLine(const QString &infoFile)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first line is read only to step past it. A missing file or a file of one line gives an
    // empty version.
    file.readLine();
    return file.readLine().trimmed();
}

// Checks from the cheapest sign of an incomplete copy to the version comparison, which needs both
// "info.txt" files opened. Both paths must end in "/", as names are simply appended.
bool languageNeedsCopy(const QString &source, const QString &target)
{
    if (!QFileInfo(target + QLatin1String("LC_MESSAGES")).isDir()) {
        QDir().mkpath(target + QLatin1String("LC_MESSAGES"));
        return true;
    }
    if (!isFile(target + QLatin1String("LC_MESSAGES/default.mo")))
        return true;
    // Zone names are demanded only when the source has them; otherwise a language without them
    // would be copied at every start.
    if (isFile(source + QLatin1String("LC_MESSAGES/tzdata.mo")) && !isFile(target + QLatin1String("LC_MESSAGES/tzdata.mo")))
        return true;
    if (!isFile(target + QLatin1String("info.txt")) || !isFile(target + QLatin1String("flag.bmp")))
        return true;
    return CompareVersionText(versionLine(source + QLatin1String("info.txt")),
                              versionLine(target + QLatin1String("info.txt"))) == 1;
}

} // namespace

void ProvisionLocaleFolders(const QString &programFolder, const QString &dataFolder)
{
    const QDir sources(AddTrailingSlashW(programFolder) + QLatin1String("locale"));
    const QString targets = AddTrailingSlashW(dataFolder) + QLatin1String("locale/");
    QDir().mkpath(targets);
    // A program folder without "locale" gives an empty list, so nothing is copied.
    for (const QString &language : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString source = sources.filePath(language) + QLatin1Char('/');
        if (!isFile(source + QLatin1String("info.txt")))
            continue;
        const QString target = targets + language + QLatin1Char('/');
        if (!languageNeedsCopy(source, target))
            continue;
        QDir().mkpath(target + QLatin1String("LC_MESSAGES"));
        // Giving up here leaves the target's "info.txt" missing or at its old version, which is
        // what makes languageNeedsCopy ask for the language again.
        if (!copyOverwriting(source + QLatin1String("LC_MESSAGES/default.mo"), target + QLatin1String("LC_MESSAGES/default.mo")))
            continue;
        // A language may come without zone names.
        (void)copyOverwriting(source + QLatin1String("LC_MESSAGES/tzdata.mo"), target + QLatin1String("LC_MESSAGES/tzdata.mo"));
        if (!copyOverwriting(source + QLatin1String("flag.bmp"), target + QLatin1String("flag.bmp")))
            continue;
        (void)copyOverwriting(source + QLatin1String("info.txt"), target + QLatin1String("info.txt"));
    }
}

qint64 ProvisionExifTool(const QString &programFolder, const QString &dataFolder, qint64 ignoreUpdateVersionSize)
{
    const QString source = AddTrailingSlashW(programFolder) + QLatin1String("tools/exiftool");
    const QString target = AddTrailingSlashW(dataFolder) + QLatin1String("tools/exiftool");
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return -1;
    // With 900 recorded and a program file of 900 bytes, the copy in the data folder stays,
    // whatever its own size. When the program ships 950 bytes, the file is copied and 950 is
    // returned; the caller has to record it, or the next start copies again. A missing target is
    // copied even when the sizes agree.
    if (isFile(target) && sourceInfo.size() == ignoreUpdateVersionSize)
        return -1;
    QDir().mkpath(AddTrailingSlashW(dataFolder) + QLatin1String("tools"));
    if (!copyOverwriting(source, target))
        return -1;
    return QFileInfo(target).size();
}

void ProvisionExifToolConfig(const QString &programFolder, const QString &dataFolder)
{
    const QFileInfo source(AddTrailingSlashW(programFolder) + QLatin1String("tools/.ExifTool_config"));
    if (!source.isFile())
        return;
    const QFileInfo target(AddTrailingSlashW(dataFolder) + QLatin1String("tools/.ExifTool_config"));
    // A copy is written now and so is dated later than its source, which stops further copying
    // until the program brings a newer file. A configuration file edited in the data folder counts
    // as newer in the same way.
    if (target.isFile() && target.lastModified() >= source.lastModified())
        return;
    QDir().mkpath(target.absolutePath());
    (void)copyOverwriting(source.filePath(), target.filePath());
}

TDataFolder FindDataFolder(const TDataFolderRoots &roots)
{
    const TDataFolderChoice choice = ChooseDataFolder(roots);
    TDataFolder result{AddTrailingSlashW(roots.ProgramFolder), choice.Folder, choice.Portable, -1};
    if (choice.Portable) {
        SetExifToolConfigFolder(GetExifToolConfigFolderFor(result.Folder, result.ProgramFolder));
        return result;
    }
    // The data folder's "tools/" is made here: without it neither ExifTool
    // copy could land, and the size bookkeeping would never settle.
    QDir().mkpath(result.Folder + QLatin1String("tools"));
    ProvisionLocaleFolders(result.ProgramFolder, result.Folder);
    // Zero stands for no record: without "config.ini" or the entry, any program file that is not
    // empty differs from it and is copied.
    qint64 recorded = 0;
    if (isFile(result.ConfigFileName())) {
        const platform::IniFile ini(result.ConfigFileName());
        recorded = ini.ReadInteger(QStringLiteral("ExifTool"), QStringLiteral("IgnoreUpdateVersionSize"), 0);
    }
    result.CopiedExifToolSize = ProvisionExifTool(result.ProgramFolder, result.Folder, recorded);
    ProvisionExifToolConfig(result.ProgramFolder, result.Folder);
    // Asked for only after the configuration file was provisioned, so a file copied a moment ago
    // is already found.
    SetExifToolConfigFolder(GetExifToolConfigFolderFor(result.Folder, result.ProgramFolder));
    return result;
}

QString GetExifToolPath(const QString &dataFolder, const QString &programFolder, const QString &configured)
{
    // A configured path wins without a check that it exists, so a wrong setting is not silently
    // replaced by another ExifTool.
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    // The data folder comes first because it holds the copy the user may have updated.
    for (const QString &folder : {dataFolder, programFolder}) {
        const QString path = AddTrailingSlashW(folder) + QLatin1String("tools/exiftool");
        if (!folder.isEmpty() && isFile(path))
            return path;
    }
    return FindProgramOnPath(QStringLiteral("exiftool"));
}

QString FindProgramOnPath(const QString &name)
{
    // findExecutable gives an empty text when the PATH has no such program. Falling back to the
    // name keeps the result usable in a message or as a command.
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

QString ExifToolNotFoundText(const QString &path, const QString &configFileName)
{
    // Both texts are filled in by one arg() call, so a "%2" inside the path is not taken for a
    // place marker.
    return QStringLiteral("ExifTool was not found (looked for \"%1\"), so nothing can be written into the files.\r\n\r\n"
                          "Install it (on Debian and Ubuntu: the package libimage-exiftool-perl), or name the "
                          "program as \"Path=\" in the section [ExifTool] of \"%2\".")
        .arg(path, configFileName);
}

// The result has no trailing slash, unlike the folders of TDataFolder: "tools" is appended bare
// and cleanPath strips the slash from the program folder.
QString GetExifToolConfigFolderFor(const QString &dataFolder, const QString &programFolder)
{
    for (const QString &folder : {dataFolder, programFolder}) {
        const QString tools = AddTrailingSlashW(folder) + QLatin1String("tools");
        if (!folder.isEmpty() && isFile(tools + QLatin1String("/.ExifTool_config")))
            return tools;
    }
    return programFolder.isEmpty() ? QString() : QDir::cleanPath(programFolder);
}
