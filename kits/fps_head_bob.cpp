#include <algorithm>
#include <cmath>

#include "platform/fps_kit.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsHeadBob, 0) {
  HUSH_FIELD(FpsHeadBob, head);
  HUSH_FIELD(FpsHeadBob, amplitude);
  HUSH_FIELD(FpsHeadBob, frequency);
}

namespace {
float axisOf(Vec3 v, int axis) { return axis == 0 ? v.x : v.y; }
Vec3 withAxis(Vec3 v, int axis, float value) {
  (axis == 0 ? v.x : v.y) = value;
  return v;
}
}  // namespace

void FpsHeadBob::start() {
  if (head) rest_ = axisOf(head->localPosition(), axis());
  rested_ = true;
}

void FpsHeadBob::update() {
  if (!head) return;
  float dt = world().clock().deltaTime();
  auto* walker = walker_.get(gameObject());
  bool walking = dt > 0 && walker && walker->isActiveAndEnabled() && walker->lastStep() > 1e-5f;
  if (walking) {
    // Faster steps bob faster: a run sways at twice the walking rate.
    float pace = walker->walkSpeed > 0 ? walker->lastStep() / dt / walker->walkSpeed : 1;
    phase_ += dt * frequency * pace;
    offset_ = amplitude * wave(phase_);
  } else if (offset_ != 0) {
    float settle = amplitude * 4 * dt;
    offset_ = offset_ > 0 ? std::max(0.0f, offset_ - settle) : std::min(0.0f, offset_ + settle);
    if (offset_ == 0) phase_ = 0;
  } else {
    return;  // at rest: leave the head to whoever else moves it
  }
  head->setLocalPosition(withAxis(head->localPosition(), axis(), rest_ + offset_));
}

void FpsHeadBob::onDisable() {
  // Taking control away (a result screen, a cutscene) must not freeze the head mid-sway.
  if (head && rested_ && offset_ != 0) head->setLocalPosition(withAxis(head->localPosition(), axis(), rest_));
  offset_ = 0;
  phase_ = 0;
}

}  // namespace hush
