// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSetColumnsAndCaptions.h"

#include "foundation/StreamEncoding.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageInfoFields.h"
#include "platform/IniFile.h"
#include "settings/ImageInfoFieldSets.h"
#include "views/FormContent.h"
#include "views/ImageSearchRules.h"

#include "ui_ufrmSetColumnsAndCaptions.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Lets the user choose, order and group the fields shown in list columns, thumbnail captions and
// three kinds of hints, and store such layouts as named templates in an INI file. FSettings points
// at the caller's live values: FillLists copies them into the widgets, and ApplyLists writes the
// widgets back. A user's edit goes through OnCtrlChange, which applies it and calls OnChange, so
// the caller sees it while the dialog is open. FFilling silences these handlers while code changes
// the widgets. Copies taken in the constructor let done() undo the edits.
const QString TemplatesSection = QStringLiteral("Files\\Layout\\Templates");
constexpr int EntryRole = Qt::UserRole + 1;

// Gives the field behind a row, or null for the first row of a hint list, which stores no pointer.
// The field belongs to its field set, not to the item.
TImageInfoField *entryOf(const QListWidgetItem *item)
{
    return static_cast<TImageInfoField *>(item->data(EntryRole).value<void *>());
}

// Draws the thumbnail captions with a line above each entry that starts a
// group (but the first).
class TGroupLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const auto *entry = static_cast<const TImageInfoField *>(index.data(EntryRole).value<void *>());
        // The row check spares the first entry, even if it is marked as a group start.
        if (index.row() > 0 && entry && entry->GroupStart) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawLine(option.rect.topLeft(), option.rect.topRight());
            painter->restore();
        }
    }
};

// Fixes the width to the present text plus 10 pixels, so a text 60 pixels wide gives 70. It has to
// be called again whenever the text changes.
void fitButton(QPushButton *button) { button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 10); }

} // namespace

