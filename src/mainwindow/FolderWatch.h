// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

// The folders a pane watches for changes. Every watch of the process goes
// through one file-system watcher that lives as long as the process: the
// kernel retires a watch some milliseconds after it is removed, and closing
// a watcher waits for that, so a watcher made and freed with each window
// would hold up the window's end by as much. Watches of one folder by two
// owners are counted; the folder stays watched until both let go.
class TFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatch(QObject *parent = nullptr);
    // Lets go of its folders.
    ~TFolderWatch() override;

    bool AddPath(const QString &path);
    void RemovePath(const QString &path);
    void RemoveAll();
    [[nodiscard]] const QStringList &Directories() const { return FPaths; }

signals:
    void directoryChanged(const QString &path);

private:
    QStringList FPaths;
};
