// SPDX-License-Identifier: GPL-3.0-or-later
// The file pane's main toolbar: the window's commands as buttons, in groups
// the user may reorder and thin out in the options.
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/ActionShortcuts.h"
#include "settings/ui/ToolBarItems.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A button of its own for a command: hiding the button leaves the command,
// its menu item and its shortcut alone. It shows what the command shows, a
// drop-down button too: the name of its menu is for the options' toolbar page.
QAction *CommandButton(QToolBar &toolbar, const char *name, QAction *command)
{
    auto *button = new QAction(command->iconText(), &toolbar);
    button->setObjectName(QLatin1String(name));
    button->setProperty(TToolBarItems::BoundActionProperty, QVariant::fromValue(command));
    const auto follow = [button, command] {
        // The short text where a command has one ("Filter" for "Activated").
        button->setText(command->iconText());
        button->setIcon(command->icon());
        button->setToolTip(command->toolTip());
        button->setEnabled(command->isEnabled());
        button->setCheckable(command->isCheckable());
        button->setChecked(command->isChecked());
    };
    follow();
    // The button of a hidden command stays off the toolbar.
    button->setVisible(!IsHiddenCommand(command));
    QObject::connect(command, &QAction::changed, button, follow);
    QObject::connect(button, &QAction::triggered, command, [command, follow] {
        command->trigger();
        follow(); // a checkable button toggled itself: the command decides
    });
    return button;
}

} // namespace

void TfrmLodestampMain::FillFilesToolbar()
{
    // Each line a group; the first button of a group names it (see the
    // start-up's toolbar naming). A drop-down is a menu of the window.
    struct TButton {
        const char *Name;
        const char *Command;
        const char *Menu; // a menu of the window by name, or none
    };
    static const std::vector<std::vector<TButton>> groups = {
        {{"subTBFilesViewMode", "acFilesViewMode", "mnuFilesViewMode"},
         {"subTBFilesSortColumn", "acFilesSort", "subTBFilesSortColumn"}},
        {{"btnTBFilesRefresh", "acFilesRefresh", nullptr}, {"btnTBFilesFlatMode", "acFilesFlatMode", nullptr}},
        // The search and filter drop-downs are the metadata pane's.
        {{"subTBFilesSearch", "acFilesSearch", nullptr}, {"subTBFilesFilter", "acFilesFilterEnabled", nullptr}},
        {{"btnTBFilesRename", "acFilesRename", nullptr}, {"btnTBSynchronizeGPS", "acSynchronizeGPS", nullptr}},
        {{"btnTBFilesEditData", "acFilesEditLocation", nullptr},
         {"btnTBFilesUndo", "acFilesUndo", nullptr},
         {"btnTBFilesRedo", "acFilesRedo", nullptr},
         {"btnTBImageDataCopy", "acImageDataCopy", nullptr},
         {"btnTBImageDataPaste", "acImageDataPaste", nullptr}},
        {{"btnTBSaveChanges", "acSaveChanges", nullptr}},
        {{"btnTBFilesExportGoogleEarth", "acFilesExportGoogleEarth", nullptr},
         {"btnTBFilesExportGoogleMaps", "acFilesExportGoogleMaps", nullptr}},
    };
    QToolBar &toolbar = *FFilesToolbar;
    for (const std::vector<TButton> &group : groups) {
        if (!toolbar.actions().isEmpty())
            toolbar.addSeparator();
        for (const TButton &entry : group) {
            QAction *command = Action(QLatin1String(entry.Command));
            if (!command)
                throw std::logic_error(std::string("no command for the toolbar button ") + entry.Name);
            QAction *button = CommandButton(toolbar, entry.Name, command);
            QMenu *menu = entry.Menu ? findChild<QMenu *>(QLatin1String(entry.Menu)) : nullptr;
            if (entry.Menu && !menu)
                throw std::logic_error(std::string("no drop-down for the toolbar button ") + entry.Name);
            toolbar.addAction(button);
            if (menu)
                if (auto *tool = qobject_cast<QToolButton *>(toolbar.widgetForAction(button))) {
                    tool->setMenu(menu);
                    tool->setPopupMode(QToolButton::MenuButtonPopup);
                }
        }
    }
}
