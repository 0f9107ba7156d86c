// What a frame of the runtime costs, piece by piece: component updates, routine starts and
// resumes, a sight ray through the house, a frame of trigger volumes with moving bodies, and the
// heap allocations of each steady-state frame (there should be none).
//
// Each case reports its per-unit figure as a counter in nanoseconds, next to the target the
// runtime is built for; the targets are shown, never asserted. Allocations are counted by the
// replaced global operator new below, and, outside sanitizer builds, by a counting malloc, which
// also sees what Bullet takes from the C heap.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/pref_file.h"
#include "platform/app.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/world.h"

#include "bench/bench_support.h"

namespace hush {
namespace {

// ---------------------------------------------------------------------------------------------
// Components of the benchmark worlds.

// The least a per-frame component can do.
class Ticker : public Component {
  HUSH_COMPONENT(Ticker)
 public:
  void update() override { ++ticks_; }
  int64_t ticks() const { return ticks_; }

 private:
  int64_t ticks_ = 0;
};
HUSH_CLASS(Ticker, 0) {}

// A routine that wakes every `period` seconds of game time, forever.
class Pulse : public Component {
  HUSH_COMPONENT(Pulse)
 public:
  float period = 0.001f;

  void start() override { startRoutine(Beat()); }
  int64_t beats() const { return beats_; }

 private:
  Routine Beat() {
    for (;;) {
      co_await seconds(period);
      ++beats_;
    }
  }
  int64_t beats_ = 0;
};
HUSH_CLASS(Pulse, 0) { HUSH_FIELD(Pulse, period); }

// Owns routines started from outside; does nothing of its own.
class RoutineOwner : public Component {
  HUSH_COMPONENT(RoutineOwner)
};
HUSH_CLASS(RoutineOwner, 0) {}

Routine waitOnce(double t) { co_await seconds(t); }

// Walks its object back and forth between two points at a constant speed, and counts the
// trigger calls it gets on the way.
class Shuttle : public Component {
  HUSH_COMPONENT(Shuttle)
 public:
  Vec3 from;
  Vec3 to;
  float speed = 5;

  void update() override {
    float length = Vec3::distance(from, to);
    if (length <= 0) return;
    phase_ += world().clock().deltaTime() * speed / length;
    if (phase_ >= 2) phase_ -= 2;
    float t = phase_ <= 1 ? phase_ : 2 - phase_;
    gameObject().setPosition(Vec3::lerp(from, to, t));
  }
  void onTriggerEnter(Collider&) override { ++triggerCalls_; }
  void onTriggerExit(Collider&) override { ++triggerCalls_; }
  int64_t triggerCalls() const { return triggerCalls_; }

