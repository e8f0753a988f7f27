// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's text tabs: source and description, categories and keywords,
// contact; the two line lists with their entry boxes, the hyperlink edits
// and the field menu behind every "..." button.
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/EditDataLists.h"
#include "dialogs/EditLocationRules.h"
#include "dialogs/EditMarks.h"
#include "dialogs/FieldControls.h"
#include "dialogs/FieldHistory.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Builds three tabs of the editor and handles what the user does in them: entering and deleting
// list lines, opening contact links and running the field menu. The list handlers turn the rows
// into a TFieldLineList, let it work out the change and rebuild the rows from its result. Menu
// commands that change records go through CopyMenuAction, which applies the controls, runs the
// command on each target image and refreshes the file list. BuildKeywordsTab creates the menu and
// its "for all" option, so it has to run before ShowFieldMenu or CopyTargets.
QPlainTextEdit *Memo(const char *name)
{
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(QLatin1String(name));
    // Tab moves on to the next control instead of putting a tab character into the text.
    memo->setTabChangesFocus(true);
    memo->setMinimumHeight(44);
    return memo;
}

QLineEdit *Edit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Empty parts are dropped, so "a\n\nb" gives two lines and an empty text gives an empty list
// rather than one empty line.
QStringList Lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A value of another kind, null included, becomes an empty string, so callers treat a field
// without text like an empty one.
QString ValueText(const TVariant &value)
{
    return value.GetKind() == TVariant::Kind::Text ? value.AsText() : QString();
}

} // namespace

QWidget *TfrmEditLocation::BuildSourceTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabSourceAndDescription"));
    auto *layout = new QVBoxLayout(tab);
    auto *source = new QGroupBox(GetUiText(449), tab);
    source->setObjectName(QStringLiteral("grpSource"));
    auto *sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(FieldPanel(fiArtist, FieldCombo(fiArtist, "edArtist"), "Artist"));
    sourceLayout->addWidget(FieldPanel(fiCaptionWriter, FieldCombo(fiCaptionWriter, "edCaptionWriter"), "CaptionWriter"));
    sourceLayout->addWidget(FieldPanel(fiCredit, FieldCombo(fiCredit, "edCredit"), "Credit"));
    sourceLayout->addWidget(FieldPanel(fiSource, FieldCombo(fiSource, "edSource"), "Source"));
    sourceLayout->addWidget(FieldPanel(fiUrl, FieldCombo(fiUrl, "edUrl"), "Url"));
    sourceLayout->addWidget(FieldPanel(fiCopyright, Memo("edCopyright"), "Copyright"));
    layout->addWidget(source);
    auto *description = new QGroupBox(GetUiText(450), tab);
    description->setObjectName(QStringLiteral("grpDescription"));
    auto *descriptionLayout = new QVBoxLayout(description);
    descriptionLayout->addWidget(FieldPanel(fiObjectName, FieldCombo(fiObjectName, "edObjectName"), "ObjectName"));
    descriptionLayout->addWidget(FieldPanel(fiHeadline, FieldCombo(fiHeadline, "edHeadline"), "Headline"));
    descriptionLayout->addWidget(FieldPanel(fiCaption, Memo("edCaption"), "Caption"));
    descriptionLayout->addWidget(
        FieldPanel(fiSpecialInstructions, Memo("edSpecialInstructions"), "SpecialInstructions"));
    layout->addWidget(description);
    // The stretch takes up spare height, which keeps the two groups together at the top of the
    // tab.
    layout->addStretch();
    return tab;
}

