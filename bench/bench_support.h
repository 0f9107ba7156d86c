// What the benchmark programs share: a counting allocator (global operator new and, outside
// sanitizer builds, malloc), a meter of the allocations over measured stretches, a headless host,
// and the side-by-side level's house built as static boxes. Included by one file per program, as
// it defines the global allocation functions.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/pref_file.h"
#include "platform/app.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/world.h"
// ---------------------------------------------------------------------------------------------
// Counting allocator. Process-wide by nature: the benchmark reads the counts before and after the
// frames it measures.

namespace {
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};

void* countedNew(std::size_t size) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* countedAlignedNew(std::size_t size, std::align_val_t align) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
  if (posix_memalign(&p, a, size ? size : 1) != 0) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return countedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return countedAlignedNew(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// Bullet allocates through malloc, not operator new, so a frame can be allocation-free in C++
// terms and still hit the heap. glibc lets a program supply malloc itself; these forward to its
// own allocator, so memory from either side may be freed by the other. The address sanitizer
// brings its own malloc, so sanitizer builds count operator new only.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define HUSH_BENCH_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}
#else
#define HUSH_BENCH_COUNTS_MALLOC 0
#endif

namespace hush {
namespace {

constexpr double kFrame = 1.0 / 60;

// Allocation counts over a stretch of measured work.
class AllocationMeter {
 public:
  void resume() {
    new0_ = newCalls.load(std::memory_order_relaxed);
    malloc0_ = mallocCalls.load(std::memory_order_relaxed);
  }
  void pause() {
    news_ += newCalls.load(std::memory_order_relaxed) - new0_;
    mallocs_ += mallocCalls.load(std::memory_order_relaxed) - malloc0_;
  }
  // Adds "allocs_per_<unit>" (operator new calls) and, where counted, "mallocs_per_<unit>" (every
  // C heap call, those behind operator new included).
  void report(benchmark::State& state, const std::string& unit, double units) const {
    if (units <= 0) return;
    state.counters["allocs_per_" + unit] = static_cast<double>(news_) / units;
    if (HUSH_BENCH_COUNTS_MALLOC)
      state.counters["mallocs_per_" + unit] = static_cast<double>(mallocs_) / units;
  }

 private:
  uint64_t new0_ = 0, malloc0_ = 0, news_ = 0, mallocs_ = 0;
};

using BenchClock = std::chrono::steady_clock;

double nanosSince(BenchClock::time_point t0) {
  return std::chrono::duration<double, std::nano>(BenchClock::now() - t0).count();
}

// A headless world, as a benchmark host sees it.
struct Host {
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world;

  explicit Host(const SceneSource* scenes = nullptr) : world(World::Services{&prefs, &app, scenes}) {}

  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(kFrame);
  }
  // Steps a frame per benchmark iteration, counting the allocations; returns the frames and
  // their nanoseconds.
  std::pair<int64_t, double> measureFrames(benchmark::State& state, AllocationMeter& allocs) {
    int64_t frames = 0;
    auto t0 = BenchClock::now();
    allocs.resume();
    for (auto _ : state) {
      world.step(kFrame);
      ++frames;
    }
    allocs.pause();
    return {frames, nanosSince(t0)};
  }
  // A bad setup shows as a failed case rather than as a fast one.
  bool failed(benchmark::State& state) {
    if (world.log().errors().empty()) return false;
    state.SkipWithError(("the world logged an error: " + world.log().errors().front()).c_str());
    return true;
  }
};

Vec3 vec3(const nlohmann::json& j) {
  return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
}

// Walking a line of points to its end and back, as the level's player does along its loop:
// `advance` moves `at` by `step` toward the next point, turning at either end.
class LoopWalk {
 public:
  Vec3 advance(const std::vector<Vec3>& loop, Vec3 at, float step) {
    while (step > 0 && loop.size() >= 2) {
      Vec3 goal = loop[next_];
      float d = Vec3::distance(at, goal);
      if (d > step) return Vec3::moveTowards(at, goal, step);
      at = goal;
      step -= d;
      if (next_ + 1 >= loop.size()) back_ = true;
      if (next_ == 0) back_ = false;
      next_ = back_ ? next_ - 1 : next_ + 1;
    }
    return at;
  }

 private:
  size_t next_ = 1;
  bool back_ = false;
};

// The side-by-side level's file, which bench/README.md describes with the counts a run must show.
std::string peerLevelPath() { return HUSH_SOURCE_DIR "/bench/peer-level.json"; }

struct House {
  std::vector<Vec3> waypoints;
  std::vector<Vec3> playerLoop;
  float rayOriginHeight = 1.6f;
  float rayLength = 50;
  int boxes = 0;
};

GameObject& addBox(World& world, const std::string& name, Vec3 center, Vec3 size, int layer, bool trigger) {
  GameObject& o = world.createObject(name);
  o.setPosition(center);
  o.setLayer(layer);
  auto* box = o.addComponent<BoxCollider>();
  box->size = size;
  box->isTrigger = trigger;
  return o;
}

// Builds the floor, the walls, the closed door leaves and the door triggers as static boxes.
// Returns false, with the reason, when the file is missing or not the expected shape.
bool buildHouse(World& world, House& house, std::string* error) {
  const std::string path = peerLevelPath();
  std::ifstream in(path);
  if (!in) {
    *error = "level file not found: " + path;
    return false;
  }
  try {
    nlohmann::json level = nlohmann::json::parse(in);
    int worldLayer = 1, triggerLayer = kIgnoreRaycastLayer;
    if (auto layers = level.find("logic"); layers != level.end() && layers->contains("collision_layers")) {
      const auto& l = layers->at("collision_layers");
      worldLayer = l.value("world", worldLayer);
      triggerLayer = l.value("ignore_ray (triggers)", triggerLayer);
    }
    const auto& floor = level.at("floor");
    addBox(world, "Floor", vec3(floor.at("center")), vec3(floor.at("extents")) * 2, worldLayer, false);
    ++house.boxes;
    for (const auto& wall : level.at("walls")) {
      addBox(world, "Wall", vec3(wall.at("center")), vec3(wall.at("extents")) * 2, worldLayer, false);
      ++house.boxes;
    }
    // Door leaves as they stand closed, filling their gap; their triggers reach one metre to
    // either side of the wall, on the layer that rays ignore.
    const auto& panel = level.at("door_panel");
    float width = panel.at("width").get<float>(), height = panel.at("height").get<float>();
    float thickness = panel.at("thickness").get<float>();
    float reach = level.value("door_trigger_extents_across_wall", 1.0f);
    float triggerHeight = level.value("trigger_height", 2.0f);
    for (const auto& door : level.at("doors")) {
      Vec3 gap = vec3(door.at("gap_center"));
      bool alongX = door.at("wall_along_x").get<bool>();
      Vec3 leaf = alongX ? Vec3{width, height, thickness} : Vec3{thickness, height, width};
      Vec3 zone = alongX ? Vec3{width, triggerHeight, 2 * reach} : Vec3{2 * reach, triggerHeight, width};
      GameObject& shut = addBox(world, "Door", gap + Vec3{0, height / 2, 0}, leaf, worldLayer, false);
      shut.component<BoxCollider>()->isDoor = true;
      addBox(world, "DoorTrigger", gap + Vec3{0, triggerHeight / 2, 0}, zone, triggerLayer, true);
      house.boxes += 2;
    }
    for (const auto& p : level.at("waypoints")) house.waypoints.push_back(vec3(p));
    for (const auto& p : level.at("player_loop")) house.playerLoop.push_back(vec3(p));
    house.rayOriginHeight = level.value("ray_origin_height", house.rayOriginHeight);
    house.rayLength = level.at("logic").at("neighbour").value("ray_length", house.rayLength);
  } catch (const std::exception& e) {
    *error = "level file " + path + ": " + e.what();
    return false;
  }
  if (house.waypoints.empty() || house.playerLoop.size() < 2) {
    *error = "level file " + path + ": no waypoints or player loop";
    return false;
  }
  return true;
}

// The same, a missing or malformed file skipping the benchmark case with the reason.
[[maybe_unused]] bool buildHouse(benchmark::State& state, World& world, House& house) {
  std::string error;
  if (buildHouse(world, house, &error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

}  // namespace
}  // namespace hush
