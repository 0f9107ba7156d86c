/*
 * A collision with an object named "phone" fires the animation trigger here and turns on gravity
 * for that object.
 */
#include "neighbour/neighbour_hit.h"

#include "platform/animation.h"
#include "platform/physics.h"

namespace hush {

HUSH_CLASS(NeighbourHit, 0) {}

void NeighbourHit::onCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other || other->name() != "phone") return;
  if (auto* anim = component<Animator>()) anim->setTrigger("hit");
  Rigidbody* body = other->component<Rigidbody>();
  // Falls back to the body the struck collider belongs to.
  if (!body && collision.collider) body = collision.collider->attachedRigidbody();
  if (body) body->useGravity = true;
}

}  // namespace hush
