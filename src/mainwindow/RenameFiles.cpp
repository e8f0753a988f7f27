// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/RenameFiles.h"

#include "imagedata/ImageData.h"
#include "imagedata/PicasaContacts.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

bool sameFile(const QByteArray &a, const QByteArray &b)
{
    struct stat sa {}, sb {};
    return ::lstat(a.constData(), &sa) == 0 && ::lstat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString folder = info.path();
    return folder + QLatin1Char('/') + base + extension;
}

// The backup ExifTool leaves beside a file it wrote.
QString BackupOf(const QString &path)
{
    return path + QStringLiteral("_original");
}

std::vector<std::pair<QString, QString>> CompanionMoves(const QString &from, const QString &to)
{
    std::vector<std::pair<QString, QString>> moves;
    const auto add = [&moves](const QString &source, const QString &target) {
        if (QFileInfo::exists(source) || QFileInfo(source).isSymLink())
            moves.emplace_back(source, target);
    };
    add(BackupOf(from), BackupOf(to));
    // The companions keep the letter case of their extension on disk.
    for (const QString &extension : {QStringLiteral(".xmp"), QStringLiteral(".thm")}) {
        const QString companion = FindCompanionFile(from, extension);
        if (companion.isEmpty())
            continue;
        const QString target = withExtension(to, QLatin1Char('.') + QFileInfo(companion).suffix());
        moves.emplace_back(companion, target);
        add(BackupOf(companion), BackupOf(target));
    }
    return moves;
}

} // namespace

bool MoveFileNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = int(::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE));
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system does not know the flag: look just before the move.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0 && !sameFile(source, target)) {
            errno = EEXIST;
            result = -1;
        } else {
            result = ::rename(source.constData(), target.constData());
        }
    } else if (result != 0 && errno == EEXIST && sameFile(source, target)) {
        // Only the letter case changes on a file system that ignores it.
        result = ::rename(source.constData(), target.constData());
    }
    if (result != 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return result == 0;
}

QString FindCompanionFile(const QString &imagePath, const QString &extension)
{
    // The spellings cameras and programs write; a scan of the folder per
    // image would make renaming thousands of files quadratic.
    for (const QString &candidate : {extension.toLower(), extension.toUpper()}) {
        const QString path = withExtension(imagePath, candidate);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool TRenameRun::Execute()
{
    Outcomes.assign(Images.size(), -1);
    for (size_t i = 0; i < Images.size(); ++i)
        if (i < size_t(TemporaryNames.size()) && !TemporaryNames[qsizetype(i)].isEmpty())
            Move(i, Images[i]->GetFileName(), TemporaryNames[qsizetype(i)]);
    for (size_t i = 0; i < Images.size(); ++i) {
        // A failed first pass leaves the image where it was.
        const QString from = Images[i]->GetFileName();
        Move(i, from, NewNames.value(qsizetype(i)));
    }
    return !HasFailures();
}

bool TRenameRun::HasFailures() const
{
    return std::any_of(Outcomes.begin(), Outcomes.end(), [](int outcome) { return outcome != 1; });
}

void TRenameRun::Move(size_t index, const QString &from, const QString &to)
{
    try {
        if (to.isEmpty()) {
            Outcomes[index] = 0;
            return;
        }
        if (from == to) {
            Outcomes[index] = 1;
            return;
        }
        TimageData *image = Images[index];
        // A move changes the file's status time: our own move is no change
        // behind the record's back, which its next save would refuse.
        const bool asRead = image->IsFileAsRead();
        // The image moves with its backup, sidecar and THM file (and their
        // backups) as one: when one of them cannot follow, those already
        // moved go back and the image keeps its name.
        std::vector<std::pair<QString, QString>> moves = CompanionMoves(from, to);
        moves.insert(moves.begin(), {from, to});
        size_t moved = 0;
        while (moved < moves.size() && MoveFileNoReplace(moves[moved].first, moves[moved].second))
            ++moved;
        if (moved < moves.size()) {
            while (moved > 0) {
                --moved;
                MoveFileNoReplace(moves[moved].second, moves[moved].first);
            }
            Outcomes[index] = 0;
            return;
        }
        Outcomes[index] = 1;
        image->SetFileName(to);
        if (asRead)
            image->TakeFileAsRead();
        if (RenameInList)
            RenameInList(image, from, to);
        GPicasaContacts().RenameFile(from, to);
    } catch (...) {
        // This image keeps the outcome it had; the others go on.
    }
}
