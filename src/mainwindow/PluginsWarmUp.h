// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <thread>

// Qt plugins every start loads: the SVG icon engine for the program icon, and
// every image format plugin, with the libraries each brings, which Qt's image
// reader loads to ask them whether one reads PNG when the first standard
// icon is drawn. A thread of its own loads those plugin libraries while Qt
// starts, so that Qt finds them in the process; Qt still chooses and makes
// its plugins itself. The destructor waits for the thread.
class TPluginsWarmUp {
public:
    // folders: plugin folders, taken by the caller's thread (Qt's own, before
    // the application object exists: QLibraryInfo is read on one thread only).
    explicit TPluginsWarmUp(const QStringList &folders);
    ~TPluginsWarmUp();
    TPluginsWarmUp(const TPluginsWarmUp &) = delete;
    TPluginsWarmUp &operator=(const TPluginsWarmUp &) = delete;

    // Qt's folders of icon engine and image format plugins.
    [[nodiscard]] static QStringList StartFolders();
    // Waits until every plugin library of the folders was loaded (or refused).
    void Wait();

private:
    std::thread FThread;
};
