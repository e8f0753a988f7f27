// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageDataSave.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace testsupport {

inline timespec ChangeTimeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_ctim;
}

inline bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Stands for a program that started after every file made so far in the
// folder: the start lies just past the last change of a file made now, and
// this returns once the file system's clock, which moves in ticks, has passed
// it. The real start comes back when the object goes.
class TLaterProgramStart {
public:
    explicit TLaterProgramStart(const QString &folder)
    {
        const QString probe = QDir(folder).filePath(QStringLiteral(".start-probe"));
        QFile file(probe);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        timespec start = ChangeTimeOf(probe);
        start.tv_nsec += 1;
        SetProgramStartTime(start);
        for (bool groupToo = true; !Before(start, ChangeTimeOf(probe)); groupToo = !groupToo)
            QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner
                                             | (groupToo ? QFile::ReadGroup : QFile::Permissions()));
        QFile::remove(probe);
    }
    ~TLaterProgramStart() { SetProgramStartTime(FRealStart); }
    TLaterProgramStart(const TLaterProgramStart &) = delete;
    TLaterProgramStart &operator=(const TLaterProgramStart &) = delete;

private:
    timespec FRealStart = GetProgramStartTime();
};

} // namespace testsupport
