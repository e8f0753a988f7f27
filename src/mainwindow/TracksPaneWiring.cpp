// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow/PaneWiring.h"

#include "mainwindow/ufrmLodestampMain.h"

void WireTracksPane(TfrmLodestampMain &window)
{
    (void)window;
}
