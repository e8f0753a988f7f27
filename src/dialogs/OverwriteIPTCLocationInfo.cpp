// SPDX-License-Identifier: GPL-3.0-or-later
#include "OverwriteIPTCLocationInfo.h"

#include "ImagePreview.h"
#include "foundation/Strings.h"
#include "geodata/LocationDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *ReadOnlyEdit(const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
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

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(GetUiText(377), this), 0, 1);
    grid->addWidget(new QLabel(GetUiText(378), this), 0, 2);
    const struct {
        quint16 caption;
        const QString &oldValue, &newValue;
    } rows[] = {
        {202, oldCountry, newCountry},
        {203, oldState, newState},
        {204, oldCity, newCity},
        {205, oldSublocation, newSublocation},
    };
    int row = 1;
    for (const auto &r : rows) {
        grid->addWidget(new QLabel(GetUiText(r.caption), this), row, 0);
        grid->addWidget(ReadOnlyEdit(r.oldValue, this), row, 1);
        grid->addWidget(ReadOnlyEdit(r.newValue, this), row, 2);
        ++row;
    }

    FImage = new QLabel(this);
    FImage->setMinimumSize(160, 120);
    FImage->setAlignment(Qt::AlignCenter);
    auto *top = new QHBoxLayout;
    top->addWidget(FImage);
    top->addLayout(grid, 1);

    FEmptyFieldsOnly = new QCheckBox(GetUiText(383), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButton = [&](quint16 caption, TOverwriteAnswer answer) {
        auto *button = new QPushButton(GetUiText(caption), this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons->addWidget(button);
        return button;
    };
    addButton(379, oaYes)->setDefault(true);
    FYesToAll = addButton(380, oaYesToAll);
    addButton(381, oaNo);
    FNoToAll = addButton(382, oaNoToAll);
    addButton(9, oaCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FEmptyFieldsOnly);
    layout->addLayout(buttons);
}

void TfrmOverwriteIPTCLocationInfo::ShowImage(const QString &fileName)
{
    ShowImagePreview(FImage, fileName);
}

void TfrmOverwriteIPTCLocationInfo::SetMultipleImages(bool multiple)
{
    FYesToAll->setVisible(multiple);
    FNoToAll->setVisible(multiple);
}

void TfrmOverwriteIPTCLocationInfo::SetSetEmptyFieldsOnly(bool emptyOnly)
{
    FEmptyFieldsOnly->setChecked(emptyOnly);
}

bool TfrmOverwriteIPTCLocationInfo::GetSetEmptyFieldsOnly() const
{
    return FEmptyFieldsOnly->isChecked();
}

void TfrmOverwriteIPTCLocationInfo::reject()
{
    done(oaCancel);
}
