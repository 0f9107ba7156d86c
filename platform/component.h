// Components: the behaviour an object carries.
//
//   Component   the base of every component class: its object and world, the enabled flag, the
//               calls the frame loop makes (awake, onEnable, start, update, triggers, collisions,
//               onDestroy), resumable routines, timed calls of its operations by name, and its
//               log lines.
//
// A component class also declares its class description (HUSH_COMPONENT in the class body,
// HUSH_CLASS in its .cpp); see platform/class_description.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/game_object.h"

namespace hush {

class Collider;
struct Collision;
struct ClassInfo;
class Routine;

class Component : public Object {
 public:
  Component() = default;
  // A component copy starts as a fresh component: fields are copied through the field table.
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  virtual const ClassInfo& classInfo() const = 0;

  // Components come from the engine's block pool (see engine/block_pool.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  GameObject& gameObject() const { return *object_; }
  World& world() const { return object_->world(); }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
  bool started() const { return started_; }

  template <class T>
  T* component() const {
    return object_->component<T>();
  }

  // Calls from the frame loop.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*collision*/) {}
  virtual void onDestroy() {}

  // Resting: a component whose update has nothing to do until something happens to it (a door
  // standing shut) calls rest(), and the frame's walk passes it by; wakeUp() puts it back, walked
  // from the next merge of the update list: within the same frame when woken before the updates
  // (a trigger, a collision, a call by name: these wake it by themselves), from the next frame
  // otherwise. A resting component that changes its own state from a routine wakes itself.
  void rest();
  void wakeUp();
  bool resting() const { return resting_; }

  // Resumable routines: the first step runs at once, inside this call.
  struct RoutineId {
    uint32_t slot = UINT32_MAX, generation = 0;
  };
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  bool routineRunning(RoutineId id) const;
  void stopAllRoutines();

  // Timed calls of one of this class's operations by name, on the game clock.
  void invoke(std::string_view operation, float delay);
  bool isInvoking(std::string_view operation) const;
  void cancelInvoke(std::string_view operation);
  void cancelInvoke();

  // Writes one plain line to the debug log.
  void log(std::string_view line) const;
  // Writes a line that reports an error (see Log::error).
  void logError(std::string_view line) const;

 private:
  friend class World;
  friend class GameObject;
  friend struct WorldAccess;
  void refreshRunnable();

  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool awoken_ = false;
  bool destroyMarked_ = false;
  bool runnable_ = false;           // enabled, started and active in hierarchy: what update() needs
  bool activeEnabledSeen_ = false;  // last state reported through onEnable/onDisable
  bool resting_ = false;            // out of the update list until woken
  uint64_t sequence_ = 0;           // creation order, for ties in execution order
  size_t updateIndex_ = SIZE_MAX;
};

}  // namespace hush
