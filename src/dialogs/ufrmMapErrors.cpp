// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmMapErrors.h"

#include "foundation/Translation.h"
#include "platform/CodePage.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The list starts empty and takes all the spare height above the button row, so SetErrors has to
// be called to give it content.
TfrmMapErrors::TfrmMapErrors(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMapErrors"));
    setWindowTitle(GetText("Map Errors"));
    // These flags replace the default set: the window gets a title bar menu and a close box, but
    // no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    TntListBox1 = new QListWidget(this);
    TntListBox1->setObjectName(QStringLiteral("TntListBox1"));
    layout->addWidget(TntListBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(GetText("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    // Both Enter and Escape close it; the result is not used.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);
}

// Rows are added after those already there and the list is not cleared: calls with 2 and then 3
// lines leave 5 rows. An empty list changes nothing.
void TfrmMapErrors::SetErrors(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines)
        TntListBox1->addItem(platform::fromAnsi(line));
}
