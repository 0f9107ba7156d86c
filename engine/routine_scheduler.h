// Runs resumable routines: who waits for what, and when each is due.
//
// Game-time and real-time waits sit in two timing wheels (buckets of 1/128 s over four seconds,
// with a heap for waits further off), so that queueing and taking a wait cost the same however
// many routines wait; next-frame and until waits sit in plain lists. A wait of a length that
// others are waiting for too goes to that length's lane instead, a queue in due order, which the
// drain takes after the buckets. Within a bucket or a lane, routines resume in the order they
// began waiting. Every entry carries the slot's generation, so a routine stopped while waiting
// leaves behind entries that are simply skipped. A routine never resumes twice in one frame: an
// entry made in the current frame waits for a later one.
//
// A routine's awaiter only notes in its promise what it waits for; the step returns here, where
// the wait is queued. So a drain is one loop over a bucket or a lane that checks each entry's
// generation, switches into the routine and files its next wait, with no call through an
// interface on the way.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/routine.h"

namespace hush {

class Component;
class GameObject;
class Log;

class Scheduler final {
 public:
  Scheduler(const Clock& clock, Log& log);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the routine's first step at once; returns its slot and generation.
  std::pair<uint32_t, uint32_t> start(Component& owner, Routine::Handle routine);
  void stop(uint32_t slot, uint32_t generation);
  bool running(uint32_t slot, uint32_t generation) const;
  // Stops every routine owned by components of this object.
  void stopAllOf(GameObject& object);
  void stopAllOf(Component& owner);
  // Resumes every routine whose wait is over.
  void resumeDue();
  size_t activeCount() const { return slots_.size() - free_.size(); }

 private:
  // What a resume looks up, 16 bytes a slot: the generation to check an entry against, and the
  // coroutine. A slot's generation goes up as its routine ends, so that entries left behind by a
  // routine stopped while it waited no longer match. Who owns the routine lives apart in Link.
  struct Slot {
    Routine::Handle handle;
    uint32_t generation = 0;
  };
  struct Link {
    Component* owner = nullptr;
    GameObject* object = nullptr;
    uint32_t prev = UINT32_MAX, next = UINT32_MAX;  // the owning object's list
  };
  // A timed wait. It always lies in the future of the frame that queued it (waits of no length
  // go to the next-frame list), so a drain never resumes a routine twice in one frame.
  struct Timed {
    double due;
    uint32_t slot, generation;
    bool operator>(const Timed& o) const { return due > o.due; }
  };
  class Wheel {
   public:
    static constexpr double kBucket = 1.0 / 128;
    static constexpr int64_t kBuckets = 512;
    Wheel();
    // `length` is the wait's length: waits of a length seen a moment ago take a lane instead.
    void add(double due, uint32_t slot, uint32_t generation, double length) {
      if (Lane& last = lanes_[lastLane_]; last.length == length && last.held())
        last.push(due, slot, generation);
      else
        addToAnyLane({due, slot, generation}, length);
    }
    void add(const Timed& t);
    // Calls `resume(entry)` for every entry of the buckets due by `now`.
    template <class F>
    void drainBuckets(double now, F& resume);

    // Routines that wait again and again for the same length (a pulse, a typewriter's letter, a
    // patrol's pause) queue in a lane of that length instead: begun in clock order, such waits
    // fall due in the same order, so a lane is a plain queue whose front is the next one due, and
    // neither the bucket arithmetic nor a sort touches them. A lane is kept for one length while
    // it holds waits and taken by another once it empties.
    class Lane {
     public:
      double length = 0;
      // While its due run is walked the lane keeps its length, empty or not: the routines of the
      // run, and others that begin a wait of its length meanwhile, go back to it.
      bool walked = false;
      bool empty() const { return count_ == 0; }
      bool held() const { return count_ != 0 || walked; }
      const Timed& front() const { return ring_[head_]; }
      void pop() {
        head_ = (head_ + 1) & mask_;
        --count_;
      }
      // Field by field: a whole entry built on the stack and copied in stalls on the store of
      // its parts.
      void push(double due, uint32_t slot, uint32_t generation) {
        if (count_ == capacity_) grow();
        Timed& e = ring_[(head_ + count_) & mask_];
        e.due = due;
        e.slot = slot;
        e.generation = generation;
        ++count_;
      }

      void reserve();
      // Moves the entries due by `now` from the front to `out`, which is made long enough.
      void takeDue(double now, std::unique_ptr<Timed[]>& out, size_t& outCapacity, size_t& taken);

     private:
      void grow();
      std::unique_ptr<Timed[]> ring_;
      size_t capacity_ = 0;  // a power of two, once used
      size_t mask_ = 0;      // the capacity less one
      size_t head_ = 0, count_ = 0;
    };
    static constexpr int kLanes = 4;
    Lane lanes_[kLanes];

   private:
    void addToAnyLane(const Timed& t, double length);

    // Lanes take lengths up to this; longer ones are rare enough for the far heap.
    static constexpr double kLongestLane = 60;
    int lastLane_ = 0;  // the lane the last wait went to: the next one likely goes there too

    // Saturates far beyond any clock reading, so that a wait of 1e30 s (or of infinity) parks in
    // the far heap instead of overflowing the conversion.
    static constexpr int64_t kNever = int64_t{1} << 60;
    static int64_t tick(double t) {
      double k = t / kBucket;
      if (!(k < static_cast<double>(kNever))) return kNever;
      return k > 0 ? static_cast<int64_t>(k) : 0;
    }
    std::vector<std::vector<Timed>> buckets_;
    std::vector<Timed> far_;  // min-heap of waits beyond the wheel
    // Buffers of walked buckets, handed to the next bucket that fills: a few buffers go round
    // instead of every bucket keeping the largest size it ever had.
    std::vector<std::vector<Timed>> spare_;
    std::vector<Timed> work_;  // the entries of the buckets being drained
    int64_t next_ = 0;         // the first tick not yet wholly past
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
    return slot < slots_.size() && slots_[slot].handle && slots_[slot].generation == generation;
  }
  // Runs a step of the routine and queues what it waits for next.
  void step(uint32_t slot, uint32_t generation, Routine::Handle h);
  void drain(Wheel& wheel, detail::WaitKind kind, double now);
  template <detail::WaitKind kind>
  void drainLane(Wheel::Lane& lane, double now);
  static void enter(Routine::promise_type& p, Routine::Handle h);
  void settle(uint32_t slot, uint32_t generation, Routine::Handle h);
  void queue(uint32_t slot, uint32_t generation, Routine::Handle h);
  void end(uint32_t slot, Routine::Handle h);
  enum class Test { Waiting, Holds, Stopped };
  Test test(const Until& u);
  void logError(std::exception_ptr error, uint32_t slot, std::string_view where);
  void release(uint32_t slot);
  void link(uint32_t slot, Component& owner);

  const Clock& clock_;
  Log& log_;
  std::vector<Slot> slots_;
  std::vector<Link> links_;
  std::vector<uint32_t> free_;
  Wheel gameWaits_, realWaits_;
  // A lane's due entries, taken from it at once: the walk over them is not disturbed by the
  // waits its routines queue at the lane's end.
  std::unique_ptr<Timed[]> laneWork_;
  size_t laneWorkCapacity_ = 0;
  std::vector<Framed> frameWaits_, frameWork_;
  std::vector<Until> untils_, untilWork_;
};

}  // namespace hush
