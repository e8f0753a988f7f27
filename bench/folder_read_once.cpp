// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-process side of the folder-read benchmark: starts the main window
// offscreen with its refresh thread and what the program's start does beside
// Qt's, opens a folder as the program's start does (read ahead while the
// window is built, as the command line's folder is), and ends once every
// record is read.
//   folder_read_once FOLDER FILES
// Exit code 0 when FILES records were listed and read, 1 otherwise.
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/PluginsWarmUp.h"
#include "mainwindow/StartFolderRead.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts: beside Qt's own start and the window's.
    TStartWarmUps warmUps;
    QApplication app(argc, argv);
    TApplicationWarmUps started;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int files = std::atoi(argv[2]);
    TImageDataRefreshThread refresh(TImageDataRefreshThread::ProgramWorkerCount());
    InstallImageDataReader();
    GImageDataRefreshThreads.push_back(&refresh);
    int result = 1;
    {
        // As the program starts with the folder on its command line.
        std::unique_ptr<TStartFolderRead> folderAhead = StartFolderReadAhead({folder});
        auto window = std::make_unique<TfrmLodestampMain>();
        TFilePane *pane = window->FilePane;
        std::unordered_set<TimageData *> read;
        bool listed = false;
        const auto quitWhenDone = [&] {
            if (listed && int(read.size()) >= files) {
                result = int(read.size()) == files ? 0 : 1;
                QCoreApplication::exit(0);
            }
        };
        pane->OnImageDataRead = [&, handler = pane->OnImageDataRead](TimageData *record) {
            if (handler)
                handler(record);
            read.insert(record);
            quitWhenDone();
        };
        QObject::connect(pane, &TFilePane::FilesRebuilt, [&] {
            listed = true;
            quitWhenDone();
        });
        window->ListedFolder = folder;
        QTimer::singleShot(600000, &app, [] { QCoreApplication::exit(1); });
        app.exec();
        folderAhead.reset();
    }
    GImageDataRefreshThreads.clear();
    return result;
}
