// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ShellExtensionRegistry.h"

#include "foundation/StringRoutines.h"
#include "platform/IniFile.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

// Tests and switches the registration of the context-menu library. The test looks for one section
// in the registry file; the switch loads the library and lets its own export do the work,
// reporting nothing back, so the outcome is learned by testing again.
QString ShellExtensionTestKey()
{
    return QStringLiteral("Software\\Classes\\CLSID\\") + QLatin1String(ShellExtensionClassId)
        + QStringLiteral("\\InProcServer32");
}

bool IsShellExtensionRegistered(const QString &registryFileName)
{
    if (!QFileInfo(registryFileName).isFile())
        return false;
    const platform::IniFile registry(registryFileName);
    return registry.SectionExists(ShellExtensionTestKey());
}

void RegisterShellExtension(bool doRegister, const QString &programFolder)
{
    QString folder = programFolder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    // Without a given folder and without an application object there is no place to look, and
    // nothing is done.
    if (folder.isEmpty())
        return;
    const QString name = QLatin1String(ShellExtensionLibraryName);
    QString library = QFileInfo(AddTrailingSlashW(folder) + name).absoluteFilePath();
    // An installed program keeps the library among its modules, apart from its data.
    if (!QFileInfo(library).isFile() && QCoreApplication::instance())
        library = platform::programModuleFolder(QCoreApplication::applicationDirPath(), name) + name;
    if (!QFileInfo(library).isFile())
        return;
    // RTLD_NOW resolves the library's symbols at load, so an unresolved one fails here with a null
    // handle instead of during the call. RTLD_LOCAL keeps its symbols from libraries loaded later.
    void *handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    using Export = std::int32_t (*)();
    if (auto entry = reinterpret_cast<Export>(::dlsym(handle, doRegister ? "DllRegisterServer" : "DllUnregisterServer")))
        (void)entry();
    ::dlclose(handle);
}
