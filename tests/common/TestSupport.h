// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

class QWidget;

namespace testsupport {

// The date-time of the parts, for fixtures; parts out of range raise
// std::invalid_argument.
[[nodiscard]] inline TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    TDateTime result = 0;
    if (!platform::TryEncodeDateTime(year, month, day, hour, minute, second, msec, result))
        throw std::invalid_argument("invalid date-time parts");
    return result;
}

// Folder of the source tree's test data ("tests/data/...").
[[nodiscard]] QString sourcePath(const QString &relative);

// Folder of the shared tz source files, when the tree is checked out beside it.
[[nodiscard]] QString sharedTzDataPath();

// Little-endian bytes of a value.
[[nodiscard]] QByteArray Le16(quint16 value);
[[nodiscard]] QByteArray Le32(quint32 value);
// A minimal DNG that LibRaw reads: a 16 x 8 red RGB thumbnail in IFD0
// (orientation 6, camera "Canon") and a 64 x 32 CFA image in its one sub-IFD.
// Saved under a RAW extension it stands for that camera file.
[[nodiscard]] QByteArray MinimalDng();

// Compiles .po entries ("msgid ...\nmsgstr ...\n\n" in UTF-8) with msgfmt
// into <localeFolder>/<language>/LC_MESSAGES/<domain>.mo; fails the test on
// error.
void writeCatalogue(const QString &localeFolder, const QString &language, const QString &domain,
                    const QByteArray &entries);

// The element opened depth times around the inner bytes and closed again:
// "<e><e>x</e></e>" for ("e", 2, "x").
[[nodiscard]] QByteArray nestedXml(const QByteArray &element, int depth, const QByteArray &inner = {});

// Writes bytes to a file, creating folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readFile(const QString &path);

// Every file below the folder, by its relative name, with its bytes (a
// symbolic link as "-> target", never followed); with folders, every folder
// too as "name/" without bytes.
[[nodiscard]] std::map<QString, QByteArray> filesBelow(const QString &folder, bool withFolders = false);

// A message catalogue (.mo) of UTF-8 entries compiled by msgfmt; fails the
// test (and gives nothing) when msgfmt fails.
[[nodiscard]] QByteArray compileCatalogue(const QList<std::pair<QByteArray, QByteArray>> &entries);

// True when the process is gone, or dead and waiting to be reaped by
// whoever took it over.
[[nodiscard]] bool processGone(qint64 pid);

// Sets the process time-out for the scope and restores the earlier one: a
// bound far beyond what a test's ending of a hung child may take.
class TProcessTimeoutScope {
public:
    explicit TProcessTimeoutScope(qint64 milliseconds) : m_previous(platform::processTimeout())
    {
        platform::setProcessTimeout(milliseconds);
    }
    ~TProcessTimeoutScope() { platform::setProcessTimeout(m_previous); }
    TProcessTimeoutScope(const TProcessTimeoutScope &) = delete;
    TProcessTimeoutScope &operator=(const TProcessTimeoutScope &) = delete;

private:
    qint64 m_previous;
};

// Hands the next modal widget to answer once it is up, polling from the
// event loop; answer returns false for a widget it does not want (keeps
// polling). Gives up with a test failure after a minute, so that a dialog
// that never opens neither hangs the run nor answers a later test's dialog.
void answerNextModal(std::function<bool(QWidget *)> answer);

// Runs the scope under a fixed zone with summer time (TZ), so that code
// that takes today's offset for another date is seen whatever the machine's
// zone and season. Restores the zone on destruction.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone = "Europe/Berlin");
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_saved;
    bool m_wasSet = false;
};

// Makes a file that exists unreadable to this process for the scope: mode
// 0, and for root, which reads such a file all the same, the rights of the
// user "nobody" with the file's folder writable and its parents passable for
// it. Gives root back and restores the folders' modes on destruction (the
// file, or what stands at its path then, keeps mode 0).
class ScopedUnreadableFile {
public:
    explicit ScopedUnreadableFile(const QString &file);
    ~ScopedUnreadableFile();
    ScopedUnreadableFile(const ScopedUnreadableFile &) = delete;
    ScopedUnreadableFile &operator=(const ScopedUnreadableFile &) = delete;

private:
    std::vector<std::pair<QByteArray, unsigned>> m_folderModes;
    bool m_switched = false;
};

// A small file system of its own (tmpfs) that fills up after a few KB, for
// tests of full disks. Mounting needs root: without it (or when the kernel
// refuses) mounted() is false and skipReason() says why. Unmounted on
// destruction.
class SmallFileSystem {
public:
    explicit SmallFileSystem(int kilobytes = 64);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString &skipReason() const { return m_skipReason; }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Fills the file system until only about `leave` bytes are free.
    void fill(qint64 leave = 0);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace testsupport
