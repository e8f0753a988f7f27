// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <ctime>

namespace platform {
class IniFile;
}

// File-system routines shared by the program. Stateless; the searches let the
// UI process pending events when they are given a cancel flag, which the UI
// may set meanwhile. 8-bit paths are in the file-system encoding (UTF-8).
// Masks use "*" and "?" and match names without regard to letter case; "*.*"
// matches every name. Hidden entries are those whose name starts with ".".

// Adds the full paths of the files in folder that match one of the masks
// (separated by the character 0; empty means "*.*"), all matches of a folder
// in mask order before those of its subfolders. The counter is set to 0 and
// counts the folders with at least one match. Recursion skips hidden folders
// and never follows a symbolic link to a folder.
void FindFilesW(QStringList &list, const QString &folder, const QString &masks, const bool *cancel = nullptr,
                int *folderCount = nullptr, bool recursive = false);
// True when the folder (with its subfolders when recursive) holds a matching
// file; stops at the first one.
[[nodiscard]] bool FolderContainsFiles(const QString &folder, const QString &masks, bool recursive);
// The worker behind the searches; without a list it stops at the first match.
// It returns whether anything matched. An empty folder holds no files.
bool FindFilesInFolderW(QStringList *list, const QString &folder, const QStringList &masks, const bool *cancel,
                        int *folderCount, bool recursive);
// Adds the full path of each immediate subfolder, hidden ones included.
void ListSubfolders(QList<QByteArray> &list, const QByteArray &folder);

// Raised by LoadFileToString for a file that cannot be opened.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file's bytes; raises EFOpenError when it cannot be opened.
[[nodiscard]] QByteArray LoadFileToString(const QString &fileName);
// Writes the bytes (to a temporary file renamed over the target); False on
// any error.
bool SaveStringToFile(const QByteArray &data, const QByteArray &fileName);
// The path with its name in the letter case stored on disk; the input when no
// entry of the folder matches the name without regard to case.
[[nodiscard]] QString GetFileNameAsOnDisk(const QString &path);
// Moves every key of a section to a new section name (replacing a section of
// that name); nothing when the old section does not exist.
void RenameIniSection(platform::IniFile &ini, const QString &oldSection, const QString &newSection);

// File times in local time, converted with the computer's current offset from
// UTC in both directions, so a time set and read back is the same value.
bool GetFileModifiedTime(const QString &fileName, TDateTime &modified);
// A file time from stat, as local time by the rules in force at that date.
[[nodiscard]] TDateTime LocalFileTime(const timespec &time);
// Sets each time greater than 0. The creation time cannot be set on this
// system and is ignored. False when no time is given, the file cannot be
// opened for reading and writing, or the system refuses.
bool SetFileTimes(const QString &fileName, TDateTime creation, TDateTime modification,
                  TDateTime lastAccess);
bool SetFileModifiedTime(const QString &fileName, TDateTime modification);

// Shell special-folder numbers the program asks for.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
// Drive types.
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

// The folder's path (no trailing "/"); empty for a number without folder.
[[nodiscard]] QByteArray GetSpecialFolderPath(int csidl);
// A file-manager name ("file://" URL) as a path; empty for a URL without a
// local path; anything else unchanged.
[[nodiscard]] QByteArray ShellNameToPath(const QByteArray &name);
// True when the path lies on a removable medium.
[[nodiscard]] bool IsRemovableDrive(const QByteArray &path);
// Clears the list and adds the mount point of every mounted volume of the
// type, in mount order; returns their number.
int GetDrivesOfType(int driveType, QList<QByteArray> &list);
