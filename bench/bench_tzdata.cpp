// SPDX-License-Identifier: GPL-3.0-or-later
// The time-zone database: loading the program's "tzdata" folder, and UTC
// offset queries against QTimeZone::offsetFromUtc for the same zones and
// instants (the database's queries must be at least as fast).
//   bench_tzdata [--benchmark_...]   (LODESTAMP_TZDATA names another folder)
#include <QStringList> // before the platform headers, which expect it

#include "geodata/OlsonTZData.h"
#include "geodata/TimeZoneList.h"
#include "platform/DateTime.h"

#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>

namespace {

constexpr int kQueries = 1000000;

// A non-empty LODESTAMP_TZDATA wins; otherwise the path is worked out from the running executable,
// so the current directory doesn't matter: build/bench/bench_tzdata gives build/bin/tzdata.
QByteArray tzdataFolder()
{
    const QByteArray env = qgetenv("LODESTAMP_TZDATA");
    if (!env.isEmpty())
        return env;
    // The benchmarks live in build/bench, the program's data in build/bin.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return QFile::encodeName(QString::fromStdString((exe.parent_path().parent_path() / "bin" / "tzdata").string()));
}

// The input both query benchmarks share, held as parallel vectors. ids and zones share one index,
// the zone's; zoneOf, times and instants share another, the query's, and zoneOf leads from the
// second to the first. Entries must be added to a whole group at once.
struct Queries {
    TOlsonTZData data;
    std::vector<QString> ids;
    std::vector<QTimeZone> zones;
    std::vector<int> zoneOf;
    std::vector<TDateTime> times;
    std::vector<QDateTime> instants;

    Queries()
    {
        data.LoadFromFolder(tzdataFolder());
        std::vector<std::unique_ptr<TOlsonTZSimpleItem>> all;
        data.GetZoneList({}, false, all);
        for (const auto &zone : all) {
            const QByteArray id = zone->Id.toLatin1();
            // A zone Qt doesn't know is left out, so each query can be put to both sides.
            if (QTimeZone::isTimeZoneIdAvailable(id)) {
                ids.push_back(QString::fromLatin1(id));
                zones.emplace_back(id);
            }
        }
        // The fixed seed gives the same queries on every run over the same zone list, which keeps
        // runs comparable.
        std::mt19937_64 random(1);
        const qint64 from = 0;                 // 1970
        const qint64 to = 2145916800;          // 2038
        // Without zones no query is made, which also keeps the modulo by ids.size() below from
        // dividing by zero.
        for (int i = 0; i < kQueries && !ids.empty(); ++i) {
            const qint64 secs = from + static_cast<qint64>(random() % static_cast<quint64>(to - from));
            zoneOf.push_back(static_cast<int>(random() % ids.size()));
            times.push_back(platform::UnixToDateTime(secs));
            instants.push_back(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
        }
    }
};

// Built on the first call and then kept; the benchmarks call it ahead of their timed loops, so
// loading and drawing the queries isn't measured.
Queries &queries()
{
    static Queries q;
    return q;
}

void BM_LoadFolder(benchmark::State &state)
{
    const QByteArray folder = tzdataFolder();
    TOlsonTZData data;
    for (auto _ : state) {
        data.LoadFromFolder(folder);
        benchmark::DoNotOptimize(data.ZoneCount());
    }
    state.counters["zones"] = data.ZoneCount();
    // Without this check, a folder that yields no zones would pass for a very fast load.
    if (data.ZoneCount() == 0)
        state.SkipWithError("no zones: build the tzdata folder first");
}
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMillisecond);

void BM_OffsetQueries(benchmark::State &state)
{
    Queries &q = queries();
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < q.times.size(); ++i) {
            double offset = 0;
            // The zone is named by its id in every call, so finding it is part of the measured
            // time; a failed query adds nothing to the sum.
            if (GetTimeZoneOffset(q.data, q.ids[static_cast<size_t>(q.zoneOf[i])], true, offset, q.times[i]))
                sum += offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.times.size()));
}
BENCHMARK(BM_OffsetQueries)->Unit(benchmark::kMillisecond);

// Takes the same queries in the same order, but on QTimeZone objects built beforehand.
void BM_QTimeZoneOffsetFromUtc(benchmark::State &state)
{
    Queries &q = queries();
    for (auto _ : state) {
        qint64 sum = 0;
        for (size_t i = 0; i < q.instants.size(); ++i)
            sum += q.zones[static_cast<size_t>(q.zoneOf[i])].offsetFromUtc(q.instants[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.instants.size()));
}
BENCHMARK(BM_QTimeZoneOffsetFromUtc)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
