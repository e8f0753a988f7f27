// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LanguagePacks.h"

#include "foundation/ArchiveEntries.h"
#include "foundation/HttpClient.h"
#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "platform/ZipHandles.h"
#include "settings/ZipEntries.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// Downloads, checks and installs language packs, which are zip archives unpacked into one folder
// per language code. An install builds the complete new folder beside the installed one: a copy of
// the present files, then the pack's files over them, then a check of the catalogues. Only after
// that do two renames put it in place. Errors are thrown as ELanguagePackError through this
// function, so a step that fails before the renames leaves the installed folder as it was.
[[noreturn]] void fail(const QString &message)
{
    throw ELanguagePackError(message);
}

QString withoutSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Copies the regular files of the installed folder; links are left out and
// never followed (QDirIterator descends into no linked folder).
void copyInstalled(const QString &from, const QString &to)
{
    const QFileInfo folder(from);
    // With no installed folder there is nothing to copy, and the staging folder starts empty.
    if (!folder.isDir() || folder.isSymLink())
        return;
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(from).relativeFilePath(path);
        // For a file at the top the relative folder is ".", which exists already. The result is
        // not looked at, since a folder that could not be made shows as a failed copy below.
        QDir(to).mkpath(QFileInfo(relative).path());
        if (!QFile::copy(path, QDir(to).filePath(relative)))
            fail(GetText("The file \"%1\" cannot be copied.").arg(path));
    }
}

