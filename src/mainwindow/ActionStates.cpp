// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ActionStates.h"

#include "mainwindow/MapPaneWiring.h"

// Turns a snapshot of the window's state into a list of names with an enabled flag each, and maps
// the kind of focused control to shortcut keys. Both functions read nothing but their argument, so
// equal input gives equal output. UpdateActionStates fills the input, applies the flags and then
// sets the keys. The rules run straight through without skipping a name, so the list keeps its
// length and order from pass to pass; the caller relies on this to reuse the target it cached at
// each position.
std::vector<TActionState> ComputeActionStates(const TActionStateInput &in)
{
    // Counts taken while files are still unread are provisional, so a zero or a match only
    // disables a command once AllFilesRead is set. With 5 visible geotagged files and 5 on the
    // map, acFilesShowOnMap goes off, but it stays on while a file is unread.
    const TFileCounts &c = in.Counts;
    // The first and last rules also test c.Visible, so an empty list disables both whatever these
    // flags say.
    const TNavigationState &n = in.Navigation;
    std::vector<TActionState> s;
    // Only spares regrowth; a longer list would still come out right.
    s.reserve(200);
    const auto set = [&s](std::initializer_list<const char *> names, bool on) {
        // Only the pointer is stored, and the caller keeps it in its cache after the pass, so
        // names must be string literals or live as long.
        for (const char *name : names)
            s.push_back({name, on});
        // Handing the flag back lets a later rule build on this one, as acRename does with
        // filesRename.
        return on;
    };
    const bool idle = !in.Busy;
    // Already includes idle, so rules built on map need no busy test of their own. acMapRefresh
    // asks for MapPaneShown instead, which keeps it usable when the page answered with an error
    // and MapReady is false.
    const bool map = in.MapReady && idle;
    const bool selection = idle && c.Selected >= 1;

    set({"coDirectories", "acFilesOpenFolder", "subFilesfavorites", "acFilesRefresh", "acSettings",
         "acBackupSettings", "acRestoreSettings", "acLocationFavorites", "acFilesSetColumnsAndCaptions",
         "acFilesDirectoryUp"},
        idle);
    set({"acFilesNavigationBack"}, idle && in.FolderHistoryPosition >= 1);
    set({"acFilesNavigationNext"}, idle && in.FolderHistoryPosition < in.FolderHistoryCount - 1);
    set({"acMapShowErrors"}, idle && in.MapHasScriptErrors);
    // Unread images may still turn out geotagged: only a fully read list
    // knows there is nothing to zoom to.
    set({"acMapZoomAllFiles"}, map && !(c.AllFilesRead && c.VisibleGeotagged == 0));
    set({"acMapZoomSelectedFiles"}, map && !(c.AllFilesRead && c.SelectedGeotagged == 0));
    set({"acMapShowDirections", "subMapShowDirections", "acMapImageDirectionSizeSizeToMap",
         "acMapImageDirectionSize1", "acMapImageDirectionSize2", "acMapImageDirectionSize5",
         "acMapImageDirectionSize10", "acMapImageDirectionSize20", "acMapImageDirectionSizeUsePOVIfAvailable",
         "subMapShowFocusedDirection", "acMapShowFocusedDirection"},
        map);
    set({"acMapAddDirection"}, map && c.SelectedWithoutDirection > 0);
    set({"acMapLockDirectionAngle"}, map && in.FocusedDirectionChecked);
    set({"acMapSetMarkerFromFocusedFile"}, map && in.FocusedSelectedFileWithPosition);
    set({"acMapSetMarkerToFiles", "acMapSetMarkerToFilesWithDirection"},
        idle && c.Selected > 0 && in.MapReady && in.DragMarkerChecked);
    set({"subMapType1", "subMapType2"}, map);
    // The menu item and the toolbar button of a command are the action's own.
    const bool filesRename = set({"acFilesRename"}, selection);
    set({"acMapLocationHistoryBack"}, in.MapReady && in.LocationHistoryCanGoBack);
    set({"acMapLocationHistoryForward"}, in.MapReady && in.LocationHistoryCanGoForward);
    set({"acMapShowDragMarker", "acMapShowOverviewMap", "acMapShowFavorites", "subMapShowFavorites1",
         "subMapShowFavorites2",
         "acMapShowCenterCross", "acMapAutoCenterFocused"},
        map);
    set({"acSaveChanges", "acSaveChangesForSelection", "acSaveChangesToFile"}, idle && c.Changed >= 1);
    set({"acFilesUndo"}, idle && in.CanUndo);
    set({"acFilesSearch", "acFilesSearchNearby"}, idle);
    set({"acFilesSearchNext"}, idle && in.SearchHasItems);
    set({"subSearchTemplates2", "subTBFilesFilter", "subFilesFilter2"}, idle);
    // The reset follows this flag alone, while the update also needs the check mark and a pending
    // change. The three show rules below go off when the list already looks that way: with 3
    // changed and 7 unchanged files, of which just the 3 are visible, changed-only is off and
    // changed-and-unchanged is on, since 7 differs from 0.
    const bool filter = set({"acFilesFilterEnabled"}, idle && in.FilterCanFilter);
    set({"acFilesUpdateFilterAfterChanges"}, filter && in.FilterEnabledChecked && in.FilterUpdatePending);
    set({"acFilesFilterReset"}, filter);
    set({"acFilesShowChangedOnly"}, idle && !(c.VisibleChanged == c.Changed && c.VisibleUnchanged == 0));
    set({"acFilesShowUnchangedOnly"}, idle && !(c.VisibleUnchanged == c.Unchanged && c.VisibleChanged == 0));
    set({"acFilesShowChangedAndUnchanged"},
        idle && ((c.Unchanged != 0 && c.Unchanged != c.VisibleUnchanged)
                 || (c.Changed != 0 && c.Changed != c.VisibleChanged)));
    set({"acFilesFilterCustomEdit"}, idle);
    set({"acFilesFilterCustomEnabled"}, idle && in.CustomFilterSet);
    set({"acFilesFlatMode", "subImagesIptcCoding"}, idle);
    set({"acFilesRedo"}, idle && in.CanRedo);
    set({"acFilesTakenDateToGpsDate", "acFilesTakenDateToFileDate", "acFilesPositionFromKeywords",
         "acSynchronizeGPS", "acFilesEditLocation", "acImageDataCopy"},
        selection);
    set({"acImageDataPaste"}, selection && in.CopyBufferExists);
    set({"subImageDataTemplates2"}, idle);
    set({"acImageDataSaveAsTemplate"}, selection);
    set({"acImageDataEditTemplates"}, idle);
    set({"acSynchronizeFiles", "acFilesUploadWuro", "acFilesUploadMavelo"}, selection);
    set({"coMapFavorites"}, idle);
    set({"edMapCoordinatesInput", "btnMapFavoritesEdit"}, map);
    set({"btnMapSearch"}, map && in.MapSearchHasText);
    set({"acMapFileAutoHint"}, map);
    set({"acMapRefresh"}, idle && in.MapPaneShown);
    set({"acFilesSort"}, idle);
    set({"acFilesShowOnMap"}, map && !(c.AllFilesRead && c.OnMap >= c.VisibleGeotagged));
    set({"acFilesHideOnMap"}, map && c.OnMap > 0);
    // Moving through the list stays possible during work.
    set({"acFilesFirst"}, !n.IsFirstFile && c.Visible != 0);
    set({"acFilesLast"}, !n.IsLastFile && c.Visible != 0);
    set({"acFilesPrev"}, n.HasPreviousFile);
    set({"acFilesNext"}, n.HasNextFile);
    set({"acFilesExportGoogleEarth", "acFilesExportGoogleMaps"}, idle && c.SelectedGeotagged != 0);
    set({"acShowLogReport"}, idle && in.SaveLogHasEntries);
    set({"acShowSyncGpsReport"}, idle && in.SyncResultHasRows);
    set({"acImageInfoShowFieldsAll", "subImageInfoViewFields", "subImageInfoViewGrouping",
         "subImageInfoViewTagID", "subImageInfoViewCoordinateFormat",
         "acImageInfoShowFieldsExif", "acImageInfoShowFieldsLodestamp", "acImageInfoShowFieldsIptc",
         "acImageInfoShowFieldsXmp", "acImageInfoEditCustomFields", "acImageInfoGroupByNone",
         "acImageInfoGroupByGeneralLocation", "acImageInfoGroupBySpecificLocation", "acImageInfoGroupByCategory",
         "acImageInfoShowTagIdNo", "acImageInfoShowTagIDHexadecimal", "acImageInfoShowTagIDDecimal",
         "acImageInfoShowEmptyFields", "acImageInfoCoordinatesFormatStandard", "acImageInfoCoordinatesFormatDecimal",
         "acImageInfoCoordinatesFormatSexagesimal", "acImageInfoShowRawValues", "acImageInfoShowErrors",
         "acImageInfoShowWarnings"},
        idle && !in.HexdumpChecked);
    // The index is the map type itself, the same number the caller passes to
    // MapTypeUnavailableReason, so MapTypeActions must keep that order and have a name for each
    // slot of the array.
    for (size_t type = 0; type < in.MapTypeAvailable.size(); ++type)
        set({MapTypeActions[type]}, map && in.MapTypeAvailable[type]);
    set({"acRename"}, filesRename || in.TracksRenameEnabled);
    set({"subImagesRating", "acFilesRating0", "acFilesRating1", "acFilesRating2", "acFilesRating3",
         "acFilesRating4", "acFilesRating5"},
        idle && c.Selected > 0);
    // Each name must belong to an action, menu or control of the window: StateTarget throws
    // std::logic_error for one it can't find.
    return s;
}

// Lists the same seven actions for every kind, with an empty sequence where a key must not apply.
// The caller compares each entry with the current shortcut, so the empty one is what clears a key
// set under the previous focus; an action left out would keep its old key.
std::vector<std::pair<const char *, QKeySequence>> FocusShortcuts(TFocusKind kind)
{
    const bool edit = kind == TFocusKind::TextEdit;
    const auto key = [edit](QKeyCombination combination) { return edit ? QKeySequence() : QKeySequence(combination); };
    // Delete works the other way round from the six keys above it in meaning: it is given only to
    // the tracks tree. So TracksTree gets seven keys, Other gets six and TextEdit none.
    return {{"acFilesUndo", key(Qt::CTRL | Qt::Key_Z)},
            {"acFilesFirst", key(Qt::CTRL | Qt::Key_Home)},
            {"acFilesPrev", key(Qt::CTRL | Qt::Key_Left)},
            {"acFilesNext", key(Qt::CTRL | Qt::Key_Right)},
            {"acFilesLast", key(Qt::CTRL | Qt::Key_End)},
            {"acFilesRedo", key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            {"acTracksRemove", kind == TFocusKind::TracksTree ? QKeySequence(Qt::Key_Delete) : QKeySequence()}};
}
