// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmMovePositionOrAddDirection.h"

#include "foundation/Translation.h"
#include "platform/DelphiFormat.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Move and Add Direction both finish with 1 and differ only in AddDirection, while btnCancel
// finishes with 2 and Escape with QDialog's own 0. A caller should therefore test for 1 before it
// reads AddDirection.
TfrmMovePositionOrAddDirection::TfrmMovePositionOrAddDirection(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMovePositionOrAddDirection"));
    setWindowTitle(GetText("Changed Position"));
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    lblInfo = new QLabel(this);
    lblInfo->setTextFormat(Qt::PlainText); // it names the image
    lblInfo->setWordWrap(true);
    lblInfo->setMinimumWidth(300);
    btnMove = new QPushButton(this);
    btnAddDirection = new QPushButton(this);
    btnCancel = new QPushButton(GetText("Cancel"), this);
    auto *layout = new QGridLayout(this);
    layout->addWidget(Image1, 0, 0);
    layout->addWidget(lblInfo, 0, 1);
    layout->addWidget(btnMove, 1, 0, 1, 2);
    layout->addWidget(btnAddDirection, 2, 0, 1, 2);
    layout->addWidget(btnCancel, 3, 0, 1, 2);
    // The dialog keeps the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnMove, &QPushButton::clicked, this, [this] {
        // Set before done(), which ends the modal loop and emits the finished signals; a receiver
        // of those already reads the right choice.
        AddDirection = false;
        done(1);
    });
    connect(btnAddDirection, &QPushButton::clicked, this, [this] {
        AddDirection = true;
        done(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    // The label and two of the buttons have no text until this call, and both setters use widgets
    // created above, so they come last.
    SetImageName(QString());
    SetDirectionDefault(false);
}

void TfrmMovePositionOrAddDirection::SetImageName(const QString &name)
{
    if (!name.isEmpty()) {
        lblInfo->setText(platform::DelphiFormat(
            GetText("What do you want to do with image \"%s\" regarding the new selected map position?"), {name}));
        btnMove->setText(GetText("Move Image"));
        btnAddDirection->setText(GetText("Add/Move Point of View"));
    } else {
        lblInfo->setText(
            GetText("What do you want to be done with all selected images regarding the new selected map position?"));
        btnMove->setText(GetText("Move Images"));
        btnAddDirection->setText(GetText("Add/Move Points of View"));
    }
    // The two questions differ in length and the label wraps, so the height has to be worked out
    // again after each change of text.
    adjustSize();
}

void TfrmMovePositionOrAddDirection::SetDirectionDefault(bool addDirection)
{
    // Focus moves along with the default mark, because a focused push button in a dialog takes
    // over Enter; marking the default alone could leave Enter on the other button.
    QPushButton *chosen = addDirection ? btnAddDirection : btnMove;
    btnMove->setDefault(!addDirection);
    btnAddDirection->setDefault(addDirection);
    chosen->setFocus();
}
