#include <algorithm>

#include "platform/fps_kit.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsBodyWalker, 0) {
  HUSH_FIELD(FpsBodyWalker, walkSpeed);
  HUSH_FIELD(FpsBodyWalker, runSpeed);
  HUSH_FIELD(FpsBodyWalker, crouchSpeed);
  HUSH_FIELD(FpsBodyWalker, bodyRadius);
  HUSH_FIELD(FpsBodyWalker, standHeight);
  HUSH_FIELD(FpsBodyWalker, crouched);
}

namespace {

// The nearest solid thing along a ray that is not the body itself. Walking passes through trigger
// volumes (destinations, hiding spots), so they must not stop it; the body's own capsule is
// stepped over in case the ray starts inside it.
bool solidHit(World& world, const GameObject& self, Vec3 origin, Vec3 dir, float length, RaycastHit* out) {
  Physics& physics = world.physics();
  bool savedTriggers = physics.queriesHitTriggers;
  physics.queriesHitTriggers = false;
  bool found = false;
  for (int tries = 0; tries < 3 && length > 0; ++tries) {
    RaycastHit hit;
    if (!physics.raycast(origin, dir, length, &hit)) break;
    bool isSelf = hit.object == &self || (hit.collider && &hit.collider->gameObject() == &self);
    if (!isSelf) {
      *out = hit;
      found = true;
      break;
    }
    float skip = hit.distance + 0.01f;
    origin = origin + dir * skip;
    length -= skip;
  }
  physics.queriesHitTriggers = savedTriggers;
  return found;
}

// The body's origin is at its feet. It is stopped by what stands at its knees or its waist, so a
// bed or a low table blocks it as a wall does, while a step lower than the knee is climbed.
constexpr float kWaist = 1.0f;
constexpr float kKnee = 0.5f;
constexpr float kStepHeight = 0.45f;
// How far below its feet the body still steps down (a ramp, a step); a deeper drop is a ledge that
// stops it as a wall does. Where there is no floor at all below, it walks on at its height.
constexpr float kMaxDrop = 1.0f;
constexpr float kFloorSearch = 50;

}  // namespace

void FpsBodyWalker::start() {
  auto* input = input_.get(gameObject());
  crouchWasHeld_ = input && input->crouchHold;
}

void FpsBodyWalker::update() {
  lastStep_ = 0;
  bumped_ = false;
  auto* input = input_.get(gameObject());
  if (!input || !input->isActiveAndEnabled()) return;

  if (input->crouchHold && !crouchWasHeld_) {
    if (!crouched)
      crouched = true;
    else if (roomToStand())
      crouched = false;
  }
  crouchWasHeld_ = input->crouchHold;

  float dt = world().clock().deltaTime();
  Vec3 wish{input->moveX, 0, input->moveY};
  float amount = wish.length();
  if (dt <= 0 || amount < 1e-3f) return;
  if (amount > 1) wish = wish / amount;  // a diagonal is no faster than straight ahead

  float speed = crouched ? crouchSpeed : input->sprintHold ? runSpeed : walkSpeed;
  Quat heading = Quat::euler(0, gameObject().eulerAngles().y, 0);
  Vec3 step = heading * wish * (speed * dt);
  Vec3 from = gameObject().position();

  // Slide along a wall: when the whole step is blocked, keep whichever of its parts is free.
  Vec3 moved;
  FloorSeen atEnd;
  if (!blocked(from, step, &atEnd)) {
    moved = step;
  } else {
    bumped_ = true;
    atEnd = {};
    Vec3 alongX{step.x, 0, 0}, alongZ{0, 0, step.z};
    if (!blocked(from, alongX)) moved += alongX;
    if (!blocked(from + moved, alongZ)) moved += alongZ;
  }
  if (moved.length() > 0) gameObject().setPosition(onFloor(from + moved, atEnd));
  lastStep_ = moved.length();
}

bool FpsBodyWalker::blocked(Vec3 from, Vec3 step, FloorSeen* atEnd) const {
  float length = step.length();
  if (length < 1e-6f) return false;
  RaycastHit hit;
  Vec3 dir = step / length;
  for (float height : {kKnee, kWaist})
    if (solidHit(world(), gameObject(), from + Vec3::up() * height, dir, length + bodyRadius, &hit))
      return true;
  FloorSeen seen;
  seen.looked = true;
  seen.found = floorBelow(from + step, &seen.y);
  if (atEnd) *atEnd = seen;
  return seen.found && seen.y < from.y - kMaxDrop;
}

bool FpsBodyWalker::floorBelow(Vec3 feet, float* y) const {
  RaycastHit hit;
  if (!solidHit(world(), gameObject(), feet + Vec3::up() * kStepHeight, Vec3{0, -1, 0}, kFloorSearch, &hit))
    return false;
  *y = hit.point.y;
  return true;
}

Vec3 FpsBodyWalker::onFloor(Vec3 feet, FloorSeen seen) const {
  if (!seen.looked) seen.found = floorBelow(feet, &seen.y);
  if (seen.found && seen.y >= feet.y - kMaxDrop) feet.y = seen.y;
  return feet;
}

bool FpsBodyWalker::roomToStand() const {
  // A shape cast of the standing body, by rays: up from the middle of the feet and from four
  // points near the rim of the body, so that a beam or a shelf edge over his shoulder counts.
  const float rim = bodyRadius * 0.9f;
  const Vec3 offsets[] = {{0, 0, 0}, {rim, 0, 0}, {-rim, 0, 0}, {0, 0, rim}, {0, 0, -rim}};
  Vec3 feet = gameObject().position() + Vec3::up() * 0.05f;
  for (Vec3 offset : offsets) {
    RaycastHit hit;
    if (solidHit(world(), gameObject(), feet + offset, Vec3::up(), standHeight, &hit)) return false;
  }
  return true;
}

}  // namespace hush
