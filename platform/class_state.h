// Class-wide state: what a component class keeps for all its instances for as long as the app
// runs (the single-object references, the loading screen's counter, the leaderboard bridge, the
// gesture results). A new run of the app starts with it afresh: each such class registers how to
// clear its own, and the host calls resetClassState() before it builds its world, so the host
// need not know which classes keep any.
//
// Each such variable is thread_local: a world lives on one thread, and several worlds may run side
// by side on threads of their own (the level analysis does), each with the class-wide state of its
// own run. A reset clears the calling thread's.
#pragma once

namespace hush {

using ClassStateReset = void (*)();

// At namespace scope in the class's .cpp:
//   static const ClassStateRegistration resetLoadingTimer{[] { LoadingTimer::iterator = 0; }};
struct ClassStateRegistration {
  explicit ClassStateRegistration(ClassStateReset reset);
};

// Runs every registered reset, in no particular order (each touches only its own class).
void resetClassState();

}  // namespace hush
