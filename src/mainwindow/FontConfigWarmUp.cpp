// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

// Fontconfig makes its current configuration once, whichever thread asks
// first; a configuration that cannot be made is Qt's to meet later.
TFontConfigWarmUp::TFontConfigWarmUp() : FThread([] { (void)FcInit(); }) {}

TFontConfigWarmUp::~TFontConfigWarmUp()
{
    Wait();
}

void TFontConfigWarmUp::Wait()
{
    if (FThread.joinable())
        FThread.join();
}
