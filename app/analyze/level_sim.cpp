/*
 * Plays one level by turning verbs into replay lines in act() and advancing the world a fixed
 * frame at a time in step(). Both share the frame counter, which supplies the time of each
 * recorded line. reachStart() has to run first: it finds the manager, player and neighbour, keeps
 * pointers to their fields and starts the play clock. From then on step() also calls
 * watchNeighbour(), which fills in the public results. The scene cache and the thread helper let
 * many such simulations run at once.
 */
#include "app/analyze/level_sim.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/refs.h"
#include "platform/class_description.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/ui.h"

namespace hush {

std::shared_ptr<const SceneData> SharedScenes::read(const std::string& scene, std::string* error) const {
  // Held through the file read as well, so threads asking for the same scene at once wait for one
  // parse. A failed read is not stored, and the next call tries again.
  std::lock_guard lock(mutex_);
  auto it = parsed_.find(scene);
  if (it != parsed_.end()) return it->second;
  auto data = files_.read(scene, error);
  if (data) parsed_[scene] = data;
  return data;
}

const char* anomalyName(NeighbourAnomaly::Kind kind) {
  switch (kind) {
    case NeighbourAnomaly::Kind::FrozenChase:
      return "frozen chase";
    case NeighbourAnomaly::Kind::Flicker:
      return "patrol-chase flicker";
    case NeighbourAnomaly::Kind::OffMesh:
      return "off the navigation mesh";
  }
  return "";
}

namespace {
// A line's time: at most this frame's clock and above the last one's, so that `hush replay`
// runs it before the same frame.
std::string timeText(uint64_t frames) {
  // Rounded down, never to nearest: frame 1 is at 0.01666..., written 0.0166, while 0.0167 would
  // fall after the frame it belongs to.
  double t = std::floor(static_cast<double>(frames) * LevelSim::kStep * 1e4) / 1e4;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", t);
  return buf;
}

constexpr double kFrozenSeconds = 2;     // in a chase without moving longer than this
constexpr int kMostSwitchesASecond = 4;  // patrol and chase swapped more often than this
constexpr float kStillDistance = 0.05f;
constexpr float kOffMeshDistance = 0.3f;  // his feet this far from the mesh, sideways

// Checks the field's type and whether it is an array before giving its address, which is what
// makes the callers' casts valid. The pointer leads into the component itself, so it reads live
// values and must not outlive it.
void* member(Component* c, std::string_view name, FieldType type, bool array = false) {
  if (!c) return nullptr;
  const FieldInfo* f = c->classInfo().field(name);
  return f && f->type == type && f->array == array ? f->member(*c) : nullptr;
}
bool* boolMember(Component* c, std::string_view name) {
  return static_cast<bool*>(member(c, name, FieldType::Bool));
}
GameObject* objectMember(Component* c, std::string_view name) {
  auto* r = static_cast<Ref<GameObject>*>(member(c, name, FieldType::Object));
  return r ? r->get() : nullptr;
}
}  // namespace

namespace {
// Every simulation writes the level number to its own preference file, which the store flushes to
// the disk: on a disk, thousands of those flushes would keep the threads waiting, so the files go
// to memory where the machine has a memory file system.
std::string prefsFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path(ec);
  // mkdtemp writes the folder's final name over the X's, so it needs this writable string.
  std::string tmpl = (base / "hush-analyze-XXXXXX").string();
  if (char* made = mkdtemp(tmpl.data())) return made;
  return std::string();
}
}  // namespace

LevelSim::LevelSim(const SharedScenes& scenes, int level) : level_(level) {
  prefsDir_ = prefsFolder();
  Host::Options options;
  options.prefsDir = prefsDir_;
  options.scenesDir = scenes.directory();
  // Only the address is passed on, so the shared scenes must outlive this simulation.
  options.sharedScenes = &scenes;
  host_ = std::make_unique<Host>(std::move(options));
  actor_ = std::make_unique<ReplayActor>(*host_);
}

LevelSim::~LevelSim() {
  // The actor was built on the host and goes first; the folder is removed only once the host that
  // uses it is gone.
  actor_.reset();
  host_->kill();  // nothing of a simulation needs saving
  host_.reset();
  std::error_code ec;
  if (!prefsDir_.empty()) std::filesystem::remove_all(prefsDir_, ec);
}

