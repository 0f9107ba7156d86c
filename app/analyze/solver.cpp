#include "app/analyze/solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/fps_kit.h"
#include "platform/navigation.h"

namespace hush {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr float kCornerReached = 0.3f;
constexpr double kLegSeconds = 150;  // game seconds a leg may take before it counts as lost
constexpr const char* kInteract = "Canvas/GamePanel/GameUI/Interact";
constexpr const char* kStoryClose = "Canvas/GamePanel/StoryView/Close";
constexpr const char* kUnlock = "Canvas/GamePanel/GameUI/Unlock";

float yawOf(Vec3 forward) { return static_cast<float>(std::atan2(forward.x, forward.z) * 180 / kPi); }
float wrap(float deg) {
  while (deg > 180) deg -= 360;
  while (deg <= -180) deg += 360;
  return deg;
}
float xz(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class Bot {
 public:
  Bot(LevelSim& sim, const std::vector<PlanPlace>& destinations) : sim_(sim), dest_(destinations) {}

  void move(bool on) {
    if (on == moving_) return;
    sim_.act(on ? "move 0 1" : "move 0 0");
    moving_ = on;
  }
  void run(bool on) {
    if (on == running_) return;
    sim_.act(on ? "hold run" : "release run");
    running_ = on;
  }
  void crouch(bool on) {
    if (sim_.crouched() == on) return;
    sim_.act("hold crouch");
    frame();
    sim_.act("release crouch");
    frame();
  }
  void frame() {
    sim_.step();
    if (sim_.frames() % 15 == 0 && sim_.player()) run_.track.push_back(sim_.player()->position());
  }
  bool over() { return sim_.failed(); }

  void wait(double seconds) {
    move(false);
    uint64_t n = static_cast<uint64_t>(std::llround(seconds / LevelSim::kStep));
    for (uint64_t i = 0; i < n && !over(); ++i) frame();
  }

  // Whether leg i is done: the next destination is on, or the level complete.
  bool legDone(size_t i) {
    if (sim_.completed()) return true;
    if (i + 1 < dest_.size()) {
      GameObject* next = sim_.object(dest_[i + 1].path);
      if (next && next->activeInHierarchy()) return true;
    }
    return false;
  }

  bool pressIfPressable(const char* ref) {
    if (!sim_.pressable(ref)) return false;
    move(false);
    sim_.act(std::string("press ") + ref);
    return true;
  }

  bool unlockDoor() {
    GameObject* doors = sim_.object(kUnlock);
    if (!doors) return false;
    for (GameObject* c : doors->children()) {
      std::string ref = std::string(kUnlock) + "/" + c->name();
      if (pressIfPressable(ref.c_str())) {
        run_.pressedDoor = true;
        return true;
      }
    }
    return false;
  }

  void sidestep(int side) {
    sim_.act("move 0 -1");
    moving_ = true;
    for (int f = 0; f < 18 && !over(); ++f) frame();
    sim_.act(side > 0 ? "move 1 0" : "move -1 0");
    for (int f = 0; f < 24 && !over(); ++f) frame();
    sim_.act("move 0 0");
    moving_ = false;
  }

  // Turns toward `to` and walks on; the look is applied at the next frame.
  void steer(Vec3 to) {
    Vec3 at = sim_.player()->position();
    float want = yawOf(to - at);
    float err = wrap(want - yawOf(sim_.player()->forward()));
    if (std::fabs(err) > 2.5f && sim_.frames() >= nextLook_) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "look %.2f 0", err);
      sim_.act(buf);
      nextLook_ = sim_.frames() + 3;
      if (std::fabs(err) > 45) {
        move(false);
        return;
      }
    }
    move(true);
  }

