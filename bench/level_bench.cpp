// A frame of a whole level, the same work another engine runs from the same file: the side-by-side
// level of bench/peer-level.json built as a Hush world (floor, walls, doors that swing
// for the neighbour, the neighbour walking his waypoints and chasing a player who walks back and
// forth), stepped 20,000 frames of 1/60 s as fast as the machine allows after 120 warm-up frames.
//
// It prints the per-frame wall time (mean, median, 99th percentile), the neighbour's share of it,
// the heap allocations per frame, and what happened: walking, pausing and chasing frames, chase
// starts, door openings and catches. Those counts are the proof that the work is the same as the
// peer's; when they stray from the level's own (bench/README.md) by more than a few percent the run fails
// (exit status 1), since its time would then be the time of other work. Targets are printed, never enforced
// here.
//
// With `--scale N` the house's floor, walls and doors are built N times, side by side 40 m apart
// (four to a row), with the one neighbour and player in the first: the same work in a house N
// times the size. The run then steps the level at scale 1 and at scale N in turn and prints both
// frames and their ratio; what nothing happens to should cost nothing.
//
//   level_bench [--frames N] [--scale N] [--json FILE]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "house/rotator_movement.h"
#include "level/script_manager.h"
#include "neighbour/neighbour_controller.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace hush {
namespace {

constexpr int kWarmUpFrames = 120;
constexpr int kDefaultFrames = 20000;

double nanosBetween(BenchClock::time_point a, BenchClock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// ---------------------------------------------------------------------------------------------
// The bench's own pieces of the level.

// The player as the level describes him: his transform set directly, from one loop point to the
// next and back, at a constant speed.
class LoopWalker : public Component {
  HUSH_COMPONENT(LoopWalker)
 public:
  std::vector<Vec3> loop;
  float speed = 5;

  void update() override {
    if (loop.size() < 2) return;
    gameObject().setPosition(
        walk_.advance(loop, gameObject().position(), speed * world().clock().deltaTime()));
  }

 private:
  LoopWalk walk_;
};
HUSH_CLASS(LoopWalker, 0) {
  HUSH_FIELD(LoopWalker, loop);
  HUSH_FIELD(LoopWalker, speed);
}

// The neighbour's share: the same classes with a stopwatch around their frame's work, used only
// in the second pass (a clock read costs about as much as a tenth of the whole frame).
std::atomic<uint64_t> neighbourNanos{0};

template <class Base>
void timed(Base& self) {
  auto t0 = BenchClock::now();
  self.Base::update();
  neighbourNanos.fetch_add(static_cast<uint64_t>(nanosBetween(t0, BenchClock::now())),
                           std::memory_order_relaxed);
}

class TimedNeighbour : public NeighbourController {
  HUSH_COMPONENT(TimedNeighbour)
 public:
  void update() override { timed<NeighbourController>(*this); }
};
HUSH_CLASS(TimedNeighbour, 0) { c.inherit<NeighbourController>(); }

class TimedAgent : public NavMeshAgent {
  HUSH_COMPONENT(TimedAgent)
 public:
  void update() override { timed<NavMeshAgent>(*this); }
};
HUSH_CLASS(TimedAgent, NavMeshAgent::kExecutionOrder) { c.inherit<NavMeshAgent>(); }

// ---------------------------------------------------------------------------------------------
// The level, from the file.

struct Level {
  NeighbourController* neighbour = nullptr;
  std::vector<RotatorMovement*> doors;
};

// Where the `copy`th house of a scaled run stands: 40 m apart, four to a row (the house is 30 m
// across).
Vec3 copyOffset(int copy) {
  return {40.0f * static_cast<float>(copy % 4), 0, 40.0f * static_cast<float>(copy / 4)};
}

struct Layers {
  int world = 1, triggers = kIgnoreRaycastLayer, player = 4, neighbour = 8;
};

GameObject& capsuleBody(World& world, const std::string& name, const std::string& tag, int layer,
                        const nlohmann::json& capsule) {
  GameObject& o = world.createObject(name);
  o.setTag(tag);
  o.setLayer(layer);
  auto* body = o.addComponent<Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  auto* shape = o.addComponent<CapsuleCollider>();
  shape->radius = capsule.at("radius").get<float>();
  shape->height = capsule.at("total_height").get<float>();
  shape->center = {0, shape->height / 2, 0};  // the origin is at the feet
  return o;
}

// Builds the level into `world`; false with the reason when the file is missing or malformed.
bool buildLevel(World& world, bool timedNeighbour, int scale, Level* level, std::string* error) {
  const std::string path = peerLevelPath();
  std::ifstream in(path);
  if (!in) {
    *error = "level file not found: " + path;
    return false;
  }
  try {
    const nlohmann::json file = nlohmann::json::parse(in);
    const auto& logic = file.at("logic");
    Layers layers;
    if (logic.contains("collision_layers")) {
      const auto& l = logic.at("collision_layers");
      layers.world = l.value("world", layers.world);
      layers.triggers = l.value("ignore_ray (triggers)", layers.triggers);
      layers.player = l.value("player", layers.player);
      layers.neighbour = l.value("neighbour", layers.neighbour);
    }

    // The level manager the neighbour and the doors read the level from (level 1: no tuning).
    GameObject& gm = world.createObject("GameManager");
    gm.addComponent<ScriptManager>();

    const auto& floor = file.at("floor");
    for (int copy = 0; copy < scale; ++copy) {
      const Vec3 at = copyOffset(copy);
      addBox(world, "Floor", at + vec3(floor.at("center")), vec3(floor.at("extents")) * 2, layers.world,
             false);
      for (const auto& wall : file.at("walls"))
        addBox(world, "Wall", at + vec3(wall.at("center")), vec3(wall.at("extents")) * 2, layers.world,
               false);
    }

    // A door turns about its hinge at the gap's lower end; the hinge object carries the trigger
    // (reaching across the wall both ways, on the layer rays ignore) and the swing, the leaf is
    // its child, so leaf and trigger swing together.
    const auto& panel = file.at("door_panel");
    const float width = panel.at("width").get<float>(), height = panel.at("height").get<float>();
    const float thickness = panel.at("thickness").get<float>();
    const float reach = file.value("door_trigger_extents_across_wall", 1.0f);
    const float triggerHeight = file.value("trigger_height", 2.0f);
    const auto& doorLogic = logic.at("door");
    for (int copy = 0; copy < scale; ++copy)
      for (const auto& door : file.at("doors")) {
        const Vec3 gap = copyOffset(copy) + vec3(door.at("gap_center"));
        const bool alongX = door.at("wall_along_x").get<bool>();
        const Vec3 along = alongX ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        GameObject& hinge = world.createObject("Door");
        hinge.setPosition(gap - along * (width / 2));
        hinge.setLayer(layers.triggers);
        auto* zone = hinge.addComponent<BoxCollider>();
        zone->isTrigger = true;
        zone->center = along * (width / 2) + Vec3{0, triggerHeight / 2, 0};
        zone->size = alongX ? Vec3{width, triggerHeight, 2 * reach} : Vec3{2 * reach, triggerHeight, width};
        auto* swing = hinge.addComponent<RotatorMovement>();
        swing->speed = doorLogic.at("speed_deg_per_s").get<float>();
        swing->timeForRotation = doorLogic.at("time_for_rotation").get<float>();
        swing->currentTime = 0;
        swing->GM = &gm;
        GameObject& leaf = world.createObject("Leaf");
        leaf.setParent(&hinge);
        leaf.setLayer(layers.world);
        leaf.setLocalPosition(along * (width / 2) + Vec3{0, height / 2, 0});
        auto* box = leaf.addComponent<BoxCollider>();
        box->size = alongX ? Vec3{width, height, thickness} : Vec3{thickness, height, width};
        box->isDoor = true;
        level->doors.push_back(swing);
      }

    // The player.
    const auto& capsule = file.at("capsule");
    GameObject& player = capsuleBody(world, "Player", "Player", layers.player, capsule);
    player.addComponent<FpsBodyWalker>();  // the neighbour reads its crouched flag
    auto* walker = player.addComponent<LoopWalker>();
    for (const auto& p : file.at("player_loop")) walker->loop.push_back(vec3(p));
    walker->speed = file.at("player_speed").get<float>();
    if (walker->loop.size() < 2) throw std::runtime_error("player_loop has fewer than two points");
    player.setPosition(walker->loop.front());
    GameObject& cam = world.createObject("Cam");
    cam.setParent(&player);
    cam.setLocalPosition({0, 1.6f, 0});

    // The waypoints, one set for level 1.
    GameObject& waypoints = world.createObject("Waypoints");
    GameObject& set = world.createObject("Level1");
    set.setParent(&waypoints);
    int n = 0;
    for (const auto& p : file.at("waypoints")) {
      GameObject& w = world.createObject("Waypoint " + std::to_string(n++));
      w.setParent(&set);
      w.setPosition(vec3(p));
    }
    if (n == 0) throw std::runtime_error("no waypoints");

    // The neighbour: constant speed, no acceleration, facing where he walks.
    const auto& nl = logic.at("neighbour");
    GameObject& body = capsuleBody(world, "Neighbour", "Chacha", layers.neighbour, capsule);
    NeighbourController* nc =
        timedNeighbour ? body.addComponent<TimedNeighbour>() : body.addComponent<NeighbourController>();
    NavMeshAgent* agent =
        timedNeighbour ? body.addComponent<TimedAgent>() : body.addComponent<NavMeshAgent>();
    agent->acceleration = 1e6f;
    agent->angularSpeed = 1e6f;
    agent->radius = file.value("agent_radius", agent->radius);
    GameObject& head = world.createObject("Head");
    head.setParent(&body);
    head.setLocalPosition({0, file.value("ray_origin_height", 1.6f), 0});
    nc->target = &player;
    nc->GM = &gm;
    nc->cam = &cam;
    nc->rayOrigin = &head;
    nc->wayPointsMainObject = {&set};
    nc->walkSpeed = nl.at("walk_speed").get<float>();
    nc->runSpeed = nl.at("run_speed").get<float>();
    nc->minFollowRange = nl.at("min_follow_range").get<float>();
    nc->maxFollowRange = nl.at("max_follow_range").get<float>();
    nc->followRange = nc->minFollowRange;
    nc->caughtRange = nl.at("caught_range").get<float>();
    // The file's neighbour gives up a chase in the first frame he no longer senses the player.
    nc->loseSightSeconds = 1e-3f;  // less than a frame: the first unseen frame ends it
    level->neighbour = nc;
  } catch (const std::exception& e) {
    *error = "level file " + path + ": " + e.what();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// One run.

struct Counts {
  int64_t walking = 0, pausing = 0, chasing = 0, chaseStarts = 0, chaseResumes = 0, doorOpenings = 0,
          catches = 0;
};

// What bench/README.md says a run of the level's 20,000 frames shows.
struct Expected {
  const char* name;
  int64_t Counts::*count;
  double value;
  double tolerance;  // relative, or absolute for small counts (see within)
};
constexpr Expected kExpected[] = {
    {"walking frames", &Counts::walking, 18400, 0.03},   {"pausing frames", &Counts::pausing, 1270, 0.05},
    {"chasing frames", &Counts::chasing, 320, 0.10},     {"chase starts", &Counts::chaseStarts, 16, 0.15},
    {"door openings", &Counts::doorOpenings, 140, 0.05}, {"catches", &Counts::catches, 0, 0},
};

bool within(const Expected& e, double measured) {
  return std::fabs(measured - e.value) <= std::max(e.tolerance * e.value, e.value == 0 ? 0.0 : 1.0);
}

struct Run {
  std::vector<double> frameNanos;
  Counts counts;
  uint64_t news = 0, mallocs = 0;
  double neighbourNanos = 0;
  std::string error;
};

// Looks at the level after a frame; outside the timed stretch.
class Watcher {
 public:
  explicit Watcher(const Level& level) : level_(level), wasClosing_(level.doors.size(), false) {}
  void look(Counts& c) {
    const NeighbourController& n = *level_.neighbour;
    if (n.caught) {
      if (!wasCaught_) ++c.catches;
      wasCaught_ = true;
    } else if (!n.canPatrol) {
      ++c.chasing;
      // A chase that picks up again within a second of the last one's end (sight flickering at
      // a gap's edge, within range) is the same chase taken up again, shout or not.
      if (!wasChasing_) ++(sinceChase_ > kResumeFrames ? c.chaseStarts : c.chaseResumes);
      sinceChase_ = 0;
    } else if (n.startWait) {
      ++c.pausing;
    } else {
      ++c.walking;
    }
    wasChasing_ = !n.canPatrol && !n.caught;
    if (!wasChasing_ && sinceChase_ < INT64_MAX) ++sinceChase_;
    for (size_t i = 0; i < level_.doors.size(); ++i) {
      bool closing = level_.doors[i]->isClosing;
      if (closing && !wasClosing_[i]) ++c.doorOpenings;
      wasClosing_[i] = closing;
    }
  }

 private:
  const Level& level_;
  std::vector<bool> wasClosing_;
  static constexpr int64_t kResumeFrames = 60;
  bool wasChasing_ = false, wasCaught_ = false;
  int64_t sinceChase_ = INT64_MAX;  // frames since the last chase ended
};

Run runLevel(int frames, bool timedNeighbour, int scale = 1) {
  Run run;
  Host host;
  World& world = host.world;
  Level level;
  if (!buildLevel(world, timedNeighbour, scale, &level, &run.error)) return run;
  Watcher watcher(level);
  Counts warm;
  for (int i = 0; i < kWarmUpFrames; ++i) {
    world.step(kFrame);
    watcher.look(warm);
  }
  if (!world.log().errors().empty()) {
    run.error = "the world logged an error: " + world.log().errors().front();
    return run;
  }
  if (!level.neighbour->ready()) {
    run.error = "the neighbour did not set himself up";
    return run;
  }
  run.frameNanos.resize(static_cast<size_t>(frames));
  neighbourNanos = 0;
  uint64_t new0 = newCalls.load(), malloc0 = mallocCalls.load();
  for (int i = 0; i < frames; ++i) {
    auto t0 = BenchClock::now();
    world.step(kFrame);
    auto t1 = BenchClock::now();
    run.frameNanos[static_cast<size_t>(i)] = nanosBetween(t0, t1);
    watcher.look(run.counts);
  }
  run.news = newCalls.load() - new0;
  run.mallocs = mallocCalls.load() - malloc0;
  run.neighbourNanos = static_cast<double>(neighbourNanos.load());
  if (!world.log().errors().empty()) run.error = "the world logged an error: " + world.log().errors().front();
  return run;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}
double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

int main(int argc, char** argv) {
  int frames = kDefaultFrames;
  int scale = 1;
  const char* jsonPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--json") && i + 1 < argc) {
      jsonPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: level_bench [--frames N] [--scale N] [--json FILE]\n");
      return 2;
    }
  }
  if (frames <= 0) frames = kDefaultFrames;

  // The first pass gives the frame times; the second, with stopwatches in the neighbour and his
  // agent, their share, and checks that the same work happened again.
  // A scaled run alternates the house at scale 1 and at scale N, three rounds, so that both see
  // the same machine; each gives the median of its rounds' medians.
  std::vector<double> baseMedians, scaledMedians;
  Run plain;
  for (int round = 0; round < (scale > 1 ? 3 : 1); ++round) {
    if (scale > 1) {
      Run base = runLevel(frames, false, 1);
      if (!base.error.empty()) {
        std::fprintf(stderr, "level_bench: %s\n", base.error.c_str());
        return 1;
      }
      baseMedians.push_back(percentile(base.frameNanos, 0.5));
    }
    plain = runLevel(frames, false, scale);
    if (!plain.error.empty()) {
      std::fprintf(stderr, "level_bench: %s\n", plain.error.c_str());
      return 1;
    }
    scaledMedians.push_back(percentile(plain.frameNanos, 0.5));
  }
  Run timed = runLevel(frames, true, scale);
  if (!timed.error.empty()) {
    std::fprintf(stderr, "level_bench: %s\n", timed.error.c_str());
    return 1;
  }

  const double n = frames;
  const double meanNs = mean(plain.frameNanos), medianNs = percentile(plain.frameNanos, 0.5);
  const double p99Ns = percentile(plain.frameNanos, 0.99);
  const double share = timed.neighbourNanos / (mean(timed.frameNanos) * n);
  const double allocsPerFrame = static_cast<double>(plain.news) / n;
  const double mallocsPerFrame = static_cast<double>(plain.mallocs) / n;

  std::printf("peer level: %d frames of 1/60 s after %d warm-up frames", frames, kWarmUpFrames);
  if (scale > 1) std::printf(", the house built %d times", scale);
  std::printf("\n");
  double scaleRatio = 0;
  if (scale > 1) {
    const double base = percentile(baseMedians, 0.5), scaled = percentile(scaledMedians, 0.5);
    scaleRatio = base > 0 ? scaled / base : 0;
    std::printf(
        "  scale 1 / %d      median %.0f ns / %.0f ns: %.2f times   (target: at most 1.2 times at 16)\n",
        scale, base, scaled, scaleRatio);
  }
  std::printf("  frame wall time   mean %.0f ns, median %.0f ns, p99 %.0f ns   (target: median <= 1000 ns)\n",
              meanNs, medianNs, p99Ns);
  std::printf("  neighbour's share %.0f%% (his controller and agent, %.0f ns a frame)\n", share * 100,
              timed.neighbourNanos / n);
  // Counts, not rates: one allocation in 20,000 frames would round away.
  std::printf("  heap allocations  %llu operator new in %d frames",
              static_cast<unsigned long long>(plain.news), frames);
  if (HUSH_BENCH_COUNTS_MALLOC) std::printf(", %llu malloc", static_cast<unsigned long long>(plain.mallocs));
  std::printf("   (target: 0)\n");

  // The level's counts are those of its 20,000 frames; a shorter or longer run is another
  // scenario (the pauses and chases fall where they fall), so only the passes are compared then.
  const bool judged = frames == kDefaultFrames;
  bool same = true;
  if (judged)
    std::printf("  counts (measured / the level's, bench/README.md):\n");
  else
    std::printf("  counts (not checked against the level's, which are of %d frames):\n", kDefaultFrames);
  for (const Expected& e : kExpected) {
    double measured = static_cast<double>(plain.counts.*(e.count));
    bool ok = !judged || within(e, measured);
    bool repeat = plain.counts.*(e.count) == timed.counts.*(e.count);
    same = same && ok && repeat;
    if (judged)
      std::printf("    %-15s %7.0f / %7.0f  %s%s\n", e.name, measured, e.value, ok ? "ok" : "MISMATCH",
                  repeat ? "" : " (differs between passes)");
    else
      std::printf("    %-15s %7.0f%s\n", e.name, measured, repeat ? "" : "  (differs between passes)");
  }

  std::printf("    %-15s %7lld   (a chase taken up again within a second of the last one's end)\n",
              "chase resumes", static_cast<long long>(plain.counts.chaseResumes));

  if (jsonPath) {
    nlohmann::json out = {
        {"frames", frames},
        {"scale", scale},
        {"scale_ratio", scaleRatio},
        {"mean_ns", meanNs},
        {"median_ns", medianNs},
        {"p99_ns", p99Ns},
        {"neighbour_share", share},
        {"neighbour_ns", timed.neighbourNanos / n},
        {"allocs_per_frame", allocsPerFrame},
        {"allocs", plain.news},
        {"mallocs", HUSH_BENCH_COUNTS_MALLOC ? static_cast<int64_t>(plain.mallocs) : -1},
        {"mallocs_per_frame", HUSH_BENCH_COUNTS_MALLOC ? mallocsPerFrame : -1},
        {"counts_match", same},
    };
    for (const Expected& e : kExpected) out["counts"][e.name] = plain.counts.*(e.count);
    out["counts"]["chases picked up again"] = plain.counts.chaseResumes;
    std::ofstream(jsonPath) << out.dump(2) << "\n";
  }
  if (!same) {
    std::fprintf(stderr, "level_bench: the counts do not match the level's: this is not the same work\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace hush

int main(int argc, char** argv) { return hush::main(argc, argv); }
