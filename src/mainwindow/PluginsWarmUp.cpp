// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/PluginsWarmUp.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <dlfcn.h>

TPluginsWarmUp::TPluginsWarmUp(const QStringList &folders)
    : FThread([folders] {
          // Loaded the way Qt loads a plugin, and never unloaded, as Qt
          // keeps its plugins; a library that cannot be loaded is Qt's to
          // refuse later.
          for (const QString &folder : folders) {
              const QDir dir(folder);
              for (const QString &name : dir.entryList({QStringLiteral("*.so")}, QDir::Files))
                  (void)dlopen(QFile::encodeName(dir.filePath(name)).constData(), RTLD_LAZY | RTLD_LOCAL);
          }
      })
{
}

TPluginsWarmUp::~TPluginsWarmUp()
{
    Wait();
}

QStringList TPluginsWarmUp::StartFolders()
{
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return {plugins + QLatin1String("/iconengines"), plugins + QLatin1String("/imageformats")};
}

void TPluginsWarmUp::Wait()
{
    if (FThread.joinable())
        FThread.join();
}