QWidget *TfrmEditLocation::BuildKeywordsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabCategoriesAndKeywords"));
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(FieldPanel(fiCategory, FieldCombo(fiCategory, "edCategory"), "Category"));
    // Spare height is shared 1 to 2 between the two lists. Both list pointers must be set before
    // the shortcut actions further down are bound to them.
    layout->addWidget(ListPanel(fiSuppCategories, lbSuppCategories, edSuppCategories, "SuppCategories"), 1);
    layout->addWidget(ListPanel(fiKeywords, lbKeywords, edKeywords, "Keywords"), 2);

    mnuItemCommands = new QMenu(this);
    mnuItemCommands->setObjectName(QStringLiteral("mnuItemCommands"));
    // The menu stays empty here; it is filled afresh each time it is about to open, for the
    // control whose button was pressed.
    connect(mnuItemCommands, &QMenu::aboutToShow, this, &TfrmEditLocation::FieldMenuAboutToShow);
    // The form owns this action, not the menu. QMenu::clear deletes actions the menu owns, so this
    // one survives each rebuild and keeps its check state.
    mnuDoCopyActionsForAll = new QAction(this);
    mnuDoCopyActionsForAll->setObjectName(QStringLiteral("mnuDoCopyActionsForAll"));
    mnuDoCopyActionsForAll->setCheckable(true);
    // The notice appears only when the option is switched on, not when it is switched off.
    connect(mnuDoCopyActionsForAll, &QAction::toggled, this, [this](bool on) {
        if (on)
            ShowMessageDialog(this, GetUiText(724), mtInformation, mbOK);
    });
    // List actions bound to the focused list.
    const auto listAction = [this](const QKeySequence &key, const std::function<void(QListWidget *)> &run) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Each list gets its own action with a widget-only shortcut, so the key works on the list
        // that has the focus and the handler knows which list that is.
        for (QListWidget *list : {lbSuppCategories, lbKeywords}) {
            auto *bound = new QAction(list);
            bound->setShortcut(key);
            bound->setShortcutContext(Qt::WidgetShortcut);
            list->addAction(bound);
            // The function object is captured by copy, because the parameter is gone by the time a
            // shortcut fires.
            connect(bound, &QAction::triggered, this, [run, list] { run(list); });
        }
        delete action;
    };
    listAction(QKeySequence::Paste, [this](QListWidget *list) {
        const int fieldId = FieldIdOf(list);
        // The clipboard is read once before the loop over the images, so every target receives the
        // same text.
        const QString text = QApplication::clipboard()->text();
        CopyMenuAction([this, fieldId, text](TimageData &image) { InsertTextIntoField(image, fieldId, text); });
    });
    listAction(QKeySequence::Copy, [this](QListWidget *list) {
        QApplication::clipboard()->setText(GetFieldControlSelText(this, FieldIdOf(list)));
    });
    listAction(QKeySequence::SelectAll, [](QListWidget *list) { list->selectAll(); });
    return tab;
}

QWidget *TfrmEditLocation::BuildContactTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabContact"));
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(FieldPanel(fiByline, FieldCombo(fiByline, "edByline"), "Byline"));
    layout->addWidget(FieldPanel(fiBylineTitle, FieldCombo(fiBylineTitle, "edBylineTitle"), "BylineTitle"));
    layout->addWidget(FieldPanel(fiContactAddress, Memo("edContactAddress"), "ContactAddress"));
    layout->addWidget(FieldPanel(fiContactCity, FieldCombo(fiContactCity, "edContactCity"), "ContactCity"));
    layout->addWidget(
        FieldPanel(fiContactPostalCode, FieldCombo(fiContactPostalCode, "edContactPostalCode"), "ContactPostalCode"));
    layout->addWidget(FieldPanel(fiContactRegion, FieldCombo(fiContactRegion, "edContactRegion"), "ContactRegion"));
    layout->addWidget(
        FieldPanel(fiContactCountry, FieldCombo(fiContactCountry, "edContactCountry"), "ContactCountry"));
    layout->addWidget(FieldPanel(fiContactPhone, FieldCombo(fiContactPhone, "edContactPhone"), "ContactPhone"));
    edContactEMail = Edit("edContactEMail");
    edContactUrl = Edit("edContactUrl");
    layout->addWidget(FieldPanel(fiContactEMail, edContactEMail, "ContactEMail"));
    layout->addWidget(FieldPanel(fiContactUrl, edContactUrl, "ContactUrl"));
    layout->addStretch();
    for (QLineEdit *edit : {edContactEMail, edContactUrl}) {
        // With mouse tracking on, move events reach the event filter installed below even while no
        // button is held.
        edit->setMouseTracking(true);
        edit->installEventFilter(this);
        // A click with Ctrl opens the address; typing stays possible.
        auto *open = new QAction(QStringLiteral("↗"), edit);
        edit->addAction(open, QLineEdit::TrailingPosition);
        // The kind of address is settled by which of the two edits this is and captured by value,
        // since the loop variables end with each pass.
        const bool email = edit == edContactEMail;
        connect(open, &QAction::triggered, this, [this, edit, email] { OpenHyperlink(edit, email); });
    }
    return tab;
}

