// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageData.h"
#include "imagedata/FileNameParts.h"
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
#include <cstring>
#include <stdexcept>

// Keeps one image's metadata: a read function fills in values, positions and offsets per source,
// and the methods then show, edit, compare, merge and copy them. Present fields sit packed in
// FItems, with FItemMask telling which; a field without an entry stands for a shared cleared item.
// Current values are held against the original ones to tell what was edited. Methods that hold
// FLock call others that take it again, so the mutex has to be a recursive one. An edit needs the
// record read first, because a read clears the values before it fills them.
std::atomic<int> GDefaultIptcCodePage{0};

using namespace imagedataparts;

namespace {

// Guards GReadFunction. The version is raised under it as well, so a thread that copies the
// function and its version while holding the lock gets a pair that belongs together.
std::mutex GReadFunctionLock;
TImageDataReadFunction GReadFunction;
// Counts the read functions installed. Each thread keeps a copy of the one
// it used last and takes the lock only when another was installed: the
// workers refresh records side by side, and the lock passed from core to core
// for every record. The count and the serial number (which the UI thread
// counts up as it lists a folder) each have a cache line of their own.
alignas(64) std::atomic<uint64_t> GReadFunctionVersion{1};
// Starts at 1, so 0 is not handed out as a record's serial number.
alignas(64) std::atomic<uint64_t> GNextSerialNumber{1};



// Texts that differ only in case rank as equal, so a sort by this has to be stable to give them a
// settled order.
bool CaseInsensitiveLess(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

// Offsets compare as times of day: the not-set value 1000 equals 0.
bool SameOffsetAsTimeOfDay(double a, double b)
{
    // Only the fractions are compared: 1000 has none and so matches 0, while 1000 and 1/24 differ
    // by about 0.042 and count as different. The millisecond of tolerance takes up rounding.
    return std::abs(platform::delphiFrac(a) - platform::delphiFrac(b)) < platform::OneMillisecond;
}



} // namespace

// Installs the function for later reads. A read under way goes on with the copy that Refresh made
// for it.
void SetImageDataReadFunction(TImageDataReadFunction read)
{
    std::lock_guard guard(GReadFunctionLock);
    GReadFunction = std::move(read);
    // Raised once the function is in place and still under the lock: a thread that sees the new
    // number waits for the lock and then copies the new function.
    GReadFunctionVersion.fetch_add(1);
}

// ---------------------------------------------------------------------------
// Construction and reading

TimageData::TimageData(TImageDataListItem *listItem, TImageDataRefreshQueue *refreshThread)
    : FSerialNumber(GNextSerialNumber.fetch_add(1)), FListItem(listItem), FRefreshThread(refreshThread)
{
    // Done before the record is queued, so that a thread taking it from the queue does not have
    // its values cleared from under it.
    Clear();
    if (FRefreshThread)
        FRefreshThread->Enqueue(this, false);
}

// Waits for FLock first, so a read of this record on another thread ends before the record leaves
// its queue and its members go.
TimageData::~TimageData()
{
    std::lock_guard guard(FLock);
    if (FRefreshThread)
        FRefreshThread->Dequeue(this);
    // Gets the list item, not the record, and runs with FLock held: the handler must not wait for
    // a thread that needs this record.
    if (FOnDestroying)
        FOnDestroying(FListItem);
    FDestroying = true;
}

namespace {

// Every field's item as a cleared record holds it: nothing, but for the
// position and the destination, which hold the text of a position that is
// not set, from EXIF and from XMP.
const TImageDataItem &ClearedItem(int fieldId)
{
    // Built at the first call, while other threads that arrive wait for it. From then on the items
    // are only read, so they need no lock.
    static const std::vector<TImageDataItem> items = [] {
        std::vector<TImageDataItem> cleared;
        // Counts from 0, not from ImageDataFieldFirst, so that a field's id is its index in the
        // vector.
        for (int id = 0; id <= ImageDataFieldLast; ++id)
            cleared.emplace_back(id);
        for (int id : {fiCoordinates, fiGpsDestCoordinates}) {
            cleared[size_t(id)].AddValue(srcExif, NotSetPositionText);
            cleared[size_t(id)].AddValue(srcXmp, NotSetPositionText);
        }
        return cleared;
    }();
    // The index is not tested here; Item and FindItem assert with IsField before an id reaches
    // this line.
    return items[size_t(fieldId)];
}

// The id is the bit's number, so field ids have to stay below 64; a wider shift would be
// undefined.
uint64_t FieldBit(int fieldId) { return uint64_t(1) << fieldId; }

// The fields to whose cleared item an empty value (no value, or an empty
// text) adds nothing: every text and date field but the coordinates, whose
// cleared items hold "not set". Most of the fields a read asks for are
// missing from most files.
uint64_t EmptyValueAddsNothingFields()
{
    // Worked out from the cleared items themselves, so the mask follows when their contents
    // change.
    static const uint64_t fields = [] {
        uint64_t mask = 0;
        for (int id = 0; id <= ImageDataFieldLast; ++id) {
            const TImageDataItem &cleared = ClearedItem(id);
            bool nothing = true;
            // Both forms of an empty value are tried for source numbers 0 to 7; a single one that
            // would add something keeps the field out of the mask.
            for (int source = 0; source < 8 && nothing; ++source)
                nothing = cleared.AddsNothing(source, TVariant()) && cleared.AddsNothing(source, QString());
            if (nothing)
                mask |= FieldBit(id);
        }
        return mask;
    }();
    return fields;
}

} // namespace

// Looks a field up without making an item for it. The reference may point into FItems, which moves
// its items when one is inserted, so it must not be kept across a write to the record.
const TImageDataItem &TimageData::Item(int fieldId) const
{
    IMAGEDATA_ASSERT(IsField(fieldId), "Field doesn't exist");
    if (!(FItemMask & FieldBit(fieldId)))
        return ClearedItem(fieldId);
    // The place is the number of present fields with a lower id. With fields 2, 5 and 9 present,
    // the bits below 5 hold only field 2, so the count is 1 and FItems[1] is field 5.
    return FItems[size_t(std::popcount(FItemMask & (FieldBit(fieldId) - 1)))];
}

// Null means that the field still stands at its cleared item, which lets callers avoid making one.
// The pointer holds only until FItems next changes its size.
TImageDataItem *TimageData::FindItem(int fieldId)
{
    IMAGEDATA_ASSERT(IsField(fieldId), "Field doesn't exist");
    if (!(FItemMask & FieldBit(fieldId)))
        return nullptr;
    return &FItems[size_t(std::popcount(FItemMask & (FieldBit(fieldId) - 1)))];
}

// Gives the field's item for writing and makes it if need be as a copy of the cleared one, so a
// new coordinates item starts with its "not set" texts.
TImageDataItem &TimageData::WritableItem(int fieldId)
{
    if (TImageDataItem *item = FindItem(fieldId))
        return *item;
    // Inserting by rank keeps FItems in the order of the ids, on which the look-up by bit count
    // rests. With fields 2 and 9 present, field 5 goes to index 1 and field 9 moves on to index 2.
    const auto at = FItems.begin() + std::popcount(FItemMask & (FieldBit(fieldId) - 1));
    FItemMask |= FieldBit(fieldId);
    return *FItems.insert(at, ClearedItem(fieldId));
}

namespace {

// The texts that the files of a folder share (the camera's make and model,
// its lens and software, the photographer, places, keywords) are kept once:
// each thread that reads records hands out one copy of every short text it
// has seen. Past a bound it starts afresh (the texts in use stay with their
// records), so it follows the folders read and holds little. The 8-bit
// texts kept for decoding are shared alike.
template <typename TText>
TText Shared(const TText &text)
{
    constexpr qsizetype LongestShared = 64;
    constexpr qsizetype MostShared = 1024;
    // An empty text has nothing to share, and a text longer than 64 characters or bytes is passed
    // through, so the set cannot hold on to large ones.
    if (text.isEmpty() || text.size() > LongestShared)
        return text;
    // One set for each thread and text type, so no lock is needed. Handing out a copy only raises
    // Qt's atomic reference count, so records of different threads may hold the same text.
    thread_local QSet<TText> shared;
    if (const auto found = shared.constFind(text); found != shared.constEnd())
        return *found;
    // Tested before the insertion, so the set holds at most 1024 texts.
    if (shared.size() >= MostShared)
        shared.clear();
    shared.insert(text);
    return text;
}

// Only texts are looked up; a value of another kind passes through as it is.
TVariant SharedText(const TVariant &value)
{
    return value.GetKind() == TVariant::Kind::Text ? TVariant(Shared(value.AsText())) : value;
}

} // namespace

// Adds what one source holds for a field, and makes an item only when that changes something
// against the cleared one. The caller holds FLock.
void TimageData::AddItemValue(int fieldId, int source, const TVariant &shareable)
{
    // With an item present the short cuts below do not apply: they tell only what a value adds to
    // a cleared item.
    if (TImageDataItem *item = FindItem(fieldId)) {
        item->AddValue(source, SharedText(shareable));
        return;
    }
    // Most fields of a read are missing from most sources: whether a value
    // adds anything to a cleared item does not depend on which copy of its
    // text it is, so only a value that is kept is shared.
    if ((EmptyValueAddsNothingFields() & FieldBit(fieldId)) && ImageDataVariantTextIsEmpty(shareable))
        return;
    // Settles what the mask cannot: values that are not empty, and empty ones for a field outside
    // the mask.
    if (ClearedItem(fieldId).AddsNothing(source, shareable))
        return;
    // Taken before the item is made: the value may be another item's, which
    // making this one moves.
    const TVariant value = SharedText(shareable);
    WritableItem(fieldId).AddValue(source, value);
}

// Stores the value as given, without AdjustString and without carrying the taken date over to the
// created date; SetItemValueUnlocked adds both. A field without an item gets one only if the value
// differs from the cleared one.
void TimageData::SetStoredValue(int fieldId, const TVariant &value)
{
    if (TImageDataItem *item = FindItem(fieldId))
        item->SetValue(value);
    else if (!(ClearedItem(fieldId).GetStoredValue() == value)) {
        // The value may be another item's, which the new item moves.
        const TVariant kept = value;
        WritableItem(fieldId).SetValue(kept);
    }
}

// Matches the source exactly, while SetRawText files every source but EXIF under srcIptc, so
// callers have to ask for srcExif or srcIptc. An empty result means that no text was kept. The
// caller holds FLock.
QByteArray TimageData::RawTextUnlocked(int fieldId, int source) const
{
    for (const TRawText &raw : FRawTexts)
        if (raw.FieldId == fieldId && raw.Source == source)
            return raw.Bytes;
    return {};
}

// A field without an entry and one whose keyword was emptied both give an empty text.
QString TimageData::LocationKeywordUnlocked(int fieldId) const
{
    for (const auto &[id, keyword] : FLocationKeywords)
        if (id == fieldId)
            return keyword;
    return {};
}

void TimageData::SetLocationKeywordUnlocked(int fieldId, const QString &keyword)
{
    // The id is cut to uint8_t below, so one out of range would be filed under a wrong number (-1
    // as 255).
    if (fieldId < 0 || fieldId > ImageDataFieldLast)
        return;
    const auto it = std::find_if(FLocationKeywords.begin(), FLocationKeywords.end(),
                                 [fieldId](const auto &entry) { return entry.first == fieldId; });
    // An entry that is there takes an empty keyword too, which is how it is cleared; a new entry
    // is made only for a keyword with text.
    if (it != FLocationKeywords.end())
        it->second = keyword;
    else if (!keyword.isEmpty())
        FLocationKeywords.emplace_back(uint8_t(fieldId), keyword);
}

// Reads the record with the installed function, using this thread's own copy of it, so that the
// lock is taken only after another function was installed.
bool TimageData::Refresh(bool notify)
{
    // Version starts at 0 and the global count at 1, so a thread's first call always fetches the
    // function.
    thread_local struct {
        uint64_t Version = 0;
        TImageDataReadFunction Read;
    } used;
    if (used.Version != GReadFunctionVersion.load()) {
        std::lock_guard readGuard(GReadFunctionLock);
        used.Read = GReadFunction;
        // Loaded again under the lock: the count may have risen since the test, and the number
        // kept must be that of the function just copied.
        used.Version = GReadFunctionVersion.load();
    }
    // A copy: a read that installs another function must not end this one.
    const TImageDataReadFunction read = used.Read;
    return RefreshWith(read, notify);
}

// Replaces the record's contents by a fresh read; edits are lost unless the caller took them
// aside, as ReadAgainKeepingEdits does. FLock is held throughout, so a thread that waits for it
// sees the finished read and not half of one. Without a read function the record ends up cleared
// and the result is true.
bool TimageData::RefreshWith(const TImageDataReadFunction &read, bool notify)
{
    bool ok = true;
    {
        std::lock_guard guard(FLock);
        if (FDestroying)
            return false;
        Clear();
        // A read makes one item at a time: room for all fields of most files
        // at once, then no more than the read has made.
        FItems.reserve(32);
        if (read)
            ok = read(*this);
        FItems.shrink_to_fit();
        FRawTexts.shrink_to_fit();
        // Set even if the read function returned false: otherwise EnsureRead would try a file that
        // cannot be read again at every question.
        FIsRead = true;
        // DoPendingDataRead compares this count with FDataReadDelivered to find out whether a
        // read's event is still due.
        FReadSerial.fetch_add(1);
    }
    // Outside the scope above, so the handler does not run under the lock taken there; a caller
    // that holds FLock itself still holds it. Without notify the event stays due for
    // DoPendingDataRead.
    if (notify)
        DoDataRead();
    return ok;
}

// Copies the handler under the lock and calls the copy after it, so a handler may replace itself
// or be replaced meanwhile.
void TimageData::DoDataRead()
{
    TDataReadEvent handler;
    {
        std::lock_guard guard(FLock);
        handler = FOnDataRead;
        // Noted even when no handler is set. The read is not lost by that, since SetOnDataRead
        // calls a handler at once if the record has been read.
        FDataReadDelivered = FReadSerial.load();
    }
    if (handler)
        handler(this);
}

// Delivers the event of reads made without notify, once for however many there were. If two such
// reads took FReadSerial from 4 to 6, one event goes out and 6 is noted; a second call then does
// nothing.
void TimageData::DoPendingDataRead()
{
    {
        std::lock_guard guard(FLock);
        if (FDataReadDelivered == FReadSerial.load())
            return;
    }
    DoDataRead();
}

// Sees to it that the record is read. TDemand::Queue hands the read to the queue and returns
// false, so the caller sees cleared values for now; TDemand::Read, or a record without a queue,
// reads on the calling thread, which may take as long as the file does.
bool TimageData::EnsureRead(TDemand demand)
{
    if (FIsRead)
        return true;
    if (demand == TDemand::Queue && FRefreshThread) {
        FRefreshThread->Enqueue(this, true);
        return false;
    }
    Refresh(true);
    // Not simply true: RefreshWith leaves without reading when the record is being destroyed.
    return FIsRead;
}

bool TimageData::IsRead() const
{
    return FIsRead;
}

// Puts the values back to those of a record not yet read. The file name and the event handlers
// stay, since the same record is read again afterwards.
void TimageData::Clear()
{
    std::lock_guard guard(FLock);
    FDeriveGpsDate = false;
    FTakenMilliseconds = 0;
    FTakenShift = 0;
    ClearTimeZoneOffset(FTakenOffset);
    ClearTimeZoneOffset(FCreatedOffset);
    ClearTimeZoneOffset(FReleaseOffset);
    FExposureSeconds = 0;
    FHasXmp = FHasSidecar = FHasIptc = false;
    FXmpUnreadable = FSidecarUnreadable = FReadFailed = false;
    // A read rebuilds the persons and hierarchical keywords; without this a
    // second read would append them again.
    FRare.reset();
    FImageWidth = FImageHeight = 0;
    FDirectionRef = 0;
    FAssumedFocalLength = 0;
    FCropFactor = 0;
    FPortrait = false;
    // 1000 is no possible latitude or longitude and so marks a position that is not set. Index 0
    // is the image's own position, index 1 its destination.
    FLatitude = {1000, 1000};
    FLongitude = {1000, 1000};
    FSourcePlaces.clear();
    // Every field back to its cleared item.
    FItems.clear();
    // Goes together with emptying FItems: a bit left set would send the look-up to an item that is
    // gone.
    FItemMask = 0;
    FRawTexts.clear();
    TimeZoneId.clear();
    // Taken anew at each clearing, so a changed default reaches a record with its next read.
    FIptcCodePage = GDefaultIptcCodePage.load();
    SetSaveOptions(0);
}

// Takes over another record's values and counts as read from then on. The items come first, then
// the position is set on top of them, and last what setting it may have altered is put right.
void TimageData::Assign(const TimageData &other, bool keepDestinationOnDirection)
{
    // Without this, clearing FSourcePlaces below would empty the very list that is to be copied.
    if (&other == this)
        return;
    // Takes both locks together, so two threads that assign the same two records in opposite
    // directions do not block each other for good.
    std::scoped_lock guard(FLock, other.FLock);
    // GetFileName falls back on the list item's path, so this record gets a name of its own even
    // where the other one relied on its list item.
    FFileName = other.GetFileName();
    FIsRead = true;
    {
        // The sources' positions and offsets are the other's; their
        // direction references stay this record's.
        std::array<uint8_t, ImageDataSourceCount> directionRefs{};
        // Set aside before the list is cleared, as this record's direction references have to
        // outlive it.
        for (const TSourcePlace &place : FSourcePlaces)
            directionRefs[place.Source] = place.DirectionRef;
        FSourcePlaces.clear();
        for (int source = 0; source < ImageDataSourceCount; ++source) {
            TSourcePlace place;
            const auto it = std::find_if(other.FSourcePlaces.begin(), other.FSourcePlaces.end(),
                                         [source](const TSourcePlace &entry) { return entry.Source == source; });
            if (it != other.FSourcePlaces.end())
                place = *it;
            place.Source = uint8_t(source);
            place.DirectionRef = directionRefs[size_t(source)];
            // Only a source with something to keep gets an entry. If this record has a reference
            // for source 2 and the other has no place for it, source 2 keeps that reference beside
            // default offsets and positions.
            if (it != other.FSourcePlaces.end() || place.DirectionRef != 0)
                FSourcePlaces.push_back(place);
        }
    }
    // FItems and FItemMask belong together: the mask alone tells which field each item stands for.
    FItems = other.FItems;
    FItemMask = other.FItemMask;
    FRawTexts = other.FRawTexts;
    // Taking the other's values over is no edit of the position: the GPS date
    // stays the other's instead of one derived from the taken date now.
    const TVariant gpsDate = other.Item(fiGpsDate).GetStoredValue();
    SetPosition(false, other.FDirectionRef, other.FLatitude[0], other.FLongitude[0], other.CurrentDirection(),
                other.FLatitude[1], other.FLongitude[1], keepDestinationOnDirection);
    SetStoredValue(fiGpsDate, gpsDate);
    FTakenOffset = other.FTakenOffset;
    TimeZoneId = other.TimeZoneId;
    FTakenShift = other.FTakenShift;
    FExposureSeconds = other.FExposureSeconds;
    FCreatedOffset = other.FCreatedOffset;
    FReleaseOffset = other.FReleaseOffset;
    FHasXmp = other.FHasXmp;
    FHasSidecar = other.FHasSidecar;
    FXmpUnreadable = other.FXmpUnreadable;
    FSidecarUnreadable = other.FSidecarUnreadable;
    FReadFailed = other.FReadFailed;
    FHasIptc = other.FHasIptc;
    FCreatedFollowsTaken = other.FCreatedFollowsTaken;
    FDeriveGpsDate = other.FDeriveGpsDate;
    // A copy of the parts, not a shared pointer to them, so later changes to one record's persons
    // do not reach the other.
    FRare = other.FRare ? std::make_unique<TRareParts>(*other.FRare) : nullptr;
    FImageWidth = other.FImageWidth;
    FImageHeight = other.FImageHeight;
    FDirectionRef = other.FDirectionRef;
    FAssumedFocalLength = other.FAssumedFocalLength;
    FCropFactor = other.FCropFactor;
    FIptcCodePage = other.FIptcCodePage;
    SetSaveOptions(other.FSaveOptions);
    // The keys taken over become the original as well, so a change test starts from them.
    if (TImageDataItem *foreignKeys = FindItem(fiForeignKeys))
        foreignKeys->SetOriginalValue(foreignKeys->GetStoredValue());
}

// A handler set on a record that was already read is called at once and so does not miss that
// read; an empty handler only unhooks the old one.
void TimageData::SetOnDataRead(TDataReadEvent handler)
{
    bool callNow = false;
    {
        std::lock_guard guard(FLock);
        FOnDataRead = std::move(handler);
        callNow = FIsRead && FOnDataRead;
        // A read handed to the UI thread before the handler came is had now.
        if (callNow)
            FDataReadDelivered = FReadSerial.load();
    }
    if (callNow)
        DoDataRead();
}

void TimageData::SetOnPositionChanged(TEvent handler)
{
    std::lock_guard guard(FLock);
    FOnPositionChanged = std::move(handler);
}

void TimageData::SetOnDestroying(TEvent handler)
{
    std::lock_guard guard(FLock);
    FOnDestroying = std::move(handler);
}

// ---------------------------------------------------------------------------
// Read side

void TimageData::AddSourceValue(int fieldId, int source, const TVariant &value)
{
    std::lock_guard guard(FLock);
    AddItemValue(fieldId, source, value);
}

// Keeps a source's undecoded bytes next to the decoded value.
void TimageData::SetRawText(int fieldId, int source, const QByteArray &raw)
{
    std::lock_guard guard(FLock);
    IMAGEDATA_ASSERT(IsField(fieldId), "Field doesn't exist");
    // Only EXIF keeps a text of its own; every other source stands for IPTC.
    const uint8_t kept = uint8_t(source == srcExif ? srcExif : srcIptc);
    auto it = std::find_if(FRawTexts.begin(), FRawTexts.end(), [fieldId, kept](const TRawText &entry) {
        return entry.FieldId == fieldId && entry.Source == kept;
    });
    // An empty text makes no entry but overwrites one that is there, so RawTextUnlocked gives an
    // empty text in both cases.
    if (it == FRawTexts.end()) {
        if (raw.isEmpty())
            return;
        it = FRawTexts.insert(FRawTexts.end(), {uint8_t(fieldId), kept, QByteArray()});
    }
    it->Bytes = Shared(raw);
}

void TimageData::SetSourcePosition(int source, int point, double latitude, double longitude)
{
    std::lock_guard guard(FLock);
    SetSourcePositionUnlocked(source, point, latitude, longitude);
}

void TimageData::SetSourceDirectionRef(int source, uint8_t reference)
{
    std::lock_guard guard(FLock);
    SetSourcePart(source, &TSourcePlace::DirectionRef, reference);
}

// Each offset is compared by itself, so offsets that equal the defaults make no entry for the
// source.
void TimageData::SetSourceOffsets(int source, double taken, double created, double released)
{
    std::lock_guard guard(FLock);
    SetSourcePart(source, &TSourcePlace::TakenOffset, taken);
    SetSourcePart(source, &TSourcePlace::CreatedOffset, created);
    SetSourcePart(source, &TSourcePlace::ReleaseOffset, released);
}

// Gives a source's place without making one: a source without an entry gets the shared default. A
// number out of range throws, which IsChangedFromSource turns into "changed".
const TimageData::TSourcePlace &TimageData::SourcePlace(int source) const
{
    if (source < 0 || source >= ImageDataSourceCount)
        throw std::out_of_range("no such source");
    for (const TSourcePlace &place : FSourcePlaces)
        if (place.Source == source)
            return place;
    static const TSourcePlace none;
    return none;
}

// The counterpart for writing, which makes the missing entry. The reference holds only until
// another entry is added, as that may move the list.
TimageData::TSourcePlace &TimageData::WritableSourcePlace(int source)
{
    if (source < 0 || source >= ImageDataSourceCount)
        throw std::out_of_range("no such source");
    for (TSourcePlace &place : FSourcePlaces)
        if (place.Source == source)
            return place;
    TSourcePlace &place = FSourcePlaces.emplace_back();
    place.Source = uint8_t(source);
    return place;
}

// Writes one member of a source's place, and makes an entry only if the value differs from the
// present or default one; sources that have nothing to say take no room.
template <typename T> void TimageData::SetSourcePart(int source, T TSourcePlace::*member, T value)
{
    const TSourcePlace &current = SourcePlace(source);
    // Bitwise, so that a NaN read is kept as it came.
    if (std::memcmp(&(current.*member), &value, sizeof(T)) != 0)
        WritableSourcePlace(source).*member = value;
}

// The template's body is in this source file only, so the two types in use are instantiated here
// for callers elsewhere to link to.
template void TimageData::SetSourcePart(int, double TSourcePlace::*, double);
template void TimageData::SetSourcePart(int, uint8_t TSourcePlace::*, uint8_t);

// Does what SetSourcePart does, for a pair of array elements, which a pointer to member cannot
// name. The caller holds FLock.
void TimageData::SetSourcePositionUnlocked(int source, int point, double latitude, double longitude)
{
    if (point < 0 || point >= 2)
        throw std::out_of_range("no such point");
    const TSourcePlace &current = SourcePlace(source);
    if (std::memcmp(&current.Latitude[size_t(point)], &latitude, sizeof(double)) != 0 ||
        std::memcmp(&current.Longitude[size_t(point)], &longitude, sizeof(double)) != 0) {
        TSourcePlace &place = WritableSourcePlace(source);
        place.Latitude[size_t(point)] = latitude;
        place.Longitude[size_t(point)] = longitude;
    }
}

std::array<double, ImageDataSourceCount> TimageData::SourceOffsets(double TSourcePlace::*member) const
{
    std::array<double, ImageDataSourceCount> offsets;
    // Sources without an entry get the member's default, the same as SourcePlace would give for
    // them.
    offsets.fill(TSourcePlace().*member);
    for (const TSourcePlace &place : FSourcePlaces)
        offsets[place.Source] = place.*member;
    return offsets;
}

// Makes the parts at the first write. Readers test FRare for null instead, so asking a record for
// persons allocates nothing. The reference ends with the next Clear.
TimageData::TRareParts &TimageData::Rare()
{
    if (!FRare)
        FRare = std::make_unique<TRareParts>();
    return *FRare;
}

// Reads nothing. A name set here goes before the list item's path in GetFileName, and an empty one
// brings that path back.
void TimageData::SetFileName(const QString &fileName)
{
    std::lock_guard guard(FLock);
    FFileName = fileName;
}

void TimageData::SetFileFlags(bool hasXmp, bool hasSidecar, bool hasIptc, bool iptcIsUtf8)
{
    std::lock_guard guard(FLock);
    FHasXmp = hasXmp;
    FHasSidecar = hasSidecar;
    FHasIptc = hasIptc;
    FIptcIsUtf8 = iptcIsUtf8;
}

void TimageData::SetXmpUnreadable(bool embedded, bool sidecar)
{
    std::lock_guard guard(FLock);
    FXmpUnreadable = embedded;
    FSidecarUnreadable = sidecar;
}

bool TimageData::IsXmpUnreadable() const
{
    std::lock_guard guard(FLock);
    return FXmpUnreadable;
}

bool TimageData::IsSidecarUnreadable() const
{
    std::lock_guard guard(FLock);
    return FSidecarUnreadable;
}

void TimageData::SetReadFailed(bool failed)
{
    std::lock_guard guard(FLock);
    FReadFailed = failed;
}

bool TimageData::IsReadFailed() const
{
    std::lock_guard guard(FLock);
    return FReadFailed;
}

void TimageData::SetReadFileStamp(const TFileStamp &stamp)
{
    std::lock_guard guard(FLock);
    FReadStamp = stamp;
}

TFileStamp TimageData::GetReadFileStamp() const
{
    std::lock_guard guard(FLock);
    return FReadStamp;
}

// Looks at the file on disk at each call. A record without a stamp gives false, and so does a file
// that cannot be looked at now, since an unknown stamp does not equal a known one.
bool TimageData::IsFileAsRead() const
{
    std::lock_guard guard(FLock);
    return FReadStamp.IsKnown() && TFileStamp::OfFile(GetFileName()) == FReadStamp;
}

// Declares the file as it is now to be the one this record reflects. Call it only when the two
// agree: a change made before the call no longer shows in IsFileAsRead.
void TimageData::TakeFileAsRead()
{
    std::lock_guard guard(FLock);
    FReadStamp = TFileStamp::OfFile(GetFileName());
}

// The edits made since a read, held apart from the record so that they can be put on a new read.
// ReadAgainKeepingEdits collects them with TakeEditsUnlocked, applies them with PutEditsUnlocked
// and has HoldsEditsUnlocked check the outcome.
struct TimageData::TEdits {
    std::bitset<64> Changed; // by field id
    std::vector<std::pair<int, TVariant>> Values; // of the changed fields but the position's
    // Set when the coordinates, the destination or the direction changed. SetPosition writes the
    // three together, so one flag stands for them.
    bool PositionChanged = false;
    std::array<double, 2> Latitude{}, Longitude{};
    double Direction = 0;
    uint8_t DirectionRef = 0;
    bool DeriveGpsDate = false;
    bool CreatedFollowsTaken = false;
    // The offsets that an edit gave, nothing for those as read.
    std::optional<double> TakenOffset, CreatedOffset, ReleaseOffset;
    double TakenShift = 0;
    int32_t IptcCodePage = 0;
    uint16_t SaveOptions = 0;
};

namespace {

// These fields travel as the numbers in TEdits and go back through SetPosition, not as item values
// through SetItemValue, which rejects the coordinates.
bool IsPositionField(int fieldId)
{
    return fieldId == fiCoordinates || fieldId == fiGpsDestCoordinates || fieldId == fiGpsDirection;
}

} // namespace

// Has to run before the record is read again, because the edits are found by comparing with the
// originals of the present read. The caller holds FLock.
void TimageData::TakeEditsUnlocked(TEdits &edits) const
{
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        // Offsets, the shift and the direction reference count here as well, so a date is listed
        // even if only its offset was edited.
        if (!IsChangedUnlocked(id))
            continue;
        edits.Changed.set(size_t(id));
        if (IsPositionField(id))
            edits.PositionChanged = true;
        else
            edits.Values.emplace_back(id, Item(id).GetValue());
    }
    edits.Latitude = FLatitude;
    edits.Longitude = FLongitude;
    edits.Direction = CurrentDirection();
    edits.DirectionRef = FDirectionRef;
    edits.DeriveGpsDate = FDeriveGpsDate;
    edits.CreatedFollowsTaken = FCreatedFollowsTaken;
    // Compared as times of day: an offset that is not set (1000) beside an original of 0 is no
    // edit, while 1/24 beside 0 is one and is kept.
    if (!SameOffsetAsTimeOfDay(FTakenOffset, GetOriginalTakenDateOffset()))
        edits.TakenOffset = FTakenOffset;
    if (!SameOffsetAsTimeOfDay(FCreatedOffset, GetOriginalCreatedDateOffset()))
        edits.CreatedOffset = FCreatedOffset;
    if (!SameOffsetAsTimeOfDay(FReleaseOffset, GetOriginalReleaseDateOffset()))
        edits.ReleaseOffset = FReleaseOffset;
    edits.TakenShift = FTakenShift;
    edits.IptcCodePage = FIptcCodePage;
    edits.SaveOptions = FSaveOptions;
}

