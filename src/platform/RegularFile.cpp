// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens a path only when it turns out to be a regular file, and hands out its bytes, a QFile or
// just the verdict. RegularFile::open() does the checking on the descriptor and stores the fstat()
// result, from which readAll() takes its length. The three free functions go through open() and
// pass its error text on. A RegularFile owns one descriptor, with -1 for none; moving transfers it
// and the destructor closes it.
QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

} // namespace

RegularFile::RegularFile(RegularFile &&other) noexcept : m_fd(other.m_fd), m_status(other.m_status)
{
    // Without this both objects would close the same descriptor.
    other.m_fd = -1;
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    // A self-move would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_status = other.m_status;
        other.m_fd = -1;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<RegularFile> RegularFile::open(const QString &fileName, Empty empty)
{
    RegularFile file;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // is reached. O_NOCTTY keeps a terminal from becoming the controlling one.
    file.m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.m_fd < 0) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        if (error == ENAMETOOLONG)
            return Result<RegularFile>::failure(
                QStringLiteral("The path is too long to be opened (%1 characters): \"%2...\"")
                    .arg(fileName.size())
                    .arg(shown(fileName.left(200))));
        return Result<RegularFile>::failure(QStringLiteral("Cannot open \"%1\": %2")
                                                .arg(shown(fileName), QString::fromLocal8Bit(std::strerror(error))));
    }
    // On this and the later failures the destructor of the local object closes the descriptor.
    if (::fstat(file.m_fd, &file.m_status) != 0) {
        const int error = errno;
        return Result<RegularFile>::failure(QStringLiteral("Cannot open \"%1\": %2")
                                                .arg(shown(fileName), QString::fromLocal8Bit(std::strerror(error))));
    }
    if (!S_ISREG(file.m_status.st_mode))
        return Result<RegularFile>::failure(
            QStringLiteral("\"%1\" is %2, not a file, and is not read.").arg(shown(fileName), kindOf(file.m_status.st_mode)));
    if (empty == Empty::Refused && file.m_status.st_size == 0)
        return Result<RegularFile>::failure(QStringLiteral("\"%1\" is empty (0 bytes).").arg(shown(fileName)));
    // Reads of a regular file never block; later reads need not see the flag.
    const int flags = ::fcntl(file.m_fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(file.m_fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

Result<QByteArray> RegularFile::readAll() const
{
    QByteArray bytes;
    const qint64 size = qMax<qint64>(m_status.st_size, 0);
    bytes.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        // Reading at an explicit offset leaves the file position alone, so readAll() can be
        // repeated and starts at byte 0 each time.
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result<QByteArray>::failure(
                QStringLiteral("Cannot read the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // End of file before the stored size: if 10 bytes were expected and 6 are left, done stays
        // 6 and the resize below trims the array to that.
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(qsizetype(done));
    return bytes;
}

Result<QByteArray> readRegularFile(const QString &fileName, RegularFile::Empty empty)
{
    const Result<RegularFile> file = RegularFile::open(fileName, empty);
    if (!file)
        return Result<QByteArray>::failure(file.error());
    Result<QByteArray> bytes = file.value().readAll();
    // The reason from readAll() does not name the file, so the name is added here; errors from
    // open() already carry it.
    if (!bytes)
        return Result<QByteArray>::failure(QStringLiteral("Cannot read \"%1\": %2").arg(shown(fileName), bytes.error()));
    return bytes;
}

std::unique_ptr<QFile> openRegularQFile(const QString &fileName, QString &error, QIODevice::OpenMode mode)
{
    const Result<RegularFile> file = RegularFile::open(fileName);
    if (!file) {
        error = file.error();
        return nullptr;
    }
    // The QFile closes a descriptor of its own.
    const int fd = ::fcntl(file.value().fd(), F_DUPFD_CLOEXEC, 0);
    // The duplicate outlives the local RegularFile, which closes its own descriptor on return.
    if (fd < 0) {
        error = QStringLiteral("Cannot open \"%1\": %2").arg(shown(fileName), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    auto device = std::make_unique<QFile>(fileName);
    // AutoCloseHandle gives fd to the QFile once the open succeeds; until then it is closed here.
    if (!device->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("Cannot open \"%1\": %2").arg(shown(fileName), device->errorString());
        return nullptr;
    }
    return device;
}

Status checkRegularFile(const QString &fileName, RegularFile::Empty empty)
{
    const Result<RegularFile> file = RegularFile::open(fileName, empty);
    // The descriptor is closed on return, and only the verdict is passed on.
    return file ? Status() : Status::failure(file.error());
}

} // namespace platform
