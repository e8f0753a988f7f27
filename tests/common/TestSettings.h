// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A settings object whose folders lie in a temporary tree, for tests of the
// windows and dialogs that read and change the settings.

#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class NoToolbar : public TToolbar {
public:
    QList<QObject *> GetItems() const override { return {}; }
    bool IsSeparator(QObject *) const override { return false; }
    bool IsButton(QObject *) const override { return true; }
    bool IsSubmenu(QObject *) const override { return false; }
    QAction *BoundAction(QObject *) const override { return nullptr; }
    bool IsItemVisible(QObject *) const override { return true; }
    void SetItemVisible(QObject *, bool) override {}
    QString ItemCaption(QObject *) const override { return {}; }
    QIcon ItemIcon(QObject *) const override { return {}; }
    void RemoveSeparators() override {}
    void InsertSeparator(int) override {}
    void MoveItem(QObject *, int) override {}
};

// Owns the tree, the action list and the toolbar the settings refer to.
struct TestSettings {
    QTemporaryDir Dir;
    QObject ActionList;
    NoToolbar Toolbar;
    std::unique_ptr<TSettings> Settings;

    TestSettings()
    {
        TSettingsEnvironment environment;
        environment.Roots = {Dir.filePath("program") + '/', Dir.filePath("home/Documents") + '/',
                             Dir.filePath("home/.local/share") + '/'};
        environment.PicturesFolder = Dir.filePath("home/Pictures");
        environment.RegistryFileName = Dir.filePath("home/.config/Lodestamp/registry.ini");
        Settings = std::make_unique<TSettings>(ActionList, Toolbar, environment);
    }
};

} // namespace testsupport
