// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageSearchRules.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"

#include <QDataStream>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Works out, without touching a widget, what the search condition editor shows and stores:
// captions, unit conversions, list entries, which date controls appear, and where each row stands.
// Apart from the static tables, the functions keep no state and work on their arguments alone. Row
// stacking takes a tree of row nodes and turns it into a flat list of places in reading order. The
// later functions fill in a nearby search, write and read layout templates in a fixed stream
// order, and decide which template names are listed or accepted.
QStringList GetOperatorCaptions(TOperatorTable table, int rowKey)
{
    quint16 first = 1075;
    int count = 6;
    switch (table) {
    case TOperatorTable::Text:
        first = 1075;
        // A file name row stops after the fourth caption, so texts 1079 and 1080 are not offered
        // there.
        count = rowKey == rkFileName ? 4 : 6;
        break;
    case TOperatorTable::Coordinate:
        first = 1081;
        count = 5;
        break;
    case TOperatorTable::Compare:
        first = 1089;
        count = 8;
        break;
    }
    QStringList captions;
    for (int i = 0; i < count; ++i)
        captions << GetUiText(quint16(first + i));
    return captions;
}

bool TextOperatorNeedsValue(int op) { return op != toIsEmpty && op != toIsNotEmpty; }
bool CompareOperatorNeedsValue(int op) { return op != cmpIsEmpty && op != cmpIsNotEmpty; }

double DistanceUnitMetres(int unit)
{
    switch (unit) {
    case TImageSearchItemCoordinate::cuKilometres:
        return 1000.0;
    case TImageSearchItemCoordinate::cuMiles:
        return 1609.344;
    case TImageSearchItemCoordinate::cuFeet:
        return 0.3048;
    default:
        // Metres, and any unit not listed above, count as factor 1.
        return 1.0;
    }
}

double ConvertDistance(double distance, int fromUnit, int toUnit)
{
    // Equal units return early, so the number is not changed by rounding. Otherwise the way leads
    // through metres: 2 miles become 2 * 1609.344 / 1000 = 3.218688 kilometres.
    if (fromUnit == toUnit)
        return distance;
    return distance * DistanceUnitMetres(fromUnit) / DistanceUnitMetres(toUnit);
}

QString GetDistanceUnitCaption(int unit)
{
    switch (unit) {
    case 1:
        return GetUiText(1087);
    case 2:
        return GetUiText(1088);
    case 3:
        return GetUiText2(369);
    default:
        return GetUiText(1086);
    }
}

QString GetCoordinateReferenceCaption(int reference)
{
    return GetUiText(quint16(1104 + std::clamp(reference, 0, 2)));
}

bool FavoriteRadiusToDistance(double radius, double &distance, int &unit)
{
    // Fractions of a metre are dropped before the unit is chosen: 999.9 gives 999 metres, 1500.7
    // gives 1.5 kilometres, and 0.9 gives 0, which is refused below.
    const double metres = std::floor(radius);
    // Written as a negated comparison so that NaN is refused too. On false, distance and unit keep
    // what the caller had in them.
    if (!(metres > 0))
        return false;
    if (metres < 1000) {
        distance = metres;
        unit = TImageSearchItemCoordinate::cuMetres;
    } else {
        distance = metres / 1000.0;
        unit = TImageSearchItemCoordinate::cuKilometres;
    }
    return true;
}

int ResolveCoordinateReference(int reference, bool imageHasCoordinates, bool mapPositionSet)
{
    // The two tests form a chain and their order matters: an image without coordinates falls back
    // to the map position, which the next test may in turn replace with the favorite. Swapped, the
    // result could be a map position that is not set.
    if (reference == TImageSearchItemCoordinate::crCurrentImage && !imageHasCoordinates)
        reference = TImageSearchItemCoordinate::crMapPosition;
    if (reference == TImageSearchItemCoordinate::crMapPosition && !mapPositionSet)
        reference = TImageSearchItemCoordinate::crFavorite;
    return reference;
}

int GetFavoriteCount(const TCustomLocationFavorites *favorites)
{
    int count = 0;
    // The count comes from probing indexes from 0 until GetItem answers null; a null list counts
    // as empty.
    if (favorites)
        while (favorites->GetItem(count))
            ++count;
    return count;
}

