// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a settings file of 100,000 sections (about 1.5 MB, as a restored
// backup of a long-used installation can bring): the INI file alone with a
// look-up in every section, and the settings object's whole start (its
// constructor and LoadFromIni, with the other readers of the same file).
// Both should stay well under a second.
#include "common/TestSettings.h"
#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kSections = 100000;

QByteArray ManySections()
{
    QByteArray text = "[Misc]\r\nLanguage=en\r\n[Files]\r\nViewMode=1\r\n";
    for (int i = 0; i < kSections; ++i)
        text += "[S" + QByteArray::number(i) + "]\r\n";
    text += "[Internet]\r\nUseProxy=0\r\n";
    return text;
}

// A file that was written long ago, as config.ini is at start.
void WriteOld(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), old, 0);
}

void BM_IniFileManySections(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("config.ini"));
    const QByteArray text = ManySections();
    for (auto _ : state) {
        state.PauseTiming();
        WriteOld(fileName, text); // a new version each round: parsed, not shared
        state.ResumeTiming();
        const platform::IniFile ini(fileName);
        int found = 0;
        for (int i = 0; i < kSections; i += 1)
            found += ini.SectionExists(QStringLiteral("s%1").arg(i)) ? 1 : 0;
        if (found != kSections)
            state.SkipWithError("sections lost");
    }
    state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
}
BENCHMARK(BM_IniFileManySections)->Unit(benchmark::kMillisecond);

void BM_SettingsLoadManySections(benchmark::State &state)
{
    QTemporaryDir dir;
    const TSettingsEnvironment environment = testsupport::TestEnvironment(dir);
    QObject actionList;
    TNullToolbar toolbar;
    const QByteArray text = ManySections();
    QString configFile;
    {
        // Makes the data folder.
        const TSettings first(actionList, toolbar, environment);
        configFile = first.ConfigFileName;
    }
    for (auto _ : state) {
        state.PauseTiming();
        WriteOld(configFile, text); // each start meets a version not read before
        state.ResumeTiming();
        TSettings settings(actionList, toolbar, environment);
        settings.LoadFromIni();
        benchmark::DoNotOptimize(settings.ConfigFileName);
    }
}
BENCHMARK(BM_SettingsLoadManySections)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
