// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/MainWindowDocking.h"

#include <QMainWindow>

// Hands Qt's own state array through unchanged; Qt matches toolbars and docks by their objectName.
QByteArray TMainWindowDocking::SaveLayoutData()
{
    return FWindow.saveState();
}

bool TMainWindowDocking::LoadLayoutData(const QByteArray &data)
{
    return FWindow.restoreState(data);
}
