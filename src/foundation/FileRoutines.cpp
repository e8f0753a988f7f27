// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/FileRoutines.h"

#include "foundation/StringRoutines.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

using platform::SecsPerDay;
using platform::UnixDateDelta;

// Windows wildcards: "*" any run, "?" one character, letter case ignored.
bool matchesMask(QStringView name, QStringView mask)
{
    // "*.*" also has to match names without a dot, such as "README", which the loop below would
    // refuse for want of the ".".
    if (mask == u"*.*")
        return true;
    // starMask is the place of the last "*" met in the mask (-1 before the first), starName the
    // place in the name where the text after that star is currently tried.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || same(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (starMask >= 0) {
            // A mismatch after a star lets the star swallow one more character and tries the rest
            // again. With "*.jpg" and "a.b.jpg" the first "." fits, "j" fails against "b", and the
            // star grows until it holds "a.b". Only the last star needs this, as an earlier one
            // has already found its shortest fit.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the mask may only be stars, which match nothing:
    // "a*" fits "a", "a?" does not.
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

QStringList splitMasks(const QString &masks)
{
    // The masks are separated by NUL characters, and empty ones are dropped; with none left, every
    // file matches.
    QStringList result = masks.split(QChar(0), Qt::SkipEmptyParts);
    if (result.isEmpty())
        result.append(QStringLiteral("*.*"));
    return result;
}

// Lets the UI handle pending events, then tells whether the user cancelled.
bool cancelled(const bool *cancel)
{
    // Without a flag there is nothing to cancel, and no events are handled either.
    if (!cancel)
        return false;
    const QCoreApplication *app = QCoreApplication::instance();
    // Only the application's own thread handles events; a worker just reads the flag. The flag is
    // read after the events, since one of them may be the click that sets it. Callers must expect
    // other UI code to run during this call.
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
    return *cancel;
}

bool isHidden(const QFileInfo &info)
{
    return info.fileName().startsWith(QLatin1Char('.'));
}

// Subfolders a recursion may enter: not hidden, and no symbolic link, which
// could lead out of the tree or round in a loop.
QFileInfoList subfoldersToEnter(const QString &folder)
{
    QFileInfoList result;
    const QFileInfoList all = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : all)
        if (!info.isSymLink() && !isHidden(info))
            result.append(info);
    return result;
}

// File times are local times of their own date: a July time read or set in
// December keeps the summer offset.
double utcOffsetDaysAt(time_t utcSeconds)
{
    tm parts {};
    // A time that cannot be broken down counts as having no offset, so it is shown as UTC.
    if (!::localtime_r(&utcSeconds, &parts))
        return 0;
    return double(parts.tm_gmtoff) / SecsPerDay;
}

timespec toTimespec(TDateTime local)
{
    // Zero or less stands for "not given": UTIME_OMIT makes futimens leave that time of the file
    // as it is.
    if (local <= 0)
        return timespec{0, UTIME_OMIT};
    // Days as a double seldom hit a millisecond exactly, so the value is rounded; cutting it off
    // could give a time one millisecond early.
    const double milliseconds = std::nearbyint((local - UnixDateDelta) * SecsPerDay * 1000.0);
    const auto ms = static_cast<qint64>(milliseconds);
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division rounds towards zero, but the nanoseconds must not be negative. For a time before
    // 1970, -1500 ms first gives -1 s and -500 ms, then -2 s and 500 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    // The wall-clock fields of the local time, turned into UTC by the rules
    // in force at that date (mktime decides whether it is summer time).
    const time_t wall = static_cast<time_t>(seconds);
    tm parts {};
    ::gmtime_r(&wall, &parts);
    parts.tm_isdst = -1;
    const time_t utc = ::mktime(&parts);
    return timespec{utc, static_cast<long>(rest * 1000000)};
}

} // namespace

