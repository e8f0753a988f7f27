// SPDX-License-Identifier: GPL-3.0-or-later
// Batch edits, undo, saving and renaming.

#include "mainwindow/ufrmLodestampMain.h"

void TfrmLodestampMain::InstallEditCommands()
{
}
