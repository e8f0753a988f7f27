// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Printing.h"

#include "foundation/VuskLogger.h"
#include "mainwindow/ProgramModule.h"

namespace {

// Borrowed, not owned: it must outlive its use here.
const TPrinting *GGivenPrinting = nullptr;
QString GUnavailableReason;

const TPrinting *LoadProgramPrinting()
{
    QString error;
    const TPrinting *printing = LoadPrinting(ProgramModulePath(QLatin1String(PrintingLibraryName)), error);
    if (!printing) {
        LogWriteLine(lcError, QStringLiteral("Cannot load printing: %1").arg(error));
        GUnavailableReason = QStringLiteral("Nothing can be printed: printing could not be loaded (see the log).");
    }
    return printing;
}

} // namespace

const TPrinting *LoadPrinting(const QString &path, QString &error)
{
    const auto entry = reinterpret_cast<TPrintingEntry>(LoadModuleEntry(path, PrintingEntryName, error));
    const TPrinting *printing = entry ? entry() : nullptr;
    // Keeps the loader's own reason; this text covers an entry that returned null without one.
    if (!printing && error.isEmpty())
        error = QStringLiteral("%1 has no printing").arg(path);
    return printing;
}

void UsePrinting(const TPrinting *printing)
{
    // Null goes back to the library's printing.
    GGivenPrinting = printing;
}

const TPrinting *Printing()
{
    if (GGivenPrinting)
        return GGivenPrinting;
    // The first call that gets here loads; a null result is kept too, so a failure is logged once
    // and not retried.
    static const TPrinting *const loaded = LoadProgramPrinting();
    return loaded;
}

QString PrintingUnavailableReason()
{
    // Asking Printing() first makes the load happen, which sets the reason on failure.
    return Printing() ? QString() : GUnavailableReason;
}
