// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pass over its action states: the state gathered from flags and
// counters the panes keep, the rules of ActionStates.h, and the keys that
// follow the focused control. Busy work begins and ends with a pass at once;
// focus changes, toggled check marks and shown or hidden panes ask for one on
// a 0 ms timer, so that a burst of them makes a single pass.

#include "mainwindow/ActionStates.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/MapPaneWiring.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"

#include "geodata/GoogleMap.h"
#include "settings/Settings.h"
#include "views/MyExplorerItem.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <cstring>
#include <stdexcept>

namespace {

bool IsChecked(const TfrmLodestampMain &window, const char *name)
{
    const QAction *action = window.Action(QLatin1String(name));
    return action && action->isChecked();
}

TFocusKind FocusKindOf(const QWidget *focus)
{
    if (!focus)
        return TFocusKind::Other;
    if (focus->objectName() == QLatin1String("tvTracks"))
        return TFocusKind::TracksTree;
    const auto *line = qobject_cast<const QLineEdit *>(focus);
    if ((line && !line->isReadOnly()) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus))
        return TFocusKind::TextEdit;
    const auto *combo = qobject_cast<const QComboBox *>(focus);
    return combo && combo->isEditable() ? TFocusKind::TextEdit : TFocusKind::Other;
}

} // namespace

void TfrmLodestampMain::WireActionStates()
{
    FActionStatesTimer = new QTimer(this);
    FActionStatesTimer->setObjectName(QStringLiteral("timActionStates"));
    FActionStatesTimer->setSingleShot(true);
    FActionStatesTimer->setInterval(0);
    connect(FActionStatesTimer, &QTimer::timeout, this, &TfrmLodestampMain::UpdateActionStates);
    connect(qApp, &QApplication::focusChanged, this, &TfrmLodestampMain::PostActionStates);
    for (const char *name : {"acMapShowDragMarker", "acMapShowFocusedDirection", "acFilesFilterEnabled",
                             "acImageInfoShowHexdump"})
        connect(Action(QLatin1String(name)), &QAction::toggled, this, &TfrmLodestampMain::PostActionStates);
    for (const auto &[name, pane] : FPanes)
        connect(pane, &QDockWidget::visibilityChanged, this, &TfrmLodestampMain::PostActionStates);
    // A menu shows the states of the moment it opens.
    for (const auto &[name, menu] : FMenus)
        connect(menu, &QMenu::aboutToShow, this, &TfrmLodestampMain::UpdateActionStates);
    if (MapPane && MapPane->edMapSearch)
        connect(MapPane->edMapSearch, &QComboBox::editTextChanged, this, &TfrmLodestampMain::PostActionStates);
}

void TfrmLodestampMain::PostActionStates()
{
    if (FActionStatesTimer && !FActionStatesTimer->isActive())
        FActionStatesTimer->start();
}

QObject *TfrmLodestampMain::StateTarget(const char *name, std::optional<QHash<QString, QWidget *>> &controls)
{
    const QByteArray key(name);
    const QString objectName = QString::fromLatin1(key);
    if (QAction *action = Action(objectName))
        return action;
    if (QMenu *menu = Menu(objectName))
        return menu->menuAction();
    // The controls by name, made once for all the names a pass looks for:
    // each search of the window's children walks thousands of objects. A
    // name two controls share is left to the searches.
    if (!controls) {
        controls.emplace();
        for (QWidget *widget : findChildren<QWidget *>()) {
            const QString own = widget->objectName();
            if (own.isEmpty())
                continue;
            if (const auto at = controls->find(own); at != controls->end())
                at.value() = nullptr;
            else
                controls->insert(own, widget);
        }
    }
    QObject *target = nullptr;
    if (const auto at = controls->constFind(objectName); at != controls->constEnd() && at.value()) {
        QWidget *widget = at.value();
        auto *menu = qobject_cast<QMenu *>(widget);
        target = menu ? menu->menuAction() : static_cast<QObject *>(widget);
    } else if (auto *found = findChild<QMenu *>(objectName)) {
        target = found->menuAction();
    } else {
        target = findChild<QWidget *>(objectName);
    }
    if (!target)
        throw std::logic_error("The window has no action or control named " + key.toStdString());
    return target;
}

