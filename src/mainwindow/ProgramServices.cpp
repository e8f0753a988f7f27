// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramServices.h"

#include "foundation/VuskLogger.h"
#include "imagedata/ImageDataRefreshThread.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

TProgramServices::TProgramServices(QString logFolder) : FLogFolder(std::move(logFolder)) {}

TProgramServices::~TProgramServices()
{
    // A window that never ran its destruction steps still leaves nothing
    // running behind it.
    Step("StopRefreshThread");
    Step("FreeLogger");
}

void TProgramServices::Step(const char *name)
{
    if (std::strcmp(name, "CreateLogger") == 0) {
        if (FLogFolder.isEmpty() || FLogger)
            return;
        FLogger = std::make_unique<TVuskLogger>(
            QFile::encodeName(QDir(FLogFolder).filePath(QStringLiteral("Lodestamp.log"))));
        FLogger->SetAllEnabled(false);
        FLogger->SetEnabled(lcError, 0, true);
        FLogger->SetEnabled(lcError, 1, true);
        FLogger->SetActive(true);
        GLogger = FLogger.get();
    } else if (std::strcmp(name, "CreateRefreshThread") == 0) {
        if (FRefreshThread)
            return;
        FRefreshThread = std::make_unique<TImageDataRefreshThread>();
        GImageDataRefreshThreads.push_back(FRefreshThread.get());
    } else if (std::strcmp(name, "StopRefreshThread") == 0) {
        if (!FRefreshThread)
            return;
        // Terminate drops a hand-off to the UI thread that is still pending,
        // so waiting here cannot hold a worker that waits for us.
        FRefreshThread->Terminate();
        FRefreshThread->WaitFor();
        auto &threads = GImageDataRefreshThreads;
        threads.erase(std::remove(threads.begin(), threads.end(), FRefreshThread.get()), threads.end());
        FRefreshThread.reset();
    } else if (std::strcmp(name, "FreeLogger") == 0) {
        if (GLogger == FLogger.get())
            GLogger = nullptr;
        FLogger.reset();
    }
}