void TfrmEditLocation::OpenHyperlink(QLineEdit *edit, bool email)
{
    // Only web and mail addresses open: the text comes from an image file.
    const QUrl url = HyperlinkTarget(edit->text(), email);
    // Empty text and schemes that are not allowed come back as an invalid URL, and the click then
    // does nothing.
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------
// Line lists

void TfrmEditLocation::FillList(QListWidget *list, const QStringList &current, const QStringList &original)
{
    TFieldLineList lines;
    lines.Load(current, original);
    // The rows are always rebuilt as a whole from the merged lines, so a removed line can still be
    // shown as a row of its own.
    list->clear();
    for (const TFieldLineList::TItem &item : lines.Items()) {
        // Passing the list to the constructor appends the row and hands its ownership to the list.
        auto *entry = new QListWidgetItem(item.Text, list);
        // The removed state lives in this item role; RefreshListFonts and ListModel read it back
        // from there.
        entry->setData(ListItemRemovedRole, item.Removed);
    }
    // NoUpdate makes the first row current for keyboard use without selecting it, so loading a
    // record leaves no line selected.
    if (list->count() > 0)
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    RefreshListFonts(list);
}

// Marks each row against the original lines: bold if it is removed or not among them, greyed if
// removed. With the original "Alps", "Lake" and the rows "Alps", "Lake" (removed) and "lake", the
// first stays plain, the second is bold and grey, and the third is bold because the comparison is
// case-sensitive. Without a current image the original list is empty, so all rows turn bold.
void TfrmEditLocation::RefreshListFonts(QListWidget *list)
{
    TimageData *image = Current();
    const QStringList original = image ? Lines(ValueText(image->GetItemOriginalValue(FieldIdOf(list)))) : QStringList();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const bool removed = item->data(ListItemRemovedRole).toBool();
        QFont font = list->font();
        font.setBold(removed || !original.contains(item->text(), Qt::CaseSensitive));
        item->setFont(font);
        item->setForeground(removed ? list->palette().brush(QPalette::Disabled, QPalette::Text)
                                    : list->palette().brush(QPalette::Active, QPalette::Text));
    }
}

namespace {

// The list's items as the widget-free list sees them.
TFieldLineList ListModel(const QListWidget *list, const QStringList &original)
{
    // Rows flagged as removed are left out, so the model is loaded with the lines still in force
    // next to the original ones.
    QStringList current;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->data(ListItemRemovedRole).toBool())
            current.append(list->item(i)->text());
    TFieldLineList model;
    model.Load(current, original);
    return model;
}

} // namespace

// Takes the text of an entry box into the list that shares its field id. Blank text, a missing
// list or no current image leaves everything as it was.
void TfrmEditLocation::ListEntryEnter(QComboBox *entry)
{
    QListWidget *list = FindFieldListBox(this, FieldIdOf(entry));
    TimageData *image = Current();
    if (!list || !image || entry->currentText().trimmed().isEmpty())
        return;
    TFieldLineList model = ListModel(list, Lines(ValueText(image->GetItemOriginalValue(FieldIdOf(list)))));
    bool added = false;
    // Enter reports the row the text belongs to and, through the flag, whether it was added. The
    // index counts the model's rows, so the widget must be refilled before it is used.
    const int index = model.Enter(entry->currentText(), &added);
    list->clear();
    for (const TFieldLineList::TItem &item : model.Items()) {
        auto *row = new QListWidgetItem(item.Text, list);
        row->setData(ListItemRemovedRole, item.Removed);
    }
    // A line that was added becomes the only selected row and goes into the history. The entry
    // text is then selected so that typing the next line replaces it.
    if (added) {
        list->clearSelection();
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        AddComboTextToHistory(entry);
        if (entry->lineEdit())
            entry->lineEdit()->selectAll();
    } else {
        // If nothing was added, the reported row only becomes current; selecting it would make it
        // a target of the next delete.
        list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    }
    RefreshMark(list);
}

// Copies the current line into the entry box with the same field id, for reuse or correction. The
// list itself is not changed.
void TfrmEditLocation::ListTakeBack(QListWidget *list)
{
    QListWidgetItem *item = list->currentItem();
    if (!item)
        return;
    for (QComboBox *entry : {edSuppCategories, edKeywords})
        if (FieldIdOf(entry) == FieldIdOf(list))
            entry->setCurrentText(item->text());
}

void TfrmEditLocation::DeleteListSelection(QListWidget *list)
{
    TimageData *image = Current();
    if (!image)
        return;
    TFieldLineList model = ListModel(list, Lines(ValueText(image->GetItemOriginalValue(FieldIdOf(list)))));
    // The model sorts as the list does; selected rows map one to one.
    std::vector<int> selected;
    // The selected rows and the current row have to be read before the list is cleared, as
    // clearing loses both.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            selected.push_back(i);
    const int index = model.DeleteSelection(selected, list->currentRow());
    list->clear();
    for (const TFieldLineList::TItem &item : model.Items()) {
        auto *row = new QListWidgetItem(item.Text, list);
        row->setData(ListItemRemovedRole, item.Removed);
    }
    // A negative index means there is no row to move to, so the list is left without a selection.
    if (index >= 0)
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    RefreshMark(list);
    RefreshFileList();
}

