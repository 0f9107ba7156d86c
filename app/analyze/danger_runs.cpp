#include "app/analyze/danger_runs.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/physics.h"

namespace hush {

namespace {

// A fork starts this many frames before the neighbour first comes within reach of its cell, so
// that nothing of the approach is missed.
constexpr uint64_t kLeadFrames = 30;
// Snapshots are taken this many frames apart, so that many cell runs share each.
constexpr uint64_t kSnapshotEvery = 15;
// The most cell runs one leader forks.
constexpr size_t kRunsALeader = 64;
// Metres added to every reach: his position is sampled once a frame.
constexpr float kMargin = 0.5f;
// A crouched player is never noticed, so only their bodies meeting could tell him from nobody; the
// two capsules meet much nearer than this.
constexpr float kCrouchedReach = 3.0f;
// The player's body counts as touching a trigger volume also this far outside its box, for the
// physics' contact margins.
constexpr float kTriggerMargin = 0.1f;
constexpr int kMostAnomalies = 8;

// One cell run's outcome, written by the process that ran it into memory shared with this one.
struct Record {
  int done;
  int completed;
  int endedEarly;
  int anomalyCount;
  uint64_t frames;
  double noticedAt, caughtAt, chaseSeconds;
  struct {
    int kind;
    double at;
    float x, y, z;
  } anomalies[kMostAnomalies];
};

// The records and the run slots, in memory shared with the forked processes.
class SharedRecords {
 public:
  SharedRecords(size_t n, int slots) : bytes_(sizeof(Head) + std::max<size_t>(1, n) * sizeof(Record)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    head_ = static_cast<Head*>(p);
    if (sem_init(&head_->slots, 1, static_cast<unsigned>(std::max(1, slots))) != 0) {
      munmap(p, bytes_);
      head_ = nullptr;
      return;
    }
    records_ = reinterpret_cast<Record*>(head_ + 1);
  }
  ~SharedRecords() {
    if (!head_) return;
    sem_destroy(&head_->slots);
    munmap(head_, bytes_);
  }
  SharedRecords(const SharedRecords&) = delete;
  SharedRecords& operator=(const SharedRecords&) = delete;
  bool ok() const { return head_ != nullptr; }
  Record& operator[](size_t i) { return records_[i]; }
  // One of the `jobs` cell runs that may go at once, across every process.
  sem_t* slots() { return &head_->slots; }

 private:
  struct alignas(64) Head {
    sem_t slots;
  };
  size_t bytes_;
  Head* head_ = nullptr;
  Record* records_ = nullptr;  // zeroed by the kernel
};

// A process forks soundly only while it has one thread: the child gets only the forking one, and
// a lock another thread held would stay locked in it for good.
bool singleThreaded() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8) == 1;
  return false;
}

// Where the line that puts the player on a cell puts him (its text rounds).
Vec3 putPoint(Vec3 at) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", at.x, at.y, at.z);
  Vec3 p;
  std::sscanf(buf, "%f %f %f", &p.x, &p.y, &p.z);
  return p;
}

void crouchNow(LevelSim& sim) {
  sim.act("hold crouch");
  sim.step();
  sim.act("release crouch");
}

// The world box a collider fills now: a box's corners as it is turned; a sphere's or a capsule's
// reach in every direction, except that the player's capsule stands upright.
struct Box {
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  void add(Vec3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  void add(const Box& b) {
    add(b.lo);
    add(b.hi);
  }
  bool touches(const Box& b, float margin) const {
    return lo.x - margin < b.hi.x && b.lo.x - margin < hi.x && lo.y - margin < b.hi.y &&
           b.lo.y - margin < hi.y && lo.z - margin < b.hi.z && b.lo.z - margin < hi.z;
  }
};

Box boxOf(const Collider& c, bool upright) {
  const GameObject& o = c.gameObject();
  Box b;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    Vec3 h = box->size / 2;
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) b.add(o.transformPoint(c.center + Vec3{h.x * sx, h.y * sy, h.z * sz}));
    return b;
  }
  Vec3 centre = o.transformPoint(c.center);
  Vec3 reach{1, 1, 1};
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c))
    reach = {sphere->radius, sphere->radius, sphere->radius};
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    float r = capsule->radius, h = std::max(capsule->radius, capsule->height / 2);
    reach = upright ? Vec3{r, h, r} : Vec3{h, h, h};
  }
  b.add(centre - reach);
  b.add(centre + reach);
  return b;
}

