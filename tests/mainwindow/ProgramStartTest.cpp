// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it is installed: its window is painted first, then it loads
// its browser views from the library beside it and the map page answers.
#include "TestSupport.h"
#include "mainwindow/WebViews.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <csignal>
#include <unistd.h>

namespace {

struct TStartedProgram {
    QByteArray Errors, Log;
    int ExitCode = -1;
    bool Normal = false;
    // Each moment the program reached, on the steady clock.
    std::map<QByteArray, long long> Moments;
};

// A home, a private folder and a photo folder of their own for one start,
// with settings that ask nothing at start and send no tile off this machine.
struct TProgramHome {
    QTemporaryDir Root;
    QString Home = Root.filePath("home"), Runtime = Root.filePath("run"), Photos = Root.filePath("photos");
    QString DataFolder = Home + "/.local/share/Lodestamp";

    TProgramHome()
    {
        for (const QString &path : {DataFolder, Runtime, Photos})
            EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        testsupport::writeFile(DataFolder + "/config.ini",
                               "[Files]\r\nShowOptionsInitially=0\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                               "AutocheckForExifToolUpdate=0\r\n[Map]\r\nMapShowLastPositionOnStartup=1\r\n"
                               "MapLastLatitude=46.5\r\nMapLastLongitude=7.5\r\nMapLastZoomLevel=9\r\n"
                               "TileUrl0=http://127.0.0.1:9/{z}/{x}/{y}.png\r\nTileUrl1=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n"
                               "TileUrl2=http://127.0.0.1:9/{z}/{x}/{y}.png\r\nTileUrl3=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n");
    }

    [[nodiscard]] QProcessEnvironment Environment(bool sandboxOff, const QByteArray &report) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", Home);
        env.insert("XDG_DATA_HOME", Home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("XDG_CACHE_HOME", Home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", Runtime);
        env.insert("TMPDIR", Home);
        env.insert("LODESTAMP_QUIT_WHEN_SHOWN", report);
        env.remove("QTWEBENGINE_DISABLE_SANDBOX");
        env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        if (sandboxOff)
            env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return env;
    }

    [[nodiscard]] QByteArray Log() const { return testsupport::readFile(Runtime + "/lodestamp/Lodestamp.log"); }
};

const QString Program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");

// Starts the built program on an empty folder with a home of its own and
// waits until it has shown its window and its map (or said why it has none).
TStartedProgram StartProgram(bool sandboxOff)
{
    TStartedProgram result;
    const TProgramHome home;
    QProcess process;
    process.setProcessEnvironment(home.Environment(sandboxOff, "map"));
    process.start(Program, {home.Photos});
    EXPECT_TRUE(process.waitForFinished(120000));
    result.Errors = process.readAllStandardError();
    result.Normal = process.exitStatus() == QProcess::NormalExit;
    result.ExitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> words = line.trimmed().split(' '); words.size() == 2)
            result.Moments[words[0]] = words[1].toLongLong();
    result.Log = home.Log();
    return result;
}

bool ProgramBuilt()
{
    return QFile::exists(Program);
}

// Starts the program in the home to stay, and waits until it has painted
// its window (it says "shown").
bool StartUntilShown(const TProgramHome &home, QProcess &process)
{
    process.setProcessEnvironment(home.Environment(geteuid() == 0, "stay"));
    process.start(Program, {home.Photos});
    if (!process.waitForStarted(30000))
        return false;
    QByteArray output;
    for (int i = 0; i < 240 && !output.contains("shown "); ++i)
        if (process.waitForReadyRead(500))
            output += process.readAllStandardOutput();
    return output.contains("shown ");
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

// Help, version and a wrong option are answered on the terminal, with no
// display to open.
TEST(ProgramStart, TheCommandLineIsAnsweredOnTheTerminalWithoutADisplay)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    const TProgramHome home;
    QProcessEnvironment env = home.Environment(true, {});
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    struct TCase {
        QStringList Arguments;
        int ExitCode;
        const char *Out, *Err;
    } const cases[] = {
        {{"--help"}, 0, "/UPLOAD_MAVELO", ""},
        {{"-h"}, 0, "/PARAMS=FILE", ""},
        {{"--version"}, 0, "Lodestamp ", ""},
        {{home.Photos, "--no-such-option"}, 2, "", "unknown option '--no-such-option'"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(Program, c.Arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray out = process.readAllStandardOutput(), err = process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.ExitCode) << err.toStdString();
        EXPECT_TRUE(out.contains(c.Out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.Err)) << err.toStdString();
        if (c.ExitCode == 0)
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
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

// The network library and what it brings (Kerberos, the proxy look-up) are
// no part of the start: only the browser views, loaded later, use it.
TEST(ProgramStart, TheProgramStartsWithoutTheNetworkLibrary)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The dynamic linker lists the libraries the program starts with and ends.
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    loader.setProcessEnvironment(env);
    loader.start(Program, {});
    ASSERT_TRUE(loader.waitForFinished(30000));
    const QByteArray libraries = loader.readAllStandardOutput();
    EXPECT_TRUE(libraries.contains("libQt6Widgets.so")) << libraries.toStdString();
    for (const char *library : {"libQt6Network.so", "libgssapi_krb5.so", "libproxy.so"})
        EXPECT_FALSE(libraries.contains(library)) << library;
}

// Ended by the system (a shutdown, a logout, Ctrl+C in a terminal), the
// program closes as if the user had closed it, without a question: the
// settings and the track cache's index are written and it exits cleanly.
TEST(ProgramStart, EndedByTheSystemTheProgramKeepsItsSettings)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const TProgramHome home;
        QProcess process;
        ASSERT_TRUE(StartUntilShown(home, process)) << process.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000)) << signal;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 0) << signal << process.readAllStandardError().toStdString();
        const QByteArray config = testsupport::readFile(home.DataFolder + "/config.ini");
        EXPECT_TRUE(config.contains("[WindowSettings]")) << signal << config.toStdString();
        EXPECT_TRUE(config.contains("MapLastZoomLevel=")) << signal;
        EXPECT_TRUE(QFileInfo(home.DataFolder + "/track_cache/data").isFile()) << signal;
        EXPECT_TRUE(home.Log().contains("ended by the system")) << signal << home.Log().toStdString();
    }
}

