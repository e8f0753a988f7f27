// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one routine for the program's own messages, and the wait-cursor stack.
// UI thread only.

#include <QFlags>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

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

// What ShowMessageDialog was asked to show.
struct TMessageDialogRequest
{
    QWidget *Owner = nullptr;
    QString Message;
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
};

// Stands in for the modal box: gets the request and returns the modal result.
// Tests install one so that code which asks the user runs without a person.
using TMessageDialogAnswerer = std::function<int(const TMessageDialogRequest &)>;

// Installs the answerer (an empty one brings the real box back) and returns
// the one it replaces.
TMessageDialogAnswerer SetMessageDialogAnswerer(TMessageDialogAnswerer answerer);

// Scripts the answers of the message boxes while it lives and records every
// request in order. A box beyond the scripted answers is answered mrCancel,
// as closing it by its frame would be, and counted in Unscripted. Nests: the
// answerer it replaced comes back on destruction.
class TMessageDialogScript
{
public:
    explicit TMessageDialogScript(std::initializer_list<int> answers = {});
    ~TMessageDialogScript();
    TMessageDialogScript(const TMessageDialogScript &) = delete;
    TMessageDialogScript &operator=(const TMessageDialogScript &) = delete;

    void Answer(int modalResult) { FAnswers.push_back(modalResult); }
    [[nodiscard]] const std::vector<TMessageDialogRequest> &Requests() const { return FRequests; }
    // The messages shown so far, in order.
    [[nodiscard]] QStringList Texts() const;
    [[nodiscard]] int Unscripted() const { return FUnscripted; }

private:
    std::deque<int> FAnswers;
    std::vector<TMessageDialogRequest> FRequests;
    int FUnscripted = 0;
    TMessageDialogAnswerer FPrevious;
};

// True: saves the current application cursor and shows the hourglass. False:
// restores the last saved cursor (nothing when none is saved). Returns whether
// saved cursors remain. Every True call needs its False call, also on failure.
bool SetWaitCursor(bool wait);
// Forgets every saved cursor and shows the default one.
void ResetWaitCursor();

// The hourglass for the lifetime of the object, however the block is left.
class TWaitCursor
{
public:
    TWaitCursor() { SetWaitCursor(true); }
    ~TWaitCursor() { SetWaitCursor(false); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
