// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/CommunityUpload.h"

#include "community/UploadRules.h"
#include "community/ui/ufrmUploadMavelo.h"
#include "community/ui/ufrmUploadWuro.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"

namespace {

// Builds a service's upload dialog, shows it and returns its modal result; both commands share
// this template and differ only in the dialog type. A failure during construction ends in a
// message and mrCancel. Otherwise the change handler and the runner are attached before the dialog
// is shown, and the dialog is destroyed on return.
template <typename TDialog>
int ExecuteUpload(QWidget *owner, TSettings &settings, TImageDataLogItems *log, const QList<TimageData *> &images,
                  std::function<void(TimageData *)> onImageDataChanged, const TUploadDialogRunner &runner,
                  THttpClientFactory httpFactory)
{
    std::unique_ptr<TDialog> dialog;
    try {
        dialog = std::make_unique<TDialog>(owner, log, settings, images, std::move(httpFactory));
    } catch (...) {
        // No exception leaves a command: the reason goes to the user.
        const TRunErrorMessage message = RunErrorMessage(std::current_exception());
        // A connection failure is only shown to the user; any other reason is written to the log
        // as well.
        if (!message.Connection)
            LogWriteLine(lcError, QStringLiteral("The upload dialog could not be opened: ") + message.Text);
        ShowMessageDialog(owner, message.Text, mtError, mbOK);
        return mrCancel;
    }
    // Attached after construction, so nothing the constructor does can reach this handler.
    dialog->SetOnImageDataChanged(std::move(onImageDataChanged));
    dialog->DialogRunner = runner;
    // The dialog belongs to this function, so a runner may use the reference during its call but
    // must not keep it.
    return runner ? runner(*dialog) : dialog->exec();
}

} // namespace

int ExecuteUploadWuro(QWidget *owner, TSettings &settings, TImageDataLogItems *log, const QList<TimageData *> &images,
                      std::function<void(TimageData *image)> onImageDataChanged, const TUploadDialogRunner &runner,
                      THttpClientFactory httpFactory)
{
    return ExecuteUpload<TfrmUploadWuro>(owner, settings, log, images, std::move(onImageDataChanged), runner,
                                         std::move(httpFactory));
}

int ExecuteUploadMavelo(QWidget *owner, TSettings &settings, TImageDataLogItems *log,
                        const QList<TimageData *> &images, std::function<void(TimageData *image)> onImageDataChanged,
                        const TUploadDialogRunner &runner, THttpClientFactory httpFactory)
{
    return ExecuteUpload<TfrmUploadMavelo>(owner, settings, log, images, std::move(onImageDataChanged), runner,
                                           std::move(httpFactory));
}
