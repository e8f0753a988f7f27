// SPDX-License-Identifier: GPL-3.0-or-later
// The record's position, direction and GPS values, and its dates with their
// time zones.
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
// Position and GPS

double TimageData::CurrentDirection() const { return ImageDataVariantNumber(Item(fiGpsDirection).GetValue()); }

// Index 0 of the coordinate arrays is the camera, index 1 the point it looks at. The steps depend
// on their order: old values are compared and measured first, then replaced, then direction and
// destination are brought into line with each other, and the handler is told last.
void TimageData::SetPosition(bool deriveGpsDate, uint8_t directionRef, double latitude, double longitude,
                             double direction, double destLatitude, double destLongitude,
                             bool keepDestinationOnDirection)
{
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    // Taken before the new direction is stored, as the comparisons below need the old one.
    const double oldDirection = CurrentDirection();
    const bool samePosition = IsSamePosition(latitude, FLatitude[0], longitude, FLongitude[0]);
    // An unchanged place skips the stores and the handler, but the decision about FDeriveGpsDate
    // at the end is still made.
    const bool unchanged = samePosition && IsSamePosition(destLatitude, FLatitude[1], destLongitude, FLongitude[1])
                           && std::abs(direction - oldDirection) <= 0.001 && directionRef == FDirectionRef;
    if (!unchanged) {
        // A direction the caller really changed wins over the bearing to the destination. Going
        // from 90 to 120 keeps 120; passing 90 again lets the bearing be calculated below.
        const bool newDirection = std::abs(direction - oldDirection) > 0.001 && IsDirectionSet(direction);
        // A look-at point keeps its distance when the camera moves.
        if (!samePosition && IsDirectionSet(direction) && IsPositionSet(FLatitude[0], FLongitude[0])
            && IsPositionSet(destLatitude, destLongitude) && IsPositionSet(FLatitude[1], FLongitude[1])
            && IsPositionSet(latitude, longitude)) {
            // Measured between the old camera and the old destination, so it must come before the
            // arrays are overwritten.
            const double distance = GetDistanceInMeters(true, FLatitude[0], FLongitude[0], FLatitude[1], FLongitude[1]);
            // Replaces the destination passed in by the point at the old distance from the new
            // camera position, along the given direction.
            CalcDestinationPoint(destLatitude, destLongitude, latitude, longitude, distance, direction);
        }
        // Remembered because the next two lines overwrite the old position, while the altitude
        // further down is dropped only if there was one.
        const bool hadPosition = IsPositionSet(FLatitude[0], FLongitude[0]);
        FLatitude = {latitude, destLatitude};
        FLongitude = {longitude, destLongitude};
        SetStoredValue(fiGpsDirection, direction);
        FDirectionRef = directionRef;

        const bool positionSet = IsPositionSet(latitude, longitude);
        if (positionSet) {
            SetStoredValue(fiCoordinates, CoordinatePairText(latitude, longitude));
            // The GPS date is UTC. A taken date without a zone gives none:
            // the zone comes later (the save asks for it), and with it the
            // GPS date (SetTakenDateOffset, or the derivation at save time).
            if (ImageDataVariantNumber(Item(fiGpsDate).GetValue()) == 0) {
                // A date of 0 means there is none; the present UTC time is used then. Otherwise
                // the offset, in days, is subtracted: taken at 12:00 with an offset of 2 hours
                // (2/24) gives 10:00 UTC.
                const double taken = ImageDataVariantNumber(Item(fiTakenDate).GetValue());
                if (taken == 0)
                    SetStoredValue(fiGpsDate,
                                   TVariant::FromDateTime(platform::FromQDateTime(QDateTime::currentDateTimeUtc())));
                else if (IsTimeZoneOffsetSet(FTakenOffset))
                    SetStoredValue(fiGpsDate, TVariant::FromDateTime(taken - FTakenOffset));
            }
        } else {
            // An altitude without a position is nothing a file should keep.
            if (hadPosition)
                SetStoredValue(fiAltitude, NoAltitude);
            // The caller may pass a pair with just one half set. Clearing both keeps the arrays in
            // step with the text stored for no position.
            ClearCoordinate(FLatitude[0]);
            ClearCoordinate(FLongitude[0]);
            SetStoredValue(fiCoordinates, NotSetPositionText);
            SetStoredValue(fiGpsDate, TVariant());
        }

        if (IsPositionSet(destLatitude, destLongitude)) {
            SetStoredValue(fiGpsDestCoordinates, CoordinatePairText(destLatitude, destLongitude));
            // With a camera position and no new direction, the direction follows from the two
            // points, and the reference becomes 1 whatever the caller passed.
            if (!newDirection && positionSet) {
                SetStoredValue(fiGpsDirection, CalcBearing(latitude, longitude, destLatitude, destLongitude));
                FDirectionRef = 1;
            }
        } else {
            ClearCoordinate(FLatitude[1]);
            ClearCoordinate(FLongitude[1]);
            SetStoredValue(fiGpsDestCoordinates, NotSetPositionText);
        }

        // Read again, since the bearing may have replaced the direction stored above.
        const double currentDirection = CurrentDirection();
        if (keepDestinationOnDirection && IsDirectionSet(currentDirection) && positionSet
            && IsPositionSet(FLatitude[1], FLongitude[1])) {
            // Turns the destination around the camera onto the direction, at its present distance.
            // If the direction changed from 90 to 120 with a destination to the east, that point
            // moves to bearing 120, equally far away.
            const double distance = GetDistanceInMeters(true, FLatitude[0], FLongitude[0], FLatitude[1], FLongitude[1]);
            CalcDestinationPoint(FLatitude[1], FLongitude[1], FLatitude[0], FLongitude[0], distance, currentDirection);
            SetStoredValue(fiGpsDestCoordinates, CoordinatePairText(FLatitude[1], FLongitude[1]));
        }

        if (FOnPositionChanged) {
            // The copy keeps the callable alive should the handler replace FOnPositionChanged
            // while it runs. FLock is still held during the call.
            const TEvent handler = FOnPositionChanged;
            handler(FListItem);
        }
    }
    // Without a position no GPS date is derived at save time.
    if (!IsPositionSet(FLatitude[0], FLongitude[0]))
        FDeriveGpsDate = false;
    else if (ImageDataVariantNumber(Item(fiGpsDate).GetOriginalValue()) == 0)
        FDeriveGpsDate = deriveGpsDate;
}

