// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/StartFolderRead.h"

#include "imagedata/ImageDataRefreshThread.h"
#include "mainwindow/FileListModel.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <utime.h>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A read that records what it read: the file's size as the image width, the
// stamp of the file as read, IPTC for names that start so, and a failed read
// for "broken" names. Reads may be
// held at a gate to find the read ahead in the middle of its work.
struct TReadLog {
    std::mutex Lock;
    std::condition_variable Changed;
    std::map<QString, int> Reads;
    bool Hold = false;
    int Held = 0;

    TImageDataReadFunction Function()
    {
        return [this](TimageData &record) {
            const QString path = record.GetFileName();
            {
                std::unique_lock lock(Lock);
                ++Held;
                Changed.notify_all();
                Changed.wait(lock, [this] { return !Hold; });
                --Held;
            }
            const TFileStamp stamp = TFileStamp::OfFile(path);
            record.SetReadFileStamp(stamp);
            record.SetCameraData(0, 0, int(stamp.Size), 1, false);
            const QString name = path.section(u'/', -1);
            if (name.startsWith(QLatin1String("iptc")))
                record.SetFileFlags(false, false, true, false);
            else if (name.startsWith(QLatin1String("utf8iptc")))
                record.SetFileFlags(false, false, true, true);
            else if (name.startsWith(QLatin1String("broken")))
                record.SetReadFailed(true);
            std::lock_guard lock(Lock);
            ++Reads[path];
            Changed.notify_all();
            return true;
        };
    }
    // Waits (at most a generous while, so that a fault fails instead of
    // hanging) until done() holds.
    bool WaitFor(const std::function<bool()> &done)
    {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(20), done);
    }
    int ReadsOf(const QString &path)
    {
        std::lock_guard lock(Lock);
        const auto found = Reads.find(path);
        return found == Reads.end() ? 0 : found->second;
    }
    void Release()
    {
        std::lock_guard lock(Lock);
        Hold = false;
        Changed.notify_all();
    }
};

QStringList RowNames(const TFileListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.PathOf(row).section(u'/', -1, -1, QString::SectionSkipEmpty);
    return names;
}

} // namespace

// Every file read ahead enters the list with its record, read once; the rows
// are those a listing without the read ahead gives, the files the list
// admits but the read ahead leaves out come without a record, and the read
// ahead is taken only once.
TEST(StartFolderReadTest, AFolderReadAheadIsTakenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const QStringList images{QStringLiteral("a.jpg"), QStringLiteral("B.JPG"), QStringLiteral("c.jpeg"),
                             QStringLiteral("d.tif"), QStringLiteral("e.jpg")};
    for (int i = 0; i < images.size(); ++i)
        WriteFile(root + images[i], QByteArray(10 + i, 'x'));
    WriteFile(root + QStringLiteral("notes.txt"), "not an image");
    WriteFile(root + QStringLiteral(".hidden.jpg"), "hidden");
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("sub.jpg")));
    TReadLog log;
    TStartFolderRead ahead(dir.path(), 3, log.Function());
    ASSERT_TRUE(log.WaitFor([&] { return log.Reads.size() == size_t(images.size()); }));

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    TFileListModel reference;
    ASSERT_TRUE(reference.SetFolder(dir.path()));
    EXPECT_EQ(RowNames(model), RowNames(reference));
    int withRecord = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString path = model.PathOf(row);
        TimageData *record = model.Item(row)->Data();
        SCOPED_TRACE(path.toStdString());
        if (!images.contains(path.section(u'/', -1))) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->IsRead());
        EXPECT_EQ(record->GetListItem(), model.Item(row));
        EXPECT_EQ(record->GetImageWidth(), model.FileSize(row));
        EXPECT_EQ(log.ReadsOf(path), 1);
        ++withRecord;
    }
    EXPECT_EQ(withRecord, images.size());
    EXPECT_EQ(reference.Item(reference.RowOfPath(root + images[0]))->Data(), nullptr);
    EXPECT_TRUE(TakeStartFolderItems(root).IsEmpty());
}

