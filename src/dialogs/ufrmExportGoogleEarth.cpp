// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmExportGoogleEarth.h"

#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "imagedata/ImageData.h"
#include "imagedata/TextTemplates.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"
#include "ui_ufrmExportGoogleEarth.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Dialog for the options of an export to Google Earth. It works on a plain set of values:
// FillControls puts the options into the controls, GetValues reads them back, and the enabled
// states are computed from the result. A user's change ends in UserChanged, which drops the
// template selection and refreshes states and example; FLoading keeps it quiet while code fills
// the controls. Values go into the caller's options on OK and when a template is saved, while the
// lists of recent entries are handed back only on OK.
constexpr int FieldIdRole = Qt::UserRole;
// Both roles are stored with each item, so that GetValues can rebuild the field rows from the list
// box alone, without a second list to keep in step.
constexpr int GroupStartRole = Qt::UserRole + 1;

// Draws a line above every row but the first that starts a group.
class TFieldGroupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row is painted first, so its background cannot cover the line. The first row gets none
    // even when it starts a group, since there is nothing above it to separate.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.row() == 0 || !index.data(GroupStartRole).toBool())
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        painter->restore();
    }
};

// The colon is added after the translation, so a text such as "Custom" needs only one entry for
// use with and without it.
QString TextWithColon(const char *text)
{
    return GetText(text) + QLatin1Char(':');
}

} // namespace

// The order matters: ranges before values, languages before FillControls looks one up, and
// connections last, so the first filling triggers no handler. Settings and options are held by
// reference and must outlive the dialog. The recent lists are copies, which leaves those of the
// options untouched until OK.
TfrmExportGoogleEarth::TfrmExportGoogleEarth(QWidget *owner, const TSettings &settings,
                                             TExportGoogleEarthSettings &options, std::vector<TimageData *> images)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmExportGoogleEarth>()), FSettings(settings),
      FOptions(options), FImages(std::move(images)), FRecentCaptions(options.MRUCustomCaptions),
      FRecentWebAddresses(options.MRUWebAddresses)
{
    setObjectName(QStringLiteral("frmExportGoogleEarth"));
    FUi->setupUi(ContentPanel());
    SetHelpContext(HelpContextId);
    // Kept as a replaceable function; btnSaveClick gets the template name through it.
    AskName = [this](QString &name) { return InputTemplateName(this, name); };

    // Set before the values, because a spin box cuts them to its range. With Qt's default of 0 to
    // 99, a value of 400 would turn into 99.
    FUi->edThumbnailSize->setRange(ExportThumbnailSizeMin, ExportThumbnailSizeMax);
    FUi->edThumbnailQuality->setRange(ExportThumbnailQualityMin, ExportThumbnailQualityMax);
    FUi->edTrackWidth->setRange(ExportTrackWidthMin, ExportTrackWidthMax);
    FUi->btnFieldUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    FUi->btnFieldDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // The list box owns the delegate as its parent; setItemDelegate does not take it over.
    FUi->lbInfoFields->setItemDelegate(new TFieldGroupDelegate(FUi->lbInfoFields));
    FUi->btnTrackColorCustom->SetIniFile(settings.ConfigFileName);
    FUi->btnTrackColorCustom->SetIniSection(QStringLiteral("TracksCustomColors"));

    SetTexts();
    FillLanguages();
    FillRecentList(FUi->edCaptionCustom, FRecentCaptions);
    FillRecentList(FUi->edWebsite, FRecentWebAddresses);
    FillTemplateNames({});
    FillControls();
    ConnectControls();
}

// Defined where the included ui header makes the class held by FUi complete, which its deletion
// needs.
TfrmExportGoogleEarth::~TfrmExportGoogleEarth() = default;

