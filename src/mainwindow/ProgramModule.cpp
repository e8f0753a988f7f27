// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramModule.h"

#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

// Locates a loadable module and looks up its entry point by name; the module folder must end in a
// separator, since the file name is appended directly.
QString ProgramModulePath(const QString &fileName)
{
    return platform::programModuleFolder(QCoreApplication::applicationDirPath(), fileName) + fileName;
}

void *LoadModuleEntry(const QString &path, const char *entryName, QString &loadError)
{
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read at once, because a later loader call replaces the text.
        loadError = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    return ::dlsym(library, entryName);
}
