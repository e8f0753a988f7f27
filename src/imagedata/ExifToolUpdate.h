// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installing a release of ExifTool into the data folder's "tools" folder. On
// Linux the release is ExifTool's Perl distribution ("Image-ExifTool-N.tar.gz":
// the "exiftool" script and its "lib" folder), run by Debian's perl. Nothing
// downloaded runs before it has passed every check:
// - the archive and the checksum list come over HTTPS only;
// - the archive's SHA-256 equals the one the release site publishes, else
//   nothing is unpacked;
// - every entry is a plain file or folder inside the archive's own tree,
//   else nothing is unpacked;
// - it is unpacked into a private folder, then moved into "tools", the
//   previous program kept as "tools/exiftool.bak";
// - only then does the new program run, once, with "-ver". A failure at any
//   step leaves "tools" and the runner's path as they were.

#include "foundation/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

class TExifTool;
struct TExifToolVersionItem;

// Why a release was not installed, in a message for the user.
class EExifToolUpdateError : public std::runtime_error
{
public:
    explicit EExifToolUpdateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString Message() const { return QString::fromStdString(what()); }
};

// The interpreter the installed script names in its first line.
inline constexpr char ExifToolPerl[] = "/usr/bin/perl";

// The SHA-256 (lower-case hexadecimal) that a checksum list in OpenSSL's
// form gives for the file ("SHA256(name)= hex" or "SHA2-256(name)= hex"),
// empty when it gives none.
[[nodiscard]] QByteArray FindPublishedSha256(const QByteArray &list, const QString &fileName);

// The file name at the end of a download address, empty when there is none.
[[nodiscard]] QString DownloadFileName(const QByteArray &url);

// True for an https address with a host.
[[nodiscard]] bool IsHttpsAddress(const QByteArray &url);

struct TArchiveLimits
{
    qint64 TotalSize = 512LL * 1024 * 1024; // unpacked bytes
    qint64 Entries = 50000;
};

// Unpacks a gzip-compressed tar archive into the folder (existing and
// empty). Every entry is checked before anything is written: an absolute
// name, a ".." part, a link or a special file refuses the whole archive, as
// does going beyond the limits. Raises EExifToolUpdateError.
void UnpackTarGz(const QString &archiveFile, const QString &folder, const TArchiveLimits &limits = {});

class TExifToolInstaller
{
public:
    // The tools folder need not exist; it is made when a release is unpacked.
    TExifToolInstaller(TExifTool &runner, const QString &toolsFolder);

    // Called while the archive arrives (on the calling thread).
    std::function<void(const THttpProgress &progress, bool &abort)> OnProgress;
    // Milliseconds without a byte that end a download.
    int ReadTimeout = 10000;
    // The largest archive accepted.
    qint64 MaxDownloadSize = 256LL * 1024 * 1024;
    TArchiveLimits Limits;

    // Downloads, checks and installs the release, points the runner at it and
    // checks its version. Raises EExifToolUpdateError, or ECancelException
    // when OnProgress aborted; "tools" and the runner's path are then as
    // before.
    void Install(const TExifToolVersionItem &release);

    // "tools/exiftool" and "tools/exiftool.bak".
    [[nodiscard]] QString ProgramPath() const;
    [[nodiscard]] QString BackupPath() const;

private:
    void Download(const QByteArray &url, const QByteArray &version, QIODevice &target, qint64 maxSize);
    void MoveIntoTools(const QString &distribution, const QString &staging, const QByteArray &version);

    TExifTool &FRunner;
    QString FTools;
};
