// What the window's sound costs: making every clip at start-up, and a frame of the audio loop
// (mirroring the level's players, the steps, the listener, and mixing 1/60 s through OpenAL
// Soft's loopback device) in MainGame level 2 with the neighbour on his rounds, with the heap
// allocations of each steady-state frame (there should be none).
#include <benchmark/benchmark.h>

#include "app/audio/audio_out.h"
#include "app/audio/clip_synth.h"
#include "app/host/host.h"
#include "bench/bench_support.h"
#include "platform/ui.h"

namespace hush {
namespace {

void BM_SynthesizeEveryClip(benchmark::State& state) {
  size_t samples = 0;
  double nanos = 0;
  for (auto _ : state) {
    auto t0 = BenchClock::now();
    for (const KnownClip& k : knownClips()) samples += synthesizeClip(k.name, k.length, 44100).size();
    nanos += nanosSince(t0);
  }
  state.counters["ms_per_set"] = nanos / 1e6 / double(state.iterations());
  state.counters["samples"] = double(samples) / double(state.iterations());
}
BENCHMARK(BM_SynthesizeEveryClip)->Unit(benchmark::kMillisecond)->Iterations(3);

// create() as the window calls it (the clips are made in the background), and then how long until
// every clip is made.
void BM_AudioStartUp(benchmark::State& state) {
  hush::Host host({});
  for (auto _ : state) {
    AudioOut::Options o;
    o.output = AudioOut::Output::Loopback;
    auto t0 = BenchClock::now();
    auto out = AudioOut::create(host.world(), o);
    if (!out) state.SkipWithError("no loopback device");
    state.counters["ms_create"] = nanosSince(t0) / 1e6;
    t0 = BenchClock::now();
    out->waitForClips();
    state.counters["ms_until_every_clip_made"] = nanosSince(t0) / 1e6;
  }
}
BENCHMARK(BM_AudioStartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AudioFrame(benchmark::State& state) {
  hush::Host host({});
  World& world = host.world();
  host.prefs().setInt("level", 2);
  world.scenes().load("MainGame");
  AudioOut::Options o;
  o.output = AudioOut::Output::Loopback;
  auto out = AudioOut::create(world, o);
  if (!out) return state.SkipWithError("no loopback device");
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) world.step(kFrame), out->update(kFrame);
  };
  frames(240);  // the objective typed
  GameObject* canvas = world.find("Canvas");
  GameObject* ok = canvas ? canvas->findPath("GamePanel/Objective/OK") : nullptr;
  Button* button = ok ? ok->component<Button>() : nullptr;
  if (!button || !button->press()) return state.SkipWithError("the objective's OK did not press");
  out->waitForClips();
  frames(600);  // ten seconds of play: every clip met once, the neighbour walking
  AllocationMeter allocs;
  double nanos = 0;
  int64_t n = 0;
  for (auto _ : state) {
    world.step(kFrame);
    allocs.resume();
    auto t0 = BenchClock::now();
    out->update(kFrame);
    nanos += nanosSince(t0);
    allocs.pause();
    ++n;
  }
  state.counters["us_per_frame"] = nanos / 1e3 / double(n);
  allocs.report(state, "frame", double(n));
}
BENCHMARK(BM_AudioFrame)->Iterations(3000);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