void TfrmExportGoogleEarth::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetText("Export to Google Earth"));
    FUi->grpImageCaptions->setTitle(GetText("Thumbnail Captions"));
    FUi->rbtnCaptionFilename->setText(GetText("Name"));
    FUi->rbtnCaptionTime->setText(GetText("Taken Date"));
    FUi->rbtnCaptionNumber->setText(GetText("Number"));
    FUi->rbtnCaptionCustom->setText(TextWithColon("Custom"));
    FUi->btnEditCaptionCustom->setText(QStringLiteral("..."));
    FUi->grpImageSettings->setTitle(GetText("Image Settings"));
    FUi->lblThumbnailSize->setText(TextWithColon("Thumbnail Size"));
    FUi->lblThumbnailQuality->setText(TextWithColon("Thumbnail Quality"));
    FUi->cbtnExportDateAndTime->setText(GetText("Export Taken Date/Time"));
    FUi->cbtnLinkOriginals->setText(GetText("Link to Originals"));
    FUi->lblWebsite->setText(TextWithColon("Web Address"));
    FUi->cbtnUseOriginals->setText(GetText("Use remote image files also for showing image content"));
    FUi->grpMarkerSettings->setTitle(GetText("Marker Settings"));
    FUi->rbtnMarkerIconLodestamp->setText(GetText("Lodestamp Icon"));
    FUi->rbtnMarkerIconImage->setText(GetText("Mini Image"));
    FUi->grpInfoFields->setTitle(GetText("Info Fields"));
    FUi->btnFieldsCheckAll->setText(GetText("All"));
    FUi->btnFieldsCheckNone->setText(GetText("None"));
    FUi->cbtnInfoFieldsWithLineBreaks->setText(GetText("New Line For Each Entry"));
    FUi->grpTracks->setTitle(GetText("Tracks"));
    FUi->cbtnIncludeVisibleTracks->setText(GetText("Include Tracks"));
    FUi->lblTrackWidth->setText(TextWithColon("Width"));
    FUi->rbtnTrackColorFromMap->setText(GetText("As Shown in Map"));
    FUi->rbtnTrackColorCustom->setText(TextWithColon("Custom"));
    FUi->cbtnExportAsWaypoints->setText(GetText("Export Trackpoints as Waypoints"));
    FUi->lblTemplates->setText(TextWithColon("Templates"));
    FUi->btnSave->setText(GetText("Save"));
    FUi->btnRemove->setText(GetText("Remove"));
    // The constructor calls this before the controls hold values, when the list is still empty.
    // Later calls have to renew the caption, which switches between two texts.
    if (FUi->lbInfoFields->count() > 0)
        UpdateStates(); // the group button's caption
}

