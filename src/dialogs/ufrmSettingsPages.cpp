// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog's pages of lists: the save options per file format, the
// cameras' crop factors, the shortcuts and the toolbar groups.
#include "dialogs/ufrmSettings.h"

#include "dialogs/ExportGoogleEarthRules.h"
#include "dialogs/SettingsDialogParts.h"
#include "dialogs/SettingsWidgets.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/VirtualKeys.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GeoNames.h"
#include "geodata/LocationFavorites.h"
#include "geodata/TimeZoneList.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"
#include "settings/ShellExtensionRegistry.h"
#include "settings/ui/MenuBarItems.h"
#include "ui_ufrmSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>

using namespace settingsdialog;

// --- File Options ----------------------------------------------------------------

std::vector<TFileFormatOptions *> TfrmSettings::SelectedFileOptions()
{
    // The list's rows and FModel->FileOptions share their indexes, so a remembered row leads
    // straight to its set. A row outside the vector is skipped. The pointers lead into the vector
    // itself, so they are for use at once and must not outlive a change of its size.
    std::vector<TFileFormatOptions *> selected;
    for (int row : std::as_const(FBoxRows))
        if (row >= 0 && row < int(FModel->FileOptions.size()))
            selected.push_back(&FModel->FileOptions[size_t(row)]);
    return selected;
}

void TfrmSettings::ApplyFileOptionsToBoxes()
{
    // FBoxRows remembers which rows the boxes speak for. The list's own selection has already
    // moved on when a click is handled, so edits are stored through this copy and not through the
    // current selection.
    FBoxRows.clear();
    for (int row = 0; row < FUi->lbFileOptions->count(); ++row)
        if (FUi->lbFileOptions->item(row)->isSelected())
            FBoxRows << row;
    const std::vector<TFileFormatOptions *> selected = SelectedFileOptions();
    const std::vector<const TFileFormatOptions *> shown(selected.begin(), selected.end());
    // The old value is put back instead of false, so a call made while an outer fill is running
    // does not end that fill's protection early.
    const bool updating = FUpdating;
    FUpdating = true;
    for (int option = 0; option < SaveOptionCount; ++option) {
        const TSaveOptionBox box = SaveOptionBoxOf(shown, option);
        QCheckBox *check = SaveOptionBox(option);
        check->setTristate(box.AllowGrayed);
        check->setCheckState(ToCheckState(box.State));
    }
    FUpdating = updating;
    // SaveOptionClicked records an option even while FUpdating is set, so whatever the filling may
    // have recorded is dropped here. An edit that was not stored yet would be dropped too, which
    // is why the callers here run FlushSaveOptionBoxes first.
    FChangedSaveOptions.clear();
    if (!FUpdating)
        UpdateControlStates();
}

void TfrmSettings::lbFileOptionsClick()
{
    // What the boxes showed reaches the sets they showed, then they show
    // the new selection.
    FlushSaveOptionBoxes();
    // This replaces FBoxRows, so it has to follow the flush. With row 1 shown, a box changed and
    // row 3 clicked, the change is written to the set of row 1 and only then do the boxes show row
    // 3.
    ApplyFileOptionsToBoxes();
}

void TfrmSettings::SaveOptionClicked(int option)
{
    QCheckBox *box = SaveOptionBox(option);
    const TTriState state = ToTriState(box->checkState());
    if (!FUpdating) {
        // The result is the number of the question's text, and 0 means that nothing needs asking.
        // While the dialog sets the boxes itself this step is skipped, otherwise questions would
        // pop up during a fill.
        const int question = SaveOptionQuestion(option, state, ToTriState(FUi->cbtnAlwaysUpdateExifWhenSidecar->checkState()));
        // Any answer but Yes puts the box into the state SaveOptionRevert picks, which depends on
        // whether the box can be grey at the moment.
        if (question && ShowMessageDialog(this, GetUiText(quint16(question)), mtConfirmation, mbYesNo) != mrYes)
            box->setCheckState(ToCheckState(SaveOptionRevert(box->isTristate())));
    }
    // Only the option's number is kept, once, and not its state. The state is read when the box is
    // stored, so a box put back after a refusal is stored as it then stands.
    if (!FChangedSaveOptions.contains(option))
        FChangedSaveOptions << option;
    if (option == 0)
        UpdateControlStates();
}