void TimageData::ClearPosition()
{
    // SetPosition locks FLock again on the same thread, so the mutex has to be a recursive one.
    // Many methods here call each other under the lock in this way.
    std::lock_guard guard(FLock);
    SetPosition(false, 0, 1000, 1000, 1000, 1000, 1000, true);
    // SetPosition drops the altitude just when there was a position before; this line also covers
    // a record that had an altitude alone.
    SetStoredValue(fiAltitude, NoAltitude);
    FDeriveGpsDate = false;
}

bool TimageData::HasCoordinates(int point)
{
    std::lock_guard guard(FLock);
    // False while the values are not available yet, so a caller can't tell that from a record
    // without a position.
    if (!EnsureRead(TDemand::Queue))
        return false;
    // Point is 0 for the camera or 1 for the destination; at() throws for an index outside the
    // array.
    return IsPositionSet(FLatitude.at(size_t(point)), FLongitude.at(size_t(point)));
}

double TimageData::GetLatitude(int point)
{
    std::lock_guard guard(FLock);
    // 1000 is the value for "not set" and also answers for a record whose values are not available
    // yet.
    return EnsureRead(TDemand::Queue) ? FLatitude.at(size_t(point)) : 1000;
}

double TimageData::GetLongitude(int point)
{
    std::lock_guard guard(FLock);
    return EnsureRead(TDemand::Queue) ? FLongitude.at(size_t(point)) : 1000;
}

bool TimageData::HasAltitude()
{
    std::lock_guard guard(FLock);
    return EnsureRead(TDemand::Queue) && IsAltitudeSet(ImageDataVariantNumber(Item(fiAltitude).GetValue()));
}

bool TimageData::HasSpeed()
{
    std::lock_guard guard(FLock);
    return EnsureRead(TDemand::Queue) && IsSpeedSet(ImageDataVariantNumber(Item(fiSpeed).GetValue()));
}

bool TimageData::HasDirection()
{
    std::lock_guard guard(FLock);
    return EnsureRead(TDemand::Queue) && IsDirectionSet(CurrentDirection());
}

double TimageData::GetDirection()
{
    std::lock_guard guard(FLock);
    // As with the coordinates, 1000 stands for no direction and for values not available yet.
    return EnsureRead(TDemand::Queue) ? CurrentDirection() : 1000;
}

uint8_t TimageData::GetDirectionRef() const
{
    std::lock_guard guard(FLock);
    return FDirectionRef;
}

