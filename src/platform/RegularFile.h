// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

#include <sys/stat.h>

namespace platform {

// Outside files that are read (pictures, lists, settings) are opened only
// when they are regular files. A FIFO named like a picture would hold the
// reading thread in open() or read() for ever, a device could stream without
// end and a folder cannot be read at all; they are refused with a reason
// instead. The file is opened without blocking and checked by its descriptor,
// so it cannot be swapped between the check and the reads.
class RegularFile {
public:
    // What is refused besides what is no regular file.
    enum class Empty { Allowed, Refused };

    RegularFile() = default;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;
    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    ~RegularFile();

    // The opened file, or why it was not opened ("... is a folder", "... is
    // no regular file", "... is empty", the system's reason).
    [[nodiscard]] static Result<RegularFile> open(const QString &fileName, Empty empty = Empty::Allowed);

    // Open for as long as this object lives; a QFile on it is opened with
    // DontCloseHandle, so the descriptor is closed where it was opened.
    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] qint64 size() const { return m_status.st_size; }
    [[nodiscard]] const struct stat &status() const { return m_status; }

    // The whole file, read no further than its size when it was opened (a
    // file that shrank gives what is there); fails on a read error.
    [[nodiscard]] Result<QByteArray> readAll() const;

private:
    int m_fd = -1;
    struct stat m_status = {};
};

// The whole of a regular file, or why not (the file named in the reason).
[[nodiscard]] Result<QByteArray> readRegularFile(const QString &fileName,
                                                 RegularFile::Empty empty = RegularFile::Empty::Allowed);

// A QFile of its own reading a regular file, for readers that take a device;
// null, with the reason in error, for anything else.
[[nodiscard]] std::unique_ptr<QFile> openRegularQFile(const QString &fileName, QString &error,
                                                      QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Only the check, for readers that open the file by its name themselves.
[[nodiscard]] Status checkRegularFile(const QString &fileName, RegularFile::Empty empty = RegularFile::Empty::Allowed);

} // namespace platform
