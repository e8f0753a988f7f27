// SPDX-License-Identifier: GPL-3.0-or-later
// The record's values as texts, its IPTC code pages and its save targets.
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataParts.h"

#include <QSet>

#include "foundation/ConsoleRunner.h"
#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/StringRoutines.h"
#include "foundation/VuskLogger.h"
#include "imagedata/CameraCropFactors.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cmath>


using namespace imagedataparts;

// ---------------------------------------------------------------------------
// Value texts

QString TimageData::GetItemText(int fieldId, int source, bool withUnits, bool formattedCoordinates,
                                uint8_t coordinateOption, bool imperial, const QByteArray &coordinateFormat,
                                int maxLength)
{
    // Holds FLock for the whole conversion, so that the value, write flags and coordinates read
    // below belong to one state of the record.
    std::lock_guard guard(FLock);
    return ItemTextUnlocked(fieldId, source, withUnits, formattedCoordinates, coordinateOption, imperial,
                            coordinateFormat, maxLength);
}

// The caller must hold FLock. The value comes from one of three places: for a changed field viewed
// under a concrete source, what that source will hold after a save; for srcCurrent, the merged
// value; otherwise what the source holds now. The value's kind, then the field, decides the
// format.
QString TimageData::ItemTextUnlocked(int fieldId, int source, bool withUnits, bool formattedCoordinates,
                                     uint8_t coordinateOption, bool imperial, const QByteArray &coordinateFormat,
                                     int maxLength)
{
    const platform::FormatSettings &settings = platform::userFormatSettings();
    const auto format = [&](const char *pattern, double value) {
        return platform::DelphiFormat(QString::fromUtf8(pattern), {value}, settings);
    };
    // The list shows what the IPTC record will hold when nothing else is written.
    if (source == srcCurrent && IsField(fieldId) && GetFieldCategory(fieldId) == TImageDataFieldCategory::Other
        && !FWriteXmp && !FWriteSidecar && GetItemChanged(fieldId))
        source = srcIptc;
    // An empty result means the field does not exist in this source, while "-" means it exists but
    // has no value. GetIptcPreview skips both.
    if (!IsFieldInSource(fieldId, source))
        return {};

    const TImageDataValueKind kind = GetFieldValueKind(fieldId);
    TVariant value;
    // For a pending change, each target's write flag decides: the new value if the save writes
    // that target, else the value the source already has.
    if (source != srcCurrent && GetItemChanged(fieldId)) {
        switch (source) {
        case srcIptc:
            if (!FWriteIptcUtf8 && IsTextKind(kind)) {
                const QString text = ImageDataVariantText(GetItemValue(fieldId));
                // Encoding and decoding again shows what the code page leaves of the text, so
                // characters it cannot hold are already altered or missing here, before the save.
                const QString coded = platform::decodeCodePage(platform::encodeCodePage(text, FIptcCodePage), FIptcCodePage);
                return coded.isEmpty() ? QStringLiteral("-") : coded;
            }
            value = GetItemValue(fieldId);
            break;
        case srcXmp:
            value = FWriteXmp ? GetItemValue(fieldId) : GetItemSourceValue(fieldId, source);
            break;
        case srcSidecarXmp:
            value = FWriteSidecar ? GetItemValue(fieldId) : GetItemSourceValue(fieldId, source);
            break;
        default:
            value = FWriteExif ? GetItemValue(fieldId) : GetItemSourceValue(fieldId, source);
            break;
        }
    } else if (source == srcCurrent) {
        // Both focal lengths come from their getters instead of the stored item. A zero leaves the
        // variant null, which turns into "-" further down.
        if (fieldId == fiFocalLength) {
            const double focalLength = GetFocalLength();
            if (focalLength != 0)
                value = focalLength;
        } else if (fieldId == fiFocalLength35mm) {
            const int focalLength = GetFocalLength35mm();
            if (focalLength != 0)
                value = focalLength;
        } else {
            value = GetItemValue(fieldId);
        }
    } else {
        value = GetItemSourceValue(fieldId, source);
    }

    const QString dash = QStringLiteral("-");
    QString text = ImageDataVariantText(value);
    // From here on the text is not empty, so the cases below need only check for numbers that
    // count as unset.
    if (IsNullVariant(value) || text.isEmpty())
        return dash;

    QString result;
    switch (kind) {
    case TImageDataValueKind::DateTime: {
        double date = ImageDataVariantNumber(value);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // dates.
        if (!(date > 0))
            return dash;
        // The shift is added to the displayed date only; the stored value stays as it is.
        if (fieldId == fiTakenDate)
            date += FTakenShift;
        result = platform::DateTimeToStr(date, settings) + QString::fromLatin1(GetDateTimeZoneText(fieldId));
        break;
    }
    case TImageDataValueKind::MultiLineText:
        // The pair must be replaced before the single line feed, or each "\r\n" would leave a
        // stray carriage return before its space.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\n', u' ');
        result = text.left(1000);
        break;
    case TImageDataValueKind::LineList:
        // Same order as above: "a\r\nb\nc" becomes "a; b; c".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
        text.replace(QStringLiteral("\n"), QStringLiteral("; "));
        result = text.left(1000);
        break;
    default:
        switch (fieldId) {
        case fiFocalLength:
        case fiFocalLength35mm:
            result = withUnits ? text + QStringLiteral(" mm") : text;
            break;
        case fiAperture:
            result = withUnits ? u'F' + text : text;
            break;
        case fiExposureTime:
            result = withUnits ? text + QStringLiteral(" s") : text;
            break;
        case fiSpeed: {
            const double speed = ImageDataVariantNumber(value);
            if (!IsSpeedSet(speed))
                return dash;
            // Speeds are held in metres per second, and 0.44704 m/s is one mile per hour: 10 gives
            // "36.000 km/h" or "22.369 mph", with the user's decimal separator.
            if (imperial)
                result = format(withUnits ? "%.3f mph" : "%.3f", speed / 0.44704);
            else
                result = format(withUnits ? "%.3f km/h" : "%.3f", speed * 3600 / 1000);
            break;
        }
        case fiGpsDirection: {
            const double direction = ImageDataVariantNumber(value);
            if (!IsDirectionSet(direction))
                return dash;
            // Reference 1 is the unmarked case, and any value other than 1 or 2 gets the question
            // mark. The mark is appended even when units are off.
            const QString reference = FDirectionRef == 1   ? QString()
                                      : FDirectionRef == 2 ? QStringLiteral(" (M)")
                                                           : QStringLiteral(" (?)");
            result = format(withUnits ? "%.2f°" : "%.2f", direction) + reference;
            break;
        }
        case fiAltitude: {
            const double altitude = ImageDataVariantNumber(value);
            if (!IsAltitudeSet(altitude))
                return dash;
            // Altitudes are held in metres and one foot is 0.3048 m, so 100 gives "100.0 m" or
            // "328.1 ft".
            if (imperial)
                result = format(withUnits ? "%.1f ft" : "%.1f", altitude / 0.3048);
            else
                result = format(withUnits ? "%.1f m" : "%.1f", altitude);
            break;
        }
        case fiCoordinates:
        case fiGpsDestCoordinates: {
            // Index 0 is the image's own position, 1 the destination. The numbers come from the
            // record's coordinate arrays; the variant fetched above only decides whether there is
            // anything to show.
            const int point = fieldId == fiCoordinates ? 0 : 1;
            if (!HasCoordinates(point))
                return dash;
            const double latitude = FLatitude[size_t(point)];
            const double longitude = FLongitude[size_t(point)];
            QString latitudeText, longitudeText;
            if (formattedCoordinates) {
                const QString language = QString::fromLatin1(coordinateFormat);
                latitudeText = platform::fromAnsi(FormatLatitude(language, coordinateOption != 0, latitude));
                longitudeText = platform::fromAnsi(FormatLongitude(language, coordinateOption != 0, longitude));
            } else {
                latitudeText = format("%.8f", latitude);
                longitudeText = format("%.8f", longitude);
            }
            // Zero or a negative maxLength means no limit.
            if (maxLength <= 0) {
                result = latitudeText + QStringLiteral("; ") + longitudeText;
            } else if (formattedCoordinates) {
                // The 8 reserves room for "...;" and "...", seven characters, plus one spare. With
                // maxLength 40, n is 16 and the result has at most 16 + 4 + 16 + 3 = 39
                // characters. Below 8, n would be negative or zero, hence the clamp; the dots
                // alone then remain.
                const int n = (maxLength - 8) / 2;
                const QString latitudePart = latitudeText.left(std::max(n, 0));
                // A part already ending in a full stop gets two dots instead of three, so that
                // four never stand in a row.
                result = latitudePart + (latitudePart.endsWith(u'.') ? QStringLiteral("..;") : QStringLiteral("...;"))
                         + longitudeText.left(std::max(n, 0));
                result += result.endsWith(u'.') ? QStringLiteral("..") : QStringLiteral("...");
            } else {
                // The 2 is the "; " between the halves: maxLength 20 gives 9 + 2 + 9 characters.
                // Digits are cut off, not rounded.
                const int n = std::max((maxLength - 2) / 2, 0);
                result = latitudeText.left(n) + QStringLiteral("; ") + longitudeText.left(n);
            }
            break;
        }
        default:
            result = text;
            break;
        }
        break;
    }
    return result.isEmpty() ? dash : result;
}