// ---------------------------------------------------------------------------
// Field menu

std::vector<TimageData *> TfrmEditLocation::CopyTargets() const
{
    // The option stays checked even when a single image is loaded and the menu does not offer it,
    // hence the test on the number of images as well.
    if (FImages.size() > 1 && mnuDoCopyActionsForAll->isChecked())
        return FImages;
    // The current image may be null; CopyMenuAction skips such an entry.
    return {Current()};
}

// Adds text to a field of one record. For a line-list field the text is first split into lines;
// other kinds take it unchanged.
void TfrmEditLocation::InsertTextIntoField(TimageData &image, int fieldId, const QString &text)
{
    const QString value = GetFieldValueKind(fieldId) == TImageDataValueKind::LineList ? SplitIntoListLines(text) : text;
    image.AddToList(fieldId, value);
    // Only the image on display is loaded into the controls again; the other targets change in
    // their records alone.
    if (&image == Current())
        LoadImageData(&image);
}

void TfrmEditLocation::CopyMenuAction(const std::function<void(TimageData &)> &action)
{
    // This comes before the action, because the action works on the records and may load the
    // controls from them again.
    ApplyControls(false);
    for (TimageData *image : CopyTargets())
        if (image)
            action(*image);
    RefreshFileList();
}

void TfrmEditLocation::ShowFieldMenu(QWidget *control, QToolButton *button)
{
    // The control must be stored before popup, which emits aboutToShow; the handler builds the
    // menu for whatever is stored here.
    FMenuControl = control;
    // The menu opens at the button's lower edge, 20 pixels left of its right end: a button 30 wide
    // and 22 high gives the local point (10, 22).
    mnuItemCommands->popup(button->mapToGlobal(QPoint(button->width() - 20, button->height())));
}

