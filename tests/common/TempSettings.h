// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A settings object of its own in a temporary folder, with no toolbar, for
// tests and the screenshot tool that open forms reading settings.

#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"

#include <QIcon>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Builds a settings object whose folders and registry file are paths in a temporary folder,
// together with a toolbar that has no items and ignores changes. The constructor fills an
// environment with those paths and creates the settings last, from the action object and toolbar
// held beside them.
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

struct TTempSettings {
    QTemporaryDir Dir;
    QObject Actions;
    NoToolbar Toolbar;
    // Declared last, so it is destroyed first, while the toolbar, the action object and the folder
    // it was built from still exist.
    std::unique_ptr<TSettings> Settings;

    TTempSettings()
    {
        TSettingsEnvironment environment;
        // The roots end in a slash, which filePath() keeps. Only paths are set here; no folder is
        // created.
        environment.Roots = {Dir.filePath("program/"), Dir.filePath("docs/"), Dir.filePath("data/")};
        environment.PicturesFolder = Dir.filePath("pictures");
        environment.RegistryFileName = Dir.filePath("registry.ini");
        Settings = std::make_unique<TSettings>(Actions, Toolbar, environment);
    }
};

} // namespace testsupport
