// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditDataSelectFields.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/WindowRoutines.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lets the user tick which fields of a record to take, with extra boxes that limit some fields to
// their changed items or dates to their time zone. A click on one of these boxes changes FModel,
// and Sync then copies the model's checked and enabled states back to them. The model gets the
// state of the record's fields once, at construction, whereas SetCaptions reads the values from
// the record on each call. SetMode adapts the dialog to templates and pasting, and accept stores
// the choice if a settings file is named.
bool IsDateField(int fieldId)
{
    return fieldId == fiTakenDate || fieldId == fiCreatedDate || fieldId == fiReleaseDate;
}

// Gives the index for cbtnTimeZoneOnly and for the model's date calls. Ask IsDateField first,
// because an id that is neither the taken nor the created date comes out as dtReleased.
int DateOf(int fieldId)
{
    return fieldId == fiTakenDate ? TSelectFieldsModel::dtTaken
           : fieldId == fiCreatedDate ? TSelectFieldsModel::dtCreated
                                      : TSelectFieldsModel::dtReleased;
}

// Takes a snapshot for the model's constructor, so later changes to the record do not reach these
// states. For a field that is not a date the time zone is not asked for and the flag stays false.
std::map<int, TSelectFieldState> FieldStates(TimageData &record)
{
    std::map<int, TSelectFieldState> states;
    for (int fieldId : AllSelectFieldIds()) {
        TSelectFieldState state;
        state.Empty = record.IsItemEmpty(fieldId);
        state.Changed = record.GetItemChanged(fieldId);
        state.HasTimeZoneText = IsDateField(fieldId) && !record.GetDateTimeZoneText(fieldId).isEmpty();
        states[fieldId] = state;
    }
    return states;
}

// How much of a value a check box caption and a tool tip show.
constexpr int ValueCaptionCharacters = 60;
constexpr int ValueToolTipCharacters = 1000;

QString OffsetText(TimageData &record, int fieldId)
{
    const QString text = QString::fromUtf8(record.GetDateTimeZoneText(fieldId));
    // The dash keeps a time zone box from losing its whole caption when values are shown and the
    // date has no offset.
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// A value read from an image shows as typed; a very long one is cut.
QString ValueToolTip(const QString &text)
{
    return PlainToolTip(ElidedValue(text, ValueToolTipCharacters));
}

} // namespace

