// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataFields.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"

#include <array>

namespace {

using K = TImageDataValueKind;
using C = TImageDataFieldCategory;
using G = TImageDataFieldGroup;

// Answers questions about metadata fields from one constant table whose index is the field id. The
// look-ups test the id with IsField first: caption, category and group throw for an id outside
// 1..58, while key, kind and persistent number return an empty or neutral result. The two reverse
// searches walk the table and fall back to 0. The rows must therefore stay in the order of
// TImageDataFieldId, and the id ranges in the caption and source checks depend on the same
// numbering.
struct TFieldRow {
    const char *key;
    int captionTable; // 1 GetUiText, 2 GetUiText2
    // The number has a meaning only together with captionTable: 411 is the lens caption in table 2
    // but the byline title in table 1.
    int captionId;
    K kind;
    C category;
    G group;
    // Independent of the row index: Lens is row 10 with number 58, while row 58 has number 53. A
    // new field needs a number that no other row uses, because the reverse search stops at the
    // first match.
    int persistentNumber;
};

// Index = field id. Persistent numbers are stored in users' settings, INI
// section names and map-page links: they must never change.
constexpr std::array<TFieldRow, 59> Fields = {{
    {"", 0, 0, K::None, C::None, G::None, -1},
    {"FileSize", 1, 209, K::Number, C::File, G::File, 1},
    {"FileDate", 1, 210, K::DateTime, C::File, G::File, 2},
    {"CameraMake", 1, 212, K::Text, C::Camera, G::Camera, 8},
    {"CameraModel", 1, 213, K::Text, C::Camera, G::Camera, 9},
    {"FocalLength", 1, 196, K::Number, C::Camera, G::Camera, 5},
    {"FocalLength35mm", 1, 196, K::Number, C::Camera, G::Camera, 10},
    {"Aperture", 1, 195, K::Number, C::Camera, G::Camera, 4},
    {"ExposureTime", 1, 197, K::Text, C::Camera, G::Camera, 6},
    {"ISO", 1, 198, K::Number, C::Camera, G::Camera, 7},
    {"Lens", 2, 411, K::Text, C::Camera, G::Camera, 58},
    {"Owner", 2, 412, K::Text, C::Camera, G::Camera, 59},
    {"ImageResolution", 1, 206, K::Text, C::Image, G::File, 20},
    {"ImageMPixels", 1, 211, K::Number, C::Image, G::File, 21},
    {"Coordinates", 1, 199, K::Text, C::Gps, G::Location, 11},
    {"Altitude", 1, 200, K::Number, C::Gps, G::Location, 12},
    {"GpsDate", 1, 435, K::DateTime, C::Gps, G::Dates, 13},
    {"Speed", 1, 436, K::Number, C::Gps, G::Location, 14},
    {"GpsDestCoordinates", 2, 410, K::Text, C::Gps, G::Location, 57},
    {"GpsDirection", 2, 387, K::Number, C::Gps, G::Location, 56},
    {"CountryCode", 1, 201, K::Text, C::Other, G::Location, 16},
    {"Country", 1, 202, K::Text, C::Other, G::Location, 17},
    {"State", 1, 203, K::Text, C::Other, G::Location, 18},
    {"City", 1, 204, K::Text, C::Other, G::Location, 19},
    {"Sublocation", 1, 205, K::Text, C::Other, G::Location, 51},
    {"Rating", 1, 1135, K::Number, C::Other, G::Description, 52},
    {"Caption", 1, 406, K::MultiLineText, C::Other, G::Description, 22},
    {"SpecialInstructions", 1, 407, K::MultiLineText, C::Other, G::Description, 23},
    {"ObjectName", 1, 408, K::Text, C::Other, G::Description, 24},
    {"Headline", 1, 409, K::Text, C::Other, G::Description, 25},
    {"Credit", 1, 412, K::Text, C::Other, G::Description, 28},
    {"Copyright", 1, 413, K::MultiLineText, C::Other, G::Description, 29},
    {"Artist", 2, 216, K::Text, C::Other, G::Description, 54},
    {"CaptionWriter", 1, 414, K::Text, C::Other, G::Description, 30},
    {"Source", 1, 415, K::Text, C::Other, G::Description, 31},
    {"Url", 1, 416, K::Text, C::Other, G::Description, 32},
    {"Category", 1, 417, K::Text, C::Other, G::CategoriesKeywordsPeople, 33},
    {"SuppCategories", 1, 418, K::LineList, C::Other, G::CategoriesKeywordsPeople, 34},
    {"Keywords", 1, 419, K::LineList, C::Other, G::CategoriesKeywordsPeople, 35},
    {"People", 2, 382, K::LineList, C::Other, G::CategoriesKeywordsPeople, 55},
    {"TakenDate", 1, 194, K::DateTime, C::Camera, G::Dates, 3},
    {"CreatedDate", 1, 420, K::DateTime, C::Other, G::Dates, 36},
    {"ReleaseDate", 1, 421, K::DateTime, C::Other, G::Dates, 37},
    {"EditStatus", 1, 422, K::Text, C::Other, G::Description, 38},
    {"Priority", 1, 423, K::Text, C::Other, G::Description, 39},
    {"ObjectCycle", 1, 424, K::Text, C::Other, G::Description, 40},
    {"Software", 1, 425, K::Text, C::Other, G::Description, 41},
    {"SoftwareVersion", 1, 426, K::Text, C::Other, G::Description, 42},
    {"Byline", 1, 410, K::Text, C::Other, G::Contact, 26},
    {"BylineTitle", 1, 411, K::Text, C::Other, G::Contact, 27},
    {"ContactAddress", 1, 427, K::MultiLineText, C::Other, G::Contact, 43},
    {"ContactCity", 1, 428, K::Text, C::Other, G::Contact, 44},
    {"ContactPostalCode", 1, 430, K::Text, C::Other, G::Contact, 46},
    {"ContactRegion", 1, 203, K::Text, C::Other, G::Contact, 45},
    {"ContactCountry", 1, 431, K::Text, C::Other, G::Contact, 47},
    {"ContactPhone", 1, 432, K::Text, C::Other, G::Contact, 48},
    {"ContactEMail", 1, 433, K::Text, C::Other, G::Contact, 49},
    {"ContactUrl", 1, 434, K::Text, C::Other, G::Contact, 50},
    {"ForeignKeys", 1, 1240, K::LineList, C::File, G::File, 53},
}};

// Both ends belong to the range.
bool InRange(int id, int low, int high) { return id >= low && id <= high; }

} // namespace

