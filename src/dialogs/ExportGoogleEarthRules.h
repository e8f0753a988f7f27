// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the KML export options dialog and of the export-folder dialog,
// apart from their widgets: the controls as values, which controls are
// enabled, the information-field rows, the recent lists, the check of image
// names before linking to them, OK's check and the folder export's name.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

class TExportGoogleEarthSettings;

inline constexpr int ExportThumbnailSizeMin = 60;
inline constexpr int ExportThumbnailSizeMax = 9999;
inline constexpr int ExportThumbnailQualityMin = 10;
inline constexpr int ExportThumbnailQualityMax = 100;
inline constexpr int ExportTrackWidthMin = 1;
inline constexpr int ExportTrackWidthMax = 30;
// The recent custom captions and web addresses the dialog keeps.
inline constexpr int ExportRecentValuesMax = 20;

// One row of the information-field list.
struct TExportFieldRow
{
    int FieldId = 0;
    QString Caption;
    bool Visible = false;
    // A separator line before the field.
    bool GroupStart = false;
};

// The options dialog's controls as values.
struct TExportGoogleEarthValues
{
    // 0 file name, 1 taken date/time, 2 number, 3 custom template.
    int CaptionType = 0;
    QString CustomCaption;
    int ThumbnailSize = 160;
    int ThumbnailQuality = 80;
    bool ExportDateAndTime = false;
    bool LinkOriginals = false;
    bool UseOriginals = false;
    QString WebAddress;
    // The mini image as marker; else the program's icon.
    bool MarkerIconImage = true;
    std::vector<TExportFieldRow> Fields;
    bool FieldsWithLineBreaks = false;
    // Empty: no language chosen, the options keep theirs.
    QByteArray Language;
    bool IncludeTracks = true;
    int TrackWidth = 4;
    bool TrackColorFromMap = true;
    QColor TrackColorCustom = Qt::red;
    bool ExportAsWaypoints = false;
};

// The controls' values as the options hold them (fields in their order,
// captioned in the current language).
[[nodiscard]] TExportGoogleEarthValues ExportValuesFromOptions(const TExportGoogleEarthSettings &options);
// Writes every value into the options: the web address trimmed, the marker
// type as 2 or 0, the fields in the rows' order with their visibility and
// group starts; an empty language leaves the options' language alone. The
// recent lists are not touched.
void StoreExportValues(const TExportGoogleEarthValues &values, TExportGoogleEarthSettings &options);

// 0x00BBGGRR, as the settings file keeps colours.
[[nodiscard]] QColor ColorFromBgr(int bgr);
[[nodiscard]] int BgrFromColor(const QColor &color);

// Which controls are enabled, and the group button's kind.
struct TExportGoogleEarthStates
{
    bool ThumbnailQuality = true;
    // The web address with its label, and "use remote files".
    bool WebAddress = false;
    // The custom caption, its "..." button and the example.
    bool CustomCaption = false;
    bool FieldUp = false;
    bool FieldDown = false;
    // The group button: any selected row but the first.
    bool FieldGroup = false;
    // The selected field starts a group: the button removes it.
    bool RemovesGroup = false;
    bool IncludeTracks = false;
    // Width, the two colour choices and the waypoints.
    bool TrackOptions = false;
    bool TrackColorButton = false;
    bool RemoveTemplate = false;
};

[[nodiscard]] TExportGoogleEarthStates ExportStates(const TExportGoogleEarthValues &values, int selectedField,
                                                    bool tracksAvailable, bool templateSelected);

// Moves a row one place up (-1) or down (+1); returns the row's new index,
// the old one when it cannot move that way.
int MoveExportFieldRow(std::vector<TExportFieldRow> &rows, int row, int delta);
// Toggles the group start of a row; the first row never starts a group.
void ToggleExportFieldGroup(std::vector<TExportFieldRow> &rows, int row);

// Whether linking to the images' own files needs the user's consent: some of
// the names hold characters outside ASCII. With a web address only the file
// names are published, so only they count; without one the full paths do.
[[nodiscard]] bool ExportLinksNeedConsent(const QStringList &imagePaths, bool withWebAddress);

// OK refuses to close while linking is on and no web address is given.
[[nodiscard]] bool ExportWebAddressMissing(const TExportGoogleEarthValues &values);

// The name typed for the folder export becomes one path part below the chosen
// folder: after trimming it must not be empty, "." or "..", and must hold no
// path separator (either slash) nor a NUL, so the export stays inside that
// folder.
[[nodiscard]] bool IsValidExportName(const QString &name);
