#include "engine/routine_scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "engine/block_pool.h"
#include "engine/world_access.h"
#include "engine/world_impl.h"
#include "platform/log.h"
#include "platform/object.h"

namespace hush {

namespace detail {

thread_local constinit FrameStack freeFrames[kFrameClasses] = {};

namespace {
BlockPool& framePool() { return threadPool<struct RoutineFrames>(); }

thread_local constinit bool framesClosed = false;

// Gives the thread's free frames back to its pool as the thread ends, so that the next thread
// that takes the pool finds them there. Made after the pool's own holder (the first refill asks
// for the pool first), it goes before it; frames that end on the thread after it (a routine of
// a world kept in a static, at the process's exit) go to the pool one by one.
struct FrameStacksReturn {
  ~FrameStacksReturn() {
    BlockPool& pool = framePool();
    for (std::size_t c = 0; c < kFrameClasses; ++c) {
      FrameStack& free = freeFrames[c];
      for (uint32_t i = 0; i < free.count; ++i) pool.release(free.frames[i], (c + 1) * kFrameGranule);
      std::free(free.frames);
      free = {};
    }
    framesClosed = true;
  }
};

void returnFramesAtThreadEnd() {
  framePool();
  thread_local FrameStacksReturn returnAtEnd;
  (void)returnAtEnd;
}
}  // namespace

// The stack for this size is empty: a frame from the pool, of the whole class's size, so that
// it can serve any routine of the class once it is free.
void* routineAllocate(std::size_t size) {
  if (kFrameListsBypassed) return framePool().allocate(size);
  std::size_t c = frameClass(size);
  if (c >= kFrameClasses) return framePool().allocate(size);
  returnFramesAtThreadEnd();
  return framePool().allocate((c + 1) * kFrameGranule);
}

// The stack for this size is full (or the frame is large): the stack grows, so that a steady
// frame of the game, which ends as many routines as it starts, finds room.
void routineFree(void* ptr, std::size_t size) noexcept {
  std::size_t c = frameClass(size);
  if (kFrameListsBypassed || c >= kFrameClasses || framesClosed) {
    framePool().release(ptr, kFrameListsBypassed || c >= kFrameClasses ? size : (c + 1) * kFrameGranule);
    return;
  }
  // A thread may end frames it never made (a world handed over to it).
  returnFramesAtThreadEnd();
  FrameStack& free = freeFrames[c];
  uint32_t capacity = free.capacity == 0 ? 64 : free.capacity * 2;
  auto* frames = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
  if (!frames) {
    framePool().release(ptr, (c + 1) * kFrameGranule);
    return;
  }
  if (free.count != 0) std::memcpy(frames, free.frames, free.count * sizeof(void*));
  std::free(free.frames);
  free.frames = frames;
  free.capacity = capacity;
  free.frames[free.count++] = ptr;
}

}  // namespace detail

namespace {
constexpr size_t kSpareBuffers = 8;
}

Scheduler::Wheel::Wheel() : buckets_(kBuckets) {
  spare_.reserve(kSpareBuffers);
  // Lanes get their rings now: a lane first taken late in a level (a door's first hold) would
  // otherwise allocate in that frame.
  for (Lane& lane : lanes_) lane.reserve();
}

void Scheduler::Wheel::Lane::reserve() {
  if (capacity_ == 0) grow();
}

// The only allocation of a lane: it keeps the queue in order from the front.
void Scheduler::Wheel::Lane::grow() {
  size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
  auto bigger = std::make_unique_for_overwrite<Timed[]>(capacity);
  for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & mask_];
  ring_ = std::move(bigger);
  capacity_ = capacity;
  mask_ = capacity - 1;
  head_ = 0;
}

void Scheduler::Wheel::addToAnyLane(const Timed& t, double length) {
  if (length <= kLongestLane) {
    int free = -1;
    for (int i = 0; i < kLanes; ++i) {
      Lane& lane = lanes_[i];
      if (lane.length == length && lane.held()) {
        lastLane_ = i;
        lane.push(t.due, t.slot, t.generation);
        return;
      }
      if (free < 0 && !lane.held()) free = i;
    }
    if (free >= 0) {
      lanes_[free].length = length;
      lanes_[free].push(t.due, t.slot, t.generation);
      lastLane_ = free;
      return;
    }
  }
  add(t);
}

