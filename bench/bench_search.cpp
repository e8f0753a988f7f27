// SPDX-License-Identifier: GPL-3.0-or-later
// Filtering in-memory records by a three-item search condition. The figure
// that matters is the condition work per record and item: the time per
// record divided by three (the records are made so that all three items are
// evaluated, AND walks stop early otherwise).
#include "imagedata/ImageData.h"
#include "imagedata/ImageSearchItems.h"
#include "platform/DateTime.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 100000;

std::vector<std::unique_ptr<TimageData>> &Records()
{
    static std::vector<std::unique_ptr<TimageData>> records = [] {
        std::vector<std::unique_ptr<TimageData>> result;
        result.reserve(kRecords);
        int serial = 0;
        SetImageDataReadFunction([&serial](TimageData &r) {
            const int i = serial++;
            r.SetFileName(QStringLiteral("/photos/IMG_%1.JPG").arg(i));
            r.AddSourceValue(fiCity, srcIptc, i % 10 == 0 ? QStringLiteral("Paris") : QStringLiteral("Rome"));
            r.AddSourceValue(fiRating, srcXmp, i % 6);
            r.AddSourceValue(fiTakenDate, srcExif,
                             TVariant::FromDateTime(platform::EncodeDate(2005 + i % 8, 1 + i % 12, 1 + i % 28)));
            return true;
        });
        for (int i = 0; i < kRecords; ++i) {
            auto record = std::make_unique<TimageData>();
            record->Refresh(false);
            result.push_back(std::move(record));
        }
        SetImageDataReadFunction(nullptr);
        return result;
    }();
    return records;
}

void BM_FilterThreeItems(benchmark::State &state)
{
    auto &records = Records();
    TImageSearchItemsGroup group;
    // Every record passes the first two items, so all three are evaluated.
    group.SetAsText("(City = '*R*') AND (Rating >= 0) AND (TakenDate = 2009)");
    int64_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto &record : records)
            matched += group.Matches(record.get()) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = double(matched);
    state.counters["ns_per_record"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FilterThreeItems)->Unit(benchmark::kMillisecond);

void BM_FilterAllTextFields(benchmark::State &state)
{
    auto &records = Records();
    TImageSearchItemsGroup group;
    group.SetAsText("(ALL_TEXT_FIELDS HAS 'rom')");
    for (auto _ : state) {
        int64_t matched = 0;
        for (const auto &record : records)
            matched += group.Matches(record.get()) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FilterAllTextFields)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