// In the order undo puts a state back: the position first (set after the
// fields it would replace a direction by the bearing to the destination),
// then the fields, then the dates as they were, not through their setters.
void TimageData::PutEditsUnlocked(const TEdits &edits)
{
    FIptcCodePage = edits.IptcCodePage;
    SetSaveOptions(edits.SaveOptions);
    // In place before the values go in, because SetItemValueUnlocked consults it when the taken
    // date is set.
    FCreatedFollowsTaken = edits.CreatedFollowsTaken;
    if (edits.PositionChanged)
        SetPosition(edits.DeriveGpsDate, edits.DirectionRef, edits.Latitude[0], edits.Longitude[0], edits.Direction,
                    edits.Latitude[1], edits.Longitude[1], false);
    for (const auto &[id, value] : edits.Values)
        SetItemValue(id, value);
    // An offset that was not edited stays as the new read gave it.
    if (edits.TakenOffset)
        FTakenOffset = *edits.TakenOffset;
    if (edits.CreatedOffset)
        FCreatedOffset = *edits.CreatedOffset;
    if (edits.ReleaseOffset)
        FReleaseOffset = *edits.ReleaseOffset;
    FTakenShift = edits.TakenShift;
    // Set directly and last, so the flag ends as it was taken, whatever the setters above did to
    // it.
    FDeriveGpsDate = edits.DeriveGpsDate;
}

