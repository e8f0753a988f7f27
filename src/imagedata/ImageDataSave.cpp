// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataSave.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings2.h"
#include "foundation/VuskLogger.h"
#include "imagedata/ExifToolArguments.h"
#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/FileStamp.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataRefresh.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::mutex GConfigFolderLock;
QString GConfigFolder;

const QByteArray ExecutionFailed = "Error: Execution of ExifTool failed...";

QString WithExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + extension);
}

// Removes the temporary files of one call in every case.
class TDeleteList {
public:
    explicit TDeleteList(bool active) : FActive(active) {}
    ~TDeleteList()
    {
        if (!FActive)
            return;
        for (const QString &file : FFiles)
            QFile::remove(file);
    }
    void Add(const QString &file) { FFiles << file; }
    // Removes the files now rather than at the end of the call.
    void RemoveNow()
    {
        if (FActive)
            for (const QString &file : FFiles)
                QFile::remove(file);
        FFiles.clear();
    }

private:
    bool FActive;
    QStringList FFiles;
};

class TLogScope {
public:
    explicit TLogScope(const QString &text) : FText(text) { LogEnter(lcDataSave, FText); }
    ~TLogScope() { LogLeave(lcDataSave, FText); }

private:
    QString FText;
};

QByteArray Quoted(const QByteArray &text) { return '"' + text + '"'; }


// A name that does not come back the same from the file system's bytes
// (one decoded with replacement characters) would name another file.
bool NameSurvivesBytes(const QString &path)
{
    return !path.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(path)) == path;
}

QString RefusalText(const QString &path, const QString &reason)
{
    return platform::DelphiFormat(QStringLiteral("Error: %s not saved: %s"), {path, reason});
}

// Room that a rewrite needs beside the file: the new file and the metadata it
// may grow by.
constexpr qint64 RewriteHeadroom = 64 * 1024;

// What keeps a file in this folder from being written, with what the user can
// do about it; empty when the folder is writable and has room for needed bytes.
QString FolderFailureReason(const QString &realPath, qint64 needed)
{
    const QString folder = QFileInfo(realPath).absolutePath();
    const QByteArray folder8 = QFile::encodeName(folder);
    struct statvfs vfs {};
    const bool known = ::statvfs(folder8.constData(), &vfs) == 0;
    // access() asks the file system too: it says EROFS to root as well.
    if ((known && (vfs.f_flag & ST_RDONLY) != 0) || ::access(folder8.constData(), W_OK) != 0)
        return platform::DelphiFormat(QStringLiteral("the folder \"%s\" is read-only; make it writable, or copy the "
                                                     "image to a writable folder, and save again"),
                                      {folder});
    if (known && qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < needed)
        return platform::DelphiFormat(
            QStringLiteral("the disk holding \"%s\" is full; free some space on it and save again"), {folder});
    return {};
}

// ExifTool's words when it could not make, write or rename its new file.
bool IsFileWriteError(const QString &output)
{
    for (const char *text : {"Error writing", "Error creating", "Error renaming"})
        if (output.contains(QLatin1String(text)))
            return true;
    return false;
}

qint64 RewriteNeeds(const QString &realPath) { return QFileInfo(realPath).size() + RewriteHeadroom; }

// Why the file must not be written now, empty when it may. A link is
// followed to the file it names (realPath), so the link itself stays.
QString CheckSaveTarget(const QString &path, bool isImage, const TFileStamp &read, QString &realPath, bool &exists)
{
    realPath = path;
    exists = false;
    if (!NameSurvivesBytes(path))
        return QStringLiteral("the file name cannot be stored in the file system's encoding");
    const QByteArray name8 = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name8.constData(), &st) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
        realPath = QFileInfo(path).canonicalFilePath();
        if (realPath.isEmpty())
            return QStringLiteral("the link points to no file");
        if (::stat(QFile::encodeName(realPath).constData(), &st) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
    exists = true;
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is no longer a regular file");
    // A disk mounted read-only is the folder's matter, not the file's; the
    // permission bits say nothing of it (to root least of all).
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(realPath).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0)
        return FolderFailureReason(realPath, 0);
    // Root may write anything: a file nobody may write is still refused.
    const bool writable = ::geteuid() == 0 ? (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
                                           : ::access(QFile::encodeName(realPath).constData(), W_OK) == 0;
    if (!writable)
        return QStringLiteral("it is write-protected; allow writing to the file (its permissions) and save again");
    // Every field is written from what was read: a file that another program
    // replaced or wrote since would lose what that program wrote.
    if (isImage && read.IsKnown() && TFileStamp::Of(st) != read)
        return QStringLiteral("it was replaced by another file since it was read");
    return {};
}