// Unpacks the pack over the folder; gives the names of the files it held.
QStringList unpack(const QByteArray &bytes, const QString &folder, const TLanguagePackLimits &limits)
{
    if (const QString missing = platform::ZipMissing(); !missing.isEmpty())
        fail(GetText("The language pack cannot be unpacked: %1").arg(missing));
    zip_error_t error;
    platform::Zip().error_init(&error);
    // The 0 tells libzip not to free the data. The source refers to the caller's bytes without
    // copying them, so they must stay alive and unchanged until the archive is closed.
    zip_source_t *source = platform::Zip().source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    platform::ZipArchive archive(source ? platform::Zip().open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    if (!archive) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free. This and the clean-up of the error have to come before fail, which throws.
        if (source)
            platform::Zip().source_free(source);
        platform::Zip().error_fini(&error);
        fail(GetText("The language pack is no zip archive."));
    }
    platform::Zip().error_fini(&error);

    // Every entry is checked before anything is written.
    const zip_int64_t count = platform::Zip().get_num_entries(archive.get(), 0);
    if (count > limits.Entries)
        fail(GetText("The language pack is too large."));
    // Sum of the sizes stated in the archive, which refuses a pack that is too large before a file
    // is written. An entry without a stated size adds nothing here; the second loop counts the
    // bytes that really come out.
    qint64 announced = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = platform::Zip().get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            fail(GetText("The language pack cannot be read."));
        const QString name = QString::fromUtf8(raw);
        if (const QString why = UnsafeZipEntry(archive.get(), zip_uint64_t(i), name); !why.isEmpty())
            fail(GetText("The language pack cannot be installed: its entry \"%1\" has %2.").arg(name, why));
        zip_stat_t stat;
        // The size field has a meaning only when its bit in valid is set.
        if (platform::Zip().stat_index(archive.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            announced += qint64(stat.size);
        if (announced > limits.TotalSize)
            fail(GetText("The language pack is too large."));
    }

    const QDir target(folder);
    QStringList names;
    qint64 total = 0;
    char buffer[65536];
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString raw = QString::fromUtf8(platform::Zip().get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        const QString name = NormalizeArchiveEntryName(raw);
        if (name.isEmpty())
            continue;
        // A trailing slash marks a folder entry. It is looked for in the raw name, not in the
        // normalised one.
        if (raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\'))) {
            if (!target.mkpath(name))
                fail(GetText("The folder \"%1\" cannot be created.").arg(name));
            continue;
        }
        // Archives need not list their folders, so the parent of a file is made here as well.
        if (name.contains(QLatin1Char('/')) && !target.mkpath(QFileInfo(name).path()))
            fail(GetText("The folder \"%1\" cannot be created.").arg(QFileInfo(name).path()));
        platform::ZipEntry entry(platform::Zip().fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            fail(GetText("The language pack cannot be read."));
        const QString path = target.filePath(name);
        // The folder already holds copies of the installed files, and NewOnly refuses to open an
        // existing one. When two entries have the same name, the later one wins.
        QFile::remove(path); // an installed file of that name gives way
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(GetText("The file \"%1\" cannot be written.").arg(name));
        for (;;) {
            const zip_int64_t n = platform::Zip().fread(entry.get(), buffer, sizeof buffer);
            if (n < 0)
                fail(GetText("The language pack cannot be read."));
            if (n == 0)
                break;
            total += n;
            // Counted over the whole pack, not per file, and tested before the block is written.
            if (total > limits.TotalSize)
                fail(GetText("The language pack is too large."));
            if (file.write(buffer, n) != n)
                fail(GetText("The file \"%1\" cannot be written.").arg(name));
        }
        // Written data may still sit in QFile's buffer; flushing here brings a late write error,
        // such as a full disk, to light before the name is added.
        if (!file.flush())
            fail(GetText("The file \"%1\" cannot be written.").arg(name));
        names << name;
    }
    return names;
}

// The pack brought "LC_MESSAGES/default.mo", every catalogue of the folder
// loads, and every translated text keeps the format of its original.
void checkCatalogues(const QString &folder, const QStringList &packed)
{
    // Looked up among the unpacked names, not in the folder, because the folder may hold a
    // default.mo copied from the previous install.
    if (!packed.contains(QLatin1String("LC_MESSAGES/default.mo")))
        fail(GetText("The language pack holds no readable catalogue \"%1\".").arg(QStringLiteral("LC_MESSAGES/default.mo")));
    // This also covers catalogues copied from the installed folder, so an old file that no longer
    // loads stops the install too.
    QDirIterator files(folder, {QStringLiteral("*.mo")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const auto catalogue = TMoCatalogue::FromFile(path);
        if (!catalogue)
            fail(GetText("The language pack holds no readable catalogue \"%1\".").arg(QDir(folder).relativeFilePath(path)));
        if (!catalogue->Refused().isEmpty())
            fail(GetText("The language pack cannot be installed: in \"%1\", the translation of \"%2\" does not "
                         "fit the format of the original.")
                     .arg(QDir(folder).relativeFilePath(path), catalogue->Refused().first()));
    }
}

bool renamePath(const QString &from, const QString &to)
{
    // Unlike QFile::rename, std::rename does not fall back to copying, so a folder moves in one
    // step or not at all. Both paths must lie on the same file system.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool IsLanguagePackCode(const QByteArray &code)
{
    // Anchored as a whole: "$" alone would let a final line break through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2,3}(_[A-Z]{2})?")));
    // "de" and "pt_BR" match, "PT" and "de_br" do not. Latin-1 gives each byte a character of its
    // own, so a byte outside ASCII cannot match. InstallLanguagePack builds folder names from the
    // code and relies on this form, which has no slash or dot.
    return pattern.match(QString::fromLatin1(code)).hasMatch();
}

QByteArray LanguagePackUrl(const QString &productSite, const QByteArray &code)
{
    // Only the first 40 bytes go into the message, which keeps it short for a long wrong code.
    if (!IsLanguagePackCode(code))
        fail(GetText("\"%1\" is no language code.").arg(QString::fromLatin1(code.left(40))));
    const QString site = AddTrailingSlashW(productSite.trimmed());
    const QUrl url(site, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        fail(GetText("Language packs are downloaded only from an HTTPS address, not from \"%1\".").arg(site));
    // The code needs no percent-encoding, as it holds only ASCII letters and an underscore.
    return site.toUtf8() + "languages/" + code + ".zip";
}

void InstallLanguagePack(const QByteArray &zip, const QString &localeFolder, const QByteArray &code,
                         const TLanguagePackLimits &limits)
{
    if (!IsLanguagePackCode(code))
        fail(GetText("\"%1\" is no language code.").arg(QString::fromLatin1(code.left(40))));
    const QString locale = withoutSlash(QDir::cleanPath(localeFolder));
    if (!QDir().mkpath(locale))
        fail(GetText("The folder \"%1\" cannot be created.").arg(locale));
    const QString installed = locale + QLatin1Char('/') + QString::fromLatin1(code);

    // Made inside the locale folder, so the later renames stay within one directory. The X's are
    // replaced by random characters. When a later step throws, the destructor removes the folder
    // with its contents.
    QTemporaryDir staging(locale + QLatin1String("/.") + QString::fromLatin1(code) + QLatin1String("-XXXXXX"));
    if (!staging.isValid())
        fail(GetText("The folder \"%1\" cannot be created.").arg(staging.path()));
    // The copy comes first, so files of the pack replace installed ones and files the pack lacks
    // are kept.
    copyInstalled(installed, staging.path());
    // The unpacking runs first, as it supplies an argument; the check then sees the merged folder.
    checkCatalogues(staging.path(), unpack(zip, staging.path(), limits));
    // QTemporaryDir creates its folder for the owner alone. Without this the installed language
    // could not be read from other user accounts.
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    // The swap: the installed folder steps aside, the new one takes its name.
    const QString previous = staging.path() + QLatin1String("-old");
    // exists() follows links and is false for one whose target is gone; the second test finds such
    // a link, which has to step aside too.
    const bool hadInstalled = QFileInfo(installed).exists() || QFileInfo(installed).isSymLink();
    if (hadInstalled && !renamePath(installed, previous))
        fail(GetText("The folder \"%1\" cannot be replaced.").arg(installed));
    if (!renamePath(staging.path(), installed)) {
        // Puts the previous folder back under its name, so that a failed swap does not leave the
        // language missing.
        if (hadInstalled)
            renamePath(previous, installed);
        fail(GetText("The folder \"%1\" cannot be replaced.").arg(installed));
    }
    // The folder now lives under the installed name, so the temporary object has nothing left to
    // remove.
    staging.setAutoRemove(false);
    if (hadInstalled) {
        const QFileInfo old(previous);
        // A link is removed itself and its target left alone. Failures here are not reported,
        // because the new pack is already in place.
        if (old.isDir() && !old.isSymLink())
            QDir(previous).removeRecursively();
        else
            QFile::remove(previous);
    }
}

void DownloadLanguagePack(THttpClient &client, const QString &productSite, const QString &localeFolder,
                          const QByteArray &code)
{
    // Checks both code and site, so a wrong one fails before a request is sent.
    const QByteArray url = LanguagePackUrl(productSite, code);
    THttpRequest request;
    request.Url = url;
    request.HttpsOnly = true;
    // The limit for the unpacked total also bounds the download, which is held in memory as a
    // whole.
    request.MaxReplySize = TLanguagePackLimits().TotalSize;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    try {
        client.Send(request, buffer);
    } catch (const EHttpError &e) {
        // Turned into the error type of this module, so callers get download and install failures
        // alike; the text of the HTTP error is kept at the end.
        fail(GetText("The language pack \"%1\" cannot be downloaded from\r\n%2\r\n\r\n%3")
                 .arg(QString::fromLatin1(code), QString::fromUtf8(url), QString::fromUtf8(e.what())));
    }
    InstallLanguagePack(bytes, localeFolder, code);
}