// Every edit is there as it was made, and no field that was not edited
// became one.
bool TimageData::HoldsEditsUnlocked(const TEdits &edits) const
{
    // Finds side effects: a field that a setter changed along with another shows here as a change
    // nobody made. The reverse is allowed, since an edit that the file meanwhile holds itself is
    // no longer a change; its value is checked below.
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id)
        if (!edits.Changed.test(size_t(id)) && IsChangedUnlocked(id))
            return false;
    for (const auto &[id, value] : edits.Values)
        if (!SameVariantValue(Item(id).GetValue(), value, 0))
            return false;
    // Exact comparison of the numbers will do, since they were copied and not computed; a
    // difference means that SetPosition altered one.
    if (edits.PositionChanged
        && (FLatitude != edits.Latitude || FLongitude != edits.Longitude || FDirectionRef != edits.DirectionRef
            || CurrentDirection() != edits.Direction))
        return false;
    // For an offset without an edit the original of the new read is expected, not that of the
    // earlier one.
    const auto sameOffset = [](double now, const std::optional<double> &edited, double original) {
        return SameOffsetAsTimeOfDay(now, edited ? *edited : original);
    };
    return sameOffset(FTakenOffset, edits.TakenOffset, GetOriginalTakenDateOffset())
           && sameOffset(FCreatedOffset, edits.CreatedOffset, GetOriginalCreatedDateOffset())
           && sameOffset(FReleaseOffset, edits.ReleaseOffset, GetOriginalReleaseDateOffset())
           && FTakenShift == edits.TakenShift && FDeriveGpsDate == edits.DeriveGpsDate;
}

