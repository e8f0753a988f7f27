// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window with the program's real services on a temporary home.

#include "mainwindow/ProgramServices.h"
#include "platform/CodePage.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The real services on a temporary home: the settings are found, loaded,
// pushed into the window and written back at the end.
class ShellServices : public ::testing::Test {
public:
    QTemporaryDir Dir;
    QString ReportedFailure;

    void SetUp() override
    {
        platform::setSystemAnsiCodePage(1252);
        // A user who has seen the options and whose program asks no web site
        // after the start; tests that want more write a file of their own.
        testsupport::writeFile(configFile(), SafeConfig);
    }
    static constexpr char SafeConfig[] = "[Files]\r\nShowOptionsInitially=0\r\n"
                                         "[Misc]\r\nAutocheckForUpdate=0\r\nAutocheckForExifToolUpdate=0\r\n";
    QString path(const QString &relative) const { return Dir.filePath(relative); }
    QString dataFolder() const { return path("home/.local/share/Lodestamp/"); }
    QString configFile() const { return dataFolder() + "config.ini"; }
    TSettingsEnvironment environment(QList<QByteArray> arguments = {}) const
    {
        TSettingsEnvironment environment;
        environment.Roots = {path("program") + '/', path("home/Documents") + '/', path("home/.local/share") + '/'};
        environment.PicturesFolder = path("home/Pictures");
        environment.RegistryFileName = path("home/.config/Lodestamp/registry.ini");
        environment.Arguments = std::move(arguments);
        return environment;
    }
    std::shared_ptr<TProgramServices> services(QList<QByteArray> arguments = {})
    {
        auto result = std::make_shared<TProgramServices>(QString(), environment(std::move(arguments)));
        result->ReportSaveFailure = [this](const QString &message) { ReportedFailure = message; };
        // No browser: the tests that need the map bind a page of their own.
        result->InstallMap = nullptr;
        return result;
    }
    QByteArray config() const { return testsupport::readFile(configFile()); }
};

