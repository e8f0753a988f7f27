// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramMain.h"

#include "mainwindow/CrashReport.h"
#include "mainwindow/ProgramServices.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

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

int ProgramMain(QApplication &app)
{
    const QStringList arguments = QApplication::arguments().mid(1);
    std::unique_ptr<QLockFile> lock;
    const auto folder = platform::privateTempFolder();
    if (!folder) {
        // Without a private folder no lock can be trusted: run alone.
        std::fprintf(stderr, "Lodestamp: no private temporary folder: %s\n", qPrintable(folder.error()));
    } else {
        switch (CheckSingleInstance(folder.value(), ForwardedWords(arguments), lock)) {
        case TSingleInstanceResult::Forwarded:
            return 0;
        case TSingleInstanceResult::WindowNotFound:
            std::fprintf(stderr, "Fenster nicht gefunden\n");
            QMessageBox::information(nullptr, QStringLiteral("Lodestamp"), QStringLiteral("Fenster nicht gefunden"));
            return 0;
        case TSingleInstanceResult::FirstInstance:
            break;
        }
    }
    // A crash leaves its report in the log.
    if (folder)
        InstallCrashHandler(QDir(folder.value()).filePath(QStringLiteral("Lodestamp.log")));
    QApplication::setApplicationDisplayName(QStringLiteral("Lodestamp"));
    QApplication::setWindowIcon(ProgramIcon());
    TSingleInstanceServer server;
    if (folder)
        server.Listen(folder.value());
    TSettingsEnvironment environment = TSettingsEnvironment::System();
    for (const QString &word : ForwardedWords(arguments))
        environment.Arguments << word.toUtf8();
    auto services = std::make_shared<TProgramServices>(folder ? folder.value() : QString(), std::move(environment));
    TfrmLodestampMain window(services);
    server.OnMessage = [&window](const QByteArray &text) { window.ReceiveForwardedCommandLine(text); };
    window.resize(1040, 780);
    window.show();
    // For the start-up benchmark: end once the window has been painted.
    if (qEnvironmentVariableIsSet("LODESTAMP_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] { QApplication::quit(); });
    return app.exec();
}
