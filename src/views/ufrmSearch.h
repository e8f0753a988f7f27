// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search and filter dialog: builds a condition in the condition editor
// and manages the stored searches ("templates") on a private copy of the
// caller's store. OK hands the whole copy back; any other close only the
// stored searches.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TCustomImageSearchItem;
class TCustomLocationFavorites;
class TImageSearch;
class TImageSearchControls;
class TimageData;
namespace Ui {
class TfrmSearch;
}

class TfrmSearch : public TfrmLodestampCustomForm
{
    Q_OBJECT
public:
    struct TOptions {
        QString SettingsFileName;
        bool Imperial = false;
        double MapLatitude = 1000, MapLongitude = 1000;
        const TCustomLocationFavorites *Favorites = nullptr;
        TimageData *Image = nullptr;
    };
    TfrmSearch(QWidget *owner, const TOptions &options, TImageSearch *search);
    ~TfrmSearch() override;

    void SetFilterMode();
    [[nodiscard]] bool IsFilterMode() const { return FFilterMode; }
    void SetIncludeSubfolders(bool checked);
    [[nodiscard]] bool GetIncludeSubfolders() const;
    void SetTexts() override;

    // Fills the templates and builds the rows (showing does it).
    void Prepare();
    void FillTemplates();
    void UpdateButtons();
    void UpdateLayout();
    void SelectCurrentTemplate();
    void ConditionChanged(TCustomImageSearchItem *item);

    void coTemplatesSelect(int index);
    void btnTemplateAddOrRenameClick(bool renaming);
    void btnTemplateDeleteClick();
    void btnConditionsClearAllClick();
    void btnClearAllValuesClick();
    void btnUseCurrentImageValuesClick();
    void btnEditAsTextClick();
    void btnOkClick();

    [[nodiscard]] TImageSearch &WorkingCopy() { return *FWork; }
    [[nodiscard]] TImageSearchControls *Editor() const { return FEditor.get(); }

    // Opens the condition text editor; answers false on Cancel. Tests replace it.
    std::function<bool(const QString &title, QString &text)> EditText;

    QLabel *lblTemplates = nullptr;
    QComboBox *coTemplates = nullptr;
    QPushButton *btnTemplateRename = nullptr;
    QPushButton *btnTemplateDelete = nullptr;
    QGroupBox *grpConditions = nullptr;
    QWidget *pnlConditions = nullptr;
    QPushButton *btnEditAsText = nullptr;
    QPushButton *btnClearAllValues = nullptr;
    QPushButton *btnUseCurrentImageValues = nullptr;
    QPushButton *btnConditionsClearAll = nullptr;
    QPushButton *btnTemplateAdd = nullptr;
    QCheckBox *cbtnApplyToSubfolders = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void RebuildRows();

    std::unique_ptr<Ui::TfrmSearch> FUi;
    TImageSearch *FSearch;
    std::unique_ptr<TImageSearch> FWork;
    TOptions FOptions;
    std::unique_ptr<TImageSearchControls> FEditor;
    bool FFilterMode = false;
    bool FPrepared = false;
};
