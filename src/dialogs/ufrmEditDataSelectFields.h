// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The field-selection dialog: which fields an operation takes over from one
// image record (copy to all images, save as template, assign a template).
// Its rules live in TSelectFieldsModel; the choice is remembered per purpose
// in "config.ini".
#include "dialogs/SelectFieldsModel.h"
#include "imagedata/ImageData.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;

class TfrmEditDataSelectFields : public TfrmLodestampCustomForm {
    Q_OBJECT

public:
    // settingsFileName empty: nothing is read or stored. record is not owned.
    TfrmEditDataSelectFields(QWidget *owner, TimageData &record, const QString &settingsFileName,
                             const QString &section, bool imperial = false);
    ~TfrmEditDataSelectFields() override;

    void SetMode(int mode);
    // Bold captions for the fields that differ from the file.
    void MarkChangedFields();
    void HideTakenDateTimeZoneOnly(bool show) { HideTimeZoneOnly(TSelectFieldsModel::dtTaken, show); }
    void HideCreatedDateTimeZoneOnly(bool show) { HideTimeZoneOnly(TSelectFieldsModel::dtCreated, show); }
    void HideReleaseDateTimeZoneOnly(bool show) { HideTimeZoneOnly(TSelectFieldsModel::dtReleased, show); }

    [[nodiscard]] std::vector<int> GetSelectedFields() const { return FModel->GetSelectedFields(); }
    [[nodiscard]] bool GetTakenDateTimeZoneOnly() const { return FModel->TimeZoneOnly(TSelectFieldsModel::dtTaken); }
    [[nodiscard]] bool GetCreatedDateTimeZoneOnly() const
    {
        return FModel->TimeZoneOnly(TSelectFieldsModel::dtCreated);
    }
    [[nodiscard]] bool GetReleaseDateTimeZoneOnly() const
    {
        return FModel->TimeZoneOnly(TSelectFieldsModel::dtReleased);
    }
    [[nodiscard]] bool KeywordsChangedItemsOnly() const { return FModel->ChangedItemsOnly(38); }
    [[nodiscard]] bool SuppCategoriesChangedItemsOnly() const { return FModel->ChangedItemsOnly(37); }
    [[nodiscard]] TSelectFieldsModel &Model() { return *FModel; }
    // The options the chosen fields are copied with.
    [[nodiscard]] TimageData::TCopyOptions CopyOptions() const;

    void accept() override;

    std::map<int, QCheckBox *> FieldBoxes;
    QCheckBox *cbtnKeywordsChangedItemsOnly = nullptr, *cbtnSuppCategoriesChangedItemsOnly = nullptr;
    QCheckBox *cbtnTimeZoneOnly[3] = {};
    QCheckBox *cbtnShowValues = nullptr, *cbtnAllowToCopyEmptyFields = nullptr;
    QPushButton *btnAll = nullptr, *btnChanged = nullptr, *btnNone = nullptr;

private:
    void HideTimeZoneOnly(int date, bool show);
    void Sync();
    void SetCaptions();

    TimageData &FRecord;
    QString FSettingsFileName;
    QString FSection;
    bool FImperial;
    std::unique_ptr<TSelectFieldsModel> FModel;
    std::vector<std::pair<TSelectFieldGroup, std::pair<QPushButton *, QPushButton *>>> FGroupButtons;
};