TfrmEditDataSelectFields::TfrmEditDataSelectFields(QWidget *owner, TimageData &record,
                                                   const QString &settingsFileName, const QString &section,
                                                   bool imperial)
    : TfrmLodestampCustomForm(owner), FRecord(record), FSettingsFileName(settingsFileName), FSection(section),
      FImperial(imperial), FModel(std::make_unique<TSelectFieldsModel>(FieldStates(record)))
{
    setObjectName(QStringLiteral("frmEditDataSelectFields"));
    SetHelpContext(1530);
    setWindowTitle(GetUiText(234));
    auto *layout = new QGridLayout(ContentPanel());
    // Row and Column place the five groups in a grid three columns wide; the cell left over, row 1
    // and column 2, takes grpAll further down.
    const struct {
        TSelectFieldGroup Group;
        const char *Name;
        quint16 Caption;
        int Row, Column;
    } groups[] = {
        {TSelectFieldGroup::Location, "grpLocationInfo", 231, 0, 0},
        {TSelectFieldGroup::SourceDescription, "grpSourceDescription", 445, 0, 1},
        {TSelectFieldGroup::Contact, "grpContact", 447, 0, 2},
        {TSelectFieldGroup::CategoriesKeywords, "grpCategoriesAndKeywords", 446, 1, 0},
        {TSelectFieldGroup::Date, "grpDate", 448, 1, 1},
    };
    for (const auto &entry : groups) {
        auto *box = new QGroupBox(GetUiText(entry.Caption), ContentPanel());
        box->setObjectName(QLatin1String(entry.Name));
        auto *boxLayout = new QVBoxLayout(box);
        for (int fieldId : SelectFieldIds(entry.Group)) {
            auto *check = new QCheckBox(box);
            check->setObjectName(QStringLiteral("cbtn") + QString::fromLatin1(GetFieldKey(fieldId)));
            check->setProperty("fieldId", fieldId);
            boxLayout->addWidget(check);
            FieldBoxes[fieldId] = check;
            // The signal is clicked, not toggled, because setChecked does not emit clicked. Sync
            // can therefore set the boxes without coming back into this handler.
            connect(check, &QCheckBox::clicked, this, [this, fieldId](bool on) {
                FModel->SetChecked(fieldId, on);
                Sync();
            });
            // Adds the extra box directly after its field's own box, so it stands right below the
            // field it limits. The pointer is passed by reference so that the member itself is
            // set.
            const auto option = [box, boxLayout](QCheckBox *&target, const char *name, const QString &text) {
                target = new QCheckBox(text, box);
                target->setObjectName(QLatin1String(name));
                boxLayout->addWidget(target);
            };
            if (fieldId == fiSuppCategories)
                option(cbtnSuppCategoriesChangedItemsOnly, "cbtnSuppCategoriesChangedItemsOnly", GetUiText(452));
            else if (fieldId == fiKeywords)
                option(cbtnKeywordsChangedItemsOnly, "cbtnKeywordsChangedItemsOnly", GetUiText(452));
            else if (IsDateField(fieldId))
                option(cbtnTimeZoneOnly[DateOf(fieldId)],
                       fieldId == fiTakenDate     ? "cbtnTakenDateTimeZoneOnly"
                       : fieldId == fiCreatedDate ? "cbtnCreatedDateTimeZoneOnly"
                                                  : "cbtnReleaseDateTimeZoneOnly",
                       GetUiText(748));
        }
        boxLayout->addStretch();
        auto *buttons = new QHBoxLayout;
        auto *all = new QPushButton(GetUiText(215), box);
        auto *none = new QPushButton(GetUiText(216), box);
        buttons->addWidget(all);
        buttons->addWidget(none);
        boxLayout->addLayout(buttons);
        // The handlers capture this copy by value, since entry refers to a local array that is
        // gone when the buttons are clicked.
        const TSelectFieldGroup group = entry.Group;
        connect(all, &QPushButton::clicked, this, [this, group] { FModel->SelectGroup(group, true); Sync(); });
        connect(none, &QPushButton::clicked, this, [this, group] { FModel->SelectGroup(group, false); Sync(); });
        FGroupButtons.push_back({group, {all, none}});
        layout->addWidget(box, entry.Row, entry.Column);
    }
    // The pairs copy the two pointers, so this has to follow the loop that creates the boxes, and
    // SelectFieldIds must have listed both fields by then.
    for (const auto &[check, id] : {std::pair{cbtnKeywordsChangedItemsOnly, 38}, std::pair{cbtnSuppCategoriesChangedItemsOnly, 37}})
        connect(check, &QCheckBox::clicked, this, [this, fieldId = id](bool on) {
            FModel->SetChangedItemsOnly(fieldId, on);
            Sync();
        });
    for (int date = 0; date < 3; ++date)
        connect(cbtnTimeZoneOnly[date], &QCheckBox::clicked, this, [this, date](bool on) {
            FModel->SetTimeZoneOnly(date, on);
            Sync();
        });
    auto *grpAll = new QGroupBox(ContentPanel());
    grpAll->setObjectName(QStringLiteral("grpAll"));
    auto *allLayout = new QVBoxLayout(grpAll);
    cbtnShowValues = new QCheckBox(GetUiText2(273), grpAll);
    cbtnShowValues->setObjectName(QStringLiteral("cbtnShowValues"));
    cbtnAllowToCopyEmptyFields = new QCheckBox(GetUiText2(272), grpAll);
    cbtnAllowToCopyEmptyFields->setObjectName(QStringLiteral("cbtnAllowToCopyEmptyFields"));
    // Starts ticked but hidden; SetMode unticks it for templates and pasting and shows it only for
    // pasting.
    cbtnAllowToCopyEmptyFields->setChecked(true);
    cbtnAllowToCopyEmptyFields->hide();
    allLayout->addWidget(cbtnShowValues);
    allLayout->addWidget(cbtnAllowToCopyEmptyFields);
    allLayout->addStretch();
    btnAll = new QPushButton(GetUiText(215), grpAll);
    btnChanged = new QPushButton(GetUiText(451), grpAll);
    btnNone = new QPushButton(GetUiText(216), grpAll);
    for (QPushButton *button : {btnAll, btnChanged, btnNone})
        allLayout->addWidget(button);
    layout->addWidget(grpAll, 1, 2);
    connect(btnAll, &QPushButton::clicked, this, [this] { FModel->SelectAll(); Sync(); });
    connect(btnChanged, &QPushButton::clicked, this, [this] { FModel->SelectChanged(); Sync(); });
    connect(btnNone, &QPushButton::clicked, this, [this] { FModel->SelectNone(); Sync(); });
    // Needs no Sync, because only captions and tool tips change, not the choice.
    connect(cbtnShowValues, &QCheckBox::clicked, this, &TfrmEditDataSelectFields::SetCaptions);
    connect(cbtnAllowToCopyEmptyFields, &QCheckBox::clicked, this, [this](bool on) {
        FModel->SetIncludeEmpty(on);
        Sync();
    });

    // Without a file name nothing is remembered: the choice is not read here and accept does not
    // write it. Loading comes before Sync so that the boxes open with the stored choice.
    if (!FSettingsFileName.isEmpty()) {
        platform::IniFile ini(FSettingsFileName);
        const TSelectFieldsChoice choice = ReadSelectFieldsChoice(ini, FSection);
        FModel->LoadChoice(choice.FieldIds, choice.OnlyChangedKeywords, choice.OnlyChangedSuppCategories);
    }
    SetCaptions();
    Sync();
}

