// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Adjust Columns and Captions": the file list's columns, the thumbnail
// captions and the three kinds of hints, edited in place in the settings'
// field sets with named layout templates; Cancel puts everything back.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class TImageInfoFields;
namespace Ui {
class TfrmSetColumnsAndCaptions;
}

// What the dialog edits of the settings (not owned).
struct TColumnsAndCaptionsSettings {
    TImageInfoFields *ListviewFields = nullptr;
    TImageInfoFields *ThumbnailFields = nullptr;
    TImageInfoFields *HintFields = nullptr;
    TImageInfoFields *ThumbnailHintFields = nullptr;
    TImageInfoFields *MapHintFields = nullptr;
    int *ThumbnailSize = nullptr;
    bool *ShowThumbnailCaption = nullptr;
    QString *LayoutName = nullptr; // "#" for the default layout
    QString ConfigFileName;
};

class TfrmSetColumnsAndCaptions : public TfrmLodestampCustomForm
{
    Q_OBJECT
public:
    TfrmSetColumnsAndCaptions(QWidget *owner, const TColumnsAndCaptionsSettings &settings);
    ~TfrmSetColumnsAndCaptions() override;

    void SetActivePage(int index);
    void SetTexts() override;
    // Called after every change the user makes.
    std::function<void(TfrmSetColumnsAndCaptions *sender)> OnChange;

    void FillLists();
    void ApplyLists();
    void UpdateControls();
    void LoadTemplateList();
    void OnCtrlChange();
    void OnUpOrDown(bool up);
    void OnCheckOrUncheckAll(bool check);
    void acAddOrRemoveGroupExecute();
    void OnGetFromOther();
    void coTemplatesClick(int index);
    void btnSaveClick();
    void btnRemoveClick();
    [[nodiscard]] QListWidget *ActiveList() const;

    // Stands in for the name input box in tests: answers false on Cancel.
    std::function<bool(QString &name)> AskName;

    QTabWidget *pc = nullptr;
    QTabWidget *pcHints = nullptr;
    QListWidget *lbListViewColumns = nullptr;
    QListWidget *lbThumbnailCaptions = nullptr;
    QListWidget *lbHintsReport = nullptr;
    QListWidget *lbHintsThumbnails = nullptr;
    QListWidget *lbHintsMap = nullptr;
    QLabel *lblThumbnailSize = nullptr;
    QSlider *tbThumbnailSize = nullptr;
    QCheckBox *cbtnShowThumbnailCaption = nullptr;
    QCheckBox *cbtnHintsReportShowThumbnail = nullptr;
    QCheckBox *cbtnHintsThumbsShowThumbnail = nullptr;
    QPushButton *btnHintsReportGetFromThumbnails = nullptr;
    QPushButton *btnHintsThumbnailsGetFromReport = nullptr;
    QPushButton *btnAddOrRemoveGroup = nullptr;
    QLabel *lblTemplates = nullptr;
    QComboBox *coTemplates = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnRemove = nullptr;

protected:
    void done(int result) override;

private:
    [[nodiscard]] bool IsHintList(const QListWidget *list) const;
    void FillList(QListWidget *list, TImageInfoFields &fields, bool hint);

    std::unique_ptr<Ui::TfrmSetColumnsAndCaptions> FUi;
    TColumnsAndCaptionsSettings FSettings;
    std::unique_ptr<TImageInfoFields> FSaved[5];
    int FSavedSize = 120;
    bool FSavedCaption = true;
    bool FFilling = false;
    std::vector<std::pair<QPushButton *, QPushButton *>> FUpDown;
    std::vector<std::pair<QPushButton *, QPushButton *>> FAllNone;
};