// Our working copies beside an image: "." + name + PrivateCopyTag + unique + extension.
const QString PrivateCopyTag = QStringLiteral(".lodestamp-save-");

timespec WallClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Taken as the program loads.
std::mutex GProgramStartLock;
timespec GProgramStart = WallClockNow();

// Copies left behind by a save that was killed are removed before the next
// save of the same file, so they never pile up or block anything.
// The folder's names are compared as the bytes they are: a folder of
// thousands of photos is read for every image saved.
void RemoveStaleCopies(const QString &realPath)
{
    const QFileInfo info(realPath);
    const QByteArray folder = QFile::encodeName(info.path());
    const QByteArray prefix = QFile::encodeName(QLatin1Char('.') + info.fileName() + PrivateCopyTag);
    QList<QByteArray> stale;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
                stale << folder + '/' + entry->d_name;
        ::closedir(dir);
    }
    for (const QByteArray &path : stale) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
}

// A private name beside the file for ExifTool to work on: a second name of the
// same file (a hard link) when linking is allowed and the file system has
// them, else a copy with the same bytes and permissions; empty when neither
// could be made.
QString MakePrivateCopy(const QString &realPath, bool link)
{
    const QFileInfo info(realPath);
    const QString suffix = info.suffix();
    const QString pattern = info.dir().filePath(QLatin1Char('.') + info.fileName() + PrivateCopyTag + QLatin1Char('*')
                                                + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    if (link) {
        if (QString name = CreateUniqueLink(realPath, pattern); !name.isEmpty())
            return name;
    }
    QString copy;
    try {
        copy = CreateUniqueTempFile(pattern);
    } catch (const ETempFileError &) {
        return {};
    }
    struct stat st {};
    if (::stat(QFile::encodeName(realPath).constData(), &st) != 0 || !CopyFileOver(realPath, copy)) {
        QFile::remove(copy);
        return {};
    }
    const QByteArray copy8 = QFile::encodeName(copy);
    (void)::chown(copy8.constData(), st.st_uid, st.st_gid); // allowed to root, or for the own group
    (void)::chmod(copy8.constData(), st.st_mode & 07777);
    return copy;
}

// Puts the finished copy in the file's place with one rename. In backup mode
// the old file becomes "_original" first (a hard link: same bytes and times),
// unless a backup is there already, which is kept as ExifTool keeps it.
QString ReplaceByCopy(const QString &copy, const QString &realPath, bool backup)
{
    const QByteArray real8 = QFile::encodeName(realPath);
    if (backup) {
        const QString original = realPath + QStringLiteral("_original");
        const QByteArray original8 = QFile::encodeName(original);
        struct stat st {};
        if (::lstat(original8.constData(), &st) != 0 && ::link(real8.constData(), original8.constData()) != 0
            && !CopyFileOver(realPath, original))
            return QStringLiteral("Error: the backup \"%1\" could not be made").arg(original);
    }
    if (::rename(QFile::encodeName(copy).constData(), real8.constData()) != 0)
        return QStringLiteral("Error: \"%1\" could not replace \"%2\": %3")
            .arg(copy, realPath, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// The first bytes and the last bytes of a file (fewer when it is shorter).
struct TFileEnds {
    qint64 Size = -1;
    QByteArray Head, Tail;
};

TFileEnds ReadFileEnds(const QString &path)
{
    TFileEnds ends;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ends;
    ends.Size = file.size();
    ends.Head = file.read(16);
    if (ends.Size > 16 && file.seek(std::max<qint64>(16, ends.Size - 16)))
        ends.Tail = file.read(16);
    else
        ends.Tail = ends.Head.right(16);
    return ends;
}

// Why the file that ExifTool wrote cannot be the image any more, empty when
// it can: ExifTool changes an image's metadata, never its picture, so the
// result starts as the image did and, where the image's format ends in a
// marker, ends in it too; it is never much smaller. A result that is cut off
// or empty would throw the picture away.
QString CheckWrittenImageFile(const QString &result, const QString &image)
{
    const TFileEnds before = ReadFileEnds(image);
    const TFileEnds after = ReadFileEnds(result);
    if (before.Size < 0)
        return {};
    if (after.Size < 0)
        return QStringLiteral("the file it wrote cannot be read");
    // Metadata is rarely more than a few dozen kilobytes of an image.
    const qint64 minimum = std::max<qint64>(std::min<qint64>(before.Size, 8), before.Size / 2 - (64 << 10));
    const auto cutOff = [&] {
        return platform::DelphiFormat(QStringLiteral("the file it wrote is no whole image (%d of %d bytes)"),
                                      {after.Size, before.Size});
    };
    if (after.Size < minimum)
        return cutOff();
    // The bytes that name the format: the segments behind a JPEG's start
    // marker and a TIFF's byte order may change, the format may not.
    const qsizetype magic = before.Head.startsWith("\xFF\xD8\xFF") ? 3
                            : before.Head.startsWith("\x89PNG")      ? 8
                            : before.Head.startsWith("II") || before.Head.startsWith("MM") ? 2
                                                                                          : 4;
    if (!after.Head.startsWith(before.Head.left(magic)))
        return QStringLiteral("the file it wrote is no longer an image of its format");
    static const QByteArray JpegEnd("\xFF\xD9", 2);
    static const QByteArray PngEnd("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12);
    for (const QByteArray &end : {JpegEnd, PngEnd})
        if (before.Tail.endsWith(end) && !after.Tail.endsWith(end))
            return cutOff();
    return {};
}

// Why ExifTool's word that it wrote the image's fields is not to be taken,
// empty when it is: the written file, read as the list reads it, must hold
// what the edits gave every field written. A field that still shows the
// value as read while the edit gave another was not written, and would
// silently come back when the image is read again; a value that the file
// keeps in its own form (rounded, shortened) is taken.
QString CheckWrittenValues(const QString &result, TimageData &record, const std::vector<int> &fieldIds)
{
    TimageData written;
    written.SetFileName(result);
    if (!written.RefreshWith(ReadImageDataFile, false))
        return QStringLiteral("the file it wrote cannot be read");
    const auto text = [](const TVariant &value) {
        return ImageDataVariantText(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    };
    QStringList missing;
    for (const int id : fieldIds) {
        if (!record.GetItemChanged(id))
            continue;
        const QString edited = text(record.GetItemValue(id));
        const QString read = text(record.GetItemOriginalValue(id));
        const QString found = text(written.GetItemValue(id));
        if (found != edited && found == read)
            missing << GetFieldCaption(id);
    }
    missing.removeDuplicates();
    return missing.isEmpty() ? QString()
                             : platform::DelphiFormat(QStringLiteral("the file it wrote does not hold the new %s"),
                                                      {missing.join(QStringLiteral(", "))});
}

// ExifTool's answer when the source of a tag copy has no tags at all.
bool IsNothingToCopy(const QString &output)
{
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return !lines.isEmpty() && std::all_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("Warning: No writable tags set from"))
               || line.startsWith(QLatin1String("Error: Nothing to write"));
    });
}

// The CRW's picture: the JPEG it carries, taken out by ExifTool. A CRW is
// outside input, and ExifTool reads broken ones without harm.
QImage LoadCrwImage(const QString &exifToolPath, const QString &fileName)
{
    for (const char *tag : {"-JpgFromRaw", "-PreviewImage", "-ThumbnailImage"}) {
        // The picture itself is the output: room for a large one.
        const TExifToolRun run =
            RunExifTool(exifToolPath, {"-b", tag, QFile::encodeName(fileName)}, 8 * MaxExifToolOutput);
        if (!run.Ran || run.StandardOutput.isEmpty())
            continue;
        const QImage image = QImage::fromData(run.StandardOutput, "JPEG");
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace

bool IsSaveCopyName(const QString &name)
{
    static const QRegularExpression Pattern(QStringLiteral("^\\.(.+)") + QRegularExpression::escape(PrivateCopyTag)
                                            + QStringLiteral("[0-9A-F]{8}(.*)$"));
    const QRegularExpressionMatch match = Pattern.match(name);
    if (!match.hasMatch())
        return false;
    QString rest = match.captured(2);
    for (const QLatin1String marker : {QLatin1String("_original"), QLatin1String("_exiftool_tmp")})
        if (rest.endsWith(marker)) {
            rest.chop(marker.size());
            break;
        }
    const QString suffix = QFileInfo(match.captured(1)).suffix();
    return rest == (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

timespec GetProgramStartTime()
{
    std::lock_guard guard(GProgramStartLock);
    return GProgramStart;
}

void SetProgramStartTime(const timespec &time)
{
    std::lock_guard guard(GProgramStartLock);
    GProgramStart = time;
}

void RemoveStaleSaveCopies(int folderFd, const QList<QByteArray> &names)
{
    const timespec start = GetProgramStartTime();
    for (const QByteArray &name : names) {
        struct stat st {};
        if (!IsSaveCopyName(QFile::decodeName(name))
            || ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_ctim.tv_sec < start.tv_sec
            || (st.st_ctim.tv_sec == start.tv_sec && st.st_ctim.tv_nsec < start.tv_nsec))
            ::unlinkat(folderFd, name.constData(), 0);
    }
}

bool TimageData::CreateThmFile(const QString &exifToolPath)
{
    const QString fileName = GetFileName();
    if (!IsCrw() || HasThmFile())
        return false;
    const QImage picture = LoadCrwImage(exifToolPath, fileName);
    if (picture.isNull())
        return false;
    const QSize box = picture.width() > picture.height() ? QSize(160, 120) : QSize(120, 160);
    const QImage scaled = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage thumb(box, QImage::Format_RGB32);
    thumb.fill(Qt::black);
    {
        QPainter painter(&thumb);
        painter.drawImage((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled);
    }
    const QString thmName = WithExtension(fileName, QStringLiteral(".thm"));
    if (!thumb.save(thmName, "JPEG", 80))
        return false;
    const TExifToolRun run = RunExifTool(exifToolPath, {"-tagsfromfile", QFile::encodeName(fileName),
                                                        QFile::encodeName(thmName)});
    QFile::remove(WithExtension(fileName, QStringLiteral(".thm_original")));
    return run.Ran;
}

QString GetExifToolConfigFolder()
{
    std::lock_guard guard(GConfigFolderLock);
    if (!GConfigFolder.isEmpty())
        return GConfigFolder;
    return QCoreApplication::instance() ? platform::programDataFolder(QCoreApplication::applicationDirPath()) : QString();
}

void SetExifToolConfigFolder(const QString &folder)
{
    std::lock_guard guard(GConfigFolderLock);
    GConfigFolder = folder;
}

QByteArray ExpandUserExecute(const QByteArray &commands, bool ignoreMinorErrors)
{
    const QByteArray replacement =
        ignoreMinorErrors ? "-execute -overwrite_original -P -m  " : "-execute -overwrite_original -P ";
    QByteArray result;
    const QByteArray lower = commands.toLower();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lower.indexOf("-execute ", from);
        if (at < 0)
            break;
        result += commands.mid(from, at - from) + replacement;
        from = at + 9;
    }
    return result + commands.mid(from);
}

bool CopyFileOver(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    platform::SafeFileWriter out(target);
    bool ok = out.open();
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = in.error() == QFileDevice::NoError && out.write(chunk);
    }
    return ok && out.commit();
}

QList<QByteArray> GetExifToolEnvironment()
{
    return {"EXIFTOOL_HOME=" + QFile::encodeName(GetExifToolConfigFolder())};
}

void TExifToolRun::MarkFailedExecution()
{
    // Not started (exit code 0) or ended by a signal (128 + signal).
    // A run ended by us says why in its error output, which stays.
    QByteArray output = ExecutionFailed;
    if (ExitCode > 128)
        output += " (signal " + QByteArray::number(ExitCode - 128) + ")\n" + ErrorOutput;
    else if (!ErrorOutput.isEmpty())
        output += '\n' + ErrorOutput;
    ErrorOutput = output;
    if (ExitCode == 0)
        ExitCode = 1;
}

namespace {

// The cancel flag of the ExifTool runs of this thread (a save worker's Escape).
thread_local const std::atomic<bool> *GExifToolCancel = nullptr;

} // namespace

TExifToolCancelScope::TExifToolCancelScope(const std::atomic<bool> *cancel) : FPrevious(GExifToolCancel)
{
    GExifToolCancel = cancel;
}

TExifToolCancelScope::~TExifToolCancelScope()
{
    GExifToolCancel = FPrevious;
}

TExifToolRun RunExifTool(const QString &exifToolPath, const QList<QByteArray> &arguments, qsizetype maxOutput)
{
    platform::ProcessLimits limits;
    limits.standardOutputLimit = maxOutput;
    limits.errorOutputLimit = maxOutput;
    limits.endWhenCut = true;
    limits.cancel = GExifToolCancel;
    TExifToolRun run;
    run.Ran = ExecConsole(QFile::encodeName(exifToolPath), arguments, run.StandardOutput, run.ErrorOutput,
                          run.ExitCode, GetExifToolEnvironment(), limits);
    if (!run.Ran)
        run.MarkFailedExecution();
    return run;
}

bool TimageData::GetSaveError() const
{
    std::lock_guard guard(FLock);
    return FSaveError;
}

bool TimageData::GetSaveWarning() const
{
    std::lock_guard guard(FLock);
    return FSaveWarning;
}

bool TimageData::Save(const TImageDataSaveRequest &request, TImageDataLogItems &log)
{
    const bool simulate = request.Simulate;
    // Not one argument is made for a file whose metadata could not be read:
    // each would clear or replace a value the record never saw.
    if (IsReadFailed()) {
        if (simulate)
            return true;
        const QString fileName = QFileInfo(GetFileName()).absoluteFilePath();
        const QString reason = NameSurvivesBytes(fileName)
                                   ? QStringLiteral("its metadata could not be read")
                                   : QStringLiteral("the file name cannot be stored in the file system's encoding");
        log.Add(fileName, request.ExifToolPath, 0, RefusalText(fileName, reason), 1, nullptr, QByteArray());
        std::lock_guard guard(FLock);
        FSaveError = true;
        return false;
    }
    if (!simulate) {
        // The same file, written by another program since it was read: every
        // field would be written from what was read, so the file is read again
        // and the edits go on top. When they cannot, the file is refused below.
        const TFileStamp read = GetReadFileStamp();
        if (read.IsKnown()) {
            const TFileStamp now = TFileStamp::OfFile(GetFileName());
            if (now.IsSameFile(read) && now != read) {
                const bool carried = ReadAgainKeepingEdits(ReadImageDataFile);
                LogWriteLine(lcDataSave, platform::DelphiFormat(QStringLiteral("Changed since read, edits %s (%s)"),
                                                                {carried ? "carried over" : "kept", GetFileName()}));
            }
        }
    }
    if (!simulate && !request.DropUnencodable) {
        TImageDataSaveRequest check = request;
        check.Simulate = true;
        check.ExifToolPath.clear();
        check.RefreshAfterSave = false;
        if (!Save(check, log))
            return false;
    }
    if (!simulate && request.DropUnencodable && HasStoredTextsOutsideCodePage())
        ClearStoredTexts();

    // ExifTool runs in its own folder: every path it gets must be absolute.
    const QString fileName = QFileInfo(GetFileName()).absoluteFilePath();
    const TLogScope logScope(platform::DelphiFormat(QStringLiteral("TImageData.Save (%s)"), {fileName}));
    bool hasXmp, hasSidecar, hasIptc, xmpUnreadable, sidecarUnreadable;
    int codePage;
    {
        std::lock_guard guard(FLock);
        FSaveError = FSaveWarning = false;
        hasXmp = FHasXmp;
        hasSidecar = FHasSidecar;
        hasIptc = FHasIptc;
        xmpUnreadable = FXmpUnreadable;
        sidecarUnreadable = FSidecarUnreadable;
        codePage = FIptcCodePage;
    }
    const auto opt = [&](int index) { return request.Options && request.Options->GetOption(index); };
    const bool writeEmbeddedXmp = (opt(0) && opt(1) && hasXmp) || (!opt(0) && (!opt(3) || hasXmp));
    const bool keepFileTime = opt(7) && !(opt(8) && HasTakenDate());
    if (GetDeriveGpsDate() && HasTakenDate())
        SetGpsDateFromTakenDate();
    const TDateTime start = platform::Now();
    TDeleteList deleteList(!simulate);

    struct TTarget {
        QString Path;
        TExifToolTargetKind Kind;
        TExifToolBuildOptions Build;
        bool Overwrite;
    };
    QList<TTarget> targets;
    TExifToolBuildOptions common;
    common.FileFormatOptions = request.Options;
    common.CopyTakenDateToAllExifDates = request.CopyTakenDateToAllExifDates;
    common.WriteTimeZoneToExif = request.WriteTimeZoneToExif;
    common.WriteAllFields = request.WriteAllFields;
    common.SaveLookAtPosition = request.SaveLookAtPosition;
    common.ImperialLengthUnit = request.ImperialLengthUnit;
    common.ForeignKeysOnly = request.ForeignKeysOnly;
    const bool crw = IsCrw();

    if (crw && ((IsAnyItemChangedExceptDates() && !opt(0)) || (opt(1) && (hasXmp || hasIptc)) || opt(2))) {
        TTarget thm{GetFileNameAsOnDisk(WithExtension(fileName, QStringLiteral(".thm"))), etkThm, common, opt(6)};
        thm.Build.WriteExif = !opt(0) || opt(1) || opt(2);
        thm.Build.WriteEmbedded = !opt(0) || opt(1);
        // XMP that did not parse is left alone: the record knows none of its
        // values, so writing would replace them with the IPTC ones.
        thm.Build.WriteXmp = !opt(0) && !xmpUnreadable;
        thm.Build.TargetWithoutXmp = !hasXmp;
        targets << thm;
    }
    // XMP that did not parse is never written over; when that leaves a
    // change unwritten, the log says so.
    QString leftAlone;
    if ((opt(0) || hasSidecar) && sidecarUnreadable)
        leftAlone = platform::DelphiFormat(QStringLiteral("the XMP sidecar \"%s\""),
                                           {WithExtension(fileName, QStringLiteral(".xmp"))});
    if ((opt(0) || hasSidecar) && !sidecarUnreadable) {
        TTarget sidecar{GetFileNameAsOnDisk(WithExtension(fileName, QStringLiteral(".xmp"))), etkSidecar, common,
                        opt(6)};
        sidecar.Build.WriteXmp = true;
        sidecar.Build.TargetWithoutXmp = !hasSidecar;
        targets << sidecar;
    }
    if (!opt(0) || (opt(1) && (hasXmp || hasIptc)) || opt(2)) {
        TTarget image{fileName, crw ? etkCrw : etkImage, common, opt(6)};
        image.Build.WriteExif = !opt(0) || opt(1) || opt(2);
        image.Build.WriteEmbedded = !crw && (!opt(0) || (opt(1) && (hasXmp || hasIptc)));
        image.Build.WriteXmp = !crw && writeEmbeddedXmp && !xmpUnreadable;
        if (!crw && writeEmbeddedXmp && xmpUnreadable && leftAlone.isEmpty())
            leftAlone = QStringLiteral("the XMP of the file");
        image.Build.TargetWithoutXmp = !hasSidecar;
        if (crw)
            image.Build.WriteAllFields = image.Build.ForeignKeysOnly = false;
        targets << image;
    }

    bool wrote = false;
    // The image file that a target wrote into or tried to.
    std::optional<bool> imageWritten;
    QString imagePath;
    for (TTarget &target : targets) {
        if (target.Kind == etkThm && !simulate && !QFileInfo::exists(target.Path)) {
            CreateThmFile(request.ExifToolPath);
            target.Overwrite = true;
        }
        auto params = std::make_unique<TExifToolParams>(codePage);
        BuildExifToolParams(*params, *this, target.Kind, target.Build);
        if (params->GetArgFileText().isEmpty())
            continue;
        wrote = true;
        if (simulate) {
            if (!params->AllEncodable()) {
                log.AddCodePageError(target.Path, params->GetEncodingErrors(), this);
                return false;
            }
            continue;
        }
        QString realPath;
        bool targetExists = false;
        const bool isImage = target.Kind == etkImage || target.Kind == etkCrw;
        if (const QString refusal =
                CheckSaveTarget(target.Path, isImage, GetReadFileStamp(), realPath, targetExists);
            !refusal.isEmpty()) {
            log.Add(target.Path, request.ExifToolPath, platform::Now() - start, RefusalText(target.Path, refusal), 1,
                    std::move(params), QByteArray());
            std::lock_guard guard(FLock);
            FSaveError = true;
            break;
        }
        if (request.DropUnencodable) {
            const QString errors = params->GetEncodingErrors();
            if (!errors.isEmpty()) {
                log.AddCodePageWarning(target.Path, errors);
                std::lock_guard guard(FLock);
                FSaveWarning = true;
            }
            // Left out, not cleared: the file keeps the value it holds.
            params->RemoveNotEncodable();
        }
        bool newSidecar = false;
        if (target.Kind == etkSidecar && !hasSidecar) {
            const int before = log.GetCount();
            CopyMetadataFromFile(target.Path, request.ExifToolPath, false, &log);
            newSidecar = true;
            TImageDataLogItem *copy = log.GetCount() > before ? log.GetItem(log.GetCount() - 1) : nullptr;
            if (copy && copy->Error && IsNothingToCopy(copy->Output)) {
                // An image without tags leaves nothing to copy; the save
                // below makes the sidecar.
                copy->Error = false;
                copy->Warning = true;
            }
            if (copy && copy->Error) {
                std::lock_guard guard(FLock);
                FSaveError = true;
                break;
            }
        }
        if ((target.Kind == etkImage || target.Kind == etkCrw) && !hasXmp && params->IndexOfTag("xmp") >= 0)
            params->InsertXmpCopyArgs(target.Overwrite, keepFileTime, opt(9));
        const bool noBackup = target.Overwrite || newSidecar;
        params->Finish(noBackup, keepFileTime, opt(9));

        const QByteArray before =
            request.CommandsBefore.isEmpty() ? QByteArray() : ExpandUserExecute(request.CommandsBefore + ' ', opt(9));
        const QByteArray after =
            request.CommandsAfter.isEmpty() ? QByteArray() : ExpandUserExecute(' ' + request.CommandsAfter, opt(9));

        // A path the command line cannot carry is worked on through a copy.
        QString exifToolTarget = target.Path;
        bool useCopy = false, copyFailed = false;
        if (!IsCodePageSafe(target.Path, GetCommandLineCodePage())) {
            useCopy = true;
            try {
                exifToolTarget = CreateUniqueTempFile(QStringLiteral("et_img*.") + QFileInfo(target.Path).suffix());
                deleteList.Add(exifToolTarget);
                if (QFileInfo::exists(target.Path))
                    copyFailed = !CopyFileOver(target.Path, exifToolTarget);
            } catch (const ETempFileError &) {
                copyFailed = true;
            }
        }
        // Every command runs on a private copy beside the file, which takes
        // the file's place with one rename when all of them succeeded: a
        // kill or a failure at any step leaves the file as it was. ExifTool
        // writes a new file and renames it over the name it was given, so the
        // copy is a second name of the same file, unless the user's commands
        // tell ExifTool to write into the file itself.
        QString privateCopy;
        if (!useCopy && targetExists) {
            RemoveStaleCopies(realPath);
            const bool inPlace = (before + after).toLower().contains("-overwrite_original_in_place");
            privateCopy = MakePrivateCopy(realPath, !inPlace);
            if (privateCopy.isEmpty()) {
                copyFailed = true;
            } else {
                exifToolTarget = privateCopy;
                for (const QString &suffix : {QString(), QStringLiteral("_original"), QStringLiteral("_exiftool_tmp")})
                    deleteList.Add(privateCopy + suffix);
            }
        }
        TDateTime fileTime = 0;
        if (keepFileTime)
            GetFileModifiedTime(target.Path, fileTime);

        const QByteArray targetPath8 = platform::encodeCodePage(exifToolTarget, GetCommandLineCodePage());
        QByteArray commandLine;
        QByteArray output;
        quint32 exitCode = 0;
        if (copyFailed) {
            exitCode = 1;
            const QString reason = FolderFailureReason(useCopy ? exifToolTarget : realPath, RewriteNeeds(target.Path));
            if (!reason.isEmpty())
                output = RefusalText(target.Path, reason).toUtf8();
            else if (useCopy)
                output = platform::DelphiFormat(GetUiText2(202), {target.Path, exifToolTarget}).toUtf8();
            else
                output = RefusalText(target.Path, QStringLiteral("no working copy could be made beside it")).toUtf8();
        } else {
            const QList<QByteArray> beforeArguments = platform::splitWindowsCommandLine(before);
            const QList<QByteArray> afterArguments = platform::splitWindowsCommandLine(after);
            const bool commonArgs = params->IndexOfTag("execute") >= 0 || (before + after).toLower().contains("-execute");
            const QByteArray argFileText = params->GetArgFileText();
            // The resident ExifTool takes the argument-file lines on its input.
            const std::optional<TExifToolSession::TCommands> resident =
                request.Session ? TExifToolSession::Commands(beforeArguments, argFileText, afterArguments,
                                                             targetPath8, commonArgs)
                                : std::nullopt;
            QString argFile;
            bool argFileOk = true;
            if (!resident) {
                argFileOk = false;
                try {
                    argFile = CreateUniqueTempFile(QStringLiteral("et*.arg"));
                    deleteList.Add(argFile);
                    // The file was just made for us alone (exclusively, mode
                    // 0600) and lives only during this call: written in place,
                    // without the rename and flush that a user's file gets.
                    QFile file(argFile);
                    argFileOk = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                && file.write(argFileText) == argFileText.size() && file.flush();
                } catch (const ETempFileError &) {
                }
            }
            const QByteArray argFile8 = resident ? QByteArray("-") : QFile::encodeName(argFile);
            commandLine = before + " -@ " + (resident ? argFile8 : Quoted(argFile8)) + after;
            if (commonArgs)
                commandLine += " -common_args";
            commandLine += ' ' + Quoted(targetPath8);
            // The same command as an argument vector: no path can become an
            // option, whatever characters it holds.
            QList<QByteArray> arguments = beforeArguments;
            arguments << "-@" << argFile8;
            arguments << afterArguments;
            if (commonArgs)
                arguments << "-common_args";
            arguments << targetPath8;
            const auto runExifTool = [&] {
                return resident ? request.Session->Run(request.ExifToolPath, *resident, ConsoleParametersText(arguments))
                                : RunExifTool(request.ExifToolPath, arguments);
            };

            if (!argFileOk) {
                exitCode = 1;
                output = platform::DelphiFormat(GetUiText2(204), {argFile}).toUtf8();
            } else {
                TExifToolRun run = runExifTool();
                for (int rerun = 0; rerun < 3 && run.Ran && run.ErrorOutput.startsWith("Error renaming temporary file to");
                     ++rerun)
                    run = runExifTool();
                // A non-zero exit code is a failure even when ExifTool gave no reason.
                exitCode = run.ExitCode;
                output = run.ErrorOutput;
                if (exitCode != 0 && output.trimmed().isEmpty())
                    output = "Error: ExifTool ended with exit code " + QByteArray::number(exitCode)
                             + " without a message";
            }
        }
        std::vector<int> fieldIds;
        for (int i = 0; i < params->GetCount(); ++i)
            if (const int id = params->GetParam(i)->FieldId; id > 0)
                fieldIds.push_back(id);
        TImageDataLogItem *entry =
            log.Add(target.Path, request.ExifToolPath, platform::Now() - start,
                    platform::decodeCodePage(output, GetCommandLineCodePage()), int(exitCode), std::move(params),
                    commandLine);
        bool error = entry->Error;
        // ExifTool's word that it wrote is checked on what it wrote, before
        // that takes the image's place.
        const QString result = !privateCopy.isEmpty() ? privateCopy : useCopy ? exifToolTarget : QString();
        if (!error && isImage && !result.isEmpty()) {
            QString failure = CheckWrittenImageFile(result, realPath);
            if (failure.isEmpty() && target.Kind == etkImage)
                failure = CheckWrittenValues(result, *this, fieldIds);
            if (!failure.isEmpty()) {
                entry->Output = platform::DelphiFormat(
                    QStringLiteral("Error: %s not saved: ExifTool reported it written, but %s"), {target.Path, failure});
                entry->Error = error = true;
            }
        }
        // A write that failed for want of room or rights says so, and names
        // the file rather than the working copy ExifTool was given.
        if (error && !copyFailed && IsFileWriteError(entry->Output)) {
            if (const QString reason = FolderFailureReason(realPath, RewriteNeeds(realPath)); !reason.isEmpty())
                entry->Output = RefusalText(target.Path, reason);
        }
        if (!error && !privateCopy.isEmpty()) {
            if (const QString failure = ReplaceByCopy(privateCopy, realPath, !noBackup); !failure.isEmpty()) {
                const QString reason = FolderFailureReason(realPath, RewriteNeeds(realPath));
                entry->Output = reason.isEmpty() ? failure : RefusalText(target.Path, reason);
                entry->Error = error = true;
            }
        }
        if (!error && useCopy) {
            deleteList.Add(exifToolTarget + QStringLiteral("_original"));
            const QString backup = target.Path + QStringLiteral("_original");
            if (!noBackup && QFileInfo::exists(target.Path)
                && !CopyFileOver(exifToolTarget + QStringLiteral("_original"), backup)) {
                entry->Output = platform::DelphiFormat(GetUiText2(205), {backup});
                entry->Error = error = true;
            } else if (!CopyFileOver(exifToolTarget, target.Path)) {
                entry->Output = platform::DelphiFormat(GetUiText2(202), {exifToolTarget, target.Path});
                entry->Error = error = true;
            }
        }
        if (!error) {
            if (keepFileTime && fileTime > 0)
                SetFileModifiedTime(target.Path, fileTime);
            else if (opt(8) && HasTakenDate())
                SetFileModifiedTime(target.Path,
                                    ImageDataVariantNumber(GetItemValue(fiTakenDate)) + GetTakenDateShift());
        }
        if (isImage) {
            imageWritten = !error;
            imagePath = realPath;
        }
        {
            std::lock_guard guard(FLock);
            FSaveError = error;
            FSaveWarning = FSaveWarning || entry->Warning;
        }
        if (error)
            break;
    }

    const TFileStamp readStamp = GetReadFileStamp();
    if (imageWritten && readStamp.IsKnown()) {
        // The file as this save left it is the one the next save expects. A
        // failed save changed no byte of it, only maybe its status: the
        // working copy was a second name of it for a while.
        deleteList.RemoveNow();
        const TFileStamp now = TFileStamp::OfFile(imagePath);
        if (*imageWritten || now.HasSameContent(readStamp))
            SetReadFileStamp(now);
    }
    // Changes that no target took are not saved: with nothing written the
    // save failed; else the part left out is a warning.
    if (!simulate && !GetSaveError() && !request.ForeignKeysOnly && (!wrote || !leftAlone.isEmpty()) && IsModified()) {
        const QString unread = leftAlone + QStringLiteral(" could not be read");
        const QString text =
            wrote ? QStringLiteral("Warning: ") + unread + QStringLiteral(" and was left as it is")
                  : RefusalText(fileName, leftAlone.isEmpty()
                                              ? QStringLiteral("no target takes the changed values with these options")
                                              : unread);
        log.Add(fileName, request.ExifToolPath, platform::Now() - start, text, wrote ? 0 : 1, nullptr, QByteArray());
        std::lock_guard guard(FLock);
        (wrote ? FSaveWarning : FSaveError) = true;
    }
    const bool saved = !GetSaveError();
    if (!simulate && saved && request.RefreshAfterSave) {
        LogWriteLine(lcDataSave, QStringLiteral("Call Refresh"));
        Refresh(true);
    }
    return saved;
}
