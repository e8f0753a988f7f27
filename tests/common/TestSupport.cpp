// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using testsupport::Le16;
using testsupport::Le32;

// Supplies tests with files built in memory or on disk, catalogues compiled by msgfmt, an answerer
// for modal dialogs, and scope objects that undo their change on destruction. The byte helpers
// build on each other: Le16 and Le32 encode numbers, Short and Long wrap them as tags, and
// AppendIfd lays the tags out for MinimalDng. The scopes for the time zone and the unreadable file
// change state of the whole process, so overlapping ones must end in reverse order.
struct TiffTag {
    quint16 tag, type;
    quint32 count;
    QByteArray data;
};

// Types 3 and 4 are TIFF's unsigned 16-bit and 32-bit integers; the 1 is the number of values.
TiffTag Short(quint16 tag, quint16 v) { return {tag, 3, 1, Le16(v)}; }
TiffTag Long(quint16 tag, quint32 v) { return {tag, 4, 1, Le32(v)}; }

// Appends an IFD (tags in ascending order) with its long values; returns its offset.
quint32 AppendIfd(QByteArray &file, const std::vector<TiffTag> &tags)
{
    const quint32 at = quint32(file.size());
    // Where long values start: after the 2-byte tag count, 12 bytes per tag and the 4-byte link to
    // the next IFD. For 16 tags at offset 4650 that is 4650 + 2 + 192 + 4 = 4848.
    const quint32 extra = at + 2 + quint32(tags.size()) * 12 + 4;
    QByteArray body = Le16(quint16(tags.size())), tail;
    for (const TiffTag &t : tags) {
        body += Le16(t.tag) + Le16(t.type) + Le32(t.count);
        // A value of up to four bytes is stored in the tag itself, padded with zeros. A longer one
        // goes to the tail, and the tag holds its offset in the file.
        if (t.data.size() <= 4) {
            body += t.data + QByteArray(4 - t.data.size(), '\0');
        } else {
            body += Le32(extra + quint32(tail.size()));
            tail += t.data;
        }
    }
    // The zero link says that no further IFD follows in this chain; a sub-IFD is reached through a
    // tag instead.
    file += body + Le32(0) + tail;
    return at;
}

} // namespace

