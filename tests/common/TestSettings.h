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

using NoToolbar = TNullToolbar;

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
