/*
 * Jitters the object's local position while shakeDuration is above zero, then puts it back where
 * the shake found it.
 */
#include "platform/fps_kit.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsCameraShake, 0) {
  HUSH_FIELD(FpsCameraShake, shakeDuration);
  HUSH_FIELD(FpsCameraShake, shakeAmount);
  HUSH_FIELD(FpsCameraShake, decreaseFactor);
}

void FpsCameraShake::update() {
  if (shakeDuration > 0) {
    // The rest position is taken once per shake; taking it every frame would add the offsets up
    // and let the object drift.
    if (!shaking_) {
      origin_ = gameObject().localPosition();
      shaking_ = true;
    }
    auto next = [this] {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      return static_cast<float>(noise_ & 0xffff) / 32767.5f - 1;  // -1 to 1
    };
    float x = next(), y = next(), z = next();
    gameObject().setLocalPosition(origin_ + Vec3{x, y, z} * shakeAmount);
    // With decreaseFactor 2, a shakeDuration of 1 runs out in half a second.
    shakeDuration -= world().clock().deltaTime() * decreaseFactor;
  } else if (shaking_) {
    shakeDuration = 0;
    shaking_ = false;
    gameObject().setLocalPosition(origin_);
  }
}

}  // namespace hush