namespace testsupport {

QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray MinimalDng()
{
    // "II" marks little-endian order. The last four bytes are the offset of IFD0, filled in at the
    // end when it is known.
    QByteArray file("II*\0\0\0\0\0", 8);
    const quint32 thumb = quint32(file.size());
    for (int i = 0; i < 16 * 8; ++i)
        file += QByteArray("\xF0\x1E\x1E", 3);
    const quint32 raw = quint32(file.size());
    // The samples run 1000, 1100 and so on to 1600 and repeat, staying below the 4095 given in tag
    // 50717.
    for (int i = 0; i < 64 * 32; ++i)
        file += Le16(quint16(1000 + (i % 7) * 100));
    // Written before IFD0, whose tag 330 needs its offset: 8 header bytes + 384 of thumbnail +
    // 4096 of samples = 4488. Changing the image sizes means changing the size and byte-count tags
    // as well.
    const quint32 rawIfd =
        AppendIfd(file, {Long(254, 0), Short(256, 64), Short(257, 32), Short(258, 16), Short(259, 1), Short(262, 32803),
                         Long(273, raw), Short(277, 1), Short(278, 32), Long(279, 64 * 32 * 2),
                         {33421, 3, 2, Le16(2) + Le16(2)}, {33422, 1, 4, QByteArray("\0\1\1\2", 4)}, Long(50717, 4095)});
    const quint32 ifd0 = AppendIfd(
        file, {Long(254, 1), Short(256, 16), Short(257, 8), {258, 3, 3, Le16(8) + Le16(8) + Le16(8)}, Short(259, 1),
               Short(262, 2), {271, 2, 6, QByteArray("Canon\0", 6)}, {272, 2, 5, QByteArray("Test\0", 5)},
               Long(273, thumb), Short(274, 6), Short(277, 3), Short(278, 8), Long(279, 16 * 8 * 3), Long(330, rawIfd),
               {50706, 1, 4, QByteArray("\1\4\0\0", 4)}, {50708, 2, 5, QByteArray("Test\0", 5)}});
    qToLittleEndian<quint32>(ifd0, file.data() + 4);
    return file;
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(LODESTAMP_SOURCE_DIR "/") + relative;
}

QString sharedTzDataPath()
{
    return QDir::cleanPath(QStringLiteral(LODESTAMP_SOURCE_DIR "/../shared/tzdata"));
}

namespace {
// Compiles a .po text (its header added) with msgfmt into the target file;
// fails the test on error.
void compilePo(const QByteArray &entries, const QString &source, const QString &target)
{
    // The entry with the empty msgid is the catalogue's header and declares the charset. writeFile
    // also creates the folder, which writeCatalogue relies on for the .mo file beside it.
    writeFile(source, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries);
    // Started by posix_spawn rather than QProcess: ThreadSanitizer follows
    // that start, but takes QProcess's clone for a fork of this process and
    // then kills it at its next thread.
    const QByteArray targetName = QFile::encodeName(target), sourceName = QFile::encodeName(source);
    char *argv[] = {const_cast<char *>("msgfmt"), const_cast<char *>("-o"), const_cast<char *>(targetName.constData()),
                    const_cast<char *>(sourceName.constData()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "msgfmt", nullptr, nullptr, argv, environ), 0) << "msgfmt cannot start";
    int status = 0;
    // A signal can interrupt the wait while msgfmt is still running, so EINTR means waiting again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "msgfmt failed on " << source.toStdString();
}
} // namespace

QByteArray compileCatalogue(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    QTemporaryDir folder;
    QByteArray po;
    // The texts go in unescaped, so quotes and backslashes must already be written the PO way.
    for (const auto &[id, str] : entries)
        po += "msgid \"" + id + "\"\nmsgstr \"" + str + "\"\n\n";
    const QString target = folder.filePath(QStringLiteral("default.mo"));
    compilePo(po, folder.filePath(QStringLiteral("default.po")), target);
    // The bytes are read before the temporary folder is removed on return; without a .mo file the
    // result is empty.
    return readFile(target);
}

QByteArray nestedXml(const QByteArray &element, int depth, const QByteArray &inner)
{
    const QByteArray open = '<' + element + '>';
    const QByteArray close = "</" + element + '>';
    // A depth of 0 repeats nothing and leaves just the inner bytes.
    return open.repeated(depth) + inner + close.repeated(depth);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT macros leave this function only; the caller goes on unless it checks for the failure
    // itself.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void writeCatalogue(const QString &localeFolder, const QString &language, const QString &domain,
                    const QByteArray &entries)
{
    const QString folder = localeFolder + u'/' + language + QStringLiteral("/LC_MESSAGES/");
    compilePo(entries, folder + domain + QStringLiteral(".po"), folder + domain + QStringLiteral(".mo"));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty one, and filesBelow
    // passes that on.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::map<QString, QByteArray> filesBelow(const QString &folder, bool withFolders)
{
    std::map<QString, QByteArray> result;
    const QDir root(folder);
    // QDir::System is needed for broken links to be listed.
    for (const QFileInfo &info :
         root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Tested before isDir(), which follows links: a link to a folder would otherwise be
        // entered, and one to a parent would recurse.
        if (info.isSymLink()) {
            result[info.fileName()] = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            if (withFolders)
                result[info.fileName() + '/'] = {};
            // The nested call returns names relative to the subfolder, so its name goes in front:
            // "b.txt" in "sub" becomes "sub/b.txt". Without withFolders an empty folder leaves no
            // trace.
            for (const auto &[name, bytes] : filesBelow(info.filePath(), withFolders))
                result[info.fileName() + '/' + name] = bytes;
        } else {
            result[info.fileName()] = readFile(info.filePath());
        }
    }
    return result;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or ")", so the search
    // starts from the last one. In "42 (a) b) Z 1" the state two characters further on is "Z", a
    // zombie.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

void answerNextModal(std::function<bool(QWidget *)> answer)
{
    // Call this before opening the dialog: the function returns at once, and the dialog's own
    // event loop fires the timer. The timer has no parent and deletes itself after an accepted
    // answer or the time-out.
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answer = std::move(answer)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && answer(modal)) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (clock->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog opened within a minute";
        }
    });
    timer->start();
}