TfrmEditDataSelectFields::~TfrmEditDataSelectFields() = default;

// The model gets the mode first, because SetCaptions asks it how to show dates and Sync asks it
// for the states. Nothing here reverses an earlier call: once btnChanged is hidden for pasting, a
// later mode does not bring it back.
void TfrmEditDataSelectFields::SetMode(int mode)
{
    FModel->SetMode(mode);
    if (mode == TSelectFieldsModel::smTemplate) {
        setWindowTitle(GetUiText(707));
        cbtnAllowToCopyEmptyFields->setChecked(false);
    } else if (mode == TSelectFieldsModel::smPaste) {
        btnChanged->hide();
        cbtnAllowToCopyEmptyFields->show();
        cbtnAllowToCopyEmptyFields->setChecked(false);
    }
    SetCaptions();
    Sync();
}

// Bold type follows the record as it is at the time of the call, while the button follows the
// model. Sync does not touch btnChanged, so the state set here stays until the next call.
void TfrmEditDataSelectFields::MarkChangedFields()
{
    for (auto [fieldId, check] : FieldBoxes) {
        QFont font = check->font();
        font.setBold(FRecord.GetItemChanged(fieldId));
        check->setFont(font);
    }
    btnChanged->setEnabled(FModel->HasChangedFields());
}

// Acts only when show is false, and there is no way back through this method, as true returns at
// once. The date must be 0 to 2, the index into cbtnTimeZoneOnly. The model is told as well, so
// that it takes the hidden option into account when Sync asks for the states.
void TfrmEditDataSelectFields::HideTimeZoneOnly(int date, bool show)
{
    if (show)
        return;
    FModel->SetTimeZoneOnlyVisible(date, false);
    cbtnTimeZoneOnly[date]->setChecked(false);
    cbtnTimeZoneOnly[date]->hide();
    Sync();
}

