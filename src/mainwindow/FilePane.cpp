// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane: folder listing, navigation, views and status.

#include "mainwindow/ufrmLodestampMain.h"

void TfrmLodestampMain::InstallFilePane()
{
}
