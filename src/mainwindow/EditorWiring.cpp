// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow/PaneWiring.h"

#include "mainwindow/ufrmLodestampMain.h"

void WireEditor(TfrmLodestampMain &window)
{
    (void)window;
}