void TfrmSettings::OnExitFileFormatOption(int option)
{
    // An option that is not listed has not been changed since it was last stored, so moving the
    // focus through an untouched box leaves the selected sets alone.
    if (!FChangedSaveOptions.removeOne(option))
        return;
    StoreSaveOptionBox(SelectedFileOptions(), option, ToTriState(SaveOptionBox(option)->checkState()));
}

void TfrmSettings::FlushSaveOptionBoxes()
{
    // OnExitFileFormatOption removes entries from FChangedSaveOptions, so the loop walks over a
    // copy.
    const QList<int> changed = FChangedSaveOptions;
    for (int option : changed)
        OnExitFileFormatOption(option);
}

void TfrmSettings::btnFileOptionsSelectAllClick()
{
    FUi->lbFileOptions->selectAll();
}

void TfrmSettings::btnFileOptionsSetDefaultsClick()
{
    // Pending edits are written before the defaults, so the defaults have the last word on
    // whatever they set.
    FlushSaveOptionBoxes();
    for (TFileFormatOptions *options : SelectedFileOptions())
        options->SetDefaults();
    ApplyFileOptionsToBoxes();
}

void TfrmSettings::SelectFileFormat(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // The first matching format wins, even if a later one lists the same extension. If none
    // matches, the selection and the boxes stay as they are. The list must have been filled by
    // then, since the model's index is used as its row.
    for (int row = 0; row < int(FModel->FileOptions.size()); ++row) {
        if (!FModel->FileOptions[size_t(row)].MatchesFile(fileName))
            continue;
        QListWidget *list = FUi->lbFileOptions;
        FlushSaveOptionBoxes();
        {
            // Clearing and selecting would each signal a selection change. With the signals held
            // back, the boxes are filled once, below, from the finished selection.
            const QSignalBlocker blocker(list);
            list->clearSelection();
            list->setCurrentRow(row);
            list->item(row)->setSelected(true);
        }
        ApplyFileOptionsToBoxes();
        return;
    }
}

// --- Cameras -----------------------------------------------------------------------

void TfrmSettings::SetCameraViewMode(int mode)
{
    FCameraViewMode = mode;
    QAction *const actions[] = {acCamerasShowAll, acCamerasShowCustom, acCamerasShowSelecteds};
    // The clamp keeps the index inside the array: a mode of 7 checks the last action, a negative
    // one the first.
    actions[std::clamp(mode, 0, 2)]->setChecked(true);
    auto *filter = FUi->tbCameras->findChild<QLineEdit *>(QStringLiteral("edCamerasFilter"));
    {
        // Clearing the filter must not announce a text change, as the tree is filled directly
        // afterwards.
        const QSignalBlocker blocker(filter);
        filter->clear();
    }
    FillCameraTree();
}

void TfrmSettings::FillCameraTree()
{
    // A filter delay that is still running would only fill the tree a second time, since the
    // current filter text is read below.
    timCameraFilter->stop();
    // The editor sits on a row that clear() is about to delete, so it is closed first.
    CloseCameraEditor();
    QTreeWidget *tree = FUi->vtCameras;
    const QTreeWidgetItem *current = tree->currentItem();
    // The current row is remembered by its camera key, because the item itself does not survive
    // clear().
    const QString remembered = current ? QString::fromLatin1(current->data(0, KeyRole).toByteArray()) : QString();
    // The block lasts to the end of the method and so also covers setCurrentItem below. A row
    // change starts the factor editor, and restoring the row after a refill must not do that.
    const QSignalBlocker blocker(tree);
    tree->clear();
    const QString filter = FUi->tbCameras->findChild<QLineEdit *>(QStringLiteral("edCamerasFilter"))->text();
    QTreeWidgetItem *focus = nullptr;
    for (const TVuskCameraCropFactorData &row :
         CameraRows(FModel->CropFactors, FCameraViewMode, FModel->CameraKeys, filter)) {
        auto *item = new QTreeWidgetItem(tree);
        item->setData(0, KeyRole, row.Name);
        // Without this flag editItem would not open an editor. The flag holds for the whole row;
        // EditCameraRow picks column 1, the factor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        RefreshCameraRow(item);
        // If the remembered camera is no longer among the rows, because of the filter or the view
        // mode, focus stays null and no row is made current.
        if (!remembered.isEmpty() && remembered.compare(QString::fromLatin1(row.Name), Qt::CaseInsensitive) == 0)
            focus = item;
    }
    if (focus) {
        tree->setCurrentItem(focus);
        tree->scrollToItem(focus, QAbstractItemView::PositionAtCenter);
    }
}

