// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <ctime>
#include <sys/stat.h>

// What shows that a file changed: which file it is (device and inode), its
// size, and its modification and status-change times to the nanosecond. A
// program that writes a file in place and puts its modification time back
// still moves the status-change time; one that puts a new file under the name
// changes the inode.
struct TFileStamp {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    timespec Modified{};
    timespec Changed{};

    // A stamp of no file (nothing was read, or the file could not be looked at).
    [[nodiscard]] bool IsKnown() const { return Inode != 0; }
    [[nodiscard]] bool IsSameFile(const TFileStamp &other) const
    {
        return Device == other.Device && Inode == other.Inode;
    }
    // The same file with the same bytes as far as any writer can tell,
    // though its status may have changed (a link made or taken away).
    [[nodiscard]] bool HasSameContent(const TFileStamp &other) const
    {
        return IsSameFile(other) && Size == other.Size && Same(Modified, other.Modified);
    }
    friend bool operator==(const TFileStamp &a, const TFileStamp &b)
    {
        return a.HasSameContent(b) && Same(a.Changed, b.Changed);
    }
    friend bool operator!=(const TFileStamp &a, const TFileStamp &b) { return !(a == b); }

    [[nodiscard]] static TFileStamp Of(const struct stat &st)
    {
        return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), st.st_mtim, st.st_ctim};
    }
    // The file the name stands for (a link is followed); unknown when it
    // cannot be looked at.
    [[nodiscard]] static TFileStamp OfFile(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? Of(st) : TFileStamp();
    }

private:
    static bool Same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};
