// Colliders, rigid bodies and physics queries.
//
// Trigger and collision calls follow the rule the scenes were built for: a pair of colliders
// reports only when at least one of them belongs to a rigid body (a kinematic one will do), and
// calls go to every component of both objects, enabled or not, after the physics step. A
// collider that is disabled or destroyed drops its contacts without an exit call.
#pragma once

#include <cstdint>

#include "platform/object.h"

namespace hush {

class Rigidbody;

// Layer 2 is the one that rays ignore by default.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr uint32_t kAllLayers = ~0u;

// The shape-less base of the colliders: abstract, so that a scene names a shape.
class Collider : public Component {
  HUSH_COMPONENT(Collider)
 public:
  ~Collider() override = 0;

  bool isTrigger = false;
  Vec3 center;  // offset in the object's own frame
  // A door's leaf: solid, but it swings out of the way, so the navigation mesh leaves it out (a
  // doorway stays walkable, its door open or shut) and the maps draw it as a door. The one mark of
  // a door: the scene sets it on the leaf.
  bool isDoor = false;

  // The object a door leaf swings with: the parent of the leaf's object, or that object itself at
  // the top of the scene.
  GameObject& doorHinge() const {
    GameObject& leaf = gameObject();
    return leaf.parent() ? *leaf.parent() : leaf;
  }

  // The rigid body on this object or the nearest ancestor, if any.
  Rigidbody* attachedRigidbody() const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Engine bookkeeping: the physics backend's handle for this collider.
  int physicsHandle = -1;
};

class BoxCollider : public Collider {
  HUSH_COMPONENT(BoxCollider)
 public:
  Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
  HUSH_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
};

// Upright (along the object's Y axis) capsule; `height` includes both caps.
class CapsuleCollider : public Collider {
  HUSH_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2;
  // Takes effect at once, also while the collider is in the world.
  void setRadius(float r);
};

class Rigidbody : public Component {
  HUSH_COMPONENT(Rigidbody)
 public:
  float mass = 1;
  bool useGravity = true;
  bool isKinematic = false;  // moved by its object's transform, not by forces

  Vec3 velocity() const { return velocity_; }
  void setVelocity(Vec3 v) { velocity_ = v; }
  void addImpulse(Vec3 impulse);
  void setKinematic(bool kinematic);

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Bodies lighter than this are treated as this heavy, so an impulse never divides by zero.
  static constexpr float kMinMass = 1e-4f;

 private:
  friend class PhysicsWorld;
  Vec3 velocity_;
  int physicsHandle_ = -1;  // the physics backend's handle for this body
};

struct RaycastHit {
  Collider* collider = nullptr;
  // The object of the rigid body that owns the collider, or the collider's own object.
  GameObject* object = nullptr;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

struct Collision {
  GameObject* gameObject = nullptr;  // the other side's object (its rigid body's, if any)
  Collider* collider = nullptr;      // the other side's collider
  Vec3 relativeVelocity;
};

class Physics {
 public:
  virtual ~Physics() = default;
  // The nearest hit within maxDistance along a (normalised) direction, on the layers in the mask.
  virtual bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                       uint32_t layerMask = kDefaultRaycastLayers) = 0;
  // Whether rays can hit trigger volumes (on unless switched off).
  bool queriesHitTriggers = true;
  Vec3 gravity{0, -9.81f, 0};
};

}  // namespace hush
