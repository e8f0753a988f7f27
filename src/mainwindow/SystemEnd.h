// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's requests to end the program (SIGTERM at a shutdown or from a
// session manager, SIGINT from a terminal, SIGHUP when the terminal goes),
// turned into a Qt signal on the UI thread: the handler only writes the
// signal's number into a pipe that a socket notifier reads.

#include <QObject>
#include <QString>

class QSocketNotifier;

class TSystemEndWatcher : public QObject {
    Q_OBJECT
public:
    // Takes over the three signals; one watcher at a time.
    explicit TSystemEndWatcher(QObject *parent = nullptr);
    // Gives the signals their default action back.
    ~TSystemEndWatcher() override;

signals:
    // The signal's name ("SIGTERM"); sent for every request.
    void EndRequested(const QString &signalName);

private:
    void ReadPipe();
    QSocketNotifier *FNotifier = nullptr;
};