bool within(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

std::vector<Collider*> collidersOf(World& world) {
  std::vector<Collider*> all;
  for (const char* cls : {"BoxCollider", "SphereCollider", "CapsuleCollider"})
    for (Component* c : world.componentsOfClass(cls)) all.push_back(static_cast<Collider*>(c));
  return all;
}

// The player's body about his origin.
struct BodyPart {
  Vec3 lo, hi;
};

// One stance's undisturbed run: the neighbour's position before its first timed frame (and before
// the crouch, for the crouched stance) and after each, what he did wrong and after which frame,
// and the trigger volumes he passed among.
struct Patrol {
  Vec3 beforeCrouch;
  std::vector<Vec3> his;  // his[j]: before frame j; his[j + 1]: after it
  std::vector<std::pair<uint64_t, NeighbourAnomaly>> anomalies;
  std::map<const Collider*, Box> triggers;  // the room each took while it was on
  std::vector<BodyPart> body;
  uint64_t frames = 0;
  // The noticing range in force while he patrols (the catch needs the player inside it too).
  float standingReach = 0;
};

void readReach(const LevelSim& sim, Patrol* p) {
  p->standingReach =
      std::max({p->standingReach, sim.neighbourFloat("followRange", 9),
                sim.neighbourFloat("minFollowRange", 9), sim.neighbourFloat("caughtRange", 5)});
}

Vec3 farAway(const LevelAnalysis& a, Vec3 start) {
  float x = start.x;
  for (auto& b : a.plan.boxes)
    for (auto& p : b.outline) x = std::max(x, p[0]);
  return {x + 1000, start.y, start.z};
}

bool quietStart(LevelSim& sim, Vec3* far, const LevelAnalysis& a) {
  std::string error;
  if (!sim.reachStart(&error) || !sim.neighbour()) return false;
  *far = farAway(a, sim.player()->position());
  sim.act(putPlayerLine(*far));
  return true;
}

void sampleTriggers(LevelSim& sim, Patrol* p) {
  for (Collider* c : collidersOf(sim.world())) {
    if (!c->isTrigger || !c->isActiveAndEnabled() || within(&c->gameObject(), sim.player())) continue;
    p->triggers[c].add(boxOf(*c, false));
  }
}

// The undisturbed run of one stance. False when it cannot serve (no neighbour, or he noticed the
// player far away, which would mean the rules reach further than the analysis assumes).
bool playPatrol(const SharedScenes& scenes, const LevelAnalysis& a, double seconds, int stance, Patrol* p,
                uint64_t* frames) {
  LevelSim sim(scenes, a.level);
  Vec3 far;
  if (!quietStart(sim, &far, a)) return false;
  Vec3 here = sim.player()->position();
  for (Collider* c : collidersOf(sim.world()))
    if (&c->gameObject() == sim.player() && !c->isTrigger) {
      Box b = boxOf(*c, true);
      p->body.push_back({b.lo - here, b.hi - here});
    }
  if (p->body.empty()) p->body.push_back({{-1, 0, -1}, {1, 2, 1}});
  sampleTriggers(sim, p);
  readReach(sim, p);
  p->beforeCrouch = sim.neighbour()->position();
  if (stance == 1) crouchNow(sim);
  p->frames = static_cast<uint64_t>(std::llround(seconds / LevelSim::kStep));
  p->his.reserve(p->frames + 1);
  p->his.push_back(sim.neighbour()->position());
  for (uint64_t j = 0; j < p->frames; ++j) {
    size_t shown = sim.anomalies.size();
    sim.step();
    for (size_t k = shown; k < sim.anomalies.size(); ++k) p->anomalies.push_back({j, sim.anomalies[k]});
    p->his.push_back(sim.neighbour()->position());
    sampleTriggers(sim, p);
    if (sim.noticedAt >= 0 || sim.caughtAt >= 0 || sim.completed()) return false;
  }
  readReach(sim, p);
  *frames += sim.frames();
  return true;
}

bool touchesTrigger(const Patrol& p, Vec3 at) {
  for (auto& part : p.body) {
    Box body;
    body.add(at + part.lo);
    body.add(at + part.hi);
    for (auto& [collider, room] : p.triggers)
      if (body.touches(room, kTriggerMargin)) return true;
  }
  return false;
}

// How a cell run starts: from the level's start, from a snapshot before frame `first`, or not at
// all; with the last frame in which the neighbour is within its reach.
struct Plan {
  enum class From { Start, Snapshot, Quiet } from = From::Quiet;
  uint64_t first = 0, lastNear = 0;
};

Plan planRun(const Patrol& p, Vec3 at, int stance) {
  const float standingReach = p.standingReach;
  Plan plan;
  if (touchesTrigger(p, at)) {
    plan.from = Plan::From::Start;
    return plan;
  }
  // In the frame of the crouch he may still see the player standing.
  if (stance == 1 &&
      std::min(Vec3::distance(p.beforeCrouch, at), Vec3::distance(p.his[0], at)) < standingReach + kMargin) {
    plan.from = Plan::From::Start;
    return plan;
  }
  float reach = (stance == 0 ? standingReach : kCrouchedReach) + kMargin;
  bool any = false;
  for (uint64_t j = 0; j < p.frames; ++j) {
    if (std::min(Vec3::distance(p.his[j], at), Vec3::distance(p.his[j + 1], at)) >= reach) continue;
    if (!any) plan.first = j;
    any = true;
    plan.lastNear = j;
  }
  if (!any) return plan;
  plan.from = Plan::From::Snapshot;
  plan.first = plan.first > kLeadFrames ? plan.first - kLeadFrames : 0;
  plan.first -= plan.first % kSnapshotEvery;
  return plan;
}

void writeRecord(const LevelSim& sim, const std::vector<NeighbourAnomaly>& anomalies, bool completed,
                 bool endedEarly, uint64_t frames, Record* r) {
  r->noticedAt = sim.noticedAt;
  r->caughtAt = sim.caughtAt;
  r->chaseSeconds = sim.chaseSeconds;
  r->completed = completed;
  r->endedEarly = endedEarly;
  r->frames = frames;
  r->anomalyCount = static_cast<int>(std::min<size_t>(anomalies.size(), kMostAnomalies));
  for (int k = 0; k < r->anomalyCount; ++k)
    r->anomalies[k] = {static_cast<int>(anomalies[k].kind), anomalies[k].at, anomalies[k].where.x,
                       anomalies[k].where.y, anomalies[k].where.z};
  r->done = 1;
}

// A forked run: the player put on his cell in the undisturbed world, played on until its outcome
// is known, written to the shared record. Never returns.
[[noreturn]] void runFork(LevelSim& sim, const Patrol& p, const Plan& plan, Vec3 at, int stance, Record* r,
                          sem_t* slot) {
  uint64_t before = sim.frames();
  sim.act(putPlayerLine(at));
  uint64_t j = 0;
  if (plan.from == Plan::From::Start) {
    if (stance == 1) crouchNow(sim);
  } else {
    j = plan.first;
  }
  bool completed = false, endedEarly = false;
  for (; j < p.frames && sim.caughtAt < 0; ++j) {
    sim.step();
    if (sim.completed()) {
      completed = true;
      break;
    }
    // Past the last frame in which he could tell the player from nobody, and still walking the
    // undisturbed patrol: the rest of the run is the undisturbed run's.
    if (plan.from == Plan::From::Snapshot && j >= plan.lastNear && sim.noticedAt < 0 &&
        sim.neighbour()->position() == p.his[j + 1]) {
      endedEarly = true;
      break;
    }
  }
  std::vector<NeighbourAnomaly> anomalies = sim.anomalies;
  if (endedEarly)
    for (auto& later : p.anomalies) {
      const NeighbourAnomaly& n = later.second;
      bool shown = std::any_of(anomalies.begin(), anomalies.end(), [&](auto& m) { return m.kind == n.kind; });
      if (later.first > j && !shown) anomalies.push_back(n);
    }
  writeRecord(sim, anomalies, completed, endedEarly, sim.frames() - before, r);
  sem_post(slot);
  _exit(0);
}

// A fork at a snapshot that forks the cell runs starting there, one a free slot, and waits for
// them: forking takes the time of copying the process's page tables (milliseconds on a virtual
// machine), so the forks are spread over processes rather than made one after another by the
// undisturbed run. A run that dies gives its slot back through here. Never returns.
[[noreturn]] void runLeader(LevelSim& sim, const Patrol& p, const std::vector<Plan>& plans,
                            const std::vector<size_t>& runs, const std::vector<Vec3>& at, int stance,
                            SharedRecords& records) {
  std::set<pid_t> running;
  auto reap = [&](int flags) {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, flags)) > 0;) {
      running.erase(pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) sem_post(records.slots());
      if (flags == 0) return;
    }
  };
  for (size_t k : runs) {
    for (;;) {
      timespec until{};
      clock_gettime(CLOCK_REALTIME, &until);
      until.tv_nsec += 50'000'000;
      if (until.tv_nsec >= 1'000'000'000) until.tv_sec += 1, until.tv_nsec -= 1'000'000'000;
      if (sem_timedwait(records.slots(), &until) == 0) break;
      reap(WNOHANG);
    }
    pid_t pid = fork();
    if (pid == 0) runFork(sim, p, plans[k], at[k], stance, &records[k], records.slots());
    if (pid < 0) {
      sem_post(records.slots());  // left undone: run the slow way afterwards
      continue;
    }
    running.insert(pid);
    reap(WNOHANG);
  }
  while (!running.empty()) {
    size_t before = running.size();
    reap(0);
    if (running.size() == before) break;  // nothing left to wait for
  }
  _exit(0);
}

