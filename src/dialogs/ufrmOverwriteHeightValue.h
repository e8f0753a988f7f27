// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The question whether an altitude found on the web may replace the one an
// image holds. Its modal result: Yes 6, Yes to all 10, No 7, No to all 9,
// Cancel 2 (also Escape and the close box).

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImageView;

class TfrmOverwriteHeightValue : public QDialog {
    Q_OBJECT
public:
    TfrmOverwriteHeightValue(QWidget *owner, double oldAltitude, double newAltitude);

    void ShowImage(const QString &fileName);
    // False: the last or only image; only Yes and No remain.
    void SetMultipleImages(bool multiple);
    [[nodiscard]] bool GetSetEmptyFieldsOnly() const;
    void SetSetEmptyFieldsOnly(bool emptyOnly);
    void reject() override;

    QLabel *lblInfo;
    QLabel *lblOverwrite;
    QLineEdit *edHeightOld;
    QLineEdit *edHeightNew;
    QWidget *pnlPreview;
    QPushButton *btnYes;
    QPushButton *btnYesToAll;
    QPushButton *btnNo;
    QPushButton *btnNoToAll;
    QPushButton *btnCancel;
    QCheckBox *cbtnSetEmptyFieldsOnly;

    [[nodiscard]] TImageView &View() const { return *FView; }

private:
    TImageView *FView = nullptr;
};