double TimageData::GetOriginalLatitude(int point) const
{
    std::lock_guard guard(FLock);
    // The at() call below is there for its range check alone: the [p] accesses after it have none.
    const size_t p = size_t(point);
    (void)FLatitude.at(p);
    // Sidecar XMP goes before embedded XMP, and EXIF comes last, returned even if it is not set.
    // IPTC is not asked for a position.
    for (int source : {srcSidecarXmp, srcXmp}) {
        if (IsCoordinateSet(SourcePlace(source).Latitude[p]))
            return SourcePlace(source).Latitude[p];
    }
    return SourcePlace(srcExif).Latitude[p];
}

double TimageData::GetOriginalLongitude(int point) const
{
    std::lock_guard guard(FLock);
    // The longitude of the source whose latitude is taken.
    const size_t p = size_t(point);
    (void)FLatitude.at(p);
    // Testing the longitude instead could join halves of two positions. If the sidecar has a
    // latitude, both halves come from the sidecar, whatever the embedded XMP holds.
    for (int source : {srcSidecarXmp, srcXmp}) {
        if (IsCoordinateSet(SourcePlace(source).Latitude[p]))
            return SourcePlace(source).Longitude[p];
    }
    return SourcePlace(srcExif).Longitude[p];
}

uint8_t TimageData::GetOriginalDirectionRef() const
{
    std::lock_guard guard(FLock);
    // 0 means the source gives no reference. Unlike the position, this also asks IPTC; if EXIF has
    // none either, the result is 0.
    for (int source : {srcSidecarXmp, srcXmp, srcIptc}) {
        if (SourcePlace(source).DirectionRef != 0)
            return SourcePlace(source).DirectionRef;
    }
    return SourcePlace(srcExif).DirectionRef;
}

// Sets the working position, direction reference and offsets back to what the sources hold,
// discarding edits of them. The items must be filled before this, because the created offset
// depends on the created date as read.
void TimageData::InitGpsAndDateValues()
{
    std::lock_guard guard(FLock);
    for (int point = 0; point < 2; ++point) {
        FLatitude[size_t(point)] = GetOriginalLatitude(point);
        FLongitude[size_t(point)] = GetOriginalLongitude(point);
    }
    FDirectionRef = GetOriginalDirectionRef();
    FTakenOffset = GetOriginalTakenDateOffset();
    FCreatedOffset = GetOriginalCreatedDateOffset();
    FReleaseOffset = GetOriginalReleaseDateOffset();
}

void TimageData::ClearGpsDataWithoutPosition()
{
    std::lock_guard guard(FLock);
    if (IsPositionSet(FLatitude[0], FLongitude[0]))
        return;
    // Also drops the direction and the destination, which have no meaning without the camera's
    // place.
    ClearPosition();
    // ClearPosition leaves the speed alone, so it is reset separately.
    SetStoredValue(fiSpeed, -1.0);
}

bool TimageData::IsDirectionAdded()
{
    std::lock_guard guard(FLock);
    // Compares with the value as read: a direction changed from 90 to 120 is not an added one, a
    // first direction of 120 is.
    return IsDirectionSet(CurrentDirection())
           && !IsDirectionSet(ImageDataVariantNumber(Item(fiGpsDirection).GetOriginalValue()));
}

bool TimageData::GetDeriveGpsDate() const
{
    std::lock_guard guard(FLock);
    return FDeriveGpsDate;
}

// ---------------------------------------------------------------------------
// Dates

bool TimageData::HasTakenDate()
{
    std::lock_guard guard(FLock);
    // A missing date gives the number 0, so 0 counts as no date throughout these methods.
    return EnsureRead(TDemand::Queue) && ImageDataVariantNumber(Item(fiTakenDate).GetValue()) != 0;
}

double TimageData::GetTakenDateOffset() const
{
    std::lock_guard guard(FLock);
    return FTakenOffset;
}

double TimageData::GetCreatedDateOffset() const
{
    std::lock_guard guard(FLock);
    return FCreatedOffset;
}

double TimageData::GetReleaseDateOffset() const
{
    std::lock_guard guard(FLock);
    return FReleaseOffset;
}

double TimageData::GetTakenDateShift() const
{
    std::lock_guard guard(FLock);
    return FTakenShift;
}

