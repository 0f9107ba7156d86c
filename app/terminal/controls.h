// Keys to game input. Terminals report presses and their repeats but never releases, so a held
// key counts as held until a short while after its last repeat. A press that comes alone is a
// tap: a short step, or a turn by a fixed angle. Presses close together are a held key repeating,
// which walks or turns on until shortly after the last.
//
// Input reaches the game only as the replay verbs do (the input reader's move values and holds,
// the camera look, the back key, button presses), and each change is written to the recorder the
// moment it is applied, so a recorded session replays to the same end.
#pragma once

#include <string>

#include "app/frontend/game_input.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

struct KeyEvent {
  enum Kind { Char, Up, Down, Left, Right, Enter, Tab, BackTab, Escape, Click, Resize, Interrupt, Help };
  Kind kind = Char;
  int ch = 0;        // for Char
  int x = 0, y = 0;  // for Click
};

class Controls {
 public:
  // A tap walks a short, exact step, and turns by a fixed angle, so that a doorway can be lined up;
  // a held key (its repeats coming close together) walks and turns on, faster.
  static constexpr double kTapSeconds = 0.12;      // 0.3 m at walking pace
  static constexpr double kRepeatHold = 0.15;      // seconds each repeat extends a held key
  static constexpr double kRepeatGap = 0.2;        // presses closer than this are a key's repeats
  static constexpr float kTapTurnDegrees = 15;     // a tap of A or D
  static constexpr float kTurnDegreesPerStep = 2;  // 120 degrees a second while held
  // Walking ahead into a wall with an opening within this much to one side, the player is
  // sidestepped toward it: a doorway lined up by a person on a keyboard is often a little off.
  static constexpr float kSteerReach = 0.6f;

  using Recorder = GameInput::Recorder;

  // A key at real time `now`; false when it means nothing to the controls.
  bool key(const KeyEvent& e, double now);
  // Queues a button press (from a number key, Enter or a click).
  void press(Button& button) { input_.press(button); }
  void back() { input_.back(); }
  // Ends walking on by itself (Shift-W, Shift-S).
  void stopWalkingOn() { autoWalk_ = 0; }

  // Applies what is held and queued to the world, before a step taken at real time `now`.
  void apply(World& world, double now, const Recorder& record);

  bool running() const { return run_; }
  bool walkingOn() const { return autoWalk_ != 0; }
  bool walking(double now) const;

 private:
  enum Hold { Forward, Backward, TurnLeft, TurnRight, SideLeft, SideRight, HoldCount };
  // Returns whether the press is a repeat of a held key.
  bool hold(Hold h, double now);
  void turn(Hold h, double now);
  // -1 or 1 to sidestep toward an opening just beside a wall the player walks into, else 0.
  static float steer(World& world);
  bool held(Hold h, double now) const { return until_[h] > now; }

  double until_[HoldCount] = {};
  double lastPress_[HoldCount] = {-1, -1, -1, -1, -1, -1};
  int autoWalk_ = 0;  // 1 or -1 while walking on by itself (Shift-W, Shift-S)
  bool run_ = false;
  bool crouchPress_ = false;
  float lookPending_ = 0;
  GameInput input_;
};

}  // namespace hush
