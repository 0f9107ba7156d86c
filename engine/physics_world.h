// The physics behind platform/physics.h, on Bullet. Engine-internal: game code sees Physics only.
#pragma once

#include <memory>

#include "platform/physics.h"

namespace hush {

class PhysicsWorld final : public Physics {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  // From the colliders' and bodies' onEnable/onDisable/onDestroy.
  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);
  void colliderShapeChanged(Collider& collider);
  void addBody(Rigidbody& body);
  void removeBody(Rigidbody& body);
  void bodyChanged(Rigidbody& body);  // kinematic flag, impulse
  // The world tells the physics of every object with colliders whose world pose changed since the
  // last step (its own, or an ancestor's), before each step.
  void objectMoved(GameObject& object);

  // Advances dynamic bodies by `dt` game seconds and writes their poses back, then delivers the
  // trigger enter/exit and collision enter calls collected during the step. Nothing moves and no
  // call is made when dt is 0.
  void step(float dt);

  // Sees colliders where the last objectMoved put them: an object moved during this frame's
  // updates is seen at its new place from the next frame's physics phase on.
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, uint32_t layerMask) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The physics world of a world, for the component implementations.
PhysicsWorld& physicsOf(World& world);
// Counts the colliders on an object, so that the world reports its moves to the physics.
void trackColliderMoves(GameObject& object, int delta);

}  // namespace hush
