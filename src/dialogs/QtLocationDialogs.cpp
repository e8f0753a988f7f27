// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtLocationDialogs.h"

#include "OverwriteIPTCLocationInfo.h"
#include "SelectStateAndCity.h"
#include "foundation/ui/MessageDialog.h"

// Turns the location look-up's abstract questions into modal dialogs, message boxes and a wait
// cursor. Each call is passed on with FOwner as the parent where a window is needed, and the
// answers return as plain integers. Options passed by reference carry the user's last setting in
// and the new one out.
int TQtLocationDialogs::SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places,
                                           const TStateAndCityQuestion &question, bool &applyToAll,
                                           bool &nearestForAll)
{
    // The leading :: selects the free function; without it the name would resolve to this method.
    return ::SelectStateAndCity(FOwner, places, question, applyToAll, nearestForAll);
}

int TQtLocationDialogs::AskOverwriteLocation(const TOverwriteQuestion &question, bool &setEmptyFieldsOnly)
{
    TfrmOverwriteIPTCLocationInfo dialog(FOwner, question.OldCountry, question.NewCountry, question.OldState,
                                         question.NewState, question.OldCity, question.NewCity,
                                         question.OldSublocation, question.NewSublocation);
    dialog.ShowImage(question.FileName);
    dialog.SetMultipleImages(question.MultipleImages);
    dialog.SetSetEmptyFieldsOnly(setEmptyFieldsOnly);
    const int answer = dialog.exec();
    // Read back after every answer, Cancel included, so the caller's flag follows the check box
    // even when nothing is to be overwritten.
    setEmptyFieldsOnly = dialog.GetSetEmptyFieldsOnly();
    return answer;
}

void TQtLocationDialogs::ShowError(const QString &message)
{
    ShowMessageDialog(FOwner, message, mtError, mbOK);
}

void TQtLocationDialogs::SetBusy(bool busy)
{
    SetWaitCursor(busy);
}