QString GetNumericUnitLabel(int fieldId, bool imperial)
{
    switch (fieldId) {
    case fiFocalLength:
    case fiFocalLength35mm:
        return QStringLiteral("mm");
    case fiExposureTime:
        return QStringLiteral("s");
    case fiAltitude:
        return imperial ? QStringLiteral("ft") : QStringLiteral("m");
    case fiSpeed:
        return imperial ? QStringLiteral("mph") : QStringLiteral("km/h");
    default:
        return {};
    }
}

// Values are stored in metres and metres per second whatever is shown: 1000 ft are stored as
// 304.8, 36 km/h as 10. The factors here, in NumericStoredToShown and the labels of
// GetNumericUnitLabel must change together, or values shift each time they are shown and stored
// again.
double NumericShownToStored(int fieldId, bool imperial, double shown)
{
    if (fieldId == fiAltitude && imperial)
        return shown * 0.3048;
    if (fieldId == fiSpeed)
        return imperial ? shown * 0.44704 : shown / 3600.0 * 1000.0;
    return shown;
}

double NumericStoredToShown(int fieldId, bool imperial, double stored)
{
    if (fieldId == fiAltitude && imperial)
        return stored / 0.3048;
    if (fieldId == fiSpeed)
        return imperial ? stored / 0.44704 : stored * 3600.0 / 1000.0;
    return stored;
}

bool IsNumericValueUnset(int fieldId, double value)
{
    switch (fieldId) {
    case fiAltitude:
        return !IsAltitudeSet(value);
    case fiGpsDirection:
        return !IsDirectionSet(value);
    case fiSpeed:
        return !IsSpeedSet(value);
    default:
        // For the other fields every number is a real value, zero included.
        return false;
    }
}

const std::vector<double> &ExposureTimePresets()
{
    // Ordered from longest to shortest. FindExposureTimePreset answers positions in this list, so
    // reordering it changes the meaning of those indexes.
    static const std::vector<double> presets = {30,        20,        10,        5,         2,         1,
                                                1.0 / 2,   1.0 / 4,   1.0 / 8,   1.0 / 15,  1.0 / 30,  1.0 / 60,
                                                1.0 / 125, 1.0 / 250, 1.0 / 500, 1.0 / 1000, 1.0 / 2000, 1.0 / 4000,
                                                1.0 / 8000};
    return presets;
}

QString ExposureTimePresetText(double seconds)
{
    if (seconds >= 1)
        return QString::number(qint64(std::llround(seconds)));
    return FloatToFracText(seconds);
}

int FindExposureTimePreset(double seconds)
{
    const auto &presets = ExposureTimePresets();
    // The tolerance absorbs floating-point noise and is far below the smallest step in the list,
    // 1/4000 - 1/8000 = 0.000125, so no value can match two presets. 0.008 finds 1/125 at index
    // 12, while a rounded 0.0333 is too far from 1/30 and gives -1.
    for (size_t i = 0; i < presets.size(); ++i)
        if (std::abs(presets[i] - seconds) < 0.000001)
            return int(i);
    return -1;
}

int RatingEntryOfValue(double value)
{
    // Halves round away from zero: 4.5 selects entry 5, but 5.5 becomes 6 and falls back to entry
    // 0, as does 0.4.
    const long long rounded = std::llround(value);
    return rounded >= 1 && rounded <= 5 ? int(rounded) : 0;
}

TDateRowVisibility GetDateRowVisibility(int op, int mode, int otherFieldId)
{
    TDateRowVisibility result;
    result.ModeButton = CompareOperatorNeedsValue(op);
    // An operator without a value needs no value box, and neither does a comparison with another
    // date field; Value then keeps its default.
    if (!result.ModeButton || otherFieldId != 0)
        return result;
    switch (mode) {
    case TImageSearchItemDate::dmDay:
        result.Value = TDateValueControl::Date;
        break;
    case TImageSearchItemDate::dmTime:
        result.Value = TDateValueControl::Time;
        break;
    case TImageSearchItemDate::dmYear:
        result.Value = TDateValueControl::Year;
        break;
    case TImageSearchItemDate::dmMonth:
        result.Value = TDateValueControl::Month;
        break;
    default:
        break;
    }
    return result;
}

std::vector<int> GetOtherDateFields(int ownFieldId)
{
    std::vector<int> fields;
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id)
        if (id != ownFieldId && GetFieldValueKind(id) == TImageDataValueKind::DateTime)
            fields.push_back(id);
    return fields;
}

