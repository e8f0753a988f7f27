// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the options dialog apart from its widgets: the pages and
// their help topics, the tri-state save-option boxes and the questions they
// ask, the unit of the split distance, the proxy shown, the choices stored
// as numbers, the texts the dialog builds, the rows of the cameras page and
// the states of the shortcut and toolbar controls.

#include "geodata/GeoNames.h"
#include "imagedata/CameraCropFactors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class TActionShortcuts;
class TFileFormatOptions;
class TMenuItems;

// The pages in the order of their index ([Misc] SettingsPageIdx); hidden
// pages keep theirs.
enum TSettingsPage : int {
    spFileOptions,
    spStartup,
    spData,
    spMap,
    spMisc,
    spCameras,
    spMenu,
    spNetwork,
    spExifTool,
    spWuro,
    spMavelo,
    SettingsPageCount
};

// The help topic of a page; 4000 for a page without its own.
[[nodiscard]] int SettingsPageHelpContext(int page);
// The Wuro page shows outside the Mavelo edition (2), the Mavelo page only
// in it; every other page always.
[[nodiscard]] bool IsSettingsPageVisible(int page, int edition);
// The page to show first: the stored index when it names a visible page,
// else the file options.
[[nodiscard]] int ValidSettingsPage(int page, int edition);

// --- File options -------------------------------------------------------------

// The ten save options, in the order of the boxes.
inline constexpr int SaveOptionCount = 10;

enum class TTriState { Unchecked, Checked, Grayed };

struct TSaveOptionBox {
    TTriState State = TTriState::Unchecked;
    // Only a box whose option differs between the selected sets may be grey.
    bool AllowGrayed = false;
};

// The box of one option over the selected option sets: checked when all have
// it on, unchecked when none (or nothing is selected), grey otherwise.
[[nodiscard]] TSaveOptionBox SaveOptionBoxOf(const std::vector<const TFileFormatOptions *> &selected, int option);
// A box that lost the focus: unless it is grey, every selected set takes its
// state; a grey box changes nothing.
void StoreSaveOptionBox(const std::vector<TFileFormatOptions *> &selected, int option, TTriState state);

// Options 1 and 2 follow option 0 (checked or grey), option 3 is for files
// without sidecars (option 0 not checked).
struct TSaveOptionEnables {
    bool UpdateExistingData = false; // option 1
    bool AlwaysUpdateExif = false;   // option 2
    bool UpdateXmpWhenExists = false; // option 3
};
[[nodiscard]] TSaveOptionEnables SaveOptionEnables(TTriState option0);

// The UI text that asks before the user unchecks an option: 744 for option
// 2; for option 1, 742 while option 2 is checked, else 743; 0 for none.
[[nodiscard]] int SaveOptionQuestion(int option, TTriState newState, TTriState option2);
// What a box goes back to when the user answers No.
[[nodiscard]] TTriState SaveOptionRevert(bool allowGrayed);

// --- Values stored as numbers ---------------------------------------------------------

// 1 foot in metres.
inline constexpr double MetresPerFoot = 0.3048;

// The split distance shown in one unit, shown in the other.
[[nodiscard]] double ConvertSplitDistance(double value, bool fromFeet, bool toFeet);
// What OK stores: metres, from the value shown in the unit of the length
// unit just written.
[[nodiscard]] double SplitMetersToStore(double shown, bool imperial);

// [Data] ElevationService 0 SRTM, 1 GTOPO30; any other value is the combined
// choice, which is stored as 2.
[[nodiscard]] int ElevationChoiceOf(int stored);

// The privacy lists: Wuro offers levels 0 to 3 (a stored level outside 0..2
// shows as private), Mavelo public and private.
[[nodiscard]] int WuroPrivacyIndexOf(int stored);
[[nodiscard]] int WuroPrivacyToStore(int index);
[[nodiscard]] int MaveloPrivacyIndexOf(int stored);
[[nodiscard]] int MaveloPrivacyToStore(int index);

// [Internet] Timeout is kept in milliseconds and shown in whole seconds.
[[nodiscard]] int TimeoutSecondsOf(int milliseconds);
[[nodiscard]] int TimeoutToStore(int seconds);

// A proxy port typed by the user; 0 when it is no number in the port range.
[[nodiscard]] int ProxyPortOf(const QString &text);

// A GeoNames address as its edit shows it: without the trailing "/".
[[nodiscard]] QString GeoNamesUrlForEdit(const QByteArray &url);