void TfrmEditDataSelectFields::SetCaptions()
{
    const bool values = cbtnShowValues->isChecked();
    // Outside copy mode a date field is represented by its time zone offset instead of by the date
    // itself.
    const bool datesByOffset = FModel->Mode() != TSelectFieldsModel::smCopy;
    for (auto [fieldId, check] : FieldBoxes) {
        const QString caption = GetFieldCaption(fieldId);
        QString value;
        if (IsDateField(fieldId) && datesByOffset)
            value = OffsetText(FRecord, fieldId);
        else
            value = FRecord.GetItemText(fieldId, srcCurrent, true, true, 1, FImperial, "EN", 999);
        // With values on, a keyword list of 200 characters is cut to the 60-character limit on the
        // box and the caption moves to the tool tip. With values off the caption is on the box and
        // the tip has room for all 200. A date outside copy mode keeps its caption either way,
        // because the time zone box below it already shows the offset.
        const bool swap = values && !(IsDateField(fieldId) && datesByOffset);
        // Values come from image files: shown as plain text only, and in
        // one short line whatever their length.
        check->setText(swap ? ElidedValue(value, ValueCaptionCharacters) : caption);
        check->setToolTip(ValueToolTip(swap ? caption : value));
    }
    // The order must match the indexes that DateOf returns, since dates[date] and
    // cbtnTimeZoneOnly[date] have to mean the same date.
    const int dates[] = {fiTakenDate, fiCreatedDate, fiReleaseDate};
    for (int date = 0; date < 3; ++date) {
        const QString offset = OffsetText(FRecord, dates[date]);
        cbtnTimeZoneOnly[date]->setText(values ? offset : GetUiText(748));
        cbtnTimeZoneOnly[date]->setToolTip(ValueToolTip(values ? GetUiText(748) : offset));
    }
}

// Refreshes the whole set of field boxes, not just the one clicked, because a group button or a
// mode change can affect many at once. The boxes for showing values and for empty fields are left
// as they are.
void TfrmEditDataSelectFields::Sync()
{
    for (auto [fieldId, check] : FieldBoxes) {
        check->setEnabled(FModel->IsEnabled(fieldId));
        check->setChecked(FModel->IsChecked(fieldId));
    }
    for (auto [check, fieldId] : {std::pair{cbtnKeywordsChangedItemsOnly, 38}, std::pair{cbtnSuppCategoriesChangedItemsOnly, 37}}) {
        check->setChecked(FModel->ChangedItemsOnly(fieldId));
        check->setEnabled(FModel->IsChangedItemsOnlyEnabled(fieldId));
    }
    for (int date = 0; date < 3; ++date) {
        cbtnTimeZoneOnly[date]->setChecked(FModel->TimeZoneOnly(date));
        cbtnTimeZoneOnly[date]->setEnabled(FModel->IsTimeZoneOnlyEnabled(date));
    }
    for (auto &[group, buttons] : FGroupButtons) {
        buttons.first->setEnabled(FModel->IsGroupEnabled(group));
        buttons.second->setEnabled(FModel->IsGroupEnabled(group));
    }
    btnOk->setEnabled(FModel->IsOkEnabled());
}

// Carries only the limits on how dates, keywords and supplementary categories are copied. The
// chosen field ids are not put in, so a caller has to get them separately.
TimageData::TCopyOptions TfrmEditDataSelectFields::CopyOptions() const
{
    TimageData::TCopyOptions options;
    options.TakenOffsetOnly = GetTakenDateTimeZoneOnly();
    options.CreatedOffsetOnly = GetCreatedDateTimeZoneOnly();
    options.ReleaseOffsetOnly = GetReleaseDateTimeZoneOnly();
    options.MergeKeywords = KeywordsChangedItemsOnly();
    options.MergeSuppCategories = SuppCategoriesChangedItemsOnly();
    return options;
}

void TfrmEditDataSelectFields::accept()
{
    // Repeats the test behind btnOk, because accept can also be called without a click on that
    // button.
    if (!FModel->IsOkEnabled())
        return;
    if (!FSettingsFileName.isEmpty()) {
        TSelectFieldsChoice choice;
        // The choice is put together in full before the file is opened for writing. The block then
        // ends the ini object before the base class closes the dialog.
        choice.FieldIds = FModel->ChoiceToStore();
        choice.OnlyChangedKeywords = FModel->ChangedItemsOnly(fiKeywords);
        choice.OnlyChangedSuppCategories = FModel->ChangedItemsOnly(fiSuppCategories);
        platform::IniFile ini(FSettingsFileName, platform::IniFile::Mode::WriteThrough);
        WriteSelectFieldsChoice(ini, FSection, choice);
    }
    TfrmLodestampCustomForm::accept();
}