// A file changed between the read ahead and the listing is listed as it is
// now, and its record is read again; so is one whose sidecar came or
// changed, or whose 8-bit IPTC texts wait for the code page chosen
// meanwhile. A file that could not be read stays so. The folder holds enough
// unchanged files besides for the list to look at them on several threads.
TEST(StartFolderReadTest, FilesChangedAfterTheReadAheadAreListedAsTheyAreNow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    struct TCase {
        const char *Name;
        std::function<void(const QString &path)> Change; // null: added after the read ahead
        bool Taken;
    };
    const auto rewrite = [](const QByteArray &bytes) {
        return [bytes](const QString &path) { WriteFile(path, bytes); };
    };
    const std::vector<TCase> cases{
        {"kept.jpg", [](const QString &) {}, true},
        {"grown.jpg", rewrite("grown and longer"), false},
        {"touched.jpg",
         [](const QString &path) {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
             const utimbuf times{st.st_atime, st.st_mtime + 10};
             ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
         },
         false},
        {"gone.jpg", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); }, false},
        {"added.jpg", nullptr, false},
        {"sidecarcame.jpg", [root](const QString &) { WriteFile(root + QStringLiteral("sidecarcame.xmp"), "<x/>"); },
         false},
        {"sidecarchanged.jpg",
         [root](const QString &) { WriteFile(root + QStringLiteral("sidecarchanged.xmp"), "<x>longer</x>"); }, false},
        {"iptc.jpg", [](const QString &) {}, false},
        {"utf8iptc.jpg", [](const QString &) {}, true},
        {"broken.jpg", [](const QString &) {}, true},
    };
    WriteFile(root + QStringLiteral("sidecarchanged.xmp"), "<x/>");
    constexpr int unchanged = 400;
    for (int i = 0; i < unchanged; ++i)
        WriteFile(root + QStringLiteral("same%1.jpg").arg(i, 3, 10, QLatin1Char('0')), QByteArray(i % 7 + 1, 's'));
    int before = unchanged;
    for (const TCase &c : cases)
        if (c.Change) {
            WriteFile(root + QLatin1String(c.Name), "first");
            ++before;
        }
    // Read ahead with the system's IPTC code page, whatever a window made
    // before in this process left.
    const int codePage = GDefaultIptcCodePage.exchange(0);
    const auto restore = qScopeGuard([codePage] { GDefaultIptcCodePage = codePage; });
    TReadLog log;
    TStartFolderRead ahead(dir.path(), 2, log.Function());
    ASSERT_TRUE(log.WaitFor([&] { return log.Reads.size() == size_t(before); }));
    for (const TCase &c : cases) {
        const QString path = root + QLatin1String(c.Name);
        if (c.Change)
            c.Change(path);
        else
            WriteFile(path, "new");
    }
    GDefaultIptcCodePage = 1252;

    TFileListModel model;
    ASSERT_TRUE(model.SetFolder(dir.path()));
    GDefaultIptcCodePage = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const int row = model.RowOfPath(root + QLatin1String(c.Name));
        if (QByteArray(c.Name) == "gone.jpg") {
            EXPECT_EQ(row, -1);
            continue;
        }
        ASSERT_GE(row, 0);
        TimageData *record = model.Item(row)->Data();
        EXPECT_EQ(record != nullptr, c.Taken);
        if (c.Taken)
            EXPECT_EQ(record->GetIptcCodePage(), 1252);
        // What the list shows of the file, and its record read now.
        EXPECT_EQ(model.FileSize(row), QFileInfo(model.PathOf(row)).size());
        SetImageDataReadFunction(log.Function());
        record = GetExplorerItemImageData(model.Item(row));
        if (!record->IsRead())
            record->Refresh(false);
        EXPECT_EQ(record->GetImageWidth(), model.FileSize(row));
    }
    for (int i = 0; i < unchanged; ++i) {
        const int row = model.RowOfPath(root + QStringLiteral("same%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_GE(row, 0) << i;
        ASSERT_NE(model.Item(row)->Data(), nullptr) << i;
        EXPECT_EQ(model.FileSize(row), i % 7 + 1);
    }
    EXPECT_EQ(log.ReadsOf(root + QStringLiteral("kept.jpg")), 1);
    EXPECT_EQ(log.ReadsOf(root + QStringLiteral("grown.jpg")), 2);
    SetImageDataReadFunction({});
}

// A read ahead of a folder the list never opens leaves nothing behind: the
// first folder listed is another one, so its threads stop and its items go
// (the sanitizer builds see any record or thread left over), and a read
// ahead never asked for ends with the program, in the middle of its reads.
TEST(StartFolderReadTest, AReadAheadOfAFolderNotOpenedIsDropped)
{
    QTemporaryDir ahead, other;
    ASSERT_TRUE(ahead.isValid() && other.isValid());
    for (int i = 0; i < 40; ++i)
        WriteFile(ahead.path() + QStringLiteral("/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "ahead");
    WriteFile(other.path() + QStringLiteral("/001.jpg"), "other");
    TReadLog log;
    const auto releaseSoon = [&log] {
        return std::thread([&log] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            log.Release();
        });
    };
    std::thread release;
    {
        log.Hold = true;
        TStartFolderRead read(ahead.path(), 2, log.Function());
        ASSERT_TRUE(log.WaitFor([&] { return log.Held > 0; }));
        // The reads held go on while the list drops the read ahead.
        release = releaseSoon();
        TFileListModel model;
        ASSERT_TRUE(model.SetFolder(other.path()));
        release.join();
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.PathOf(0), other.path() + QStringLiteral("/001.jpg"));
        EXPECT_EQ(model.Item(0)->Data(), nullptr);
        // Dropped: the folder read ahead, listed now, comes without records.
        ASSERT_TRUE(model.SetFolder(ahead.path()));
        ASSERT_EQ(model.rowCount(), 40);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.Item(row)->Data(), nullptr) << row;
    }
    {
        log.Hold = true;
        TStartFolderRead read(ahead.path(), 3, log.Function());
        ASSERT_TRUE(log.WaitFor([&] { return log.Held > 0; }));
        // The reads held go on once the read ahead is being destroyed.
        release = releaseSoon();
    }
    release.join();
    EXPECT_TRUE(TakeStartFolderItems(QDir::cleanPath(ahead.path()) + QLatin1Char('/')).IsEmpty());
}

