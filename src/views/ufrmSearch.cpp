// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSearch.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "views/ImageSearchControls.h"
#include "views/FormContent.h"
#include "views/ImageSearchRules.h"
#include "views/ufrmSearchAddRenameTemplate.h"
#include "views/ufrmSearchEditText.h"

#include "ui_ufrmSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Runs the dialog on FWork, a clone of the caller's TImageSearch, and shows its current condition
// group through FEditor. Each handler changes the group or the stored names in FWork and then
// brings the widgets back in line: RebuildRows after the group was changed outside the editor,
// FillTemplates after the names changed. ConditionChanged does the same for edits made in the
// rows. The template list's selection feeds UpdateButtons, so the buttons are refreshed after the
// selection. What goes back to the caller is settled in btnOkClick and done.
QStringList storedNames(const TImageSearch &search)
{
    QStringList names;
    for (int i = 0; i < search.GetCount(); ++i)
        names << search.GetName(i);
    return names;
}

// The width is fixed, so it has to be worked out again whenever the caption changes; SetTexts does
// that.
void fitButton(QPushButton *button) { button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20); }
} // namespace

// The widget pointers are taken from FUi before SetTexts uses them, and FWork is filled before the
// editor gets its group. The rows are not built here but in Prepare.
TfrmSearch::TfrmSearch(QWidget *owner, const TOptions &options, TImageSearch *search)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmSearch>()), FSearch(search), FWork(std::make_unique<TImageSearch>()), FOptions(options)
{
    setObjectName(QStringLiteral("frmSearch"));
    FWork->Assign(*search);
    SetHelpContext(1300);
    FUi->setupUi(AddContentWidget(this));
    lblTemplates = FUi->lblTemplates;
    coTemplates = FUi->coTemplates;
    btnTemplateRename = FUi->btnTemplateRename;
    btnTemplateDelete = FUi->btnTemplateDelete;
    grpConditions = FUi->grpConditions;
    pnlConditions = FUi->pnlConditions;
    btnEditAsText = FUi->btnEditAsText;
    btnClearAllValues = FUi->btnClearAllValues;
    btnUseCurrentImageValues = FUi->btnUseCurrentImageValues;
    btnConditionsClearAll = FUi->btnConditionsClearAll;
    btnTemplateAdd = FUi->btnTemplateAdd;
    cbtnApplyToSubfolders = FUi->cbtnApplyToSubfolders;

    SetTexts();

    TImageSearchControls::TOptions editorOptions;
    editorOptions.Imperial = options.Imperial;
    editorOptions.MapLatitude = options.MapLatitude;
    editorOptions.MapLongitude = options.MapLongitude;
    editorOptions.Favorites = options.Favorites;
    editorOptions.Image = options.Image;
    editorOptions.SettingsFileName = options.SettingsFileName;
    editorOptions.Templates = FWork.get();
    // The editor is given the address of FWork's current group, so FWork has to outlive it, and
    // the handlers change that group in place.
    FEditor = std::make_unique<TImageSearchControls>(&FWork->GetCurrent(), editorOptions, pnlConditions);
    FEditor->SetUseImageValuesForNewRows(true);
    FEditor->SetOnChange([this](TCustomImageSearchItem *item) { ConditionChanged(item); });
    FEditor->SetOnLayoutChange([this] { UpdateLayout(); });

    // The text is written back only after result 1, so a cancelled dialog leaves the caller's
    // string as it was.
    EditText = [this](const QString &title, QString &text) {
        TfrmSearchEditText dialog(this, text);
        dialog.setWindowTitle(title);
        if (dialog.exec() != 1)
            return false;
        text = dialog.GetConditionText();
        return true;
    };

    // The activated signal comes from user choices only; the setCurrentIndex calls in this class
    // therefore never load a template.
    connect(coTemplates, &QComboBox::activated, this, [this](int index) { coTemplatesSelect(index); });
    connect(btnTemplateAdd, &QPushButton::clicked, this, [this] { btnTemplateAddOrRenameClick(false); });
    connect(btnTemplateRename, &QPushButton::clicked, this, [this] { btnTemplateAddOrRenameClick(true); });
    connect(btnTemplateDelete, &QPushButton::clicked, this, [this] { btnTemplateDeleteClick(); });
    connect(btnConditionsClearAll, &QPushButton::clicked, this, [this] { btnConditionsClearAllClick(); });
    connect(btnClearAllValues, &QPushButton::clicked, this, [this] { btnClearAllValuesClick(); });
    connect(btnUseCurrentImageValues, &QPushButton::clicked, this, [this] { btnUseCurrentImageValuesClick(); });
    connect(btnEditAsText, &QPushButton::clicked, this, [this] { btnEditAsTextClick(); });
    // OK closes only through its own handler.
    disconnect(btnOk, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
}

// The editor goes first, while its parent panel and the group it was given still exist.
TfrmSearch::~TfrmSearch()
{
    FEditor.reset(); // writes the histories
}

// May run repeatedly: the constructor calls it, and SetFilterMode calls it again because the title
// and the subfolder caption depend on FFilterMode.
void TfrmSearch::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(FFilterMode ? GetUiText(1143) : GetUiText(1142));
    lblTemplates->setText(GetUiText(300) + GetUiText(909));
    btnTemplateRename->setText(GetUiText(1140) + QStringLiteral("..."));
    btnTemplateDelete->setText(GetUiText(1141));
    grpConditions->setTitle(GetUiText(1144));
    btnClearAllValues->setText(GetUiText(1145));
    btnUseCurrentImageValues->setText(GetUiText(1146));
    btnEditAsText->setText(GetUiText2(413) + QStringLiteral("..."));
    btnConditionsClearAll->setText(GetUiText(1147));
    btnTemplateAdd->setText(GetUiText(1148) + QStringLiteral("..."));
    cbtnApplyToSubfolders->setText(FFilterMode ? GetUiText2(313) : GetUiText2(314));
    btnOk->setText(GetUiText(8));
    btnCancel->setText(GetUiText(9));
    for (QPushButton *button : {btnEditAsText, btnClearAllValues, btnUseCurrentImageValues, btnConditionsClearAll,
                                btnTemplateAdd, btnTemplateRename, btnTemplateDelete})
        fitButton(button);
}

