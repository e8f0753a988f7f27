// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The language packs the product's web site offers that are newer than the
// installed ones or not installed at all; installs the chosen ones into the
// data folder's "locale" folder. The list is fetched when the dialog is
// created; the callers look at it before they show the dialog.

#include <QDialog>

#include <memory>
#include <vector>

class TLanguage;
class TSettings;

class QLabel;
class QListWidget;
class QPushButton;

namespace Ui {
class TfrmUpdatedLanguages;
}

class TfrmUpdatedLanguages : public QDialog
{
    Q_OBJECT

public:
    TfrmUpdatedLanguages(QWidget *owner, TSettings &settings);
    // With the list the caller fetched already.
    TfrmUpdatedLanguages(QWidget *owner, TSettings &settings, std::vector<std::unique_ptr<TLanguage>> languages);
    ~TfrmUpdatedLanguages() override;

    // Escape and the window frame close with Cancel's result.
    void reject() override;

    [[nodiscard]] int GetCount() const { return int(Languages.size()); }
    // True when an entry is the current user-interface language.
    [[nodiscard]] bool HasCurrentLanguage() const;

    void SetTexts();
    // Installs the selected packs from the top; the first error is shown and
    // ends the installation, the installed ones are gone from the list.
    void btnInstallClick();

    // Empty after a failed fetch.
    std::vector<std::unique_ptr<TLanguage>> Languages;
    bool FetchFailed = false;
    // The controls of the form.
    QLabel *lblNewOrUpdatedLanguages = nullptr;
    QListWidget *TntListBox1 = nullptr;
    QPushButton *btnInstall = nullptr;
    QPushButton *btnOk = nullptr;

private:
    std::unique_ptr<Ui::TfrmUpdatedLanguages> FUi;
    void Setup();
    void FillList();
    void UpdateInstallButton();

    TSettings &FSettings;
};
