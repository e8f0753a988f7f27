// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmImageInfoSelectFields.h"

#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifTool.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lets the user collect ExifTool groups and tags into two lists, put the tags in order and keep
// the result as the custom field set or as a named template. Groups are queried by family, the
// selected groups supply the available tags, and the add buttons copy entries across to the
// selection. Edits to the selection go through a plain TFieldList: List reads the widget, a rule
// function changes the copy, Show writes it back and refreshes the button states. The field sets
// are written only by OK, by saving a template and by removing one.
constexpr int NameRole = Qt::UserRole + 1;

QToolButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    return button;
}

// The available lists sort themselves by their text. The selected lists must stay unsorted,
// because their row order is the user's own and the move rules work on row indices.
QListWidget *MakeList(QWidget *parent, const char *name, bool sorted)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(sorted);
    return list;
}


// A template name is an INI section: brackets and line breaks would not read back.
bool IsUsableSectionName(const QString &name)
{
    return !name.contains(u'[') && !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

} // namespace

// The order matters: the controls come first, then SetTexts, which fills the group type box, then
// the signals, and last the field sets and the first ExifTool query, whose handlers touch nearly
// all the controls.
TfrmImageInfoSelectFields::TfrmImageInfoSelectFields(QWidget *owner, TExifTool &exifTool,
                                                     TImageInfoFieldSets &fieldSets)
    : TfrmLodestampCustomForm(owner), FExifTool(exifTool), FFieldSets(fieldSets)
{
    setObjectName(QStringLiteral("frmImageInfoSelectFields"));
    SetHelpContext(1240);
    QWidget *content = ContentPanel();
    auto *grid = new QGridLayout(content);
    lblGroupType = new QLabel(content);
    coGroupCat = new QComboBox(content);
    coGroupCat->setObjectName(QStringLiteral("coGroupCat"));
    lblAvailableGroups = new QLabel(content);
    lbAvailableGroups = MakeList(content, "lbAvailableGroups", true);
    btnShowTags = Button(content, "btnShowTags", QString());
    btnAddGroup = Button(content, "btnAddGroup", QStringLiteral(">"));
    lblAvailableTags = new QLabel(content);
    lbAvailableTags = MakeList(content, "lbAvailableTags", true);
    btnAddSelection = Button(content, "btnAddSelection", QStringLiteral(">"));
    auto *grpSelection = new QGroupBox(content);
    grpSelection->setObjectName(QStringLiteral("grpSelection"));
    auto *selection = new QGridLayout(grpSelection);
    lblSelectedGroups = new QLabel(grpSelection);
    lbSelectedGroups = MakeList(grpSelection, "lbSelectedGroups", false);
    btnDeleteGroupsSelection = Button(grpSelection, "btnDeleteGroupsSelection", QStringLiteral("X"));
    lblSelectedTags = new QLabel(grpSelection);
    lbSelectedTags = MakeList(grpSelection, "lbSelectedTags", false);
    btnSelectionUp = Button(grpSelection, "btnSelectionUp", QStringLiteral("\u25B2"));
    btnSelectionDown = Button(grpSelection, "btnSelectionDown", QStringLiteral("\u25BC"));
    btnDeleteTagsSelection = Button(grpSelection, "btnDeleteTagsSelection", QStringLiteral("X"));
    lblTemplates = new QLabel(content);
    coTemplates = new QComboBox(content);
    coTemplates->setObjectName(QStringLiteral("coTemplates"));
    coTemplates->setMinimumWidth(160);
    btnSave = Button(content, "btnSave", QStringLiteral("+"));
    btnRemove = Button(content, "btnRemove", QStringLiteral("-"));

    grid->addWidget(lblGroupType, 0, 0);
    grid->addWidget(coGroupCat, 1, 0);
    grid->addWidget(lblAvailableGroups, 2, 0);
    grid->addWidget(lbAvailableGroups, 3, 0);
    grid->addWidget(btnShowTags, 4, 0);
    grid->addWidget(btnAddGroup, 3, 1);
    grid->addWidget(lblAvailableTags, 5, 0);
    grid->addWidget(lbAvailableTags, 6, 0);
    grid->addWidget(btnAddSelection, 6, 1);
    selection->addWidget(lblSelectedGroups, 0, 0);
    selection->addWidget(lbSelectedGroups, 1, 0);
    selection->addWidget(btnDeleteGroupsSelection, 1, 1, Qt::AlignTop);
    selection->addWidget(lblSelectedTags, 2, 0);
    selection->addWidget(lbSelectedTags, 3, 0);
    auto *moves = new QVBoxLayout;
    moves->addWidget(btnSelectionUp);
    moves->addWidget(btnSelectionDown);
    moves->addWidget(btnDeleteTagsSelection);
    moves->addStretch();
    selection->addLayout(moves, 3, 1);
    // The selection box covers rows 0 to 6 of column 2, beside the available lists; the template
    // row below it is row 7 and spans the three columns.
    grid->addWidget(grpSelection, 0, 2, 7, 1);
    auto *templates = new QHBoxLayout;
    templates->addWidget(lblTemplates);
    templates->addSpacing(4);
    templates->addWidget(coTemplates, 1);
    templates->addWidget(btnSave);
    templates->addWidget(btnRemove);
    grid->addLayout(templates, 7, 0, 1, 3);

    // The shortcut belongs to the dialog and acts on whichever tag list has the focus. With the
    // focus in a group list it selects nothing.
    auto *selectAll = new QAction(this);
    selectAll->setObjectName(QStringLiteral("acSelectAll"));
    selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    addAction(selectAll);
    connect(selectAll, &QAction::triggered, this, [this] {
        for (QListWidget *list : {lbAvailableTags, lbSelectedTags})
            if (list->hasFocus())
                list->selectAll();
        UpdateStates();
    });

    SetTexts();
    // Needs the four entries SetTexts has just added; before that the box is empty and the index
    // could not be set. The index doubles as the family number passed to ExifTool, so the dialog
    // starts with family 3.
    coGroupCat->setCurrentIndex(3);
    // The activated signal comes from a user's choice only, not from setCurrentIndex, so SetTexts
    // can refill the box without a new ExifTool query. It is also why the constructor calls
    // coGroupCatSelect itself at the end.
    connect(coGroupCat, &QComboBox::activated, this, [this](int index) { coGroupCatSelect(index); });
    connect(btnShowTags, &QToolButton::clicked, this, [this] { btnShowTagsClick(); });
    connect(btnAddGroup, &QToolButton::clicked, this, [this] { btnAddGroupClick(); });
    connect(lbAvailableGroups, &QListWidget::itemDoubleClicked, this, [this] { btnAddGroupClick(); });
    connect(btnAddSelection, &QToolButton::clicked, this, [this] { btnAddSelectionClick(); });
    connect(lbAvailableTags, &QListWidget::itemDoubleClicked, this, [this] { btnAddSelectionClick(); });
    connect(btnDeleteGroupsSelection, &QToolButton::clicked, this, [this] { btnDeleteGroupsSelectionClick(); });
    connect(btnDeleteTagsSelection, &QToolButton::clicked, this, [this] { btnDeleteTagsSelectionClick(); });
    connect(btnSelectionUp, &QToolButton::clicked, this, [this] { btnSelectionUpClick(); });
    connect(btnSelectionDown, &QToolButton::clicked, this, [this] { btnSelectionDownClick(); });
    connect(coTemplates, &QComboBox::activated, this, [this](int index) { coTemplatesSelect(index); });
    connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnRemove, &QToolButton::clicked, this, [this] { btnRemoveClick(); });
    for (QListWidget *list : {lbAvailableGroups, lbAvailableTags, lbSelectedGroups, lbSelectedTags})
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateStates(); });
    lbSelectedGroups->installEventFilter(this);
    lbSelectedTags->installEventFilter(this);
    // Drops the connections made earlier from the OK button to this dialog, so that a click
    // reaches btnOkClick alone and the fields are stored before the dialog closes. Null stands for
    // any signal and any slot; the casts choose the string-based overload. It must stay before the
    // connect below, which it would otherwise undo as well.
    QObject::disconnect(btnOk, static_cast<const char *>(nullptr), this, static_cast<const char *>(nullptr));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

    // The name goes in as the initial text and is changed only on OK, so a caller that asks again
    // shows the user the last entry instead of an empty box.
    AskName = [this](QString &name) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, GetUiText(301), UiTextWithColon(289), QLineEdit::Normal, name, &ok);
        if (ok)
            name = text;
        return ok;
    };

    FFieldSets.LoadImageInfoFieldSetNames();
    LoadTemplateNames();
    // Only in view mode 5 does the dialog open with the stored custom fields; in other modes the
    // selected lists start empty.
    if (FExifTool.ViewMode() == 5)
        FillSelection(FFieldSets.ImageInfoCustomFields);
    coGroupCatSelect(coGroupCat->currentIndex());
}