// The list opens the folder while the read ahead still reads it: the records
// read by then are handed over, the rest are read by the refresh thread, and
// every file is read exactly once.
TEST(StartFolderReadTest, AReadAheadStillRunningHandsOverWithoutARecordReadTwiceOrLost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int FileCount = 60;
    for (int i = 0; i < FileCount; ++i)
        WriteFile(dir.path() + QStringLiteral("/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), QByteArray(1 + i, 'x'));
    TReadLog log;
    TImageDataRefreshThread refresh(2);
    // After the refresh thread, which installs the program's read.
    SetImageDataReadFunction(log.Function());
    GImageDataRefreshThreads.push_back(&refresh);
    {
        TFileListModel model;
        {
            log.Hold = true;
            TStartFolderRead ahead(dir.path(), 3, log.Function());
            ASSERT_TRUE(log.WaitFor([&] { return log.Held > 0; }));
            // Let the reads go on while the list takes what is there.
            std::thread release([&] { log.Release(); });
            ASSERT_TRUE(model.SetFolder(dir.path()));
            release.join();
            for (int row = 0; row < model.rowCount(); ++row)
                (void)GetExplorerItemImageData(model.Item(row));
        }
        ASSERT_EQ(model.rowCount(), FileCount);
        const auto allRead = [&] {
            for (int row = 0; row < model.rowCount(); ++row)
                if (!model.Item(row)->Data()->IsRead())
                    return false;
            return true;
        };
        EXPECT_TRUE(log.WaitFor([&] { return int(log.Reads.size()) == FileCount; }));
        // A record counts as read just after its read returns.
        for (int i = 0; i < 2000 && !allRead(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(allRead());
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_EQ(log.ReadsOf(model.PathOf(row)), 1) << row;
            EXPECT_EQ(model.Item(row)->Data()->GetImageWidth(), model.FileSize(row)) << row;
        }
        model.Clear();
    }
    GImageDataRefreshThreads.clear();
    SetImageDataReadFunction({});
}

// The program reads ahead the folder its command line opens: the folder
// named, or the one of the files named; nothing without one.
TEST(StartFolderReadTest, TheCommandLinesFolderIsReadAhead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.path() + QStringLiteral("/notes.txt"), "not an image");
    const QString folder = QDir::cleanPath(dir.path()) + QLatin1Char('/');
    const struct {
        QStringList Words;
        QString Folder;
    } cases[] = {
        {{dir.path()}, folder},
        {{dir.path() + QStringLiteral("/notes.txt")}, folder},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Words.join(u' ').toStdString());
        const std::unique_ptr<TStartFolderRead> ahead = StartFolderReadAhead(c.Words);
        EXPECT_EQ(ahead ? ahead->Folder() : QString(), c.Folder);
    }
}