// Forks that run at once, at most `jobs` of them.
class Forks {
 public:
  explicit Forks(int jobs) : jobs_(std::max(1, jobs)) {}
  ~Forks() { waitAll(); }

  // Runs `child` in a fork of this process; false when no fork could be made.
  template <typename F>
  bool run(F&& child) {
    while (static_cast<int>(running_.size()) >= jobs_) reapOne();
    for (;;) {
      pid_t pid = fork();
      if (pid == 0) child();
      if (pid > 0) {
        running_.insert(pid);
        return true;
      }
      if (errno != EAGAIN || running_.empty()) return false;
      reapOne();
    }
  }
  void waitAll() {
    while (!running_.empty()) reapOne();
  }

 private:
  void reapOne() {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid > 0)
      running_.erase(pid);
    else if (errno == ECHILD)
      running_.clear();
  }
  int jobs_;
  std::set<pid_t> running_;
};

StanceResult resultOf(const Record& r, std::vector<NeighbourAnomaly>* anomalies) {
  StanceResult s;
  s.simulated = true;
  s.noticedAt = r.noticedAt;
  s.caughtAt = r.caughtAt;
  s.chaseSeconds = r.chaseSeconds;
  s.completed = r.completed;
  s.frames = r.frames;
  anomalies->clear();
  for (int k = 0; k < r.anomalyCount; ++k)
    anomalies->push_back({static_cast<NeighbourAnomaly::Kind>(r.anomalies[k].kind), r.anomalies[k].at,
                          Vec3{r.anomalies[k].x, r.anomalies[k].y, r.anomalies[k].z}});
  return s;
}

