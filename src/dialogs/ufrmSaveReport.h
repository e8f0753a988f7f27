// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/SaveReportModel.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <memory>

class QAction;
namespace Ui {
class TfrmSaveReport;
}

// The outcome of one save run: a row per file, the command and ExifTool's
// output of the selected row. Reads the log only.
class TfrmSaveReport : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmSaveReport(QWidget *owner, const TImageDataLogItems *log);
    ~TfrmSaveReport() override;

    void SetFilterErrorsAndWarnings(bool value);
    void SetTexts() override;

    [[nodiscard]] const TSaveReportModel &GetModel() const { return FModel; }
    QAction *acCopyFileToClipboard = nullptr;
    QAction *acCopyAllToClipboard = nullptr;
    std::unique_ptr<Ui::TfrmSaveReport> FUi;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FillList();
    void UpdateRowTexts();
    void ShowDetails();
    void acCopyToClipboardExecute(bool all);
    [[nodiscard]] QString ShortenPath(const QString &path) const;

    TSaveReportModel FModel;
};
