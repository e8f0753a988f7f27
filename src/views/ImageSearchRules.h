// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules behind the condition editor, the search dialogs and the columns
// dialog, kept apart from the widgets so they can be checked case by case.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;
class TCustomLocationFavorites;
class TImageInfoFields;
class TImageSearchItemCoordinate;

// Row keys of the condition editor beside the field ids 1..58.
enum : int {
    rkEmptyRow = 500,
    rkFileName = 1000,
    rkFileType = 1100,
    rkGroup = 2000,
    rkAllTextFields = 3000,
    rkWuroUser = 4000,
    rkRemove = -1000,
};

// ---- operators -------------------------------------------------------------

// Which operator table a row uses.
enum class TOperatorTable { Text, Coordinate, Compare };
// The menu captions of the operators the row offers, in code order (the code
// is the index): the file-name row stops after "does not contain".
[[nodiscard]] QStringList GetOperatorCaptions(TOperatorTable table, int rowKey);
// Text and community-user rows hide their value box for the two "empty"
// operators; date, numeric and rating rows likewise for theirs.
[[nodiscard]] bool TextOperatorNeedsValue(int op);
[[nodiscard]] bool CompareOperatorNeedsValue(int op);

// ---- distances ------------------------------------------------------------

// Metres per unit (0 metres, 1 kilometres, 2 miles, 3 feet).
[[nodiscard]] double DistanceUnitMetres(int unit);
// The distance in another unit, keeping its length.
[[nodiscard]] double ConvertDistance(double distance, int fromUnit, int toUnit);
[[nodiscard]] QString GetDistanceUnitCaption(int unit);
[[nodiscard]] QString GetCoordinateReferenceCaption(int reference);

// A favourite's radius (whole metres) as distance and unit: below 1000 in
// metres, else in kilometres. False (nothing set) for a radius of 0 or less.
bool FavoriteRadiusToDistance(double radius, double &distance, int &unit);

// Where a coordinate condition's reference goes when its choice cannot be
// used: the current image without coordinates falls back to the map position,
// an unset map position to the favourites.
[[nodiscard]] int ResolveCoordinateReference(int reference, bool imageHasCoordinates, bool mapPositionSet);

// The number of favourites (the interface answers null past the last one).
[[nodiscard]] int GetFavoriteCount(const TCustomLocationFavorites *favorites);

// ---- numeric rows ------------------------------------------------------------

[[nodiscard]] QString GetNumericUnitLabel(int fieldId, bool imperial);
// Altitude is stored in metres and speed in metres per second; the rows show
// feet or metres, miles or kilometres per hour.
[[nodiscard]] double NumericShownToStored(int fieldId, bool imperial, double shown);
[[nodiscard]] double NumericStoredToShown(int fieldId, bool imperial, double stored);
// True when the value stands for "no value" in the field (unset altitude,
// direction or speed), which the row shows as "is empty".
[[nodiscard]] bool IsNumericValueUnset(int fieldId, double value);

// The exposure-time presets in list order, in seconds, and their texts.
[[nodiscard]] const std::vector<double> &ExposureTimePresets();
[[nodiscard]] QString ExposureTimePresetText(double seconds);
// The index of the preset equal to the value within a millionth; -1 for none.
[[nodiscard]] int FindExposureTimePreset(double seconds);

// The rating list: 0 "No Rating", 1..5. The entry carrying the rounded value.
[[nodiscard]] int RatingEntryOfValue(double value);

// ---- date rows -------------------------------------------------------------

// Which of the date row's controls show.
enum class TDateValueControl { None, Date, Time, Year, Month };
struct TDateRowVisibility {
    bool ModeButton = true;
    TDateValueControl Value = TDateValueControl::None;
};
[[nodiscard]] TDateRowVisibility GetDateRowVisibility(int op, int mode, int otherFieldId);
// The date-time fields in id order, the row's own left out.
[[nodiscard]] std::vector<int> GetOtherDateFields(int ownFieldId);
[[nodiscard]] QString GetDateModeCaption(int mode);
// "%.2d: %s" of the month number and name, 1..12.
[[nodiscard]] QString GetMonthEntryText(int month);
// The year list runs from 2030 down to 1970; -1 outside.
[[nodiscard]] int YearEntryIndex(int year);
inline constexpr int YearListFirst = 2030;
inline constexpr int YearListLast = 1970;

