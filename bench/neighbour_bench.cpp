// What the neighbour's navigation costs: the bake of a house's mesh, an agent's patrol frame and
// chase frame (the agent's share of a frame, and its heap allocations: there should be none), and
// a full path search next to the corridor update a chase frame does instead; and a write to the
// log, which the sight ray does every frame.
//
// The houses: the shipped MainGame scene for the bake, and the side-by-side level's house
// (../shared/bench/peer-level.json: 280 walls, 20 door gaps of 1.2 m with their leaves shut) for
// the bake and the walking, along its waypoints and its player loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/navigation.h"
#include "engine/scene_file.h"
#include "platform/navigation.h"

namespace hush {
namespace {

// What a driver has seen its agent walk, to show the frames measured did walk.
class Driver : public Component {
  HUSH_COMPONENT(Driver)
 public:
  double walked = 0;

 protected:
  void track() {
    Vec3 here = gameObject().position();
    walked += Vec3::distance(here, last_);
    last_ = here;
  }

 private:
  Vec3 last_;
};
HUSH_CLASS(Driver, 0) {}

// Walks the waypoints back and forth, renewing the destination every frame as the neighbour does.
class Patroller : public Driver {
  HUSH_COMPONENT(Patroller)
 public:
  std::vector<Vec3> points;
  void update() override {
    if (points.empty()) return;
    track();
    Vec3 here = gameObject().position();
    if (std::hypot(here.x - points[next_].x, here.z - points[next_].z) < 0.5f) {
      if (next_ + 1 >= points.size()) back_ = true;
      if (next_ == 0) back_ = false;
      next_ = back_ ? next_ - 1 : next_ + 1;
    }
    gameObject().component<NavMeshAgent>()->setDestination(points[next_]);
  }

 private:
  size_t next_ = 0;
  bool back_ = false;
};
HUSH_CLASS(Patroller, 0) { c.inherit<Driver>(); }

// Moves the target along the player loop at 5 m/s, back and forth, and sends the agent after it.
class Chaser : public Driver {
  HUSH_COMPONENT(Chaser)
 public:
  std::vector<Vec3> loop;
  GameObject* target = nullptr;
  void update() override {
    if (loop.size() < 2 || !target) return;
    track();
    float step = 5 * world().clock().deltaTime();
    Vec3 at = target->position();
    while (step > 0) {
      Vec3 goal = loop[next_];
      float d = Vec3::distance(at, goal);
      if (d > step) {
        at = Vec3::moveTowards(at, goal, step);
        break;
      }
      at = goal;
      step -= d;
      if (next_ + 1 >= loop.size()) back_ = true;
      if (next_ == 0) back_ = false;
      next_ = back_ ? next_ - 1 : next_ + 1;
    }
    target->setPosition(at);
    gameObject().component<NavMeshAgent>()->setDestination(at);
  }

