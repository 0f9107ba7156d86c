// Resumable routines as C++20 coroutines.
//
//   Routine Door::Hold() {
//     co_await seconds(7);   // game time: stands still while the time scale is 0
//     Close();
//   }
//   startRoutine(Hold());    // the first step runs at once
//
// A wait of t is due at the clock reading of the frame in which it began plus t; the routine
// resumes in the first later frame whose clock has reached that, at most once a frame. A
// routine belongs to its component's object and stops for good when that object is switched off
// or destroyed. Coroutine frames come from a pool, so starting one does not touch the heap once
// the pool has warmed up.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

namespace hush {

class RoutineScheduler;

namespace detail {
void* routineAllocate(std::size_t size);
void routineFree(void* p, std::size_t size) noexcept;
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    uint32_t slot = UINT32_MAX;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    static void* operator new(std::size_t size) { return detail::routineAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::routineFree(p, size); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine over to the scheduler.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// What a suspended routine waits for. Predicates live in the awaiter, inside the coroutine frame.
class RoutineScheduler {
 public:
  virtual ~RoutineScheduler() = default;
  virtual void waitGame(uint32_t slot, double seconds) = 0;
  virtual void waitReal(uint32_t slot, double seconds) = 0;
  virtual void waitFrame(uint32_t slot) = 0;
  virtual void waitUntil(uint32_t slot, bool (*test)(const void*), const void* context) = 0;
};

struct WaitSeconds {
  double seconds;
  bool realTime;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    if (realTime)
      p.scheduler->waitReal(p.slot, seconds);
    else
      p.scheduler->waitGame(p.slot, seconds);
  }
  void await_resume() const noexcept {}
};

struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().scheduler->waitFrame(h.promise().slot); }
  void await_resume() const noexcept {}
};

template <class Pred>
struct WaitUntil {
  Pred pred;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().scheduler->waitUntil(
        h.promise().slot,
        [](const void* ctx) { return static_cast<bool>((*static_cast<const Pred*>(ctx))()); }, &pred);
  }
  void await_resume() const noexcept {}
};

// Seconds of game time (scaled; frozen at time scale 0).
inline WaitSeconds seconds(double t) { return {t, false}; }
// Seconds of real time, whatever the time scale.
inline WaitSeconds realSeconds(double t) { return {t, true}; }
inline WaitNextFrame nextFrame() { return {}; }
// Checked once a frame, from the next frame on.
//
// The predicate must be trivially destructible (capture `this`, plain pointers and numbers):
// g++ 12 destroys temporaries inside a co_await expression twice, so a capture that owns
// something (a shared_ptr, a string, a Ref) would corrupt memory. Keep such things in a local of
// the routine and capture a pointer to it.
template <class Pred>
WaitUntil<Pred> until(Pred pred) {
  static_assert(std::is_trivially_destructible_v<Pred>,
                "until(): capture only trivially destructible things (see the comment above)");
  return {std::move(pred)};
}

}  // namespace hush
