// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/Variant.h"

#include <QString>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class TimageData;

// One image inside a change set: its state when registered (before) and when
// the set was closed (after). The history does not own the image.
class TChangeItem {
public:
    explicit TChangeItem(TimageData *image);
    [[nodiscard]] TimageData *GetImage() const { return FImage; }
    void TakeAfter();
    [[nodiscard]] bool HasDifference() const;
    void RestoreBefore();
    void RestoreAfter();

private:
    static constexpr int RecordedFields = 57; // ids 1..57; ForeignKeys is not undone
    struct TState {
        std::vector<TVariant> Values; // by field id, RecordedFields + 1 of them
        std::vector<std::pair<int, QString>> LocationKeywords; // the set ones, by field id
        double Latitude[2] = {1000, 1000};
        double Longitude[2] = {1000, 1000};
        double TakenShift = 0;
        double TakenOffset = 1000, CreatedOffset = 1000, ReleaseOffset = 1000;
        bool CreatedFollowsTaken = false;
        bool DeriveGpsDate = false;
        uint8_t DirectionRef = 0;
    };
    void Take(TState &state);
    // The state after: the values that differ from before, the rest as recorded.
    [[nodiscard]] TState After() const;
    void RestoreFields(const TState &state);
    void RestorePosition(const TState &state, bool deriveGpsDate);
    void RestoreDates(const TState &state);

    TimageData *FImage;
    // A batch edit records every field of every image it touches and most
    // change a few: the state after keeps only the values that differ.
    TState FBefore, FAfter; // FAfter without Values
    std::vector<std::pair<int, TVariant>> FAfterValues;
    bool FDifferent = false;
};

// Undo and redo of unsaved metadata edits, one change set per batch edit.
// Main thread only. The assertions are programming errors.
class TChangesHistory {
public:
    void BeginChange();
    // Registers the image before it is changed (reads it first when needed);
    // an image already registered in the open set keeps its first state.
    void AddChange(TimageData *image);
    // Keeps the images that really changed; an empty set leaves the history
    // (and its redo tail) as it was.
    void EndChange();
    void Undo();
    void Redo();
    [[nodiscard]] bool CanUndo() const { return FPosition >= 0; }
    [[nodiscard]] bool CanRedo() const { return FPosition < int(FSets.size()) - 1; }
    [[nodiscard]] bool InChangeMode() const { return FChangeMode; }
    [[nodiscard]] int GetPosition() const { return FPosition; }
    [[nodiscard]] int GetSetCount() const { return int(FSets.size()); }
    void Clear();
    // Forgets a saved or destroyed image.
    void RemoveImage(TimageData *image);

private:
    using TChangeSet = std::vector<std::unique_ptr<TChangeItem>>;
    std::vector<std::unique_ptr<TChangeSet>> FSets;
    std::unique_ptr<TChangeSet> FOpenSet;
    int FPosition = -1;
    bool FChangeMode = false;
};
