// SPDX-License-Identifier: GPL-3.0-or-later
// A folder that holds things named like pictures that are no files: a FIFO
// and a folder named "x.jpg". The window lists, previews and closes as
// usual, and no thread is left waiting on them.
#include "JourneySupport.h"

#include "mainwindow/FilePane.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QAbstractItemView>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using journeys::Journey;

namespace {

// Keeps a test from hanging on a FIFO: when the test has not said it is done
// after a generous while, a writer opens and closes the FIFO again and again,
// which ends every read waiting on it (and the test then fails).
class TFifoRescue {
public:
    explicit TFifoRescue(QByteArray path) : FPath(std::move(path))
    {
        FThread = std::thread([this] {
            std::unique_lock lock(FLock);
            if (FDoneSignal.wait_for(lock, std::chrono::seconds(90), [this] { return FDone; }))
                return;
            FRescued = true;
            while (!FDone) {
                const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                FDoneSignal.wait_for(lock, std::chrono::milliseconds(100), [this] { return FDone; });
            }
        });
    }
    ~TFifoRescue() { Done(); }
    // Whether a read had to be ended from outside.
    bool Done()
    {
        {
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FDoneSignal.notify_all();
        if (FThread.joinable())
            FThread.join();
        return FRescued;
    }

private:
    QByteArray FPath;
    std::mutex FLock;
    std::condition_variable FDoneSignal;
    bool FDone = false;
    bool FRescued = false;
    std::thread FThread;
};

} // namespace

TEST_F(Journey, AFifoAndAFolderNamedLikePicturesNeverHoldTheWindowsEnd)
{
    Photo("a.jpg");
    const QByteArray fifo = QFile::encodeName(QDir(Photos()).filePath("x.jpg"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(QDir(Photos()).filePath("y.jpg")));
    TFifoRescue rescue(fifo);
    WriteConfig();
    Start();
    ASSERT_GE(Row("a.jpg"), 0);

    // Thumbnails of everything, the preview and the records of the FIFO and
    // the folder, then of the photo.
    Files->SetViewMode(1);
    Window->Pane("aqdockPreview")->show();
    Window->Pane("aqdockMetadata")->show();
    for (const char *name : {"x.jpg", "y.jpg", "a.jpg"}) {
        SCOPED_TRACE(name);
        Files->SelectFilesByPath({QDir(Photos()).filePath(name)});
        Files->FindAndFocusItem(QDir(Photos()).filePath(name));
        QTest::qWait(0);
    }
    // The photo after them is previewed: no reader is stuck on the FIFO.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Files->ImageView()->ShownFileName() == QDir(Photos()).filePath("a.jpg"); }, 30000));
    Stop();
    EXPECT_FALSE(rescue.Done()) << "a read of the FIFO had to be ended from outside";
}