  // Walks leg i to its destination and takes what it offers; false (with why) when it cannot.
  bool leg(size_t i, const LegChoice& c, bool lose) {
    run(false);
    wait(c.wait);
    if (over()) return false;
    crouch(c.crouch);
    run(c.run && !c.crouch);
    const Navigation& nav = sim_.world().navigation();
    std::vector<Vec3> path;
    size_t corner = 1;
    Vec3 goal = lose && sim_.neighbour() ? sim_.neighbour()->position() : dest_[i].position;
    auto plan = [&] {
      path.clear();
      nav.findPath(sim_.player()->position(), goal, &path);
      corner = 1;
    };
    plan();
    double until = sim_.playSeconds() + kLegSeconds;
    Vec3 lastAt = sim_.player()->position();
    uint64_t lastCheck = sim_.frames();
    int stuck = 0;
    double arrivedAt = -1;
    bool interacted = false;
    while (sim_.playSeconds() < until) {
      if (over()) return false;
      if (!lose && legDone(i)) return true;
      // A person takes a destination's objective once and closes what it shows; pressing again
      // while its hand-on is under way is not what a player would do.
      if (sim_.frames() % 4 == 0 && !lose) {
        if (pressIfPressable(kStoryClose) || (!interacted && (interacted = pressIfPressable(kInteract)))) {
          frame();
          continue;
        }
      }
      if (lose && sim_.frames() % 30 == 0 && sim_.neighbour()) {
        goal = sim_.neighbour()->position();
        plan();
      }
      // A cutscene has taken the controls (the police call): nothing to walk until it ends.
      if (auto* reader = sim_.player()->component<FpsInputReader>(); reader && !reader->enabled()) {
        frame();
        lastAt = sim_.player()->position();
        lastCheck = sim_.frames();
        continue;
      }
      Vec3 at = sim_.player()->position();
      while (corner < path.size() && xz(at, path[corner]) < kCornerReached) ++corner;
      if (corner < path.size()) {
        steer(path[corner]);
        arrivedAt = -1;
      } else if (xz(at, goal) > 0.25f && arrivedAt < 0) {
        // The mesh ends short of the destination (it stands in furniture): walk at it.
        steer(goal);
        if (sim_.frames() - lastCheck >= 20 && xz(at, lastAt) < 0.05f) arrivedAt = sim_.playSeconds();
      } else {
        move(false);
        if (arrivedAt < 0) arrivedAt = sim_.playSeconds();
        // A cutscene or a slow objective may take a while to end the leg; nothing more to walk.
        if (sim_.playSeconds() - arrivedAt > 60) {
          run_.why = "at destination " + std::to_string(i + 1) + " and nothing happens";
          return false;
        }
      }
      frame();
      if (sim_.frames() - lastCheck >= 30) {
        Vec3 now = sim_.player()->position();
        if (moving_ && xz(now, lastAt) < 0.05f && !lose && xz(now, goal) < 1.5f) {
          // Held up right by the destination (its object stands on furniture): this is as near
          // as a person gets; wait there for what it does.
          corner = path.size();
          goal = now;
          arrivedAt = sim_.playSeconds();
        } else if (moving_ && xz(now, lastAt) < 0.05f) {
          // Held up: a locked door offers its button; otherwise find the way again.
          if (unlockDoor()) {
            wait(1.2);
            plan();
          } else if (++stuck > 8) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "blocked near (%.1f, %.1f, %.1f)", now.x, now.y, now.z);
            run_.why = buf;
            return false;
          } else {
            // Caught on a corner or a door leaf: a step back and one aside, as a person does,
            // then the way again.
            sidestep(stuck % 2 ? 1 : -1);
            plan();
          }
        }
        lastAt = now;
        lastCheck = sim_.frames();
      }
    }
    if (run_.why.empty()) run_.why = "leg " + std::to_string(i + 1) + " takes too long";
    return false;
  }

  BotRun run_;

 private:
  LevelSim& sim_;
  const std::vector<PlanPlace>& dest_;
  bool moving_ = false, running_ = false;
  uint64_t nextLook_ = 0;
};

}  // namespace

BotRun runBot(const SharedScenes& scenes, int level, const std::vector<PlanPlace>& destinations,
              const std::vector<LegChoice>& legs, bool lose) {
  LevelSim sim(scenes, level);
  Bot bot(sim, destinations);
  std::string error;
  if (!sim.reachStart(&error)) {
    bot.run_.why = error;
    bot.run_.lines = sim.lines();
    return bot.run_;
  }
  bool done = true;
  for (size_t i = 0; i < legs.size() && done; ++i) done = bot.leg(i, legs[i], lose);
  if (lose) {
    // Stand where the walk at him ended until the catch plays out.
    for (int f = 0; f < 600 && !sim.failed(); ++f) bot.frame();
  }
  bot.move(false);
  BotRun r = bot.run_;
  r.caught = sim.failed();
  r.caughtAt = sim.caughtAt;
  r.legsDone = done && !r.caught;
  r.chasingAtEnd = sim.chasing();
  r.endSeconds = sim.playSeconds();
  r.lines = sim.lines();
  r.endTime = sim.timeNow();
  return r;
}

