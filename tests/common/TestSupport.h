// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QWidget;

namespace testsupport {

// Folder of the source tree's test data ("tests/data/...").
[[nodiscard]] QString sourcePath(const QString &relative);

// Folder of the shared tz source files, when the tree is checked out beside it.
[[nodiscard]] QString sharedTzDataPath();

// Writes bytes to a file, creating folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readFile(const QString &path);

// True when the process is gone, or dead and waiting to be reaped by
// whoever took it over.
[[nodiscard]] bool processGone(qint64 pid);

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
