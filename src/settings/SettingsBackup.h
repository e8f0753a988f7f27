// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings backup: one zip with the settings file, the location
// favourites, the docking layouts, the named searches and the data templates,
// and its unpacking into a private temporary folder for the restore dialog.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

// Raised with a message for the user when a backup cannot be written or
// unpacked.
class ESettingsBackupError : public std::runtime_error
{
public:
    explicit ESettingsBackupError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString Message() const { return QString::fromStdString(what()); }
};

// The members of a backup, relative to the folder of the settings file; the
// data templates are the ".xmp" files directly inside "templates".
inline constexpr const char *SettingsBackupMembers[] = {"config.ini", "favorites.xml", "layouts.dat", "search.xml"};
inline constexpr char SettingsBackupTemplates[] = "templates";

// Unpacked members larger than this, or more than the total, are refused:
// settings files are small, and a hostile archive must not fill the disk.
inline constexpr qint64 MaxBackupMemberSize = 64 * 1024 * 1024;
struct TBackupLimits
{
    qint64 MemberSize = MaxBackupMemberSize;
    qint64 TotalSize = 4 * MaxBackupMemberSize;
};

// Writes the backup of the settings whose file is configFileName (saved by
// the caller beforehand): that file as "config.ini", whatever its own name,
// and the other members from its folder where they exist. The archive is
// written under a temporary name beside zipFileName and renamed over it when
// complete, so a failure leaves an older backup of that name untouched; an
// existing archive is replaced, never added to, so it cannot keep members the
// settings no longer have. It holds the stored passwords: a new archive is
// readable by its owner alone, an existing one keeps its permissions. Raises
// ESettingsBackupError.
void BackupToFile(const QString &configFileName, const QString &zipFileName);

// A backup unpacked into a private folder, removed with its contents when the
// object goes. The removal never follows a symbolic link out of the folder.
class TExtractedBackup
{
public:
    explicit TExtractedBackup(const QString &parentFolder);
    // The folder with a trailing "/".
    [[nodiscard]] QString Folder() const { return FDir.path() + QLatin1Char('/'); }
    // The member names unpacked ("config.ini", "templates/x.xmp", ...).
    [[nodiscard]] const QStringList &Members() const { return FMembers; }
    [[nodiscard]] bool Has(const QString &member) const { return FMembers.contains(member); }

private:
    friend std::unique_ptr<TExtractedBackup> ExtractBackup(const QString &, const QString &, const TBackupLimits &);
    QTemporaryDir FDir;
    QStringList FMembers;
};

// Unpacks the members of the backup (other entries are ignored) into a new
// private folder below tempRoot (GetTempFolder() when empty). An entry with
// an absolute name, a ".." part or a symbolic link fails the whole restore
// before anything is written, as does going beyond the limits; nothing is
// ever written outside the new folder. Raises ESettingsBackupError, leaving
// no folder behind.
[[nodiscard]] std::unique_ptr<TExtractedBackup> ExtractBackup(const QString &zipFileName,
                                                              const QString &tempRoot = QString(),
                                                              const TBackupLimits &limits = {});
