// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QApplication;
class TInstanceLockAhead;
class TStartWarmUps;
class TfrmLodestampMain;

// The words a second start forwards: its arguments, with relative paths that
// name something made absolute, because the running instance has another
// working folder.
[[nodiscard]] QStringList ForwardedWords(const QStringList &arguments);

// The desktop session's end reaches the window: a logout asks about changed
// images while the session lets the program ask (Cancel keeps the session),
// and the session's last word, a quit of the whole program, closes the
// window as the system does (TfrmLodestampMain::EndBySystem), never with a
// question that nobody may answer any more.
void FollowSessionEnd(QApplication &app, TfrmLodestampMain &window);

// The program's run after the application object exists: the single-instance
// check before any window, log or configuration, then the main window.
// arguments: the command line's words after the program's name; lockAhead:
// the check's lock, taken while the application object was made; warmUps:
// what was started beside the application object, waited for before the
// first text.
int ProgramMain(QApplication &app, const QStringList &arguments, TInstanceLockAhead &lockAhead,
                TStartWarmUps &warmUps);
