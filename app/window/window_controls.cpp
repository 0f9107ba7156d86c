#include "app/window/window_controls.h"

#include <cmath>
#include <sstream>

#include "app/terminal/controls.h"
#include "platform/fps_kit.h"

namespace hush {

namespace {
std::string number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

Component* only(World& world, const char* className) {
  auto all = world.componentsOfClass(className);
  return all.size() == 1 ? all[0] : nullptr;
}

// Replays carry what a person can do; a stick's tiny drift or a hair of mouse motion is nothing.
float tidy(float v) { return std::fabs(v) < 1e-3f ? 0.0f : std::round(v * 1000) / 1000; }
}  // namespace

void WindowControls::releaseAll() {
  walkX_ = walkY_ = 0;
  run_ = false;
  yaw_ = pitch_ = 0;
}

void WindowControls::apply(World& world, const Recorder& record) {
  if (auto* reader = static_cast<FpsInputReader*>(only(world, "FpsInputReader"))) {
    float x = tidy(walkX_), y = tidy(walkY_);
    if (reader->moveX != x || reader->moveY != y) {
      reader->moveX = x;
      reader->moveY = y;
      record("move " + number(x) + " " + number(y));
    }
    if (reader->sprintHold != run_) {
      reader->sprintHold = run_;
      record(run_ ? "hold run" : "release run");
    }
    if (reader->crouchHold != crouch_) {
      reader->crouchHold = crouch_;
      record(crouch_ ? "hold crouch" : "release crouch");
    }
  }
  crouch_ = false;

  float yaw = tidy(yaw_), pitch = tidy(pitch_);
  yaw_ = pitch_ = 0;
  if (yaw != 0 || pitch != 0)
    if (auto* look = static_cast<FpsCameraLook*>(only(world, "FpsCameraLook"))) {
      look->lookYaw = yaw;
      look->lookPitch = pitch;
      record("look " + number(yaw) + " " + number(pitch));
    }

  if (backPending_ > 0) {
    world.input().releaseBackKey();
    record("key back");
    --backPending_;
  }
  for (Ref<Button>& b : presses_) {
    if (!b) continue;
    std::string name = replayName(world, b->gameObject());
    if (b->press())
      record(name.empty() ? "# pressed " + b->gameObject().path() + " (no replay name)" : "press " + name);
  }
  presses_.clear();
}

}  // namespace hush
