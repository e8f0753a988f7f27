// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataGpsData.h"

#include "platform/Rounding.h"

#include <cmath>
#include <optional>

namespace {

constexpr int GpsIndex(int tag)
{
    // Shifts a GPS tag number to the number the list uses for it, so tag 29 is looked up as 288.
    return 259 + tag;
}

// The list's item of a GPS tag; one it does not hold is looked at as the
// empty item it would make for it, which it is not given.
struct TGpsItem {
    // Must stay declared before Item: members are initialised in this order, and Item's
    // initialiser hands Made to ItemByTag, which may fill it.
    std::optional<TVuskImageDataItem> Made;
    const TVuskImageDataItem &Item;

    TGpsItem(const TVuskImageDataList &list, int tag) : Item(list.ItemByTag(GpsIndex(tag), Made)) {}
    // A copy's Item could still refer to the Made of the object it was copied from.
    TGpsItem(const TGpsItem &) = delete;
    TGpsItem &operator=(const TGpsItem &) = delete;
};

char firstByte(const TVuskImageDataList &list, int tag)
{
    const TGpsItem item(list, tag);
    const QByteArray &raw = item.Item.GetRawData();
    return raw.isEmpty() ? 0 : raw[0];
}

// Gives 0 for a letter outside the set. The match is case-sensitive, and a c of 0 (an empty item)
// never matches, as the loop stops at the terminator.
char allowedLetter(char c, const char *allowed)
{
    for (; *allowed; ++allowed) {
        if (c == *allowed)
            return c;
    }
    return 0;
}

// The only value of an item, or Null when it does not hold exactly one.
TVariant singleValue(const TVuskImageDataItem &item)
{
    return item.GetValueCount() == 1 ? item.GetArrayValue(0) : TVariant();
}

// Only a ref equal to negative gives a minus sign; a missing or refused letter, passed as 0,
// counts as positive.
void loadAngle(const TVuskImageDataList &list, int tag, char negative, char ref, TDmsGeoCoordinate &angle)
{
    const TGpsItem angleItem(list, tag);
    const TVuskImageDataItem *item = &angleItem.Item;
    if (item->GetValueCount() == 3) {
        const TVariant d = item->GetArrayValue(0), m = item->GetArrayValue(1), s = item->GetArrayValue(2);
        // One missing part clears the whole angle, so a half-read position is never kept.
        if (!d.IsNull() && !m.IsNull() && !s.IsNull()) {
            angle.SetValues(ref == negative ? -1 : 1, d.AsDouble(), m.AsDouble(), s.AsDouble());
            return;
        }
    }
    angle.Clear();
}

} // namespace

void TDmsGeoCoordinate::SetValues(int sign, double degrees, double minutes, double seconds)
{
    FSign = sign;
    FDegrees = degrees;
    FMinutes = minutes;
    FSeconds = seconds;
}

void TDmsGeoCoordinate::Clear()
{
    // 1000 is no possible degree value and marks the angle as absent. FSign is left as it was.
    FDegrees = 1000;
    FMinutes = 0;
    FSeconds = 0;
}

double TDmsGeoCoordinate::GetDecimal() const
{
    // For example 52, 30 and 36 give 52 + 0.5 + 0.01 = 52.51, or -52.51 when FSign is -1.
    const double value = FDegrees + FMinutes / 60 + FSeconds / 3600;
    return FSign > 0 ? value : -value;
}

void TVuskImageDataGpsData::Clear()
{
    FLatitude.FDegrees = 1000;
    FLongitude.FDegrees = 1000;
    FAltitudeRef = -1;
    FAltitude = 0;
    // Zero is a real altitude, so absence needs its own flag, where speed can use -1 and direction
    // 1000.
    FAltitudeSet = false;
    FSpeed = -1;
    FImageDirection = 1000;
    FImageDirectionRef = 0;
}

