// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsBackup.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/Translation.h"
#include "platform/ZipHandles.h"
#include "platform/SafeFile.h"
#include "settings/ZipEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <list>
#include <vector>

namespace {

using platform::ZipArchive;

// Ends the call by throwing, so callers use a handle right after their check without an else
// branch. The unwinding runs the destructors of whatever the caller holds, which is how a
// half-done unpacking gets rid of its folder.
[[noreturn]] void fail(const char *text, const QString &argument, const QString &detail = QString())
{
    // The untranslated English text is the lookup key, so the argument goes in after the lookup.
    // The detail is appended after that, so a "%1" inside it stays as it is.
    QString message = GetText(text).arg(argument);
    if (!detail.isEmpty())
        message += QLatin1String("\r\n") + detail;
    throw ESettingsBackupError(message);
}

QString zipErrorText(zip_t *archive)
{
    return QString::fromLocal8Bit(platform::Zip().error_strerror(platform::Zip().get_error(archive)));
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("The file \"%1\" cannot be read.", path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll has no failure result and just returns what it got, so a read that broke off halfway
    // shows up only in the file's error state.
    if (file.error() != QFileDevice::NoError)
        fail("The file \"%1\" cannot be read.", path, file.errorString());
    return bytes;
}

bool isTemplateName(const QString &name)
{
    return name.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive);
}

// The member an entry name stands for ("templates/x.xmp" keeps its name), or
// empty for an entry the restore does not take.
QString memberOf(const QString &name)
{
    // The comparison ignores case but the listed spelling is returned: "CONFIG.INI" becomes
    // "config.ini". Has() looks names up exactly and depends on this.
    for (const char *member : SettingsBackupMembers)
        if (name.compare(QLatin1String(member), Qt::CaseInsensitive) == 0)
            return QLatin1String(member);
    const QString prefix = QLatin1String(SettingsBackupTemplates) + QLatin1Char('/');
    if (name.startsWith(prefix, Qt::CaseInsensitive)) {
        const QString file = name.mid(prefix.size());
        // Only files directly inside the folder count. "Templates/a.xmp" gives "templates/a.xmp",
        // while "templates/" and "templates/sub/a.xmp" both give an empty result.
        if (!file.isEmpty() && file != QLatin1String(".") && !file.contains(QLatin1Char('/')))
            return prefix + file;
    }
    return {};
}

} // namespace

