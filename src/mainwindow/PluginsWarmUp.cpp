// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/PluginsWarmUp.h"

#include "mainwindow/Skins.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMimeDatabase>

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

TPluginsWarmUp::TPluginsWarmUp(const QStringList &folders)
    : TWarmUpThread([folders] {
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

QStringList TPluginsWarmUp::StartFolders()
{
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return {plugins + QLatin1String("/iconengines"), plugins + QLatin1String("/imageformats")};
}

void ReadFormatsAndFileTypes()
{
    (void)QImageReader::supportedImageFormats();
    // Qt's database of file types is read once, by whichever thread asks first.
    (void)QMimeDatabase().mimeTypeForFile(QStringLiteral("a.jpg"), QMimeDatabase::MatchExtension);
}

void OpenSessionBus()
{
    // Only the desktop's window systems have the bridge; an unreachable bus
    // is the bridge's to meet later, as without this.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        (void)QDBusConnection::sessionBus();
}

void SetUpFontConfig()
{
    // A configuration that cannot be made is Qt's to meet later.
    (void)FcInit();
}

namespace {

TStartWarmUps *GStartWarmUps = nullptr;

} // namespace

TStartWarmUps::TStartWarmUps() : FPlugins(TPluginsWarmUp::StartFolders()), FFonts(SetUpFontConfig)
{
    GStartWarmUps = this;
}

TStartWarmUps::~TStartWarmUps()
{
    if (GStartWarmUps == this)
        GStartWarmUps = nullptr;
}

void TStartWarmUps::BeforeFirstText()
{
    FFonts.Wait();
}

void WaitForFontConfig()
{
    if (GStartWarmUps)
        GStartWarmUps->BeforeFirstText();
}

TApplicationWarmUps::TApplicationWarmUps()
    : FBus(OpenSessionBus), FFormats(ReadFormatsAndFileTypes),
      FIcons(TSkinStyle::OwnImagePixmaps(), ProgramIconFile(), ProgramIconSizes())
{
}
