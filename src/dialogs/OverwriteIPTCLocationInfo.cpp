// SPDX-License-Identifier: GPL-3.0-or-later
#include "OverwriteIPTCLocationInfo.h"

#include "ImagePreview.h"
#include "foundation/Strings.h"
#include "geodata/LocationDialogs.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a modal question that sets four old location texts beside four new ones, next to an image
// preview, and reports the pressed button as the dialog result. The constructor creates all
// controls; the caller then sets the image, the button set and the check box before running the
// dialog. Each button ends it through done() with its own answer, and reject() does the same for
// Cancel. The check box is independent of the answer and can be read after the dialog has closed.
QString WithColon(int text)
{
    return GetUiText(text) + GetUiText(909);
}

QLineEdit *ReadOnlyEdit(const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    // Puts the cursor at the start so that a text longer than the box shows its beginning, not its
    // end.
    edit->setCursorPosition(0);
    return edit;
}

} // namespace

TfrmOverwriteIPTCLocationInfo::TfrmOverwriteIPTCLocationInfo(QWidget *owner, const QString &oldCountry,
                                                             const QString &newCountry, const QString &oldState,
                                                             const QString &newState, const QString &oldCity,
                                                             const QString &newCity, const QString &oldSublocation,
                                                             const QString &newSublocation)
    : QDialog(owner)
{
    setWindowTitle(GetUiText(376));

    // The three arrays and the members edOld and edNew share one index order: country, state,
    // city, sublocation. A change of order or count must be made in all of them, and in the loop
    // bound below.
    const int captions[] = {222, 224, 225, 226};
    const QString oldValues[] = {oldCountry, oldState, oldCity, oldSublocation};
    const QString newValues[] = {newCountry, newState, newCity, newSublocation};
    const auto group = [&](const QString &title, const QString *values, QLineEdit **edits, bool markChanges) {
        auto *box = new QWidget(this);
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        // The title spans both columns in row 0, which is why the field rows start at i + 1.
        grid->addWidget(new QLabel(title, box), 0, 0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            grid->addWidget(new QLabel(WithColon(captions[i]), box), i + 1, 0);
            edits[i] = ReadOnlyEdit(values[i], box);
            // The comparison is exact, so a difference in case or spacing alone also turns the new
            // text red. The palette is copied and changed per edit, leaving the others in their
            // normal colour.
            if (markChanges && values[i] != oldValues[i]) {
                QPalette palette = edits[i]->palette();
                palette.setColor(QPalette::Text, Qt::red);
                edits[i]->setPalette(palette);
            }
            grid->addWidget(edits[i], i + 1, 1);
        }
        grid->setColumnStretch(1, 1);
        return box;
    };
    auto *fields = new QVBoxLayout;
    fields->addWidget(group(WithColon(377), oldValues, edOld, false));
    fields->addWidget(group(WithColon(378), newValues, edNew, true));

    pnlPreview = new QWidget(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFixedSize(200, 150);
    FView = CreateDialogPreview(this, pnlPreview);
    auto *top = new QHBoxLayout;
    top->addWidget(pnlPreview, 0, Qt::AlignTop);
    top->addLayout(fields, 1);

    cbEmptyFieldsOnly = new QCheckBox(GetUiText(383), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbEmptyFieldsOnly);
    buttons->addStretch();
    const auto addButton = [&](int caption, TOverwriteAnswer answer) {
        auto *button = new QPushButton(GetUiText(caption), this);
        // With auto-default on, a focused button would take over as the default one; switching it
        // off keeps Yes as the button Enter presses from the other controls.
        button->setAutoDefault(false);
        // The answer is captured by value because the lambda runs long after addButton has
        // returned.
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons->addWidget(button);
        return button;
    };
    btnYes = addButton(379, oaYes);
    btnYes->setDefault(true);
    btnYesToAll = addButton(380, oaYesToAll);
    btnNo = addButton(381, oaNo);
    btnNoToAll = addButton(382, oaNoToAll);
    btnCancel = addButton(9, oaCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The extra 160 pixels go to the text column, since the preview has a fixed width and the
    // edits' column is the one that stretches.
    resize(sizeHint().width() + 160, sizeHint().height());
}

void TfrmOverwriteIPTCLocationInfo::ShowImage(const QString &fileName)
{
    FView->ShowImage(fileName, QString(), 0);
}

void TfrmOverwriteIPTCLocationInfo::SetMultipleImages(bool multiple)
{
    // Hiding a button leaves its connection and the other buttons untouched, so this may be called
    // repeatedly before the dialog is shown.
    btnYesToAll->setVisible(multiple);
    btnNoToAll->setVisible(multiple);
    // One image: Yes and No only; Cancel stays reachable through Escape.
    btnCancel->setVisible(multiple);
}

void TfrmOverwriteIPTCLocationInfo::SetSetEmptyFieldsOnly(bool emptyOnly)
{
    cbEmptyFieldsOnly->setChecked(emptyOnly);
}

bool TfrmOverwriteIPTCLocationInfo::GetSetEmptyFieldsOnly() const
{
    return cbEmptyFieldsOnly->isChecked();
}

void TfrmOverwriteIPTCLocationInfo::reject()
{
    // Goes through done() so that the dialog closes normally while exec() returns one of the
    // declared answers.
    done(oaCancel);
}
