#include "house/door_hint.h"

#include <cmath>

#include "level/level_flow.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(DoorHint, 0) {
  HUSH_FIELD(DoorHint, level);
  HUSH_FIELD(DoorHint, GM);
  HUSH_FIELD(DoorHint, doorSimple);
  HUSH_FIELD(DoorHint, doorGlow);
  HUSH_FIELD(DoorHint, rend);
  HUSH_FIELD(DoorHint, duration);
  HUSH_FIELD(DoorHint, startGlow);
}

void DoorHint::start() {
  rend = component<MeshRenderer>();
  if (rend && doorSimple) rend->setMaterial(*doorSimple);
  auto* manager = componentOn<LevelFlow>(GM);
  startGlow = manager && level == manager->currentLevel();
}

namespace {

// 0 plain, 1 full glow, at a game clock reading: a ping-pong of period 2 × duration.
float glowFactor(double time, float duration) {
  double period = 2.0 * duration;
  double p = std::fmod(time, period);
  if (p < 0) p += period;
  double v = p <= duration ? p : period - p;
  return static_cast<float>(v / duration);
}

}  // namespace

void DoorHint::update() {
  // A pulse of no length has no factor to give; the door keeps the look it has.
  if (!startGlow || !rend || !doorSimple || !doorGlow || !(duration > 0)) return;
  rend->material().lerp(*doorSimple, *doorGlow, glowFactor(world().clock().time(), duration));
}

}  // namespace hush
