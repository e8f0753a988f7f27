// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The question whether location texts found on the web may replace the ones
// an image holds: old and new values side by side, the new texts that differ
// in red. Its modal result is a TOverwriteAnswer (Yes 6, Yes to all 10, No 7,
// No to all 9, Cancel 2).
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImageView;

class TfrmOverwriteIPTCLocationInfo : public QDialog {
public:
    TfrmOverwriteIPTCLocationInfo(QWidget *owner, const QString &oldCountry, const QString &newCountry,
                                  const QString &oldState, const QString &newState, const QString &oldCity,
                                  const QString &newCity, const QString &oldSublocation,
                                  const QString &newSublocation);

    void ShowImage(const QString &fileName);
    // False: only Yes and No (Escape still answers Cancel), there being no
    // later image for the "to all" answers.
    void SetMultipleImages(bool multiple);
    void SetSetEmptyFieldsOnly(bool emptyOnly);
    [[nodiscard]] bool GetSetEmptyFieldsOnly() const;

    // Escape and the window frame answer Cancel, not QDialog's 0.
    void reject() override;

    [[nodiscard]] TImageView &View() const { return *FView; }

    QWidget *pnlPreview = nullptr;
    // Old and new country, state, city, sublocation.
    QLineEdit *edOld[4] = {};
    QLineEdit *edNew[4] = {};
    QPushButton *btnYes = nullptr;
    QPushButton *btnYesToAll = nullptr;
    QPushButton *btnNo = nullptr;
    QPushButton *btnNoToAll = nullptr;
    QPushButton *btnCancel = nullptr;
    QCheckBox *cbEmptyFieldsOnly = nullptr;

private:
    TImageView *FView = nullptr;
};