// what() gives the message followed by the source position, while Message() keeps the bare text.
// The message must not be null, since std::string is built from it.
TImageDataAssertion::TImageDataAssertion(const char *message, const char *file, int line)
    : std::logic_error(std::string(message) + " (" + file + ", line " + std::to_string(line) + ")"),
      FMessage(QString::fromUtf8(message))
{
}

QByteArray GetFieldKey(int fieldId)
{
    // The subscript of std::array makes no range check, so this test keeps ids such as the
    // template ids 500..502 from reading past the 59 rows.
    if (!IsField(fieldId))
        return {};
    return QByteArray(Fields[fieldId].key);
}

int GetFieldIdByKey(const QByteArray &key)
{
    // Id 0 has the empty key, so an empty key gives 0 as well.
    for (int id = 0; id <= ImageDataFieldLast; ++id) {
        // Case is ignored, so "iso" finds id 9 just as "ISO" does.
        if (key.compare(Fields[id].key, Qt::CaseInsensitive) == 0)
            return id;
    }
    // An unknown key gives the same 0 as an empty one, so callers can test the result with
    // IsField.
    return 0;
}

QString GetFieldCaption(int fieldId, bool contactPrefix, const QByteArray &language)
{
    // Row 0 has caption table 0, which the choice below would send to GetUiText with number 0; the
    // check stops id 0 as well as ids past the end.
    IMAGEDATA_ASSERT(IsField(fieldId), "Field Has no Caption");
    const TFieldRow &row = Fields[fieldId];
    QString caption = row.captionTable == 2 ? GetUiText2(row.captionId, language) : GetUiText(row.captionId, language);
    // Both focal length rows use caption 196, so without this suffix the two fields would look the
    // same in a list.
    if (fieldId == fiFocalLength35mm)
        caption += QStringLiteral(" (35mm)");
    // Covers ids 48..57. The prefix separates captions that are shared with other fields:
    // ContactRegion and State both use text 203.
    if (contactPrefix && InRange(fieldId, fiByline, fiContactUrl))
        caption = GetUiText(447, language) + u' ' + caption;
    return caption;
}