void BackupToFile(const QString &configFileName, const QString &zipFileName)
{
    const QDir folder = QFileInfo(configFileName).absoluteDir();
    struct Member
    {
        QString Name;
        QString Path;
    };
    // The settings file goes in without a check that it exists, unlike the optional members below.
    // If it is missing, readWholeFile raises, so no backup is made without it.
    std::vector<Member> members{{QStringLiteral("config.ini"), configFileName}};
    for (const char *member : SettingsBackupMembers) {
        const QString name = QLatin1String(member);
        if (name != QLatin1String("config.ini") && QFileInfo(folder.filePath(name)).isFile())
            members.push_back({name, folder.filePath(name)});
    }
    const QDir templates(folder.filePath(QLatin1String(SettingsBackupTemplates)));
    // A missing templates folder simply lists no files. Hidden files are asked for explicitly
    // because QDir leaves them out otherwise.
    for (const QFileInfo &file : templates.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (isTemplateName(file.fileName()))
            members.push_back({QLatin1String(SettingsBackupTemplates) + QLatin1Char('/') + file.fileName(),
                               file.filePath()});

    // The bytes stay alive until the archive is closed, which is when libzip
    // reads its sources.
    std::list<QByteArray> contents;
    // Contents are read in the order of members, and the loop that adds the entries walks both
    // lists in step. An unreadable member fails here, before the target is touched.
    for (const Member &member : members)
        contents.push_back(readWholeFile(member.Path));

    // The archive is built in memory and written like the settings file it
    // holds: beside the target, renamed over it when whole, and readable by
    // its owner alone, as it carries the stored passwords.
    if (const QString missing = platform::ZipMissing(); !missing.isEmpty())
        fail("The backup \"%1\" cannot be written.", zipFileName, missing);
    zip_error_t error;
    platform::Zip().error_init(&error);
    zip_source_t *buffer = platform::Zip().source_buffer_create(nullptr, 0, 0, &error);
    ZipArchive archive(buffer ? platform::Zip().open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr);
    if (!archive) {
        const QString detail = QString::fromLocal8Bit(platform::Zip().error_strerror(&error));
        platform::Zip().error_fini(&error);
        // libzip takes over the source only when opening succeeds, so after a failed open it still
        // has to be freed here.
        if (buffer)
            platform::Zip().source_free(buffer);
        fail("The backup \"%1\" cannot be written.", zipFileName, detail);
    }
    platform::Zip().error_fini(&error);
    // The archive owns the source now; the bytes are read back after it closed.
    platform::Zip().source_keep(buffer);
    // Closing the archive drops one reference to the source. This second one keeps the finished
    // zip bytes readable afterwards.
    const platform::ZipSource kept(buffer);
    auto content = contents.begin();
    for (const Member &member : members) {
        zip_source_t *source = platform::Zip().source_buffer(archive.get(), content->constData(), zip_uint64_t(content->size()), 0);
        ++content;
        const zip_int64_t index =
            source ? platform::Zip().file_add(archive.get(), member.Name.toUtf8().constData(), source,
                                  ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                   : -1;
        // A source belongs to the archive once file_add has succeeded. When adding fails it is
        // still ours and must be freed, but when source_buffer itself failed there is nothing to
        // free.
        if (index < 0) {
            if (source)
                platform::Zip().source_free(source);
            fail("The backup \"%1\" cannot be written.", zipFileName, zipErrorText(archive.get()));
        }
        // Without this the entry would carry the time of the backup instead of the time the member
        // was last changed.
        const QDateTime modified = QFileInfo(member.Path).lastModified();
        platform::Zip().file_set_mtime(archive.get(), zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
    }
    // This call does the real compressing and writing. On failure libzip leaves the archive open,
    // so its error text can still be read and the handle still has to dispose of it.
    if (platform::Zip().close(archive.get()) != 0)
        fail("The backup \"%1\" cannot be written.", zipFileName, zipErrorText(archive.get()));
    // A successful close has freed the archive, so the handle must let go of the pointer or it
    // would be released a second time.
    archive.release(); // closed

    QByteArray bytes;
    if (platform::Zip().source_open(buffer) != 0)
        fail("The backup \"%1\" cannot be written.", zipFileName);
    char chunk[65536];
    zip_int64_t n = 0;
    // source_read gives the number of bytes, 0 at the end and a negative value on an error. The
    // error is tested after the loop, so that the source is closed on both ways out.
    while ((n = platform::Zip().source_read(buffer, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, qsizetype(n));
    platform::Zip().source_close(buffer);
    if (n < 0)
        fail("The backup \"%1\" cannot be written.", zipFileName);
    if (const platform::Status written =
            platform::writeFileSafely(zipFileName, bytes, platform::SafeFileWriter::Access::Private);
        !written)
        fail("The backup \"%1\" cannot be written.", zipFileName, written.error());
}

// QTemporaryDir replaces the six X with random characters and creates the folder at once. A
// failure does not throw here; ExtractBackup asks isValid() for it.
TExtractedBackup::TExtractedBackup(const QString &parentFolder)
    : FDir(QDir(parentFolder).filePath(QStringLiteral("lodestamp_backup-XXXXXX")))
{
}

std::unique_ptr<TExtractedBackup> ExtractBackup(const QString &zipFileName, const QString &tempRoot,
                                                const TBackupLimits &limits)
{
    const QString root = tempRoot.isEmpty() ? GetTempFolder() : tempRoot;
    if (root.isEmpty())
        fail("The backup \"%1\" cannot be unpacked: there is no private temporary folder.", zipFileName);

    if (const QString missing = platform::ZipMissing(); !missing.isEmpty())
        fail("The backup \"%1\" cannot be unpacked.", zipFileName, missing);
    int error = 0;
    ZipArchive archive(platform::Zip().open(QFile::encodeName(zipFileName).constData(), ZIP_RDONLY, &error));
    if (!archive)
        fail("The file \"%1\" is no settings backup.", zipFileName);

    // Every entry is checked before anything is written: an archive built to
    // reach outside the folder is refused as a whole.
    struct Entry
    {
        zip_uint64_t Index;
        QString Member;
    };
    std::vector<Entry> entries;
    const zip_int64_t count = platform::Zip().get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // With this flag libzip converts the name to UTF-8 whatever the archive stored, which is
        // why fromUtf8 suits every entry.
        const char *rawName = platform::Zip().get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!rawName)
            fail("The backup \"%1\" cannot be read.", zipFileName, zipErrorText(archive.get()));
        const QString name = QString::fromUtf8(rawName);
        // Entries that the restore would ignore are checked too, so one bad name refuses the
        // backup even if it belongs to no member.
        if (const QString why = UnsafeZipEntry(archive.get(), zip_uint64_t(i), name); !why.isEmpty())
            fail("The backup \"%1\" cannot be restored.", zipFileName,
                 GetText("Its entry \"%1\" has %2.").arg(name, why));
        // Backslashes count as separators here, so "templates\a.xmp" is recognised as the member
        // "templates/a.xmp".
        const QString member = memberOf(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!member.isEmpty())
            entries.push_back({zip_uint64_t(i), member});
    }

    // From here on the pointer owns the folder: each fail below destroys it and removes what was
    // unpacked so far.
    auto extracted = std::make_unique<TExtractedBackup>(root);
    if (!extracted->FDir.isValid())
        fail("The backup \"%1\" cannot be unpacked.", zipFileName, extracted->FDir.errorString());
    const QDir folder(extracted->FDir.path());
    qint64 total = 0;
    for (const Entry &entry : entries) {
        if (entry.Member.contains(QLatin1Char('/')) && !folder.mkpath(QFileInfo(entry.Member).path()))
            fail("The backup \"%1\" cannot be unpacked.", zipFileName);
        platform::ZipEntry source(platform::Zip().fopen_index(archive.get(), entry.Index, 0));
        if (!source)
            fail("The backup \"%1\" cannot be read.", zipFileName, zipErrorText(archive.get()));
        // Two entries can stand for the same member, for instance by differing in case. The later
        // one then truncates and replaces the earlier one, and the member is listed once.
        QFile target(folder.filePath(entry.Member));
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("The backup \"%1\" cannot be unpacked.", zipFileName, target.errorString());
        // The sizes in the archive are not trusted: the bytes are counted as
        // they come.
        qint64 written = 0;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = platform::Zip().fread(source.get(), buffer, sizeof buffer);
            if (n < 0)
                fail("The backup \"%1\" cannot be read.", zipFileName, entry.Member);
            if (n == 0)
                break;
            written += n;
            total += n;
            // One count runs per entry and one over all of them, and both are tested before the
            // write. With the default limits of 64 and 256 MiB, five entries of 60 MiB pass one by
            // one, but the fifth is refused once the total goes beyond 256.
            if (written > limits.MemberSize || total > limits.TotalSize)
                fail("The backup \"%1\" cannot be restored.", zipFileName,
                     GetText("Its entry \"%1\" is too large.").arg(entry.Member));
            if (target.write(buffer, n) != n)
                fail("The backup \"%1\" cannot be unpacked.", zipFileName, target.errorString());
        }
        // QFile buffers its writes, and its destructor could not report a full disk. Flushing here
        // turns that into a failure of the restore.
        if (!target.flush())
            fail("The backup \"%1\" cannot be unpacked.", zipFileName, target.errorString());
        if (!extracted->FMembers.contains(entry.Member))
            extracted->FMembers << entry.Member;
    }
    return extracted;
}