void TfrmSettings::RefreshCameraRow(QTreeWidgetItem *item)
{
    const QByteArray key = item->data(0, KeyRole).toByteArray();
    TVuskCameraCropFactorData entry;
    if (!FModel->CropFactors.FindFactor(key, entry))
        return;
    item->setText(0, platform::fromAnsi(entry.Name).trimmed());
    item->setText(1, CropFactorText(entry.Factor));
    // The second argument asks another table, GCropFactors, and not the working copy being edited,
    // whether it holds this camera. The style thus depends on both tables.
    const TCameraRowStyle style = CameraRowStyle(entry, GCropFactors().IndexOf(key) >= 0);
    QFont font = FUi->vtCameras->font();
    font.setBold(style == TCameraRowStyle::Bold);
    // Grey is the palette's colour for disabled text, so it follows the active skin instead of
    // being a fixed colour.
    const QBrush brush = style == TCameraRowStyle::Grey
                             ? FUi->vtCameras->palette().brush(QPalette::Disabled, QPalette::Text)
                             : FUi->vtCameras->palette().brush(QPalette::Text);
    for (int column = 0; column < 2; ++column) {
        item->setFont(column, font);
        item->setForeground(column, brush);
    }
}

void TfrmSettings::EditCameraRow(QTreeWidgetItem *item)
{
    // The cast is unchecked: column 1 must have been given a TCropFactorDelegate before any camera
    // method runs.
    auto *delegate = static_cast<TCropFactorDelegate *>(FUi->vtCameras->itemDelegateForColumn(1));
    // Clicking another row brings both a row change and a click. The first opens the editor, and
    // the second finds it open and does nothing.
    if (!item || delegate->IsEditing())
        return;
    FUi->vtCameras->editItem(item, 1);
}

void TfrmSettings::CloseCameraEditor()
{
    static_cast<TCropFactorDelegate *>(FUi->vtCameras->itemDelegateForColumn(1))->EndEdit();
}

void TfrmSettings::acCamerasResetToDefaultExecute()
{
    CloseCameraEditor();
    const QTreeWidgetItem *item = FUi->vtCameras->currentItem();
    if (!item)
        return;
    FModel->CropFactors.ResetFactor(item->data(0, KeyRole).toByteArray());
    // The rows are refreshed in place instead of calling FillCameraTree, so the current row and
    // the scroll position stay.
    for (QTreeWidgetItemIterator it(FUi->vtCameras); *it; ++it)
        RefreshCameraRow(*it);
}

void TfrmSettings::acCamerasCopy2ClipboardExecute()
{
    CloseCameraEditor();
    std::vector<TVuskCameraCropFactorData> rows;
    TVuskCameraCropFactorData entry;
    // The tree decides which cameras are copied, so the view mode and the filter apply. The values
    // come from the working table, not from the text in the cells.
    for (QTreeWidgetItemIterator it(FUi->vtCameras); *it; ++it)
        if (FModel->CropFactors.FindFactor((*it)->data(0, KeyRole).toByteArray(), entry))
            rows.push_back(entry);
    // With no rows the clipboard keeps its content and no message appears.
    if (rows.empty())
        return;
    QGuiApplication::clipboard()->setText(CamerasClipboardText(rows));
    ShowMessageDialog(this, QStringLiteral("Copied cameras to clipboard for file"), mtInformation, mbOK);
}