TfrmSetColumnsAndCaptions::TfrmSetColumnsAndCaptions(QWidget *owner, const TColumnsAndCaptionsSettings &settings)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmSetColumnsAndCaptions>()), FSettings(settings)
{
    setObjectName(QStringLiteral("frmSetColumnsAndCaptions"));
    // These are deep copies for done(), which walks the sets in the same order; both arrays must
    // be changed together.
    TImageInfoFields *sets[5] = {settings.ListviewFields, settings.ThumbnailFields, settings.HintFields,
                                 settings.ThumbnailHintFields, settings.MapHintFields};
    for (int i = 0; i < 5; ++i) {
        FSaved[i] = std::make_unique<TImageInfoFields>();
        FSaved[i]->Assign(*sets[i]);
    }
    FSavedSize = *settings.ThumbnailSize;
    FSavedCaption = *settings.ShowThumbnailCaption;

    FUi->setupUi(AddContentWidget(this));
    pc = FUi->pc;
    pcHints = FUi->pcHints;
    lbListViewColumns = FUi->lbListViewColumns;
    lbThumbnailCaptions = FUi->lbThumbnailCaptions;
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    lbThumbnailCaptions->setItemDelegate(new TGroupLineDelegate(lbThumbnailCaptions));
    lbHintsReport = FUi->lbHintsReport;
    lbHintsThumbnails = FUi->lbHintsThumbnails;
    lbHintsMap = FUi->lbHintsMap;
    lblThumbnailSize = FUi->lblThumbnailSize;
    tbThumbnailSize = FUi->tbThumbnailSize;
    cbtnShowThumbnailCaption = FUi->cbtnShowThumbnailCaption;
    btnAddOrRemoveGroup = FUi->btnAddOrRemoveGroup;
    cbtnHintsReportShowThumbnail = FUi->cbtnHintsReportShowThumbnail;
    cbtnHintsThumbsShowThumbnail = FUi->cbtnHintsThumbsShowThumbnail;
    btnHintsReportGetFromThumbnails = FUi->btnHintsReportGetFromThumbnails;
    btnHintsThumbnailsGetFromReport = FUi->btnHintsThumbnailsGetFromReport;
    lblTemplates = FUi->lblTemplates;
    coTemplates = FUi->coTemplates;
    btnSave = FUi->btnSave;
    btnRemove = FUi->btnRemove;
    btnSave->setIcon(QIcon::fromTheme(QStringLiteral("document-save"), style()->standardIcon(QStyle::SP_DialogSaveButton)));
    btnRemove->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)));
    const QIcon upIcon = QIcon::fromTheme(QStringLiteral("go-up"), style()->standardIcon(QStyle::SP_ArrowUp));
    const QIcon downIcon = QIcon::fromTheme(QStringLiteral("go-down"), style()->standardIcon(QStyle::SP_ArrowDown));
    const std::tuple<QPushButton *, QPushButton *, QPushButton *, QPushButton *> pageButtons[] = {
        {FUi->btnListViewUp, FUi->btnListViewDown, FUi->btnListViewCheckAll, FUi->btnListViewUncheckAll},
        {FUi->btnThumbnailUp, FUi->btnThumbnailDown, FUi->btnThumbnailCheckAll, FUi->btnThumbnailUncheckAll},
        {FUi->btnHintsReportUp, FUi->btnHintsReportDown, FUi->btnHintsReportCheckAll, FUi->btnHintsReportUncheckAll},
        {FUi->btnHintsThumbnailsUp, FUi->btnHintsThumbnailsDown, FUi->btnHintsThumbnailsCheckAll,
         FUi->btnHintsThumbnailsUncheckAll},
        {FUi->btnHintsMapUp, FUi->btnHintsMapDown, FUi->btnHintsMapCheckAll, FUi->btnHintsMapUncheckAll}};
    // The handlers carry only a direction or a check state. Which list they act on is decided at
    // the click by ActiveList, so all five pages share the same two methods.
    for (const auto &[up, down, all, none] : pageButtons) {
        up->setIcon(upIcon);
        down->setIcon(downIcon);
        connect(up, &QPushButton::clicked, this, [this] { OnUpOrDown(true); });
        connect(down, &QPushButton::clicked, this, [this] { OnUpOrDown(false); });
        connect(all, &QPushButton::clicked, this, [this] { OnCheckOrUncheckAll(true); });
        connect(none, &QPushButton::clicked, this, [this] { OnCheckOrUncheckAll(false); });
        FUpDown.emplace_back(up, down);
        FAllNone.emplace_back(all, none);
    }

    // Has to come after the loop above, since SetTexts labels the buttons collected in FAllNone.
    SetTexts();

    for (QListWidget *list : {lbListViewColumns, lbThumbnailCaptions, lbHintsReport, lbHintsThumbnails, lbHintsMap}) {
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (!FFilling)
                OnCtrlChange();
        });
        // Not guarded by FFilling: UpdateControls only adjusts buttons and the help context, and
        // changes no settings.
        connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
        // A click on a row counts as a change of the layout, as checking does.
        connect(list, &QListWidget::itemClicked, this, [this] { OnCtrlChange(); });
    }
    connect(tbThumbnailSize, &QSlider::valueChanged, this, [this] {
        if (!FFilling)
            OnCtrlChange();
    });
    for (QCheckBox *box : {cbtnShowThumbnailCaption, cbtnHintsReportShowThumbnail, cbtnHintsThumbsShowThumbnail})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!FFilling)
                OnCtrlChange();
        });
    connect(btnAddOrRemoveGroup, &QPushButton::clicked, this, [this] { acAddOrRemoveGroupExecute(); });
    connect(btnHintsReportGetFromThumbnails, &QPushButton::clicked, this, [this] { OnGetFromOther(); });
    connect(btnHintsThumbnailsGetFromReport, &QPushButton::clicked, this, [this] { OnGetFromOther(); });
    connect(pc, &QTabWidget::currentChanged, this, [this] { UpdateControls(); });
    connect(pcHints, &QTabWidget::currentChanged, this, [this] { UpdateControls(); });
    // The activated signal comes only from a user's choice, so the setCurrentIndex calls elsewhere
    // do not load a template.
    connect(coTemplates, &QComboBox::activated, this, [this](int index) { coTemplatesClick(index); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });

    // Held as a replaceable function, so the name can come from somewhere other than this input
    // box. The name passed in is the suggested text, and it is left unchanged on cancel.
    AskName = [this](QString &name) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, GetUiText(301), GetUiText(289) + QStringLiteral(":"),
                                                   QLineEdit::Normal, name, &ok);
        if (ok)
            name = text;
        return ok;
    };

    FillLists();
    LoadTemplateList();
    UpdateControls();
}

TfrmSetColumnsAndCaptions::~TfrmSetColumnsAndCaptions() = default;

