// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ActionShortcuts.h"
#include "settings/DockingLayouts.h"
#include "settings/ToolbarGroups.h"
#include "settings/ui/MainWindowDocking.h"
#include "settings/ui/MenuBarItems.h"
#include "settings/ui/ToolBarItems.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// Joins stored settings to real Qt widgets through the adapters for toolbars, menus and docking,
// and checks both directions: what is read from the widgets and what is applied to them. Shown
// writes a toolbar as one line, with "-" for a separator and brackets around a hidden button, so
// that order and visibility can be compared together. The menu test looks for actions through
// submenus, and the docking test stores two arrangements and switches between them.
QString Shown(const QToolBar &toolBar)
{
    QStringList names;
    for (const QAction *a : toolBar.actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->isVisible() ? a->objectName() : u'[' + a->objectName() + u']');
    return names.join(u' ');
}

TEST(SettingsAdapters, ToolBarGroupsAndStoredVisibility)
{
    QObject actions;
    auto *refresh = new QAction(QStringLiteral("Refresh files"), &actions);
    auto *hidden = new QAction(QStringLiteral("Hidden"), &actions);
    hidden->setVisible(false);

    QToolBar toolBar;
    // The button is an item of its own that refers to the action by a property, so it can be
    // hidden without hiding the action.
    const auto add = [&](const char *name, QAction *bound = nullptr) {
        QAction *item = toolBar.addAction(QString::fromLatin1(name));
        item->setObjectName(QString::fromLatin1(name));
        if (bound)
            item->setProperty(TToolBarItems::BoundActionProperty, QVariant::fromValue(bound));
    };
    add("A");
    toolBar.addSeparator();
    add("btnTBFilesRefresh", refresh);
    add("C");
    toolBar.addSeparator();
    toolBar.addSeparator();
    add("D");
    add("E", hidden);

    TToolBarItems items(toolBar);
    TToolbarGroups groups(items);
    // Separators divide the buttons into A, then btnTBFilesRefresh with C, then D. The two
    // neighbouring separators do not make an empty group between them.
    ASSERT_EQ(groups.GetCount(), 3);
    EXPECT_EQ(groups.GetGroup(1)->GetControlCount(), 2);
    EXPECT_EQ(groups.GetGroup(1)->GetControl(0)->GetCaption(), QStringLiteral("Refresh files"));
    EXPECT_EQ(groups.GetGroup(2)->GetControlCount(), 1) << "a button of an invisible action joins no group";

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    // Puts group 3 first and, within group 2, C before a hidden btnTBFilesRefresh.
    testsupport::writeFile(ini, "[Toolbar.Files.Groups]\r\n1=3\r\n[Toolbar.Files.Controls.2]\r\n1=C,1\r\n"
                                "2=btnTBFilesRefresh,0\r\n");
    groups.LoadFromIni(ini, QStringLiteral("Toolbar.Files"));
    groups.ApplyToToolbar();
    // D comes first as stored, and groups 1 and 2, which have no stored place, follow in their old
    // order. E belongs to no group and ends up last.
    EXPECT_EQ(Shown(toolBar), QStringLiteral("- D - A - C [btnTBFilesRefresh] E"));
    EXPECT_TRUE(refresh->isVisible()) << "hiding the button leaves the action alone";

    // The toolbar as it now stands reads back as the same layout.
    const TToolbarGroups current(groups);
    EXPECT_FALSE(current.DiffersFrom(groups));
}

TEST(SettingsAdapters, MenuBarSearchReservesShortcutsOutsideTheMenu)
{
    QObject actions;
    const auto action = [&](const char *name, const char *keys) {
        auto *a = new QAction(QString::fromLatin1(name), &actions);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        return a;
    };
    QAction *open = action("acOpen", "Ctrl+O");
    QAction *deep = action("acDeep", "Ctrl+D");
    // This action is in no menu, so its shortcut is the one to be reserved, and its name can no
    // longer be found among the editable ones.
    action("acHiddenKey", "Ctrl+H");

    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    file->addAction(open);
    file->addMenu(QStringLiteral("More"))->addAction(deep);

    TActionShortcuts shortcuts(actions);
    shortcuts.ReserveShortcutsNotInMenu(TMenuBarItems(bar));
    ASSERT_EQ(shortcuts.GetReservedCount(), 1);
    EXPECT_EQ(shortcuts.FindByName(QStringLiteral("acHiddenKey")), nullptr);
    EXPECT_NE(shortcuts.FindByName(QStringLiteral("acDeep")), nullptr);
    // The action sits in a submenu and is asked for in capitals: the search goes into submenus and
    // ignores case.
    EXPECT_EQ(FindMenuItemOfShortcut(TMenuBarItems(bar), nullptr, {QStringLiteral("ACDEEP"), 0}), deep);
}

TEST(SettingsAdapters, MainWindowTakesBackItsSavedState)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto *map = new QDockWidget(QStringLiteral("Map"));
    // Qt's saved window state identifies dock widgets by object name, so both need one.
    map->setObjectName(QStringLiteral("aqdockMap"));
    auto *tracks = new QDockWidget(QStringLiteral("Tracks"));
    tracks->setObjectName(QStringLiteral("aqdockTracks"));
    window.addDockWidget(Qt::LeftDockWidgetArea, map);
    window.addDockWidget(Qt::LeftDockWidgetArea, tracks);
    window.show();

    TMainWindowDocking docking(window);
    TDockingLayouts layouts;
    // The current layout is stored with false and the named one below with true, so editPanel
    // later tells which of them was applied.
    layouts.StoreCurrentLayout(docking, false);
    window.addDockWidget(Qt::RightDockWidgetArea, map);
    tracks->hide();
    layouts.SaveLayout(docking, QStringLiteral("Right"), true);

    bool editPanel = true;
    // Nothing stored yet: nothing restored, the caller falls back.
    EXPECT_FALSE(TDockingLayouts().RestoreCurrentLayout(docking, editPanel));
    EXPECT_TRUE(editPanel);
    EXPECT_TRUE(layouts.RestoreCurrentLayout(docking, editPanel));
    EXPECT_FALSE(editPanel);
    EXPECT_EQ(window.dockWidgetArea(map), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(tracks->isHidden());

    // The layout was saved as "Right": its name is found without regard to case.
    layouts.ApplyLayout(docking, QStringLiteral("right"), editPanel);
    EXPECT_TRUE(editPanel);
    EXPECT_EQ(window.dockWidgetArea(map), Qt::RightDockWidgetArea);
    EXPECT_TRUE(tracks->isHidden());

    // Bytes that are no saved state leave the panes as they are.
    TDockingLayouts::ApplyLayoutData(docking, "no state");
    EXPECT_EQ(window.dockWidgetArea(map), Qt::RightDockWidgetArea);
}

} // namespace