void TVuskImageDataGpsData::LoadFromList(const TVuskImageDataList &list)
{
    Clear();
    FVersion = TGpsItem(list, 0).Item.GetRawData();

    // The letters are read before the angles, because loadAngle takes its sign from them.
    FLatitudeRef = allowedLetter(firstByte(list, 1), "NS");
    FLongitudeRef = allowedLetter(firstByte(list, 3), "EW");
    FDestLatitudeRef = allowedLetter(firstByte(list, 19), "NS");
    FDestLongitudeRef = allowedLetter(firstByte(list, 21), "EW");
    loadAngle(list, 2, 'S', FLatitudeRef, FLatitude);
    loadAngle(list, 4, 'W', FLongitudeRef, FLongitude);
    loadAngle(list, 20, 'S', FDestLatitudeRef, FDestLatitude);
    loadAngle(list, 22, 'W', FDestLongitudeRef, FDestLongitude);

    const TGpsItem altitudeRefItem(list, 5);
    const QByteArray &altitudeRef = altitudeRefItem.Item.GetRawData();
    // The reference is a byte of value 0 or 1, not the digit '0' or '1'; anything else becomes -1.
    FAltitudeRef = !altitudeRef.isEmpty() && (altitudeRef[0] == 0 || altitudeRef[0] == 1) ? altitudeRef[0] : -1;
    // The temporary item lives to the end of the statement, so singleValue can still read from it.
    const TVariant altitude = singleValue(TGpsItem(list, 6).Item);
    FAltitudeSet = !altitude.IsNull();
    // Altitude and speed keep every digit they were written with: a save
    // copies them into XMP, where a rounded value would stand beside the
    // exact one.
    FAltitude = FAltitudeSet ? altitude.AsDouble() : 0;

    FTimeStamp = 0;
    const TGpsItem timeItem(list, 7);
    const TVuskImageDataItem *time = &timeItem.Item;
    if (time->GetValueCount() == 3) {
        const TVariant h = time->GetArrayValue(0), m = time->GetArrayValue(1), s = time->GetArrayValue(2);
        // Values far outside a day fail before the cast to int could overflow.
        auto fits = [](const TVariant &v) { return !v.IsNull() && std::abs(v.AsDouble()) < 1e6; };
        TDateTime t = 0;
        // The checks run before the casts through short-circuiting; a NaN fails too, since its
        // comparison is false.
        if (fits(h) && fits(m) && fits(s)
            && platform::TryEncodeTime(int(platform::delphiRound(h.AsDouble())),
                                       int(platform::delphiRound(m.AsDouble())),
                                       int(platform::delphiRound(s.AsDouble())), 0, t))
            FTimeStamp = t;
    }

    FDateStamp = 0;
    const TGpsItem dateItem(list, 29);
    const QByteArray &date = dateItem.Item.GetRawData();
    // Fixed positions are read and the separators at 4 and 7 are not checked: "2024:05:17" gives
    // 2024, 5 and 17. Bytes after the tenth are ignored, and a part that is no number becomes 0.
    if (date.size() >= 10) {
        const int y = date.mid(0, 4).toInt(), mo = date.mid(5, 2).toInt(), d = date.mid(8, 2).toInt();
        TDateTime dt = 0;
        if (platform::TryEncodeDate(y, mo, d, dt))
            FDateStamp = dt;
    }

    FSpeedUnit = allowedLetter(firstByte(list, 12), "KMN");
    const TVariant speed = singleValue(TGpsItem(list, 13).Item);
    FSpeed = speed.IsNull() ? -1 : speed.AsDouble();

    FSatellites = TGpsItem(list, 8).Item.GetDisplayText().AsText().trimmed();
    FMapDatum = TGpsItem(list, 18).Item.GetDisplayText().AsText().trimmed();
    FStatus = firstByte(list, 9);
    FMeasureMode = allowedLetter(firstByte(list, 10), "23");

    const TGpsItem directionItem(list, 17);
    const TVuskImageDataItem *direction = &directionItem.Item;
    // An empty item is not asked for its value; the null variant used instead leads to 1000 below.
    const TVariant dir = direction->IsEmpty() ? TVariant() : direction->GetValue();
    FImageDirection = dir.IsNumeric() ? dir.AsDouble() : 1000;
    FImageDirectionRef = firstByte(list, 16);
}

double TVuskImageDataGpsData::GetAltitude() const
{
    // Only a reference of 1 negates: 12.5 becomes -12.5, while 0 and the unknown -1 leave it as
    // stored.
    return FAltitudeRef == 1 ? -FAltitude : FAltitude;
}

double TVuskImageDataGpsData::GetSpeedKmh() const
{
    if (FSpeed < 0)
        return -1;
    switch (FSpeedUnit) {
    case 'K':
        return FSpeed;
    case 'M':
        // Metres per mile over 1000, so 60 gives 96.56064; the next case does the same with the
        // nautical mile, where 10 gives 18.52.
        return FSpeed / 1000 * 1609.344;
    case 'N':
        return FSpeed / 1000 * 1852;
    default:
        // A speed without a known unit can't be converted and is reported like a missing one.
        return -1;
    }
}
