// SPDX-License-Identifier: GPL-3.0-or-later
// ExecConsole collecting 100 MB of child output, against the same bytes piped
// through cat into /dev/null by the shell. The runner should keep up with cat.
// Both run ten times and report their medians: single runs of either vary by
// a quarter on a shared machine.
#include "foundation/ConsoleRunner.h"
#include "platform/Process.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long long Bytes = 100LL * 1024 * 1024;

void BM_ExecConsoleDrain100MB(benchmark::State &state)
{
    const QList<QByteArray> arguments{"-c", QByteArray::number(Bytes), "/dev/zero"};
    for (auto _ : state) {
        QByteArray out, err;
        quint32 code = 0;
        if (!ExecConsole("/usr/bin/head", arguments, out, err, code) || out.size() != Bytes)
            state.SkipWithError("ExecConsole failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * Bytes);
}
BENCHMARK(BM_ExecConsoleDrain100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

void BM_CatToDevNull100MB(benchmark::State &state)
{
    const QByteArray script = "head -c " + QByteArray::number(Bytes) + " /dev/zero | cat > /dev/null";
    for (auto _ : state) {
        const platform::ProcessResult r = platform::runProcess("/bin/sh", {"-c", script});
        if (!r.started || r.exitCode != 0)
            state.SkipWithError("shell pipeline failed");
    }
    state.SetBytesProcessed(state.iterations() * Bytes);
}
BENCHMARK(BM_CatToDevNull100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