ScopedUnreadableFile::ScopedUnreadableFile(const QString &file)
{
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(::chmod(path.constData(), 0), 0) << path.constData();
    // For an ordinary user mode 0 is enough; the rest takes root's rights away.
    if (::geteuid() != 0)
        return;
    constexpr uid_t Nobody = 65534;
    // The folder takes the new file and the moved one; its parents let the
    // user through.
    QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    bool first = true;
    while (!folder.isEmpty() && folder != "/") {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0)
            break;
        // For /tmp/t/a/f, "a" becomes 0777 and a "t" of 0700 becomes 0711. The walk ends at /tmp,
        // the first parent that others could already pass through.
        const mode_t wanted = first ? 0777 : (st.st_mode & 07777) | 0111;
        if ((st.st_mode & 07777) != wanted) {
            m_folderModes.emplace_back(folder, unsigned(st.st_mode & 07777));
            EXPECT_EQ(::chmod(folder.constData(), wanted), 0) << folder.constData();
        }
        if (!first && (st.st_mode & 0001))
            break;
        first = false;
        folder = QFile::encodeName(QFileInfo(QFile::decodeName(folder)).absolutePath());
    }
    // Done after the mode changes, which need root. Only the effective user changes, so the real
    // user root can switch back.
    m_switched = ::seteuid(Nobody) == 0;
    EXPECT_TRUE(m_switched) << std::strerror(errno);
}

ScopedUnreadableFile::~ScopedUnreadableFile()
{
    // Root must be back first, or the folders' modes could not be restored.
    if (m_switched)
        EXPECT_EQ(::seteuid(0), 0);
    for (const auto &[folder, mode] : m_folderModes)
        (void)::chmod(folder.constData(), mode_t(mode));
}

ScopedTimeZone::ScopedTimeZone(const char *zone)
{
    // An empty TZ is not the same as none, so the flag is kept beside the value. The C library
    // takes over the new zone at tzset().
    m_wasSet = qEnvironmentVariableIsSet("TZ");
    m_saved = qgetenv("TZ");
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_wasSet)
        qputenv("TZ", m_saved);
    else
        qunsetenv("TZ");
    ::tzset();
}

SmallFileSystem::SmallFileSystem(int kilobytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("a full file system needs root to mount a small tmpfs");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    // The mount covers the temporary folder, so filePath() then leads into the tmpfs.
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_skipReason = QStringLiteral("cannot mount a small tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // This runs before m_dir is destroyed and removes the folder. MNT_DETACH works even while a
    // file in it is open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

// Call it only when mounted() is true; otherwise the folder lies on the ordinary disk and that
// would be filled.
void SmallFileSystem::fill(qint64 leave)
{
    const QByteArray name = QFile::encodeName(m_dir.filePath(QStringLiteral("filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(512, 'f');
    while (true) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(QFile::encodeName(m_dir.path()).constData(), &st), 0);
        const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
        if (free <= leave)
            break;
        // The last write is cut to fit: with 4096 bytes free and 3900 to leave it is 196 bytes. As
        // tmpfs hands out whole pages, less than leave may remain, so the free space is measured
        // anew before each write.
        const qint64 want = std::min<qint64>(block.size(), free - leave);
        if (::write(fd, block.constData(), size_t(want)) <= 0)
            break;
    }
    ::close(fd);
}

} // namespace testsupport
