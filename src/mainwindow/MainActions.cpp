// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's action table: every command behind its menus, toolbars
// and keys, in list order (the first action with a key wins when the map page
// forwards that key), and the keys the user may not give to other actions.
#include "mainwindow/ufrmLodestampMain.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"

// Turns command definitions into captions, hints and default keys for the main window.
// MainActionTable holds plain rows that carry text numbers in place of texts; ActionCaption and
// ActionHint resolve a row when called, both through NumberedUiText, which sends a number to one
// of two text lists by its size. DesktopShortcuts and ReservedShortcuts are separate key lists, so
// a key changed in the table does not change there by itself. The two tables are built on first
// use and then shared by reference, while the reserved list is made anew on each call. Nothing
// here creates an action or runs a handler.
QString NumberedUiText(int id)
{
    // Zero is how the table says that a row has no numbered text, as in the hint column of
    // acRename. It gives an empty string without a lookup. Negative numbers end here too, before
    // the cast to quint16 could turn them into large numbers that look valid: -1 would become
    // 65535.
    if (id <= 0)
        return {};
    // One int covers both lists. From UiText2Base upwards the base is taken off and the rest is
    // the number in the second list: UiText2Base + 198 asks GetUiText2 for 198, whereas 174 goes
    // to GetUiText as it is. The scheme needs the numbers of the first list to stay below
    // UiText2Base, and what is handed on must fit into 16 bits, as the cast would cut off higher
    // bits without notice.
    return id >= UiText2Base ? GetUiText2(quint16(id - UiText2Base)) : GetUiText(quint16(id));
}

// Works in two steps: first the bare text, from a number or from the row itself, then the row's
// pattern around it. MapPageAddress calls it for the map types too, so a changed caption reaches
// the page's layer control when its address is next built. Nothing is stored; a numbered text is
// looked up again on each call.
QString ActionCaption(const TActionDef &def)
{
    // A text number wins over the row's own caption, so a caption written beside a number would
    // have no effect. Own captions serve rows with number 0, such as "ExifTool Update...", and are
    // read as UTF-8. Rows with neither, such as acTimerAfterStart, pass a null pointer, which
    // fromUtf8 turns into an empty string.
    const QString text = def.CaptionText ? NumberedUiText(def.CaptionText) : QString::fromUtf8(def.Caption);
    // The pattern must contain the place mark %1, or the text would be lost. A text "Settings"
    // with "%1..." becomes "Settings...", so the numbered texts need not carry the dots
    // themselves, and "<%1>" of acViewDefaultLayout puts angle brackets round its text. A %1
    // inside the text is not replaced in turn, as arg runs once. The pattern is read as Latin-1,
    // unlike own captions, so other characters do not belong in it.
    return def.CaptionFormat ? QString::fromLatin1(def.CaptionFormat).arg(text) : text;
}

// Hints come from text numbers alone, as a row has no field for a hint of its own. Hint number 0,
// as in acTrackZoom, gives an empty string. The caption pattern is not applied here: acSettings
// gets its three dots in the caption, while its hint stays as the text list has it.
QString ActionHint(const TActionDef &def)
{
    return NumberedUiText(def.HintText);
}

