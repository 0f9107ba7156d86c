// What reading a scene costs as it grows: one array of N empty objects, N from 25,000 to 400,000.
// The time per object should stay flat (the reader is linear); a reader that walks the array
// again for each element shows up as a per-object time that doubles with N.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/scene_file.h"

namespace {

std::string emptyObjects(int64_t n) {
  std::string json = R"({"objects": [)";
  for (int64_t i = 0; i < n; ++i) json += i ? R"(, {"name": "o"})" : R"({"name": "o"})";
  return json + "]}";
}

void BM_ParseEmptyObjects(benchmark::State& state) {
  std::string json = emptyObjects(state.range(0));
  for (auto _ : state) {
    std::string error;
    auto data = hush::SceneFiles::parse(json, "bench.json", &error);
    if (!data) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(data);
  }
  state.counters["ns_per_object"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseEmptyObjects)->RangeMultiplier(4)->Range(25'000, 400'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