void solveLevel(const AnalyzeSettings& settings, const SharedScenes& scenes, const LevelAnalysis& a,
                SolveResult* out) {
  SolveResult& s = *out;
  s.tried = true;
  const std::vector<PlanPlace>& dest = a.plan.level->destinations;
  if (dest.empty()) {
    s.error = "the level has no destination";
    return;
  }
  int jobs = settings.jobs > 0 ? settings.jobs : machineCores();
  // The variants of a leg, from the most direct to the most careful: straight away, running, after
  // a wait of up to one patrol cycle, crouched.
  std::vector<LegChoice> variants = {{0, false, false}, {0, false, true}};
  double longest = std::min(45.0, std::max(6.0, a.patrolCycle));
  for (double w = 1.5; w <= longest + 1e-6; w += 1.5) variants.push_back({w, false, false});
  variants.push_back({0, true, false});
  std::vector<LegChoice> chosen;
  BotRun best;
  for (size_t leg = 0; leg < dest.size(); ++leg) {
    std::vector<BotRun> runs(variants.size());
    runParallel(jobs, variants.size(), [&](size_t v) {
      std::vector<LegChoice> legs = chosen;
      legs.push_back(variants[v]);
      runs[v] = runBot(scenes, a.level, dest, legs);
    });
    s.candidates += static_cast<int>(variants.size());
    // The quickest leg that ends unseen; failing that, the quickest that ends at all.
    int pick = -1;
    for (int pass = 0; pass < 2 && pick < 0; ++pass)
      for (size_t v = 0; v < runs.size(); ++v) {
        if (!runs[v].legsDone || (pass == 0 && runs[v].chasingAtEnd)) continue;
        if (pick < 0 || runs[v].endSeconds < runs[pick].endSeconds) pick = static_cast<int>(v);
      }
    if (pick < 0) {
      const BotRun& careful = runs.back();
      s.error = "no way through destination " + std::to_string(leg + 1) + " (" + dest[leg].path +
                "): " + (careful.caught ? "caught even crouched" : careful.why);
      s.track = careful.track;
      return;
    }
    chosen.push_back(variants[pick]);
    best = runs[pick];
  }
  s.won = true;
  s.winSeconds = best.endSeconds;
  s.track = best.track;
  bool waited = false, crouched = false, ran = false;
  for (auto& c : chosen) waited |= c.wait > 0, crouched |= c.crouch, ran |= c.run && !c.crouch;
  if (waited) s.needs.push_back("waiting");
  if (crouched) s.needs.push_back("crouching");
  if (ran) s.needs.push_back("running");
  if (best.pressedDoor) s.needs.push_back("a door");
  s.replay = best.lines;
  // The win ends as the level manager writes it, with no catch on the way.
  s.replay.push_back(best.endTime + " expect log \"level Complete\"");
  s.replay.push_back(best.endTime + " expect nolog \"level failed\"");
  // Played once more by the replay runner, from a fresh world, as `hush replay` plays it.
  {
    std::string text;
    for (auto& l : s.replay) text += l + "\n";
    std::vector<ReplayAction> actions;
    std::string error;
    if (!parseReplay(text, &actions, &error)) {
      s.verified = error;
    } else {
      Host::Options options;
      options.scenesDir = scenes.directory();
      options.sharedScenes = &scenes;
      Host host(std::move(options));
      std::string failure;
      if (runReplay(host, actions, ReplayOptions{}, &failure) != 0)
        s.verified = failure.empty() ? "failed" : failure;
      host.kill();
    }
  }
  if (settings.lose) {
    BotRun lose = runBot(scenes, a.level, dest, {LegChoice{}}, true);
    ++s.candidates;
    s.lost = lose.caught;
    s.loseTrack = lose.track;
    s.loseReplay = lose.lines;
    s.caughtAt = lose.caughtAt;
    if (lose.caught) s.loseReplay.push_back(lose.endTime + " expect log \"level failed\"");
  }
}

}  // namespace hush
