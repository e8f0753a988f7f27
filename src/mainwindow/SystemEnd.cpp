// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/SystemEnd.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Carries end signals into the Qt event loop: OnEndSignal writes one byte to a pipe, the notifier
// wakes ReadPipe, and that emits once for each byte. The pipe belongs to the process and serves a
// later watcher too.
constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int GPipe[2] = {-1, -1};

void OnEndSignal(int signal)
{
    // The handler may interrupt code that is about to read errno, which write can change.
    const int saved = errno;
    const char number = char(signal);
    // A full pipe already holds a request.
    (void)!::write(GPipe[1], &number, 1);
    errno = saved;
}

QString SignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

TSystemEndWatcher::TSystemEndWatcher(QObject *parent) : QObject(parent)
{
    // The pipe must exist before the handlers are installed, as they write to it.
    if (GPipe[0] < 0 && ::pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSystemEndWatcher::ReadPipe);
    struct sigaction action{};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : EndSignals)
        sigaction(signal, &action, nullptr);
}

TSystemEndWatcher::~TSystemEndWatcher()
{
    for (int signal : EndSignals)
        std::signal(signal, SIG_DFL);
}

void TSystemEndWatcher::ReadPipe()
{
    char numbers[16];
    ssize_t count;
    // The pipe does not block, so read fails once it is empty and ends the loop.
    while ((count = ::read(GPipe[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit EndRequested(SignalName(numbers[i]));
}
