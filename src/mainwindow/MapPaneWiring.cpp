// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow/PaneWiring.h"

#include "mainwindow/ufrmLodestampMain.h"

void WireMapPane(TfrmLodestampMain &window)
{
    (void)window;
}