// Works on a caption the caller already has and does not look one up, so an id without a unit,
// even an invalid one, returns the caption unchanged. The imperial switch affects altitude and
// speed alone; it must match the unit in which the caller shows the number, as nothing is
// converted here.
QString GetFieldCaptionWithUnit(int fieldId, bool imperial, const QString &caption)
{
    switch (fieldId) {
    case fiFocalLength:
    case fiFocalLength35mm:
        return caption + QStringLiteral(" [mm]");
    case fiExposureTime:
        return caption + QStringLiteral(" [s]");
    case fiGpsDirection:
        return caption + QStringLiteral(" [°]");
    case fiAltitude:
        return caption + (imperial ? QStringLiteral(" [ft]") : QStringLiteral(" [m]"));
    case fiSpeed:
        return caption + (imperial ? QStringLiteral(" [mph]") : QStringLiteral(" [km/h]"));
    default:
        return caption;
    }
}

TImageDataValueKind GetFieldValueKind(int fieldId)
{
    // Gives None instead of throwing, so an item can be built for id 0.
    return IsField(fieldId) ? Fields[fieldId].kind : TImageDataValueKind::None;
}

// Category and group are two separate divisions of the fields: TakenDate has category Camera but
// group Dates, and ImageResolution has category Image but group File.
TImageDataFieldCategory GetFieldCategory(int fieldId)
{
    IMAGEDATA_ASSERT(IsField(fieldId), "Category doesn't exist");
    return Fields[fieldId].category;
}

TImageDataFieldGroup GetFieldGroup(int fieldId)
{
    IMAGEDATA_ASSERT(IsField(fieldId), "Category doesn't exist");
    return Fields[fieldId].group;
}

int GetFieldPersistentNumber(int fieldId)
{
    // The -1 for an invalid id equals the number in row 0, so both directions agree on "no field".
    return IsField(fieldId) ? Fields[fieldId].persistentNumber : -1;
}

int GetFieldIdByPersistentNumber(int number)
{
    // Starting at row 0 lets -1 find id 0 by a normal match. Number 58 gives id 10, and a number
    // that no row has, such as 15, ends at the 0 below.
    for (int id = 0; id <= ImageDataFieldLast; ++id) {
        if (Fields[id].persistentNumber == number)
            return id;
    }
    return 0;
}

// The ranges are field ids, not persistent numbers, so inserting an enum value in the middle would
// silently shift what each source is said to hold.
bool IsFieldInSource(int fieldId, int source)
{
    switch (source) {
    case 0:
        return IsField(fieldId);
    case 1:
        // The first range stops before Lens (10) and Owner (11), which the XMP sources do include.
        return InRange(fieldId, 3, 9) || InRange(fieldId, 14, 19) || fieldId == fiCaption
               || fieldId == fiCopyright || fieldId == fiArtist || fieldId == fiTakenDate;
    case 2:
        // The gaps leave out Rating (25), People (39) and TakenDate (40), and the last range ends
        // at ContactAddress (50).
        return InRange(fieldId, 20, 24) || InRange(fieldId, 26, 38) || InRange(fieldId, 41, 50);
    case 3:
    case 4:
        // Embedded XMP and the sidecar have the same set of fields; the ranges skip the block from
        // EditStatus (43) to SoftwareVersion (47).
        return InRange(fieldId, 3, 11) || InRange(fieldId, 15, 42) || InRange(fieldId, 48, 57);
    default:
        return false;
    }
}
