// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it is installed: its window is painted first, then it loads
// its browser views from the library beside it and the map page answers.
#include "TestSupport.h"
#include "mainwindow/WebViews.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

struct TStartedProgram {
    QByteArray Errors, Log;
    int ExitCode = -1;
    bool Normal = false;
    // Each moment the program reached, on the steady clock.
    std::map<QByteArray, long long> Moments;
};

// Starts the built program on an empty folder with a home of its own and
// waits until it has shown its window and its map (or said why it has none).
TStartedProgram StartProgram(bool sandboxOff)
{
    TStartedProgram result;
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");
    QTemporaryDir root;
    const QString home = root.filePath("home"), runtime = root.filePath("run"), photos = root.filePath("photos");
    for (const QString &path : {home + "/.local/share/Lodestamp", runtime, photos})
        EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Nothing asks at start and no tile leaves this machine.
    testsupport::writeFile(home + "/.local/share/Lodestamp/config.ini",
                           "[Files]\r\nShowOptionsInitially=0\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                           "AutocheckForExifToolUpdate=0\r\n[Map]\r\nMapShowLastPositionOnStartup=1\r\n"
                           "MapLastLatitude=46.5\r\nMapLastLongitude=7.5\r\nMapLastZoomLevel=9\r\n"
                           "TileUrl0=http://127.0.0.1:9/{z}/{x}/{y}.png\r\nTileUrl1=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n"
                           "TileUrl2=http://127.0.0.1:9/{z}/{x}/{y}.png\r\nTileUrl3=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TMPDIR", home);
    env.insert("LODESTAMP_QUIT_WHEN_SHOWN", "map");
    env.remove("QTWEBENGINE_DISABLE_SANDBOX");
    env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    if (sandboxOff)
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {photos});
    EXPECT_TRUE(process.waitForFinished(120000));
    result.Errors = process.readAllStandardError();
    result.Normal = process.exitStatus() == QProcess::NormalExit;
    result.ExitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> words = line.trimmed().split(' '); words.size() == 2)
            result.Moments[words[0]] = words[1].toLongLong();
    QFile log(runtime + "/lodestamp/Lodestamp.log");
    if (log.open(QIODevice::ReadOnly))
        result.Log = log.readAll();
    return result;
}

bool ProgramBuilt()
{
    return QFile::exists(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp"));
}

} // namespace

TEST(ProgramStart, TheWindowIsPaintedBeforeTheMapWhosePageThenAnswers)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    // The browser's sandbox refuses to run for root (as in a container).
    const TStartedProgram run = StartProgram(geteuid() == 0);
    EXPECT_TRUE(run.Normal);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    ASSERT_TRUE(run.Moments.count("shown")) << run.Errors.toStdString();
    ASSERT_TRUE(run.Moments.count("map-ok")) << run.Errors.toStdString();
    EXPECT_LT(run.Moments.at("shown"), run.Moments.at("map-ok"));
}

// For root with the sandbox on, the engine would end the whole program: the
// window stays, without a map, and says why.
TEST(ProgramStart, ForRootWithTheSandboxOnTheWindowStaysWithoutAMap)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    if (geteuid() != 0)
        GTEST_SKIP() << "only the root user meets this";
    const TStartedProgram run = StartProgram(false);
    EXPECT_TRUE(run.Normal);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Moments.count("shown")) << run.Errors.toStdString();
    EXPECT_TRUE(run.Moments.count("map-none")) << run.Errors.toStdString();
    EXPECT_TRUE(run.Log.contains("does not run for the root user")) << run.Log.toStdString();
}

TEST(ProgramStart, TheEngineRefusesOnlyRootWithItsSandboxOn)
{
    struct TCase {
        unsigned User;
        QByteArray DisableSandbox, Flags;
        bool Refused;
    } const cases[] = {
        {0, "", "", true},
        {0, "", "--disable-gpu --no-sandbox", false},
        {0, "", "--no-sandboxes", true},
        {0, "1", "", false},
        {1000, "", "", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(BrowserEngineRefusesUser(c.User, c.DisableSandbox, c.Flags), c.Refused)
            << c.User << " " << c.DisableSandbox.constData() << " " << c.Flags.constData();
}