void TfrmLodestampMain::UpdateActionStates()
{
    // Nothing to do while the panes are still being built.
    if (!FActionStatesTimer)
        return;
    FActionStatesTimer->stop();
    TActionStateInput in;
    in.Busy = Busy.Working;
    in.MapPaneShown = !Pane(QStringLiteral("aqdockMap"))->isHidden();
    const TGoogleMap *map = MapPane ? MapPane->Map() : nullptr;
    // A page that answered with an error is loaded but not ready.
    in.MapReady = in.MapPaneShown && map && map->IsLoaded() && map->IsPageOk();
    in.MapHasScriptErrors = map && !map->GetScriptErrors().isEmpty();
    if (MapPane && MapPane->Settings) {
        in.LocationHistoryCanGoBack = MapPane->Settings->LocationHistory.CanGoBack();
        in.LocationHistoryCanGoForward = MapPane->Settings->LocationHistory.CanGoForward();
        for (int type = 0; type < int(in.MapTypeAvailable.size()); ++type)
            in.MapTypeAvailable[size_t(type)] = MapTypeUnavailableReason(*MapPane->Settings, type).isEmpty();
    }
    if (MapPane && MapPane->edMapSearch)
        in.MapSearchHasText = !MapPane->edMapSearch->currentText().isEmpty();
    if (FilePane) {
        const TFolderHistory &history = FilePane->History();
        in.FolderHistoryPosition = history.Index();
        in.FolderHistoryCount = history.Count();
        in.Counts = FilePane->Counts();
        in.Navigation = FilePane->NavigationState;
        const int focused = FilePane->FocusedIndex();
        if (focused >= 0 && FilePane->IsRowSelected(focused)) {
            TMyExplorerItem *item = FilePane->Model()->Item(focused);
            TimageData *record = IsExplorerFileItem(item) ? item->Data() : nullptr;
            in.FocusedSelectedFileWithPosition = record && record->IsRead() && record->HasCoordinates(0);
        }
        in.FilterUpdatePending = !FilePane->FilterUpdatePaths.isEmpty();
    }
    if (Edits) {
        in.CanUndo = Edits->History().CanUndo();
        in.CanRedo = Edits->History().CanRedo();
        in.CopyBufferExists = Edits->DataClipboard() != nullptr;
        in.SaveLogHasEntries = Edits->SaveLog().GetCount() > 0;
    }
    if (MetadataPane) {
        const TFilters &filters = MetadataPane->Filters();
        in.SearchHasItems = filters.SearchHasItems();
        in.FilterCanFilter = filters.CanFilter();
        in.CustomFilterSet = filters.CustomFilterSet();
        in.FilterUpdatePending = in.FilterUpdatePending || !filters.FilterUpdatePaths.isEmpty();
    }
    in.DragMarkerChecked = IsChecked(*this, "acMapShowDragMarker");
    in.FocusedDirectionChecked = IsChecked(*this, "acMapShowFocusedDirection");
    in.FilterEnabledChecked = IsChecked(*this, "acFilesFilterEnabled");
    in.HexdumpChecked = IsChecked(*this, "acImageInfoShowHexdump");
    // The tracks pane's own rules first: the general rename follows them.
    if (TracksPane) {
        TracksPane->UpdateTrackActionStates(true);
        in.SyncResultHasRows = TracksPane->SyncResults.GetCount() > 0;
    }
    const QAction *tracksRename = Action(QStringLiteral("acTracksRenameTrackFile"));
    in.TracksRenameEnabled = tracksRename && tracksRename->isEnabled();

    const std::vector<TActionState> states = ComputeActionStates(in);
    if (FStateTargets.size() < states.size())
        FStateTargets.resize(states.size());
    std::optional<QHash<QString, QWidget *>> controls;
    for (size_t i = 0; i < states.size(); ++i) {
        const TActionState &state = states[i];
        TStateTarget &cached = FStateTargets[i];
        if (!cached.Target || (cached.Name != state.Name && std::strcmp(cached.Name, state.Name) != 0)) {
            QObject *target = StateTarget(state.Name, controls);
            cached = {state.Name, target, qobject_cast<QAction *>(target), qobject_cast<QWidget *>(target)};
        }
        if (cached.Action)
            cached.Action->setEnabled(state.Enabled);
        else if (cached.Widget)
            cached.Widget->setEnabled(state.Enabled);
    }
    // The unsaved mark follows the changed count the states were made from.
    UpdateWindowTitle();
    // Without a filter to switch on, the filter button only opens its menu.
    if (MetadataPane)
        MetadataPane->SetFilterDropDownOnly(!Action(QStringLiteral("acFilesFilterEnabled"))->isEnabled());
    for (const auto &[name, key] : FocusShortcuts(FocusKindOf(QApplication::focusWidget())))
        if (QAction *action = Action(QLatin1String(name)); action && action->shortcut() != key)
            action->setShortcut(key);
}
