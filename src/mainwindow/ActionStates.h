// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which of the main window's actions, submenus and controls are enabled, as
// one pure function of the window's state, and which keys move to and from
// actions with the focused control. The window gathers the state from flags
// and counters it keeps anyway, so a pass reads no file, page or network.

#include "mainwindow/FilePaneRules.h"

#include <QKeySequence>
#include <QString>

#include <array>
#include <utility>
#include <vector>

struct TActionStateInput {
    bool Busy = false;
    // The map pane is shown, its bridge exists and the page reported it loaded.
    bool MapReady = false;
    bool MapPaneShown = false;
    bool MapHasScriptErrors = false;
    int FolderHistoryPosition = 0;
    int FolderHistoryCount = 0;
    bool LocationHistoryCanGoBack = false;
    bool LocationHistoryCanGoForward = false;

    // The file pane's counters and the focused item's neighbours.
    TFileCounts Counts;
    TNavigationState Navigation;
    // The focused item is a selected file whose record has a position.
    bool FocusedSelectedFileWithPosition = false;

    bool CanUndo = false;
    bool CanRedo = false;
    bool CopyBufferExists = false;
    bool SaveLogHasEntries = false;
    bool SyncResultHasRows = false;

    bool SearchHasItems = false;
    // Some filter group can filter: the custom one with items and active, or
    // the file-type, location or rating one with items.
    bool FilterCanFilter = false;
    bool FilterUpdatePending = false; // images changed since the last filtering
    bool CustomFilterSet = false;
    bool MapSearchHasText = false;
    // The map types of the type menu that have a tile source.
    std::array<bool, 6> MapTypeAvailable{true, true, true, true, true, true};

    // Check marks the rules depend on.
    bool DragMarkerChecked = false;
    bool FocusedDirectionChecked = false;
    bool FilterEnabledChecked = false;
    bool HexdumpChecked = false;

    // The tracks pane's rename command, after its own rules ran.
    bool TracksRenameEnabled = false;
};

struct TActionState {
    const char *Name; // an action, a submenu or a control
    bool Enabled;
};

// Every enabled state, in the order the window applies them.
[[nodiscard]] std::vector<TActionState> ComputeActionStates(const TActionStateInput &in);

// What kind of control has the focus.
enum class TFocusKind { Other, TextEdit, TracksTree };

// The keys of the actions that give way to the focused control: none while
// a text edit has the focus, so that it gets them.
[[nodiscard]] std::vector<std::pair<const char *, QKeySequence>> FocusShortcuts(TFocusKind kind);