TfrmImageInfoSelectFields::~TfrmImageInfoSelectFields() = default;

void TfrmImageInfoSelectFields::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText(1215));
    lblGroupType->setText(UiTextWithColon(1216));
    // Clearing the box loses the choice, so the index is carried over. On the first call it is -1,
    // which leaves nothing chosen until the constructor sets it.
    const int current = coGroupCat->currentIndex();
    coGroupCat->clear();
    for (quint16 id : {1225, 1226, 1227, 1228})
        coGroupCat->addItem(GetUiText(id));
    coGroupCat->setCurrentIndex(current);
    lblAvailableGroups->setText(UiTextWithColon(1217));
    btnShowTags->setText(GetUiText(1218));
    lblAvailableTags->setText(UiTextWithColon(1219));
    // The group box is a local variable of the constructor, so it is found again by its object
    // name; both places must use the same name.
    if (auto *group = findChild<QGroupBox *>(QStringLiteral("grpSelection")))
        group->setTitle(GetUiText(1220));
    lblSelectedGroups->setText(UiTextWithColon(1221));
    lblSelectedTags->setText(UiTextWithColon(1222));
    lblTemplates->setText(UiTextWithColon(300));
    btnSave->setToolTip(GetUiText(301));
}

// Takes a snapshot of a list: entries in row order with their selection, plus the current row,
// which is -1 if there is none. The text is what the user sees, while NameRole carries the raw
// name for ExifTool and the field sets.
TFieldList TfrmImageInfoSelectFields::List(QListWidget *list) const
{
    TFieldList entries;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        entries.Entries.append({item->text(), item->data(NameRole).toByteArray(), item->isSelected()});
    }
    entries.Focused = list->currentRow();
    return entries;
}

