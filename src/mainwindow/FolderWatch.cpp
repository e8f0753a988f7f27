// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FolderWatch.h"

#include <QFileSystemWatcher>
#include <QHash>

namespace {

struct TSharedWatch {
    QFileSystemWatcher *Watcher = nullptr;
    QHash<QString, int> Owners; // folder -> how many owners watch it
};

// Made on the UI thread at the first watch and never freed: the process's
// end closes it, after its watches are gone.
TSharedWatch &Shared()
{
    static TSharedWatch *shared = [] {
        auto *made = new TSharedWatch;
        made->Watcher = new QFileSystemWatcher;
        return made;
    }();
    return *shared;
}

} // namespace

TFolderWatch::TFolderWatch(QObject *parent) : QObject(parent)
{
    connect(Shared().Watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
        if (FPaths.contains(path))
            emit directoryChanged(path);
    });
}

TFolderWatch::~TFolderWatch()
{
    RemoveAll();
}

bool TFolderWatch::AddPath(const QString &path)
{
    if (FPaths.contains(path))
        return true;
    TSharedWatch &shared = Shared();
    int &owners = shared.Owners[path];
    if (owners == 0 && !shared.Watcher->addPath(path)) {
        shared.Owners.remove(path);
        return false;
    }
    ++owners;
    FPaths << path;
    return true;
}

void TFolderWatch::RemovePath(const QString &path)
{
    if (!FPaths.removeOne(path))
        return;
    TSharedWatch &shared = Shared();
    const auto at = shared.Owners.find(path);
    if (at == shared.Owners.end())
        return;
    if (--at.value() <= 0) {
        shared.Owners.erase(at);
        shared.Watcher->removePath(path);
    }
}

void TFolderWatch::RemoveAll()
{
    while (!FPaths.isEmpty())
        RemovePath(FPaths.last());
}