// The coordinate-format captions: "Sexagesimal (N52°33'...)" in the seconds
// mode chosen and "Decimal (52.552089)", both with the user's decimal
// separator.
struct TCoordinateCaptions {
    QString Sexagesimal;
    QString Decimal;
};
[[nodiscard]] TCoordinateCaptions CoordinateFormatCaptions(const QString &languageCode, bool withSeconds);
// The two example latitudes beside the seconds choice.
[[nodiscard]] QStringList SexagesimalExampleCaptions();

// The message of the GeoNames account test and whether it is an error.
struct TAccountInfoMessage {
    QString Text;
    bool Error = false;
};
[[nodiscard]] TAccountInfoMessage AccountInfoMessage(bool success, const QString &user,
                                                     const TGeoNamesSettings::TAccountInfo &info);

// --- Cameras ------------------------------------------------------------------

// What the cameras page lists: every camera, those with the user's own
// factor, those of the images selected in the main window.
enum TCameraViewMode : int { cvmAll, cvmCustom, cvmSelection };

// "Show Selection" when images brought cameras, else "Show Custom" when the
// user has factors of his own, else "Show All".
[[nodiscard]] int InitialCameraViewMode(bool hasCameraKeys, bool hasUserFactors);
// The key of an image's camera: make and model joined by a blank, trimmed;
// empty without a model.
[[nodiscard]] QByteArray CameraKeyOf(const QString &make, const QString &model);
// The rows of the table in its order for the mode and the filter (matched
// anywhere in the key, ignoring case).
[[nodiscard]] std::vector<TVuskCameraCropFactorData> CameraRows(const TVuskCameraCropFactors &table, int mode,
                                                                const QList<QByteArray> &cameraKeys,
                                                                const QString &filter);
// "1.500" with the user's decimal separator; empty for a factor of 0.
[[nodiscard]] QString CropFactorText(double factor);
// The editor's range.
inline constexpr double CropFactorMin = 0;
inline constexpr double CropFactorMax = 20;
// A factor typed in the editor: "," or "." as separator whatever the locale,
// kept within the editor's range; the old factor when the text is no number.
[[nodiscard]] double ParseCropFactor(const QString &text, double oldFactor);

enum class TCameraRowStyle { Normal, Bold, Grey };
// Bold for a camera the shipped and user table lacks or a changed factor,
// grey for a factor from the shipped table, normal for the user's own.
[[nodiscard]] TCameraRowStyle CameraRowStyle(const TVuskCameraCropFactorData &entry, bool inGlobalTable);
// The rows as "key = factor" lines for the clipboard.
[[nodiscard]] QString CamerasClipboardText(const std::vector<TVuskCameraCropFactorData> &rows);

// --- Shortcuts ------------------------------------------------------------------

// The shortcut tree in the shape of the menu bar: every top-level menu, and
// below a menu that holds a command its visible commands that have an entry
// and its submenus that hold a command.
struct TShortcutNode {
    QAction *Item = nullptr;
    std::vector<TShortcutNode> Children;
};
[[nodiscard]] std::vector<TShortcutNode> ShortcutTree(const TMenuItems &menu, const TActionShortcuts &shortcuts);

// The text of a command's shortcut cell: the shortcut, "removed" when the
// user took away a default shortcut, else empty.
[[nodiscard]] QString ShortcutCellText(quint16 shortCut, int compareWithDefault);
// The captions from the top menu down to the item of the action, joined by
// " | " and without "&"; the action's name when no menu item is bound to it.
[[nodiscard]] QString GetActionMenuPath(const TMenuItems &menu, const QString &actionName);
// The menu path of the first command that holds the shortcut; empty when
// none does.
[[nodiscard]] QString FindShortcutOwnerText(const TMenuItems &menu, const TActionShortcuts &shortcuts,
                                            quint16 shortCut);

struct TShortcutStates {
    bool Edit = false;
    bool Assign = false;
    bool SetToDefault = false;
};
// hasEntry: the focused command has an entry; typed: the key in the edit.
[[nodiscard]] TShortcutStates ShortcutStates(bool hasEntry, quint16 typed, quint16 current, bool typedAllowed,
                                             int compareWithDefault);

// --- Toolbar lists ------------------------------------------------------------------

struct TListMoveStates {
    bool Up = false;
    bool Down = false;
};
[[nodiscard]] TListMoveStates ListMoveStates(int selected, int count);

struct TCheckAllStates {
    bool All = false;
    bool None = false;
};
[[nodiscard]] TCheckAllStates CheckAllStates(int checked, int count);