void TfrmExportGoogleEarth::ConnectControls()
{
    Ui::TfrmExportGoogleEarth &ui = *FUi;
    // Switching radio buttons sends two signals, one for the button going off and one for the
    // button going on. Only the second counts, so one click gives one update.
    for (QRadioButton *radio : {ui.rbtnCaptionFilename, ui.rbtnCaptionTime, ui.rbtnCaptionNumber, ui.rbtnCaptionCustom,
                                ui.rbtnMarkerIconLodestamp, ui.rbtnMarkerIconImage, ui.rbtnTrackColorFromMap,
                                ui.rbtnTrackColorCustom})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UserChanged();
        });
    for (QCheckBox *box : {ui.cbtnExportDateAndTime, ui.cbtnUseOriginals, ui.cbtnInfoFieldsWithLineBreaks,
                           ui.cbtnIncludeVisibleTracks, ui.cbtnExportAsWaypoints})
        connect(box, &QCheckBox::toggled, this, &TfrmExportGoogleEarth::UserChanged);
    connect(ui.cbtnLinkOriginals, &QCheckBox::toggled, this, [this](bool on) {
        // Remembered so that the question about file names comes only when the user checks the
        // box, not when FillControls does. If LinkCheck unchecks it again, the signal arrives with
        // on = false and asks nothing.
        const bool byUser = !FLoading;
        UserChanged();
        if (on && byUser)
            LinkCheck();
    });
    for (QSpinBox *edit : {ui.edThumbnailSize, ui.edThumbnailQuality, ui.edTrackWidth})
        connect(edit, &QSpinBox::valueChanged, this, &TfrmExportGoogleEarth::UserChanged);
    // Covers typing as well as picking an entry from the list, since both change the text of the
    // edit line.
    for (QComboBox *box : {ui.edCaptionCustom, ui.edWebsite})
        connect(box, &QComboBox::editTextChanged, this, &TfrmExportGoogleEarth::UserChanged);
    // Sent on Return and when the edit line loses the focus, so the recent list takes up finished
    // texts and not each typed letter.
    connect(ui.edCaptionCustom->lineEdit(), &QLineEdit::editingFinished, this,
            &TfrmExportGoogleEarth::edCaptionCustomExit);
    connect(ui.edWebsite->lineEdit(), &QLineEdit::editingFinished, this, &TfrmExportGoogleEarth::edWebsiteExit);
    connect(ui.coLanguages, &QComboBox::currentIndexChanged, this, &TfrmExportGoogleEarth::UserChanged);
    connect(ui.btnTrackColorCustom, &TVuskColorButton::ColorSelected, this, &TfrmExportGoogleEarth::UserChanged);
    connect(ui.btnEditCaptionCustom, &QToolButton::clicked, this, &TfrmExportGoogleEarth::btnEditCaptionCustomClick);

    // Sent for check marks the user sets, but also for each item that FillFieldList builds;
    // FLoading sorts out the latter.
    connect(ui.lbInfoFields, &QListWidget::itemChanged, this, &TfrmExportGoogleEarth::UserChanged);
    // Moving through the list changes no value. Only the buttons depending on the row are
    // refreshed, and the selected template stays.
    connect(ui.lbInfoFields, &QListWidget::currentRowChanged, this, [this] {
        if (!FLoading)
            UpdateStates();
    });
    // The returned row is the one selected after the refill, so the selection follows the moved
    // field and the button can be pressed repeatedly. -1 moves up, 1 moves down.
    connect(ui.btnFieldUp, &QToolButton::clicked, this,
            [this] { ChangeFields([](auto &rows, int row) { return MoveExportFieldRow(rows, row, -1); }); });
    connect(ui.btnFieldDown, &QToolButton::clicked, this,
            [this] { ChangeFields([](auto &rows, int row) { return MoveExportFieldRow(rows, row, 1); }); });
    for (QPushButton *button : {ui.btnFieldsCheckAll, ui.btnFieldsCheckNone}) {
        // True for the All button, false for None. Captured by value, because the loop is over
        // when the click comes.
        const bool visible = button == ui.btnFieldsCheckAll;
        connect(button, &QPushButton::clicked, this, [this, visible] {
            ChangeFields([visible](auto &rows, int row) {
                for (TExportFieldRow &field : rows)
                    field.Visible = visible;
                return row;
            });
        });
    }
    // The group start is toggled on the selected row and the row stays selected, so a second click
    // undoes the first.
    connect(ui.btnFieldsAddOrRemoveGroup, &QPushButton::clicked, this, [this] {
        ChangeFields([](auto &rows, int row) {
            ToggleExportFieldGroup(rows, row);
            return row;
        });
    });

    // activated is sent only for a choice by the user, also when the same entry is chosen again.
    // The index changes made by code, such as clearing it in UserChanged, therefore never load a
    // template.
    connect(ui.coTemplates, &QComboBox::activated, this, &TfrmExportGoogleEarth::coTemplatesSelect);
    connect(ui.btnSave, &QPushButton::clicked, this, &TfrmExportGoogleEarth::btnSaveClick);
    connect(ui.btnRemove, &QPushButton::clicked, this, &TfrmExportGoogleEarth::btnRemoveClick);
}

