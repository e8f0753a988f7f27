// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSaveReport.h"

#include "foundation/Translation.h"
#include "foundation/ui/WindowRoutines.h"
#include "imagedata/ImageDataLogItems.h"
#include "ui_ufrmSaveReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QStyle>

// Shows the outcome of a save run: a list with a row per file, and the command line and output of
// the selected row. The model filters the log and composes the texts, and the dialog copies them
// into its widgets. A toggle of the filter box goes to the model and refills the list; a refill
// selects the first row and loads its details. The row texts hold paths cut to the list's width,
// so they are set apart from the rows themselves and again on every resize.
TfrmSaveReport::TfrmSaveReport(QWidget *owner, const TImageDataLogItems *log)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmSaveReport>()), FModel(log)
{
    FUi->setupUi(ContentPanel());
    // OK is the only way out; Escape answers it as well.
    btnHelp->hide();
    btnCancel->hide();
    btnOk->setDefault(true);

    acCopyFileToClipboard = new QAction(this);
    acCopyAllToClipboard = new QAction(this);
    FUi->lbFiles->addAction(acCopyFileToClipboard);
    FUi->lbFiles->addAction(acCopyAllToClipboard);
    connect(acCopyFileToClipboard, &QAction::triggered, this, [this] { acCopyToClipboardExecute(false); });
    connect(acCopyAllToClipboard, &QAction::triggered, this, [this] { acCopyToClipboardExecute(true); });
    connect(FUi->lbFiles, &QListWidget::currentRowChanged, this, [this] { ShowDetails(); });
    connect(FUi->cbtnFilterErrorsAndWarnings, &QCheckBox::toggled, this,
            [this](bool on) { SetFilterErrorsAndWarnings(on); });

    const int icon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    FUi->Image1->setPixmap(style()
                               ->standardIcon(FModel.GetIcon() == TSaveReportModel::TIcon::Warning
                                                  ? QStyle::SP_MessageBoxWarning
                                                  : QStyle::SP_MessageBoxInformation)
                               .pixmap(icon, icon));
    // The two copy actions have to exist by now, since SetTexts captions them without a test for
    // null.
    SetTexts();
    FillList();
    // The rows were shortened for the width the list had before this size; the resize event that
    // follows shortens them anew.
    resize(640, 520);
}

TfrmSaveReport::~TfrmSaveReport() = default;

void TfrmSaveReport::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetText("Report for Saved Images"));
    btnOk->setText(GetText("Ok"));
    FUi->lblMsg->setText(FModel.GetMessage());
    FUi->lblFiles->setText(GetText("Image Files") + QLatin1Char(':'));
    FUi->lblCommandline->setText(GetText("ExifTool Execution Statement") + QLatin1Char(':'));
    FUi->lblErrorMessages->setText(GetText("Errors/Warnings") + QLatin1Char(':'));
    FUi->cbtnFilterErrorsAndWarnings->setText(GetText("Show Images with Errors/Warnings only"));
    acCopyFileToClipboard->setText(GetText("Copy Result to Clipboard"));
    acCopyAllToClipboard->setText(GetText("Copy All Results to Clipboard"));
}

void TfrmSaveReport::SetFilterErrorsAndWarnings(bool value)
{
    // The check box holds the state. A call with another value just flips it, and toggled then
    // calls back here with box and value equal, which takes the lower branch. Without the return
    // the list would be filled twice.
    if (FUi->cbtnFilterErrorsAndWarnings->isChecked() != value) {
        FUi->cbtnFilterErrorsAndWarnings->setChecked(value); // refills through toggled
        return;
    }
    FModel.SetFilterErrorsAndWarnings(value);
    FillList();
}

QString TfrmSaveReport::ShortenPath(const QString &path) const
{
    // Leading folders give way to ".../" until the path fits.
    const QFontMetrics metrics(FUi->lbFiles->font());
    const int width = FUi->lbFiles->viewport()->width() - 100;
    QString shown = QDir::toNativeSeparators(path);
    const QChar separator = QDir::separator();
    QStringList parts = shown.split(separator);
    // The first part and the file name stay, so a very long file name can still be too wide.
    // "/data/trip/day1/a.jpg" splits into "", "data", "trip", "day1" and "a.jpg"; the rounds give
    // "/.../trip/day1/a.jpg", then "/.../day1/a.jpg", then "/.../a.jpg", where two parts are left
    // and the loop ends.
    while (metrics.horizontalAdvance(shown) > width && parts.size() > 2) {
        parts.removeAt(1);
        shown = parts.first() + separator + QStringLiteral("...") + separator + parts.mid(1).join(separator);
    }
    return shown;
}

void TfrmSaveReport::FillList()
{
    FUi->lbFiles->clear();
    for (int row = 0; row < FModel.GetRowCount(); ++row) {
        FUi->lbFiles->addItem(QString());
        FUi->lbFiles->item(row)->setToolTip(PlainToolTip(FModel.GetRow(row)->FileName));
    }
    UpdateRowTexts();
    const QString statistics = FModel.GetStatistics();
    FUi->lblStatistics->setText(statistics);
    FUi->lblStatistics->setVisible(!statistics.isEmpty());
    const bool any = FModel.GetRowCount() > 0;
    acCopyFileToClipboard->setEnabled(any);
    acCopyAllToClipboard->setEnabled(any);
    FUi->lbFiles->setCurrentRow(any ? 0 : -1);
    // Called directly as well: with no row left, setCurrentRow(-1) may report no change, and the
    // boxes would keep the text of a row that is gone.
    ShowDetails();
}

// The shortened paths depend on the list's width.
void TfrmSaveReport::UpdateRowTexts()
{
    for (int row = 0; row < FUi->lbFiles->count(); ++row)
        FUi->lbFiles->item(row)->setText(
            FModel.GetRowText(row, [this](const QString &path) { return ShortenPath(path); }));
}

void TfrmSaveReport::resizeEvent(QResizeEvent *event)
{
    TfrmLodestampCustomForm::resizeEvent(event);
    UpdateRowTexts();
}

void TfrmSaveReport::ShowDetails()
{
    // The row is -1 while the list is empty and goes to the model as it is, so the model's lookups
    // have to accept it.
    const int row = FUi->lbFiles->currentRow();
    FUi->memCommandline->setPlainText(FModel.GetCommandLine(row));
    // Starts from the dialog's own palette each time, so the red of an error row does not stay for
    // the next one.
    QPalette colours = palette();
    if (FModel.IsErrorRow(row))
        colours.setColor(QPalette::Text, Qt::red);
    FUi->memResult->setPalette(colours);
    FUi->memResult->setPlainText(FModel.GetOutput(row));
}

void TfrmSaveReport::acCopyToClipboardExecute(bool all)
{
    // Without a current row the text is empty and the clipboard keeps what it held.
    const QString text = all ? FModel.GetCopyAllText()
                             : FUi->lbFiles->currentRow() < 0 ? QString()
                                                               : FModel.GetCopyText({FUi->lbFiles->currentRow()});
    // As Unicode, so file names of any script arrive intact.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}
