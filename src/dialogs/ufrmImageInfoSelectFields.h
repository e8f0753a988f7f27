// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The custom-fields dialog of the metadata pane: the ExifTool groups of a
// group family and their tags, an ordered selection of groups and tags, and
// named selections kept as templates in "ImageInfo.ini".

#include "dialogs/ImageInfoSelectFields.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class TExifTool;
class TImageInfoFieldSets;

class TfrmImageInfoSelectFields : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmImageInfoSelectFields(QWidget *owner, TExifTool &exifTool, TImageInfoFieldSets &fieldSets);
    ~TfrmImageInfoSelectFields() override;
    void SetTexts() override;

    // 0 all, 1 general location, 2 specific location, 3 category.
    void coGroupCatSelect(int family);
    void btnShowTagsClick();
    void btnAddGroupClick();
    void btnAddSelectionClick();
    void btnDeleteGroupsSelectionClick();
    void btnDeleteTagsSelectionClick();
    void btnSelectionUpClick();
    void btnSelectionDownClick();
    void coTemplatesSelect(int index);
    void btnSaveClick();
    void btnRemoveClick();
    void btnOkClick();

    // The lists as the rules see them; Sync* copy the widgets' selection in.
    [[nodiscard]] TFieldList List(QListWidget *list) const;
    void Show(QListWidget *list, const TFieldList &entries);
    // Asks for a template name; false on Cancel. Tests replace it.
    std::function<bool(QString &name)> AskName;

    QLabel *lblGroupType = nullptr;
    QComboBox *coGroupCat = nullptr;
    QLabel *lblAvailableGroups = nullptr;
    QListWidget *lbAvailableGroups = nullptr;
    QToolButton *btnShowTags = nullptr;
    QToolButton *btnAddGroup = nullptr;
    QLabel *lblAvailableTags = nullptr;
    QListWidget *lbAvailableTags = nullptr;
    QToolButton *btnAddSelection = nullptr;
    QLabel *lblSelectedGroups = nullptr;
    QListWidget *lbSelectedGroups = nullptr;
    QToolButton *btnDeleteGroupsSelection = nullptr;
    QLabel *lblSelectedTags = nullptr;
    QListWidget *lbSelectedTags = nullptr;
    QToolButton *btnSelectionUp = nullptr;
    QToolButton *btnSelectionDown = nullptr;
    QToolButton *btnDeleteTagsSelection = nullptr;
    QLabel *lblTemplates = nullptr;
    QComboBox *coTemplates = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnRemove = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Applies a list rule to the widget's entries and shows the result.
    void Change(QListWidget *list, void (*rule)(TFieldList &));
    void UpdateStates();
    void FillSelection(const TTagList &list);
    void LoadTemplateNames(const QString &select = {});
    [[nodiscard]] QString Describe(const QByteArray &group, const QByteArray &tag) const;

    TExifTool &FExifTool;
    TImageInfoFieldSets &FFieldSets;
};
