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

// Folders of a settings object inside the temporary tree.
inline TSettingsEnvironment TestEnvironment(const QTemporaryDir &dir)
{
    TSettingsEnvironment environment;
    environment.Roots = {dir.filePath("program") + '/', dir.filePath("home/Documents") + '/',
                         dir.filePath("home/.local/share") + '/'};
    environment.PicturesFolder = dir.filePath("home/Pictures");
    environment.RegistryFileName = dir.filePath("home/.config/Lodestamp/registry.ini");
    return environment;
}

// Owns the tree, the action list and the toolbar the settings refer to.
struct TestSettings {
    QTemporaryDir Dir;
    QObject ActionList;
    NoToolbar Toolbar;
    std::unique_ptr<TSettings> Settings;

    TestSettings() { Settings = std::make_unique<TSettings>(ActionList, Toolbar, TestEnvironment(Dir)); }
};

} // namespace testsupport
