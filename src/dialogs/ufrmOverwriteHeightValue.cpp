// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmOverwriteHeightValue.h"

#include "dialogs/ImagePreview.h"
#include "foundation/Translation.h"
#include "geodata/LocationDialogs.h"
#include "platform/DelphiFormat.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows the value rounded to two decimals, 123.456 as 123.46, in the user's number format. The box
// is display only: it is read-only, and without a focus policy Tab passes over it.
QLineEdit *ValueBox(double value, QWidget *parent)
{
    auto *edit = new QLineEdit(platform::DelphiFormat(QStringLiteral("%.2f"), {value}, platform::userFormatSettings()),
                               parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

} // namespace

// The two altitudes are only displayed. The answer leaves the dialog as the result code of the
// pressed button, with the check box read separately through GetSetEmptyFieldsOnly.
TfrmOverwriteHeightValue::TfrmOverwriteHeightValue(QWidget *owner, double oldAltitude, double newAltitude)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOverwriteHeightValue"));
    setWindowTitle(GetText("Overwrite Altitude"));
    lblInfo = new QLabel(GetText("The following existing altitude value") + GetText(":"), this);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblOverwrite = new QLabel(GetText("will be overwritten by") + GetText(":"), this);
    lblOverwrite->setAlignment(Qt::AlignCenter);
    edHeightOld = ValueBox(oldAltitude, this);
    edHeightNew = ValueBox(newAltitude, this);
    pnlPreview = new QWidget(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setMinimumSize(160, 120);
    // The preview is built on pnlPreview, so the panel has to exist first. ShowImage and View()
    // dereference FView without a test and rely on it being set here.
    FView = CreateDialogPreview(this, pnlPreview);
    cbtnSetEmptyFieldsOnly = new QCheckBox(GetText("Set empty fields only"), this);

    auto *values = new QVBoxLayout;
    values->addWidget(lblInfo);
    values->addWidget(edHeightOld);
    values->addSpacing(8);
    values->addWidget(lblOverwrite);
    values->addWidget(edHeightNew);
    values->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(pnlPreview);
    top->addLayout(values, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [&](const char *caption, int result) {
        auto *b = new QPushButton(GetText(caption), this);
        // With auto-default off, a button does not become the default by getting the focus, so the
        // mark given to Yes below stays there.
        b->setAutoDefault(false);
        // The code is captured by value because the click comes long after this helper has
        // returned.
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(b);
        return b;
    };
    btnYes = button("Yes", oaYes);
    btnYesToAll = button("Yes to All", oaYesToAll);
    btnNo = button("No", oaNo);
    btnNoToAll = button("No to All", oaNoToAll);
    btnCancel = button("Cancel", oaCancel);
    btnYes->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(cbtnSetEmptyFieldsOnly);
    layout->addLayout(buttons);
}

void TfrmOverwriteHeightValue::ShowImage(const QString &fileName)
{
    FView->ShowImage(fileName, QString(), 0);
}

void TfrmOverwriteHeightValue::SetMultipleImages(bool multiple)
{
    // True changes nothing, so it does not bring back what an earlier call with false has hidden.
    if (multiple)
        return;
    btnYesToAll->hide();
    btnNoToAll->hide();
    btnCancel->hide();
    // The tick is cleared before the box disappears, because GetSetEmptyFieldsOnly reads the box
    // even while it is hidden. A later SetSetEmptyFieldsOnly(true) would set it again, so that
    // call belongs before this one.
    cbtnSetEmptyFieldsOnly->setChecked(false);
    cbtnSetEmptyFieldsOnly->hide();
}

bool TfrmOverwriteHeightValue::GetSetEmptyFieldsOnly() const
{
    return cbtnSetEmptyFieldsOnly->isChecked();
}

void TfrmOverwriteHeightValue::SetSetEmptyFieldsOnly(bool emptyOnly)
{
    cbtnSetEmptyFieldsOnly->setChecked(emptyOnly);
}

// QDialog sends Escape and the close box through reject(), which by itself would finish with 0.
// The override gives them the code of btnCancel, also when that button is hidden for a single
// image.
void TfrmOverwriteHeightValue::reject()
{
    done(oaCancel);
}
