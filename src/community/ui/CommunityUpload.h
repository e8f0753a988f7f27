// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two upload commands as the main window calls them: the dialog of the
// service over copies of the selected images' records, shown modally
// through the window's dialog runner, with the window's handler for the
// records a run changes. The caller opens and closes its change set around
// the call and frees the copies afterwards.
#include "community/ImageCommunity.h"
#include "community/ui/ufrmUploadCommunity.h"

#include <QList>

#include <functional>

class QWidget;
class TImageDataLogItems;
class TSettings;
class TimageData;

// The modal result of the dialog. A dialog that cannot be made (the second
// service's categories or preset album are out of reach) shows the reason
// and gives mrCancel without any dialog.
int ExecuteUploadWuro(QWidget *owner, TSettings &settings, TImageDataLogItems *log,
                      const QList<TimageData *> &images, std::function<void(TimageData *image)> onImageDataChanged,
                      const TUploadDialogRunner &runner = {}, THttpClientFactory httpFactory = {});
int ExecuteUploadMavelo(QWidget *owner, TSettings &settings, TImageDataLogItems *log,
                        const QList<TimageData *> &images, std::function<void(TimageData *image)> onImageDataChanged,
                        const TUploadDialogRunner &runner = {}, THttpClientFactory httpFactory = {});
