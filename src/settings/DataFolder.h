// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user data folder of the settings object: which folder it is, and
// its provisioning from the program folder at every start (language packs,
// the bundled ExifTool and ExifTool's configuration file). Paths carry a
// trailing "/". UI thread only.

#include <QString>

// The folders the choice starts from; System() gives the real ones, tests a
// temporary tree.
struct TDataFolderRoots
{
    QString ProgramFolder;   // the program's own folder
    QString DocumentsFolder; // the user's documents
    QString AppDataFolder;   // the user's application data (~/.local/share)

    [[nodiscard]] static TDataFolderRoots System();
};

// The program folder when it holds "config.ini" (portable: nothing is created
// or copied), else "Lodestamp/" in the documents folder when that exists, else
// "Lodestamp/" in the application-data folder.
struct TDataFolderChoice
{
    QString Folder;
    bool Portable = false;
};
[[nodiscard]] TDataFolderChoice ChooseDataFolder(const TDataFolderRoots &roots);

// Copies each language of the program's "locale/" that has an "info.txt" into
// the data folder's "locale/" when the copy there is incomplete or older (by
// the second line of "info.txt"). "info.txt" is copied last, so a copy that
// stopped half way is repeated at the next start. Failures are silent.
void ProvisionLocaleFolders(const QString &programFolder, const QString &dataFolder);

// Copies the program's "tools/exiftool" into the data folder unless a copy is
// there and the program's file has the size recorded at the last copy
// (ignoreUpdateVersionSize, "config.ini" [ExifTool]), so an ExifTool the user
// updated in the data folder survives until the program ships another size.
// Returns the size of a new copy, or -1 when nothing was copied.
[[nodiscard]] qint64 ProvisionExifTool(const QString &programFolder, const QString &dataFolder,
                                       qint64 ignoreUpdateVersionSize);

// Copies the program's "tools/.ExifTool_config" into the data folder when the
// copy there is missing or older.
void ProvisionExifToolConfig(const QString &programFolder, const QString &dataFolder);

// The found and provisioned data folder.
struct TDataFolder
{
    QString ProgramFolder;
    QString Folder;
    bool Portable = false;
    // The size of the ExifTool copied at this start, to be saved as
    // [ExifTool] "IgnoreUpdateVersionSize"; -1 when none was copied.
    qint64 CopiedExifToolSize = -1;

    [[nodiscard]] QString LocaleFolder() const { return Folder + QLatin1String("locale/"); }
    [[nodiscard]] QString ConfigFileName() const { return Folder + QLatin1String("config.ini"); }
};

// Chooses the data folder; one that is not the program folder is created with
// its parents and its "tools/" folder, and provisioned. The recorded ExifTool
// size is read from its "config.ini" directly, as the settings are not loaded
// yet. ExifTool's configuration folder (SetExifToolConfigFolder) is pointed
// at the chosen configuration file.
[[nodiscard]] TDataFolder FindDataFolder(const TDataFolderRoots &roots);

// The configured program when one is set; else the data folder's
// "tools/exiftool" when it exists, else the program folder's, else
// "exiftool" on the PATH (the bare name when there is none).
[[nodiscard]] QString GetExifToolPath(const QString &dataFolder, const QString &programFolder,
                                      const QString &configured = {});
// The full path of a program on the PATH, or the bare name when none is found.
[[nodiscard]] QString FindProgramOnPath(const QString &name);
// The message for an ExifTool that is not there: what to install, and where
// to name another one.
[[nodiscard]] QString ExifToolNotFoundText(const QString &path, const QString &configFileName);
// The folder whose ".ExifTool_config" ExifTool is to read (EXIFTOOL_HOME):
// the data folder's "tools/" when the file is there, else the program
// folder's "tools/", else the program folder.
[[nodiscard]] QString GetExifToolConfigFolderFor(const QString &dataFolder, const QString &programFolder);