// Reads a file that changed on disk and puts the edits back on top. If the trial fails, this
// record is left untouched, edits included. The result is true only when this record holds the
// edits over the same state of the file that the trial saw. No data-read event is sent here.
bool TimageData::ReadAgainKeepingEdits(const TImageDataReadFunction &read)
{
    std::lock_guard guard(FLock);
    TEdits edits;
    TakeEditsUnlocked(edits);
    // Tried on a record of its own first: this one keeps its edits when they
    // do not fit the file as it is now.
    TimageData trial;
    // Named outright, since the trial is not tied to this record's list item and could not take
    // its path from there.
    trial.SetFileName(GetFileName());
    // Two signs of failure count: the read function's result, and the mark it may have left with
    // SetReadFailed.
    if (!trial.RefreshWith(read, false) || trial.IsReadFailed())
        return false;
    {
        std::lock_guard trialGuard(trial.FLock);
        trial.PutEditsUnlocked(edits);
        if (!trial.HoldsEditsUnlocked(edits))
            return false;
    }
    // The same bytes read again give the same record; should the file have
    // changed once more meanwhile, the save is refused as before.
    const TFileStamp before = FReadStamp;
    RefreshWith(read, false);
    PutEditsUnlocked(edits);
    // Equal stamps show that both reads saw the same state of the file, so what the trial proved
    // holds for this record too.
    if (FReadStamp == trial.GetReadFileStamp() && HoldsEditsUnlocked(edits))
        return true;
    // With the earlier stamp back, IsFileAsRead goes on comparing the file with the read before
    // this one.
    FReadStamp = before;
    return false;
}