// Fields are filled by position, so two columns of the same type can be swapped without a compiler
// error: caption and hint number, or the check mark and the invisible flag. Names link the rows to
// other code: the map pane looks actions up by them and MapPageAddress compares them with
// MapTypeActions, so a renamed row must be renamed there as well. As the table stands, no two rows
// share a key. Rows with an exclusive group also have the check mark set, which a new row of a
// group needs too.
const std::vector<TActionDef> &MainActionTable()
{
    // Name, own caption, key, check mark, caption text, hint text, caption
    // format, exclusive group, invisible. The debugging actions (Ctrl+Shift+Alt
    // keys) stay visible, as an invisible action takes no key, but are in no
    // menu.
    static const std::vector<TActionDef> table = {
        {"acFilesOpenFolder", nullptr, QKeySequence(Qt::CTRL | Qt::Key_O), false, T2(198), T2(199), nullptr, nullptr, false},
        {"acFilesRefresh", nullptr, QKeySequence(Qt::Key_F5), false, 174, 175, nullptr, nullptr, false},
        {"acFilesNavigationBack", nullptr, {}, false, 14, 37, nullptr, nullptr, false},
        {"acFilesNavigationNext", nullptr, {}, false, 38, 39, nullptr, nullptr, false},
        {"acFilesDirectoryUp", nullptr, QKeySequence(Qt::CTRL | Qt::Key_PageUp), false, 40, 41, nullptr, nullptr, false},
        {"acFilesfavoriteAdd", nullptr, {}, false, 178, 179, nullptr, nullptr, false},
        {"acFilesfavoriteRemove", nullptr, {}, false, 180, 181, nullptr, nullptr, false},
        {"acFilesFavoriteRemoveNonExistents", nullptr, {}, false, 799, 800, nullptr, nullptr, false},
        {"acFilesFlatMode", nullptr, {}, true, 1164, 1165, nullptr, nullptr, false},
        {"acSaveChanges", nullptr, QKeySequence(Qt::CTRL | Qt::Key_S), false, 60, 61, nullptr, nullptr, false},
        {"acSaveChangesForSelection", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), false, T2(432), T2(433), nullptr, nullptr, false},
        {"acSaveChangesToFile", nullptr, {}, false, T2(184), T2(185), "%1...", nullptr, true},
        {"acShowLogReport", nullptr, {}, false, 438, 439, "%1...", nullptr, false},
        {"acFilesExportGoogleEarth", nullptr, {}, false, 389, 390, "%1...", nullptr, false},
        {"acFilesExportGoogleMaps", nullptr, {}, false, 391, 392, "%1...", nullptr, true},
        {"acFilesUploadWuro", nullptr, {}, false, T2(40), T2(41), "%1...", nullptr, false},
        {"acFilesUploadMavelo", nullptr, {}, false, T2(147), T2(148), "%1...", nullptr, false},
        {"acSettings", nullptr, QKeySequence(Qt::Key_F8), false, 15, 16, "%1...", nullptr, false},
        {"acSettingsToolbar", nullptr, {}, false, T2(356), 0, "%1...", nullptr, false},
        {"acBackupSettings", nullptr, {}, false, T2(234), T2(235), "%1...", nullptr, false},
        {"acRestoreSettings", nullptr, {}, false, T2(236), T2(237), "%1...", nullptr, false},
        {"acExifTool", "ExifTool Update...", {}, false, 0, 0, nullptr, nullptr, false},
        {"acApplicationExit", nullptr, QKeySequence(Qt::ALT | Qt::Key_F4), false, 155, 156, nullptr, nullptr, false},
        {"acFilesEditLocation", nullptr, QKeySequence(Qt::CTRL | Qt::Key_E), false, 148, 149, "%1...", nullptr, false},
        {"acFilesUndo", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Z), false, 86, 87, nullptr, nullptr, false},
        {"acFilesRedo", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false, 88, 89, nullptr, nullptr, false},
        {"acImageDataCopy", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), false, T2(281), T2(282), nullptr, nullptr, false},
        {"acImageDataPaste", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), false, T2(283), T2(284), "%1...", nullptr, false},
        {"acImageDataSaveAsTemplate", nullptr, {}, false, T2(277), T2(278), "%1...", nullptr, false},
        {"acImageDataEditTemplates", nullptr, {}, false, T2(279), T2(280), "%1...", nullptr, false},
        {"acFilesRating0", nullptr, QKeySequence(Qt::Key_0), false, T2(165), T2(166), nullptr, nullptr, false},
        {"acFilesRating1", nullptr, QKeySequence(Qt::Key_1), false, T2(167), T2(168), nullptr, nullptr, false},
        {"acFilesRating2", nullptr, QKeySequence(Qt::Key_2), false, T2(169), T2(170), nullptr, nullptr, false},
        {"acFilesRating3", nullptr, QKeySequence(Qt::Key_3), false, T2(171), T2(172), nullptr, nullptr, false},
        {"acFilesRating4", nullptr, QKeySequence(Qt::Key_4), false, T2(173), T2(174), nullptr, nullptr, false},
        {"acFilesRating5", nullptr, QKeySequence(Qt::Key_5), false, T2(175), T2(176), nullptr, nullptr, false},
        {"acFilesTakenDateToGpsDate", nullptr, {}, false, T2(417), T2(418), nullptr, nullptr, false},
        {"acFilesTakenDateToFileDate", nullptr, {}, false, T2(475), T2(476), nullptr, nullptr, false},
        {"acSynchronizeGPS", nullptr, QKeySequence(Qt::CTRL | Qt::Key_G), false, 62, 63, "%1...", nullptr, false},
        {"acShowSyncGpsReport", nullptr, {}, false, 857, 857, "%1...", nullptr, false},
        {"acSynchronizeFiles", nullptr, {}, false, 92, 93, "%1...", nullptr, false},
        {"acRename", "Rename", QKeySequence(Qt::Key_F2), false, 0, 0, nullptr, nullptr, false},
        {"acFilesRename", nullptr, {}, false, T2(200), T2(201), "%1...", nullptr, false},
        {"acFilesOrTracksSelectAll", nullptr, QKeySequence(Qt::CTRL | Qt::Key_A), false, 916, 0, nullptr, nullptr, false},
        {"acFilesOrTracksInvertSelection", nullptr, {}, false, T2(416), 0, nullptr, nullptr, false},
        {"acFilesFirst", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Home), false, 235, 235, nullptr, nullptr, false},
        {"acFilesPrev", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Left), false, 236, 236, nullptr, nullptr, false},
        {"acFilesNext", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Right), false, 239, 239, nullptr, nullptr, false},
        {"acFilesLast", nullptr, QKeySequence(Qt::CTRL | Qt::Key_End), false, 240, 240, nullptr, nullptr, false},
        {"acFilesViewMode", nullptr, QKeySequence(Qt::ALT | Qt::Key_V), false, 58, 59, nullptr, nullptr, false},
        {"acFilesViewReport", nullptr, {}, true, 23, 0, nullptr, "grpFilesView", false},
        {"acFilesViewThumbnails", nullptr, {}, true, 24, 0, nullptr, "grpFilesView", false},
        {"acFilesSetColumnsAndCaptions", nullptr, {}, false, 242, 243, "%1...", nullptr, false},
        {"acFilesSort", nullptr, {}, false, 244, 245, nullptr, nullptr, false},
        {"acFilesShowHint", nullptr, QKeySequence(Qt::CTRL | Qt::Key_H), true, T2(385), T2(386), nullptr, nullptr, false},
        {"acFilesSearch", nullptr, QKeySequence(Qt::CTRL | Qt::Key_F), false, 1136, 1137, "%1...", nullptr, false},
        {"acFilesSearchNext", nullptr, QKeySequence(Qt::Key_F3), false, 1138, 1139, nullptr, nullptr, false},
        {"acFilesSearchNearby", nullptr, QKeySequence(Qt::CTRL | Qt::Key_N), false, 1235, 1236, "%1...", nullptr, false},
        {"acFilesFilterEnabled", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), true, 1149, 1150, nullptr, nullptr, false},
        {"acFilesFilterReset", nullptr, {}, false, T2(209), T2(210), nullptr, nullptr, false},
        {"acFilesFilterCustomEdit", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), false, 1151, 1152, "%1...", nullptr, false},
        {"acFilesFilterCustomEnabled", nullptr, {}, true, 1149, 0, nullptr, nullptr, false},
        {"acFilesFilterGeocodedShowEmpties", nullptr, {}, true, 1045, 1046, nullptr, nullptr, false},
        {"acFilesFilterGeocodedShowFilled", nullptr, {}, true, 1043, 1044, nullptr, nullptr, false},
        {"acFilesUpdateFilterAfterChanges", nullptr, {}, false, T2(408), T2(409), nullptr, nullptr, false},
        {"acFilesShowChangedOnly", nullptr, {}, false, T2(424), T2(425), nullptr, nullptr, false},
        {"acFilesShowUnchangedOnly", nullptr, {}, false, T2(426), T2(427), nullptr, nullptr, false},
        {"acFilesShowChangedAndUnchanged", nullptr, {}, false, T2(428), T2(429), nullptr, nullptr, false},
        {"acFilesShowOnMap", nullptr, {}, false, 292, 293, nullptr, nullptr, false},
        {"acFilesHideOnMap", nullptr, {}, false, 754, 755, nullptr, nullptr, false},
        {"acMapZoomAllFiles", nullptr, {}, false, 42, 43, nullptr, nullptr, false},
        {"acMapZoomSelectedFiles", nullptr, {}, false, 44, 45, nullptr, nullptr, false},
        {"acMapAutoCenterFocused", nullptr, {}, true, 1223, 1224, nullptr, nullptr, false},
        {"acMapFileAutoHint", nullptr, {}, true, 56, 57, nullptr, nullptr, false},
        // The map types are named after what they show.
        {"acMapTypeNormal", "Street Map", {}, true, 0, 0, nullptr, "grpMapType", false},
        {"acMapTypeSatellite", "Satellite Imagery", {}, true, 0, 0, nullptr, "grpMapType", false},
        {"acMapTypeHybrid", "Hybrid (Imagery with Labels)", {}, true, 0, 0, nullptr, "grpMapType", false},
        {"acMapTypeTerrain", "Terrain (Topographic Map)", {}, true, 0, 0, nullptr, "grpMapType", false},
        {"acMapTypeOsm", nullptr, {}, true, T2(161), 0, nullptr, "grpMapType", false},
        {"acMapTypeOsmarender", nullptr, {}, true, T2(162), 0, nullptr, "grpMapType", false},
        {"acMapShowDragMarker", nullptr, {}, true, 48, 49, nullptr, nullptr, false},
        {"acMapSetMarkerFromFocusedFile", nullptr, {}, false, 46, 47, nullptr, nullptr, false},
        {"acMapSetMarkerToFiles", nullptr, {}, false, 52, 53, nullptr, nullptr, false},
        {"acMapSetMarkerToFilesWithDirection", nullptr, {}, false, T2(421), T2(422), nullptr, nullptr, false},
        {"acMapLocationHistoryBack", nullptr, {}, false, 1166, 1167, nullptr, nullptr, false},
        {"acMapLocationHistoryForward", nullptr, {}, false, 1168, 1169, nullptr, nullptr, false},
        {"acMapShowFocusedDirection", nullptr, {}, true, T2(404), T2(405), nullptr, nullptr, false},
        {"acMapLockDirectionAngle", nullptr, {}, true, T2(430), T2(431), nullptr, nullptr, false},
        {"acMapShowDirections", nullptr, {}, true, T2(394), T2(395), nullptr, nullptr, false},
        {"acMapImageDirectionSizeSizeToMap", nullptr, {}, true, T2(456), T2(457), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSize1", nullptr, {}, true, T2(458), T2(459), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSize2", nullptr, {}, true, T2(460), T2(461), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSize5", nullptr, {}, true, T2(462), T2(463), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSize10", nullptr, {}, true, T2(464), T2(465), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSize20", nullptr, {}, true, T2(466), T2(467), nullptr, "grpDirectionSize", false},
        {"acMapImageDirectionSizeUsePOVIfAvailable", nullptr, {}, true, T2(468), T2(469), nullptr, nullptr, false},
        {"acMapAddDirection", nullptr, {}, false, T2(452), T2(453), nullptr, nullptr, false},
        {"acMapShowFavorites", nullptr, {}, true, 981, 982, nullptr, nullptr, false},
        {"acMapShowAllFavoritesRadius", nullptr, {}, false, 1020, 1021, nullptr, nullptr, false},
        {"acMapFavoritesEdit", nullptr, {}, false, 54, 55, "%1...", nullptr, false},
        {"acLocationFavorites", nullptr, {}, false, 145, 146, "%1...", nullptr, false},
        {"acMapShowCenterCross", nullptr, {}, true, 983, 984, nullptr, nullptr, false},
        {"acMapShowOverviewMap", nullptr, {}, true, T2(398), T2(399), nullptr, nullptr, false},
        {"acMapShowEditPanel", nullptr, {}, true, 1201, 1202, nullptr, nullptr, false},
        {"acMapRefresh", nullptr, {}, false, 82, 83, nullptr, nullptr, false},
        {"acMapShowErrors", nullptr, {}, false, 937, 938, "%1...", nullptr, false},
        {"acMapFileAutoZoom", "Auto Zoom", {}, false, 0, 0, nullptr, nullptr, true},
        {"acMapFileAutoLocate", "Auto Locate", {}, false, 0, 0, nullptr, nullptr, true},
        {"acTrackOpen", nullptr, {}, false, 366, 367, "%1...", nullptr, false},
        {"acTracksSaveSelecteds", nullptr, {}, false, 919, 920, nullptr, nullptr, false},
        {"acTracksRemove", nullptr, {}, false, 368, 369, nullptr, nullptr, false},
        {"acTracksRenameTrackFile", nullptr, {}, false, 1052, 1053, "%1...", nullptr, false},
        {"acTrackZoom", nullptr, {}, false, 359, 0, nullptr, nullptr, false},
        {"acTracksSetColor", nullptr, {}, false, 901, 902, "%1...", nullptr, false},
        {"acWaypointToFavorite", nullptr, {}, false, 903, 904, "%1...", nullptr, false},
        {"acTracksShowSelecteds", nullptr, {}, false, 917, 0, nullptr, nullptr, false},
        {"acTracksHideSelecteds", nullptr, {}, false, 918, 0, nullptr, nullptr, false},
        {"acTracksExpandAll", nullptr, {}, false, 914, 0, nullptr, nullptr, false},
        {"acTracksCollapseAll", nullptr, {}, false, 915, 0, nullptr, nullptr, false},
        {"acTracksSortByFilename", nullptr, {}, true, 924, 925, nullptr, "grpTracksSort", false},
        {"acTracksSortByDate", nullptr, {}, true, 926, 927, nullptr, "grpTracksSort", false},
        {"acShowTrackPoints", nullptr, {}, true, 993, 994, nullptr, nullptr, false},
        {"acWaypointsAutoHint", nullptr, {}, true, 889, 890, nullptr, nullptr, false},
        {"acPreviewFit", nullptr, {}, false, 78, 79, nullptr, nullptr, false},
        {"acPreview100", nullptr, {}, false, 76, 77, nullptr, nullptr, false},
        {"acPreviewFitModeWidthAndHeight", nullptr, {}, true, 68, 69, nullptr, "grpPreviewFitMode", false},
        {"acPreviewFitModeWidth", nullptr, {}, true, 70, 71, nullptr, "grpPreviewFitMode", false},
        {"acPreviewFitModeHeight", nullptr, {}, true, 72, 73, nullptr, "grpPreviewFitMode", false},
        {"acPreviewFitModeWidthOrHeight", nullptr, {}, true, 74, 75, nullptr, "grpPreviewFitMode", false},
        {"acPreviewAutofit", nullptr, {}, true, 66, 67, nullptr, nullptr, false},
        {"acPreviewAutoCenter", nullptr, {}, true, 80, 81, nullptr, nullptr, false},
        {"acImageInfoShowFieldsAll", nullptr, {}, true, 768, 0, nullptr, nullptr, false},
        {"acImageInfoShowFieldsLodestamp", nullptr, {}, true, 769, 0, nullptr, nullptr, false},
        {"acImageInfoShowFieldsExif", nullptr, {}, true, 770, 0, nullptr, nullptr, false},
        {"acImageInfoShowFieldsXmp", nullptr, {}, true, 772, 0, nullptr, nullptr, false},
        {"acImageInfoShowFieldsIptc", nullptr, {}, true, 771, 0, nullptr, nullptr, false},
        {"acImageInfoEditCustomFields", nullptr, {}, false, 1204, 0, "%1...", nullptr, false},
        {"acImageInfoGroupByNone", nullptr, {}, true, 762, 0, nullptr, nullptr, false},
        {"acImageInfoGroupByGeneralLocation", nullptr, {}, true, 763, 0, nullptr, nullptr, false},
        {"acImageInfoGroupBySpecificLocation", nullptr, {}, true, 764, 0, nullptr, nullptr, false},
        {"acImageInfoGroupByCategory", nullptr, {}, true, 765, 0, nullptr, nullptr, false},
        {"acImageInfoShowTagIdNo", nullptr, {}, true, 774, 0, nullptr, nullptr, false},
        {"acImageInfoShowTagIDHexadecimal", nullptr, {}, true, 775, 0, nullptr, nullptr, false},
        {"acImageInfoShowTagIDDecimal", nullptr, {}, true, 776, 0, nullptr, nullptr, false},
        {"acImageInfoCoordinatesFormatStandard", nullptr, {}, true, 1207, 0, nullptr, nullptr, false},
        {"acImageInfoCoordinatesFormatDecimal", nullptr, {}, true, 166, 0, nullptr, nullptr, false},
        {"acImageInfoCoordinatesFormatSexagesimal", nullptr, {}, true, 167, 0, nullptr, nullptr, false},
        {"acImageInfoShowEmptyFields", nullptr, {}, true, 1208, 0, nullptr, nullptr, false},
        {"acImageInfoShowRawValues", nullptr, {}, true, 766, 0, nullptr, nullptr, false},
        {"acImageInfoShowHexdump", nullptr, {}, true, 760, 0, nullptr, nullptr, false},
        {"acImageInfoShowWarnings", nullptr, {}, true, 1211, 0, nullptr, nullptr, false},
        {"acImageInfoShowErrors", nullptr, {}, true, 1210, 0, nullptr, nullptr, false},
        {"acImageInfoShowEmbeddedData", nullptr, {}, true, 779, 0, nullptr, nullptr, false},
        {"acImageInfoShowSidecarData", nullptr, {}, true, 780, 0, nullptr, nullptr, false},
        {"acImageDataShowAll", nullptr, {}, true, T2(290), 0, nullptr, nullptr, false},
        {"acImageDataShowExif", "Exif", {}, true, 0, 0, nullptr, nullptr, false},
        {"acImageDataShowIPTC", "IPTC", {}, true, 0, 0, nullptr, nullptr, false},
        {"acImageDataShowXMP", "XMP", {}, true, 0, 0, nullptr, nullptr, false},
        {"acImageDataShowSidecar", nullptr, {}, true, 780, 0, nullptr, nullptr, false},
        {"acImageDataShowFiltered", nullptr, {}, false, 0, T2(292), nullptr, nullptr, false},
        {"acViewDockPreview", nullptr, {}, true, 1183, 0, nullptr, nullptr, false},
        {"acViewDockMap", nullptr, {}, true, 1184, 0, nullptr, nullptr, false},
        {"acViewDockTracks", nullptr, {}, true, 1185, 0, nullptr, nullptr, false},
        {"acViewDockMetadata", nullptr, {}, true, 1186, 0, nullptr, nullptr, false},
        {"acViewDefaultLayout", nullptr, {}, false, 708, 0, "<%1>", nullptr, false},
        {"acViewAddLayout", nullptr, {}, false, 1187, 1188, "%1...", nullptr, false},
        {"acViewEditLayouts", nullptr, {}, false, 1195, 1196, "%1...", nullptr, false},
        {"acHelp", nullptr, QKeySequence(Qt::Key_F1), false, 97, 0, nullptr, nullptr, false},
        {"acHelpFAQ", nullptr, {}, false, 1039, 0, nullptr, nullptr, false},
        {"acResetCoachingHints", nullptr, {}, false, T2(419), T2(419), nullptr, nullptr, false},
        {"acCheckForUpdate", nullptr, {}, false, 187, 188, "%1...", nullptr, false},
        {"acHelpAbout", nullptr, {}, false, 90, 91, nullptr, nullptr, false},
        {"acAbout", nullptr, {}, false, 90, 91, nullptr, nullptr, true},
        {"acCancel", "Cancel", QKeySequence(Qt::Key_Escape), false, 0, 0, nullptr, nullptr, false},
        {"acTest", "Test", {}, true, 0, 0, nullptr, nullptr, true},
        {"acCreateError", "Create Error", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12), false, 0, 0, nullptr, nullptr, false},
        {"acResizeToScreenshot", "Resize to Screenshot", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F9), false, 0, 0, nullptr, nullptr, false},
        {"acShowImageDataLogInfo", "Save Log Statistics", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F10), false, 0, 0, nullptr, nullptr, false},
        {"acShowMapInfo", "Map Information", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F11), false, 0, 0, nullptr, nullptr, false},
        {"acDebugCopyImageSaveReport2Clipbrd", "Copy Save Report", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_8), false, 0, 0, nullptr, nullptr, true},
        // In no menu, but visible: an invisible action is never enabled.
        {"acFilesPositionFromKeywords", "Position from Keywords", {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerAfterStart", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerProcessStartupOptions", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerAfterFilesRebuild", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerFilesReadAllData", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerShowAllFilesOnMap", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerRebuildFlat", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerRebuildCollection", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerSetSplitters", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
        {"acTimerChangePath", nullptr, {}, false, 0, 0, nullptr, nullptr, false},
    };
    // The vector is static and const, so the reference and pointers to its rows stay valid while
    // the program runs, and C++ lets just one thread build it on the first call. Rows may share a
    // text number: acHelpAbout and acAbout both use 90 and 91, so a change to such a text shows in
    // both.
    return table;
}