void TfrmEditLocation::FieldMenuAboutToShow()
{
    QMenu *menu = mnuItemCommands;
    menu->clear();
    QWidget *control = FMenuControl;
    if (!control)
        return;
    const int fieldId = FieldIdOf(control);
    FMenuSelection = GetFieldControlSelText(this, fieldId);
    const bool several = FImages.size() > 1;
    // True if a command will touch just the image on display. Only then can the controls tell
    // whether an entry has anything to work on; otherwise several entries stay enabled, since
    // another image may hold a value.
    const bool currentOnly = !several || !mnuDoCopyActionsForAll->isChecked();
    mnuDoCopyActionsForAll->setText(GetUiText(725));
    if (several)
        menu->addAction(mnuDoCopyActionsForAll);
    // The entry boxes of the two lists skip the copy commands and, being combo boxes, end up with
    // the history entry only.
    const bool entry = control == edKeywords || control == edSuppCategories;
    if (!entry) {
        QMenu *insertFrom = menu->addMenu(GetUiText(726));
        insertFrom->setObjectName(QStringLiteral("subInsertFrom"));
        QMenu *copyTo = menu->addMenu(GetUiText(727));
        copyTo->setObjectName(QStringLiteral("subCopyTo"));
        for (int other = ImageDataFieldFirst; other <= ImageDataFieldLast; ++other) {
            // A field can be a partner if it is not the field itself, belongs to the category
            // Other, holds some form of text and has a control on this form.
            if (other == fieldId || GetFieldCategory(other) != TImageDataFieldCategory::Other)
                continue;
            const TImageDataValueKind kind = GetFieldValueKind(other);
            if (kind != TImageDataValueKind::Text && kind != TImageDataValueKind::MultiLineText &&
                kind != TImageDataValueKind::LineList)
                continue;
            if (!FindFieldControl(this, other))
                continue;
            const QString caption = GetFieldCaption(other, true);
            QAction *insert = insertFrom->addAction(caption);
            insert->setEnabled(!currentOnly || !GetFieldControlText(this, other).isEmpty());
            connect(insert, &QAction::triggered, this, [this, fieldId, other] {
                // A line list going into a field that is not one is joined into a single text
                // first; between two line lists the line breaks are kept.
                const bool join = GetFieldValueKind(other) == TImageDataValueKind::LineList &&
                                  GetFieldValueKind(fieldId) != TImageDataValueKind::LineList;
                CopyMenuAction([this, fieldId, other, join](TimageData &image) {
                    // The value is read from the image being processed, so with several targets
                    // each one copies from its own field and not from the image on display.
                    QString text = ValueText(image.GetItemValue(other));
                    if (join)
                        text = JoinListLines(Lines(text));
                    if (!text.isEmpty())
                        InsertTextIntoField(image, fieldId, text);
                });
            });
            // The country code can be inserted from but is not offered as a target to copy to.
            if (other != fiCountryCode) {
                QAction *copy = copyTo->addAction(caption);
                connect(copy, &QAction::triggered, this, [this, fieldId, other] {
                    CopyMenuAction([this, fieldId, other](TimageData &image) {
                        const QString text = ValueText(image.GetItemValue(fieldId));
                        if (!text.isEmpty())
                            InsertTextIntoField(image, other, text);
                    });
                });
            }
        }
        for (const auto &[targetField, textId] : {std::pair{int(fiSuppCategories), 728}, std::pair{int(fiKeywords), 729}}) {
            const int target = targetField;
            // Copying a list's selection into the same list makes sense only if other images are
            // targets too, so the entry is left out for a single image.
            if (fieldId == target && currentOnly)
                continue;
            QAction *copy = menu->addAction(GetUiText(quint16(textId)));
            copy->setEnabled(!FMenuSelection.isEmpty());
            // The selection is captured by value, because FMenuSelection is overwritten the next
            // time the menu opens.
            const QString selection = FMenuSelection;
            connect(copy, &QAction::triggered, this, [this, target, selection] {
                CopyMenuAction([this, target, selection](TimageData &image) {
                    InsertTextIntoField(image, target, selection);
                });
            });
        }
        if (fieldId == fiKeywords) {
            QAction *add = menu->addAction(GetUiText(752));
            QAction *remove = menu->addAction(GetUiText(753));
            // With several targets both commands stay enabled, because the position and keywords
            // shown here belong to the current image alone.
            if (currentOnly) {
                add->setEnabled(IsPositionSet(ReadEditNumber(edLatitudeDecimal->text(), NoCoordinate),
                                              ReadEditNumber(edLongitudeDecimal->text(), NoCoordinate)));
                QStringList lines;
                for (int i = 0; i < lbKeywords->count(); ++i)
                    lines.append(lbKeywords->item(i)->text());
                remove->setEnabled(HasGeoTagKeywords(lines));
            }
            connect(add, &QAction::triggered, this, [this] {
                CopyMenuAction([](TimageData &image) { image.AddGeoTagKeywords(); });
                // The geotag calls change the record directly and bypass InsertTextIntoField, so
                // the form has to be loaded again here.
                LoadImageData(Current());
            });
            connect(remove, &QAction::triggered, this, [this] {
                CopyMenuAction([](TimageData &image) { image.RemoveGeoTagKeywords(); });
                LoadImageData(Current());
            });
        }
    }
    // Clipboard, delete and select-all entries are added for list controls only.
    if (auto *list = qobject_cast<QListWidget *>(control)) {
        menu->addSeparator();
        QAction *paste = menu->addAction(GetUiText(731));
        paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
        connect(paste, &QAction::triggered, this, [this, fieldId] {
            // Read when the command is chosen, not when the menu was built.
            const QString text = QApplication::clipboard()->text();
            CopyMenuAction([this, fieldId, text](TimageData &image) { InsertTextIntoField(image, fieldId, text); });
        });
        QAction *copy = menu->addAction(GetUiText(730));
        copy->setEnabled(!FMenuSelection.isEmpty());
        connect(copy, &QAction::triggered, this,
                [this, fieldId] { QApplication::clipboard()->setText(GetFieldControlSelText(this, fieldId)); });
        QAction *remove = menu->addAction(GetUiText(734));
        remove->setEnabled(!FMenuSelection.isEmpty());
        connect(remove, &QAction::triggered, this, [this, list] { DeleteListSelection(list); });
        QAction *all = menu->addAction(GetUiText(735));
        all->setEnabled(!GetFieldControlText(this, fieldId).isEmpty());
        connect(all, &QAction::triggered, list, &QListWidget::selectAll);
    }
    // This covers the entry boxes of the lists as well as ordinary combo fields.
    if (qobject_cast<QComboBox *>(control)) {
        menu->addSeparator();
        QAction *history = menu->addAction(GetUiText(732) + QStringLiteral("..."));
        connect(history, &QAction::triggered, this, [this, fieldId] {
            // The dialog receives every combo box of the form whose field keeps a history, and
            // starts at the field whose menu was opened.
            std::vector<QComboBox *> boxes;
            for (QComboBox *box : findChildren<QComboBox *>())
                if (FieldHasHistory(FieldIdOf(box)))
                    boxes.push_back(box);
            TfrmEditDataItemHistory dialog(this, boxes);
            dialog.SelectField(fieldId);
            dialog.exec();
        });
    }
}
