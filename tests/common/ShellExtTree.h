// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A temporary installation of the context-menu library for tests: a program
// folder with copies of the built library, its icon and its launcher beside
// a stub "lodestamp" that records the words it was started with, and a home
// of its own (configuration, data, documents and runtime folders), set in
// the environment for the test's lifetime.

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>

class TShellExtTree {
public:
    TShellExtTree()
    {
        setEnv("HOME", path("home"));
        setEnv("XDG_CONFIG_HOME", path("home/.config"));
        setEnv("XDG_DATA_HOME", path("home/.local/share"));
        setEnv("XDG_RUNTIME_DIR", path("run"));
        setEnv("LANGUAGE", QString());
        setEnv("LC_ALL", QStringLiteral("C"));
        QDir().mkpath(path("home/.config"));
        QDir().mkpath(path("run"));
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(ProgramFolder());
    }
    ~TShellExtTree()
    {
        for (auto it = FSavedEnv.crbegin(); it != FSavedEnv.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    TShellExtTree(const TShellExtTree &) = delete;
    TShellExtTree &operator=(const TShellExtTree &) = delete;

    [[nodiscard]] QString path(const QString &relative) const { return FDir.filePath(relative); }
    [[nodiscard]] QString ProgramFolder() const { return path(QStringLiteral("prog")); }
    [[nodiscard]] QString LibraryPath() const { return path(QStringLiteral("prog/LodestampShellExt.so")); }
    [[nodiscard]] QString LauncherPath() const { return path(QStringLiteral("prog/lodestamp-shellext")); }
    [[nodiscard]] QString DataHome() const { return path(QStringLiteral("home/.local/share")); }
    [[nodiscard]] QString RegistryFile() const { return path(QStringLiteral("home/.config/Lodestamp/registry.ini")); }

    // Copies what the build put into bin/; the stub program unless told not to.
    void Install(bool withProgram = true) const
    {
        const QString bin = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/");
        for (const char *name : {"LodestampShellExt.so", "LodestampShellExt.png", "lodestamp-shellext"}) {
            QFile::remove(ProgramFolder() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(QFile::copy(bin + QLatin1String(name), ProgramFolder() + QLatin1Char('/') + QLatin1String(name)))
                << name;
        }
        if (!withProgram)
            return;
        // The words separated by NUL bytes, written whole before the name appears.
        testsupport::writeFile(ProgramFolder() + QStringLiteral("/lodestamp"),
                               "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                               "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
        QFile::setPermissions(ProgramFolder() + QStringLiteral("/lodestamp"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Puts into the folder a library of the context menu's name that only
    // records its loading (the test build's RecordingShellExt.so); returns
    // the file that appears when it is loaded.
    [[nodiscard]] QString PlantRecordingLibrary(const QString &folder) const
    {
        QDir().mkpath(folder);
        const QString library = folder + QStringLiteral("/LodestampShellExt.so");
        EXPECT_TRUE(QFile::copy(QStringLiteral(LODESTAMP_BINARY_DIR "/tests/RecordingShellExt.so"), library));
        return library + QStringLiteral(".loaded");
    }

    // Waits for the program a call started (a child of this process, or an
    // orphan handed to it as subreaper) and returns its words; none when
    // nothing was started.
    [[nodiscard]] std::optional<QList<QByteArray>> TakeStartedArguments() const
    {
        int status = 0;
        if (::waitpid(-1, &status, 0) <= 0)
            return std::nullopt;
        QFile args(ProgramFolder() + QStringLiteral("/args"));
        if (!args.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        QByteArray bytes = args.readAll();
        args.remove();
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return bytes.isEmpty() ? QList<QByteArray>() : bytes.split('\0');
    }

private:
    void setEnv(const char *name, const QString &value)
    {
        FSavedEnv.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }

    QTemporaryDir FDir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> FSavedEnv;
};
