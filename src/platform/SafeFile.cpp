// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a path really names: links are followed, so that saving keeps a
// link and changes the file it points to. A link to a file that does not
// exist yet names the file the link's text gives.
QByteArray resolveTarget(const QByteArray &path)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), buffer, sizeof buffer);
        if (n <= 0 || size_t(n) >= sizeof buffer)
            return current;
        QByteArray link(buffer, n);
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    return current;
}

} // namespace

SafeFileWriter::SafeFileWriter(QString fileName, Access access) : m_fileName(std::move(fileName)), m_access(access) {}

SafeFileWriter::~SafeFileWriter()
{
    cancel();
}

bool SafeFileWriter::fail(const QString &what, int error)
{
    if (!m_failed)
        m_error = QStringLiteral("Cannot write \"%1\": %2").arg(m_fileName, error ? what + QStringLiteral(": ") + errorText(error) : what);
    m_failed = true;
    cancel();
    return false;
}

bool SafeFileWriter::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    m_target = resolveTarget(QFile::encodeName(m_fileName));
    struct stat old {};
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(QStringLiteral("it is not a regular file"), 0);
    const QByteArray folder = folderOf(m_target);
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray name = m_target.mid(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder + "/." + name + '.' + QByteArray::number(random(), 36) + ".tmp";
        // Shared: the umask decides, as for any new file of the user's.
        const mode_t mode = m_access == Access::Private ? 0600 : 0666;
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
            break;
        }
        if (errno != EEXIST)
            return fail(QStringLiteral("no temporary file in its folder"), errno);
    }
    if (m_fd < 0)
        return fail(QStringLiteral("no temporary file in its folder"), EEXIST);
    if (exists) {
        (void)::fchown(m_fd, old.st_uid, old.st_gid); // allowed to root, or for the own group
        // A private file is the owner's alone whatever it was before: one
        // that holds passwords must not stay readable to the group or others.
        const mode_t keep = m_access == Access::Private ? 0600 : (old.st_mode & 07777);
        if (::fchmod(m_fd, keep) != 0)
            return fail(QStringLiteral("cannot keep its permissions"), errno);
    }
    return true;
}

bool SafeFileWriter::write(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    if (m_fd < 0)
        return fail(QStringLiteral("not open"), 0);
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("write failed"), n < 0 ? errno : ENOSPC);
        data += n;
        left -= n;
    }
    return true;
}

bool SafeFileWriter::commit()
{
    if (m_failed)
        return false;
    if (m_fd < 0)
        return fail(QStringLiteral("not open"), 0);
    // Without the sync a crash soon after the rename can leave an empty file
    // under the old name: the rename may reach the disk before the data.
    if (::fsync(m_fd) != 0)
        return fail(QStringLiteral("sync failed"), errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(QStringLiteral("close failed"), errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return fail(QStringLiteral("rename failed"), errno);
    m_temporary.clear();
    const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder); // the file is in place; a folder that cannot sync is no failure of the save
        ::close(folder);
    }
    return true;
}

void SafeFileWriter::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

Status writeFileSafely(const QString &fileName, QByteArrayView bytes, SafeFileWriter::Access access)
{
    SafeFileWriter writer(fileName, access);
    if (writer.open() && writer.write(bytes) && writer.commit())
        return {};
    return Status::failure(writer.error());
}

namespace {

constexpr int MaxCopies = 99;

QString CopyName(const QString &fileName, int n)
{
    return fileName + (n == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak%1").arg(n));
}

enum class NewFile { Written, Exists, Failed };

// Writes a file that must not exist yet, as a whole: the bytes go to a
// temporary file that is then linked under the name, which fails, rather
// than replaces, when anything (a file, a link, a folder) has taken the name
// meanwhile.
NewFile writeNewFile(const QString &fileName, QByteArrayView bytes, QString &error)
{
    const QByteArray path = QFile::encodeName(fileName);
    const QByteArray folder = folderOf(path);
    std::random_device random;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const QByteArray candidate =
            folder + "/." + path.mid(path.lastIndexOf('/') + 1) + '.' + QByteArray::number(random(), 36) + ".tmp";
        fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporary = candidate; // ours: the only name removed on failure
        else if (errno != EEXIST)
            break;
    }
    const auto fail = [&](const QString &what, int code) {
        error = QStringLiteral("Cannot write \"%1\": %2: %3").arg(fileName, what, errorText(code));
        if (fd >= 0)
            ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        return NewFile::Failed;
    };
    if (fd < 0)
        return fail(QStringLiteral("no temporary file in its folder"), errno ? errno : EEXIST);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("write failed"), n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("sync failed"), errno);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return fail(QStringLiteral("close failed"), errno);
    if (::link(temporary.constData(), path.constData()) != 0) {
        if (errno == EEXIST) {
            ::unlink(temporary.constData());
            return NewFile::Exists;
        }
        return fail(QStringLiteral("link failed"), errno);
    }
    ::unlink(temporary.constData());
    return NewFile::Written;
}

// Whether anything has the name, a dangling link included.
bool nameTaken(const QString &fileName)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}

} // namespace

Result<QString> keepCopyBeside(const QString &fileName, QByteArrayView bytes, int firstCopy)
{
    for (int n = std::max(firstCopy, 1); n <= MaxCopies; ++n) {
        const QString copy = CopyName(fileName, n);
        if (nameTaken(copy)) {
            QFile existing(copy);
            if (QFileInfo(copy).isFile() && existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size()
                && existing.readAll() == bytes)
                return copy;
            continue;
        }
        QString error;
        switch (writeNewFile(copy, bytes, error)) {
        case NewFile::Written:
            return copy;
        case NewFile::Exists:
            continue; // taken since the look: the next name
        case NewFile::Failed:
            return Result<QString>::failure(error);
        }
    }
    return Result<QString>::failure(QStringLiteral("No free name for a copy of %1").arg(fileName));
}

Result<QString> moveAside(const QString &fileName)
{
    for (int n = 1; n <= MaxCopies; ++n) {
        const QString copy = CopyName(fileName, n);
        if (nameTaken(copy))
            continue;
        // A link under the new name, then the old name removed: a name that
        // was taken meanwhile is never replaced.
        if (::link(QFile::encodeName(fileName).constData(), QFile::encodeName(copy).constData()) != 0) {
            if (errno == EEXIST)
                continue;
            if (!QFile::rename(fileName, copy))
                return Result<QString>::failure(QStringLiteral("%1 could not be renamed to %2").arg(fileName, copy));
            return copy;
        }
        if (::unlink(QFile::encodeName(fileName).constData()) != 0)
            return Result<QString>::failure(QStringLiteral("%1 is kept as %2 but could not be removed").arg(fileName, copy));
        return copy;
    }
    return Result<QString>::failure(QStringLiteral("No free name for a copy of %1").arg(fileName));
}

} // namespace platform