// ---------------------------------------------------------------------------
// IPTC code pages and save targets

void TimageData::SetIptcCodePage(int codePage)
{
    std::lock_guard guard(FLock);
    if (codePage == FIptcCodePage)
        return;
    // The new page must be in place before decoding, because ConvertIptcString reads it from the
    // field.
    FIptcCodePage = codePage;
    DecodeStoredTexts();
}

int TimageData::GetIptcCodePage() const
{
    std::lock_guard guard(FLock);
    return FIptcCodePage;
}

// The record's UTF-8 flag takes precedence over the code page, so changing the page does not alter
// the texts of such a record. DecodeStoredTexts calls this with FLock already held, so the lock
// must stay recursive.
QString TimageData::ConvertIptcString(const QByteArray &raw) const
{
    std::lock_guard guard(FLock);
    // Asked once and kept, so that the enter and leave entries stay paired.
    const bool logging = LogWanted(lcDataFunc);
    if (logging)
        LogEnter(lcDataFunc, platform::DelphiFormat(QStringLiteral("TImageData.Refresh.ConvertIptcString(%s)"), {raw}));
    const QString result = FIptcIsUtf8 ? QString::fromUtf8(raw) : platform::decodeCodePage(raw, FIptcCodePage);
    if (logging) {
        LogWriteLine(lcDataFunc, platform::DelphiFormat(QStringLiteral("%s (%s)"), {result, WideCharCodesText(result)}));
        LogLeave(lcDataFunc, QStringLiteral("TImageData.Refresh.ConvertIptcString"));
    }
    return result;
}

