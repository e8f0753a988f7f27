// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QApplication;

// The words a second start forwards: its arguments, with relative paths that
// name something made absolute, because the running instance has another
// working folder.
[[nodiscard]] QStringList ForwardedWords(const QStringList &arguments);

// The program's run after the application object exists: the single-instance
// check before any window, log or configuration, then the main window.
int ProgramMain(QApplication &app);
