// Input reaching the game the way a replay's verbs do, for every front end: the input reader's
// move values and holds, the camera look, the back key and button presses. Each change is handed
// to the recorder the moment it is applied, as a replay line without its time, so that a session
// recorded in any front end replays to the same end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ref.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush {

class GameInput {
 public:
  // Receives each applied input as a replay line without its time ("move 0 1").
  using Recorder = std::function<void(const std::string&)>;

  // What a front end holds before a step: the walk (-1 to 1 on each axis), the run and the crouch
  // inputs (a crouch press is the input going down for one step and up again), and a turn of
  // the view in degrees.
  struct Held {
    float moveX = 0, moveY = 0;
    bool run = false, crouch = false;
    float yaw = 0, pitch = 0;
  };

  // Each back key press reaches the game in a step of its own, as two releases would on a phone.
  void back() { ++backPending_; }
  void press(Button& button) { presses_.emplace_back(&button); }

  // Applies what is held and queued to the world, before a step.
  void apply(World& world, const Held& held, const Recorder& record);

 private:
  int backPending_ = 0;
  std::vector<Ref<Button>> presses_;
};

// The replay name of a button's object, or empty when no replay could name it (two objects that
// share its path).
std::string replayName(World& world, GameObject& o);

}  // namespace hush
