#include <algorithm>

#include "platform/fps_kit.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsCameraLook, 0) {
  HUSH_FIELD(FpsCameraLook, body);
  HUSH_FIELD(FpsCameraLook, sensitivity);
  HUSH_FIELD(FpsCameraLook, minTouchX);
  HUSH_FIELD(FpsCameraLook, minPitch);
  HUSH_FIELD(FpsCameraLook, maxPitch);
  HUSH_FIELD(FpsCameraLook, lookYaw);
  HUSH_FIELD(FpsCameraLook, lookPitch);
}

void FpsCameraLook::onEnable() {
  // A drag made while the view was locked does not turn it once it is unlocked.
  lookYaw = 0;
  lookPitch = 0;
}

void FpsCameraLook::update() {
  if (lookYaw != 0 || lookPitch != 0) {
    float yaw = lookYaw, pitch = lookPitch;
    lookYaw = lookPitch = 0;
    look(yaw, pitch);
  }
  for (const Touch& t : world().input().touches()) {
    if (t.phase != TouchPhase::Moved || t.x < minTouchX) continue;
    // A drag upward (positive dy, screen y grows upward) looks up.
    look(t.dx * sensitivity, t.dy * sensitivity);
  }
}

void FpsCameraLook::look(float yawDeg, float pitchDeg) {
  if (!isActiveAndEnabled()) return;
  GameObject& turned = body ? *body : gameObject();
  if (yawDeg != 0) turned.rotateAround(Vec3::up(), yawDeg);
  if (pitchDeg == 0) return;
  // Euler X grows downward; read the current pitch as degrees up in [-180, 180).
  float x = gameObject().localEulerAngles().x;
  float up = x > 180 ? 360 - x : -x;
  float wanted = std::clamp(up + pitchDeg, minPitch, maxPitch);
  // A camera already outside the limits (turned by a cutscene) is not pulled back by a drag.
  if ((pitchDeg > 0 && wanted < up) || (pitchDeg < 0 && wanted > up)) return;
  gameObject().rotate({-(wanted - up), 0, 0});
}

}  // namespace hush