void TfrmSearch::SetFilterMode()
{
    FFilterMode = true;
    SetTexts();
}

void TfrmSearch::SetIncludeSubfolders(bool checked) { cbtnApplyToSubfolders->setChecked(checked); }
bool TfrmSearch::GetIncludeSubfolders() const { return cbtnApplyToSubfolders->isChecked(); }

// The rows are built before the base class handles the event.
void TfrmSearch::showEvent(QShowEvent *event)
{
    Prepare();
    TfrmLodestampCustomForm::showEvent(event);
}

void TfrmSearch::Prepare()
{
    if (FPrepared)
        return;
    // Set before the work starts, so later shows return at once and keep the edits made so far.
    FPrepared = true;
    // The names have to be in the list before RebuildRows looks for the current one.
    FillTemplates();
    RebuildRows();
}

// For changes made to the group outside the editor. The layout measures the new rows, and the
// buttons read the selection made just before them.
void TfrmSearch::RebuildRows()
{
    FEditor->Rebuild();
    UpdateLayout();
    SelectCurrentTemplate();
    UpdateButtons();
}

// Keeps the selected name across the refill. The match is exact including case; a name that is
// gone gives -1, which leaves nothing selected.
void TfrmSearch::FillTemplates()
{
    const QString kept = coTemplates->currentText();
    coTemplates->clear();
    coTemplates->addItems(storedNames(*FWork));
    coTemplates->setCurrentIndex(coTemplates->findText(kept, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    UpdateButtons();
}

// An empty current name clears the selection. The buttons are not touched, so callers run
// UpdateButtons afterwards.
void TfrmSearch::SelectCurrentTemplate()
{
    const QString name = FWork->GetCurrentName();
    coTemplates->setCurrentIndex(name.isEmpty() ? -1 : coTemplates->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

// The states follow from three facts: whether a template is selected, how many conditions the
// group has and whether there is an image.
void TfrmSearch::UpdateButtons()
{
    const TSearchButtons b = GetSearchButtons(coTemplates->currentIndex() >= 0, FWork->GetCurrent().GetCount(),
                                              FOptions.Image != nullptr);
    btnTemplateRename->setEnabled(b.Rename);
    btnTemplateDelete->setEnabled(b.Delete);
    btnConditionsClearAll->setEnabled(b.ClearAll);
    btnTemplateAdd->setEnabled(b.AddTemplate);
    btnClearAllValues->setEnabled(b.ClearValues);
    btnUseCurrentImageValues->setEnabled(b.UseImageValues);
}

void TfrmSearch::UpdateLayout()
{
    const QRect extent = FEditor->GetExtent();
    // QRect::bottom() is top + height - 1, hence the + 1: rows from 0 with a height of 90 end at
    // 89 and give 90. An empty extent at 0 ends at -1, gives 0 and is raised to 1.
    pnlConditions->setFixedHeight(std::max(extent.bottom() + 1, 1));
    // A hidden form only gets the panel height; fitting it to the screen waits until it is
    // visible.
    if (isVisible()) {
        ContentPanel()->adjustSize();
        FitToWorkArea();
    }
}

// The item does not matter here: the name is looked up again for the group as a whole, since an
// edit can change which template it belongs to.
void TfrmSearch::ConditionChanged(TCustomImageSearchItem *)
{
    SelectCurrentTemplate();
    UpdateButtons();
}

void TfrmSearch::coTemplatesSelect(int index)
{
    if (index < 0)
        return;
    FWork->SelectByName(coTemplates->itemText(index));
    RebuildRows();
    // RebuildRows selects by GetCurrentName, which need not lead to the row the user picked, so
    // the pick is set again and the buttons follow it.
    coTemplates->setCurrentIndex(index);
    UpdateButtons();
}

void TfrmSearch::btnTemplateAddOrRenameClick(bool renaming)
{
    // Empty when nothing is selected. It fills the prompt, and getting it back unchanged ends the
    // action in both modes.
    const QString oldName = coTemplates->currentIndex() >= 0 ? coTemplates->currentText() : QString();
    QString name = oldName;
    const QString title = renaming ? GetUiText(1111) : GetUiText(1109);
    const QString label = (renaming ? GetUiText(1112) : GetUiText(1110)) + GetUiText(909);
    // On a clash Yes takes the name anyway, No asks again with the typed name still in the prompt,
    // and any other answer leaves without a change.
    for (;;) {
        if (!AskSearchTemplateName(this, title, label, name, storedNames(*FWork)) || name == oldName)
            return;
        if (!IsTemplateNameClash(storedNames(*FWork), name, oldName, renaming))
            break;
        const int answer = ShowMessageDialog(this, GetUiText(1113).replace(QStringLiteral("%s"), name),
                                             mtConfirmation, mbYesNoCancel);
        if (answer == mrYes)
            break;
        if (answer != mrNo)
            return;
    }
    if (renaming)
        FWork->Rename(oldName, name);
    else
        FWork->StoreCurrentAs(name);
    FillTemplates();
    // After a rename FillTemplates no longer finds the old name and drops the selection, so the
    // new name is selected here and the buttons are updated once more.
    coTemplates->setCurrentIndex(coTemplates->findText(name, Qt::MatchFixedString));
    UpdateButtons();
}

void TfrmSearch::btnTemplateDeleteClick()
{
    if (coTemplates->currentIndex() < 0)
        return;
    const QString name = coTemplates->currentText();
    if (ShowMessageDialog(this, GetUiText(1114).replace(QStringLiteral("%s"), name), mtConfirmation, mbYesNo) != mrYes)
        return;
    // The rows are not rebuilt. FillTemplates does not find the deleted name again, so the list
    // ends up without a selection.
    FWork->Delete(name);
    FillTemplates();
}

void TfrmSearch::btnConditionsClearAllClick()
{
    FWork->GetCurrent().Clear();
    RebuildRows();
}

// Goes through the editor, so no RebuildRows follows as it does in btnConditionsClearAllClick.
void TfrmSearch::btnClearAllValuesClick() { FEditor->ClearAllValues(); }

void TfrmSearch::btnUseCurrentImageValuesClick() { FEditor->AssignFromImage(FOptions.Image); }

void TfrmSearch::btnEditAsTextClick()
{
    const QString title = FFilterMode ? GetUiText2(415) : GetUiText2(414);
    // The group reads and writes UTF-8 bytes, so the text is converted on the way out here and on
    // the way back in for SetAsText.
    QString text = QString::fromUtf8(FWork->GetCurrent().GetAsIndentedText());
    // A text the parser refuses is shown with its position and comes back in
    // the editor as typed, so nothing typed is lost.
    for (;;) {
        if (!EditText(title, text))
            return;
        TSearchParseError error;
        if (FWork->GetCurrent().SetAsText(text.toUtf8(), &error))
            break;
        ShowMessageDialog(this, error.Message, mtError, mbOK);
    }
    // The parser filled the group without the editor, so the rows have to be made anew.
    RebuildRows();
}

// Hands over the condition and the templates together; done(1) then skips its merging branch.
void TfrmSearch::btnOkClick()
{
    FSearch->Assign(*FWork);
    done(1);
}

void TfrmSearch::done(int result)
{
    if (result != 1) {
        // Templates added, renamed or deleted here stay; the condition does not.
        TImageSearchItemsGroup current;
        // The caller's condition is saved first because the next Assign overwrites it. With
        // condition A and template X in the store, editing to B, adding Y and cancelling leaves A
        // with X and Y.
        current.Assign(FSearch->GetCurrent());
        FSearch->Assign(*FWork);
        FSearch->GetCurrent().Assign(current);
    }
    TfrmLodestampCustomForm::done(result);
}