// An assumed focal length above 0.1 takes the place of the file's own in FocalLengthOf. The crop
// factor is used by GetFocalLength35mm only when neither the file nor the camera table gives a
// length.
void TimageData::SetCameraData(double cropFactor, double assumedFocalLength, int width, int height, bool portrait)
{
    std::lock_guard guard(FLock);
    FCropFactor = cropFactor;
    FAssumedFocalLength = assumedFocalLength;
    FImageWidth = width;
    FImageHeight = height;
    FPortrait = portrait;
}

void TimageData::AddPerson(const TImageDataPerson &person)
{
    std::lock_guard guard(FLock);
    Rare().Persons.push_back(person);
}

void TimageData::SetTakenMilliseconds(int milliseconds)
{
    std::lock_guard guard(FLock);
    FTakenMilliseconds = milliseconds;
}

void TimageData::SetExposureSeconds(double seconds)
{
    std::lock_guard guard(FLock);
    FExposureSeconds = seconds;
}

int TimageData::GetTakenMilliseconds() const
{
    std::lock_guard guard(FLock);
    return FTakenMilliseconds;
}

double TimageData::GetExposureSeconds() const
{
    std::lock_guard guard(FLock);
    return FExposureSeconds;
}

int TimageData::GetImageWidth() const
{
    std::lock_guard guard(FLock);
    return FImageWidth;
}

int TimageData::GetImageHeight() const
{
    std::lock_guard guard(FLock);
    return FImageHeight;
}

bool TimageData::IsPortrait() const
{
    std::lock_guard guard(FLock);
    return FPortrait;
}

bool TimageData::HasXmp() const
{
    std::lock_guard guard(FLock);
    return FHasXmp;
}

bool TimageData::HasSidecar() const
{
    std::lock_guard guard(FLock);
    return FHasSidecar;
}

bool TimageData::HasIptc() const
{
    std::lock_guard guard(FLock);
    return FHasIptc;
}

bool TimageData::IsIptcUtf8() const
{
    std::lock_guard guard(FLock);
    return FIptcIsUtf8;
}

// Gives a copy, because a reference into FItems could not be relied on once the lock is released.
// Starts no read, unlike GetItemValue.
TImageDataItem TimageData::GetItem(int fieldId) const
{
    std::lock_guard guard(FLock);
    return Item(fieldId);
}

// ---------------------------------------------------------------------------
// Field values

TVariant TimageData::GetItemValue(int fieldId)
{
    std::lock_guard guard(FLock);
    // May do no more than queue the read; the value returned is then the cleared one, and the
    // data-read event tells when the real one is there.
    EnsureRead(TDemand::Queue);
    return Item(fieldId).GetValue();
}

TVariant TimageData::GetItemOriginalValue(int fieldId)
{
    std::lock_guard guard(FLock);
    // Reads on the spot, so that the original value of a record not yet read is not taken for an
    // empty one.
    EnsureRead(TDemand::Read);
    return Item(fieldId).GetOriginalValue();
}

TVariant TimageData::GetItemSourceValue(int fieldId, int source) const
{
    std::lock_guard guard(FLock);
    return Item(fieldId).GetSourceValue(source);
}

void TimageData::SetItemValue(int fieldId, const TVariant &value)
{
    // The position is held as numbers beside the item's text; writing the item alone would leave
    // FLatitude and FLongitude behind, so the coordinates go through SetPosition.
    IMAGEDATA_ASSERT(fieldId != fiCoordinates, "Setting Coordinates by this function isn't allowed");
    IMAGEDATA_ASSERT(fieldId != fiDummy, "Setting Dummy by this function isn't allowed");
    std::lock_guard guard(FLock);
    // The read has to come before the edit, as a later one would clear it again.
    EnsureRead(TDemand::Read);
    SetItemValueUnlocked(fieldId, value);
}

// The common way for edits of single fields. Texts take the form that AdjustString gives them,
// other kinds are stored as they come. The caller holds FLock and has seen to the read.
void TimageData::SetItemValueUnlocked(int fieldId, const TVariant &value)
{
    if (IsTextKind(Item(fieldId).GetKind()))
        SetStoredValue(fieldId, AdjustString(fieldId, ImageDataVariantText(value)));
    else
        SetStoredValue(fieldId, value);
    // Carries over the date only, not its time zone offset.
    if (fieldId == fiTakenDate && FCreatedFollowsTaken)
        SetStoredValue(fiCreatedDate, value);
}

bool TimageData::IsItemEmpty(int fieldId)
{
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Queue);
    return Item(fieldId).IsEmpty();
}

// Brings a text to the form in which its field's kind is stored. The quick returns at the top must
// give what the switch further down would, so a change to one has to be made in the other too.
QString TimageData::AdjustString(int fieldId, const QString &text) const
{
    // Both log lines or none: the indent level stays as it was.
    const bool logging = LogWanted(lcDataFunc);
    // Most texts of a read are missing or one trimmed line, which every kind
    // keeps as it stands (a list makes an empty text of a missing one): no
    // copies are made to find that out.
    if (!logging && text.isEmpty())
        return GetFieldValueKind(fieldId) == TImageDataValueKind::LineList ? QStringLiteral("") : text;
    if (!logging && text.front().unicode() > ' ' && text.back().unicode() > ' '
        && std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'\n' || c == u'\r'; }))
        return text;
    // A list's lines in order, as the files of a folder mostly hold them,
    // sort to themselves: parted by LF, trimmed at the ends.
    if (!logging && GetFieldValueKind(fieldId) == TImageDataValueKind::LineList) {
        qsizetype begin = 0, end = text.size();
        while (begin < end && text[begin].unicode() <= ' ')
            ++begin;
        while (end > begin && text[end - 1].unicode() <= ' ')
            --end;
        const QStringView trimmed = QStringView(text).sliced(begin, end - begin);
        if (ImageDataIsSortedList(trimmed, false)) {
            if (!trimmed.contains(u'\r'))
                return trimmed.size() == text.size() ? text : trimmed.toString();
            QString unified = trimmed.toString();
            // Pairs first: were single CRs replaced before them, each CR LF would turn into two
            // line ends and so into an extra empty line.
            unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            unified.replace(u'\r', u'\n');
            return unified;
        }
    }
    if (logging)
        LogEnter(lcDataFunc, platform::DelphiFormat(QStringLiteral("TImageData.AdjustString(%s, %s (%s))"),
                                                    {QString::fromLatin1(GetFieldKey(fieldId)), text,
                                                     WideCharCodesText(text)}));
    QString result = text;
    switch (GetFieldValueKind(fieldId)) {
    case TImageDataValueKind::LineList: {
        // The lines hold no CR or LF once split: joined by LF they are the
        // list's text (empty lines sort to the front and are trimmed away,
        // duplicates stay).
        const QString trimmed = ImageDataTrim(text);
        // Without a CR in the text, LF is the only line end left to split at.
        QStringList lines = trimmed.contains(u'\r') ? ImageDataSplitLines(trimmed) : trimmed.split(u'\n');
        // Stable, so lines that differ only in case, such as "Sea" and "sea", stay in the order
        // they had.
        std::stable_sort(lines.begin(), lines.end(), CaseInsensitiveLess);
        result = ImageDataTrim(lines.join(u'\n'));
        break;
    }
    case TImageDataValueKind::MultiLineText:
        result = ImageDataTrim(text);
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        result = ImageDataTrim(result);
        result.replace(u'\r', u'\n');
        break;
    case TImageDataValueKind::Text:
        result = ImageDataTrim(text);
        // Pairs go before single LFs, so a CR LF becomes one space and not a CR with a space after
        // it.
        result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        result.replace(u'\n', u' ');
        break;
    default:
        break;
    }
    if (logging) {
        LogWriteLine(lcDataFunc, platform::DelphiFormat(QStringLiteral("Result: %s (%s)"),
                                                        {result, WideCharCodesText(result)}));
        LogLeave(lcDataFunc, QStringLiteral("TImageData.AdjustString"));
    }
    return result;
}

