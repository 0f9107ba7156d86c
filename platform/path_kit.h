// The waypoint path kit: a path of waypoint objects and a mover that walks its object along it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"

namespace hush {

class WaypointPath : public Component {
  HUSH_COMPONENT(WaypointPath)
 public:
  std::vector<Ref<GameObject>> waypoints;  // in walking order

  int32_t count() const { return static_cast<int32_t>(waypoints.size()); }
};

// Walks its object from waypoint to waypoint of `path` at `speed` world units per second of game
// time, turned to face the way it goes. It sets off by itself when it starts, toward
// `currentWaypoint`, and stands still once it has reached the last waypoint (or starts over, with
// `loop`).
class PathMover : public Component {
  HUSH_COMPONENT(PathMover)
 public:
  Ref<WaypointPath> path;
  float speed = 2;
  int32_t currentWaypoint = 0;  // the waypoint it walks to
  bool loop = false;

  void start() override;
  void update() override;

  // Ends the walk where the object is.
  void stop() { moving_ = false; }
  // Points the mover at another waypoint; a new target sets a stopped mover going again. An index
  // outside the path is logged and changes nothing.
  void setCurrentWaypoint(int32_t index);
  bool moving() const { return moving_; }

 private:
  bool moving_ = false;
};

}  // namespace hush
