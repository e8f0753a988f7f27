// SPDX-License-Identifier: GPL-3.0-or-later
// The map pane: markers, assigning positions, the position marker and favourites.

#include "mainwindow/ufrmLodestampMain.h"

void TfrmLodestampMain::InstallMapPane()
{
}
