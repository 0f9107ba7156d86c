/*
 * Moves the object straight from waypoint to waypoint, beginning at currentWaypoint once start has
 * run. On reaching the last one it stops or, with loop set, heads for the first;
 * setCurrentWaypoint sets a stopped walk going again.
 */
#include "platform/log.h"
#include "platform/path_kit.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(PathMover, 0) {
  HUSH_FIELD(PathMover, path);
  HUSH_FIELD(PathMover, speed);
  HUSH_FIELD(PathMover, currentWaypoint);
  HUSH_FIELD(PathMover, loop);
}

void PathMover::start() { moving_ = true; }

void PathMover::setCurrentWaypoint(int32_t index) {
  if (!path || index < 0 || index >= path->count()) {
    logError(objectFault(*this, "path", "no waypoint " + std::to_string(index)));
    return;
  }
  currentWaypoint = index;
  moving_ = true;
}

void PathMover::update() {
  if (!moving_ || !path) return;
  if (currentWaypoint < 0 || currentWaypoint >= path->count()) {
    moving_ = false;
    return;
  }
  GameObject* target = path->waypoints[currentWaypoint].get();
  if (!target) {
    // A waypoint destroyed under the walk is skipped.
    ++currentWaypoint;
    return;
  }
  float step = speed * world().clock().deltaTime();
  if (step <= 0) return;
  Vec3 from = gameObject().position(), to = target->position();
  Vec3 flat{to.x - from.x, 0, to.z - from.z};
  // Height is left out of the facing, so a climb does not tilt the object; a target straight above
  // or below gives no direction and keeps the old one.
  if (flat.length() > 1e-4f) gameObject().setRotation(Quat::lookRotation(flat.normalized()));
  gameObject().setPosition(Vec3::moveTowards(from, to, step));
  // One waypoint at most is reached per update, and the rest of a long step is dropped.
  if (Vec3::distance(gameObject().position(), to) > 1e-4f) return;
  if (currentWaypoint + 1 < path->count())
    ++currentWaypoint;
  else if (loop)
    currentWaypoint = 0;
  else
    moving_ = false;
}

}  // namespace hush
