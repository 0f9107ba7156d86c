// One simulation of a level for the analysis: a headless host of its own, the level played from
// its start (the objective read, as a person reads it), driven through the replay verbs, and
// what the neighbour does frame by frame. Every simulation is a world of its own, so many run side
// by side, one a thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/host/host.h"
#include "app/replay/replay.h"
#include "engine/scene_file.h"
#include "platform/world.h"

namespace hush {

// The scene files read and parsed once and shared, read-only, by every simulation's host. The
// engine cannot copy a built world, so each simulation builds its own from the parsed scene; its
// navigation mesh comes from the bake cache that the first simulation wrote.
class SharedScenes final : public SceneSource {
 public:
  explicit SharedScenes(std::string directory) : files_(std::move(directory)) {}
  std::shared_ptr<const SceneData> read(const std::string& scene, std::string* error) const override;
  void build(World& world, const SceneData& data) const override { files_.build(world, data); }
  const std::string& directory() const { return files_.directory(); }

 private:
  SceneFiles files_;
  mutable std::mutex mutex_;  // taken at scene loads only, never during a frame
  mutable std::map<std::string, std::shared_ptr<const SceneData>> parsed_;
};

// What the neighbour did in one simulation that a designer would call a fault.
struct NeighbourAnomaly {
  enum class Kind { FrozenChase, Flicker, OffMesh };
  Kind kind;
  double at = 0;  // game seconds since the level's start
  Vec3 where;     // the neighbour's position
};
const char* anomalyName(NeighbourAnomaly::Kind kind);

class LevelSim {
 public:
  static constexpr double kStep = 1.0 / 60;  // the replays' frame

  LevelSim(const SharedScenes& scenes, int level);
  ~LevelSim();

  // Plays from the scene's load until the level is on (its objective confirmed, the opening
  // cutscene of level 1 skipped). False with the reason when it does not get there.
  bool reachStart(std::string* error);

  // Runs one replay line now (its time is this frame's) and records it. False when it failed.
  bool act(const std::string& verbAndArguments);
  // One frame, with the neighbour watched.
  void step();
  void stepSeconds(double seconds);

  // Game seconds since the level started.
  double playSeconds() const;
  uint64_t frames() const { return frames_; }
  // A replay line's time for an action before the next frame.
  std::string timeNow() const;
  // The lines run so far, as a replay file's lines.
  const std::vector<std::string>& lines() const { return lines_; }

  World& world() { return host_->world(); }
  GameObject* player() const { return player_; }
  // The neighbour's object (null in a level without him), and his patrol speed.
  GameObject* neighbour() const { return neighbour_ ? &neighbour_->gameObject() : nullptr; }
  float neighbourWalkSpeed() const;
  // A number field of the neighbour's controller, or `fallback` without one.
  float neighbourFloat(std::string_view field, float fallback) const;
  GameObject* object(const std::string& ref);
  bool pressable(const std::string& ref);

  bool failed() const;
  bool completed() const;
  bool chasing() const;
  bool crouched() const;

  // The first frame's play time of each happening, or -1.
  double noticedAt = -1, caughtAt = -1;
  double chaseSeconds = 0;
  std::vector<NeighbourAnomaly> anomalies;

 private:
  void watchNeighbour();

  int level_;
  std::string prefsDir_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<ReplayActor> actor_;
  uint64_t frames_ = 0;
  uint64_t startFrame_ = 0;
  double startClock_ = 0;
  bool started_ = false;
  std::vector<std::string> lines_;
  GameObject* player_ = nullptr;
  // The level manager and the neighbour are read through their field tables, by field name, as
  // the replays read them: the program sees the game only through the engine.
  Component* manager_ = nullptr;
  Component* neighbour_ = nullptr;
  bool* levelComplete_ = nullptr;
  bool* levelFailed_ = nullptr;
  bool* canPatrol_ = nullptr;
  bool* caught_ = nullptr;
  // The watch on the neighbour.
  bool wasChasing_ = false;
  std::deque<double> switches_;
  double stillSince_ = -1;
  Vec3 stillAt_;
  bool reportedFrozen_ = false, reportedFlicker_ = false, reportedOffMesh_ = false;
};

// The replay line that puts the player at a point (to the millimetre).
std::string putPlayerLine(Vec3 at);

// Runs `count` tasks on `jobs` threads (task i gets i); each thread takes the next task when it
// is done with one, so no lock is held while a task runs.
void runParallel(int jobs, size_t count, const std::function<void(size_t)>& task);

// The machine's cores.
int machineCores();

}  // namespace hush
