// SPDX-License-Identifier: GPL-3.0-or-later
// From process start to the main window first painted on a folder of 1,000
// JPEGs, beside a minimal Qt Widgets program (startup_minimal_window, linked
// with Qt Widgets alone) that paints one empty window of the same size; and from
// process start to the map page's "ok". Both programs run on an X server of
// their own (Xvfb; offscreen when there is none, which the label says), on a
// home of their own, and tell on standard output when they got there on the
// steady clock; they end at once after that.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {


long long SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An X server for the whole run.
class TXServer {
public:
    TXServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // The server writes the display number it took to the descriptor.
        FProcess.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!FProcess.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && FProcess.waitForReadyRead(10000))
            number += FProcess.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        Display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~TXServer()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            FProcess.waitForFinished(5000);
        }
    }
    QString Display; // empty: no server

private:
    QProcess FProcess;
};

// Made by main for the run's benchmarks.
TXServer *GXServer = nullptr;

TXServer &XServer()
{
    return *GXServer;
}

// A home with a configuration that asks for nothing at start (no options
// dialog, no update checks) and keeps the map's tiles on this machine, and
// beside it a folder of 1,000 small JPEGs.
struct TFixture {
    QTemporaryDir Dir;
    QString Folder, Home, Runtime;
    TFixture()
    {
        Folder = Dir.filePath("photos");
        Home = Dir.filePath("home");
        Runtime = Dir.filePath("runtime");
        for (const QString &path : {Folder, Home + "/.local/share/Lodestamp", Runtime})
            QDir().mkpath(path);
        QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(Home + "/.local/share/Lodestamp/config.ini");
        if (config.open(QIODevice::WriteOnly)) {
            QByteArray text = "[Files]\r\nShowOptionsInitially=0\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                              "AutocheckForExifToolUpdate=0\r\n[Map]\r\n";
            for (int i = 0; i < 4; ++i)
                text += "TileUrl" + QByteArray::number(i) + "=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n";
            config.write(text);
        }
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        for (int i = 0; i < 1000; ++i) {
            QFile file(QDir(Folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(jpeg);
        }
    }
    [[nodiscard]] QProcessEnvironment Environment(const char *report) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (XServer().Display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", XServer().Display);
        }
        env.insert("LODESTAMP_QUIT_WHEN_SHOWN", report);
        env.insert("HOME", Home);
        env.insert("XDG_DATA_HOME", Home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("XDG_CACHE_HOME", Home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", Runtime);
        // The browser's sandbox refuses to run for root (as in a container).
        if (geteuid() == 0)
            env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return env;
    }
};

// Milliseconds from the start of the process to each moment it reported
// ("shown", "map-ok"); empty when it failed.
std::optional<std::map<QByteArray, double>> RunOnce(const QString &program, const QStringList &arguments,
                                                    const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = SteadyNow();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    std::map<QByteArray, double> moments;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 2)
            moments[words[0]] = double(words[1].toLongLong() - start) / 1e6;
    }
    return moments;
}

// The program measured: this build's, or another build's (to compare two
// builds in turns) named by LODESTAMP_BENCH_PROGRAM.
QString Program()
{
    const QString other = qEnvironmentVariable("LODESTAMP_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp") : other;
}

void Label(benchmark::State &state)
{
    state.SetLabel(XServer().Display.isEmpty() ? "offscreen (no Xvfb)" : "Xvfb");
}

void BM_MinimalQtWindowShown(benchmark::State &state)
{
    TFixture fixture;
    const QProcessEnvironment env = fixture.Environment("1");
    for (auto _ : state) {
        const auto moments = RunOnce(QStringLiteral(MINIMAL_WINDOW), {}, env);
        if (!moments || !moments->count("shown")) {
            state.SkipWithError("minimal window did not show");
            break;
        }
        state.SetIterationTime(moments->at("shown") / 1e3);
    }
    Label(state);
}
BENCHMARK(BM_MinimalQtWindowShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(3);

// Each iteration starts the minimal window too, right before, so the ratio
// compares runs made under the same load of the machine.
void BM_LodestampWindowShownOn1000Jpegs(benchmark::State &state)
{
    TFixture fixture;
    const QString program = Program();
    const QProcessEnvironment env = fixture.Environment("1");
    double own = 0, minimal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto peer = RunOnce(QStringLiteral(MINIMAL_WINDOW), {}, env);
        const auto moments = RunOnce(program, {fixture.Folder}, env);
        if (!peer || !peer->count("shown") || !moments || !moments->count("shown")) {
            state.SkipWithError("a window did not show");
            break;
        }
        own += moments->at("shown");
        minimal += peer->at("shown");
        ratios.push_back(moments->at("shown") / peer->at("shown"));
        state.SetIterationTime(moments->at("shown") / 1e3);
    }
    if (!ratios.empty()) {
        const auto runs = double(ratios.size());
        std::sort(ratios.begin(), ratios.end());
        state.counters["minimal_ms"] = minimal / runs;
        state.counters["own_ms"] = own / runs;
        state.counters["x_minimal"] = own / minimal;
        // Each pair's ratio, against the goal of 1.8 at most.
        state.counters["x_pair_min"] = ratios.front();
        state.counters["x_pair_median"] = ratios[ratios.size() / 2];
        state.counters["x_pair_max"] = ratios.back();
    }
    Label(state);
}
BENCHMARK(BM_LodestampWindowShownOn1000Jpegs)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3);

// The map still comes: from process start to the page's "ok" as the map
// bridge sees it (its poll runs every 500 ms).
void BM_LodestampMapPageOk(benchmark::State &state)
{
    TFixture fixture;
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");
    const QProcessEnvironment env = fixture.Environment("map");
    double shown = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto moments = RunOnce(program, {fixture.Folder}, env);
        if (!moments || !moments->count("map-ok") || !moments->count("shown")) {
            state.SkipWithError("the map page did not say ok");
            break;
        }
        shown += moments->at("shown");
        ++runs;
        state.SetIterationTime(moments->at("map-ok") / 1e3);
    }
    if (runs > 0)
        state.counters["shown_ms"] = shown / runs;
    Label(state);
}
BENCHMARK(BM_LodestampMapPageOk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    // QProcess and the fixture's JPEGs need an application object.
    QCoreApplication app(argc, argv);
    TXServer server;
    GXServer = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