void Scheduler::Wheel::add(const Timed& t) {
  int64_t k = tick(t.due);
  if (k < next_) k = next_;
  if (k - next_ < kBuckets) {
    auto& bucket = buckets_[static_cast<size_t>(k % kBuckets)];
    if (bucket.capacity() == 0 && !spare_.empty()) {
      bucket.swap(spare_.back());
      spare_.pop_back();
    }
    bucket.push_back(t);
  } else {
    far_.push_back(t);
    std::push_heap(far_.begin(), far_.end(), std::greater<>{});
  }
}

void Scheduler::Wheel::Lane::takeDue(double now, std::unique_ptr<Timed[]>& out, size_t& outCapacity,
                                     size_t& taken) {
  // The lane is in due order: the due run is found by halving.
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (ring_[(head_ + mid) & mask_].due <= now)
      lo = mid + 1;
    else
      hi = mid;
  }
  taken = lo;
  if (taken == 0) return;
  if (outCapacity < taken) {
    // Grown to the longest run seen, then kept: a steady frame does not allocate.
    out = std::make_unique_for_overwrite<Timed[]>(capacity_);
    outCapacity = capacity_;
  }
  size_t first = std::min(taken, capacity_ - head_);
  std::copy_n(&ring_[head_], first, out.get());
  std::copy_n(&ring_[0], taken - first, out.get() + first);
  head_ = (head_ + taken) & mask_;
  count_ -= taken;
}

template <class F>
void Scheduler::Wheel::drainBuckets(double now, F& resume) {
  int64_t last = tick(now);
  if (last < next_) return;
  // Waits that have come within the wheel's reach join it first. A frame longer than the wheel
  // (a hitch, a debugger stop, a large time scale) can reach waits still in the far heap: those
  // are due now, and go straight to this drain.
  work_.clear();
  while (!far_.empty() && (tick(far_.front().due) - next_ < kBuckets || far_.front().due <= now)) {
    std::pop_heap(far_.begin(), far_.end(), std::greater<>{});
    Timed t = far_.back();
    far_.pop_back();
    if (t.due <= now)
      work_.push_back(t);
    else
      add(t);
  }
  bool longFrame = !work_.empty() || last - next_ >= kBuckets;
  // Every bucket the clock has reached is emptied before anything resumes, so that waits queued
  // by the resumed routines are not walked again in this drain. A long frame can pass more than
  // the whole wheel: never walk a bucket twice.
  int64_t first = std::max(next_, last - kBuckets + 1);
  for (int64_t k = first; k <= last; ++k) {
    auto& bucket = buckets_[static_cast<size_t>(k % kBuckets)];
    if (bucket.empty()) continue;
    if (work_.empty()) {
      work_.swap(bucket);
    } else {
      work_.insert(work_.end(), bucket.begin(), bucket.end());
      bucket.clear();
    }
    if (bucket.capacity() != 0 && spare_.size() < kSpareBuffers) {
      spare_.push_back(std::move(bucket));
      bucket = {};
    }
  }
  // Buckets keep their waits in the order they began; a frame that passed the whole wheel
  // gathered them out of order, so put them back in order of due time (ties as they began).
  if (longFrame)
    std::stable_sort(work_.begin(), work_.end(),
                     [](const Timed& a, const Timed& b) { return tick(a.due) < tick(b.due); });
  for (const Timed& t : work_) {
    if (t.due <= now)
      resume(t);
    else
      add(t);
  }
  work_.clear();
  next_ = last;  // the last bucket is only partly past
}

Scheduler::Scheduler(const Clock& clock, Log& log) : clock_(clock), log_(log) {
  slots_.reserve(256);
  links_.reserve(256);
  free_.reserve(256);
  frameWaits_.reserve(64);
  frameWork_.reserve(64);
  untils_.reserve(64);
  untilWork_.reserve(64);
}

Scheduler::~Scheduler() {
  for (auto& s : slots_)
    if (s.handle) s.handle.destroy();
}

Component::RoutineId Component::startRoutine(Routine routine) {
  // A switched-off object runs no routines: the coroutine is dropped unstarted.
  if (!object_->activeInHierarchy_ || destroyMarked_) return {};
  auto [slot, generation] = world().impl().scheduler.start(*this, routine.release());
  return {slot, generation};
}

void Component::stopRoutine(RoutineId id) { world().impl().scheduler.stop(id.slot, id.generation); }

bool Component::routineRunning(RoutineId id) const {
  return world().impl().scheduler.running(id.slot, id.generation);
}

void Component::stopAllRoutines() { world().impl().scheduler.stopAllOf(*this); }