// Text that does not parse to exactly one action is refused and left out of the record. A line
// that parses is recorded before it runs, even if it then fails.
bool LevelSim::act(const std::string& verbAndArguments) {
  std::string line = timeText(frames_) + " " + verbAndArguments;
  std::vector<ReplayAction> parsed;
  std::string error;
  if (!parseReplay(line, &parsed, &error) || parsed.size() != 1) return false;
  lines_.push_back(line);
  return actor_->run(parsed[0]);
}

GameObject* LevelSim::object(const std::string& ref) {
  std::string error;
  return resolveObject(world(), ref, &error);
}

// A missing object simply counts as not pressable, so callers can poll for a button before it
// exists.
bool LevelSim::pressable(const std::string& ref) {
  GameObject* o = object(ref);
  if (!o || !o->activeInHierarchy()) return false;
  auto* b = o->component<Button>();
  return b && b->enabled() && b->interactable;
}

bool LevelSim::reachStart(std::string* error) {
  act("load MainGame");
  act("pref level " + std::to_string(level_));
  // The opening cutscene of level 1 offers its skip button once it has been seen.
  if (level_ == 1) act("pref Level1CutScene 1");
  const double most = 120;  // real seconds: the longest cutscene is far shorter
  GameObject* levelObject = nullptr;
  // Counted in frames, about 7200 of them, because the game clock may stand still while the time
  // scale is 0.
  while (static_cast<double>(frames_) * kStep < most) {
    step();
    if (!manager_) {
      auto all = world().componentsOfClass("ScriptManager");
      if (!all.empty()) {
        manager_ = all.front();
        levelComplete_ = boolMember(manager_, "levelcomplete");
        levelFailed_ = boolMember(manager_, "levelfailed");
      }
    }
    if (!manager_) continue;
    levelObject = nullptr;
    auto* levels =
        static_cast<std::vector<Ref<GameObject>>*>(member(manager_, "levels", FieldType::Object, true));
    // Levels count from 1, so level 3 is element 2; the range is checked before indexing.
    if (!levels || level_ < 1 || static_cast<size_t>(level_) > levels->size()) {
      *error = "no level " + std::to_string(level_);
      return false;
    }
    levelObject = (*levels)[level_ - 1].get();
    // An active level object is not enough: the clock must run too, so until then the loop keeps
    // pressing whatever button is offered.
    if (levelObject && levelObject->activeInHierarchy() && world().clock().timeScale() > 0) break;
    if (pressable("Canvas/SkipButton")) act("press Canvas/SkipButton");
    if (pressable("GameManager:AnimateText.okBtn")) act("press GameManager:AnimateText.okBtn");
  }
  if (!levelObject || !levelObject->activeInHierarchy()) {
    *error = "level " + std::to_string(level_) + " did not start within " + std::to_string(int(most)) + " s";
    return false;
  }
  player_ = objectMember(manager_, "player");
  if (GameObject* n = objectMember(manager_, "neighbour"))
    neighbour_ = n->componentOfClass("NeighbourController");
  canPatrol_ = boolMember(neighbour_, "canPatrol");
  caught_ = boolMember(neighbour_, "caught");
  // Both flags or no neighbour at all: chasing() dereferences them after testing only neighbour_.
  if (!canPatrol_ || !caught_) neighbour_ = nullptr;
  started_ = true;
  startFrame_ = frames_;
  startClock_ = world().clock().time();
  return player_ != nullptr;
}

std::string LevelSim::timeNow() const { return timeText(frames_); }

double LevelSim::playSeconds() const { return started_ ? host_->world().clock().time() - startClock_ : 0; }

bool LevelSim::failed() const { return levelFailed_ && *levelFailed_; }
bool LevelSim::completed() const { return levelComplete_ && *levelComplete_; }

float LevelSim::neighbourWalkSpeed() const { return neighbourFloat("walkSpeed", 2); }

float LevelSim::neighbourFloat(std::string_view field, float fallback) const {
  auto* value = static_cast<float*>(member(neighbour_, field, FieldType::Float));
  return value ? *value : fallback;
}

// A chase is inferred: he is active, not allowed to patrol and has not caught the player.
bool LevelSim::chasing() const {
  return neighbour_ && neighbour_->gameObject().activeInHierarchy() && !*canPatrol_ && !*caught_;
}

bool LevelSim::crouched() const {
  auto* w = player_ ? player_->component<FpsBodyWalker>() : nullptr;
  return w && w->crouched;
}

