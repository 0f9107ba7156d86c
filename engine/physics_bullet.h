// The bridge to Bullet's dynamics world, which holds the solid colliders: static ones asleep,
// each rigid body as one compound of its solid colliders. It only steps while a dynamic body
// exists, and static poses reach it lazily, just before such a step; a house full of static walls
// and kinematic walkers costs nothing here. It turns the components' plain fields (kinematic,
// mass, gravity, velocity) into Bullet's state, steps, and writes dynamic bodies' poses back.
// Engine-internal.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics_tables.h"

namespace hush {

class PhysicsEvents;

class BulletBridge {
 public:
  explicit BulletBridge(PhysicsTables& tables);
  ~BulletBridge();
  BulletBridge(const BulletBridge&) = delete;
  BulletBridge& operator=(const BulletBridge&) = delete;

  btDispatcher& dispatcher() { return dispatcher_; }

  static std::unique_ptr<btCollisionShape> makeShape(ShapeKind kind, Vec3 ext);
  // The rotation of a placed shape, as Bullet reads it from the shape's axes.
  static Quat rotationOf(const PlacedShape& p);

  // A solid collider without a body: into the dynamics world asleep, out of it, given its new
  // shape, or queued to be moved there before the next step.
  void addStatic(int h);
  void removeStatic(int h);
  void reshapeStatic(int h);
  void staticMoved(int h);
  // Wakes the sleeping dynamic bodies whose bounds meet the collider's (what rested on it falls).
  void wakeTouched(int h);

  // A body's Bullet side, made from its table entry, or taken out of the dynamics world.
  void addBody(int bi, Vec3 velocity);
  void removeBody(int bi);
  // Its compound is rebuilt from its colliders at the next flush.
  void markShapeDirty(int bi);
  void flushShapes();
  // A kinematic body's object moved: its pose reaches the dynamics before the next step.
  void kinematicMoved(int bi);
  // A body's collider moved against the body: its compound child follows.
  void childMoved(int bi, int h);
  // The game put a dynamic body somewhere else: the physics carries on from there.
  void teleport(int bi, Vec3 p, Quat q);
  // Takes up what the game changed on the component since the last look.
  void reconcile(int bi, Vec3 worldGravity);

  // Steps the dynamic bodies by `dt`, when there are any; the bodies whose poses were written
  // back to their objects are then in writtenBack().
  void step(float dt, PhysicsEvents& events);
  const std::vector<int>& writtenBack() const { return written_; }

 private:
  void applyBodyProps(BodyEntry& b);
  void rebuild(int bi);
  void syncKinematic(BodyEntry& b);
  void flushDynamicsPoses();
  int colliderOf(const btCollisionObject* o, int child) const;
  Vec3 velocityOf(int h) const;
  void collectTouches(PhysicsEvents& events);
  void wakeTouched(const btVector3& mn, const btVector3& mx);
  bool anyDynamicAwake() const;
  void stepDynamics(float dt, PhysicsEvents& events);
  void writeBack();

  PhysicsTables& tables_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld dynamics_;
  btSphereShape emptyShape_{0.05f};  // for bodies without solid colliders (they touch nothing)
  int dynamicCount_ = 0;
  std::vector<int> dirtyStatics_, dirtyKinematics_, dirtyShapes_;
  std::vector<int> written_;
};

}  // namespace hush