// Collects the installed languages, adds English if it is missing and sorts them by code. The code
// is stored as item data, by which FillControls finds an entry and GetValues returns it.
void TfrmExportGoogleEarth::FillLanguages()
{
    struct TEntry {
        QByteArray Code;
        QString Name;
        QImage Flag;
    };
    std::vector<TEntry> entries;
    // The list of languages may be null; English is then the only entry.
    if (const TLanguages *languages = FSettings.Languages.get())
        for (int i = 0; i < languages->GetCount(); ++i) {
            const TLanguage *language = languages->GetItem(i);
            entries.push_back({language->Code, language->Name, language->Flag});
        }
    // English is built in (the texts' own language), whether or not a folder
    // for it is installed.
    const auto isEnglish = [](const TEntry &entry) { return entry.Code.compare("en", Qt::CaseInsensitive) == 0; };
    if (std::none_of(entries.cbegin(), entries.cend(), isEnglish)) {
        // Made only to get the name that belongs to the code.
        const TLanguage english(false, {}, {}, "en", 0, {});
        entries.push_back({english.Code, english.Name, {}});
    }
    // Compared without regard to case, so "DE" comes before "en". Entries with equal codes keep
    // the order in which they were installed.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry &a, const TEntry &b) { return a.Code.compare(b.Code, Qt::CaseInsensitive) < 0; });
    for (const TEntry &entry : entries) {
        // An entry without a flag is added without an icon, so no empty pixmap is converted.
        if (entry.Flag.isNull())
            FUi->coLanguages->addItem(entry.Name, entry.Code);
        else
            FUi->coLanguages->addItem(QIcon(QPixmap::fromImage(entry.Flag)), entry.Name, entry.Code);
    }
}

// Shows the current options, at the start and after a template is loaded. The handlers stay quiet
// meanwhile, so states and example are refreshed once at the end.
void TfrmExportGoogleEarth::FillControls()
{
    // The former value is put back instead of false, because the fill methods nest: FillFieldList,
    // called below, finds true and leaves true, so the remaining controls are still filled under
    // the guard.
    const bool wasLoading = std::exchange(FLoading, true);
    const TExportGoogleEarthValues values = ExportValuesFromOptions(FOptions);
    Ui::TfrmExportGoogleEarth &ui = *FUi;
    QRadioButton *const captions[] = {ui.rbtnCaptionFilename, ui.rbtnCaptionTime, ui.rbtnCaptionNumber,
                                      ui.rbtnCaptionCustom};
    // The array follows the numbering that GetValues uses, so 2 checks rbtnCaptionNumber. The
    // value must be 0 to 3, as it is used as an index without a test.
    captions[values.CaptionType]->setChecked(true);
    ui.edCaptionCustom->setEditText(values.CustomCaption);
    ui.edThumbnailSize->setValue(values.ThumbnailSize);
    ui.edThumbnailQuality->setValue(values.ThumbnailQuality);
    ui.cbtnExportDateAndTime->setChecked(values.ExportDateAndTime);
    ui.cbtnLinkOriginals->setChecked(values.LinkOriginals);
    ui.cbtnUseOriginals->setChecked(values.UseOriginals);
    ui.edWebsite->setEditText(values.WebAddress);
    (values.MarkerIconImage ? ui.rbtnMarkerIconImage : ui.rbtnMarkerIconLodestamp)->setChecked(true);
    FillFieldList(values.Fields, 0);
    ui.cbtnInfoFieldsWithLineBreaks->setChecked(values.FieldsWithLineBreaks);
    // Stays -1 when no entry has the code. The box then shows no language, and GetValues leaves
    // the field at its default.
    int language = -1;
    for (int i = 0; i < ui.coLanguages->count() && language < 0; ++i)
        if (ui.coLanguages->itemData(i).toByteArray().compare(values.Language, Qt::CaseInsensitive) == 0)
            language = i;
    ui.coLanguages->setCurrentIndex(language);
    ui.cbtnIncludeVisibleTracks->setChecked(values.IncludeTracks);
    ui.edTrackWidth->setValue(values.TrackWidth);
    (values.TrackColorFromMap ? ui.rbtnTrackColorFromMap : ui.rbtnTrackColorCustom)->setChecked(true);
    ui.btnTrackColorCustom->SetSelectedColor(values.TrackColorCustom);
    ui.cbtnExportAsWaypoints->setChecked(values.ExportAsWaypoints);
    // Long texts show their beginning.
    ui.edCaptionCustom->lineEdit()->setCursorPosition(0);
    ui.edWebsite->lineEdit()->setCursorPosition(0);
    FLoading = wasLoading;
    UpdateStates();
    UpdateExample();
}