// Adds to a field as its kind allows: keywords, supplemental categories and foreign keys are
// merged line by line, a multi-line text gets the value appended with nothing in between, and any
// other field is replaced.
void TimageData::AddToList(int fieldId, const QString &value)
{
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    const TImageDataValueKind kind = GetFieldValueKind(fieldId);
    if (fieldId == fiKeywords || fieldId == fiSuppCategories || fieldId == fiForeignKeys) {
        QStringList lines = ImageDataSplitLines(ImageDataVariantText(Item(fieldId).GetValue()));
        lines.removeAll(QString());
        for (const QString &raw : ImageDataSplitLines(value)) {
            const QString line = ImageDataTrim(raw);
            if (line.isEmpty())
                continue;
            // Ignores case, so adding "Sea" to a list with "sea" leaves one entry, spelt "Sea".
            const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString &present) {
                return present.compare(line, Qt::CaseInsensitive) == 0;
            });
            if (found != lines.end())
                *found = line; // the new spelling wins
            else
                lines.append(line);
        }
        std::stable_sort(lines.begin(), lines.end(), CaseInsensitiveLess);
        SetItemValueUnlocked(fieldId, lines.join(QStringLiteral("\r\n")));
    } else if (kind == TImageDataValueKind::MultiLineText) {
        SetItemValueUnlocked(fieldId, ImageDataVariantText(Item(fieldId).GetValue()) + value);
    } else {
        SetItemValueUnlocked(fieldId, value);
    }
}

// Takes one line out of the keywords or supplemental categories, ignoring case. Another field, or
// a value that is not in the list, leaves the record as it is.
void TimageData::RemoveFromList(int fieldId, const QString &value)
{
    if (fieldId != fiKeywords && fieldId != fiSuppCategories)
        return;
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    QStringList lines = ImageDataSplitLines(ImageDataVariantText(Item(fieldId).GetValue()));
    // Finds the first match only, so a second line with the same text stays.
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString &line) {
        return line.compare(value, Qt::CaseInsensitive) == 0;
    });
    if (found == lines.end())
        return;
    lines.erase(found);
    SetItemValueUnlocked(fieldId, lines.join(QStringLiteral("\r\n")));
}

// Adds the lines that are not there yet. Unlike in AddToList the spelling present wins: merging
// "sea" and "Lake" into "Sea" leaves "Sea" and adds "Lake".
void TimageData::MergeLines(int fieldId, const QString &lines)
{
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    // An empty field takes the lines as they are, repeats among them included.
    if (Item(fieldId).IsEmpty()) {
        SetItemValueUnlocked(fieldId, lines);
        return;
    }
    QStringList present = ImageDataSplitLines(ImageDataVariantText(Item(fieldId).GetValue()));
    bool added = false;
    for (const QString &line : ImageDataSplitLines(lines)) {
        if (ImageDataTrim(line).isEmpty())
            continue;
        const bool known = std::any_of(present.cbegin(), present.cend(), [&](const QString &p) {
            return p.compare(line, Qt::CaseInsensitive) == 0;
        });
        if (!known) {
            // The list searched grows with each line added, so a line that comes twice in the new
            // text goes in once.
            present.append(line);
            added = true;
        }
    }
    // With nothing new the field is not written at all and keeps its text exactly.
    if (added)
        SetItemValueUnlocked(fieldId, present.join(QStringLiteral("\r\n")));
}

// ---------------------------------------------------------------------------
// Change tests

bool TimageData::IsChangedUnlocked(int fieldId) const
{
    // The item knows only its value. Offsets, the shift and the direction reference are kept
    // outside it, so the fields they belong to need the further tests below.
    bool changed = Item(fieldId).IsChanged();
    switch (fieldId) {
    case fiTakenDate:
        // The shift has to exceed 1e-7 to count, so a remainder from rounding does not mark the
        // date as edited.
        changed = changed || !SameOffsetAsTimeOfDay(FTakenOffset, GetOriginalTakenDateOffset())
                  || std::abs(FTakenShift) > 1e-7;
        break;
    case fiCreatedDate:
        changed = changed || !SameOffsetAsTimeOfDay(FCreatedOffset, GetOriginalCreatedDateOffset());
        break;
    case fiReleaseDate:
        changed = changed || !SameOffsetAsTimeOfDay(FReleaseOffset, GetOriginalReleaseDateOffset());
        break;
    case fiGpsDirection:
        changed = changed || FDirectionRef != GetOriginalDirectionRef();
        break;
    default:
        break;
    }
    return changed;
}

// The same test as IsChangedUnlocked, with a log line for a changed field. If the test throws, the
// field counts as changed, so an edit is not passed over in silence.
bool TimageData::GetItemChanged(int fieldId) const
{
    std::lock_guard guard(FLock);
    try {
        const bool changed = IsChangedUnlocked(fieldId);
        // Tested here so that the log text is put together only when there is a logger to take it.
        if (changed && GLogger)
            LogWriteLine(lcDataChgd, platform::DelphiFormat(QStringLiteral("TImageData.GetItemChanged(%s): True (%s)"),
                                                            {GetFieldKey(fieldId), GetFileName()}));
        return changed;
    } catch (const std::exception &e) {
        LogWriteLine(lcDataChgd,
                     platform::DelphiFormat(QStringLiteral("TImageData.GetItemChanged(%s): Exception (%s)"),
                                            {GetFieldKey(fieldId), GetFileName()}),
                     &e);
        return true;
    }
}

// Compares with what one source holds instead of the record's merged original, so a field can be
// unchanged from one source and changed from another. The offsets are compared exactly here: not
// set (1000) and 0 are different, unlike in IsChangedUnlocked.
bool TimageData::IsChangedFromSource(int fieldId, int source) const
{
    std::lock_guard guard(FLock);
    try {
        bool changed = Item(fieldId).IsChangedFromSource(source);
        switch (fieldId) {
        case fiTakenDate:
            changed = changed || GetOriginalTakenDateOffset() != FTakenOffset || std::abs(FTakenShift) > 1e-7;
            break;
        case fiCreatedDate:
            changed = changed || FCreatedOffset != SourcePlace(source).CreatedOffset;
            break;
        case fiReleaseDate:
            changed = changed || FReleaseOffset != SourcePlace(source).ReleaseOffset;
            break;
        case fiGpsDirection:
            changed = changed || SourcePlace(source).DirectionRef != FDirectionRef;
            break;
        default:
            break;
        }
        return changed;
    } catch (const std::exception &) {
        // Reached for instance when SourcePlace throws for a source number out of range.
        return true;
    }
}

bool TimageData::IsChangedFromSourceForWrite(int fieldId, int source, bool check) const
{
    Q_UNUSED(check);
    return IsChangedFromSource(fieldId, source);
}

