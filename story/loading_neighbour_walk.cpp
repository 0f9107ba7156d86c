#include "story/loading_neighbour_walk.h"

#include "platform/world.h"

namespace hush {

HUSH_CLASS(LoadingNeighbourWalk, 0) {
  HUSH_FIELD(LoadingNeighbourWalk, anim);
  HUSH_FIELD(LoadingNeighbourWalk, path);
}

void LoadingNeighbourWalk::start() {
  anim = Ref<Animator>(component<Animator>());
  setWalk(true);
}

void LoadingNeighbourWalk::setWalk(bool walking) {
  if (anim) anim->setBool("walk", walking);
}

void LoadingNeighbourWalk::onTriggerEnter(Collider& other) {
  // Exact names only: "Waypoint 50" or "waypoint 5" walk straight past.
  const std::string& name = other.gameObject().name();
  if (name != "Waypoint 5" && name != "Waypoint 6") return;
  if (auto* mover = component<PathMover>()) mover->stop();
  setWalk(false);
  startRoutine(Wait());
}

Routine LoadingNeighbourWalk::Wait() {
  co_await seconds(kStandSeconds);
  // Pointed at the last waypoint, the kit's mover sets off again toward it.
  if (auto* mover = component<PathMover>(); mover && path && path->count() > 0)
    mover->setCurrentWaypoint(path->count() - 1);
  setWalk(true);
}

}  // namespace hush