inline std::pair<uint32_t, uint32_t> Scheduler::start(Component& owner, Routine::Handle h) {
  if (!h) return {UINT32_MAX, 0};
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    links_.emplace_back();
    // Every slot is on the free list at most once: room for all of them now means no release
    // allocates, however many routines end in one frame.
    if (free_.capacity() < slots_.capacity()) free_.reserve(slots_.capacity());
  }
  Slot& s = slots_[slot];
  s.handle = h;
  uint32_t generation = s.generation;
  link(slot, owner);
  step(slot, generation, h);
  return {slot, generation};
}

// At the head of the object's list.
void Scheduler::link(uint32_t slot, Component& owner) {
  GameObject& object = owner.gameObject();
  uint32_t& head = WorldAccess::firstRoutine(object);
  Link& l = links_[slot];
  l.owner = &owner;
  l.object = &object;
  l.prev = UINT32_MAX;
  l.next = head;
  if (head != UINT32_MAX) links_[head].prev = slot;
  head = slot;
}

// The switch into the routine and back. The frame stays where it is whatever the step did (the
// slot vector may have moved, if it started routines): what follows reads the promise.
inline void Scheduler::enter(Routine::promise_type& p, Routine::Handle h) {
  // A routine that suspends on an awaiter of its own kind (none of ours) waits for nothing.
  p.wait = detail::WaitKind::None;
  p.running = true;
  h.resume();
  p.running = false;
}

inline void Scheduler::step(uint32_t slot, uint32_t generation, Routine::Handle h) {
  enter(h.promise(), h);
  settle(slot, generation, h);
}

// A timed wait, the common case, is filed here; the rest below.
inline void Scheduler::settle(uint32_t slot, uint32_t generation, Routine::Handle h) {
  const Routine::promise_type& p = h.promise();
  // A routine that noted a wait has suspended on it: it is not done.
  if ((p.wait == detail::WaitKind::Game || p.wait == detail::WaitKind::Real) && !p.stopRequested) {
    bool game = p.wait == detail::WaitKind::Game;
    double now = game ? clock_.time() : clock_.realTime();
    double due = now + p.seconds;
    if (due > now) {
      (game ? gameWaits_ : realWaits_).add(due, slot, generation, p.seconds);
      return;
    }
  }
  queue(slot, generation, h);
}

void Scheduler::queue(uint32_t slot, uint32_t generation, Routine::Handle h) {
  const Routine::promise_type& p = h.promise();
  if (h.done() || p.stopRequested) {
    end(slot, h);
    return;
  }
  switch (p.wait) {
    // A timed wait that comes here is already due (no length, or too short to move the clock):
    // the first later frame is the answer.
    case detail::WaitKind::Game:
    case detail::WaitKind::Real:
    case detail::WaitKind::Frame:
      frameWaits_.push_back({clock_.frameCount(), slot, generation});
      return;
    case detail::WaitKind::Until:
      untils_.push_back({clock_.frameCount(), slot, generation, p.test, p.context});
      return;
    case detail::WaitKind::None:
      return;
  }
}

// The routine has returned, failed, or been stopped from inside itself.
void Scheduler::end(uint32_t slot, Routine::Handle h) {
  if (std::exception_ptr error = std::exchange(h.promise().error, nullptr)) logError(error, slot, "");
  release(slot);
}

void Scheduler::logError(std::exception_ptr error, uint32_t slot, std::string_view where) {
  std::string what = "routine stopped by an error" + std::string(where);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what += std::string(": ") + e.what();
  } catch (...) {
  }
  const Component* owner = links_[slot].owner;
  log_.error(owner ? objectFault(*owner, "", what) : what);
}

void Scheduler::release(uint32_t slot) {
  Slot& s = slots_[slot];
  Routine::Handle h = s.handle;
  if (!h) return;
  if (h.promise().running) {
    // Stopped from inside itself: it goes once it next suspends.
    h.promise().stopRequested = true;
    return;
  }
  Link& l = links_[slot];
  if (l.prev != UINT32_MAX)
    links_[l.prev].next = l.next;
  else
    WorldAccess::firstRoutine(*l.object) = l.next;
  if (l.next != UINT32_MAX) links_[l.next].prev = l.prev;
  l = Link{};
  s.handle = {};
  ++s.generation;
  free_.push_back(slot);
  h.destroy();
}

void Scheduler::stop(uint32_t slot, uint32_t generation) {
  if (current(slot, generation)) release(slot);
}

bool Scheduler::running(uint32_t slot, uint32_t generation) const {
  return current(slot, generation) && !slots_[slot].handle.promise().stopRequested;
}