bool TimageData::IsModified() const
{
    // The list asks this of every record while a folder loads: the lock is
    // taken once, only the fields the record holds an item for are looked
    // at (a field without one holds its cleared value as read), and only a
    // changed field goes the logging way. The dates and the direction change
    // with their offsets and reference as well, item or not.
    static_assert(fiForeignKeys < 64);
    // The bits from ImageDataFieldFirst up to the one below fiForeignKeys, so changed foreign keys
    // alone do not make a record modified. With a first field of 1 and foreign keys at 5 this
    // would be 31 without its lowest bit, binary 11110.
    constexpr uint64_t fields = ((uint64_t(1) << fiForeignKeys) - 1) & ~((uint64_t(1) << ImageDataFieldFirst) - 1);
    constexpr uint64_t changedWithoutItem = (uint64_t(1) << fiTakenDate) | (uint64_t(1) << fiCreatedDate)
                                            | (uint64_t(1) << fiReleaseDate) | (uint64_t(1) << fiGpsDirection);
    std::lock_guard guard(FLock);
    try {
        // Clearing the lowest set bit each time visits just the marked fields in the order of
        // their ids: binary 10100 gives field 2, then field 4, then ends.
        for (uint64_t left = (FItemMask | changedWithoutItem) & fields; left != 0; left &= left - 1) {
            const int id = std::countr_zero(left);
            // The second test, in GetItemChanged, is there for its log line and runs for a changed
            // field only.
            if (IsChangedUnlocked(id))
                return GetItemChanged(id);
        }
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

// Answers without waiting: nothing comes back while another thread holds the record, for instance
// to read its file. IsModified then takes the lock a second time on the same thread.
std::optional<bool> TimageData::TryIsModified() const
{
    const std::unique_lock guard(FLock, std::try_to_lock);
    if (!guard.owns_lock())
        return std::nullopt;
    return IsModified();
}

// Goes through the whole range of fields, where IsModified stops before the foreign keys.
bool TimageData::IsAnyItemChanged() const
{
    std::lock_guard guard(FLock);
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        if (GetItemChanged(id))
            return true;
    }
    return false;
}

// Leaves out the GPS date, the taken date and the foreign keys; the created and release dates
// still count.
bool TimageData::IsAnyItemChangedExceptDates() const
{
    std::lock_guard guard(FLock);
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        if (id == fiGpsDate || id == fiTakenDate || id == fiForeignKeys)
            continue;
        if (GetItemChanged(id))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Other look-ups

QString TimageData::GetFileName() const
{
    std::lock_guard guard(FLock);
    if (!FFileName.isEmpty())
        return FFileName;
    return FListItem ? FListItem->GetPath() : QString();
}

bool TimageData::IsCrw() const
{
    const QString fileName = GetFileName();
    // The suffix is a view into fileName, so the name has to be held in a variable that outlives
    // the comparison.
    return FileNameSuffix(fileName).compare(u"crw", Qt::CaseInsensitive) == 0;
}

bool TimageData::HasThmFile() const
{
    if (!IsCrw())
        return false;
    const QFileInfo file(GetFileName());
    // Only the last suffix is cut off, so "a.b.crw" leads to "a.b.thm".
    const QString base = file.dir().filePath(file.completeBaseName());
    // Both spellings are tried, since a file system that heeds case keeps them as two different
    // names.
    return QFileInfo::exists(base + QStringLiteral(".thm")) || QFileInfo::exists(base + QStringLiteral(".THM"));
}

bool TimageData::HasLocationInfo()
{
    std::lock_guard guard(FLock);
    // So false can also mean "not known yet": the read was only queued.
    if (!EnsureRead(TDemand::Queue))
        return false;
    for (int fieldId : {fiCountry, fiCountryCode, fiState, fiCity, fiSublocation}) {
        if (!Item(fieldId).IsEmpty())
            return true;
    }
    return false;
}

bool TimageData::HasWuroImageIds()
{
    std::lock_guard guard(FLock);
    // EnsureRead has to stand first, because a read drops FRare and builds it anew.
    return EnsureRead(TDemand::Queue) && FRare && !FRare->WuroUsers.isEmpty();
}

bool TimageData::HasMaveloImageIds()
{
    std::lock_guard guard(FLock);
    return EnsureRead(TDemand::Queue) && FRare && !FRare->MaveloUsers.isEmpty();
}

namespace {

// An assumed length goes before the file's own; one of up to 0.1 counts as none. Without either
// the result is 0, which callers take as unknown.
double FocalLengthOf(double assumed, const TVariant &focalLength)
{
    if (std::abs(assumed) > 0.1)
        return assumed;
    return IsNullVariant(focalLength) ? 0 : ImageDataVariantNumber(focalLength);
}

} // namespace

double TimageData::GetFocalLength()
{
    std::lock_guard guard(FLock);
    if (!EnsureRead(TDemand::Queue))
        return 0;
    return FocalLengthOf(FAssumedFocalLength, Item(fiFocalLength).GetValue());
}

int TimageData::GetFocalLength35mm()
{
    std::lock_guard guard(FLock);
    if (!EnsureRead(TDemand::Queue))
        return 0;
    // Three ways are tried in turn: the value stored in the record, the camera table, and the
    // record's crop factor.
    const TVariant stored = Item(fiFocalLength35mm).GetValue();
    if (!IsNullVariant(stored))
        return int(platform::delphiRound(ImageDataVariantNumber(stored)));
    const double focalLength = FocalLengthOf(FAssumedFocalLength, Item(fiFocalLength).GetValue());
    // Without a focal length there is nothing to convert, and without a model no camera to look
    // up.
    if (focalLength <= 0.1 || Item(fiCameraModel).IsEmpty())
        return 0;
    const int fromTable = GCropFactors().GetFocalLength35mm(
        platform::toAnsi(ImageDataVariantText(Item(fiCameraMake).GetValue())),
        platform::toAnsi(ImageDataVariantText(Item(fiCameraModel).GetValue())), focalLength);
    if (fromTable != 0)
        return fromTable;
    // A length of 50 with a crop factor of 1.5 gives 75. With a factor of 0 the result is 0, the
    // same as for an unknown length.
    return int(platform::delphiRound(focalLength * FCropFactor));
}

// Works back from the stored 35 mm length, not from FCropFactor or the table: 75 stored for a
// focal length of 50 gives 1.5. Without a stored one the result is 0.
double TimageData::GetCropFactor()
{
    std::lock_guard guard(FLock);
    if (!EnsureRead(TDemand::Queue))
        return 0;
    const TVariant focalLength35mm = Item(fiFocalLength35mm).GetValue();
    const double focalLength = FocalLengthOf(FAssumedFocalLength, Item(fiFocalLength).GetValue());
    // The lower bound also keeps the division below away from a focal length of 0.
    if (IsNullVariant(focalLength35mm) || focalLength <= 0.01)
        return 0;
    return ImageDataVariantNumber(focalLength35mm) / focalLength;
}

bool TimageData::HasAssumedFocalLength() const
{
    std::lock_guard guard(FLock);
    return std::abs(FAssumedFocalLength) > 0.1;
}

// Takes no lock itself, so the caller has to hold FLock. The table's key is make and model with a
// blank between them; trimming removes that blank when either is missing.
bool TimageData::IsCameraFocalLengthKnownToTable() const
{
    const QByteArray make = platform::toAnsi(ImageDataVariantText(Item(fiCameraMake).GetValue()));
    const QByteArray model = platform::toAnsi(ImageDataVariantText(Item(fiCameraModel).GetValue()));
    return GCropFactors().IndexOf((make + ' ' + model).trimmed()) >= 0;
}

// True when focal length and model are known but none of the ways in GetFocalLength35mm has
// anything to go by: no stored value, no table entry, no crop factor. Starts no read; a record not
// yet read gives false.
bool TimageData::IsCropFactorMissing() const
{
    std::lock_guard guard(FLock);
    const double focalLength = FocalLengthOf(FAssumedFocalLength, Item(fiFocalLength).GetValue());
    return FIsRead && focalLength > 0.01 && !Item(fiCameraModel).IsEmpty() && Item(fiFocalLength35mm).IsEmpty()
           && !IsCameraFocalLengthKnownToTable() && std::abs(FCropFactor) <= 0.01;
}

// Tells whether the 35 mm length shown is derived and not stored. The crop factor is asked before
// the table, the other way round from GetFocalLength35mm, which makes no difference here since
// either is enough.
bool TimageData::IsFocalLength35mmComputed() const
{
    std::lock_guard guard(FLock);
    if (!FIsRead)
        return false;
    const double focalLength = FocalLengthOf(FAssumedFocalLength, Item(fiFocalLength).GetValue());
    if (!IsNullVariant(Item(fiFocalLength35mm).GetValue()) || focalLength <= 0.01 || Item(fiCameraModel).IsEmpty())
        return false;
    if (std::abs(FCropFactor) > 0.1)
        return true;
    return GCropFactors().GetFocalLength35mm(platform::toAnsi(ImageDataVariantText(Item(fiCameraMake).GetValue())),
                                             platform::toAnsi(ImageDataVariantText(Item(fiCameraModel).GetValue())),
                                             focalLength)
           != 0;
}

int TimageData::GetPersonCount() const
{
    std::lock_guard guard(FLock);
    return FRare ? int(FRare->Persons.size()) : 0;
}

std::optional<TImageDataPerson> TimageData::GetPerson(int index) const
{
    std::lock_guard guard(FLock);
    // The count and the person are asked for under separate locks, so the list may have changed in
    // between; an index that no longer fits gives nothing.
    if (!FRare || index < 0 || index >= int(FRare->Persons.size()))
        return std::nullopt;
    return FRare->Persons[size_t(index)];
}

QString TimageData::GetPeopleAt(double x, double y, int orientation) const
{
    std::lock_guard guard(FLock);
    QStringList names;
    if (!FRare)
        return {};
    for (const TImageDataPerson &person : FRare->Persons) {
        const double left = person.GetLeft(orientation);
        const double top = person.GetTop(orientation);
        // The edges count as inside, so a point on the border of two areas names both persons.
        if (left <= x && x <= left + person.GetWidth(orientation) && top <= y && y <= top + person.GetHeight(orientation))
            names << person.GetName();
    }
    return names.join(QStringLiteral("; "));
}

// Compares the current values of the GPS and the other general fields together with the three
// offsets. Fields of other categories are passed over, so records that differ only there count as
// the same.
bool TimageData::HasSameData(const TimageData &other) const
{
    if (&other == this)
        return true;
    std::scoped_lock guard(FLock, other.FLock);
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        const TImageDataFieldCategory category = GetFieldCategory(id);
        if (category != TImageDataFieldCategory::Gps && category != TImageDataFieldCategory::Other)
            continue;
        // Positions are compared as numbers by IsSamePosition, not by the texts in their items.
        if (id == fiCoordinates || id == fiGpsDestCoordinates) {
            const size_t point = id == fiCoordinates ? 0 : 1;
            if (!IsSamePosition(FLatitude[point], other.FLatitude[point], FLongitude[point], other.FLongitude[point]))
                return false;
        } else if (!(Item(id).GetValue() == other.Item(id).GetValue())) {
            return false;
        }
    }
    // The whole offset counts here, unlike in SameOffsetAsTimeOfDay: not set (1000) and 0 are
    // different.
    const auto sameOffset = [](double a, double b) { return std::abs(a - b) < platform::OneMillisecond; };
    return sameOffset(FTakenOffset, other.FTakenOffset) && sameOffset(FCreatedOffset, other.FCreatedOffset)
           && sameOffset(FReleaseOffset, other.FReleaseOffset);
}

// Takes over one category from another record. Empty fields there generally leave this record's
// values alone, so the copy adds and replaces but does not erase; the GPS date is the exception.
void TimageData::CopyCategoryFrom(TimageData &other, TImageDataFieldCategory category, bool mergeLists)
{
    if (&other == this)
        return;
    std::scoped_lock guard(FLock, other.FLock);
    EnsureRead(TDemand::Read);
    other.EnsureRead(TDemand::Read);
    if (category == TImageDataFieldCategory::Gps) {
        // Any one of position, direction and destination brings over the three together, unset
        // ones included.
        if (other.HasCoordinates(0) || other.HasDirection() || other.HasCoordinates(1))
            SetPosition(false, other.FDirectionRef, other.FLatitude[0], other.FLongitude[0], other.CurrentDirection(),
                        other.FLatitude[1], other.FLongitude[1], true);
        if (other.HasAltitude())
            SetItemValueUnlocked(fiAltitude, other.Item(fiAltitude).GetValue());
        // Comes after SetPosition and without a test, so the GPS date ends as the other record's
        // even where that is empty.
        SetItemValueUnlocked(fiGpsDate, other.Item(fiGpsDate).GetValue());
        return;
    }
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        // Of the camera fields only the taken date is copied; the others stay this image's own.
        if (GetFieldCategory(id) != category || (category == TImageDataFieldCategory::Camera && id != fiTakenDate))
            continue;
        const TVariant value = other.Item(id).GetValue();
        if (mergeLists && (id == fiKeywords || id == fiSuppCategories)) {
            MergeLines(id, ImageDataVariantText(value));
        } else {
            const TImageDataValueKind kind = GetFieldValueKind(id);
            // What counts as empty depends on the kind: a text without characters, a date of 0,
            // and null for the rest.
            bool copy = false;
            if (IsTextKind(kind))
                copy = !ImageDataVariantTextIsEmpty(value);
            else if (kind == TImageDataValueKind::DateTime)
                copy = ImageDataVariantNumber(value) != 0;
            else
                copy = !IsNullVariant(value);
            if (copy && id != fiCoordinates)
                SetItemValueUnlocked(id, value);
        }
        // Separate from the copy above, so an offset that is set comes over even if its date was
        // empty.
        if (id == fiTakenDate && IsTimeZoneOffsetSet(other.FTakenOffset)) {
            FTakenOffset = other.FTakenOffset;
            TimeZoneId = other.TimeZoneId;
        } else if (id == fiCreatedDate && IsTimeZoneOffsetSet(other.FCreatedOffset)) {
            FCreatedOffset = other.FCreatedOffset;
        } else if (id == fiReleaseDate && IsTimeZoneOffsetSet(other.FReleaseOffset)) {
            FReleaseOffset = other.FReleaseOffset;
        }
    }
}

