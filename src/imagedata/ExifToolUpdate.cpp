// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifToolUpdate.h"

#include "foundation/ArchiveEntries.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "imagedata/ExifTool.h"
#include "platform/DelphiFormat.h"
#include "platform/OnDemandLibrary.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using platform::DelphiFormat;

// The two parts of the Perl distribution that make the program.
constexpr const char *ProgramParts[] = {"exiftool", "lib"};

// Single way out for failures in this code: every refusal becomes an EExifToolUpdateError carrying
// a translated message. Being noreturn, it lets callers carry on without a return value after it.
[[noreturn]] void fail(const QString &message)
{
    throw EExifToolUpdateError(message);
}

// Keeps at least one character, so the root "/" stays "/", while "/opt/tools//" becomes
// "/opt/tools".
QString withoutSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Asks with lstat, so a link whose target is gone still counts as existing. Such a link occupies
// its name too and has to be moved aside like a real file.
bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A plain rename(2) works only within one file system and leaves its reason in errno, which
// MoveIntoTools reads straight after a failure.
bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes a file, a link or a folder tree; links are removed, never followed.
bool removePath(const QString &path)
{
    // QFileInfo::isDir() follows links, so a link to a folder has to be ruled out separately; it
    // then goes to unlink, which leaves its target alone. A path that does not exist counts as
    // removed.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// libarchive, with the compression libraries it brings, is loaded when an
// update is unpacked rather than at every start.
struct TArchiveApi {
    // Each pointer takes its exact type from the libarchive header through decltype. A further
    // function needs both a field here and a Resolve line in Archive().
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&archive_read_open_filename) read_open_filename = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_symlink) entry_symlink = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_size) entry_size = nullptr;
    decltype(&archive_read_data_skip) read_data_skip = nullptr;
    decltype(&archive_entry_perm) entry_perm = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

const TArchiveApi &Archive()
{
    // Loaded on the first call and then kept for the life of the process. The && chain stops at
    // the first symbol that is missing. If the table comes back with an error, that result is kept
    // as well, and each later call throws again without another attempt.
    static const TArchiveApi loaded = platform::OnDemandLibrary::LoadTable<TArchiveApi>(
        "libarchive.so.13", [](auto &library, TArchiveApi &api) {
            return library.Resolve("archive_read_free", api.read_free)
                   && library.Resolve("archive_read_new", api.read_new)
                   && library.Resolve("archive_read_support_filter_gzip", api.read_support_filter_gzip)
                   && library.Resolve("archive_read_support_format_tar", api.read_support_format_tar)
                   && library.Resolve("archive_read_open_filename", api.read_open_filename)
                   && library.Resolve("archive_error_string", api.error_string)
                   && library.Resolve("archive_entry_pathname_utf8", api.entry_pathname_utf8)
                   && library.Resolve("archive_entry_pathname", api.entry_pathname)
                   && library.Resolve("archive_read_next_header", api.read_next_header)
                   && library.Resolve("archive_entry_hardlink", api.entry_hardlink)
                   && library.Resolve("archive_entry_symlink", api.entry_symlink)
                   && library.Resolve("archive_entry_filetype", api.entry_filetype)
                   && library.Resolve("archive_entry_size", api.entry_size)
                   && library.Resolve("archive_read_data_skip", api.read_data_skip)
                   && library.Resolve("archive_entry_perm", api.entry_perm)
                   && library.Resolve("archive_read_data", api.read_data);
        });
    if (!loaded.Error.isEmpty())
        fail(GetText("The archive cannot be read: %1").arg(QString::fromLocal8Bit(loaded.Error)));
    return loaded;
}

