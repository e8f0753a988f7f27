// SPDX-License-Identifier: GPL-3.0-or-later
// From process start to the main window shown on a folder of 1,000 JPEGs,
// beside a minimal Qt Widgets program (this binary with --minimal-window)
// that shows one empty window. Both run offscreen and end as soon as their
// window has been shown; the figures are process lifetimes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstring>

namespace {

QString GSelf;

QProcessEnvironment offscreen(const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LODESTAMP_QUIT_WHEN_SHOWN", "1");
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

bool runOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

struct TFolder {
    QTemporaryDir Dir;
    QTemporaryDir Runtime;
    TFolder()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        for (int i = 0; i < 1000; ++i) {
            QFile file(Dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(jpeg);
        }
        QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

void BM_LodestampStartupTo1000JpegWindow(benchmark::State &state)
{
    TFolder folder;
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");
    const QProcessEnvironment env = offscreen(folder.Runtime.path());
    for (auto _ : state)
        if (!runOnce(program, {folder.Dir.path()}, env))
            state.SkipWithError("lodestamp did not start");
}
BENCHMARK(BM_LodestampStartupTo1000JpegWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MinimalQtWindowStartup(benchmark::State &state)
{
    TFolder folder;
    const QProcessEnvironment env = offscreen(folder.Runtime.path());
    for (auto _ : state)
        if (!runOnce(GSelf, {"--minimal-window"}, env))
            state.SkipWithError("minimal window did not start");
}
BENCHMARK(BM_MinimalQtWindowStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--minimal-window") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(1040, 780);
        window.show();
        QTimer::singleShot(0, &app, [] { QApplication::quit(); });
        return app.exec();
    }
    GSelf = QString::fromLocal8Bit(argv[0]);
    if (!QDir::isAbsolutePath(GSelf))
        GSelf = QDir::current().absoluteFilePath(GSelf);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