void Scheduler::stopAllOf(GameObject& object) {
  uint32_t i = WorldAccess::firstRoutine(object);
  while (i != UINT32_MAX) {
    uint32_t next = links_[i].next;
    release(i);
    i = next;
  }
}

void Scheduler::stopAllOf(Component& owner) {
  uint32_t i = WorldAccess::firstRoutine(owner.gameObject());
  while (i != UINT32_MAX) {
    uint32_t next = links_[i].next;
    if (links_[i].owner == &owner) release(i);
    i = next;
  }
}

void Scheduler::drain(Wheel& wheel, detail::WaitKind kind, double now) {
  auto resumeCurrent = [this](const Timed& t) {
    const Slot& s = slots_[t.slot];
    if (s.generation == t.generation) step(t.slot, t.generation, s.handle);
  };
  wheel.drainBuckets(now, resumeCurrent);
  // The lanes after the buckets.
  for (Wheel::Lane& lane : wheel.lanes_) {
    if (lane.empty()) continue;
    if (kind == detail::WaitKind::Game)
      drainLane<detail::WaitKind::Game>(lane, now);
    else
      drainLane<detail::WaitKind::Real>(lane, now);
  }
}

// The loop that most resumes go through. A routine that waits for its lane's length again (a
// pulse, a letter, a patrol's pause) goes back to the lane's end from here, due after `now`, so
// not in this walk; anything else takes the general way.
template <detail::WaitKind kind>
void Scheduler::drainLane(Wheel::Lane& lane, double now) {
  size_t n;
  lane.takeDue(now, laneWork_, laneWorkCapacity_, n);
  if (n == 0) return;
  lane.walked = true;
  // Cleared on the way out however the walk ends (a failed allocation of a lane's room).
  struct Unwalk {
    Wheel::Lane& lane;
    ~Unwalk() { lane.walked = false; }
  } unwalk{lane};
  const double length = lane.length;
  const double due = now + length;
  // Too short to move the clock: such waits take the general way, to the next-frame list.
  const double back = due > now ? length : -1;
  // The entry is read again after the step rather than kept: the registers go to the lane.
  for (const Timed *t = laneWork_.get(), *end = t + n; t != end; ++t) {
    const Slot& s = slots_[t->slot];
    if (s.generation != t->generation) continue;
    Routine::Handle h = s.handle;
    Routine::promise_type& p = h.promise();
    enter(p, h);
    // A routine that noted a wait has suspended on it: it is not done.
    if (p.wait == kind && p.seconds == back && !p.stopRequested) {
      lane.push(due, t->slot, t->generation);
      continue;
    }
    settle(t->slot, t->generation, h);
  }
}

void Scheduler::resumeDue() {
  uint64_t frame = clock_.frameCount();
  drain(gameWaits_, detail::WaitKind::Game, clock_.time());
  drain(realWaits_, detail::WaitKind::Real, clock_.realTime());

  frameWork_.swap(frameWaits_);
  for (auto& f : frameWork_) {
    if (!current(f.slot, f.generation)) continue;
    if (f.frame >= frame)
      frameWaits_.push_back(f);
    else
      step(f.slot, f.generation, slots_[f.slot].handle);
  }
  frameWork_.clear();

  untilWork_.swap(untils_);
  for (auto& u : untilWork_) {
    // A stopped routine's predicate lives in a destroyed frame: never call it.
    if (!current(u.slot, u.generation)) continue;
    if (u.frame >= frame) {
      untils_.push_back(u);
      continue;
    }
    switch (test(u)) {
      case Test::Waiting:
        untils_.push_back(u);
        break;
      case Test::Holds:
        step(u.slot, u.generation, slots_[u.slot].handle);
        break;
      case Test::Stopped:
        break;
    }
  }
  untilWork_.clear();
}

Scheduler::Test Scheduler::test(const Until& u) {
  // The predicate runs inside the routine's frame, like its body: marked running, a stop from
  // within it (its object switched off) waits until it returns instead of freeing the frame
  // that holds the predicate.
  Routine::Handle h = slots_[u.slot].handle;
  Routine::promise_type& p = h.promise();
  p.running = true;
  bool holds = false;
  std::exception_ptr error;
  try {
    holds = u.test(u.context);
  } catch (...) {
    error = std::current_exception();
  }
  p.running = false;
  if (error) {
    logError(error, u.slot, " in its until()");
    release(u.slot);
    return Test::Stopped;
  }
  if (p.stopRequested) {
    release(u.slot);
    return Test::Stopped;
  }
  return holds ? Test::Holds : Test::Waiting;
}

}  // namespace hush
