// Keys to game input. Terminals report presses and their repeats but never releases, so a held
// key counts as held until a short while after its last repeat: the first press holds long enough
// to bridge the keyboard's delay before repeating starts, each repeat a little longer.
//
// Input reaches the game only as the replay verbs do (the input reader's move values and holds,
// the camera look, the back key, button presses), and each change is written to the recorder the
// moment it is applied, so a recorded session replays to the same end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

struct KeyEvent {
  enum Kind { Char, Up, Down, Left, Right, Enter, Tab, BackTab, Escape, Click, Resize, Interrupt };
  Kind kind = Char;
  int ch = 0;        // for Char
  int x = 0, y = 0;  // for Click
};

class Controls {
 public:
  static constexpr double kFirstHold = 0.55;       // seconds a first press holds
  static constexpr double kRepeatHold = 0.15;      // seconds each repeat extends it
  static constexpr float kTurnDegreesPerStep = 2;  // 120 degrees a second at 60 steps
  static constexpr float kLookStep = 45;

  // Receives each applied input as a replay line without its time ("move 0 1").
  using Recorder = std::function<void(const std::string&)>;

  // A key at real time `now`; false when it means nothing to the controls.
  bool key(const KeyEvent& e, double now);
  // Queues a button press (from a number key, Enter or a click).
  void press(Button& button) { presses_.emplace_back(&button); }
  // Each back key press reaches the game in a step of its own, as two releases would on a phone.
  void back() { ++backPending_; }

  // Applies what is held and queued to the world, before a step taken at real time `now`.
  void apply(World& world, double now, const Recorder& record);

  bool running() const { return run_; }
  bool walking(double now) const;

 private:
  enum Hold { Forward, Backward, TurnLeft, TurnRight, SideLeft, SideRight, HoldCount };
  void hold(Hold h, double now);
  bool held(Hold h, double now) const { return until_[h] > now; }

  double until_[HoldCount] = {};
  int autoWalk_ = 0;  // 1 or -1 while walking on by itself (Shift-W, Shift-S)
  bool run_ = false;
  bool crouchPress_ = false;
  float lookPending_ = 0;
  int backPending_ = 0;
  std::vector<Ref<Button>> presses_;
};

// The replay name of a button's object, or empty when no replay could name it (two objects that
// share its path).
std::string replayName(World& world, GameObject& o);

}  // namespace hush
