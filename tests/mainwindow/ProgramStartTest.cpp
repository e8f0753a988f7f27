// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it is installed: its window is painted first, then it loads
// its browser views from the library beside it and the map page answers.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

TEST(ProgramStart, TheWindowIsPaintedBeforeTheMapWhosePageThenAnswers)
{
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");
    if (!QFile::exists(program))
        GTEST_SKIP() << "program not built";
    QTemporaryDir root;
    const QString home = root.filePath("home"), runtime = root.filePath("run"), photos = root.filePath("photos");
    for (const QString &path : {home + "/.local/share/Lodestamp", runtime, photos})
        ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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
    // The browser's sandbox refuses to run for root (as in a container).
    if (geteuid() == 0)
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {photos});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();

    // Each moment the program reached, on the steady clock.
    std::map<QByteArray, long long> moments;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> words = line.trimmed().split(' '); words.size() == 2)
            moments[words[0]] = words[1].toLongLong();
    ASSERT_TRUE(moments.count("shown")) << errors.toStdString();
    ASSERT_TRUE(moments.count("map-ok")) << errors.toStdString();
    EXPECT_LT(moments["shown"], moments["map-ok"]);
}