// Rebuilds the list from the rows and selects one of them; -1 selects none. Callers that change
// values through it have to report the change themselves, as the guard silences the signals.
void TfrmExportGoogleEarth::FillFieldList(const std::vector<TExportFieldRow> &rows, int selected)
{
    const bool wasLoading = std::exchange(FLoading, true);
    QListWidget *list = FUi->lbInfoFields;
    list->clear();
    for (const TExportFieldRow &row : rows) {
        // Passing the list as parent appends the item at once, so each of the settings below sends
        // itemChanged.
        auto *item = new QListWidgetItem(row.Caption, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.Visible ? Qt::Checked : Qt::Unchecked);
        item->setData(FieldIdRole, row.FieldId);
        item->setData(GroupStartRole, row.GroupStart);
    }
    list->setCurrentRow(selected);
    FLoading = wasLoading;
}

void TfrmExportGoogleEarth::FillRecentList(QComboBox *box, const QStringList &list)
{
    const bool wasLoading = std::exchange(FLoading, true);
    // clear also empties the edit line, and the first added entry would become the current one.
    // The text is kept and set again, so the user's input survives the refill.
    const QString text = box->currentText();
    box->clear();
    box->addItems(list);
    box->setEditText(text);
    FLoading = wasLoading;
}

// Refills the template box and selects the given name, compared without regard to case; an empty
// name selects nothing.
void TfrmExportGoogleEarth::FillTemplateNames(const QString &selected)
{
    const bool wasLoading = std::exchange(FLoading, true);
    QComboBox *box = FUi->coTemplates;
    box->clear();
    box->addItems(FOptions.TemplateNames);
    int index = -1;
    for (int i = 0; i < box->count() && index < 0 && !selected.isEmpty(); ++i)
        if (box->itemText(i).compare(selected, Qt::CaseInsensitive) == 0)
            index = i;
    // Set even if nothing was found, because a box that gets its first entries selects the first
    // one by itself, which would look like a loaded template.
    box->setCurrentIndex(index);
    FLoading = wasLoading;
}

// Reads the controls into a new set of values and changes nothing, so it can be called at any
// time, also for the states after each edit.
TExportGoogleEarthValues TfrmExportGoogleEarth::GetValues() const
{
    const Ui::TfrmExportGoogleEarth &ui = *FUi;
    TExportGoogleEarthValues values;
    // The counterpart of the array in FillControls; 0 also stands when none of the three tested
    // buttons is checked.
    values.CaptionType = ui.rbtnCaptionTime->isChecked()     ? 1
                         : ui.rbtnCaptionNumber->isChecked() ? 2
                         : ui.rbtnCaptionCustom->isChecked() ? 3
                                                             : 0;
    values.CustomCaption = ui.edCaptionCustom->currentText();
    values.ThumbnailSize = ui.edThumbnailSize->value();
    values.ThumbnailQuality = ui.edThumbnailQuality->value();
    values.ExportDateAndTime = ui.cbtnExportDateAndTime->isChecked();
    values.LinkOriginals = ui.cbtnLinkOriginals->isChecked();
    values.UseOriginals = ui.cbtnUseOriginals->isChecked();
    values.WebAddress = ui.edWebsite->currentText();
    values.MarkerIconImage = ui.rbtnMarkerIconImage->isChecked();
    // The order of the items is the order of the fields, so a moved row needs no other
    // bookkeeping.
    for (int i = 0; i < ui.lbInfoFields->count(); ++i) {
        const QListWidgetItem *item = ui.lbInfoFields->item(i);
        values.Fields.push_back({item->data(FieldIdRole).toInt(), item->text(), item->checkState() == Qt::Checked,
                                 item->data(GroupStartRole).toBool()});
    }
    values.FieldsWithLineBreaks = ui.cbtnInfoFieldsWithLineBreaks->isChecked();
    if (ui.coLanguages->currentIndex() >= 0)
        values.Language = ui.coLanguages->currentData().toByteArray();
    values.IncludeTracks = ui.cbtnIncludeVisibleTracks->isChecked();
    values.TrackWidth = ui.edTrackWidth->value();
    values.TrackColorFromMap = ui.rbtnTrackColorFromMap->isChecked();
    values.TrackColorCustom = ui.btnTrackColorCustom->GetSelectedColor();
    values.ExportAsWaypoints = ui.cbtnExportAsWaypoints->isChecked();
    return values;
}

