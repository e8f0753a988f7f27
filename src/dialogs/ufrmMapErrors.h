// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The script errors the map bridge collected while it called the page's
// functions, one line each (message, ": ", script).

#include <QByteArray>
#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

class TfrmMapErrors : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMapErrors(QWidget *owner);
    // Appends each line in order (8-bit texts in the system code page).
    void SetErrors(const QList<QByteArray> &lines);

    QListWidget *TntListBox1;
    QPushButton *btnOk;
};
