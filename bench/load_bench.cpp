// What loading the game scene costs as a player waits for it: MainGame read from its files
// (with the building it includes), checked, built into a fresh world, and its first frame, in
// which the navigation mesh is baked and every component wakes and starts.
//
// Two cases: /0 bakes the mesh afresh at every load, as a first run does; /1 reads it from a
// navigation cache, as every later run of the game does: the folder HUSH_NAV_CACHE names, or a
// fresh temporary one when it is unset or empty, filled by one untimed load first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "engine/navigation.h"
#include "engine/scene_file.h"

namespace hush {
namespace {

// `HUSH_SCENES` names another scenes folder (a house being designed elsewhere).
void BM_MainGameLoad(benchmark::State& state) {
  namespace fs = std::filesystem;
  const char* scenes = std::getenv("HUSH_SCENES");
  SceneFiles files(scenes && *scenes ? scenes : HUSH_SOURCE_DIR "/scenes");
  const bool cached = state.range(0) != 0;
  std::string cacheDir;
  fs::path ownDir;
  if (cached) {
    const char* env = std::getenv("HUSH_NAV_CACHE");
    if (env && *env) {
      cacheDir = env;
    } else {
      ownDir = fs::temp_directory_path() / ("hush-load-bench-" + std::to_string(::getpid()));
      fs::create_directories(ownDir);
      cacheDir = ownDir.string();
    }
    Host warm(&files);
    navigationOf(warm.world).setCacheDir(cacheDir);
    warm.world.scenes().load("MainGame");
    warm.frames(1);
  }
  double ns = 0;
  int64_t loads = 0, fromCache = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Host host(&files);
      if (cached) navigationOf(host.world).setCacheDir(cacheDir);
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
      fromCache += navigationOf(host.world).bakedFromCache();
    }  // the teardown is not part of the load
    state.ResumeTiming();
  }
  if (loads) state.counters["ms_per_load"] = ns / static_cast<double>(loads) / 1e6;
  // The proof of the case: every cached load read its mesh, no fresh load did.
  state.counters["meshes_from_cache"] = static_cast<double>(fromCache);
  state.SetLabel(cached ? "navigation cache" : "fresh bake");
  if (!ownDir.empty()) {
    std::error_code ec;
    fs::remove_all(ownDir, ec);
  }
}
// The bake runs on helper threads too: the CPU column is the whole process's.
BENCHMARK(BM_MainGameLoad)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
