// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ChangesHistory.h"

#include "foundation/Numbers.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataWriteAccess.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Programming errors of the callers, named after this unit.
#define HISTORY_ASSERT(condition, message)                                                                    \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            throw TImageDataAssertion((message), "ChangesHistory", __LINE__);                                 \
    } while (false)

TChangeItem::TChangeItem(TimageData *image) : FImage(image) { Take(FBefore); }

void TChangeItem::Take(TState &state)
{
    TimageData &image = *FImage;
    static_assert(RecordedFields <= ImageDataFieldLast);
    state.Values.resize(RecordedFields + 1);
    TImageDataWriteAccess::GetFieldValues(image, RecordedFields, state.Values.data(), state.LocationKeywords);
    for (int point = 0; point < 2; ++point) {
        state.Latitude[point] = image.GetLatitude(point);
        state.Longitude[point] = image.GetLongitude(point);
    }
    state.TakenShift = image.GetTakenDateShift();
    state.TakenOffset = image.GetTakenDateOffset();
    state.CreatedOffset = image.GetCreatedDateOffset();
    state.ReleaseOffset = image.GetReleaseDateOffset();
    state.CreatedFollowsTaken = image.IsCreatedDateFollowingTakenDate();
    state.DeriveGpsDate = image.GetDeriveGpsDate();
    state.DirectionRef = image.GetDirectionRef();
}

namespace {

// The same value in every respect, the kind included: what Redo must set
// again even where the comparison of changes sees no difference.
bool IdenticalValue(const TVariant &a, const TVariant &b)
{
    return a.GetKind() == b.GetKind() && std::bit_cast<uint64_t>(a.AsDouble()) == std::bit_cast<uint64_t>(b.AsDouble())
           && a.AsText() == b.AsText();
}

} // namespace

void TChangeItem::TakeAfter()
{
    // The values are read into a scratch state, compared and dropped.
    thread_local TState scratch;
    Take(scratch);
    FAfterValues.clear();
    FDifferent = false;
    for (int id = 1; id <= RecordedFields; ++id) {
        const TVariant &before = FBefore.Values[size_t(id)];
        const TVariant &after = scratch.Values[size_t(id)];
        const double tolerance = id == fiAltitude ? 0.01 : 0; // SameVariantValue raises 0 to its own minimum
        FDifferent = FDifferent || !SameVariantValue(before, after, tolerance);
        if (!IdenticalValue(before, after))
            FAfterValues.emplace_back(id, after);
    }
    // Everything but the values, whose room stays with the scratch state.
    std::vector<TVariant> values = std::move(scratch.Values);
    FAfter = scratch;
    scratch.Values = std::move(values);
    FDifferent = FDifferent || FBefore.CreatedOffset != FAfter.CreatedOffset
                 || FBefore.ReleaseOffset != FAfter.ReleaseOffset || FBefore.TakenShift != FAfter.TakenShift
                 || FBefore.TakenOffset != FAfter.TakenOffset || FBefore.DirectionRef != FAfter.DirectionRef;
}

bool TChangeItem::HasDifference() const { return FDifferent; }

TChangeItem::TState TChangeItem::After() const
{
    TState state = FAfter;
    state.Values = FBefore.Values;
    for (const auto &[id, value] : FAfterValues)
        state.Values[size_t(id)] = value;
    return state;
}

void TChangeItem::RestoreFields(const TState &state)
{
    auto keyword = state.LocationKeywords.begin();
    for (int id = 1; id <= RecordedFields; ++id) {
        if (id == fiCoordinates) {
            // The text goes back as recorded: the position setter writes it in
            // its own format, which can differ from the text read from the
            // file and would leave an undone image marked as changed.
            TImageDataWriteAccess::SetCoordinatesText(*FImage, state.Values[size_t(id)]);
            continue;
        }
        FImage->SetItemValue(id, state.Values[size_t(id)]);
        while (keyword != state.LocationKeywords.end() && keyword->first < id)
            ++keyword;
        FImage->SetLocationKeyword(
            id, keyword != state.LocationKeywords.end() && keyword->first == id ? keyword->second : QString());
    }
}

