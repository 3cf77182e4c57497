// Appends to the kernel arrays against std::vector: with the growth step
// growing with the capacity, n appends take time linear in n (compare the
// per-item times at 64 k and 1 M items, and the fitted complexity). Also the
// cost of a log call below its logger's level.

#include "KWIntArray.h"
#include "KWStringArray.h"
#include "wvk/LogManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_KWIntArrayAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        KWIntArray a;
        for (int i = 0; i < n; ++i) a.Add(i);
        benchmark::DoNotOptimize(a.GetDataPtr());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KWIntArrayAdd)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Complexity(benchmark::oN);

void BM_StdVectorPushBack(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdVectorPushBack)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Complexity(benchmark::oN);

void BM_KWIntArrayAppendValues(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int chunk[16] = {};
    for (auto _ : state) {
        KWIntArray a;
        for (int i = 0; i < n; i += 16) a.AppendValues(chunk, 16);
        benchmark::DoNotOptimize(a.GetDataPtr());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KWIntArrayAppendValues)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Complexity(benchmark::oN);

// Strings move on growth instead of being copied one by one.
void BM_KWStringArrayAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const KWString text(L"Part number 123");
    for (auto _ : state) {
        KWStringArray a;
        for (int i = 0; i < n; ++i) a.Add(text);
        benchmark::DoNotOptimize(a.GetDataPtr());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KWStringArrayAdd)->RangeMultiplier(4)->Range(1 << 14, 1 << 18)->Complexity(benchmark::oN);

// A debug message at the default warning level: no lock, allocation or
// search, and the message is never built.
void BM_LogBelowLevel(benchmark::State& state) {
    int built = 0;
    for (auto _ : state) {
        WVK_LOG_DEBUG("qen.bench", (++built, wvk::String("never built")));
    }
    benchmark::DoNotOptimize(built);
}
BENCHMARK(BM_LogBelowLevel);

} // namespace