// Returns whether any file matched, here or below. Without a list it only answers that question
// and stops at the first hit; with one it appends full names, a folder's own files before those of
// its subfolders. A cancel ends the search early but keeps what was found so far.
bool FindFilesInFolderW(QStringList *list, const QString &folder, const QStringList &masks, const bool *cancel,
                        int *folderCount, bool recursive)
{
    // No folder is not the working folder, nor the root.
    if (cancelled(cancel) || folder.isEmpty())
        return false;
    const QString path = AddTrailingSlashW(folder);
    // Hidden files are listed, although hidden subfolders are not entered.
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    bool matched = false;
    // The masks form the outer loop, so the names come grouped by mask, and a file that fits two
    // masks is appended once for each.
    for (const QString &mask : masks) {
        for (const QFileInfo &file : files) {
            if (!matchesMask(file.fileName(), mask))
                continue;
            matched = true;
            if (!list)
                return true;
            list->append(path + file.fileName());
            if (cancelled(cancel))
                return matched;
        }
    }
    // Counts folders with at least one match, once each however many files they gave. The count is
    // only added to, so that it runs on through the recursion; FindFilesW sets it to zero
    // beforehand.
    if (folderCount && matched)
        ++*folderCount;
    if (!recursive)
        return matched;
    for (const QFileInfo &sub : subfoldersToEnter(path)) {
        if (cancelled(cancel))
            break;
        if (FindFilesInFolderW(list, sub.filePath(), masks, cancel, folderCount, recursive)) {
            matched = true;
            if (!list)
                return true;
        }
    }
    return matched;
}

void FindFilesW(QStringList &list, const QString &folder, const QString &masks, const bool *cancel,
                int *folderCount, bool recursive)
{
    if (folderCount)
        *folderCount = 0;
    FindFilesInFolderW(&list, folder, splitMasks(masks), cancel, folderCount, recursive);
}

bool FolderContainsFiles(const QString &folder, const QString &masks, bool recursive)
{
    // The missing list makes the search end at the first match, and the missing cancel flag keeps
    // it from handling events in between.
    return FindFilesInFolderW(nullptr, folder, splitMasks(masks), nullptr, nullptr, recursive);
}

void ListSubfolders(QList<QByteArray> &list, const QByteArray &folder)
{
    if (folder.isEmpty())
        return;
    const QString path = AddTrailingSlashW(QFile::decodeName(folder));
    // Unlike the recursive search, this also gives hidden folders and links to folders. The names
    // are appended to what the list holds already.
    const QFileInfoList all =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : all)
        list.append(QFile::encodeName(path + info.fileName()));
}

QByteArray LoadFileToString(const QString &fileName)
{
    // Only a regular file: a FIFO named like a sidecar would hold the reading
    // thread for ever.
    platform::Result<QByteArray> bytes = platform::readRegularFile(fileName);
    if (!bytes)
        throw EFOpenError(bytes.error().toStdString());
    return std::move(bytes).value();
}

bool SaveStringToFile(const QByteArray &data, const QByteArray &fileName)
{
    return platform::writeFileSafely(QFile::decodeName(fileName), data).ok();
}

QString GetFileNameAsOnDisk(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A path ending in "/" has no file name to look up.
    if (name.isEmpty())
        return path;
    const QStringList entries = info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
    // An exact match wins before letter case is ignored, since "a.jpg" and "A.jpg" can lie side by
    // side in one folder.
    if (entries.contains(name))
        return path;
    // Only the last part is corrected: "/p/img.JPG" becomes "/p/IMG.jpg" when the folder holds
    // that name, while the folder part stays as given. Without any match the path comes back
    // unchanged.
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return path.left(path.size() - name.size()) + entry;
    return path;
}

void RenameIniSection(platform::IniFile &ini, const QString &oldSection, const QString &newSection)
{
    if (!ini.SectionExists(oldSection))
        return;
    // Read before erasing, so that a new name differing only in letter case
    // (the same section) keeps its keys.
    QStringList keys;
    ini.ReadSection(oldSection, keys);
    QStringList values;
    for (const QString &key : keys)
        values.append(ini.ReadString(oldSection, key, QString()));
    // Keys already in the target section are discarded, not merged with the moved ones.
    ini.EraseSection(newSection);
    ini.EraseSection(oldSection);
    for (qsizetype i = 0; i < keys.size(); ++i)
        ini.WriteString(newSection, keys[i], values[i]);
}

bool GetFileModifiedTime(const QString &fileName, TDateTime &modified)
{
    struct stat st {};
    // stat follows links, so a link gives the time of its target. Folders are refused, and on
    // failure the caller's value stays untouched.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    modified = LocalFileTime(st.st_mtim);
    return true;
}