 private:
  float phase_ = 0;
  int64_t triggerCalls_ = 0;
};
HUSH_CLASS(Shuttle, 0) {
  HUSH_FIELD(Shuttle, from);
  HUSH_FIELD(Shuttle, to);
  HUSH_FIELD(Shuttle, speed);
}

// ---------------------------------------------------------------------------------------------
// 1. Component updates.

constexpr int kComponents = 10000;

void BM_ComponentUpdate(benchmark::State& state) {
  Host host;
  std::vector<Ticker*> tickers;
  tickers.reserve(kComponents);
  for (int i = 0; i < kComponents; ++i)
    tickers.push_back(host.world.createObject("Ticker").addComponent<Ticker>());
  host.frames(10);
  if (host.failed(state)) return;

  AllocationMeter allocs;
  auto [frames, ns] = host.measureFrames(state, allocs);

  int64_t ticks = 0;
  for (auto* t : tickers) ticks += t->ticks();
  state.counters["ns_per_update"] = ns / (static_cast<double>(frames) * kComponents);
  state.counters["updates_per_frame"] = static_cast<double>(ticks - 10 * kComponents) / frames;
  allocs.report(state, "frame", static_cast<double>(frames));
}
BENCHMARK(BM_ComponentUpdate)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// 2. Routines on game-time waits.

constexpr int kRoutines = 10000;

// Every routine waits less than a frame, so all of them resume in every frame.
void BM_RoutineResume(benchmark::State& state) {
  Host host;
  std::vector<Pulse*> pulses;
  pulses.reserve(kRoutines);
  for (int i = 0; i < kRoutines; ++i)
    pulses.push_back(host.world.createObject("Pulse").addComponent<Pulse>());
  host.frames(10);
  if (host.failed(state)) return;
  int64_t beatsBefore = 0;
  for (auto* p : pulses) beatsBefore += p->beats();

  AllocationMeter allocs;
  auto [frames, ns] = host.measureFrames(state, allocs);

  int64_t beats = -beatsBefore;
  for (auto* p : pulses) beats += p->beats();
  state.counters["ns_per_resume"] = ns / static_cast<double>(beats > 0 ? beats : 1);
  state.counters["resumes_per_frame"] = static_cast<double>(beats) / frames;
  allocs.report(state, "frame", static_cast<double>(frames));
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

// Starts 10,000 routines that suspend at once on a wait; only the starts are timed. A frame
// between batches lets them finish, so each batch starts on a warm pool and an empty wait queue.
void BM_RoutineStart(benchmark::State& state) {
  Host host;
  std::vector<RoutineOwner*> owners;
  owners.reserve(kRoutines);
  for (int i = 0; i < kRoutines; ++i)
    owners.push_back(host.world.createObject("Owner").addComponent<RoutineOwner>());
  host.frames(2);
  auto batch = [&] {
    for (auto* o : owners) o->startRoutine(waitOnce(0.001));
  };
  for (int i = 0; i < 3; ++i) {
    batch();
    host.frames(1);
  }
  if (host.failed(state)) return;

  AllocationMeter allocs;
  double ns = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    auto t0 = BenchClock::now();
    allocs.resume();
    batch();
    allocs.pause();
    double batchNs = nanosSince(t0);
    ns += batchNs;
    state.SetIterationTime(batchNs * 1e-9);
    ++batches;
    host.frames(1);
  }
  double starts = static_cast<double>(batches) * kRoutines;
  state.counters["ns_per_start"] = ns / starts;
  allocs.report(state, "start", starts);
}
BENCHMARK(BM_RoutineStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// 3. Sight rays through the house of the side-by-side level.

struct Ray {
  Vec3 origin, direction;
};

// From every waypoint, 1.6 m above it, toward the player's feet at 16 places along the loop
// (loop points included): the neighbour's sight check wherever he and the player stand.
std::vector<Ray> sightRays(const House& house) {
  constexpr int kAlongLoop = 16;
  std::vector<Ray> rays;
  for (Vec3 w : house.waypoints) {
    Vec3 eye = w + Vec3{0, house.rayOriginHeight, 0};
    for (size_t leg = 0; leg + 1 < house.playerLoop.size(); ++leg)
      for (int k = 0; k < kAlongLoop; ++k) {
        Vec3 target = Vec3::lerp(house.playerLoop[leg], house.playerLoop[leg + 1],
                                 static_cast<float>(k) / (kAlongLoop - 1));
        rays.push_back({eye, (target - eye).normalized()});
      }
  }
  return rays;
}

void BM_SightRay(benchmark::State& state) {
  Host host;
  House house;
  if (!buildHouse(state, host.world, house)) return;
  const std::vector<Ray> rays = sightRays(house);
  host.frames(10);
  if (host.failed(state)) return;
  Physics& physics = host.world.physics();

  AllocationMeter allocs;
  int64_t cast = 0, hits = 0;
  double distance = 0;
  size_t next = 0;
  auto t0 = BenchClock::now();
  allocs.resume();
  for (auto _ : state) {
    const Ray& r = rays[next];
    next = next + 1 == rays.size() ? 0 : next + 1;
    RaycastHit hit;
    if (physics.raycast(r.origin, r.direction, house.rayLength, &hit, kDefaultRaycastLayers)) {
      ++hits;
      distance += hit.distance;
    }
    ++cast;
  }
  allocs.pause();
  double ns = nanosSince(t0);
  state.counters["ns_per_ray"] = ns / static_cast<double>(cast);
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(cast);
  state.counters["mean_hit_m"] = hits ? distance / static_cast<double>(hits) : 0;
  state.counters["boxes"] = house.boxes;
  allocs.report(state, "ray", static_cast<double>(cast));

  // The same house standing still: what its frames cost and allocate when nothing moves.
  constexpr int kHouseFrames = 600;
  AllocationMeter frameAllocs;
  auto f0 = BenchClock::now();
  frameAllocs.resume();
  host.frames(kHouseFrames);
  frameAllocs.pause();
  state.counters["house_frame_ns"] = nanosSince(f0) / kHouseFrames;
  frameAllocs.report(state, "frame", kHouseFrames);
}
BENCHMARK(BM_SightRay);

// ---------------------------------------------------------------------------------------------
// 4. Trigger volumes with two moving bodies.

void BM_TriggerFrame(benchmark::State& state) {
  Host host;
  // 50 one-metre-deep trigger boxes in five rows of ten, three metres apart, on the layer rays
  // ignore; the two bodies walk along the second and fourth rows, through ten boxes each way.
  constexpr int kRows = 5, kColumns = 10;
  constexpr float kSpacing = 3;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col)
      addBox(host.world, "Trigger", {col * kSpacing, 1, row * kSpacing}, {2, 2, 2}, kIgnoreRaycastLayer,
             true);
  std::vector<Shuttle*> shuttles;
  for (int row : {1, 3}) {
    GameObject& body = host.world.createObject("Walker");
    auto* capsule = body.addComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    capsule->center = {0, 0.9f, 0};
    auto* rb = body.addComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    auto* s = body.addComponent<Shuttle>();
    s->from = {-kSpacing, 0, row * kSpacing};
    s->to = {kColumns * kSpacing, 0, row * kSpacing};
    s->speed = row == 1 ? 5.0f : 2.0f;  // the player's and the neighbour's walking speeds
    body.setPosition(s->from);
    shuttles.push_back(s);
  }
  // Long enough for both walkers to have crossed every box at least once.
  host.frames(1200);
  if (host.failed(state)) return;
  int64_t callsBefore = 0;
  for (auto* s : shuttles) callsBefore += s->triggerCalls();

  AllocationMeter allocs;
  auto [frames, ns] = host.measureFrames(state, allocs);

  int64_t calls = -callsBefore;
  for (auto* s : shuttles) calls += s->triggerCalls();
  state.counters["ns_per_frame"] = ns / static_cast<double>(frames);
  state.counters["trigger_calls_per_frame"] = static_cast<double>(calls) / frames;
  allocs.report(state, "frame", static_cast<double>(frames));
}
BENCHMARK(BM_TriggerFrame);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
