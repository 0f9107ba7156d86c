#include "app/window/window_controls.h"

#include <cmath>

namespace hush {

namespace {
// Replays carry what a person can do; a stick's tiny drift or a hair of mouse motion is nothing.
float tidy(float v) { return std::fabs(v) < 1e-3f ? 0.0f : std::round(v * 1000) / 1000; }
}  // namespace

void WindowControls::releaseAll() {
  walkX_ = walkY_ = 0;
  run_ = false;
  yaw_ = pitch_ = 0;
}

void WindowControls::apply(World& world, const Recorder& record) {
  GameInput::Held in;
  in.moveX = tidy(walkX_);
  in.moveY = tidy(walkY_);
  in.run = run_;
  in.crouch = crouch_;
  crouch_ = false;
  in.yaw = tidy(yaw_);
  in.pitch = tidy(pitch_);
  yaw_ = pitch_ = 0;
  input_.apply(world, in, record);
}

}  // namespace hush
