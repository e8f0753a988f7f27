// SPDX-License-Identifier: GPL-3.0-or-later
// End to end: the launcher a file manager runs, and a file manager's entry
// written by the registration, starting a stub program.
#include "ShellExtHost.h"
#include "ShellExtTree.h"
#include "TestSupport.h"

#include "shellext/ShellExtRegistration.h"

#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/prctl.h>

namespace {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program the launcher starts outlives it: as its subreaper this
        // process can wait for it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (const char *name : {"a.JPG", "b.jpg", "notes.txt"})
            testsupport::writeFile(FTree.path(QStringLiteral("pics/") + QLatin1String(name)), "x");
        FTree.Install();
    }

    // Runs a program in the pictures folder; its standard output.
    QByteArray Run(const QString &program, const QStringList &arguments, int expectedExit = 0)
    {
        QProcess process;
        process.setWorkingDirectory(FTree.path(QStringLiteral("pics")));
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), expectedExit) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    TShellExtTree FTree;
};

TEST_F(LauncherTest, StartsTheProgramWithNamesMadeAbsolute)
{
    (void)Run(FTree.LauncherPath(), {QStringLiteral("--command"), QStringLiteral("1"), QStringLiteral("--"),
                                     QStringLiteral("a.JPG"), QStringLiteral("b.jpg")});
    const QByteArray pics = QFile::encodeName(FTree.path(QStringLiteral("pics")));
    EXPECT_EQ(FTree.TakeStartedArguments(), std::optional(QList<QByteArray>{pics + "/a.JPG", pics + "/b.jpg"}));
}

TEST_F(LauncherTest, ListsTheMenuAndRefusesBadUsage)
{
    const QByteArray menu = Run(FTree.LauncherPath(), {QStringLiteral("--list"), QStringLiteral("--"), QStringLiteral("notes.txt")});
    EXPECT_EQ(menu, "Lodestamp [icon 12x12]\n    0 Browse Directory...\n    1 Show On Map... (greyed)\n"
                    "    2 Edit... (greyed)\n    3 Rename... (greyed)\n");
    for (const QStringList &words : {QStringList{QStringLiteral("--command"), QStringLiteral("4"), QStringLiteral("--")},
                                     QStringList{QStringLiteral("--list")},
                                     QStringList{QStringLiteral("--list"), QStringLiteral("--command"), QStringLiteral("1"),
                                                 QStringLiteral("--")}})
        (void)Run(FTree.LauncherPath(), words, 2);
    EXPECT_EQ(FTree.TakeStartedArguments(), std::nullopt);
}

TEST_F(LauncherTest, ANautilusScriptOfTheRegistrationStartsTheProgram)
{
    {
        TLoadedShellExt library(FTree.LibraryPath());
        ASSERT_TRUE(library.Loaded());
        ASSERT_EQ(library.RegisterServer(), S_OK);
    }
    // Nautilus runs the script in the shown folder with the selected names.
    const QString script = FTree.DataHome() + QLatin1Char('/') + QLatin1String(NautilusScriptsFolder) + QStringLiteral("/Edit...");
    (void)Run(script, {QStringLiteral("a.JPG"), QStringLiteral("b.jpg")});
    const QByteArray pics = QFile::encodeName(FTree.path(QStringLiteral("pics")));
    EXPECT_EQ(FTree.TakeStartedArguments(), std::optional(QList<QByteArray>{pics + "/a.JPG", pics + "/b.jpg", "/EDIT"}));
}

TEST_F(LauncherTest, TakesTheLibraryOnlyFromItsOwnFolder)
{
    // Started through a link in another folder, from there, with that folder
    // on the library path: the library beside the link stays unloaded.
    const QString elsewhere = FTree.path(QStringLiteral("elsewhere"));
    const QString loaded = FTree.PlantRecordingLibrary(elsewhere);
    const QString link = elsewhere + QStringLiteral("/lodestamp-shellext");
    ASSERT_TRUE(QFile::link(FTree.LauncherPath(), link));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), elsewhere);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(elsewhere);
    process.start(link, {QStringLiteral("--list"), QStringLiteral("--"), FTree.path(QStringLiteral("pics/notes.txt"))});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("Lodestamp [icon 12x12]\n    0 Browse Directory...\n"));
    EXPECT_FALSE(QFileInfo::exists(loaded));
}

