// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata pane, filters and searches, flat mode and new media.

#include "mainwindow/ufrmLodestampMain.h"

void TfrmLodestampMain::InstallMetadataPane()
{
}