double TimageData::GetOriginalTakenDateOffset() const
{
    std::lock_guard guard(FLock);
    // The member pointer picks which offset is collected from every source; the list then sets the
    // order in which they are asked. The result is 1000 when no source has one.
    return FirstSetOffset(SourceOffsets(&TSourcePlace::TakenOffset), {srcSidecarXmp, srcXmp, srcIptc, srcExif});
}

double TimageData::GetOriginalCreatedDateOffset() const
{
    std::lock_guard guard(FLock);
    // EXIF is left out of this list because its offset counts just under the condition below, when
    // a created date was read.
    const double offset = FirstSetOffset(SourceOffsets(&TSourcePlace::CreatedOffset), {srcSidecarXmp, srcXmp, srcIptc});
    // The zone the camera gave its own CreateDate stands in for a created
    // date that came without one.
    if (!IsTimeZoneOffsetSet(offset) && ImageDataVariantNumber(Item(fiCreatedDate).GetOriginalValue()) != 0)
        return SourcePlace(srcExif).CreatedOffset;
    return offset;
}

double TimageData::GetOriginalReleaseDateOffset() const
{
    std::lock_guard guard(FLock);
    // EXIF is not asked, and there is no fallback as for the created date: without an offset in
    // these three sources the result is 1000.
    return FirstSetOffset(SourceOffsets(&TSourcePlace::ReleaseOffset), {srcSidecarXmp, srcXmp, srcIptc});
}

double TimageData::GetSourceTakenDateOffset(int source) const
{
    std::lock_guard guard(FLock);
    return SourcePlace(source).TakenOffset;
}

void TimageData::SetTakenDateOffset(double offset)
{
    std::lock_guard guard(FLock);
    // Stored even when not set, so this setter can take the zone away again. The created offset
    // and the GPS date then stay as they are.
    FTakenOffset = offset;
    if (!IsTimeZoneOffsetSet(offset))
        return;
    // While the created date follows the taken date, it has to share its zone as well.
    if (FCreatedFollowsTaken)
        FCreatedOffset = offset;
    // A GPS date read from the file is kept. Otherwise it is derived again from the local time:
    // taken at 15:00 with an offset of 3 hours (0.125) gives 12:00 UTC.
    if (ImageDataVariantNumber(Item(fiGpsDate).GetOriginalValue()) == 0 && IsPositionSet(FLatitude[0], FLongitude[0]))
        SetStoredValue(fiGpsDate, TVariant::FromDateTime(ImageDataVariantNumber(Item(fiTakenDate).GetValue()) - offset));
}

void TimageData::SetCreatedDateOffset(double offset)
{
    std::lock_guard guard(FLock);
    // A not-set offset is ignored, so unlike the taken date's zone this one can't be removed here.
    if (IsTimeZoneOffsetSet(offset))
        FCreatedOffset = offset;
}

void TimageData::SetReleaseDateOffset(double offset)
{
    std::lock_guard guard(FLock);
    // Ignores a not-set offset in the same way; the present zone stays.
    if (IsTimeZoneOffsetSet(offset))
        FReleaseOffset = offset;
}

void TimageData::SetTakenDateShift(double difference)
{
    std::lock_guard guard(FLock);
    // The taken date itself is not changed here, just the shift recorded. The difference is in
    // days: with 1.5 and a taken date of 1 May 12:00, a linked created date becomes 3 May 0:00.
    FTakenShift = difference;
    if (FCreatedFollowsTaken)
        SetStoredValue(fiCreatedDate, 
            TVariant::FromDateTime(ImageDataVariantNumber(Item(fiTakenDate).GetValue()) + difference));
}

void TimageData::SetCreatedDateFromTakenDate(bool on)
{
    std::lock_guard guard(FLock);
    FCreatedFollowsTaken = on;
    if (on) {
        // Date and offset are saved before the link overwrites both. Turning the link off changes
        // neither of them here.
        FCreatedBeforeLink = ImageDataVariantNumber(Item(fiCreatedDate).GetValue());
        FCreatedOffsetBeforeLink = FCreatedOffset;
        SetItemValue(fiCreatedDate, Item(fiTakenDate).GetValue());
        // Without a zone for the taken date, the created date keeps the one it had.
        if (IsTimeZoneOffsetSet(FTakenOffset))
            FCreatedOffset = FTakenOffset;
    }
    // Set for both on and off, so it tells that the link was switched at some time, not that it is
    // active.
    FCreatedLinkUsed = true;
}

bool TimageData::IsCreatedDateFollowingTakenDate() const
{
    std::lock_guard guard(FLock);
    return FCreatedFollowsTaken;
}