QString GetDateModeCaption(int mode)
{
    // The captions stand in the text table in another order than the modes.
    static const quint16 ids[] = {1097, 1098, 1103, 1102, 1099, 1100, 1101};
    // The clamp keeps the index inside the seven entries: mode 2 reads text 1103, and a mode of 9
    // is treated as 6 and reads 1101.
    return GetUiText(ids[std::clamp(mode, 0, 6)]);
}

QString GetMonthEntryText(int month)
{
    month = std::clamp(month, 1, 12);
    // The month is padded to two digits, and its name comes from texts 1123 to 1134: month 3 gives
    // "03: " followed by text 1125.
    return QStringLiteral("%1: %2").arg(month, 2, 10, QLatin1Char('0')).arg(GetUiText(quint16(1122 + month)));
}

int YearEntryIndex(int year)
{
    if (year > YearListFirst || year < YearListLast)
        return -1;
    // The list runs backwards in time, one entry per year, with YearListFirst at index 0 and the
    // year before it at 1.
    return YearListFirst - year;
}

bool AddToSearchHistory(QStringList &history, const QString &text)
{
    // The first entry in another letter case stays as it is.
    if (!history.isEmpty() && history.first().compare(text.trimmed(), Qt::CaseInsensitive) == 0)
        return false;
    // The copy is what reveals a change: a text that merely moves to another position also makes
    // the lists differ and answers true.
    const QStringList before = history;
    AddToHistoryListW(history, text, SearchHistoryMax);
    return history != before;
}

std::vector<int> GetSearchHistoryKeys()
{
    std::vector<int> keys = {rkFileName, rkAllTextFields, rkWuroUser};
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        const TImageDataValueKind kind = GetFieldValueKind(id);
        if (kind == TImageDataValueKind::Text || kind == TImageDataValueKind::MultiLineText ||
            kind == TImageDataValueKind::LineList)
            keys.push_back(id);
    }
    return keys;
}

namespace {

// Places the group's rows below its header; answers the bottom of its last row.
int stackGroup(const TSearchRowNode &group, int left, int headerTop, int depth, std::vector<TSearchRowPlace> &out)
{
    int bottom = headerTop + group.Height;
    for (const TSearchRowNode &row : group.Children) {
        const int top = bottom + SearchRowGap;
        out.push_back({left, top, row.Height, depth, row.IsGroup});
        if (row.IsGroup)
            bottom = stackGroup(row, left + SearchRowIndent, top, depth + 1, out);
        else
            bottom = top + row.Height;
    }
    return bottom;
}

} // namespace

std::vector<TSearchRowPlace> StackSearchRows(const TSearchRowNode &root)
{
    std::vector<TSearchRowPlace> places;
    // stackGroup adds only the rows below a header, so the root's place is put in first. The
    // root's direct rows share its left edge and depth 0; indenting starts with the rows of a
    // nested group.
    places.push_back({0, 0, root.Height, 0, true});
    stackGroup(root, 0, 0, 0, places);
    return places;
}

int SearchRowsBottom(const TSearchRowNode &root)
{
    std::vector<TSearchRowPlace> places;
    // Runs the same stacking and drops the places, so the height cannot drift apart from what
    // StackSearchRows lays out.
    return stackGroup(root, 0, 0, 0, places);
}

TSearchButtons GetSearchButtons(bool nameSelected, int conditionCount, bool hasCurrentImage)
{
    TSearchButtons buttons;
    buttons.Rename = buttons.Delete = nameSelected;
    buttons.ClearAll = buttons.AddTemplate = buttons.ClearValues = conditionCount > 0;
    buttons.UseImageValues = hasCurrentImage && conditionCount > 0;
    return buttons;
}

bool IsTemplateNameClash(const QStringList &names, const QString &entered, const QString &oldName, bool renaming)
{
    for (const QString &name : names) {
        if (name.compare(entered, Qt::CaseInsensitive) != 0)
            continue;
        // The entry being renamed does not clash with itself, so a name may be changed in letter
        // case alone.
        if (renaming && name.compare(oldName, Qt::CaseInsensitive) == 0)
            continue;
        return true;
    }
    return false;
}

