// What loading the game scene costs as a player waits for it: MainGame read from its files
// (with the building it includes), checked, built into a fresh world, and its first frame, in
// which the navigation mesh is baked and every component wakes and starts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "engine/scene_file.h"

namespace hush {
namespace {

// `HUSH_SCENES` names another scenes folder (a house being designed elsewhere).
void BM_MainGameLoad(benchmark::State& state) {
  const char* scenes = std::getenv("HUSH_SCENES");
  SceneFiles files(scenes && *scenes ? scenes : HUSH_SOURCE_DIR "/scenes");
  double ns = 0;
  int64_t loads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Host host(&files);
      state.ResumeTiming();
      auto t0 = BenchClock::now();
      host.world.scenes().load("MainGame");
      host.frames(1);
      ns += nanosSince(t0);
      state.PauseTiming();
      if (host.world.scenes().activeScene() != "MainGame" || host.failed(state)) {
        if (host.world.scenes().activeScene() != "MainGame") state.SkipWithError("MainGame did not load");
        break;
      }
      ++loads;
    }  // the teardown is not part of the load
    state.ResumeTiming();
  }
  if (loads) state.counters["ms_per_load"] = ns / static_cast<double>(loads) / 1e6;
}
BENCHMARK(BM_MainGameLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