struct ArchiveCloser {
    // A reader can only have been created through a loaded table, so the Archive() call here does
    // not throw during cleanup. unique_ptr skips the deleter for a null pointer.
    void operator()(archive *a) const { Archive().read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

// Only the gzip filter and the tar format are switched on, so a zip or xz file ends as a read
// error, here or at its first header. Each call starts at the first entry again, which is how
// UnpackTarGz gets its two passes.
ArchiveReader openTarGz(const QString &file)
{
    ArchiveReader reader(Archive().read_new());
    Archive().read_support_filter_gzip(reader.get());
    Archive().read_support_format_tar(reader.get());
    if (Archive().read_open_filename(reader.get(), QFile::encodeName(file).constData(), 65536) != ARCHIVE_OK)
        fail(GetText("The archive cannot be read: %1").arg(QString::fromLocal8Bit(Archive().error_string(reader.get()))));
    return reader;
}

QString entryName(archive_entry *entry)
{
    // The UTF-8 form is null when libarchive cannot convert the stored name; the raw bytes are
    // then read in the local encoding. An entry without any name gives an empty string, which the
    // first pass refuses.
    if (const char *utf8 = Archive().entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *raw = Archive().entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// The reason completes the sentence "its entry ... has", so it must be a noun phrase such as "no
// name".
[[noreturn]] void refuseEntry(const QString &name, const QString &why)
{
    fail(GetText("The archive cannot be installed: its entry \"%1\" has %2.").arg(name, why));
}

[[noreturn]] void readFailed(archive *reader)
{
    fail(GetText("The archive cannot be read: %1").arg(QString::fromLocal8Bit(Archive().error_string(reader))));
}

// write may take only part of the data, so the loop advances by what was accepted until nothing is
// left. An interruption by a signal is retried; any other result of zero or less ends the update.
void writeAll(int fd, const char *data, size_t size, const QString &name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(GetText("\"%1\" cannot be written: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        data += n;
        size -= size_t(n);
    }
}

// The folder holding "exiftool" and "lib": the archive's one top folder, or
// the unpacked folder itself.
QString findDistribution(const QString &folder)
{
    // Links do not count for either part: both must be real, since they are later renamed into the
    // tools folder and a link would be moved in place of its content.
    const auto holdsProgram = [](const QString &dir) {
        const QFileInfo script(dir + QLatin1String("/exiftool"));
        const QFileInfo lib(dir + QLatin1String("/lib"));
        return script.isFile() && !script.isSymLink() && lib.isDir() && !lib.isSymLink();
    };
    if (holdsProgram(folder))
        return folder;
    // Hidden entries are listed too, so one top folder with a stray dot file beside it makes two
    // entries and the result is empty. The caller reports that as an archive without a program.
    const QFileInfoList top = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top.size() == 1 && top.first().isDir() && holdsProgram(top.first().filePath()))
        return top.first().filePath();
    return {};
}

// Makes the script start with Debian's perl, keeping the options of its first
// line ("#!/usr/bin/perl -w"); false for a file that is no Perl script.
bool pointScriptAtPerl(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    const qsizetype end = text.indexOf('\n');
    const QByteArray first = text.left(end < 0 ? text.size() : end);
    // The interpreter must be a single word ending in "perl", so "#!/usr/bin/perl -w" matches and
    // captures " -w", while "#!/usr/bin/env perl" does not. Trimming drops a carriage return
    // before the match.
    static const QRegularExpression shebang(QStringLiteral("^#!\\s*\\S*perl(\\s.*)?$"));
    const QRegularExpressionMatch match = shebang.match(QString::fromLatin1(first).trimmed());
    if (!match.hasMatch())
        return false;
    // The captured options still begin with their blank, so they can be appended directly to the
    // new interpreter path. Only the first line is replaced; the remaining bytes are written back
    // as they were read.
    text.replace(0, first.size(), "#!" + QByteArray(ExifToolPerl) + match.captured(1).toLatin1());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        return false;
    file.close();
    // The script is made executable here whatever mode its archive entry had.
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// A file that takes no more than its limit; a longer download fails as a
// write error of the client.
class TLimitedFile : public QFile
{
public:
    TLimitedFile(const QString &name, qint64 limit) : QFile(name), FLimit(limit) {}

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        // Comparing with the remaining room avoids adding two large numbers. A block that does not
        // fit is refused whole: with a limit of 100 and 90 written, 10 more bytes pass and 11
        // return -1.
        if (size > FLimit - FWritten)
            return -1;
        const qint64 n = QFile::writeData(data, size);
        if (n > 0)
            FWritten += n;
        return n;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

// Gives lowercase hex, the same form FindPublishedSha256 returns. A file that cannot be read gives
// an empty result, which never equals the non-empty checksum Install compares it with.
QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace

QByteArray FindPublishedSha256(const QByteArray &list, const QString &fileName)
{
    // Accepts "SHA256(name)= digest" and "SHA2-256(name)= digest" with exactly 64 hex digits; the
    // blanks allowed at the end also cover a carriage return. Lines for other hash types do not
    // match and are passed over.
    static const QRegularExpression line(
        QStringLiteral("^\\s*SHA(?:2-)?256\\s*\\((.+)\\)\\s*=\\s*([0-9A-Fa-f]{64})\\s*$"));
    for (const QByteArray &raw : list.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        // The whole name must agree, including letter case. The first matching line wins, and its
        // digest is lowered so that it can be compared with sha256OfFile.
        if (match.hasMatch() && match.captured(1).trimmed() == fileName)
            return match.captured(2).toLatin1().toLower();
    }
    return {};
}

// Only the path part of the address counts, so a query is ignored: a path "/x/a.tar.gz" gives
// "a.tar.gz". A path ending in a slash or an empty one gives an empty name, which Install refuses.
QString DownloadFileName(const QByteArray &url)
{
    const QString path = QUrl(QString::fromLatin1(url)).path();
    return path.endsWith(QLatin1Char('/')) ? QString() : path.section(QLatin1Char('/'), -1);
}

bool IsHttpsAddress(const QByteArray &url)
{
    // Strict parsing refuses malformed addresses instead of repairing them. QUrl lowers the
    // scheme, so "HTTPS" is accepted as well.
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

// The folder should be new and empty, because a file that already exists makes the unpacking fail.
// Errors are thrown, and files written up to then stay behind for the caller to remove; Install
// does so through its temporary folder.
void UnpackTarGz(const QString &archiveFile, const QString &folder, const TArchiveLimits &limits)
{
    // First pass: every entry is looked at before a byte is written.
    {
        ArchiveReader reader = openTarGz(archiveFile);
        archive_entry *entry = nullptr;
        qint64 count = 0;
        qint64 total = 0;
        int result = ARCHIVE_OK;
        while ((result = Archive().read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            const QString name = entryName(entry);
            if (name.isEmpty())
                refuseEntry(name, GetText("no name"));
            if (const QString why = ArchiveEntryNameProblem(name); !why.isEmpty())
                refuseEntry(name, why);
            // Links are refused before the type is checked because a tar hard link may otherwise
            // look like a regular file. What remains after both checks is plain files and folders.
            if (Archive().entry_hardlink(entry) || Archive().entry_symlink(entry)
                || Archive().entry_filetype(entry) == AE_IFLNK)
                refuseEntry(name, ArchiveEntryLinkProblem());
            const mode_t type = Archive().entry_filetype(entry);
            if (type != AE_IFREG && type != AE_IFDIR)
                refuseEntry(name, GetText("a special file type"));
            // Sums the sizes the headers declare, with a negative one counted as 0. Reaching a
            // limit exactly is allowed: with Entries at 1000, the 1001st entry fails.
            total += std::max<qint64>(0, Archive().entry_size(entry));
            if (++count > limits.Entries || total > limits.TotalSize)
                fail(GetText("The archive cannot be installed: it is too large."));
            if (Archive().read_data_skip(reader.get()) != ARCHIVE_OK)
                readFailed(reader.get());
        }
        // The loop ends at any result but ARCHIVE_OK, so only a regular end of archive passes; a
        // damaged or cut-off file, and even a libarchive warning, stops here before anything is
        // written.
        if (result != ARCHIVE_EOF)
            readFailed(reader.get());
    }

    // Second pass: the checked entries, counted again as they come.
    ArchiveReader reader = openTarGz(archiveFile);
    const QDir target(folder);
    archive_entry *entry = nullptr;
    qint64 total = 0;
    int result = ARCHIVE_OK;
    std::vector<char> buffer(65536);
    while ((result = Archive().read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = NormalizeArchiveEntryName(entryName(entry));
        if (name.isEmpty())
            continue; // "./"
        const QString path = target.filePath(name);
        if (Archive().entry_filetype(entry) == AE_IFDIR) {
            if (!target.mkpath(name))
                fail(GetText("\"%1\" cannot be created.").arg(name));
            continue;
        }
        // An archive need not list a folder before the files in it, or at all, so the parent is
        // made on demand. mkpath also succeeds when the folder exists.
        if (name.contains(QLatin1Char('/')) && !target.mkpath(QFileInfo(name).path()))
            fail(GetText("\"%1\" cannot be created.").arg(name));
        // Reduces the stored permissions to two cases: any execute bit gives 0755, otherwise 0644.
        // So 0700 becomes 0755 and 0600 becomes 0644, before the process's umask applies;
        // set-user-id bits are dropped.
        const mode_t mode = (Archive().entry_perm(entry) & 0111) ? 0755 : 0644;
        // O_EXCL makes a second entry with the same name fail instead of overwriting the first,
        // and O_NOFOLLOW refuses a link at the final name.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode);
        if (fd < 0)
            fail(GetText("\"%1\" cannot be written: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        // Closes the descriptor at the end of each entry, also when a read or write error throws
        // out of the loop below.
        const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *f) {
            ::close(*f);
            delete f;
        });
        for (;;) {
            const la_ssize_t n = Archive().read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                readFailed(reader.get());
            if (n == 0)
                break;
            // This time the bytes actually unpacked are counted, and the check comes before they
            // are written, so the total on disk stays within TotalSize.
            total += n;
            if (total > limits.TotalSize)
                fail(GetText("The archive cannot be installed: it is too large."));
            writeAll(fd, buffer.data(), size_t(n), name);
        }
    }
    if (result != ARCHIVE_EOF)
        readFailed(reader.get());
}

// The runner is held by reference and must outlive the installer. The folder is stored without a
// trailing slash because all paths are built by appending "/...".
TExifToolInstaller::TExifToolInstaller(TExifTool &runner, const QString &toolsFolder)
    : FRunner(runner), FTools(withoutSlash(QDir::cleanPath(toolsFolder)))
{
}

QString TExifToolInstaller::ProgramPath() const
{
    return FTools + QLatin1String("/exiftool");
}

// Despite its file-like name, a backup made by MoveIntoTools is a folder, holding the previous
// "exiftool" and "lib".
QString TExifToolInstaller::BackupPath() const
{
    return FTools + QLatin1String("/exiftool.bak");
}

void TExifToolInstaller::Download(const QByteArray &url, const QByteArray &version, QIODevice &target, qint64 maxSize)
{
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    client->SetReadTimeout(ReadTimeout);
    // The optional hook runs after the time-out is set and before the request is sent, so it can
    // still adjust the client.
    if (FRunner.PrepareHttp)
        FRunner.PrepareHttp(*client);
    client->OnProgress = OnProgress;
    THttpRequest request;
    request.Url = url;
    request.HttpsOnly = true;
    request.MaxReplySize = maxSize;
    try {
        client->Send(request, target);
    } catch (const EHttpError &e) {
        // Only HTTP errors are turned into an update error here. The address passes through
        // MaskSecretsInUrl first, since the message is meant for display.
        fail(DelphiFormat(GetUiText2(263), {QString::fromLatin1(version), QString::fromLatin1(MaskSecretsInUrl(url)),
                                            QString::fromUtf8(e.what())}));
    }
}

void TExifToolInstaller::Install(const TExifToolVersionItem &release)
{
    const QString version = QString::fromLatin1(release.Version);
    // Both addresses are checked before any network access. The file name matters beyond display:
    // it is the key by which the checksum is looked up.
    const QString fileName = DownloadFileName(release.DownloadUrl);
    if (!IsHttpsAddress(release.DownloadUrl) || fileName.isEmpty())
        fail(GetText("ExifTool %1 is installed only from an HTTPS address, not from\r\n%2")
                 .arg(version, QString::fromLatin1(MaskSecretsInUrl(release.DownloadUrl))));
    if (!IsHttpsAddress(FRunner.ChecksumsUrl))
        fail(GetText("The checksums of ExifTool are read only from an HTTPS address, not from\r\n%1")
                 .arg(QString::fromLatin1(MaskSecretsInUrl(FRunner.ChecksumsUrl))));

    // The published checksum first: without one nothing is downloaded.
    QByteArray checksums;
    {
        // The buffer writes into checksums, so it is confined to this block and finished before
        // the list is searched.
        QBuffer buffer(&checksums);
        buffer.open(QIODevice::WriteOnly);
        Download(FRunner.ChecksumsUrl, release.Version, buffer, 4 * 1024 * 1024);
    }
    const QByteArray expected = FindPublishedSha256(checksums, fileName);
    if (expected.isEmpty())
        fail(GetText("The ExifTool site publishes no SHA-256 checksum for \"%1\"; ExifTool %2 has not been installed.")
                 .arg(fileName, version));

    const QString archiveFile = CreateUniqueTempFile(QStringLiteral("exiftool*.tar.gz"));
    // A scope guard rather than an owner: it points at the local string and deletes the file of
    // that name on every way out. It must be declared after archiveFile, so that it is destroyed
    // first.
    const std::unique_ptr<const QString, void (*)(const QString *)> removeArchive(
        &archiveFile, [](const QString *file) { QFile::remove(*file); });
    {
        TLimitedFile file(archiveFile, MaxDownloadSize);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(GetText("\"%1\" cannot be written: %2").arg(archiveFile, file.errorString()));
        // No size is given to the request; TLimitedFile enforces MaxDownloadSize as the data
        // arrives.
        Download(release.DownloadUrl, release.Version, file, 0);
        // Bytes accepted by write may still sit in the file's buffer, so a full disk can show up
        // only now. The file is also closed by the end of this block, before the checksum reads
        // it.
        if (!file.flush())
            fail(GetText("\"%1\" cannot be written: %2").arg(archiveFile, file.errorString()));
    }
    if (sha256OfFile(archiveFile) != expected)
        fail(GetText("The download of ExifTool %1 does not match the checksum the ExifTool site publishes; "
                     "nothing has been installed.")
                 .arg(version));

    // Unpacked privately beside the program, so that moving it in is a rename.
    const bool madeTools = !QFileInfo(FTools).isDir();
    if (madeTools && !QDir().mkpath(FTools))
        fail(GetText("The folder \"%1\" cannot be created.").arg(FTools));
    try {
        // Lying inside the tools folder puts it on the same file system in the usual case, which
        // rename needs. Its destructor deletes whatever is left in it, so MoveIntoTools must carry
        // out everything worth keeping before this block ends.
        QTemporaryDir staging(FTools + QLatin1String("/.exiftool-update-XXXXXX"));
        if (!staging.isValid())
            fail(GetText("The folder \"%1\" cannot be created.").arg(staging.path()));
        const QString unpacked = staging.filePath(QStringLiteral("new"));
        if (!QDir().mkdir(unpacked))
            fail(GetText("The folder \"%1\" cannot be created.").arg(unpacked));
        UnpackTarGz(archiveFile, unpacked, Limits);
        const QString distribution = findDistribution(unpacked);
        if (distribution.isEmpty() || !pointScriptAtPerl(distribution + QLatin1String("/exiftool")))
            fail(GetText("The archive of ExifTool %1 holds no ExifTool program.").arg(version));
        MoveIntoTools(distribution, staging.path(), release.Version);
    } catch (...) {
        // By now the unwinding has destroyed the staging folder declared inside the try block;
        // otherwise the tools folder could not be empty here.
        if (madeTools)
            QDir().rmdir(FTools); // only when still empty
        throw;
    }
}

void TExifToolInstaller::MoveIntoTools(const QString &distribution, const QString &staging,
                                       const QByteArray &version)
{
    // The previous program is parked inside the staging folder, next to "new". Unless it is moved
    // back or becomes the backup, it disappears with that folder.
    const QString old = staging + QLatin1String("/old");
    if (!QDir().mkdir(old))
        fail(GetText("The folder \"%1\" cannot be created.").arg(old));
    struct Move {
        QString From, To;
    };
    // Journal of the renames that succeeded, in order. It is what undo works from, so every move
    // of a program part must go through the move lambda.
    std::vector<Move> done;
    const auto undo = [&] {
        // Goes backwards because the names are reused: the new "lib" must leave the tools folder
        // before the old one can return to it. A failed step is logged and the others are still
        // tried.
        for (auto move = done.rbegin(); move != done.rend(); ++move)
            if (!renamePath(move->To, move->From))
                LogWriteLine(lcError, QStringLiteral("ExifTool update: \"%1\" could not be moved back to \"%2\"")
                                          .arg(move->To, move->From));
        done.clear();
    };
    const auto move = [&](const QString &from, const QString &to) {
        if (!renamePath(from, to)) {
            // The reason is fetched before undo, whose own renames and logging could change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            undo();
            fail(GetText("ExifTool %1 cannot be moved into \"%2\": %3")
                     .arg(QString::fromLatin1(version), FTools, reason));
        }
        done.push_back({from, to});
    };
    // Both old parts are set aside before a new one comes in, since rename cannot replace a folder
    // that has content. On a first installation neither exists and nothing is moved.
    for (const char *part : ProgramParts) {
        const QString installed = FTools + QLatin1Char('/') + QLatin1String(part);
        if (exists(installed))
            move(installed, old + QLatin1Char('/') + QLatin1String(part));
    }
    for (const char *part : ProgramParts)
        move(distribution + QLatin1Char('/') + QLatin1String(part), FTools + QLatin1Char('/') + QLatin1String(part));

    // The first run of the new program.
    const QString previousPath = FRunner.Path();
    FRunner.SetPath(ProgramPath());
    const QByteArray reported = FRunner.GetInstalledVersion();
    // The text must equal the release's version exactly; an empty or unexpected answer counts as
    // failure. The files are put back first, then the runner's path, and the message quotes at
    // most 40 bytes of the answer.
    if (reported != version) {
        undo();
        FRunner.SetPath(previousPath);
        fail(GetText("The new ExifTool reports the version \"%1\" instead of %2; the previous program has been kept.")
                 .arg(QString::fromUtf8(reported.left(40)), QString::fromLatin1(version)));
    }

    // The previous program becomes the backup.
    if (!QDir(old).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The earlier backup has to go first because rename does not replace a folder with
        // content. The new program has already proved itself by now, so trouble with the backup is
        // only logged and does not fail the installation.
        if (exists(BackupPath()) && !removePath(BackupPath()))
            LogWriteLine(lcError, QStringLiteral("ExifTool update: the old backup \"%1\" stays").arg(BackupPath()));
        else if (!renamePath(old, BackupPath()))
            LogWriteLine(lcError, QStringLiteral("ExifTool update: no backup of the previous program was kept"));
    }
}
