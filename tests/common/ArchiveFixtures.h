// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small archives built by the tests: zips (libzip) and gzip-compressed tars
// (libarchive), with the hostile entries the unpackers must refuse. For test
// folders whose libraries bring libzip or libarchive.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>
#include <vector>

namespace testsupport {

// Builds archives from lists of entries and reads zips back, so that a test can state an archive's
// content in code. writeZip makes a file on disk, and zipBytes goes through it to get the same
// archive as bytes. readZipInOrder walks the entries by index, and readZip turns its result into a
// map for tests that look entries up by name. tarGz stands apart and works wholly in memory.
struct ZipEntry
{
    QString Name;
    QByteArray Bytes;
    // When set, Bytes holds the link's target instead of file content.
    bool SymbolicLink = false;
};

inline void writeZip(const QString &path, const std::vector<ZipEntry> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipEntry &entry : entries) {
        // The final 0 leaves the bytes with the caller: libzip neither copies nor frees them and
        // reads them in zip_close, so entries must stay unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, entry.Bytes.constData(), zip_uint64_t(entry.Bytes.size()), 0);
        // Without ZIP_FL_OVERWRITE a name already in the archive is refused with -1, so a
        // duplicate entry fails the assertion below.
        const zip_int64_t index = zip_file_add(archive, entry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.Name.toStdString();
        // Unix keeps the file mode in the upper 16 bits of the attributes: S_IFLNK | 0777 is
        // 0xA1FF, which becomes 0xA1FF0000.
        if (entry.SymbolicLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The entries of the archive in their order: name, bytes and compression
// method; empty when it cannot be opened.
struct ZipEntryRead
{
    QString Name;
    QByteArray Bytes;
    int Method = 0;
};

inline std::vector<ZipEntryRead> readZipInOrder(const QString &path)
{
    std::vector<ZipEntryRead> result;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        // Sized from the uncompressed length up front, because zip_fread fills a buffer that must
        // already exist.
        QByteArray bytes(qsizetype(stat.size), '\0');
        if (zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        result.push_back({QString::fromUtf8(stat.name), bytes, int(stat.comp_method)});
    }
    zip_discard(archive);
    return result;
}

// Entry name -> bytes of every entry of the archive; empty when it cannot be
// opened.
inline std::map<QString, QByteArray> readZip(const QString &path)
{
    std::map<QString, QByteArray> result;
    // Among entries of the same name the last one wins; use readZipInOrder where order or
    // duplicates matter.
    for (ZipEntryRead &entry : readZipInOrder(path))
        result[entry.Name] = std::move(entry.Bytes);
    return result;
}

// The zip as bytes.
inline QByteArray zipBytes(const std::vector<ZipEntry> &entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive.zip"));
    writeZip(path, entries);
    // Declared after the folder, so it is closed before the folder and the zip in it are deleted
    // on return.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TarEntry
{
    enum Kind { File, Folder, SymbolicLink, HardLink, Fifo };
    QString Name;
    QByteArray Bytes; // the content of a file, the target of a link
    Kind Type = File;
    // Applies to every kind, so a folder also gets 0644 unless the test sets another mode.
    int Mode = 0644;
};

// A gzip-compressed tar (pax) of the entries, in memory.
inline QByteArray tarGz(const std::vector<TarEntry> &entries)
{
    // The writer cannot grow this buffer, so the compressed archive has to fit into 4 MiB; used
    // counts the bytes written.
    QByteArray out(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    EXPECT_EQ(archive_write_open_memory(writer, out.data(), size_t(out.size()), &used), ARCHIVE_OK);
    for (const TarEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.Name.toUtf8().constData());
        switch (e.Type) {
        case TarEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A tar header precedes its data and states the length, so the size must be set before
            // the header is written.
            archive_entry_set_size(entry, e.Bytes.size());
            break;
        case TarEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.Bytes.constData());
            break;
        case TarEntry::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.Bytes.constData());
            break;
        case TarEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_entry_set_perm(entry, mode_t(e.Mode));
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.Name.toStdString();
        // Only files have data after the header; a link's Bytes already went into the header as
        // its target.
        if (e.Type == TarEntry::File && !e.Bytes.isEmpty())
            archive_write_data(writer, e.Bytes.constData(), size_t(e.Bytes.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the gzip stream and the tar's end, so used is final only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

} // namespace testsupport
