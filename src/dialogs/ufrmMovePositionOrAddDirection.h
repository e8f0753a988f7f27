// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asked after an image marker was dragged: move the images there, or keep
// them and let them look at the new point. OK (1) with AddDirection telling
// which; anything else is Cancel.

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmMovePositionOrAddDirection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMovePositionOrAddDirection(QWidget *owner);
    // An empty name asks about all selected images.
    void SetImageName(const QString &name);
    // Which button Enter presses.
    void SetDirectionDefault(bool addDirection);

    bool AddDirection = false;
    QLabel *Image1;
    QLabel *lblInfo;
    QPushButton *btnMove;
    QPushButton *btnAddDirection;
    QPushButton *btnCancel;
};
