// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running program's map: a browser on the map pane's panel with the map
// bridge over it, bound to the map pane. Tests bind a fake page instead.

#include <QString>

class TfrmLodestampMain;
class TSettings;
struct TMapStart;

// The address the map browser loads: the settings' page with their tile
// servers and the names of the map types.
[[nodiscard]] QString MapPageAddress(const TSettings &settings);

// The map types of the type menu in its order: their commands' names.
inline constexpr const char *MapTypeActions[] = {"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid",
                                                 "acMapTypeTerrain", "acMapTypeOsm",       "acMapTypeOsmarender"};
// Why a map type cannot be chosen; empty when the settings give it tiles.
[[nodiscard]] QString MapTypeUnavailableReason(const TSettings &settings, int type);
// The hint of a map type's command: what it shows and whose tiles, or why
// it cannot be chosen.
[[nodiscard]] QString MapTypeHint(const TSettings &settings, int type);

// Puts the browser into the panel "pnlMap" and binds the bridge to the map
// pane; the window loads the page. Nothing when a bridge is bound already.
void InstallMapBrowser(TfrmLodestampMain &window, const TMapStart &start);