void LevelSim::step() {
  world().step(kStep);
  actor_->afterFrame();
  // Counted before the watch runs, so a line recorded after this step gets the time of the frame
  // just finished.
  ++frames_;
  if (started_) watchNeighbour();
}

void LevelSim::stepSeconds(double seconds) {
  // Rounded to the nearest frame: 1.5 s is 90 frames, even if the division lands a hair below.
  uint64_t n = static_cast<uint64_t>(std::llround(seconds / kStep));
  for (uint64_t i = 0; i < n; ++i) step();
}

void LevelSim::watchNeighbour() {
  double t = playSeconds();
  bool chase = chasing();
  // Comes before the return below, which ends the watch for good once a catch is recorded.
  if (caughtAt < 0 && failed()) {
    caughtAt = t;
    // Caught within his catch range in the frame he noticed: no chase frame came first.
    if (noticedAt < 0) noticedAt = t;
  }
  if (!neighbour_ || !neighbour_->gameObject().activeInHierarchy() || caughtAt >= 0) return;
  if (chase) {
    chaseSeconds += kStep;
    if (noticedAt < 0) noticedAt = t;
  }
  if (chase != wasChasing_) {
    // Keeps the changes of the last second. Changes at 10.0, 10.2, 10.4, 10.6 and 10.8 make five
    // and are reported; spaced 0.3 s apart, no more than four remain.
    switches_.push_back(t);
    while (!switches_.empty() && switches_.front() < t - 1.0) switches_.pop_front();
    if (static_cast<int>(switches_.size()) > kMostSwitchesASecond && !reportedFlicker_) {
      reportedFlicker_ = true;
      anomalies.push_back({NeighbourAnomaly::Kind::Flicker, t, neighbour_->gameObject().position()});
    }
  }
  wasChasing_ = chase;
  Vec3 at = neighbour_->gameObject().position();
  if (chase) {
    // Measured from where he was first still, not from the last frame, so a slow creep adds up and
    // restarts the count.
    if (stillSince_ < 0 || Vec3::distance(at, stillAt_) > kStillDistance) {
      stillSince_ = t;
      stillAt_ = at;
    } else if (t - stillSince_ > kFrozenSeconds && !reportedFrozen_) {
      reportedFrozen_ = true;
      // Dated from when he stopped: still since 12.0, he is found out just after 14.0 and reported
      // at 12.0.
      anomalies.push_back({NeighbourAnomaly::Kind::FrozenChase, stillSince_, at});
    }
  } else {
    // Forgets the spot, so that pauses in two separate chases are not added together.
    stillSince_ = -1;
  }
  // Checked a few times a second: a query of the mesh costs more than the rest of the watch.
  if (!reportedOffMesh_ && (frames_ % 10) == 0) {
    Vec3 onMesh;
    bool on = world().navigation().samplePosition(at, 2, &onMesh);
    // Height is ignored: a mesh point 0.2 aside and 0.5 below passes, one 0.4 aside does not.
    float sideways = std::hypot(onMesh.x - at.x, onMesh.z - at.z);
    if (!on || sideways > kOffMeshDistance) {
      reportedOffMesh_ = true;
      anomalies.push_back({NeighbourAnomaly::Kind::OffMesh, t, at});
    }
  }
}

// Carries no time of its own; act() puts that in front.
std::string putPlayerLine(Vec3 at) {
  char put[128];
  std::snprintf(put, sizeof put, "put ScriptManager.player %.3f %.3f %.3f", at.x, at.y, at.z);
  return put;
}

void runParallel(int jobs, size_t count, const std::function<void(size_t)>& task) {
  // Never more threads than tasks: 8 jobs for 3 tasks become 3. With no tasks, one worker runs and
  // finds nothing to do.
  jobs = std::max(1, std::min<int>(jobs, static_cast<int>(count)));
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic counter gives each index to one worker, but tasks may finish in any order and
    // overlap, so results belong in separate slots.
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  if (jobs == 1) return worker();
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  // The workers use this function's locals by reference, so it cannot return before they end.
  for (auto& t : threads) t.join();
}

int machineCores() {
  unsigned n = std::thread::hardware_concurrency();
  // The library may answer 0 when it cannot tell.
  return n ? static_cast<int>(n) : 1;
}

}  // namespace hush
