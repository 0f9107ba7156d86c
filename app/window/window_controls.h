// A desktop's keys, mouse and game controller to game input. Input reaches the game only as the
// replay verbs do (the input reader's move values and holds, the camera look, the back key,
// button presses) and each change is handed to the recorder the moment it is applied, so that a
// recorded session replays to the same end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ref.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

class WindowControls {
 public:
  // Receives each applied input as a replay line without its time ("move 0 1").
  using Recorder = std::function<void(const std::string&)>;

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
  // Each back key press reaches the game in a step of its own, as two releases would on a phone.
  void back() { ++backPending_; }
  void press(Button& button) { presses_.emplace_back(&button); }
  // Drops what was held and queued (the window lost the keyboard).
  void releaseAll();

  // Applies what is held and queued to the world, before a step.
  void apply(World& world, const Recorder& record);

 private:
  float walkX_ = 0, walkY_ = 0;
  bool run_ = false;
  bool crouch_ = false;
  float yaw_ = 0, pitch_ = 0;
  int backPending_ = 0;
  std::vector<Ref<Button>> presses_;
};

}  // namespace hush
