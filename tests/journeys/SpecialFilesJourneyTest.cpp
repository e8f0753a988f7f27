// SPDX-License-Identifier: GPL-3.0-or-later
// A folder that holds things named like pictures that are no files: a FIFO
// and a folder named "x.jpg". The window lists, previews and closes as
// usual, and no thread is left waiting on them.
#include "FifoRescue.h"
#include "JourneySupport.h"

#include "mainwindow/FilePane.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QAbstractItemView>

#include <sys/stat.h>

using journeys::Journey;

TEST_F(Journey, AFifoAndAFolderNamedLikePicturesNeverHoldTheWindowsEnd)
{
    Photo("a.jpg");
    Photo("b.jpg");
    const QByteArray fifo = QFile::encodeName(QDir(Photos()).filePath("x.jpg"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A FIFO as the sidecar of a photo.
    const QByteArray sidecar = QFile::encodeName(QDir(Photos()).filePath("b.xmp"));
    ASSERT_EQ(::mkfifo(sidecar.constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(QDir(Photos()).filePath("y.jpg")));
    testsupport::TFifoRescue rescue(fifo), sidecarRescue(sidecar);
    WriteConfig();
    Start();
    ASSERT_GE(Row("a.jpg"), 0);

    // Thumbnails of everything, the preview and the records of the FIFO and
    // the folder, then of the photos (one with a FIFO as its sidecar).
    Files->SetViewMode(1);
    Window->Pane("aqdockPreview")->show();
    Window->Pane("aqdockMetadata")->show();
    for (const char *name : {"x.jpg", "y.jpg", "b.jpg", "a.jpg"}) {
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
    EXPECT_FALSE(sidecarRescue.Done()) << "a read of the FIFO sidecar had to be ended from outside";
}
