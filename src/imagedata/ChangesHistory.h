// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/Variant.h"

#include <QString>
#include <array>
#include <memory>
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
        std::array<TVariant, RecordedFields + 1> Values;
        std::array<QString, RecordedFields + 1> LocationKeywords;
        double Latitude[2] = {1000, 1000};
        double Longitude[2] = {1000, 1000};
        double TakenShift = 0;
        double TakenOffset = 1000, CreatedOffset = 1000, ReleaseOffset = 1000;
        bool CreatedFollowsTaken = false;
        bool DeriveGpsDate = false;
        uint8_t DirectionRef = 0;
    };
    void Take(TState &state);
    void RestoreFields(const TState &state);
    void RestorePosition(const TState &state, bool deriveGpsDate);
    void RestoreDates(const TState &state);

    TimageData *FImage;
    TState FBefore, FAfter;
};

// Undo and redo of unsaved metadata edits, one change set per batch edit.
// Main thread only. The assertions are programming errors.
class TChangesHistory {
public:
    void BeginChange();
    // Registers the image before it is changed (reads it first when needed).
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
