// What the level analysis costs: the danger map of a level at 0.5 m cells in both stances on every
// core (its cell runs forked from one undisturbed patrol, and every cell run from the level's start
// for comparison), one simulation from the start on one core (the rate a core gives), and the
// solver's search of each shipped level. The targets: a danger map in at most 10 s and a solve in at most 30
// s on a machine of 15 cores. Each benchmark runs its work once (a map is thousands of simulations).
#include <benchmark/benchmark.h>

#include <string>

#include "app/analyze/analysis.h"
#include "app/analyze/solver.h"
#include "app/host/host.h"

namespace hush {
namespace {

// The second argument 1 runs every cell from the level's start, the slow way, for comparison.
void BM_DangerMap(benchmark::State& state) {
  AnalyzeSettings s;
  s.level = static_cast<int>(state.range(0));
  s.cell = 0.5f;
  s.fromStart = state.range(1) != 0;
  LevelAnalysis a;
  for (auto _ : state) {
    a = LevelAnalysis{};
    std::string error;
    if (!analyzeLevel(s, &a, &error)) state.SkipWithError(error.c_str());
  }
  const double coreSeconds = a.wallSeconds * a.jobs;
  state.counters["cells"] = static_cast<double>(a.cells.size());
  state.counters["simulations"] = static_cast<double>(a.simulations);
  state.counters["threads"] = a.jobs;
  // Cell runs answered a second a core, however they were answered; and the frames actually
  // stepped, the work behind them.
  state.counters["sims_per_s_per_core"] = coreSeconds > 0 ? a.simulations / coreSeconds : 0;
  state.counters["frames_per_s_per_core"] = coreSeconds > 0 ? a.runs.frames / coreSeconds : 0;
  state.counters["quiet"] = static_cast<double>(a.runs.quiet);
  state.counters["from_snapshot"] = static_cast<double>(a.runs.fromSnapshot);
  state.counters["from_start"] = static_cast<double>(a.runs.fromStart);
}
BENCHMARK(BM_DangerMap)
    ->Args({2, 0})
    ->Args({2, 1})
    ->ArgNames({"level", "from_start"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One still player, standing, for the level's default run: the work of one cell of the map.
void BM_OneSimulation(benchmark::State& state) {
  SharedScenes scenes(Host::defaultScenesDir());
  AnalyzeSettings s;
  s.level = 2;
  s.cell = 4;
  LevelAnalysis a;
  std::string error;
  if (!prepareLevel(s, scenes, &a, &error)) return state.SkipWithError(error.c_str());
  const CellResult& far = a.cells.front();  // in a corner of the plot: he never comes, so it runs to the end
  for (auto _ : state) benchmark::DoNotOptimize(simulateCell(scenes, 2, far, 0, a.seconds, nullptr));
  state.counters["sims_per_s_per_core"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["game_seconds"] = a.seconds;
}
BENCHMARK(BM_OneSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Solve(benchmark::State& state) {
  AnalyzeSettings s;
  s.level = static_cast<int>(state.range(0));
  s.dangerMap = false;
  s.solve = true;
  LevelAnalysis a;
  for (auto _ : state) {
    a = LevelAnalysis{};
    std::string error;
    if (!analyzeLevel(s, &a, &error)) state.SkipWithError(error.c_str());
  }
  if (!a.solve.won) state.SkipWithError(("no win: " + a.solve.error).c_str());
  state.counters["candidates"] = a.solve.candidates;
  state.counters["win_seconds"] = a.solve.winSeconds;
}
BENCHMARK(BM_Solve)->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