void PrepareNearbyCondition(TImageSearchItemCoordinate &item, const QByteArray &conditionText,
                            const QString &favoriteName, const TCustomLocationFavorites *favorites,
                            bool imagePositionSet)
{
    item.ClearValue();
    if (!conditionText.isEmpty())
        item.SetAsText(conditionText);
    // Set after the text is read, because the text may bring an operator of its own.
    item.Operator = coNearby;
    if (!favoriteName.isEmpty())
        item.FavoriteName = favoriteName;
    // A favorite that is unnamed or no longer in the list gives way to the current image, and the
    // next test moves on to the map position if the image has none. This chain runs the other way
    // from ResolveCoordinateReference, which ends at the favorite.
    if (item.Reference == TImageSearchItemCoordinate::crFavorite &&
        (item.FavoriteName.isEmpty() || !favorites || favorites->IndexOfName(item.FavoriteName) < 0))
        item.Reference = TImageSearchItemCoordinate::crCurrentImage;
    if (item.Reference == TImageSearchItemCoordinate::crCurrentImage && !imagePositionSet)
        item.Reference = TImageSearchItemCoordinate::crMapPosition;
}

void WriteLayoutTemplate(QIODevice &stream, const TLayoutSets &sets, int thumbnailSize, bool showCaption)
{
    // The order of these writes is the format, and ReadLayoutTemplate must follow it step by step.
    // QDataStream does not buffer, so its nine bytes land exactly between the sets written
    // directly to the stream.
    sets.Listview->SaveToStream(stream);
    sets.Thumbnail->SaveToStream(stream);
    QDataStream data(&stream);
    data.setByteOrder(QDataStream::LittleEndian);
    data << qint32(LayoutTemplateVersion) << qint32(thumbnailSize) << quint8(showCaption ? 1 : 0);
    sets.Hint->SaveToStream(stream);
    sets.ThumbnailHint->SaveToStream(stream);
    sets.MapHint->SaveToStream(stream);
}

bool ReadLayoutTemplate(QIODevice &stream, const TLayoutSets &sets, int &thumbnailSize, bool &showCaption)
{
    sets.Listview->LoadFromStream(stream, false);
    sets.Thumbnail->LoadFromStream(stream, false);
    QDataStream data(&stream);
    // QDataStream defaults to big-endian, so both sides have to set the byte order.
    data.setByteOrder(QDataStream::LittleEndian);
    qint32 version = 0, size = 0;
    quint8 caption = 0;
    data >> version >> size >> caption;
    // With a stream that ends too early, thumbnailSize and showCaption stay untouched, but the
    // first two sets have already been loaded into.
    if (data.status() != QDataStream::Ok)
        return false;
    thumbnailSize = size;
    showCaption = caption != 0;
    sets.Hint->LoadFromStream(stream, true);
    // The sets stand in stream order, not in order of version: in a version 2 stream the map hint
    // follows the hint directly. A set the version does not hold is left as it is.
    if (version >= 3)
        sets.ThumbnailHint->LoadFromStream(stream, false);
    if (version >= 2)
        sets.MapHint->LoadFromStream(stream, false);
    return true;
}

namespace {
const QRegularExpression &continuationKey()
{
    // Matches the endings _1 to _20 without leading zeros: "Trip_20" counts as a continuation,
    // "Trip_21" and "Trip_05" are names of their own.
    static const QRegularExpression re(QStringLiteral("_([1-9]|1[0-9]|20)$"));
    return re;
}
} // namespace

QStringList LayoutTemplateNames(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        if (!continuationKey().match(key).hasMatch())
            names << key;
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString CheckLayoutTemplateName(const QString &name)
{
    // Wider than continuationKey on purpose of the check: any trailing number is refused, so
    // "Trip_21" cannot be entered although LayoutTemplateNames would list it. An empty result
    // means the name is accepted.
    static const QRegularExpression numbered(QStringLiteral("_[0-9]+$"));
    if (numbered.match(name).hasMatch())
        return QStringLiteral("A template name may not end in \"_\" followed by a number.");
    if (name.startsWith(QLatin1Char(';')))
        return QStringLiteral("A template name may not start with \";\".");
    for (const QChar c : {QLatin1Char('='), QLatin1Char('['), QLatin1Char(']'), QLatin1Char('\r'), QLatin1Char('\n')})
        if (name.contains(c))
            return QStringLiteral("A template name may not hold \"=\", \"[\", \"]\" or a line break.");
    return {};
}