// Stored files that cannot be loaded (a damaged search file whose usual copy
// name is taken, favourites nested far too deep, layouts of a later version)
// neither stop the start nor are lost when the program ends.
TEST(ProgramStart, StoredFilesThatCannotBeLoadedNeitherStopTheStartNorAreLost)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    const TProgramHome home;
    const QByteArray search = "<searchitems><item><name>A</name><condition>(City = 'A')</condition></item><item><na";
    testsupport::writeFile(home.DataFolder + "/search.xml", search);
    ASSERT_TRUE(QDir().mkpath(home.DataFolder + "/search.xml.bak"));
    const QByteArray favorites = "<Configuration><lodestamppositions><item1 name=\"Home\"/>"
                                 + testsupport::nestedXml("x", 200000) + "</lodestamppositions></Configuration>";
    testsupport::writeFile(home.DataFolder + "/favorites.xml", favorites);
    const QByteArray layouts = QByteArray("\3\0\0\0", 4) + "a later version";
    testsupport::writeFile(home.DataFolder + "/layouts.dat", layouts);
    QProcess process;
    ASSERT_TRUE(StartUntilShown(home, process)) << process.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(testsupport::readFile(home.DataFolder + "/search.xml.bak2"), search);
    EXPECT_EQ(testsupport::readFile(home.DataFolder + "/favorites.xml"), favorites);
    EXPECT_EQ(testsupport::readFile(home.DataFolder + "/layouts.dat.bak"), layouts);
    EXPECT_TRUE(home.Log().contains("deeper than 256 levels")) << home.Log().toStdString();
}

// Files whose names read like Qt's options are files of the command line:
// Qt never takes them, so the window comes as with any other names.
TEST(ProgramStart, FileNamesThatReadLikeQtOptionsAreFiles)
{
    if (!ProgramBuilt())
        GTEST_SKIP() << "program not built";
    const TProgramHome home;
    for (const char *name : {"-platform", "nowhere", "-style", "--version"})
        testsupport::writeFile(home.Photos + "/" + name, "x");
    QProcess process;
    process.setProcessEnvironment(home.Environment(geteuid() == 0, "shown"));
    process.setWorkingDirectory(home.Photos);
    process.start(Program, {"-platform", "nowhere", "-style", "--version"});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().contains("shown ")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("platform plugin")) << errors.toStdString();
}