// --- Shortcuts -----------------------------------------------------------------------

void TfrmSettings::BuildMenuTree()
{
    QTreeWidget *tree = FUi->tvMainMenu;
    const QSignalBlocker blocker(tree);
    tree->clear();
    // The lambda calls itself for submenus of any depth, so it needs a named std::function; a
    // plain auto variable could not be used inside its own initializer.
    const std::function<void(const TShortcutNode &, QTreeWidgetItem *)> add = [&](const TShortcutNode &node,
                                                                                  QTreeWidgetItem *parent) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        // The mnemonic marks are taken out, so "&Open" reads "Open".
        item->setText(0, QString(node.Item->text()).remove(QLatin1Char('&')));
        item->setIcon(0, node.Item->icon());
        item->setData(0, ObjectRole, QVariant::fromValue(static_cast<QObject *>(node.Item)));
        for (const TShortcutNode &child : node.Children)
            add(child, item);
    };
    for (const TShortcutNode &root : ShortcutTree(*FMenu, FModel->Shortcuts))
        add(root, nullptr);
    tree->expandAll();
    // The shortcut column is filled separately, because it changes with every assignment while the
    // shape of the tree stays.
    RefreshShortcutTexts();
}

void TfrmSettings::RefreshShortcutTexts()
{
    const TActionShortcuts &defaults = FModel->DefaultShortcuts();
    for (QTreeWidgetItemIterator it(FUi->tvMainMenu); *it; ++it) {
        QTreeWidgetItem *item = *it;
        auto *action = qobject_cast<QAction *>(ObjectOf(item->data(0, ObjectRole)));
        // An action that opens a submenu is not a command, and a command may be absent from the
        // table. Both give null and an empty cell.
        const TActionShortcut *entry = action && !action->menu() ? FModel->Shortcuts.FindByAction(action) : nullptr;
        if (!entry) {
            item->setText(1, QString());
            continue;
        }
        const int compare = FModel->Shortcuts.CompareWith(defaults, action);
        item->setText(1, ShortcutCellText(entry->ShortCut, compare));
        // Font and colour are set on every pass, also for the plain case, so a command that goes
        // back to its default loses its bold type again.
        QFont font = FUi->tvMainMenu->font();
        font.setBold(compare == 1);
        item->setFont(1, font);
        item->setForeground(1, compare == -1 ? FUi->tvMainMenu->palette().brush(QPalette::Disabled, QPalette::Text)
                                             : FUi->tvMainMenu->palette().brush(QPalette::Text));
    }
}

QAction *TfrmSettings::FocusedCommand() const
{
    const QTreeWidgetItem *item = FUi->tvMainMenu->currentItem();
    auto *action = item ? qobject_cast<QAction *>(ObjectOf(item->data(0, ObjectRole))) : nullptr;
    // Null means no current row, a row that stands for a submenu, or an object that is not an
    // action. The callers treat all three as "no command".
    return action && !action->menu() ? action : nullptr;
}

void TfrmSettings::tvMainMenuFocusChanged()
{
    QAction *command = FocusedCommand();
    const TActionShortcut *entry = command ? FModel->Shortcuts.FindByAction(command) : nullptr;
    {
        // Showing the command's own shortcut is not typing, so the edit must not report a change
        // here.
        const QSignalBlocker blocker(FUi->edMenuHotkey);
        FUi->edMenuHotkey->setKeySequence(KeySequenceFromShortCut(entry ? entry->ShortCut : 0));
    }
    FUi->lblMainMenuStatus->setText((command ? GetActionMenuPath(*FMenu, command->objectName()) : QString()) +
                                    QLatin1Char(' '));
    // The hint names the owner of a typed key. The edit now holds the command's stored shortcut,
    // so a hint from the previous command would be wrong.
    FUi->lblMenuHotkeyExistingCommandLabel->hide();
    FUi->lblMenuHotkeyExistingCommand->hide();
    UpdateShortcutStates();
}