// Further keys for rows of MainActionTable, joined to them by action name. acApplicationExit has
// Alt+F4 in the table and Ctrl+Q here, while acFilesNavigationBack and acFilesNavigationNext have
// no key there and find theirs in this list. The names are plain strings and nothing here checks
// them, so renaming a row means changing its entry here as well.
const std::vector<std::pair<const char *, QKeySequence>> &DesktopShortcuts()
{
    // The keys have to stay clear of the table's. Ctrl+Q, Alt+Left and Alt+Right occur in no row
    // there, so none of them stands for two actions. Ctrl+Left and Ctrl+Right, which differ by the
    // modifier alone, belong to acFilesPrev and acFilesNext. This is a list of pairs and not a
    // map, so nothing keeps a name from being entered twice.
    static const std::vector<std::pair<const char *, QKeySequence>> keys = {
        {"acApplicationExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"acFilesNavigationBack", QKeySequence(Qt::ALT | Qt::Key_Left)},
        {"acFilesNavigationNext", QKeySequence(Qt::ALT | Qt::Key_Right)},
    };
    // Static like the main table, so a caller may hold on to the reference.
    return keys;
}

// Collected by hand and not read from MainActionTable: F5 and F8 are keys of the table yet missing
// here, and Ctrl+C is here although no row has it. A new key that users must not reassign
// therefore has to be entered in both places. The result holds 27 sequences: 4 letters with Ctrl,
// 8 digits with Ctrl, 9 mixed keys and 6 plain digits. It is returned by value, so a caller may
// change its copy without touching what the next one gets.
QList<QKeySequence> ReservedShortcuts()
{
    // Shortens the entries that use Ctrl alone. Keys that add Shift, use Alt or have no modifier
    // are written out below.
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    // Ctrl+A is the key of acFilesOrTracksSelectAll. Ctrl+C, Ctrl+V and Ctrl+X have no row in the
    // table; they are the usual copy, paste and cut keys of text boxes, so a search of the table
    // would not show that they are taken.
    QList<QKeySequence> keys{ctrl(Qt::Key_A), ctrl(Qt::Key_C), ctrl(Qt::Key_V), ctrl(Qt::Key_X)};
    // Qt numbers the digit keys without gaps, from 0x30 for Key_0 to 0x39 for Key_9, so an int can
    // count through them and be cast back. The loop adds eight sequences, Ctrl+2 to Ctrl+9. Ctrl+0
    // and Ctrl+1 are outside its bounds and so not reserved.
    for (int k = Qt::Key_2; k <= Qt::Key_9; ++k)
        keys << ctrl(Qt::Key(k));
    // Alt+F4, Ctrl+Z, Ctrl+Shift+Z and Ctrl with Home, Left, Right and End repeat the keys of
    // table rows: exit, undo, redo and the steps through the files. If such a row gets another
    // key, the entry here has to follow. Alt+F1 and plain Z belong to no row. Key sequences are
    // equal only as a whole, which is why Z, Ctrl+Z and Ctrl+Shift+Z need an entry each.
    keys << QKeySequence(Qt::ALT | Qt::Key_F4) << QKeySequence(Qt::ALT | Qt::Key_F1) << ctrl(Qt::Key_Z)
         << ctrl(Qt::Key_Home) << ctrl(Qt::Key_Left) << ctrl(Qt::Key_Right) << ctrl(Qt::Key_End)
         << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << QKeySequence(Qt::Key_Z);
    // These are the keys of acFilesRating0 to acFilesRating5, and the bounds follow those six
    // rows; plain 6 to 9 belong to no row and are not reserved. A digit with Ctrl is another
    // sequence, so plain 2 here does not repeat Ctrl+2 from the loop above, and the list has no
    // duplicates.
    for (int k = Qt::Key_0; k <= Qt::Key_5; ++k)
        keys << QKeySequence(Qt::Key(k));
    return keys;
}