// The rules are in ExportStates. Besides the values they depend on the current row, which is -1
// without a selection, on the availability of tracks and on whether a template is selected.
TExportGoogleEarthStates TfrmExportGoogleEarth::GetStates() const
{
    return ExportStates(GetValues(), FUi->lbInfoFields->currentRow(), FTracksAvailable,
                        FUi->coTemplates->currentIndex() >= 0);
}

// Works regardless of FLoading, so the fill methods can call it as soon as the controls are
// complete.
void TfrmExportGoogleEarth::UpdateStates()
{
    const TExportGoogleEarthStates states = GetStates();
    Ui::TfrmExportGoogleEarth &ui = *FUi;
    ui.lblThumbnailQuality->setEnabled(states.ThumbnailQuality);
    ui.edThumbnailQuality->setEnabled(states.ThumbnailQuality);
    // The element type is named because the pointers are of different widget classes and no common
    // type would be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{ui.lblWebsite, ui.edWebsite, ui.cbtnUseOriginals})
        control->setEnabled(states.WebAddress);
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui.edCaptionCustom, ui.btnEditCaptionCustom, ui.lblCaptionCustomExample})
        control->setEnabled(states.CustomCaption);
    ui.btnFieldUp->setEnabled(states.FieldUp);
    ui.btnFieldDown->setEnabled(states.FieldDown);
    ui.btnFieldsAddOrRemoveGroup->setEnabled(states.FieldGroup);
    // One button does both jobs, so its caption has to follow the selected row.
    ui.btnFieldsAddOrRemoveGroup->setText(GetText(states.RemovesGroup ? "Remove Group" : "Add Group"));
    ui.grpTracks->setEnabled(states.IncludeTracks);
    ui.cbtnIncludeVisibleTracks->setEnabled(states.IncludeTracks);
    for (QWidget *control : std::initializer_list<QWidget *>{ui.lblTrackWidth, ui.edTrackWidth,
                                                             ui.rbtnTrackColorFromMap, ui.rbtnTrackColorCustom,
                                                             ui.cbtnExportAsWaypoints})
        control->setEnabled(states.TrackOptions);
    ui.btnTrackColorCustom->setEnabled(states.TrackColorButton);
    ui.btnRemove->setEnabled(states.RemoveTemplate);
}

// Applies the caption template to the first image. Without images, or with a null one in front,
// only the label and its colon are shown.
void TfrmExportGoogleEarth::UpdateExample()
{
    QString example;
    if (!FImages.empty() && FImages.front()) {
        TIntegerArray pool;
        example = ApplyTextTemplate(*FImages.front(), FUi->edCaptionCustom->currentText(), pool,
                                    FSettings.LengthUnit != 0, int(FImages.size()), 0);
    }
    FUi->lblCaptionCustomExample->setText(TextWithColon("Example") + QLatin1Char(' ') + example);
}

// Common end of the edits made by the user. The values no longer match the selected template, so
// its selection is dropped first, because the state of the remove button is derived from it.
void TfrmExportGoogleEarth::UserChanged()
{
    if (FLoading)
        return;
    FUi->coTemplates->setCurrentIndex(-1);
    UpdateStates();
    UpdateExample();
}

// The constructor does not know about tracks, so the states are computed anew as soon as the
// caller tells.
void TfrmExportGoogleEarth::SetTracksAvailable(bool value)
{
    FTracksAvailable = value;
    UpdateStates();
}

