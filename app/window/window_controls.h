// A desktop's keys, mouse and game controller to game input, which reaches the game as the replay
// verbs do (see GameInput), so that a recorded session replays to the same end.
#pragma once

#include "app/frontend/game_input.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

class WindowControls {
 public:
  using Recorder = GameInput::Recorder;

  // Degrees of turn per pixel of mouse motion.
  float sensitivity = 0.15f;

  // What is held now, read before each step: the walk keys (-1, 0 or 1 on each axis, or a stick's
  // value) and the run key.
  void setWalk(float x, float y) {
    walkX_ = x;
    walkY_ = y;
  }
  void setRun(bool held) { run_ = held; }
  // Mouse motion in pixels (right and down), or a stick's turn in degrees.
  void addMouse(float dx, float dy) {
    yaw_ += dx * sensitivity;
    pitch_ -= dy * sensitivity;
  }
  void addLook(float yawDeg, float pitchDeg) {
    yaw_ += yawDeg;
    pitch_ += pitchDeg;
  }
  // A crouch press: the crouch input goes down for one step and up again.
  void crouch() { crouch_ = true; }
  void back() { input_.back(); }
  void press(Button& button) { input_.press(button); }
  // Drops what was held and queued (the window lost the keyboard).
  void releaseAll();

  // Applies what is held and queued to the world, before a step.
  void apply(World& world, const Recorder& record);

 private:
  float walkX_ = 0, walkY_ = 0;
  bool run_ = false;
  bool crouch_ = false;
  float yaw_ = 0, pitch_ = 0;
  GameInput input_;
};

}  // namespace hush