// The quick runs of one stance; false when they cannot be used (the slow way does the cells).
bool quickStance(const SharedScenes& scenes, LevelAnalysis& a, const std::vector<size_t>& cells, int stance,
                 int jobs, std::vector<std::vector<NeighbourAnomaly>>* seen, DangerRunStats* stats) {
  Patrol p;
  if (!playPatrol(scenes, a, a.seconds, stance, &p, &stats->frames)) return false;
  SharedRecords records(cells.size(), jobs);
  if (!records.ok()) return false;

  std::vector<Plan> plans(cells.size());
  std::map<uint64_t, std::vector<size_t>> byFirst;  // snapshot runs by the frame they start before
  std::vector<size_t> fromStart;
  for (size_t k = 0; k < cells.size(); ++k) {
    plans[k] = planRun(p, putPoint(a.cells[cells[k]].at), stance);
    if (plans[k].from == Plan::From::Start) fromStart.push_back(k);
    if (plans[k].from == Plan::From::Snapshot) byFirst[plans[k].first].push_back(k);
  }

  // The undisturbed run once more, forked on the way: a leader for each snapshot's runs (a few
  // for a crowded one, so that no one process forks them all).
  std::vector<Vec3> at(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) at[k] = putPoint(a.cells[cells[k]].at);
  LevelSim sim(scenes, a.level);
  Vec3 far;
  if (!quietStart(sim, &far, a) || !singleThreaded()) return false;
  {
    Forks leaders(jobs);
    auto lead = [&](const std::vector<size_t>& runs) {
      for (size_t from = 0; from < runs.size(); from += kRunsALeader) {
        std::vector<size_t> part(
            runs.begin() + static_cast<std::ptrdiff_t>(from),
            runs.begin() + static_cast<std::ptrdiff_t>(std::min(runs.size(), from + kRunsALeader)));
        if (!leaders.run([&] { runLeader(sim, p, plans, part, at, stance, records); })) return false;
      }
      return true;
    };
    if (!lead(fromStart)) return false;
    if (stance == 1) crouchNow(sim);
    auto next = byFirst.begin();
    for (uint64_t j = 0; j < p.frames && next != byFirst.end(); ++j) {
      // A world that took another way than the first undisturbed run would give forks of another
      // run than the one planned.
      if (!(sim.neighbour()->position() == p.his[j])) return false;
      if (next->first == j) {
        if (!lead(next->second)) return false;
        ++next;
      }
      sim.step();
    }
    leaders.waitAll();
  }
  stats->frames += sim.frames();

  std::vector<NeighbourAnomaly> quiet;
  for (auto& [after, n] : p.anomalies) quiet.push_back(n);
  for (size_t k = 0; k < cells.size(); ++k) {
    size_t i = cells[k];
    std::vector<NeighbourAnomaly>& slot = (*seen)[i * 2 + stance];
    if (plans[k].from == Plan::From::Quiet) {
      StanceResult r;
      r.simulated = true;
      a.cells[i].stance[stance] = r;
      slot = quiet;
      ++stats->quiet;
      continue;
    }
    const Record& r = records[k];
    if (!r.done) {
      // Its process died: simulated again the slow way, so that a crash shows as itself.
      a.cells[i].stance[stance] = simulateCell(scenes, a.level, a.cells[i], stance, a.seconds, &slot);
      stats->frames += a.cells[i].stance[stance].frames;
      ++stats->fromStart;
      continue;
    }
    a.cells[i].stance[stance] = resultOf(r, &slot);
    stats->frames += r.frames;
    ++(plans[k].from == Plan::From::Start ? stats->fromStart : stats->fromSnapshot);
    stats->endedEarly += r.endedEarly;
  }
  return true;
}

}  // namespace

