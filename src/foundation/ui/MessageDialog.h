// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one routine for the program's own messages, and the wait-cursor stack.
// UI thread only.

#include <QFlags>
#include <QString>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};

// Modal results; callers compare with these numbers.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Shows the message modally and returns the modal result of the pressed
// button; closing the box by its window frame gives mrCancel. The default
// button is OK, else Yes, else Retry; Escape presses Cancel, else No, else OK.
// With an owner the box is centred on the owner's window even where it then
// reaches beyond the screen; without one, on the screen.
int ShowMessageDialog(QWidget *owner, const QString &message, TMsgDlgType type, TMsgDlgButtons buttons);

// True: saves the current application cursor and shows the hourglass. False:
// restores the last saved cursor (nothing when none is saved). Returns whether
// saved cursors remain. Every True call needs its False call, also on failure.
bool SetWaitCursor(bool wait);
// Forgets every saved cursor and shows the default one.
void ResetWaitCursor();
