// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class TImageDataLogItems;

// The answer to "save the changes?".
enum class TSaveAnswer { Yes, No, Cancel };

// What the window does for the question; each is called at most once.
struct TQuerySaveHooks {
    // Shows changed and unchanged images, so the changed ones are in view.
    std::function<void()> ShowChangedAndUnchanged;
    // Asks with Yes, No and Cancel, or Yes and Cancel when offerNo is false.
    std::function<TSaveAnswer(bool offerNo)> Ask;
    // Posts the save to run after the current event.
    std::function<void()> PostSave;
    // Saves every changed image now; true when none is left changed.
    std::function<bool()> SaveNow;
};

// Asks whether to save before work that would lose the edits. True: the
// caller may go on now. False: it must not (cancelled, or the save was posted
// and the caller's step follows it). The flag is cleared once the user answered.
bool QuerySaveChanges(bool &saveQuestionFlag, int changedCount, bool offerNo, bool deferSave,
                      const TQuerySaveHooks &hooks);

// The step that waited for a save: 0 none, 1 open the stored folder, 2 close.
enum class TAfterSaveStep { None = 0, OpenFolder = 1, CloseWindow = 2 };

// The step to perform after a run; a cancelled run or one with an error or a
// warning drops it, so nothing is left behind unsaved.
[[nodiscard]] TAfterSaveStep ResolveAfterSaveStep(TAfterSaveStep step, bool cancelled, const TImageDataLogItems &log);

// The report opens by itself after a run whose log holds an error or a warning.
[[nodiscard]] bool ShouldShowSaveReport(const TImageDataLogItems &log);
