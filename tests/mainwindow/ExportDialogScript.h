// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of the Google Earth export's dialogs, for journeys through the
// window's dialog runner.

#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSelectExportDir.h"
#include "foundation/ui/MessageDialog.h"

#include <QDialog>
#include <QFileDialog>

#include <functional>

namespace exporttest {

// OK on the options, the save dialog and the folder dialog to the handlers
// given; anything else is cancelled.
inline std::function<int(QDialog &)> ExportDialogs(std::function<int(QFileDialog &)> save,
                                                   std::function<int(TfrmSelectExportDir &)> folder = {})
{
    return [save = std::move(save), folder = std::move(folder)](QDialog &dialog) {
        if (auto *options = dynamic_cast<TfrmExportGoogleEarth *>(&dialog)) {
            options->accept();
            return options->result();
        }
        if (auto *file = qobject_cast<QFileDialog *>(&dialog); file && save)
            return save(*file);
        if (auto *target = dynamic_cast<TfrmSelectExportDir *>(&dialog); target && folder)
            return folder(*target);
        return int(mrCancel);
    };
}

// OK on the options, and the save dialog answered with kmz.
inline std::function<int(QDialog &)> ExportTo(const QString &kmz)
{
    return ExportDialogs([kmz](QFileDialog &save) {
        save.selectFile(kmz);
        return int(QDialog::Accepted);
    });
}

} // namespace exporttest