// Asks whether to keep links to the originals when ExportLinksNeedConsent finds the file names
// need it. Called after the box was checked, by the user or by a template.
void TfrmExportGoogleEarth::LinkCheck()
{
    QStringList paths;
    // The list may contain null pointers, which are left out.
    for (const TimageData *image : FImages)
        if (image)
            paths << image->GetFileName();
    // An address consisting only of spaces counts as none.
    if (!ExportLinksNeedConsent(paths, !FUi->edWebsite->currentText().trimmed().isEmpty()))
        return;
    // Every answer but Yes unchecks the box. That runs the toggled handler, which drops the
    // template selection and refreshes the states.
    if (ShowMessageDialog(this,
                          GetText("Some of the images which should be exported contain\r\nnon ASCII compliant "
                                  "characters which may cause problems\r\nreferencing them by Google Earth.\r\n\r\nDo "
                                  "you really want to enable this option?"),
                          mtConfirmation, mbYesNo)
        != mrYes)
        FUi->cbtnLinkOriginals->setChecked(false);
}

// Common path of the field buttons: read the rows, let the given function change them, and fill
// the list again. The function gets the current row, which is -1 without a selection, and returns
// the row to select afterwards.
void TfrmExportGoogleEarth::ChangeFields(
    const std::function<int(std::vector<TExportFieldRow> &rows, int selected)> &change)
{
    TExportGoogleEarthValues values = GetValues();
    const int selected = change(values.Fields, FUi->lbInfoFields->currentRow());
    FillFieldList(values.Fields, selected);
    // Reported by hand, because FillFieldList silences the signals that would otherwise do it.
    UserChanged();
}

void TfrmExportGoogleEarth::edCaptionCustomExit()
{
    // Changes the dialog's own copy only; accept hands it to the options.
    AddToHistoryListW(FRecentCaptions, FUi->edCaptionCustom->currentText(), ExportRecentValuesMax);
    // The drop-down list is filled from the changed copy, while the text in the edit line stays.
    FillRecentList(FUi->edCaptionCustom, FRecentCaptions);
}

// Same procedure as for the custom caption, with the list of web addresses.
void TfrmExportGoogleEarth::edWebsiteExit()
{
    AddToHistoryListW(FRecentWebAddresses, FUi->edWebsite->currentText(), ExportRecentValuesMax);
    FillRecentList(FUi->edWebsite, FRecentWebAddresses);
}

void TfrmExportGoogleEarth::btnEditCaptionCustomClick()
{
    // The editor gets the first image as its sample, or null when there are no images.
    TimageData *sample = FImages.empty() ? nullptr : FImages.front();
    TfrmEditImageDataTextTemplate editor(this, sample, int(FImages.size()), FOptions.GetConfigFileName(),
                                         QStringLiteral("CaptionPatterns"), QLatin1String(CaptionTemplateContext),
                                         TfrmEditImageDataTextTemplate::tmCaption, FSettings.LengthUnit);
    editor.setWindowTitle(FUi->grpImageCaptions->title());
    editor.SetTemplateText(FUi->edCaptionCustom->currentText());
    // Run through RunDialog, so a caller who replaced that function also controls this inner
    // dialog. Without OK the caption stays as it was.
    if (RunDialog(editor) != mrOk)
        return;
    // Counts as an edit by the user: a changed text reaches UserChanged through the connected
    // signal and drops the template selection.
    FUi->edCaptionCustom->setEditText(editor.GetTemplateText().trimmed());
    UpdateExample();
}

void TfrmExportGoogleEarth::ReportError(const std::exception &error)
{
    // The message of the exception is read as UTF-8.
    ShowMessageDialog(this, QString::fromUtf8(error.what()), mtError, mbOK);
}

