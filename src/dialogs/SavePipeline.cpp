// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SavePipeline.h"

#include "imagedata/ImageDataLogItems.h"

// Decides whether work that would lose edits may go on, and what follows a save run.
// QuerySaveChanges drives the window through its hooks; the other two functions judge a finished
// run by its log's problem count.
bool QuerySaveChanges(bool &saveQuestionFlag, int changedCount, bool offerNo, bool deferSave,
                      const TQuerySaveHooks &hooks)
{
    if (!saveQuestionFlag || changedCount == 0) {
        saveQuestionFlag = false;
        return true;
    }
    if (hooks.ShowChangedAndUnchanged)
        hooks.ShowChangedAndUnchanged();
    // A missing Ask hook counts as Cancel, which keeps the edits and leaves the flag set, so the
    // question comes again next time.
    const TSaveAnswer answer = hooks.Ask ? hooks.Ask(offerNo) : TSaveAnswer::Cancel;
    switch (answer) {
    case TSaveAnswer::Cancel:
        return false;
    case TSaveAnswer::No:
        // Without a No button only Yes and Cancel can come back.
        if (!offerNo)
            return false;
        saveQuestionFlag = false;
        return true;
    case TSaveAnswer::Yes:
        saveQuestionFlag = false;
        if (deferSave) {
            if (hooks.PostSave)
                hooks.PostSave();
            // The posted save has not run yet, so the caller must stop here although the answer
            // was Yes.
            return false;
        }
        // Without a SaveNow hook nothing was saved, hence false.
        return hooks.SaveNow && hooks.SaveNow();
    }
    return false;
}

TAfterSaveStep ResolveAfterSaveStep(TAfterSaveStep step, bool cancelled, const TImageDataLogItems &log)
{
    if (cancelled || log.GetProblemCount() > 0)
        return TAfterSaveStep::None;
    return step;
}

bool ShouldShowSaveReport(const TImageDataLogItems &log)
{
    return log.GetProblemCount() > 0;
}
