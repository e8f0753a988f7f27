// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramMain.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/ui/IconThemeWarmUp.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GoogleMap.h"
#include "mainwindow/CrashReport.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/PluginsWarmUp.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/StartFolderRead.h"
#include "mainwindow/SystemEnd.h"
#include "mainwindow/ufrmCrashReport.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/TempFolder.h"
#include "settings/DataFolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// One line on standard output: the moment on the steady clock, in
// nanoseconds, which a parent process reads on the same clock.
void ReportMoment(const char *what)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", what, static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
}

// For the start-up benchmark: tells when the window was first painted and
// ends; with "map" (or "data", which also tells how many zones the tz files
// gave and whether help pages were found), goes on until the map page has said "ok" (or failed), or
// the map pane says why it has no map; with "stay", goes on running.
void ReportStartup(TfrmLodestampMain &window, const QByteArray &mode)
{
    const bool untilMap = mode == "map" || mode == "data";
    QObject::connect(&window, &TfrmLodestampMain::FirstShown, &window, [&window, untilMap, mode] {
        ReportMoment("shown");
        if (mode == "data") {
            // What an installation must bring along, for its checks.
            std::printf("zones %d\nhelp %d\n", GCoordinateInfoItems->GetTimeZoneDatabase().ZoneCount(),
                        window.Action(QStringLiteral("acHelp"))->isEnabled() ? 1 : 0);
            std::fflush(stdout);
        }
        if (mode == "stay")
            return;
        if (!untilMap) {
            QApplication::quit();
            return;
        }
        auto *poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
            const TGoogleMap *map = window.MapPane ? window.MapPane->Map() : nullptr;
            if (map && (map->IsPageOk() || map->IsPageError())) {
                poll->stop();
                ReportMoment(map->IsPageOk() ? "map-ok" : "map-error");
                QApplication::quit();
            } else if (!map && window.findChild<QLabel *>(QStringLiteral("lblMapUnavailable"))) {
                poll->stop();
                ReportMoment("map-none");
                QApplication::quit();
            }
        });
        poll->start(5);
    });
}

} // namespace

QStringList ForwardedWords(const QStringList &arguments)
{
    QStringList words;
    words.reserve(arguments.size());
    for (const QString &word : arguments) {
        const QFileInfo info(word);
        words << (!word.isEmpty() && info.isRelative() && info.exists() ? info.absoluteFilePath() : word);
    }
    return words;
}

namespace {

// Takes the application's quit while the window is open: the session
// manager's end of the session arrives as one, and Qt would answer it by
// closing the window the way the user does, with the save question.
class TSessionQuitFilter : public QObject {
public:
    explicit TSessionQuitFilter(TfrmLodestampMain &window) : QObject(&window), FWindow(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != qApp || !FWindow.isVisible())
            return false;
        // The window quits the program itself once it has closed.
        FWindow.EndBySystem(QStringLiteral("end of the session"));
        return true;
    }

private:
    TfrmLodestampMain &FWindow;
};

} // namespace

void FollowSessionEnd(QApplication &app, TfrmLodestampMain &window)
{
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager &manager) {
        // Asking for interaction must be followed by a release.
        const bool interaction = manager.allowsInteraction();
        if (!window.CommitSessionData(interaction))
            manager.cancel();
        if (interaction)
            manager.release();
    });
#endif
    app.installEventFilter(new TSessionQuitFilter(window));
}

int ProgramMain(QApplication &app, const QStringList &arguments, TInstanceLockAhead &lockAhead,
                TStartWarmUps &warmUps)
{
    // Whichever way the run ends, fontconfig is whole before the application
    // object frees Qt's fonts.
    const auto fontsMade = qScopeGuard([&warmUps] { warmUps.BeforeFirstText(); });
    std::unique_ptr<QLockFile> lock = lockAhead.TakeLock();
    const auto &folder = lockAhead.Folder();
    if (!folder) {
        // Without a private folder no lock can be trusted: run alone.
        std::fprintf(stderr, "Lodestamp: no private temporary folder: %s\n", qPrintable(folder.error()));
    } else {
        switch (CheckSingleInstance(folder.value(), ForwardedWords(arguments), lock)) {
        case TSingleInstanceResult::Forwarded:
            return 0;
        case TSingleInstanceResult::WindowNotFound: {
            const QString text = WindowNotFoundText(folder.value(), ForwardingLanguage(TDataFolderRoots::System()));
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            warmUps.BeforeFirstText();
            WaitForIconTheme();
            QMessageBox::information(nullptr, QStringLiteral("Lodestamp"), text);
            return 0;
        }
        case TSingleInstanceResult::FirstInstance:
            break;
        }
    }
    // A crash leaves its report in the private folder and shows it in a
    // process of its own.
    if (folder)
        InstallCrashHandler({folder.value(), GetLogFileName(folder.value()), QApplication::applicationFilePath()});
    QApplication::setApplicationDisplayName(QStringLiteral("Lodestamp"));
    QApplication::setWindowIcon(ProgramIcon());
    TSingleInstanceServer server;
    if (folder)
        server.Listen(folder.value());
    TSettingsEnvironment environment = TSettingsEnvironment::System();
    for (const QString &word : ForwardedWords(arguments))
        environment.Arguments << word.toUtf8();
    auto services = std::make_shared<TProgramServices>(folder ? folder.value() : QString(), std::move(environment));
    // The folder the command line opens is listed and read while the window
    // is built. Its reads write to the log, which is there first and goes
    // with the window: the read ahead ends before.
    services->Step("CreateLogger");
    std::unique_ptr<TStartFolderRead> folderAhead = StartFolderReadAhead(arguments);
    // The window waits for fontconfig itself, before its first text.
    TfrmLodestampMain window(services);
    server.OnMessage = [&window](const QByteArray &text) { window.ReceiveForwardedCommandLine(text); };
    // The system ends the program as the user would close it, without questions.
    TSystemEndWatcher systemEnd;
    QObject::connect(&systemEnd, &TSystemEndWatcher::EndRequested, &window,
                     [&window](const QString &signalName) { window.EndBySystem(signalName); });
    FollowSessionEnd(app, window);
    if (const QByteArray report = qgetenv("LODESTAMP_QUIT_WHEN_SHOWN"); !report.isEmpty())
        ReportStartup(window, report);
    window.resize(1040, 780);
    // From here on anything may ask the icon theme (the start's icons were
    // made while the window was built).
    WaitForIconTheme();
    window.show();
    // A report a crash could not show comes now.
    if (folder)
        QTimer::singleShot(0, &window, [&window, path = folder.value()] {
            if (ShowPendingCrashReport(window, path))
                window.close();
        });
    const int result = app.exec();
    folderAhead.reset();
    return result;
}
