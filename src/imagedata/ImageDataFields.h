// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

// The catalogue of the 58 metadata fields that the program shows, edits,
// searches and writes back. Every function is a stateless table look-up and
// may be called from any thread.

// Field ids 1..58; 0 means no field. Text templates add the pseudo ids 500..502,
// which never reach a record.
enum TImageDataFieldId : uint8_t {
    fiDummy = 0,
    fiFileSize = 1,
    fiFileDate,
    fiCameraMake,
    fiCameraModel,
    fiFocalLength,
    fiFocalLength35mm,
    fiAperture,
    fiExposureTime,
    fiISO,
    fiLens,
    fiOwner,
    fiImageResolution,
    fiImageMPixels,
    fiCoordinates,
    fiAltitude,
    fiGpsDate,
    fiSpeed,
    fiGpsDestCoordinates,
    fiGpsDirection,
    fiCountryCode,
    fiCountry,
    fiState,
    fiCity,
    fiSublocation,
    fiRating,
    fiCaption,
    fiSpecialInstructions,
    fiObjectName,
    fiHeadline,
    fiCredit,
    fiCopyright,
    fiArtist,
    fiCaptionWriter,
    fiSource,
    fiUrl,
    fiCategory,
    fiSuppCategories,
    fiKeywords,
    fiPeople,
    fiTakenDate,
    fiCreatedDate,
    fiReleaseDate,
    fiEditStatus,
    fiPriority,
    fiObjectCycle,
    fiSoftware,
    fiSoftwareVersion,
    fiByline,
    fiBylineTitle,
    fiContactAddress,
    fiContactCity,
    fiContactPostalCode,
    fiContactRegion,
    fiContactCountry,
    fiContactPhone,
    fiContactEMail,
    fiContactUrl,
    fiForeignKeys = 58,
};

inline constexpr int ImageDataFieldFirst = 1;
inline constexpr int ImageDataFieldLast = 58;
[[nodiscard]] constexpr bool IsField(int fieldId) { return fieldId >= ImageDataFieldFirst && fieldId <= ImageDataFieldLast; }

// Pseudo ids of the text templates.
inline constexpr int TemplateFieldFileName = 500;
inline constexpr int TemplateFieldCounter = 501;
inline constexpr int TemplateFieldFolder = 502;

enum class TImageDataValueKind : uint8_t {
    None = 0,
    Text = 1,
    MultiLineText = 2,
    LineList = 3,
    DateTime = 4,
    Number = 5,
};

enum class TImageDataFieldCategory : uint8_t {
    None = 0,
    File = 1,
    Image = 2,
    Camera = 3,
    Gps = 4,
    Other = 5,
};

enum class TImageDataFieldGroup : uint8_t {
    None = 0,
    Location = 1,
    Description = 2,
    CategoriesKeywordsPeople = 3,
    Dates = 4,
    Contact = 5,
    Camera = 6,
    File = 7,
};

// Thrown for the catalogue's programming errors ("Field Has no Caption",
// "Category doesn't exist"); the text names the source position.
class TImageDataAssertion : public std::logic_error {
public:
    TImageDataAssertion(const char *message, const char *file, int line);
    [[nodiscard]] QString Message() const { return FMessage; }

private:
    QString FMessage;
};

#define IMAGEDATA_ASSERT(condition, message)                                                         \
    do {                                                                                             \
        if (!(condition))                                                                            \
            throw TImageDataAssertion((message), __FILE__, __LINE__);                                \
    } while (false)

[[nodiscard]] QByteArray GetFieldKey(int fieldId);
[[nodiscard]] int GetFieldIdByKey(const QByteArray &key);
// The caption in the given language (empty: the current one), without
// switching the process-wide language; ids 48..57 get "Contact " in front
// when asked. Throws TImageDataAssertion for an id without caption.
[[nodiscard]] QString GetFieldCaption(int fieldId, bool contactPrefix = false, const QByteArray &language = {});
[[nodiscard]] QString GetFieldCaptionWithUnit(int fieldId, bool imperial, const QString &caption);
[[nodiscard]] TImageDataValueKind GetFieldValueKind(int fieldId);
// Both throw TImageDataAssertion for an id outside 1..58.
[[nodiscard]] TImageDataFieldCategory GetFieldCategory(int fieldId);
[[nodiscard]] TImageDataFieldGroup GetFieldGroup(int fieldId);
// The number that stored settings use instead of the id; -1 for no field.
[[nodiscard]] int GetFieldPersistentNumber(int fieldId);
[[nodiscard]] int GetFieldIdByPersistentNumber(int number);
// Whether the field has a place in a value source (0 current, 1 EXIF, 2 IPTC,
// 3 embedded XMP, 4 XMP sidecar).
[[nodiscard]] bool IsFieldInSource(int fieldId, int source);