void TimageData::CopyValuesToImage(TimageData &target, const std::vector<int> &fieldIds,
                                   const TCopyOptions &options)
{
    CopyValuesToImages({&target}, fieldIds, options);
}

// Gives the current values of the chosen fields to each target. Changes to merged lists are worked
// out once from this record and then replayed on every target; the other fields are set one by
// one.
void TimageData::CopyValuesToImages(const std::vector<TimageData *> &targets, const std::vector<int> &fieldIds,
                                    const TCopyOptions &options)
{
    // Held for the whole run, so the targets all get the same state of this record.
    std::lock_guard guard(FLock);
    EnsureRead(TDemand::Read);
    // Line lists carry over what was added and removed on this record, so
    // the targets keep their other lines.
    struct TListChange {
        int FieldId;
        QStringList Removed;
        QStringList Added;
    };
    std::vector<TListChange> listChanges;
    bool mergedGeoTags = false;
    for (const auto &[fieldId, merge] : {std::pair{int(fiKeywords), options.MergeKeywords},
                                         std::pair{int(fiSuppCategories), options.MergeSuppCategories}}) {
        if (!merge)
            continue;
        const QStringList read = ImageDataSplitLines(ImageDataVariantText(Item(fieldId).GetOriginalValue()));
        const QStringList current = ImageDataSplitLines(ImageDataVariantText(Item(fieldId).GetValue()));
        // Geo-tag keywords name this record's position: a target gets its own.
        if (fieldId == fiKeywords)
            mergedGeoTags = HasGeoTagKeywords(current);
        TListChange change{fieldId, {}, {}};
        // Compared with case, so a keyword respelt from "sea" to "Sea" counts as one removed and
        // one added.
        for (const QString &line : read) {
            if (!line.isEmpty() && !current.contains(line))
                change.Removed << line;
        }
        for (const QString &line : current) {
            if (!line.isEmpty() && !read.contains(line))
                change.Added << line;
        }
        listChanges.push_back(change);
    }

    for (TimageData *target : targets) {
        if (!target || target == this)
            continue;
        std::lock_guard targetGuard(target->FLock);
        target->EnsureRead(TDemand::Read);
        // Removals go first: RemoveFromList ignores case, so after an addition it would take out
        // the new "Sea" along with the old "sea".
        for (const TListChange &change : listChanges) {
            for (const QString &line : change.Removed)
                target->RemoveFromList(change.FieldId, line);
            for (const QString &line : change.Added)
                target->AddToList(change.FieldId, line);
        }
        if (mergedGeoTags)
            target->AddGeoTagKeywords();
        for (int fieldId : fieldIds) {
            switch (fieldId) {
            case fiCoordinates:
                // SetPosition writes position, direction and destination together, so here and in
                // the next two cases the target's own values are passed for the parts that are not
                // copied.
                target->SetPosition(true, target->FDirectionRef, FLatitude[0], FLongitude[0],
                                    target->CurrentDirection(), target->FLatitude[1], target->FLongitude[1], true);
                if (options.AddGeoTagKeywords)
                    target->AddGeoTagKeywords();
                break;
            case fiGpsDirection:
                target->SetPosition(true, FDirectionRef, target->FLatitude[0], target->FLongitude[0], CurrentDirection(),
                                    target->FLatitude[1], target->FLongitude[1], true);
                break;
            case fiGpsDestCoordinates:
                target->SetPosition(true, target->FDirectionRef, target->FLatitude[0], target->FLongitude[0],
                                    target->CurrentDirection(), FLatitude[1], FLongitude[1], true);
                break;
            case fiCountry:
                // The code goes along with the name, so the two do not end up naming different
                // countries.
                target->SetItemValueUnlocked(fiCountry, Item(fiCountry).GetValue());
                target->SetItemValueUnlocked(fiCountryCode, Item(fiCountryCode).GetValue());
                break;
            case fiTakenDate:
                // A shift moves each target's own taken date by the same amount; copying the date
                // would give them all this record's time.
                if (std::abs(FTakenShift) > 1e-7) {
                    target->SetTakenDateShift(FTakenShift);
                    break;
                }
                if (!options.TakenOffsetOnly)
                    target->SetItemValueUnlocked(fiTakenDate, Item(fiTakenDate).GetValue());
                // When only the offset is copied, a target without a taken date is left out, as it
                // has no date for the offset to belong to.
                if (!options.TakenOffsetOnly || target->HasTakenDate())
                    target->SetTakenDateOffset(FTakenOffset);
                break;
            case fiCreatedDate:
                if (options.CreatedOffsetOnly) {
                    target->SetCreatedDateOffset(FCreatedOffset);
                } else if (FCreatedFollowsTaken) {
                    target->SetCreatedDateFromTakenDate(true);
                } else {
                    target->SetItemValueUnlocked(fiCreatedDate, Item(fiCreatedDate).GetValue());
                    // Ends the link to the taken date, so a later edit of that date does not
                    // overwrite the created date just copied.
                    target->FCreatedFollowsTaken = false;
                }
                break;
            case fiReleaseDate:
                if (options.ReleaseOffsetOnly)
                    target->SetReleaseDateOffset(FReleaseOffset);
                else
                    target->SetItemValueUnlocked(fiReleaseDate, Item(fiReleaseDate).GetValue());
                break;
            case fiKeywords:
            case fiSuppCategories:
                // Already merged before this loop; setting the list here would throw away the
                // target's own lines.
                if ((fieldId == fiKeywords ? options.MergeKeywords : options.MergeSuppCategories))
                    break;
                target->SetItemValueUnlocked(fieldId, Item(fieldId).GetValue());
                break;
            default:
                // An id that is no field is passed over without an error.
                if (IsField(fieldId))
                    target->SetItemValueUnlocked(fieldId, Item(fieldId).GetValue());
                break;
            }
        }
        // This and the next call wait until the loop is done, when the target's location fields
        // and position have their final values.
        target->UpdateLocationKeywords(options.LocationKeywordFields);
        target->ClearGpsDataWithoutPosition();
    }
}