// Some texts are set elsewhere: the first row of the hint lists in FillList, the group button in
// UpdateControls and the first template entry in LoadTemplateList.
void TfrmSetColumnsAndCaptions::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText(214));
    pc->setTabText(0, GetUiText(219));
    pc->setTabText(1, GetUiText(220));
    pc->setTabText(2, GetUiText2(218));
    pcHints->setTabText(0, GetUiText(219));
    pcHints->setTabText(1, GetUiText(220));
    pcHints->setTabText(2, GetUiText(297));
    lblThumbnailSize->setText(GetUiText(249) + GetUiText(909));
    cbtnShowThumbnailCaption->setText(GetUiText(250));
    cbtnHintsReportShowThumbnail->setText(GetUiText2(233));
    cbtnHintsThumbsShowThumbnail->setText(GetUiText2(233));
    btnHintsReportGetFromThumbnails->setText(GetUiText2(338));
    btnHintsThumbnailsGetFromReport->setText(GetUiText2(339));
    lblTemplates->setText(GetUiText(300) + GetUiText(909));
    btnSave->setToolTip(GetUiText(301));
    for (auto &[all, none] : FAllNone) {
        all->setText(GetUiText(215));
        none->setText(GetUiText(216));
        fitButton(all);
        fitButton(none);
    }
    fitButton(btnHintsReportGetFromThumbnails);
    fitButton(btnHintsThumbnailsGetFromReport);
}

bool TfrmSetColumnsAndCaptions::IsHintList(const QListWidget *list) const
{
    return list == lbHintsReport || list == lbHintsThumbnails || list == lbHintsMap;
}

