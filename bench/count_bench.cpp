// The pace of the frames is a busy count: one count should cost about 40 ns here, so that
// the start pace (from 0 to 1000000, 1000001 counts) holds a frame for about 40 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/count.h"

namespace {

std::int64_t countTo(const rt::Value& end) {
    rt::Value counter;
    std::int64_t counts = 0;
    for (rt::Count c(counter, std::int16_t{0}, end, std::int16_t{1}); c; c.next()) ++counts;
    benchmark::DoNotOptimize(counter);
    return counts;
}

// One full count to the pace `end`; reports the time per count as per_count.
void runPace(benchmark::State& state, const rt::Value& end) {
    std::int64_t counts = 0;
    for (auto _ : state) counts = countTo(end);
    state.counters["counts"] = static_cast<double>(counts);
    state.counters["per_count"] = benchmark::Counter(
        static_cast<double>(counts),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The start pace: the 32-bit integer 1000000.
void BM_StartPace(benchmark::State& state) {
    runPace(state, rt::Value::int32(1000000));
}
BENCHMARK(BM_StartPace)->Unit(benchmark::kMillisecond);

// The scrub pace: the 16-bit integer 10000.
void BM_ScrubPace(benchmark::State& state) {
    runPace(state, rt::Value(std::int16_t{10000}));
}
BENCHMARK(BM_ScrubPace)->Unit(benchmark::kMicrosecond);

// A pointer pace near the bottom-right corner of the window: a 32-bit real.
void BM_PointerPace(benchmark::State& state) {
    runPace(state, rt::Value(10450.0f));
}
BENCHMARK(BM_PointerPace)->Unit(benchmark::kMicrosecond);

// The fixed work of one count alone, without the tagged-value step and compare.
void BM_CountWork(benchmark::State& state) {
    for (auto _ : state) rt::countWork();
}
BENCHMARK(BM_CountWork);

}  // namespace