// Loads the chosen template into the options and shows it. If loading throws, the error is
// reported and the controls keep their values.
void TfrmExportGoogleEarth::coTemplatesSelect(int index)
{
    if (index < 0 || index >= FUi->coTemplates->count())
        return;
    try {
        FOptions.LoadTemplate(FUi->coTemplates->itemText(index));
    } catch (const std::exception &error) {
        ReportError(error);
        return;
    }
    FillControls();
    FUi->coTemplates->setCurrentIndex(index);
    UpdateStates();
    // FillControls checks the box under the guard, so the question was not asked there and follows
    // here. A refusal also drops the template selection, because the values then differ from the
    // template.
    if (FUi->cbtnLinkOriginals->isChecked())
        LinkCheck();
}

void TfrmExportGoogleEarth::btnSaveClick()
{
    // The function tells whether a name is in use, without regard to case: with "Trip" stored,
    // "trip" counts as taken.
    const QString name = AskTemplateName(this, AskName, [this](const QString &name) {
        return FOptions.TemplateNames.contains(name, Qt::CaseInsensitive);
    });
    // An empty name ends the command before anything is stored.
    if (name.isEmpty())
        return;
    // SaveTemplate gets only a name, so the values in the controls have to be in the options
    // before it is called.
    StoreExportValues(GetValues(), FOptions);
    try {
        // A full list is reported by the result false, other failures by an exception. Both leave
        // the template box as it was.
        if (!FOptions.SaveTemplate(name)) {
            ShowMessageDialog(this,
                              platform::DelphiFormat(GetText("No more than %d templates can be kept; remove one "
                                                             "before saving another."),
                                                     {TExportGoogleEarthSettings::MaxTemplates}),
                              mtError, mbOK);
            return;
        }
    } catch (const std::exception &error) {
        ReportError(error);
        return;
    }
    // Filled anew to include the name and select it; UpdateStates then enables the remove button
    // for it.
    FillTemplateNames(name);
    UpdateStates();
}

void TfrmExportGoogleEarth::btnRemoveClick()
{
    const int index = FUi->coTemplates->currentIndex();
    if (index < 0)
        return;
    // Copied before the box is refilled, as the index is of no use after that.
    const QString name = FUi->coTemplates->itemText(index);
    if (ShowMessageDialog(this, platform::DelphiFormat(GetText("Delete Template \"%s\"?"), {name}), mtConfirmation,
                          mbOKCancel)
        != mrOk)
        return;
    try {
        FOptions.DeleteTemplate(name);
    } catch (const std::exception &error) {
        ReportError(error);
    }
    // Also done after an error, so the box shows the names the options really hold. Nothing is
    // selected, and the controls keep their values.
    FillTemplateNames({});
    UpdateStates();
}

// Stores the values and closes. When a required web address is missing, the dialog stays open with
// the focus on that field, and the options are not touched.
void TfrmExportGoogleEarth::accept()
{
    const TExportGoogleEarthValues values = GetValues();
    if (ExportWebAddressMissing(values)) {
        ShowMessageDialog(this,
                          GetText("As the option to reference the images in the\r\nweb is enabled, you have to "
                                  "specify a web address."),
                          mtInformation, mbOK);
        FUi->edWebsite->setFocus();
        return;
    }
    StoreExportValues(values, FOptions);
    // Handed over only here, so entries collected in a cancelled dialog are forgotten.
    FOptions.MRUCustomCaptions = FRecentCaptions;
    FOptions.MRUWebAddresses = FRecentWebAddresses;
    TfrmLodestampCustomForm::accept();
}

// Shows the dialog and tells whether it was closed with OK. A given run function replaces
// RunDialog for this dialog and for the caption editor opened from it; an empty one leaves the
// default in place.
bool ShowExportGoogleEarthOptions(QWidget *owner, const TSettings &settings, TExportGoogleEarthSettings &options,
                                  const std::vector<TimageData *> &images, bool tracksAvailable,
                                  const std::function<int(QDialog &)> &run)
{
    TfrmExportGoogleEarth dialog(owner, settings, options, images);
    // Has to come before the dialog runs, since the track controls are enabled according to it.
    dialog.SetTracksAvailable(tracksAvailable);
    if (run)
        dialog.RunDialog = run;
    return dialog.RunDialog(dialog) == mrOk;
}