// Expects FFilling to be set, as changing an item that is already in the list emits itemChanged. A
// hint list gets an extra first row whose check mark switches the whole hint on or off, so field i
// sits on row i + 1 there and on row i elsewhere.
void TfrmSetColumnsAndCaptions::FillList(QListWidget *list, TImageInfoFields &fields, bool hint)
{
    list->clear();
    if (hint) {
        auto *name = new QListWidgetItem(GetUiText(27), list);
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(fields.IsEnabled() ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < fields.GetCount(); ++i) {
        TImageInfoField *entry = fields.GetField(i);
        auto *item = new QListWidgetItem(entry->GetCaption(), list);
        item->setData(EntryRole, QVariant::fromValue(static_cast<void *>(entry)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry->Visible ? Qt::Checked : Qt::Unchecked);
    }
    list->setCurrentRow(0);
}

void TfrmSetColumnsAndCaptions::FillLists()
{
    // Without this flag the first item added would trigger OnCtrlChange, and ApplyLists would
    // write half-filled lists back over the settings.
    FFilling = true;
    FillList(lbListViewColumns, *FSettings.ListviewFields, false);
    FillList(lbThumbnailCaptions, *FSettings.ThumbnailFields, false);
    FillList(lbHintsReport, *FSettings.HintFields, true);
    FillList(lbHintsThumbnails, *FSettings.ThumbnailHintFields, true);
    FillList(lbHintsMap, *FSettings.MapHintFields, true);
    tbThumbnailSize->setValue(*FSettings.ThumbnailSize);
    cbtnShowThumbnailCaption->setChecked(*FSettings.ShowThumbnailCaption);
    cbtnHintsReportShowThumbnail->setChecked(FSettings.HintFields->GetShowThumbnail());
    cbtnHintsThumbsShowThumbnail->setChecked(FSettings.ThumbnailHintFields->GetShowThumbnail());
    FFilling = false;
}

// Reads order and visibility from the rows. Going from top to bottom, each field is moved to its
// row's position, less the extra first row of hint lists: row 3 means position 2 in a hint list
// and position 3 in the others.
void TfrmSetColumnsAndCaptions::ApplyLists()
{
    const std::pair<QListWidget *, TImageInfoFields *> lists[] = {
        {lbListViewColumns, FSettings.ListviewFields}, {lbThumbnailCaptions, FSettings.ThumbnailFields},
        {lbHintsReport, FSettings.HintFields},         {lbHintsThumbnails, FSettings.ThumbnailHintFields},
        {lbHintsMap, FSettings.MapHintFields}};
    for (const auto &[list, fields] : lists) {
        const int first = IsHintList(list) ? 1 : 0;
        for (int row = first; row < list->count(); ++row) {
            TImageInfoField *entry = entryOf(list->item(row));
            if (!entry)
                continue;
            fields->MoveField(entry->GetFieldId(), row - first);
            fields->SetFieldVisible(entry->GetFieldId(), list->item(row)->checkState() == Qt::Checked);
        }
        // The extra first row has no field behind it; its check mark is the enabled state of the
        // whole hint.
        if (first)
            fields->SetEnabled(list->count() > 0 && list->item(0)->checkState() == Qt::Checked);
    }
    *FSettings.ThumbnailSize = tbThumbnailSize->value();
    *FSettings.ShowThumbnailCaption = cbtnShowThumbnailCaption->isChecked();
    // The map hints have no such check box, so their thumbnail flag is not touched here.
    FSettings.HintFields->SetShowThumbnail(cbtnHintsReportShowThumbnail->isChecked());
    FSettings.ThumbnailHintFields->SetShowThumbnail(cbtnHintsThumbsShowThumbnail->isChecked());
}

// The inner tabs count only when the outer tab is neither of the first two.
QListWidget *TfrmSetColumnsAndCaptions::ActiveList() const
{
    switch (pc->currentIndex()) {
    case 0:
        return lbListViewColumns;
    case 1:
        return lbThumbnailCaptions;
    default:
        return pcHints->currentIndex() == 0 ? lbHintsReport : pcHints->currentIndex() == 1 ? lbHintsThumbnails : lbHintsMap;
    }
}

void TfrmSetColumnsAndCaptions::UpdateControls()
{
    QListWidget *list = ActiveList();
    const int row = list->currentRow();
    const bool hint = IsHintList(list);
    // In a hint list of 4 rows, row 0 cannot move at all, row 1 can only go down because row 0 is
    // reserved, row 2 can go both ways and row 3 only up. With no current row, -1, both are false.
    const bool up = row > (hint ? 1 : 0);
    const bool down = row >= 0 && row < list->count() - 1 && !(hint && row == 0);
    for (auto &[upButton, downButton] : FUpDown) {
        upButton->setEnabled(up);
        downButton->setEnabled(down);
    }
    // Taken from the thumbnail captions whichever page is active, as groups exist only there.
    const QListWidgetItem *current = lbThumbnailCaptions->currentItem();
    const TImageInfoField *entry = current ? entryOf(current) : nullptr;
    btnAddOrRemoveGroup->setText(entry && entry->GroupStart ? GetUiText(218) : GetUiText(217));
    fitButton(btnAddOrRemoveGroup);
    // Entry 0 is the built-in default and -1 means no selection; neither has a stored template to
    // remove.
    btnRemove->setEnabled(coTemplates->currentIndex() > 0);
    static const int contexts[] = {4130, 4135, 4140};
    // The clamp keeps the array access in range even if the inner tabs report -1.
    SetHelpContext(pc->currentIndex() == 0 ? 4110 : pc->currentIndex() == 1 ? 4120 : contexts[std::clamp(pcHints->currentIndex(), 0, 2)]);
}

// The same index goes to both tab controls. With 0 or 1 the inner one is merely preselected; with
// 2 the hints page opens on the map hints.
void TfrmSetColumnsAndCaptions::SetActivePage(int index)
{
    pc->setCurrentIndex(index);
    pcHints->setCurrentIndex(index);
    UpdateControls();
}

void TfrmSetColumnsAndCaptions::OnCtrlChange()
{
    // Without a handler the edits stay in the widgets; btnSaveClick and OnGetFromOther call
    // ApplyLists on their own.
    if (!OnChange)
        return;
    // After a manual edit the layout no longer matches the chosen template, so both the selection
    // and the stored name are dropped.
    coTemplates->setCurrentIndex(-1);
    FSettings.LayoutName->clear();
    ApplyLists();
    OnChange(this);
}

void TfrmSetColumnsAndCaptions::OnUpOrDown(bool up)
{
    QListWidget *list = ActiveList();
    const int row = list->currentRow();
    const bool hint = IsHintList(list);
    const int target = up ? row - 1 : row + 1;
    // Repeats the limits that UpdateControls uses for enabling the buttons, so a call that does
    // not come from a button cannot move past an end or displace the first hint row.
    if (row < 0 || target < (hint ? 1 : 0) || target >= list->count() || (hint && row == 0))
        return;
    FFilling = true;
    // The item is moved, not rebuilt, so its check mark and field pointer go with it. The target
    // also holds after the removal: moving row 2 down turns the old row 3 into row 2, and
    // inserting at 3 lands right behind it.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(target, item);
    list->setCurrentRow(target);
    FFilling = false;
    UpdateControls();
    OnCtrlChange();
}

void TfrmSetColumnsAndCaptions::OnCheckOrUncheckAll(bool check)
{
    QListWidget *list = ActiveList();
    // The flag turns what would be one change per row into the single OnCtrlChange below. In a
    // hint list the loop includes the first row, so unchecking all also switches the hint off.
    FFilling = true;
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    FFilling = false;
    OnCtrlChange();
}

void TfrmSetColumnsAndCaptions::acAddOrRemoveGroupExecute()
{
    QListWidgetItem *item = lbThumbnailCaptions->currentItem();
    if (TImageInfoField *entry = item ? entryOf(item) : nullptr) {
        // Written straight to the field, as ApplyLists does not handle groups. No item data
        // changes, so the view has to be told to repaint for the delegate to draw or drop its
        // line.
        entry->GroupStart = !entry->GroupStart;
        lbThumbnailCaptions->viewport()->update();
    }
    UpdateControls();
    OnCtrlChange();
}

void TfrmSetColumnsAndCaptions::OnGetFromOther()
{
    // Assign copies from the field sets, not from the widgets, so edits not yet applied must be
    // stored first or FillLists would discard them.
    ApplyLists();
    if (ActiveList() == lbHintsReport) {
        // The active page is the receiver. Its own thumbnail flag is kept across the copying, so
        // only the remaining settings come from the other hint.
        const bool show = FSettings.HintFields->GetShowThumbnail();
        FSettings.HintFields->Assign(*FSettings.ThumbnailHintFields);
        FSettings.HintFields->SetShowThumbnail(show);
    } else {
        const bool show = FSettings.ThumbnailHintFields->GetShowThumbnail();
        FSettings.ThumbnailHintFields->Assign(*FSettings.HintFields);
        FSettings.ThumbnailHintFields->SetShowThumbnail(show);
    }
    // The rows still show the state from before Assign and hold pointers from that time, so they
    // are rebuilt.
    FillLists();
    UpdateControls();
}

// Entry 0 is always the default layout and stored templates start at 1, which the other template
// methods rely on. The name "#" selects entry 0, other names are matched regardless of case, and
// an empty or unknown name gives -1. With templates "Trip" and "Work", the name "work" selects 2.
void TfrmSetColumnsAndCaptions::LoadTemplateList()
{
    coTemplates->clear();
    coTemplates->addItem(QStringLiteral("<%1>").arg(GetUiText(708)));
    if (!FSettings.ConfigFileName.isEmpty()) {
        platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
        coTemplates->addItems(LayoutTemplateNames(ini.keys(TemplatesSection)));
    }
    const QString &name = *FSettings.LayoutName;
    int index = -1;
    if (name == QLatin1String("#"))
        index = 0;
    else if (!name.isEmpty())
        for (int i = 1; i < coTemplates->count() && index < 0; ++i)
            if (coTemplates->itemText(i).compare(name, Qt::CaseInsensitive) == 0)
                index = i;
    coTemplates->setCurrentIndex(index);
    UpdateControls();
}

void TfrmSetColumnsAndCaptions::coTemplatesClick(int index)
{
    // Nothing is selected, so there is no layout to load.
    if (index < 0)
        return;
    const TLayoutSets sets{FSettings.ListviewFields, FSettings.ThumbnailFields, FSettings.HintFields,
                           FSettings.ThumbnailHintFields, FSettings.MapHintFields};
    if (index == 0) {
        SetDefaultImageInfoFields(*sets.Listview, *sets.Thumbnail, *sets.Hint, *sets.ThumbnailHint, *sets.MapHint);
        *FSettings.ThumbnailSize = 120;
        *FSettings.ShowThumbnailCaption = true;
        *FSettings.LayoutName = QStringLiteral("#");
    } else {
        QBuffer blob;
        blob.open(QIODevice::ReadWrite);
        platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ReadStreamFromIni(ini, TemplatesSection, coTemplates->itemText(index), blob);
        blob.seek(0);
        // Read into local copies, so a template that cannot be read leaves the present size and
        // caption setting alone.
        int size = *FSettings.ThumbnailSize;
        bool caption = *FSettings.ShowThumbnailCaption;
        if (ReadLayoutTemplate(blob, sets, size, caption)) {
            *FSettings.ThumbnailSize = size;
            *FSettings.ShowThumbnailCaption = caption;
        }
        *FSettings.LayoutName = coTemplates->itemText(index);
    }
    UpdateControls();
    FillLists();
    coTemplates->setCurrentIndex(index);
    // Brings the settings in line with what the widgets show: a thumbnail size outside the
    // slider's range was clamped by the slider, and the clamped value is stored.
    ApplyLists();
    // Called directly because OnCtrlChange would clear the template name and selection just set.
    if (OnChange)
        OnChange(this);
}

void TfrmSetColumnsAndCaptions::btnSaveClick()
{
    QString name;
    // Repeats until the name is usable or the user gives up. The name is declared outside the
    // loop, so a refused entry is offered again for correction.
    for (;;) {
        if (!AskName(name))
            return;
        name = name.trimmed();
        if (name.isEmpty()) {
            ShowMessageDialog(this, GetUiText(302), mtInformation, mbOK);
            continue;
        }
        // The name becomes an INI key: refuse what would not read back.
        const QString problem = CheckLayoutTemplateName(name);
        if (!problem.isEmpty()) {
            ShowMessageDialog(this, problem, mtInformation, mbOK);
            continue;
        }
        bool exists = false;
        // Starts at 1 because the default entry is not a stored template.
        for (int i = 1; i < coTemplates->count(); ++i)
            exists = exists || coTemplates->itemText(i).compare(name, Qt::CaseInsensitive) == 0;
        if (!exists)
            break;
        const int answer = ShowMessageDialog(this, GetUiText(303).replace(QStringLiteral("%s"), name), mtConfirmation,
                                             mbYesNoCancel);
        // Yes overwrites the template, No asks for another name, and any other answer abandons
        // saving.
        if (answer == mrYes)
            break;
        if (answer != mrNo)
            return;
    }
    // Brings the field sets up to date, since the template is written from them and not from the
    // widgets.
    ApplyLists();
    QBuffer blob;
    blob.open(QIODevice::ReadWrite);
    WriteLayoutTemplate(blob,
                        {FSettings.ListviewFields, FSettings.ThumbnailFields, FSettings.HintFields,
                         FSettings.ThumbnailHintFields, FSettings.MapHintFields},
                        *FSettings.ThumbnailSize, *FSettings.ShowThumbnailCaption);
    // Writing left the position at the end; without the rewind there would be nothing left to
    // read.
    blob.seek(0);
    platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
    ini.Batch([&](platform::IniFile &file) {
        // A name replaced in other letter case leaves no second entry.
        for (const QString &key : file.keys(TemplatesSection))
            if (key.compare(name, Qt::CaseInsensitive) == 0 && key != name)
                for (int i = 0; i <= 20; ++i)
                    file.DeleteKey(TemplatesSection, i == 0 ? key : key + QLatin1Char('_') + QString::number(i));
        // Comes after the deletions, so none of them can hit the new entry. A key spelled exactly
        // like the name is not deleted beforehand.
        WriteStreamToIni(file, TemplatesSection, name, blob);
    });
    *FSettings.LayoutName = name;
    // Rebuilds the list with the new template in it and selects it, as LayoutName already holds
    // its name.
    LoadTemplateList();
}

void TfrmSetColumnsAndCaptions::btnRemoveClick()
{
    const int index = coTemplates->currentIndex();
    // The default entry and an empty selection have nothing stored in the file.
    if (index < 1)
        return;
    const QString name = coTemplates->itemText(index);
    if (ShowMessageDialog(this, GetUiText(304).replace(QStringLiteral("%s"), name), mtConfirmation, mbOKCancel) != mrOk)
        return;
    platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
    ini.Batch([&](platform::IniFile &file) {
        file.DeleteKey(TemplatesSection, name);
        // A template may be spread over numbered keys: for "Trip" this removes "Trip_0" to
        // "Trip_20" besides "Trip" itself.
        for (int i = 0; i <= 20; ++i)
            file.DeleteKey(TemplatesSection, name + QLatin1Char('_') + QString::number(i));
    });
    LoadTemplateList();
}

// QDialog sends accepting, rejecting and Escape through here, so one place covers each way of
// leaving. Any result but 1, the accepted code, copies the saved field sets, size and caption
// setting back into the caller's values. Templates saved or removed meanwhile stay that way in the
// file.
void TfrmSetColumnsAndCaptions::done(int result)
{
    if (result != 1) {
        TImageInfoFields *sets[5] = {FSettings.ListviewFields, FSettings.ThumbnailFields, FSettings.HintFields,
                                     FSettings.ThumbnailHintFields, FSettings.MapHintFields};
        for (int i = 0; i < 5; ++i)
            sets[i]->Assign(*FSaved[i]);
        *FSettings.ThumbnailSize = FSavedSize;
        *FSettings.ShowThumbnailCaption = FSavedCaption;
    }
    TfrmLodestampCustomForm::done(result);
}
