// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tests' side of the library: loads a copy by its path as a host does
// and looks up its exports; records the messages it shows.

#include "shellext/ComLayer.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <dlfcn.h>

class TLoadedShellExt {
public:
    explicit TLoadedShellExt(const QString &path)
        : FHandle(::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!FHandle)
            return;
        GetClassObject = reinterpret_cast<DllGetClassObjectFunc>(::dlsym(FHandle, "DllGetClassObject"));
        CanUnloadNow = reinterpret_cast<DllCanUnloadNowFunc>(::dlsym(FHandle, "DllCanUnloadNow"));
        RegisterServer = reinterpret_cast<DllRegisterServerFunc>(::dlsym(FHandle, "DllRegisterServer"));
        UnregisterServer = reinterpret_cast<DllRegisterServerFunc>(::dlsym(FHandle, "DllUnregisterServer"));
    }
    ~TLoadedShellExt()
    {
        if (FHandle)
            ::dlclose(FHandle);
    }
    TLoadedShellExt(const TLoadedShellExt &) = delete;
    TLoadedShellExt &operator=(const TLoadedShellExt &) = delete;

    [[nodiscard]] bool Loaded() const
    {
        return GetClassObject && CanUnloadNow && RegisterServer && UnregisterServer;
    }
    // A symbol the library must keep to itself.
    [[nodiscard]] bool Exports(const char *name) const { return FHandle && ::dlsym(FHandle, name); }

    DllGetClassObjectFunc GetClassObject = nullptr;
    DllCanUnloadNowFunc CanUnloadNow = nullptr;
    DllRegisterServerFunc RegisterServer = nullptr;
    DllRegisterServerFunc UnregisterServer = nullptr;

private:
    void *FHandle = nullptr;
};

class TRecordingHost final : public IShellHost {
public:
    void ShowMessage(const QString &text) override { Messages.append(text); }
    QStringList Messages;
};
