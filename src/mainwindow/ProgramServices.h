// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The services of the running program behind the window's step tables. The
// steps whose services are not wired here stay no-ops.

#include "mainwindow/ufrmLodestampMain.h"

#include <QString>

#include <memory>

class TImageDataRefreshThread;
class TVuskLogger;

class TProgramServices : public TShellServices {
public:
    // The log goes to "Lodestamp.log" in logFolder (the private temporary
    // folder); empty: no log file.
    explicit TProgramServices(QString logFolder);
    ~TProgramServices() override;
    void Step(const char *name) override;

    [[nodiscard]] TImageDataRefreshThread *RefreshThread() const { return FRefreshThread.get(); }

private:
    QString FLogFolder;
    std::unique_ptr<TVuskLogger> FLogger;
    std::unique_ptr<TImageDataRefreshThread> FRefreshThread;
};