void TfrmSettings::edMenuHotkeyChange()
{
    QKeySequenceEdit *edit = FUi->edMenuHotkey;
    // One key combination is a shortcut; a longer sequence keeps its first.
    if (edit->keySequence().count() > 1) {
        // Without the block, setting the shortened sequence would signal another change in the
        // middle of handling this one.
        const QSignalBlocker blocker(edit);
        edit->setKeySequence(QKeySequence(edit->keySequence()[0]));
    }
    const quint16 key = ShortCutFromKeySequence(edit->keySequence());
    QAction *command = FocusedCommand();
    const TActionShortcut *entry = command ? FModel->Shortcuts.FindByAction(command) : nullptr;
    QString owner;
    // The command's own key is left out, or it would be reported as a conflict with itself. If the
    // command has Ctrl+S, typing Ctrl+S shows no owner, while typing Ctrl+O shows the command that
    // holds it. With no command focused, every key is looked up.
    if (key && (!entry || entry->ShortCut != key))
        owner = FindShortcutOwnerText(*FMenu, FModel->Shortcuts, key);
    FUi->lblMenuHotkeyExistingCommand->setText(owner);
    FUi->lblMenuHotkeyExistingCommandLabel->setVisible(!owner.isEmpty());
    FUi->lblMenuHotkeyExistingCommand->setVisible(!owner.isEmpty());
    UpdateShortcutStates();
}

void TfrmSettings::UpdateShortcutStates()
{
    QAction *command = FocusedCommand();
    const TActionShortcut *entry = command ? FModel->Shortcuts.FindByAction(command) : nullptr;
    const quint16 typed = ShortCutFromKeySequence(FUi->edMenuHotkey->keySequence());
    // Without an entry the rules get false, a stored shortcut of 0 and a comparison of 0, so they
    // never depend on a command that is not there.
    const TShortcutStates states =
        ShortcutStates(entry != nullptr, typed, entry ? entry->ShortCut : 0, FModel->Shortcuts.IsShortcutAllowed(typed),
                       entry ? FModel->Shortcuts.CompareWith(FModel->DefaultShortcuts(), command) : 0);
    FUi->lblMenuHotkey->setEnabled(states.Edit);
    FUi->edMenuHotkey->setEnabled(states.Edit);
    FUi->btnMenuHotkeyAssign->setEnabled(states.Assign);
    FUi->btnMenuHotkeyToDefault->setEnabled(states.SetToDefault);
}

void TfrmSettings::AssignShortcut(quint16 shortCut)
{
    QAction *command = FocusedCommand();
    const TActionShortcut *entry = command ? FModel->Shortcuts.FindByAction(command) : nullptr;
    // An unchanged shortcut ends here, before any question is asked.
    if (!entry || entry->ShortCut == shortCut)
        return;
    // A shortcut of 0 means none. It takes the command's key away and cannot collide with another
    // command, so no question is needed.
    if (shortCut) {
        const TActionShortcut *other = FModel->Shortcuts.FindByShortcut(shortCut);
        if (other && other != entry) {
            const QString question =
                platform::DelphiFormat(GetUiText2(335), {GetActionMenuPath(*FMenu, other->Name)});
            // After a refusal the table is untouched and the edit still shows the wanted key.
            if (ShowMessageDialog(this, question, mtConfirmation, mbYesNo) != mrYes)
                return;
        }
    }
    FModel->Shortcuts.SetShortcut(command, shortCut);
    // The whole tree is refreshed, not just the focused row, so no other command's cell can be
    // left out of date.
    RefreshShortcutTexts();
    FUi->btnMenuShortcutsDefault->setEnabled(FModel->Shortcuts.CountDifferences(FModel->DefaultShortcuts()) > 0);
    // The key in the edit is now the command's own, so this run hides the hint about its owner and
    // sets the buttons anew.
    edMenuHotkeyChange();
}