TDateTime LocalFileTime(const timespec &time)
{
    // Days since 1970 moved to the TDateTime day count: 129600 s is 1.5 days after UnixDateDelta.
    // The offset added next is a fraction of a day too, 3600 s being 1/24; toTimespec goes the
    // opposite way.
    const double utc = UnixDateDelta + (static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9) / SecsPerDay;
    return utc + utcOffsetDaysAt(time.tv_sec);
}

bool SetFileTimes(const QString &fileName, TDateTime creation, TDateTime modification,
                  TDateTime lastAccess)
{
    // With no time given at all the file is not even opened, and the call counts as failed.
    if (creation <= 0 && modification <= 0 && lastAccess <= 0)
        return false;
    // Opening for writing needs write permission and fails on a folder, which therefore gives
    // false. The content is not touched.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // futimens expects the access time first and the modification time second.
    const timespec times[2] = {toTimespec(lastAccess), toTimespec(modification)};
    const bool ok = ::futimens(fd, times) == 0;
    ::close(fd);
    return ok;
}

bool SetFileModifiedTime(const QString &fileName, TDateTime modification)
{
    return SetFileTimes(fileName, 0, modification, 0);
}

QByteArray GetSpecialFolderPath(int csidl)
{
    QStandardPaths::StandardLocation location;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_MYMUSIC: location = QStandardPaths::MusicLocation; break;
    case CSIDL_MYVIDEO: location = QStandardPaths::MoviesLocation; break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    case CSIDL_MYPICTURES: location = QStandardPaths::PicturesLocation; break;
    case CSIDL_PROFILE: location = QStandardPaths::HomeLocation; break;
    // An unknown folder number gives an empty path, which callers must not take for a folder.
    default: return {};
    }
    return QFile::encodeName(QStandardPaths::writableLocation(location));
}

QByteArray ShellNameToPath(const QByteArray &name)
{
    // Plain paths pass through byte for byte, so a "%20" in a real file name is not decoded.
    if (!name.contains("://"))
        return name;
    const QUrl url = QUrl::fromEncoded(name);
    return url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : QByteArray();
}

bool IsRemovableDrive(const QByteArray &path)
{
    const QStorageInfo storage(QFile::decodeName(path));
    if (!storage.isValid())
        return false;
    const QString root = storage.rootPath();
    // Desktop systems mount plugged-in media below these folders, so the mount point alone
    // decides, whatever the device says.
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return true;
    const QByteArray device = storage.device();
    // Network and memory file systems have no block device to ask about.
    if (!device.startsWith("/dev/"))
        return false;
    // /sys/class/block/<name> links to the disk or, for a partition, into it.
    QString block = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(QFile::decodeName(device)).fileName())
                        .canonicalFilePath();
    // The "removable" attribute belongs to the whole disk. For "sdb1" the resolved path ends in
    // "sdb/sdb1", and its parent is the disk's folder.
    if (QFile::exists(block + QStringLiteral("/partition")))
        block = QFileInfo(block).path();
    QFile removable(block + QStringLiteral("/removable"));
    return removable.open(QIODevice::ReadOnly) && removable.read(1) == "1";
}

int GetDrivesOfType(int driveType, QList<QByteArray> &list)
{
    list.clear();
    static const QList<QByteArray> remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
    static const QList<QByteArray> optical = {"iso9660", "udf"};
    static const QList<QByteArray> memory = {"tmpfs", "ramfs"};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QByteArray type = volume.fileSystemType();
        const QByteArray root = QFile::encodeName(volume.rootPath());
        // Stays 0 for a volume that none of the tests below recognizes, such as "proc".
        int kind = 0;
        // The file system type is tested before the device: an optical disc also has a "/dev/"
        // device and would otherwise count as removable or fixed.
        if (remote.contains(type))
            kind = DRIVE_REMOTE;
        else if (optical.contains(type))
            kind = DRIVE_CDROM;
        else if (memory.contains(type))
            kind = DRIVE_RAMDISK;
        else if (volume.device().startsWith("/dev/"))
            kind = IsRemovableDrive(root) ? DRIVE_REMOVABLE : DRIVE_FIXED;
        if (kind == driveType)
            list.append(root);
    }
    return static_cast<int>(list.size());
}
