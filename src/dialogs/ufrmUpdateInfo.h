// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The update information: asks the product's web site for the newest
// version of the program when it is created and tells whether it is newer
// than the running one, with links to the download and the list of changes,
// and a button that looks for new or updated language packs. The caller reads
// the result fields and shows the dialog or not.

#include "dialogs/DialogRunner.h"
#include "platform/DateTime.h"

#include <QDialog>
#include <QString>

#include <memory>

class TSettings;

class QLabel;
class QPushButton;

namespace Ui {
class TfrmUpdateInfo;
}

class TfrmUpdateInfo : public QDialog
{
    Q_OBJECT

public:
    // Asks the site at once; on success [Misc] LastAutocheckForUpdate
    // becomes now.
    TfrmUpdateInfo(QWidget *owner, TSettings &settings, TDateTime now = platform::Now());
    // With the site's answer that the caller asked for already.
    TfrmUpdateInfo(QWidget *owner, TSettings &settings, bool newer, const QString &version, TDateTime releaseDate);
    ~TfrmUpdateInfo() override;

    // Escape and the window frame close with Cancel's result.
    void reject() override;

    bool FetchFailed = true;
    bool NewerAvailable = false;
    QString NewVersion;
    TDateTime NewReleaseDate = 0;

    // Sets the texts again (after a language pack came in).
    void FillTexts();
    // Opens the language-pack dialog, or says that there is none.
    void btnCheckForNewOrUpdatedLanguagesClick();
    // Shows the language-pack dialog; exec when empty.
    TDialogRunner DialogRunner;

    // The controls of the form.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lblLink = nullptr;
    QLabel *lblLinkChanges = nullptr;
    QPushButton *btnCheckForNewOrUpdatedLanguages = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void Setup();

    std::unique_ptr<Ui::TfrmUpdateInfo> FUi;
    TSettings &FSettings;
};