void TfrmSettings::btnMenuHotkeyAssignClick()
{
    AssignShortcut(ShortCutFromKeySequence(FUi->edMenuHotkey->keySequence()));
}

void TfrmSettings::btnMenuHotkeyToDefaultClick()
{
    QAction *command = FocusedCommand();
    if (!command)
        return;
    // The default is found by the action's object name. A command without a default entry gets 0,
    // which means its default is to have no shortcut.
    const TActionShortcut *standard = FindShortcutByActionName(FModel->DefaultShortcuts(), command->objectName());
    const quint16 key = standard ? standard->ShortCut : 0;
    {
        const QSignalBlocker blocker(FUi->edMenuHotkey);
        FUi->edMenuHotkey->setKeySequence(KeySequenceFromShortCut(key));
    }
    AssignShortcut(key);
    // AssignShortcut returns early when the key is already set or the user refuses, and then does
    // not reach its own call of this. The edit was changed with its signals blocked, so the hint
    // and the buttons need this call in those cases.
    edMenuHotkeyChange();
}

void TfrmSettings::btnMenuShortcutsDefaultClick()
{
    const int count = FModel->Shortcuts.CountDifferences(FModel->DefaultShortcuts());
    const QString question = platform::DelphiFormat(GetUiText2(336), {count});
    if (ShowMessageDialog(this, question, mtConfirmation, mbYesNo) != mrYes)
        return;
    // Only the working copy is replaced; the settings receive it with OK.
    FModel->Shortcuts.Assign(FModel->DefaultShortcuts());
    RefreshShortcutTexts();
    FUi->btnMenuShortcutsDefault->setEnabled(FModel->Shortcuts.CountDifferences(FModel->DefaultShortcuts()) > 0);
    // The focused command's shortcut may have just changed, so the edit is loaded again from the
    // table.
    tvMainMenuFocusChanged();
}

// --- Toolbar -------------------------------------------------------------------------