void TfrmImageInfoSelectFields::Show(QListWidget *list, const TFieldList &entries)
{
    // Rebuilding the list would otherwise fire selection signals, and so UpdateStates, on a
    // half-filled list. The states are refreshed once at the end instead.
    const QSignalBlocker block(list);
    list->clear();
    for (const TFieldEntry &entry : entries.Entries) {
        auto *item = new QListWidgetItem(entry.Text);
        item->setData(NameRole, entry.Name);
        list->addItem(item);
    }
    // Sorted lists reorder what they get; the rules' indices are the unsorted ones.
    if (!list->isSortingEnabled()) {
        // NoUpdate moves the current row without selecting it, so the selection comes from the
        // entries alone. With three entries, Focused 2 and only entry 0 selected, row 2 becomes
        // current and row 0 is the one highlighted.
        if (entries.Focused >= 0 && entries.Focused < list->count())
            list->setCurrentRow(entries.Focused, QItemSelectionModel::NoUpdate);
        for (int i = 0; i < entries.Entries.size(); ++i)
            list->item(i)->setSelected(entries.Entries[i].Selected);
        if (list->currentItem())
            list->scrollToItem(list->currentItem());
    }
    UpdateStates();
}

QString TfrmImageInfoSelectFields::Describe(const QByteArray &group, const QByteArray &tag) const
{
    return FExifTool.GetLanguageItems().GetDescription(group, tag, FExifTool.Language());
}

void TfrmImageInfoSelectFields::coGroupCatSelect(int family)
{
    SetWaitCursor(true);
    lbAvailableGroups->clear();
    // Family 0 has no groups to choose from. The group list stays empty, which makes
    // btnShowTagsClick ask for tags without a group; it sets and resets the wait cursor itself.
    // For the other families the tag list keeps its content until the user asks for tags.
    if (family <= 0) {
        SetWaitCursor(false);
        btnShowTagsClick();
        return;
    }
    for (const QString &group : FExifTool.GetGroupList(family)) {
        auto *item = new QListWidgetItem(group);
        item->setData(NameRole, group.toUtf8());
        lbAvailableGroups->addItem(item);
    }
    if (lbAvailableGroups->count() > 0) {
        // Making the row current also selects it, so its tags can be shown or the group added
        // straight away. The list is sorted, so this is the first group by name, not the first one
        // ExifTool returned.
        lbAvailableGroups->setCurrentRow(0);
        lbAvailableGroups->setFocus();
    }
    UpdateStates();
    SetWaitCursor(false);
}