void simulateDangerCells(const SharedScenes& scenes, LevelAnalysis& a, const std::vector<size_t>& cells,
                         int jobs, bool fromStart, std::vector<std::vector<NeighbourAnomaly>>* seen,
                         DangerRunStats* stats) {
  seen->resize(std::max(seen->size(), a.cells.size() * 2));
  bool quick[2] = {false, false};
  if (!fromStart)
    for (int stance = 0; stance < 2; ++stance)
      quick[stance] = quickStance(scenes, a, cells, stance, jobs, seen, stats);
  stats->quick = quick[0] && quick[1];
  std::vector<size_t> slow;
  for (size_t k = 0; k < cells.size(); ++k)
    for (int stance = 0; stance < 2; ++stance)
      if (!quick[stance]) slow.push_back(k * 2 + stance);
  runParallel(jobs, slow.size(), [&](size_t t) {
    size_t i = cells[slow[t] / 2];
    int stance = static_cast<int>(slow[t] % 2);
    a.cells[i].stance[stance] =
        simulateCell(scenes, a.level, a.cells[i], stance, a.seconds, &(*seen)[i * 2 + stance]);
  });
  stats->fromStart += slow.size();
  for (size_t t : slow) stats->frames += a.cells[cells[t / 2]].stance[t % 2].frames;
}

}  // namespace hush
