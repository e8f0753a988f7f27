// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/WebViews.h"

#include "foundation/VuskLogger.h"
#include "mainwindow/ProgramModule.h"

#include <unistd.h>

namespace {

// Views set here take precedence over the library and keep it from being loaded at all. The reason
// below is filled by a failed load and otherwise stays empty.
const TWebViews *GLinkedViews = nullptr;
QString GUnavailableReason;

// The library from the program's own folder, never from a search path. It
// stays loaded: the engine it starts cannot be unloaded.
const TWebViews *LoadWebViews()
{
    // This has to come before the library is loaded, because an engine that refuses the user takes
    // the whole process down and leaves no error to report.
    if (BrowserEngineRefusesUser(::geteuid(), qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
                                 qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))) {
        GUnavailableReason = QStringLiteral(
            "The map is not shown: its browser engine does not run for the root user. Start Lodestamp as a "
            "normal user.");
        LogWriteLine(lcError, GUnavailableReason);
        return nullptr;
    }
    const QString path = ProgramModulePath(QLatin1String(WebViewsLibraryName));
    QString loadError;
    const auto entry = reinterpret_cast<TWebViewsEntry>(LoadModuleEntry(path, WebViewsEntryName, loadError));
    if (!loadError.isEmpty()) {
        LogWriteLine(lcError, QStringLiteral("Cannot load the browser views: %1").arg(loadError));
        GUnavailableReason = QStringLiteral("The map is not shown: the browser views could not be loaded (see the log).");
        return nullptr;
    }
    // A missing entry point and an entry that returns null end in the same message.
    const TWebViews *views = entry ? entry() : nullptr;
    if (!views) {
        LogWriteLine(lcError, QStringLiteral("%1 has no browser views").arg(path));
        GUnavailableReason = QStringLiteral("The map is not shown: the browser views could not be loaded (see the log).");
    }
    return views;
}

} // namespace

void UseWebViews(const TWebViews *views)
{
    GLinkedViews = views;
}

const TWebViews *WebViews()
{
    if (GLinkedViews)
        return GLinkedViews;
    // The static runs the load once, at the first call without linked views. A failure is
    // remembered as well, so it is logged once and not retried.
    static const TWebViews *const loaded = LoadWebViews();
    return loaded;
}

QString WebViewsUnavailableReason()
{
    // Calling WebViews() first makes sure a load was attempted, otherwise the reason could still
    // be empty.
    return WebViews() ? QString() : GUnavailableReason;
}

bool BrowserEngineRefusesUser(unsigned effectiveUserId, const QByteArray &disableSandbox,
                              const QByteArray &chromiumFlags)
{
    if (effectiveUserId != 0 || !disableSandbox.isEmpty())
        return false;
    // The flag must stand as a word of its own between spaces: "--a --no-sandbox" matches,
    // "--no-sandbox=1" does not.
    return !chromiumFlags.split(' ').contains("--no-sandbox");
}
