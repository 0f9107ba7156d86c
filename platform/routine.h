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
#include <new>
#include <type_traits>
#include <utility>

namespace hush {

namespace detail {

// Free coroutine frames of the calling thread, one stack for each 16 bytes of size. Every call
// of one routine asks for the same size, so after its first frames have ended a start takes a
// frame, and an end gives it back, in a few instructions inlined at the call. The stacks are
// arrays of addresses rather than lists threaded through the frames, so that taking one frame
// does not wait for a read of the last one's memory. Empty or full stacks and large frames go to
// the engine's pool. Under the address sanitizer frames come from malloc, one each, so that a
// use after the end is still caught.
inline constexpr std::size_t kFrameGranule = 16;
inline constexpr std::size_t kFrameClasses = 128;  // frames up to 2 KiB
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFrameListsBypassed = true;
#else
inline constexpr bool kFrameListsBypassed = false;
#endif
struct FrameStack {
  void** frames;
  uint32_t count, capacity;
};
extern thread_local constinit FrameStack freeFrames[kFrameClasses];
void* routineAllocate(std::size_t size);
void routineFree(void* p, std::size_t size) noexcept;
inline std::size_t frameClass(std::size_t size) { return size == 0 ? 0 : (size - 1) / kFrameGranule; }

// What a suspended routine waits for: set by the awaiter as the routine suspends, and read by the
// scheduler when the step returns to it. No call through the scheduler's interface is made on
// the way, so a step that ends on a wait costs the switch into the routine and back.
enum class WaitKind : uint8_t { None, Game, Real, Frame, Until };

}  // namespace detail

class Routine {
 public:
  struct promise_type {
    // Written by the awaiter before the scheduler reads them, so left unset by the start.
    double seconds;             // a Game or Real wait's length
    bool (*test)(const void*);  // an Until wait's predicate
    const void* context;        // and the awaiter that holds it, in this frame
    std::exception_ptr error;
    detail::WaitKind wait = detail::WaitKind::None;
    bool running = false;        // in a step, or in its until() predicate
    bool stopRequested = false;  // stopped from in there: it ends once it returns

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    static void* operator new(std::size_t size) {
      if constexpr (!detail::kFrameListsBypassed) {
        std::size_t c = detail::frameClass(size);
        if (c < detail::kFrameClasses) {
          detail::FrameStack& free = detail::freeFrames[c];
          if (free.count != 0) return free.frames[--free.count];
        }
      }
      return detail::routineAllocate(size);
    }
    static void operator delete(void* p, std::size_t size) noexcept {
      if constexpr (!detail::kFrameListsBypassed) {
        std::size_t c = detail::frameClass(size);
        if (c < detail::kFrameClasses) {
          detail::FrameStack& free = detail::freeFrames[c];
          if (free.count != free.capacity) {
            free.frames[free.count++] = p;
            return;
          }
        }
      }
      detail::routineFree(p, size);
    }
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

struct WaitSeconds {
  double seconds;
  bool realTime;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = realTime ? detail::WaitKind::Real : detail::WaitKind::Game;
    p.seconds = seconds;
  }
  void await_resume() const noexcept {}
};

struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = detail::WaitKind::Frame; }
  void await_resume() const noexcept {}
};

// The predicate lives in the awaiter, inside the coroutine frame, for as long as the wait lasts.
template <class Pred>
struct WaitUntil {
  Pred pred;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = detail::WaitKind::Until;
    p.test = [](const void* ctx) { return static_cast<bool>((*static_cast<const Pred*>(ctx))()); };
    p.context = &pred;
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