// Without groups in the list there is one query with an empty group name; otherwise there is one
// query per selected group, and with none selected the tag list ends up empty. The results are
// simply appended, so a tag reported for two selected groups appears twice.
void TfrmImageInfoSelectFields::btnShowTagsClick()
{
    SetWaitCursor(true);
    lbAvailableTags->clear();
    const auto addTags = [this](const QByteArray &group) {
        // Each group reaches ExifTool as a word of its own.
        for (const QString &tag : FExifTool.GetTagList(group)) {
            // The user sees and sorts by the description in ExifTool's language, while the raw tag
            // name travels along in NameRole.
            auto *item = new QListWidgetItem(Describe(group, tag.toUtf8()));
            item->setData(NameRole, tag.toUtf8());
            lbAvailableTags->addItem(item);
        }
    };
    if (lbAvailableGroups->count() == 0) {
        addTags({});
    } else {
        for (int i = 0; i < lbAvailableGroups->count(); ++i)
            if (lbAvailableGroups->item(i)->isSelected())
                addTags(lbAvailableGroups->item(i)->data(NameRole).toByteArray());
    }
    if (lbAvailableTags->count() > 0) {
        lbAvailableTags->setCurrentRow(0);
        lbAvailableTags->setFocus();
    }
    UpdateStates();
    SetWaitCursor(false);
}

// Passes the whole available list with its selection marks to AddToSelection, which extends the
// snapshot of the target. The available list itself is not rewritten, so its selection survives. A
// double click on a group comes here too.
void TfrmImageInfoSelectFields::btnAddGroupClick()
{
    TFieldList target = List(lbSelectedGroups);
    AddToSelection(List(lbAvailableGroups), target);
    Show(lbSelectedGroups, target);
}

void TfrmImageInfoSelectFields::btnAddSelectionClick()
{
    TFieldList target = List(lbSelectedTags);
    AddToSelection(List(lbAvailableTags), target);
    Show(lbSelectedTags, target);
}

// The rule sees only the snapshot, never the widget, so it can reorder or drop entries freely.
// Selection and current row travel with the entries, which lets the user press a move button
// repeatedly.
void TfrmImageInfoSelectFields::Change(QListWidget *list, void (*rule)(TFieldList &))
{
    TFieldList entries = List(list);
    rule(entries);
    Show(list, entries);
}

void TfrmImageInfoSelectFields::btnDeleteGroupsSelectionClick() { Change(lbSelectedGroups, RemoveSelected); }
void TfrmImageInfoSelectFields::btnDeleteTagsSelectionClick() { Change(lbSelectedTags, RemoveSelected); }
void TfrmImageInfoSelectFields::btnSelectionUpClick() { Change(lbSelectedTags, MoveSelectedUp); }
void TfrmImageInfoSelectFields::btnSelectionDownClick() { Change(lbSelectedTags, MoveSelectedDown); }

bool TfrmImageInfoSelectFields::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the key before the list does, and returning true keeps the list from
    // handling it too. It calls the same handlers as the X buttons, without checking whether those
    // are enabled.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (watched == lbSelectedGroups) {
            btnDeleteGroupsSelectionClick();
            return true;
        }
        if (watched == lbSelectedTags) {
            btnDeleteTagsSelectionClick();
            return true;
        }
    }
    return TfrmLodestampCustomForm::eventFilter(watched, event);
}

// Derives the enabled states afresh from the widgets, so it can be called at any time once the
// controls exist. Code that changes a list or the template choice with signals blocked has to call
// it itself.
void TfrmImageInfoSelectFields::UpdateStates()
{
    const bool groups = lbAvailableGroups->count() > 0;
    lblAvailableGroups->setEnabled(groups);
    lbAvailableGroups->setEnabled(groups);
    const bool groupChosen = !lbAvailableGroups->selectedItems().isEmpty() && lbAvailableGroups->currentItem();
    btnAddGroup->setEnabled(groupChosen);
    btnShowTags->setEnabled(groupChosen);
    btnDeleteGroupsSelection->setEnabled(!lbSelectedGroups->selectedItems().isEmpty());
    btnAddSelection->setEnabled(!lbAvailableTags->selectedItems().isEmpty());
    // One snapshot serves the three buttons, so they are judged on the same entries that the move
    // and delete rules would receive.
    const TFieldList tags = List(lbSelectedTags);
    btnSelectionUp->setEnabled(CanMoveUp(tags));
    btnSelectionDown->setEnabled(CanMoveDown(tags));
    btnDeleteTagsSelection->setEnabled(tags.HasSelection());
    btnRemove->setEnabled(coTemplates->currentIndex() >= 0);
}