 private:
  size_t next_ = 1;
  bool back_ = false;
};
HUSH_CLASS(Chaser, 0) { c.inherit<Driver>(); }

// ---------------------------------------------------------------------------------------------
// 1. The bake.

// MainGame from the source tree's scenes, or from the folder HUSH_SCENES names (a house being
// designed elsewhere).
void BM_NavigationBake(benchmark::State& state) {
  const char* scenes = std::getenv("HUSH_SCENES");
  SceneFiles files(scenes && *scenes ? scenes : HUSH_SOURCE_DIR "/scenes");
  Host host(&files);
  bool mainGame = state.range(0) == 0;
  if (mainGame) {
    host.world.scenes().load("MainGame");
  } else {
    House house;
    if (!buildHouse(state, host.world, house)) return;
  }
  host.frames(1);
  NavigationMesh& nav = navigationOf(host.world);
  if (!nav.hasMesh()) {
    state.SkipWithError("nothing walkable to bake");
    return;
  }
  double ns = 0;
  int64_t bakes = 0;
  for (auto _ : state) {
    auto t0 = BenchClock::now();
    benchmark::DoNotOptimize(nav.bake());
    ns += nanosSince(t0);
    ++bakes;
  }
  state.SetLabel(mainGame ? "MainGame" : "peer level");
  state.counters["ms_per_bake"] = ns / static_cast<double>(bakes) / 1e6;
  state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavigationBake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 2. An agent's frames on the peer level's house.

struct Walk {
  Host host;
  House house;
  GameObject* agent = nullptr;
  Driver* driver = nullptr;
};

bool setUp(benchmark::State& state, Walk& w, bool chase) {
  if (!buildHouse(state, w.host.world, w.house)) return false;
  GameObject& agent = w.host.world.createObject("Neighbour");
  agent.setPosition(w.house.waypoints[0]);
  auto* nav = agent.addComponent<NavMeshAgent>();
  nav->speed = chase ? 4 : 2;
  if (chase) {
    GameObject& target = w.host.world.createObject("Player");
    target.setPosition(w.house.playerLoop[0]);
    auto* c = agent.addComponent<Chaser>();
    c->loop = w.house.playerLoop;
    c->target = &target;
    w.driver = c;
  } else {
    auto* p = agent.addComponent<Patroller>();
    p->points = w.house.waypoints;
    w.driver = p;
  }
  w.agent = &agent;
  w.host.frames(120);
  return !w.host.failed(state);
}

// Steps the measured frames, then as many with the agent and its driver switched off: the
// difference is the agent's share of a frame.
void measureAgent(benchmark::State& state, Walk& w) {
  uint64_t queries0 = w.host.world.navigation().pathQueries();
  double walked0 = w.driver->walked;
  AllocationMeter allocs;
  auto [frames, ns] = w.host.measureFrames(state, allocs);
  uint64_t queries = w.host.world.navigation().pathQueries() - queries0;
  double walked = w.driver->walked - walked0;
  w.agent->component<NavMeshAgent>()->setEnabled(false);
  w.driver->setEnabled(false);
  w.host.frames(1);
  auto t0 = BenchClock::now();
  w.host.frames(static_cast<int>(frames));
  double idleNs = nanosSince(t0);
  double n = static_cast<double>(frames);
  state.counters["agent_us_per_frame"] = (ns - idleNs) / n / 1000;
  state.counters["frame_us"] = ns / n / 1000;
  state.counters["searches_per_frame"] = static_cast<double>(queries) / n;
  state.counters["walked_m_per_s"] = walked / (n * kFrame);
  allocs.report(state, "frame", n);
}

void BM_AgentPatrolFrame(benchmark::State& state) {
  Walk w;
  if (!setUp(state, w, false)) return;
  measureAgent(state, w);
}
BENCHMARK(BM_AgentPatrolFrame)->Iterations(20000);

void BM_AgentChaseFrame(benchmark::State& state) {
  Walk w;
  if (!setUp(state, w, true)) return;
  measureAgent(state, w);
}
BENCHMARK(BM_AgentChaseFrame)->Iterations(20000);

// ---------------------------------------------------------------------------------------------
// 3. A full search (nearest polygons, the polygon path, its corners) from every waypoint to
// every point of the player loop: what a chase frame would cost without its corridor.

void BM_FullPathSearch(benchmark::State& state) {
  Host host;
  House house;
  if (!buildHouse(state, host.world, house)) return;
  host.frames(1);
  Navigation& nav = host.world.navigation();
  std::vector<Vec3> corners;
  corners.reserve(256);
  size_t i = 0, j = 0, found = 0, cornerCount = 0;
  AllocationMeter allocs;
  int64_t searches = 0;
  auto t0 = BenchClock::now();
  allocs.resume();
  for (auto _ : state) {
    if (nav.findPath(house.waypoints[i], house.playerLoop[j], &corners)) {
      ++found;
      cornerCount += corners.size();
    }
    ++searches;
    if (++j == house.playerLoop.size()) j = 0, i = (i + 1) % house.waypoints.size();
  }
  allocs.pause();
  double n = static_cast<double>(searches);
  state.counters["us_per_search"] = nanosSince(t0) / n / 1000;
  state.counters["corners_per_path"] =
      found ? static_cast<double>(cornerCount) / static_cast<double>(found) : 0;
  allocs.report(state, "search", n);
}
BENCHMARK(BM_FullPathSearch);

// ---------------------------------------------------------------------------------------------
// 4. The sight ray's log line: a write through a sink (as the replay printer) with five watched
// texts (as a replay's expectations), in turn a short name and one of two pieces.

void BM_LogWrite(benchmark::State& state) {
  Log log;
  size_t seen = 0;
  log.addSink([&seen](std::string_view line) { seen += line.size(); });
  for (const char* text : {"stop", "level Complete", "Player", "hit", "caught"}) log.watch(text);
  const std::string names[] = {"Wall", "Player", "Door (kitchen)", "WallNorth"};
  for (int i = 0; i < 1000; ++i) log.write(names[i % 4]);
  AllocationMeter allocs;
  int64_t writes = 0;
  auto t0 = BenchClock::now();
  allocs.resume();
  for (auto _ : state) {
    if (writes & 1)
      log.write("hit ", names[writes & 3]);
    else
      log.write(names[writes & 3]);
    ++writes;
  }
  allocs.pause();
  benchmark::DoNotOptimize(seen);
  double n = static_cast<double>(writes);
  state.counters["ns_per_write"] = nanosSince(t0) / n;
  allocs.report(state, "write", n);
}
BENCHMARK(BM_LogWrite);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