// ---- value histories -------------------------------------------------------

inline constexpr int SearchHistoryMax = 20;
// What leaving a history box does to its history: the trimmed text goes first
// as typed, replacing an entry equal to it ignoring case, and the list keeps
// at most 20 entries. A text equal to the first entry (ignoring case) and an
// empty text leave the history alone. Answers whether the history changed.
bool AddToSearchHistory(QStringList &history, const QString &text);
// The keys whose histories are read when the store opens: file names, all
// text fields, the community user, then every text field id.
[[nodiscard]] std::vector<int> GetSearchHistoryKeys();

// ---- row geometry ----------------------------------------------------------

// The stacking of the editor's rows in logical pixels: a leaf row or a group
// (its header with the rows below it). A group's rows start 2 pixels below its
// header and 30 pixels right of the rows of the group holding it; every row
// starts 2 pixels below the bottom of the one before.
struct TSearchRowNode {
    int Height = 0;                       // of the row, or of a group's header
    bool IsGroup = false;
    std::vector<TSearchRowNode> Children; // a group's rows
};
struct TSearchRowPlace {
    int Left = 0;
    int Top = 0;
    int Height = 0;
    int Depth = 0;       // 0 for the root header and its rows' level
    bool IsHeader = false;
};
inline constexpr int SearchRowGap = 2;
inline constexpr int SearchRowIndent = 30;
// Every header and row in display order (the root header first, at 0,0).
[[nodiscard]] std::vector<TSearchRowPlace> StackSearchRows(const TSearchRowNode &root);
// The bottom of the node's last row (a group without rows: its header).
[[nodiscard]] int SearchRowsBottom(const TSearchRowNode &root);

// ---- search dialog ---------------------------------------------------------

struct TSearchButtons {
    bool Rename = false, Delete = false;
    bool ClearAll = false, AddTemplate = false, ClearValues = false;
    bool UseImageValues = false;
};
[[nodiscard]] TSearchButtons GetSearchButtons(bool nameSelected, int conditionCount, bool hasCurrentImage);
// Whether storing under the entered name would replace another template: any
// stored name equal to it ignoring case, but for renaming not the template
// being renamed.
[[nodiscard]] bool IsTemplateNameClash(const QStringList &names, const QString &entered, const QString &oldName,
                                       bool renaming);

// ---- nearby search ---------------------------------------------------------

// Prepares the nearby dialog's condition from the kept text: "nearby of"
// always, the caller's favourite when given, a favourite reference naming no
// favourite back to the current image, and that to the map position when the
// image has no position.
void PrepareNearbyCondition(TImageSearchItemCoordinate &item, const QByteArray &conditionText,
                            const QString &favoriteName, const TCustomLocationFavorites *favorites,
                            bool imagePositionSet);

// ---- columns and captions --------------------------------------------------

// The template blob: list columns, thumbnail captions, version 3, thumbnail
// size, caption switch, list hints, thumbnail hints, map hints.
struct TLayoutSets {
    TImageInfoFields *Listview = nullptr;
    TImageInfoFields *Thumbnail = nullptr;
    TImageInfoFields *Hint = nullptr;
    TImageInfoFields *ThumbnailHint = nullptr;
    TImageInfoFields *MapHint = nullptr;
};
inline constexpr int LayoutTemplateVersion = 3;
void WriteLayoutTemplate(QIODevice &stream, const TLayoutSets &sets, int thumbnailSize, bool showCaption);
// Loads what the blob holds; older versions lack the later hint sets, which
// stay as they were. False when the blob ends before the caption switch.
bool ReadLayoutTemplate(QIODevice &stream, const TLayoutSets &sets, int &thumbnailSize, bool &showCaption);
// The template names among a section's keys: sorted, without the
// continuation keys "_1" .. "_20" of the blobs.
[[nodiscard]] QStringList LayoutTemplateNames(const QStringList &keys);
// Why a name cannot be a template's key (an empty text when it can): a name
// ending in "_" and a number would be taken for another template's
// continuation key; "=", "[", "]", a line break or a leading ";" would break
// the INI line.
[[nodiscard]] QString CheckLayoutTemplateName(const QString &name);
