// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running program's map: a browser on the map pane's panel with the map
// bridge over it, bound to the map pane. Tests bind a fake page instead.

#include <QString>

class TfrmLodestampMain;
class TSettings;
struct TMapStart;

// The address the map browser loads: the settings' page with their tile
// servers.
[[nodiscard]] QString MapPageAddress(const TSettings &settings);

// Puts the browser into the panel "pnlMap" and binds the bridge to the map
// pane; the window loads the page. Nothing when a bridge is bound already.
void InstallMapBrowser(TfrmLodestampMain &window, const TMapStart &start);
