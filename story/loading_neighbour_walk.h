// The neighbour's figure on the loading screen: it walks its waypoint path (moved by the path
// kit's mover on its object) with the walk animation on, stands for 3 s at "Waypoint 5" or
// "Waypoint 6", then heads for the last waypoint with the walk on again.
#pragma once

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/path_kit.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace hush {

class LoadingNeighbourWalk : public Component {
  HUSH_COMPONENT(LoadingNeighbourWalk)
 public:
  static constexpr float kStandSeconds = 3;

  Ref<Animator> anim;  // internal: the figure's own animation controller, found at start
  Ref<WaypointPath> path;

  void start() override;
  void onTriggerEnter(Collider& other) override;

  Routine Wait();

 private:
  void setWalk(bool walking);
};

}  // namespace hush