TEST_F(LauncherTest, ANameThatIsNoUtf8IsReportedAndTheRestStarts)
{
    const QByteArray pics = QFile::encodeName(FTree.path(QStringLiteral("pics")));
    // Qt cannot name a file of Latin-1 bytes, nor pass one: a shell does both.
    const QString latin1Name = QStringLiteral("\"$(printf 'caf\\351.jpg')\"");
    {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && : > ") + latin1Name,
                                                FTree.path(QStringLiteral("pics"))});
        ASSERT_TRUE(shell.waitForFinished(30000));
        ASSERT_EQ(shell.exitCode(), 0);
    }
    QProcess process;
    process.setWorkingDirectory(FTree.path(QStringLiteral("pics")));
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --command 1 -- a.JPG ") + latin1Name,
                   FTree.LauncherPath()});
    ASSERT_TRUE(process.waitForStarted(30000));
    // The report waits in a message box after the program was started: read
    // it from standard error, then end the launcher.
    QByteArray error;
    for (int i = 0; i < 600 && !error.contains("not valid UTF-8"); ++i) {
        process.waitForReadyRead(100);
        error += process.readAllStandardError();
    }
    EXPECT_TRUE(error.contains("not valid UTF-8")) << error.constData();
    EXPECT_TRUE(error.contains("caf")) << error.constData();
    const QString args = FTree.ProgramFolder() + QStringLiteral("/args");
    for (int i = 0; i < 600 && !QFileInfo::exists(args); ++i)
        QThread::msleep(50);
    process.kill();
    process.waitForFinished(30000);
    EXPECT_EQ(FTree.TakeStartedArguments(), std::optional(QList<QByteArray>{pics + "/a.JPG"}));
}

// Selected names that read like Qt's options are names, also when the
// launcher shows a message: Qt loads no plugin from the selected folder.
TEST_F(LauncherTest, SelectedNamesAreNeverQtOptions)
{
    const QString pics = FTree.path(QStringLiteral("pics"));
    const QString systemPlugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so");
    if (!QFileInfo::exists(systemPlugin))
        GTEST_SKIP() << "no offscreen platform plugin at " << systemPlugin.toStdString();
    ASSERT_TRUE(QDir().mkpath(pics + QStringLiteral("/a_plugins")));
    ASSERT_TRUE(QFile::copy(systemPlugin, pics + QStringLiteral("/a_plugins/libqoffscreen.so")));
    for (const char *name : {"-platformpluginpath", "-platform", "nowhere"})
        testsupport::writeFile(pics + QLatin1Char('/') + QLatin1String(name), "x");
    QProcess process;
    process.setWorkingDirectory(pics);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // No image among them: the launcher says so in a message box.
    process.start(FTree.LauncherPath(), {QStringLiteral("--command"), QStringLiteral("1"), QStringLiteral("--"),
                                         QStringLiteral("-platformpluginpath"), QStringLiteral("a_plugins"),
                                         QStringLiteral("-platform"), QStringLiteral("nowhere")});
    ASSERT_TRUE(process.waitForStarted(30000));
    // Once a platform plugin is in the process, the box is up: which one is it?
    const QString maps = QStringLiteral("/proc/%1/maps").arg(process.processId());
    QByteArray mapped;
    for (int i = 0; i < 1200 && process.state() == QProcess::Running && !mapped.contains("libqoffscreen.so"); ++i) {
        process.waitForReadyRead(50);
        mapped = testsupport::readFile(maps);
    }
    const QByteArray error = process.readAllStandardError();
    EXPECT_TRUE(error.contains("No Items Selected.")) << error.constData();
    // Taken as options, the names would make Qt look for a platform
    // "nowhere" in the selected folder, and end for want of it.
    EXPECT_FALSE(error.contains("a_plugins")) << error.constData();
    EXPECT_EQ(process.state(), QProcess::Running) << error.constData();
    EXPECT_TRUE(mapped.contains("libqoffscreen.so")) << error.constData();
    EXPECT_FALSE(mapped.contains(QFile::encodeName(pics + QStringLiteral("/a_plugins"))));
    process.kill();
    process.waitForFinished(30000);
    EXPECT_EQ(FTree.TakeStartedArguments(), std::nullopt);
}

} // namespace
