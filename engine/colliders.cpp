// The collider and rigid-body components: thin front ends over the physics world, which keeps
// every piece of run-time state. A component only tells the world when it comes and goes.
#include "engine/navigation.h"
#include "engine/physics_world.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(Collider, 0) {
  HUSH_FIELD(Collider, isTrigger);
  HUSH_FIELD(Collider, center);
  HUSH_FIELD(Collider, isDoor);
}

HUSH_CLASS(BoxCollider, 0) {
  c.inherit<Collider>();
  HUSH_FIELD(BoxCollider, size).atLeast(0);
}

HUSH_CLASS(SphereCollider, 0) {
  c.inherit<Collider>();
  HUSH_FIELD(SphereCollider, radius).atLeast(0);
}

HUSH_CLASS(CapsuleCollider, 0) {
  c.inherit<Collider>();
  HUSH_FIELD(CapsuleCollider, radius).atLeast(0);
  HUSH_FIELD(CapsuleCollider, height).atLeast(0);
}

HUSH_CLASS(Rigidbody, 0) {
  HUSH_FIELD(Rigidbody, mass);
  HUSH_FIELD(Rigidbody, useGravity);
  HUSH_FIELD(Rigidbody, isKinematic);
}

Collider::~Collider() = default;

Rigidbody* Collider::attachedRigidbody() const {
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* body = o->component<Rigidbody>(); body && body->enabled()) return body;
  return nullptr;
}

void Collider::onEnable() {
  physicsOf(world()).addCollider(*this);
  navigationOf(world()).colliderChanged(*this);
}

void Collider::onDisable() {
  if (physicsHandle >= 0) physicsOf(world()).removeCollider(*this);
  navigationOf(world()).colliderChanged(*this);
}

// A collider destroyed while still in the world (its object never switched off first) leaves it
// here; removeCollider is a no-op for one that already left.
void Collider::onDestroy() {
  if (physicsHandle >= 0) {
    physicsOf(world()).removeCollider(*this);
    navigationOf(world()).colliderChanged(*this);
  }
}

void CapsuleCollider::setRadius(float r) {
  radius = r;
  if (physicsHandle >= 0) physicsOf(world()).colliderShapeChanged(*this);
}

void Rigidbody::addImpulse(Vec3 impulse) {
  // A kinematic body goes where its object is put; pushes do not move it.
  if (isKinematic) return;
  velocity_ += impulse / (mass > kMinMass ? mass : kMinMass);
  if (physicsHandle_ >= 0) physicsOf(world()).bodyChanged(*this);
}

void Rigidbody::setKinematic(bool kinematic) {
  isKinematic = kinematic;
  if (physicsHandle_ >= 0) physicsOf(world()).bodyChanged(*this);
}

void Rigidbody::onEnable() { physicsOf(world()).addBody(*this); }

void Rigidbody::onDisable() {
  if (physicsHandle_ >= 0) physicsOf(world()).removeBody(*this);
}

void Rigidbody::onDestroy() {
  if (physicsHandle_ >= 0) physicsOf(world()).removeBody(*this);
}

}  // namespace hush