// The recorded destination is put back as it was: moving it onto the
// recorded direction would give a state the user never had.
void TChangeItem::RestorePosition(const TState &state, bool deriveGpsDate)
{
    FImage->SetPosition(deriveGpsDate, state.DirectionRef, state.Latitude[0], state.Longitude[0],
                        ImageDataVariantNumber(state.Values[fiGpsDirection]), state.Latitude[1], state.Longitude[1],
                        false);
}

void TChangeItem::RestoreDates(const TState &state)
{
    // Put back as recorded, not through the record's setters: with a position
    // and no GPS date read from the file, setting the taken offset derives a
    // GPS date from the taken date, and the shift rewrites a following
    // created date; both were recorded with the fields and are already back.
    // The setters also ignore an offset that is not set.
    TImageDataWriteAccess::SetDateOffsets(*FImage, state.TakenOffset, state.TakenShift, state.CreatedOffset,
                                          state.ReleaseOffset);
    TImageDataWriteAccess::SetDeriveGpsDate(*FImage, state.DeriveGpsDate);
}

void TChangeItem::RestoreBefore()
{
    FImage->SetCreatedDateFromTakenDate(FBefore.CreatedFollowsTaken);
    RestorePosition(FBefore, FBefore.DeriveGpsDate);
    RestoreFields(FBefore);
    RestoreDates(FBefore);
}

void TChangeItem::RestoreAfter()
{
    FImage->SetCreatedDateFromTakenDate(FAfter.CreatedFollowsTaken);
    // Position first, as in undo: setting it after the fields would replace a
    // recorded direction by the bearing to the destination.
    const TState after = After();
    RestorePosition(after, false);
    RestoreFields(after);
    RestoreDates(after);
}

void TChangesHistory::BeginChange()
{
    HISTORY_ASSERT(!FChangeMode, "Change History already in Change Mode.");
    FChangeMode = true;
    FOpenSet = std::make_unique<TChangeSet>();
    ++FPosition;
}

void TChangesHistory::AddChange(TimageData *image)
{
    HISTORY_ASSERT(FChangeMode, "Adding Change not possible. Not in Change Mode.");
    // An image changed more than once inside one set keeps the state it had
    // when first registered: undo must bring back that one.
    if (std::any_of(FOpenSet->begin(), FOpenSet->end(), [image](const auto &item) { return item->GetImage() == image; }))
        return;
    if (!image->IsRead())
        image->Refresh(true);
    FOpenSet->push_back(std::make_unique<TChangeItem>(image));
}

void TChangesHistory::EndChange()
{
    HISTORY_ASSERT(FChangeMode, "Change History not in Change Mode.");
    for (auto it = FOpenSet->begin(); it != FOpenSet->end();) {
        (*it)->TakeAfter();
        if ((*it)->HasDifference())
            ++it;
        else
            it = FOpenSet->erase(it);
    }
    if (!FOpenSet->empty()) {
        while (int(FSets.size()) > FPosition)
            FSets.pop_back();
        FSets.push_back(std::move(FOpenSet));
    } else {
        --FPosition;
    }
    FOpenSet.reset();
    FChangeMode = false;
}

void TChangesHistory::Undo()
{
    if (FPosition < 0 || FPosition >= int(FSets.size()))
        return;
    for (const auto &item : *FSets[size_t(FPosition)])
        item->RestoreBefore();
    --FPosition;
}

void TChangesHistory::Redo()
{
    if (!CanRedo())
        return;
    ++FPosition;
    for (const auto &item : *FSets[size_t(FPosition)])
        item->RestoreAfter();
}

void TChangesHistory::Clear()
{
    FSets.clear();
    FPosition = -1;
}

void TChangesHistory::RemoveImage(TimageData *image)
{
    for (size_t index = 0; index < FSets.size();) {
        TChangeSet &set = *FSets[index];
        const auto found =
            std::find_if(set.begin(), set.end(), [image](const auto &item) { return item->GetImage() == image; });
        if (found != set.end())
            set.erase(found);
        if (set.empty()) {
            FSets.erase(FSets.begin() + std::ptrdiff_t(index));
            if (FPosition >= int(index))
                --FPosition;
            continue;
        }
        ++index;
    }
}
