// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Printing.h"

#include "foundation/VuskLogger.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace {

const TPrinting *GGivenPrinting = nullptr;
QString GUnavailableReason;

const TPrinting *LoadProgramPrinting()
{
    const QString name = QLatin1String(PrintingLibraryName);
    QString error;
    const TPrinting *printing =
        LoadPrinting(platform::programModuleFolder(QCoreApplication::applicationDirPath(), name) + name, error);
    if (!printing) {
        LogWriteLine(lcError, QStringLiteral("Cannot load printing: %1").arg(error));
        GUnavailableReason = QStringLiteral("Nothing can be printed: printing could not be loaded (see the log).");
    }
    return printing;
}

} // namespace

const TPrinting *LoadPrinting(const QString &path, QString &error)
{
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<TPrintingEntry>(::dlsym(library, PrintingEntryName));
    const TPrinting *printing = entry ? entry() : nullptr;
    if (!printing)
        error = QStringLiteral("%1 has no printing").arg(path);
    return printing;
}

void UsePrinting(const TPrinting *printing)
{
    GGivenPrinting = printing;
}

const TPrinting *Printing()
{
    if (GGivenPrinting)
        return GGivenPrinting;
    static const TPrinting *const loaded = LoadProgramPrinting();
    return loaded;
}

QString PrintingUnavailableReason()
{
    return Printing() ? QString() : GUnavailableReason;
}