// Rebuilds the decoded texts from the stored raw bytes instead of converting the previous texts,
// so switching between code pages loses nothing.
void TimageData::DecodeStoredTexts()
{
    std::lock_guard guard(FLock);
    // Most of the texts are not there: an empty one decodes and adjusts to
    // an empty one, which the log alone would show.
    const bool logging = LogWanted(lcDataFunc);
    for (const TStoredTextSlot &slot : StoredTextSlots) {
        const QByteArray stored = RawTextUnlocked(slot.FieldId, slot.Source);
        if (stored.isEmpty() && !logging) {
            // The empty text is still handed on, so a skipped slot ends up the same as one that
            // went through the full decoding.
            AddItemValue(slot.FieldId, slot.Source, QString());
            continue;
        }
        QString text = ConvertIptcString(stored);
        // Only slots marked as normalised are adjusted; the others keep the text exactly as
        // decoded.
        if (slot.Normalised)
            text = AdjustString(slot.FieldId, text);
        AddItemValue(slot.FieldId, slot.Source, text);
    }
}

// Shows how the IPTC fields would read under another code page by really switching the record to
// it for the length of the call.
QString TimageData::GetIptcPreview(int trialCodePage)
{
    std::lock_guard guard(FLock);
    const int ownCodePage = FIptcCodePage;
    // The destructor puts back the page and the texts on every way out, exceptions included. It is
    // declared after the lock guard and so runs before the unlock: other threads that take FLock
    // never see the trial page.
    struct TRestore {
        TimageData &Record;
        int CodePage;
        ~TRestore()
        {
            Record.FIptcCodePage = CodePage;
            Record.DecodeStoredTexts();
        }
    } restore{*this, ownCodePage};
    FIptcCodePage = trialCodePage;
    DecodeStoredTexts();
    QStringList texts;
    for (int id = 0; id <= ImageDataFieldLast; ++id) {
        if (!IsFieldInSource(id, srcIptc))
            continue;
        // No units, formatting or length limit. A changed text field is encoded and decoded with
        // the trial page too, unless IPTC is to be written as UTF-8.
        const QString text = ItemTextUnlocked(id, srcIptc, false, false, 0, false, QByteArray(), 0);
        if (!text.isEmpty() && text != QStringLiteral("-"))
            texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

// Derives the write flags from the option bits and from what the image already has. The flags are
// not recomputed when FIptcIsUtf8, FHasXmp, FHasSidecar or FHasIptc change, so those must be known
// before the call.
void TimageData::SetSaveOptions(uint16_t options)
{
    std::lock_guard guard(FLock);
    const auto on = [options](int option) { return (options & (1u << option)) != 0; };
    FSaveOptions = options;
    // A record already in UTF-8 stays so whatever the options say; otherwise bit 4 asks for UTF-8
    // and bit 5 overrules it.
    FWriteIptcUtf8 = FIptcIsUtf8 || (on(4) && !on(5));
    // With options 0, XMP and IPTC are written, and a sidecar only if one exists. With 1, the
    // sidecar and EXIF alone are written. With 3, XMP and IPTC join them where the image already
    // has them. With 8, embedded XMP is written only if present.
    FWriteXmp = (on(0) && on(1) && FHasXmp) || (!on(0) && (!on(3) || FHasXmp));
    FWriteSidecar = on(0) || FHasSidecar;
    FWriteIptc = !on(0) || (on(1) && FHasIptc);
    FWriteExif = true;
}

uint16_t TimageData::GetSaveOptions() const
{
    std::lock_guard guard(FLock);
    return FSaveOptions;
}

bool TimageData::WritesIptcUtf8() const
{
    std::lock_guard guard(FLock);
    return FWriteIptcUtf8;
}

bool TimageData::WritesXmp() const
{
    std::lock_guard guard(FLock);
    return FWriteXmp;
}

bool TimageData::WritesSidecar() const
{
    std::lock_guard guard(FLock);
    return FWriteSidecar;
}

bool TimageData::WritesIptc() const
{
    std::lock_guard guard(FLock);
    return FWriteIptc;
}

bool TimageData::WritesExif() const
{
    std::lock_guard guard(FLock);
    return FWriteExif;
}

// Tests the decoded text of each stored source, not the current value, and stops at the first that
// the record's code page cannot hold.
bool TimageData::HasStoredTextsOutsideCodePage() const
{
    std::lock_guard guard(FLock);
    for (const TStoredTextSlot &slot : StoredTextSlots) {
        const QString text = ImageDataVariantText(Item(slot.FieldId).GetSourceValue(slot.Source));
        if (!IsCodePageSafe(text, FIptcCodePage))
            return true;
    }
    return false;
}

// Empties the stored source texts while keeping each field's current value. DecodeStoredTexts
// fills the sources again from the raw bytes, so it undoes this.
void TimageData::ClearStoredTexts()
{
    std::lock_guard guard(FLock);
    // Taking the source away would merge the field anew and, where no other
    // source holds the text, empty it: the save would then erase the text
    // instead of writing it again. The current values stay as they were.
    for (const TStoredTextSlot &slot : StoredTextSlots) {
        TImageDataItem *item = FindItem(slot.FieldId);
        if (!item)
            continue; // holds no text to take away
        // Has to be read before AddValue, which may replace it through the merge.
        const TVariant current = item->GetStoredValue();
        item->AddValue(slot.Source, QString());
        item->SetValue(current);
    }
}
