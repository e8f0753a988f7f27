// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExportGoogleEarthRules.h"

#include "geodata/ExportGoogleEarthSettings.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Carries the KML export options into plain dialog values and back, and answers from those values
// which controls are enabled and whether the input may be accepted. ExportValuesFromOptions brings
// stored numbers into range and copies the fields as rows, the row helpers reorder and group that
// copy, and StoreExportValues writes it back. Nothing is kept between calls: each routine works
// only on its arguments, so changed rows reach the options only through StoreExportValues.
bool IsAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

TExportGoogleEarthValues ExportValuesFromOptions(const TExportGoogleEarthSettings &options)
{
    TExportGoogleEarthValues values;
    // Stored numbers are clamped on the way in: a caption type of 7 becomes 3, one of -1 becomes
    // 0.
    values.CaptionType = std::clamp(options.CaptionType, 0, 3);
    values.CustomCaption = options.CustomCaption;
    values.ThumbnailSize = std::clamp(options.ThumbnailSize, ExportThumbnailSizeMin, ExportThumbnailSizeMax);
    values.ThumbnailQuality =
        std::clamp(options.ThumbnailQuality, ExportThumbnailQualityMin, ExportThumbnailQualityMax);
    values.ExportDateAndTime = options.ExportImageDateTime;
    values.LinkOriginals = options.LinkToOriginals;
    values.UseOriginals = options.UseOriginals;
    values.WebAddress = options.WebAddress;
    // Only 2 selects the mini image. Storing writes 0 for everything else, so another stored type
    // does not survive a round trip.
    values.MarkerIconImage = options.MarkerType == 2;
    for (int i = 0; i < options.Fields.GetCount(); ++i) {
        const TImageInfoField *field = options.Fields.GetField(i);
        // The row copies the field's data and holds no pointer, so reordering rows leaves the
        // options as they are.
        values.Fields.push_back({field->GetFieldId(), field->GetCaption(), field->Visible, field->GroupStart});
    }
    values.FieldsWithLineBreaks = options.FieldsWithLineBreaks;
    values.Language = options.Language;
    values.IncludeTracks = options.IncludeTracks;
    values.TrackWidth = std::clamp(options.TrackWidth, ExportTrackWidthMin, ExportTrackWidthMax);
    values.TrackColorFromMap = options.TrackColorFromMap;
    values.TrackColorCustom = ColorFromBgr(options.TrackColorCustom);
    values.ExportAsWaypoints = options.ExportTracksAsWaypoints;
    return values;
}

// Numbers are written as they come, without the clamping of ExportValuesFromOptions, so the caller
// has to supply them in range.
void StoreExportValues(const TExportGoogleEarthValues &values, TExportGoogleEarthSettings &options)
{
    options.CaptionType = values.CaptionType;
    options.CustomCaption = values.CustomCaption;
    options.ThumbnailSize = values.ThumbnailSize;
    options.ThumbnailQuality = values.ThumbnailQuality;
    options.ExportImageDateTime = values.ExportDateAndTime;
    options.LinkToOriginals = values.LinkOriginals;
    options.UseOriginals = values.UseOriginals;
    // Blanks around the address would end up inside every link.
    options.WebAddress = values.WebAddress.trimmed();
    options.MarkerType = values.MarkerIconImage ? 2 : 0;
    for (int position = 0; position < int(values.Fields.size()); ++position) {
        const TExportFieldRow &row = values.Fields[size_t(position)];
        // Positions ascend from 0, so rows already placed lie before the target of every later
        // move.
        options.Fields.MoveField(row.FieldId, position);
        options.Fields.SetFieldVisible(row.FieldId, row.Visible);
        options.Fields.SetFieldGroupStart(row.FieldId, row.GroupStart);
    }
    options.FieldsWithLineBreaks = values.FieldsWithLineBreaks;
    if (!values.Language.isEmpty())
        options.Language = values.Language;
    options.IncludeTracks = values.IncludeTracks;
    options.TrackWidth = values.TrackWidth;
    options.TrackColorFromMap = values.TrackColorFromMap;
    options.TrackColorCustom = BgrFromColor(values.TrackColorCustom);
    options.ExportTracksAsWaypoints = values.ExportAsWaypoints;
}

QColor ColorFromBgr(int bgr)
{
    // The lowest byte is red: 0xFF8000 gives red 0, green 128, blue 255. Bits above the lower 24
    // are ignored.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int BgrFromColor(const QColor &color)
{
    // Inverse of ColorFromBgr; the alpha value is dropped.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

TExportGoogleEarthStates ExportStates(const TExportGoogleEarthValues &values, int selectedField, bool tracksAvailable,
                                      bool templateSelected)
{
    TExportGoogleEarthStates states;
    // The quality is locked only when both boxes are on; "use originals" left on while linking is
    // off does not count.
    states.ThumbnailQuality = !(values.LinkOriginals && values.UseOriginals);
    states.WebAddress = values.LinkOriginals;
    states.CustomCaption = values.CaptionType == 3;
    const int rows = int(values.Fields.size());
    // An index of -1 or past the end counts as no selection. This check must precede the row
    // access for RemovesGroup below.
    const bool selected = selectedField >= 0 && selectedField < rows;
    states.FieldUp = selected && selectedField > 0;
    states.FieldDown = selected && selectedField < rows - 1;
    states.FieldGroup = selected && selectedField > 0;
    states.RemovesGroup = selected && values.Fields[size_t(selectedField)].GroupStart;
    states.IncludeTracks = tracksAvailable;
    states.TrackOptions = tracksAvailable && values.IncludeTracks;
    states.TrackColorButton = states.TrackOptions && !values.TrackColorFromMap;
    states.RemoveTemplate = templateSelected;
    return states;
}

int MoveExportFieldRow(std::vector<TExportFieldRow> &rows, int row, int delta)
{
    const int target = row + delta;
    // Both ends are checked before anything is swapped: with 4 rows, moving row 3 down gives
    // target 4, and 3 is returned.
    if (row < 0 || row >= int(rows.size()) || target < 0 || target >= int(rows.size()) || delta == 0)
        return row;
    // The whole row is exchanged, visibility and group start included. A step larger than 1 would
    // swap two distant rows, not shift those between.
    std::swap(rows[size_t(row)], rows[size_t(target)]);
    return target;
}

void ToggleExportFieldGroup(std::vector<TExportFieldRow> &rows, int row)
{
    if (row > 0 && row < int(rows.size()))
        rows[size_t(row)].GroupStart = !rows[size_t(row)].GroupStart;
}

bool ExportLinksNeedConsent(const QStringList &imagePaths, bool withWebAddress)
{
    // With a web address, "/é/a.jpg" needs no consent because only "a.jpg" is checked; without one
    // it does. An empty list needs none.
    return std::any_of(imagePaths.cbegin(), imagePaths.cend(), [&](const QString &path) {
        return !IsAscii(withWebAddress ? QFileInfo(path).fileName() : path);
    });
}

bool ExportWebAddressMissing(const TExportGoogleEarthValues &values)
{
    // Trimmed as in StoreExportValues, so an address of blanks counts as missing.
    return values.LinkOriginals && values.WebAddress.trimmed().isEmpty();
}

bool IsValidExportName(const QString &name)
{
    // Only a copy is trimmed, so the caller has to trim the name itself before using it. Dots are
    // refused only as the whole name: "a..b" passes.
    const QString part = name.trimmed();
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
           && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\')) && !part.contains(QChar(0));
}