// Replaces both selected lists with the content of a stored tag list; BuildTagList is the way
// back. The callback receives only a tag name, so the description is looked up with an empty
// group.
void TfrmImageInfoSelectFields::FillSelection(const TTagList &list)
{
    TFieldList groups, tags;
    FillFromTagList(list, groups, tags, [this](const QByteArray &tag) { return Describe({}, tag); });
    Show(lbSelectedGroups, groups);
    Show(lbSelectedTags, tags);
}

void TfrmImageInfoSelectFields::LoadTemplateNames(const QString &select)
{
    const QSignalBlocker block(coTemplates);
    coTemplates->clear();
    QStringList names = FFieldSets.ImageInfoFieldSetNames();
    names.sort(Qt::CaseInsensitive);
    coTemplates->addItems(names);
    // Filling an empty box makes its first entry current, so the index is always set explicitly.
    // The search is case-sensitive: with the names A, b and c, selecting "b" gives 1, while "B"
    // gives -1 and leaves no template chosen.
    coTemplates->setCurrentIndex(select.isEmpty() ? -1 : int(names.indexOf(select)));
    if (lbSelectedTags)
        UpdateStates();
}

// Choosing a template replaces the current selection without asking; the custom fields change only
// when the user then presses OK.
void TfrmImageInfoSelectFields::coTemplatesSelect(int index)
{
    if (index < 0)
        return;
    TTagList list;
    FFieldSets.LoadImageInfoFieldSet(coTemplates->itemText(index), list);
    FillSelection(list);
}

// Asks until the name is usable or the user cancels. Names differing only in case count as the
// same: entering " Trip " when "trip" exists is trimmed to "Trip" and leads to the overwrite
// question. Yes overwrites, No returns to the prompt with the name still filled in, and anything
// else gives up.
void TfrmImageInfoSelectFields::btnSaveClick()
{
    QString name;
    for (;;) {
        if (!AskName(name))
            return;
        name = name.trimmed();
        if (name.isEmpty() || !IsUsableSectionName(name)) {
            ShowMessageDialog(this, GetUiText(302), mtInformation, mbOK);
            continue;
        }
        const bool exists = std::any_of(FFieldSets.ImageInfoFieldSetNames().begin(),
                                        FFieldSets.ImageInfoFieldSetNames().end(),
                                        [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        if (!exists)
            break;
        const int answer =
            ShowMessageDialog(this, GetUiText(303).replace(QLatin1String("%s"), name), mtConfirmation, mbYesNoCancel);
        if (answer == mrYes)
            break;
        if (answer != mrNo)
            return;
    }
    // If saving fails, the error is shown and the template box stays as it was; the names are read
    // again only after a successful save.
    try {
        FFieldSets.SaveImageInfoFieldSet(name, BuildTagList(List(lbSelectedGroups), List(lbSelectedTags)));
    } catch (const std::exception &e) {
        ShowMessageDialog(this, QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    FFieldSets.LoadImageInfoFieldSetNames();
    LoadTemplateNames(name);
}

// Deletes the stored template only; the groups and tags in the selected lists stay, so they can
// still be saved under another name or taken over with OK.
void TfrmImageInfoSelectFields::btnRemoveClick()
{
    if (coTemplates->currentIndex() < 0)
        return;
    const QString name = coTemplates->currentText();
    if (ShowMessageDialog(this, GetUiText(304).replace(QLatin1String("%s"), name), mtConfirmation, mbOKCancel) != mrOk)
        return;
    FFieldSets.DeleteImageInfoFieldSet(name);
    FFieldSets.LoadImageInfoFieldSetNames();
    LoadTemplateNames();
}

// Stores the fields before accept, so they are in place when the dialog's caller regains control.
// Leaving the dialog another way skips this, but templates saved or removed meanwhile stay that
// way.
void TfrmImageInfoSelectFields::btnOkClick()
{
    FFieldSets.SetImageInfoCustomFields(BuildTagList(List(lbSelectedGroups), List(lbSelectedTags)));
    accept();
}
