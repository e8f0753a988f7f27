// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opens a dialog modally and returns its modal result. The main window passes
// its own (which keeps ModalDialogOpen set); tests pass one that scripts the
// result. An empty runner means QDialog::exec.

#include <QDialog>

#include <functional>

using TDialogRunner = std::function<int(QDialog &)>;

inline int RunDialog(const TDialogRunner &runner, QDialog &dialog)
{
    return runner ? runner(dialog) : dialog.exec();
}
