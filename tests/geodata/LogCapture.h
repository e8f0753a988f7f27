// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/VuskLogger.h"

#include <QStringList>

// Collects the log lines written while it lives, every category enabled.
struct LogCapture {
    LogCapture() : Logger(QByteArray{}), Saved(GLogger)
    {
        Logger.SetDebugOutput([this](const QByteArray &line) { Lines << QString::fromUtf8(line); });
        Logger.SetAllEnabled(true);
        Logger.SetActive(true);
        GLogger = &Logger;
    }
    ~LogCapture() { GLogger = Saved; }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    TVuskLogger Logger;
    TVuskLogger *Saved;
    QStringList Lines;
};
