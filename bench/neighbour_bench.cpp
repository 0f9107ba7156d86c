// What the neighbour's navigation costs: the bake of a house's mesh, an agent's patrol frame and
// chase frame (the agent's share of a frame, and its heap allocations: there should be none), and
// a full path search next to the corridor update a chase frame does instead; and a write to the
// log, which the sight ray does every frame.
//
// The houses: the shipped MainGame scene for the bake, and the side-by-side level's house
// (bench/peer-level.json: 280 walls, 20 door gaps of 1.2 m with their leaves shut) for
// the bake and the walking, along its waypoints and its player loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/navigation.h"
#include "engine/scene_file.h"
#include "neighbour/generate_enemies.h"
#include "neighbour/neighbour_controller.h"
#include "platform/fps_kit.h"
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
    Vec3 at = walk_.advance(loop, target->position(), 5 * world().clock().deltaTime());
    target->setPosition(at);
    gameObject().component<NavMeshAgent>()->setDestination(at);
  }

 private:
  LoopWalk walk_;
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
    nav.forgetBakes();  // a bake, not the last one's mesh recalled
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

// ---------------------------------------------------------------------------------------------
// 5. The neighbour himself on the shipped MainGame: his controller's whole frame (noticing, the
// sight ray and its log line, the patrol or chase step, the animation controller, the agent).

// Runs the player along the corridor and back at run speed, keeping ahead of the neighbour.
class CorridorRunner : public Component {
  HUSH_COMPONENT(CorridorRunner)
 public:
  void update() override {
    float x = gameObject().position().x + dir_ * 5 * world().clock().deltaTime();
    if (x > 6.5f) dir_ = -1, x = 6.5f;
    if (x < -6.5f) dir_ = 1, x = -6.5f;
    gameObject().setPosition({x, 0, 0});
  }

 private:
  float dir_ = 1;
};
HUSH_CLASS(CorridorRunner, 0) {}

struct Level {
  SceneFiles files{HUSH_SOURCE_DIR "/scenes"};
  Host host{&files};
  NeighbourController* neighbour = nullptr;
};

// Level 2 started as the OK button starts it, the player out of the way (patrol) or running the
// corridor in the neighbour's sight, never caught (chase).
bool startLevel(benchmark::State& state, Level& l, bool chase) {
  l.host.prefs.setInt("level", 2);
  l.host.world.scenes().load("MainGame");
  l.host.frames(1);
  GameObject* canvas = l.host.world.find("Canvas");
  Component* controls = canvas ? canvas->componentOfClass("ButtonControls") : nullptr;
  std::string error;
  if (!controls || !World::callOperation(*controls, "OkPressed", {}, &error)) {
    state.SkipWithError(("cannot start the level: " + error).c_str());
    return false;
  }
  l.host.frames(1);
  GameObject* him = l.host.world.find("Neighbour");
  l.neighbour = him ? him->component<NeighbourController>() : nullptr;
  GameObject* player = l.host.world.find("Player");
  if (!l.neighbour || !l.neighbour->ready() || !player) {
    state.SkipWithError("no neighbour set up on level 2");
    return false;
  }
  if (chase) {
    l.neighbour->caughtRange = 0;
    player->setPosition({5.5f, 0, 0});
    player->addComponent<CorridorRunner>();
  } else {
    player->setPosition({0, 0, -60});
  }
  l.host.frames(240);
  if (chase == l.neighbour->canPatrol) {
    state.SkipWithError(chase ? "he is not chasing" : "he is not patrolling");
    return false;
  }
  return !l.host.failed(state);
}

void measureNeighbour(benchmark::State& state, Level& l, bool chase) {
  AllocationMeter allocs;
  auto [frames, ns] = l.host.measureFrames(state, allocs);
  if (chase == l.neighbour->canPatrol) state.SkipWithError("the run left the state it measures");
  // The same frames without him: the difference is his share.
  GameObject& him = l.neighbour->gameObject();
  for (auto& c : him.allComponents()) c->setEnabled(false);
  l.host.frames(1);
  auto t0 = BenchClock::now();
  l.host.frames(static_cast<int>(frames));
  double idleNs = nanosSince(t0);
  double n = static_cast<double>(frames);
  state.counters["neighbour_us_per_frame"] = (ns - idleNs) / n / 1000;
  state.counters["frame_us"] = ns / n / 1000;
  allocs.report(state, "frame", n);
}

void BM_NeighbourPatrolFrame(benchmark::State& state) {
  Level l;
  if (!startLevel(state, l, false)) return;
  measureNeighbour(state, l, false);
}
BENCHMARK(BM_NeighbourPatrolFrame)->Iterations(20000);

void BM_NeighbourChaseFrame(benchmark::State& state) {
  Level l;
  if (!startLevel(state, l, true)) return;
  measureNeighbour(state, l, true);
}
BENCHMARK(BM_NeighbourChaseFrame)->Iterations(20000);

// ---------------------------------------------------------------------------------------------
// 6. A later streak of a spawner with 1,000 spawn points: 1,000 copies of a hunting enemy (agent
// and hunting AI) made and switched on at the second spawn point.

void BM_SpawnerStreak(benchmark::State& state) {
  Host host;
  World& w = host.world;
  GameObject& floor = w.createObject("Floor");
  floor.setPosition({0, -0.5f, 0});
  floor.addComponent<BoxCollider>()->size = {200, 1, 200};
  GameObject& enemy = w.createObject("Enemy");
  enemy.setActive(false);
  enemy.addComponent<NavMeshAgent>();
  enemy.addComponent<FpsHuntingAI>();
  GameObject& second = w.createObject("Second");
  second.setPosition({0, 0, 20});
  GameObject& points = w.createObject("Spawns");
  GameObject& spawner = w.createObject("Spawner");
  spawner.setActive(false);
  auto* gen = spawner.addComponent<GenerateEnemies>();
  for (int i = 0; i < 1000; ++i) {
    GameObject& p = w.createObject("P", &points);
    p.setPosition({static_cast<float>(i % 40), 0, static_cast<float>(i / 40)});
    gen->spawnPoints.emplace_back(&p);
  }
  gen->ObjectToGenerate = &enemy;
  gen->secondSpawn = &second;
  gen->canHunt = true;
  host.frames(1);
  double ns = 0;
  int64_t streaks = 0;
  AllocationMeter allocs;
  for (auto _ : state) {
    allocs.resume();
    auto t0 = BenchClock::now();
    gen->GenerateObjects(true);
    ns += nanosSince(t0);
    allocs.pause();
    ++streaks;
    state.PauseTiming();
    for (GameObject* o : w.roots())
      if (o->name() == "Enemy(Clone)") w.destroy(*o);
    host.frames(1);
    state.ResumeTiming();
  }
  if (host.failed(state)) return;
  double n = static_cast<double>(streaks);
  state.counters["us_per_streak"] = ns / n / 1000;
  state.counters["us_per_enemy"] = ns / n / 1000 / 1000;
  allocs.report(state, "streak", n);
}
BENCHMARK(BM_SpawnerStreak)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hush

BENCHMARK_MAIN();
