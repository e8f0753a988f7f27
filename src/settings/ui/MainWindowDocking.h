// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/DockingLayouts.h"

class QMainWindow;

// The main window's docking as the layouts store it: the state of its dock
// widgets and toolbars (QMainWindow::saveState/restoreState).
class TMainWindowDocking : public TDockingManager {
public:
    explicit TMainWindowDocking(QMainWindow &window) : FWindow(window) {}
    [[nodiscard]] QByteArray SaveLayoutData() override;
    bool LoadLayoutData(const QByteArray &data) override;

private:
    QMainWindow &FWindow;
};
