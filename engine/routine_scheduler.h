// Runs resumable routines: who waits for what, and when each is due.
//
// Game-time and real-time waits sit in two heaps ordered by due time; next-frame and until waits
// in plain lists. Every entry carries the slot's generation, so a routine stopped while waiting
// leaves behind entries that are simply skipped. A routine never resumes twice in one frame: an
// entry made in the current frame waits for a later one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/routine.h"

namespace hush {

class Component;
class GameObject;
class Log;

class Scheduler final : public RoutineScheduler {
 public:
  Scheduler(const Clock& clock, Log& log);
  ~Scheduler() override;

  // Runs the routine's first step at once; returns its slot and generation.
  std::pair<uint32_t, uint32_t> start(Component& owner, Routine routine);
  void stop(uint32_t slot, uint32_t generation);
  bool running(uint32_t slot, uint32_t generation) const;
  // Stops every routine owned by components of this object.
  void stopAllOf(GameObject& object);
  void stopAllOf(Component& owner);
  // Resumes every routine whose wait is over.
  void resumeDue();
  size_t activeCount() const { return slots_.size() - free_.size(); }

  void waitGame(uint32_t slot, double seconds) override;
  void waitReal(uint32_t slot, double seconds) override;
  void waitFrame(uint32_t slot) override;
  void waitUntil(uint32_t slot, bool (*test)(const void*), const void* context) override;

 private:
  struct Slot {
    Routine::Handle handle;
    Component* owner = nullptr;
    GameObject* object = nullptr;
    uint32_t generation = 0;
    uint32_t prev = UINT32_MAX, next = UINT32_MAX;  // the owning object's list
    bool running = false;
    bool stopRequested = false;
    bool live = false;
  };
  struct Timed {
    double due;
    uint64_t frame;
    uint32_t slot, generation;
    bool operator>(const Timed& o) const { return due > o.due; }
  };
  struct Framed {
    uint64_t frame;
    uint32_t slot, generation;
  };
  struct Until {
    uint64_t frame;
    uint32_t slot, generation;
    bool (*test)(const void*);
    const void* context;
  };

  bool current(uint32_t slot, uint32_t generation) const {
    return slot < slots_.size() && slots_[slot].live && slots_[slot].generation == generation;
  }
  void resume(uint32_t slot);
  void release(uint32_t slot);
  void drainHeap(std::vector<Timed>& heap, double now);

  const Clock& clock_;
  Log& log_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<Timed> gameHeap_, realHeap_, deferred_;
  std::vector<Framed> frameWaits_, frameWork_;
  std::vector<Until> untils_, untilWork_;
};

}  // namespace hush