void TfrmSettings::LoadToolbarGroups()
{
    QListWidget *list = FUi->lbToolbarGroups;
    const bool updating = FUpdating;
    // Filling changes the current row several times. The flag marks these changes as the dialog's
    // own, and the items are loaded once, after the list is complete.
    FUpdating = true;
    list->clear();
    for (int i = 0; i < FModel->Toolbar.GetCount(); ++i) {
        const TToolbarGroup *group = FModel->Toolbar.GetGroup(i);
        auto *item = new QListWidgetItem(group->GetCaption(), list);
        // The name identifies the group later on. The row cannot, since rows move, and the caption
        // is only for display.
        item->setData(KeyRole, group->Name);
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
    FUpdating = updating;
    LoadToolbarGroupItems();
}

void TfrmSettings::LoadToolbarGroupItems()
{
    QListWidget *list = FUi->lbToolbarGroupItems;
    const bool updating = FUpdating;
    FUpdating = true;
    list->clear();
    const QListWidgetItem *current = FUi->lbToolbarGroups->currentItem();
    // Without a current group, or with a name the model does not know, the item list stays empty.
    if (const TToolbarGroup *group = current ? FModel->Toolbar.FindGroup(current->data(KeyRole).toString()) : nullptr) {
        for (int i = 0; i < group->GetControlCount(); ++i) {
            const TToolbarGroupControl *control = group->GetControl(i);
            auto *item = new QListWidgetItem(FModel->Toolbar.Toolbar().ItemIcon(control->Item), control->GetCaption(), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(control->Visible ? Qt::Checked : Qt::Unchecked);
            // The item's object travels with the row, so ApplyToolbarGroups can tell which control
            // a row means after the rows have been moved.
            item->setData(ObjectRole, QVariant::fromValue(control->Item));
        }
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
    FUpdating = updating;
    UpdateToolbarStates();
}

void TfrmSettings::ApplyToolbarGroups()
{
    TToolbarGroups &groups = FModel->Toolbar;
    // The lists on the page hold the truth, and the model is brought in line with them from the
    // top down. For a list reading B, A, C the calls put B at 0, A at 1 and C at 2.
    for (int i = 0; i < FUi->lbToolbarGroups->count(); ++i)
        groups.MoveGroup(FUi->lbToolbarGroups->item(i)->data(KeyRole).toString(), i);
    // Only the items of the group shown are in this list, so this loop hands on no positions or
    // check marks for other groups.
    for (int i = 0; i < FUi->lbToolbarGroupItems->count(); ++i) {
        const QListWidgetItem *item = FUi->lbToolbarGroupItems->item(i);
        const QObject *control = ObjectOf(item->data(ObjectRole));
        groups.MoveItem(control, i);
        groups.SetItemVisible(control, item->checkState() == Qt::Checked);
    }
    // The real toolbar follows at once, before OK. The call is not tested, so FHost.ApplyToolbar
    // must hold a function by now, be it the host's or the fallback.
    FHost.ApplyToolbar(groups);
    FUi->btnToolbarResetToDefault->setEnabled(groups.DiffersFrom(FModel->DefaultToolbar()));
    UpdateToolbarStates();
}

void TfrmSettings::MoveListEntry(bool groups, int delta)
{
    QListWidget *list = groups ? FUi->lbToolbarGroups : FUi->lbToolbarGroupItems;
    const int row = list->currentRow();
    const int target = row + delta;
    // The row is tested as well as the target: with nothing selected the row is -1, and moving
    // down would give target 0, which looks valid.
    if (row < 0 || target < 0 || target >= list->count())
        return;
    const bool updating = FUpdating;
    FUpdating = true;
    // takeItem hands the item over and insertItem gives it back to the list. The target needs no
    // correction for the gap: moving row 1 of three down leaves two rows, and inserting at 2 puts
    // it last. The current row shifts in between, hence the flag.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(target, item);
    list->setCurrentRow(target);
    FUpdating = updating;
    ApplyToolbarGroups();
}

void TfrmSettings::CheckAllToolbarItems(bool checked)
{
    const bool updating = FUpdating;
    // Each box would otherwise count as a user's change. With the flag set, the toolbar is
    // rearranged once, below, for all of them.
    FUpdating = true;
    for (int i = 0; i < FUi->lbToolbarGroupItems->count(); ++i)
        FUi->lbToolbarGroupItems->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FUpdating = updating;
    ApplyToolbarGroups();
}

void TfrmSettings::btnToolbarResetToDefaultClick()
{
    FModel->Toolbar.Assign(FModel->DefaultToolbar());
    // The lists must be loaded again before applying, because ApplyToolbarGroups reads the order
    // and the check marks from them. Called first, it would write the old arrangement back over
    // the defaults.
    LoadToolbarGroups();
    ApplyToolbarGroups();
}

void TfrmSettings::UpdateToolbarStates()
{
    // currentRow is -1 when nothing is selected, and ListMoveStates receives it like that.
    const TListMoveStates groups = ListMoveStates(FUi->lbToolbarGroups->currentRow(), FUi->lbToolbarGroups->count());
    FUi->btnToolbarGroupUp->setEnabled(groups.Up);
    FUi->btnToolbarGroupDown->setEnabled(groups.Down);
    QListWidget *items = FUi->lbToolbarGroupItems;
    const TListMoveStates controls = ListMoveStates(items->currentRow(), items->count());
    FUi->btnToolbarControlUp->setEnabled(controls.Up);
    FUi->btnToolbarControlDown->setEnabled(controls.Down);
    // The boxes themselves are counted, not the model's Visible values, so the two buttons match
    // what the list shows.
    int checked = 0;
    for (int i = 0; i < items->count(); ++i)
        checked += items->item(i)->checkState() == Qt::Checked ? 1 : 0;
    const TCheckAllStates all = CheckAllStates(checked, items->count());
    FUi->btnToolbarControlsCheckAll->setEnabled(all.All);
    FUi->btnToolbarControlsCheckNone->setEnabled(all.None);
}
