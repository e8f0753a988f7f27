// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks pane and GPS synchronisation.

#include "mainwindow/ufrmLodestampMain.h"

void TfrmLodestampMain::InstallTracksPane()
{
}
