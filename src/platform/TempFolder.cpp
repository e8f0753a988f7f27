// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Provides a temporary folder that belongs to the current user alone, creating it when needed.
// privateTempFolder() tries the runtime folder first, then TMPDIR or /tmp, and
// ensurePrivateFolder() creates or checks the subfolder there.
bool isExistingFolder(const QByteArray &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<QString> ensurePrivateFolder(const QByteArray &path)
{
    // An existing entry is no error yet; the checks below decide whether it is accepted.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Result<QString>::failure(QStringLiteral("Cannot create %1: %2")
                                            .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
    // lstat: a symbolic link planted under our name must not be accepted.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return Result<QString>::failure(QStringLiteral("Cannot inspect %1").arg(QFile::decodeName(path)));
    if (!S_ISDIR(st.st_mode))
        return Result<QString>::failure(QStringLiteral("%1 is not a folder").arg(QFile::decodeName(path)));
    if (st.st_uid != ::geteuid())
        return Result<QString>::failure(QStringLiteral("%1 belongs to another user").arg(QFile::decodeName(path)));
    // Comes after the link and owner checks because chmod() follows links. Mode 0755 has group and
    // other bits set and is cut to 0700; 0700 is left alone.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return Result<QString>::failure(QStringLiteral("%1 is open to other users").arg(QFile::decodeName(path)));
    return QFile::decodeName(path);
}

} // namespace

Result<QString> privateTempFolder()
{
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (isExistingFolder(runtimeDir)) {
        auto folder = ensurePrivateFolder(runtimeDir + "/lodestamp");
        // A failure here is dropped and the next base is tried.
        if (folder.ok())
            return folder;
    }

    QByteArray base = qgetenv("TMPDIR");
    if (!isExistingFolder(base))
        base = "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while "/" alone stays.
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    // The user id keeps users of a shared base apart: 1000 gives "/tmp/lodestamp-1000".
    return ensurePrivateFolder(base + "/lodestamp-" + QByteArray::number(static_cast<qulonglong>(::geteuid())));
}

} // namespace platform