bool TimageData::HasTakenDateTimeZone()
{
    std::lock_guard guard(FLock);
    // No date needs no zone, so false means one thing: a date is there and its zone is missing.
    return ImageDataVariantNumber(Item(fiTakenDate).GetValue()) == 0 || IsTimeZoneOffsetSet(FTakenOffset);
}

bool TimageData::HasCreatedDateTimeZone()
{
    std::lock_guard guard(FLock);
    return ImageDataVariantNumber(Item(fiCreatedDate).GetValue()) == 0 || IsTimeZoneOffsetSet(FCreatedOffset);
}

bool TimageData::HasReleaseDateTimeZone()
{
    std::lock_guard guard(FLock);
    return ImageDataVariantNumber(Item(fiReleaseDate).GetValue()) == 0 || IsTimeZoneOffsetSet(FReleaseOffset);
}

void TimageData::SetTimeZonesFromGpsDate()
{
    std::lock_guard guard(FLock);
    const double gpsDate = ImageDataVariantNumber(Item(fiGpsDate).GetValue());
    // Without a GPS date there is no UTC time to compare the local dates with.
    if (gpsDate == 0)
        return;
    // Pairs each date field with the address of its offset member, so the loop writes straight
    // into the record.
    const std::pair<int, double *> dates[] = {
        {fiTakenDate, &FTakenOffset}, {fiCreatedDate, &FCreatedOffset}, {fiReleaseDate, &FReleaseOffset}};
    for (const auto &[fieldId, offset] : dates) {
        const double date = ImageDataVariantNumber(Item(fieldId).GetValue());
        // Fills gaps only: a zone that is already set stays, and a missing date gets none.
        if (date != 0 && !IsTimeZoneOffsetSet(*offset))
            *offset = CalcTimeZoneOffset(1800, gpsDate, date);
    }
}

void TimageData::SetGpsDateFromTakenDate()
{
    std::lock_guard guard(FLock);
    // The stored value is taken without the kind's default, so a missing date can be recognised as
    // Null. The reference holds until the taken date's item changes, and the store below goes to
    // another field.
    const TVariant &taken = Item(fiTakenDate).GetStoredValue();
    // Without a time zone the UTC time of the taken date is unknown: a
    // not-set offset (1000 days) must not be subtracted.
    if (IsNullVariant(taken) || !IsTimeZoneOffsetSet(FTakenOffset))
        return;
    // Replaces a GPS date read from the file too and asks for no position, unlike
    // SetTakenDateOffset.
    SetStoredValue(fiGpsDate, TVariant::FromDateTime(ImageDataVariantNumber(taken) - FTakenOffset));
}

void TimageData::SetFileDateFromTakenDate()
{
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    const double taken = ImageDataVariantNumber(Item(fiTakenDate).GetValue());
    if (taken == 0)
        return;
    const QString fileName = GetFileName();
    TDateTime written = 0;
    // Our own change of the file is no change behind the record's back.
    const bool asRead = IsFileAsRead();
    // Whether the file is as read had to be asked before this call, since the new time makes it
    // differ from what the record remembers.
    const bool set = SetFileModifiedTime(fileName, taken);
    // If the file had already been changed elsewhere, it is not taken as read, or that change
    // would go unnoticed.
    if (set && asRead)
        TakeFileAsRead();
    // The time is read back from the file because a file system may store it more coarsely than it
    // was given.
    if (!set || !GetFileModifiedTime(fileName, written))
        return;
    TImageDataItem &fileDate = WritableItem(fiFileDate);
    fileDate.AddValue(srcExif, TVariant::FromDateTime(written));
    // AddValue merges again just for an unedited item; this makes the written time current for an
    // edited one as well.
    fileDate.UpdateValue();
}

QByteArray TimageData::GetDateTimeZoneText(int fieldId) const
{
    std::lock_guard guard(FLock);
    double offset = 1000;
    switch (fieldId) {
    case fiTakenDate:
        offset = FTakenOffset;
        break;
    case fiCreatedDate:
        offset = FCreatedOffset;
        break;
    case fiReleaseDate:
        offset = FReleaseOffset;
        break;
    // Fields without a zone of their own give an empty text.
    default:
        return {};
    }
    // A not-set offset gives an empty text too; formatted, the 1000 would look like a real zone.
    return IsTimeZoneOffsetSet(offset) ? FormatUtcOffset(true, offset) : QByteArray();
}
