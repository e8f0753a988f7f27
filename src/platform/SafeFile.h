// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Writes one of our own files all or nothing: the bytes go to a new file in
// the target's folder, every write is checked, the data reaches the disk
// (fsync) before the new file is renamed over the old one, and the folder is
// synced after the rename. On any failure (a full disk, a read-only folder)
// the temporary file is removed, the old file is left exactly as it was and
// the error says why. A target that is a symbolic link is written to the file
// the link names, so the link stays; a target that exists but is no regular
// file (a folder, a FIFO, a device) is refused. The new file gets the old
// file's owner where allowed, and its permissions unless it is private; a
// shared file that did not exist gets 0666 less the umask, a private file is
// always 0600. Not shared between threads; separate objects are fine.
class SafeFileWriter {
public:
    // Who may read the file: everyone the umask lets (shared; an existing
    // file keeps its permissions), or its owner alone (private: files that
    // hold passwords, written 0600 whatever they were, and never readable to
    // others on their way, not even as the temporary file).
    enum class Access { Shared, Private };

    explicit SafeFileWriter(QString fileName, Access access = Access::Shared);
    ~SafeFileWriter(); // without commit(): the temporary file is removed
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Creates the temporary file; false when it could not be (see error()).
    bool open();
    // Appends bytes; false (and every later call fails) when they could not
    // be written whole.
    bool write(QByteArrayView bytes);
    // Syncs, renames over the target and syncs the folder; false on failure,
    // when the target keeps its old content.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    [[nodiscard]] const QString &error() const { return m_error; }
    // The file that is (or was) really written: the target of a link.
    [[nodiscard]] const QByteArray &targetPath() const { return m_target; }

private:
    bool fail(const QString &what, int error);

    QString m_fileName;
    Access m_access;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
};

// Writes a whole file through SafeFileWriter.
[[nodiscard]] Status writeFileSafely(const QString &fileName, QByteArrayView bytes,
                                     SafeFileWriter::Access access = SafeFileWriter::Access::Shared);

// Keeps the bytes of a file that could not be read whole beside it, before a
// save replaces the file by what was read: as "<file>.bak", or "<file>.bak2"
// and on when an earlier copy with other bytes is there (a copy with the same
// bytes is kept as it is). An earlier copy is never replaced, not even one
// made by another process meanwhile. A file whose saving keeps ".bak" as the
// previous generation starts its copies at a later number (firstCopy 2:
// ".bak2"). Answers the copy's name.
[[nodiscard]] Result<QString> keepCopyBeside(const QString &fileName, QByteArrayView bytes, int firstCopy = 1);
// The same for a file too large to be read: it is renamed to the first free
// name of those, again never over an earlier copy.
[[nodiscard]] Result<QString> moveAside(const QString &fileName);

} // namespace platform
