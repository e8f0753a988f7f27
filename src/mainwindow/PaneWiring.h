// SPDX-License-Identifier: GPL-3.0-or-later
// Each pane joins itself to the others here, after every pane is installed.
// A function leaves alone what it finds missing (tests install only some panes).
#pragma once

class TfrmLodestampMain;

// The map pane and the file list, the edit commands and the position dialogs.
void WireMapPane(TfrmLodestampMain &window);
// The tracks pane, the GPS synchronisation and the map.
void WireTracksPane(TfrmLodestampMain &window);
// Filters, flat mode, the metadata pane and file synchronisation.
void WireFiltersAndMetadata(TfrmLodestampMain &window);
// The image-data editor and the template dialogs behind the edit commands.
void WireEditor(TfrmLodestampMain &window);
