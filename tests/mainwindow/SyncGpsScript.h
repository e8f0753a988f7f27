// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of a GPS synchronisation from a track file with the camera's
// clock offset, for journeys through the window's dialog runner.

#include "dialogs/ufrmSyncGPS.h"

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace syncgpstest {

// The options dialog takes the track file, interpolation within maxSeconds
// and the offset the camera's clock ran behind; any other dialog (the
// summary) is answered Yes.
inline int AnswerSyncFromTrack(QDialog &dialog, const QString &track, int maxSeconds, int hours, int minutes)
{
    auto *options = qobject_cast<TfrmSyncGps *>(&dialog);
    if (!options)
        return 6;
    options->rbtnSyncWithFile->setChecked(true);
    options->edSyncFile->setText(track);
    options->rbtnInterpolate->setChecked(true);
    options->edMaxTimeDifference->setValue(maxSeconds);
    options->SetTimeAdjustMode(0);
    options->Spins[0][2]->setValue(hours);
    options->Spins[0][3]->setValue(minutes);
    options->accept();
    return options->result();
}

} // namespace syncgpstest
