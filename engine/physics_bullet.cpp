/*
 * Keeps a Bullet dynamics world in step with the engine's tables of colliders and bodies. Static
 * colliders become collision objects of their own, while a body's solid colliders are gathered
 * into one compound shape. Shape and pose changes are queued by index: flushShapes rebuilds the
 * marked bodies, and a step begins by writing the queued static and kinematic poses. The step then
 * runs Bullet in short substeps, hands the contacts of each to the events, and copies dynamic
 * poses and velocities back to the objects. The tables own the Bullet objects, so each must leave
 * the world before it is freed.
 */
#include "engine/physics_bullet.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>

#include "engine/bullet_memory.h"
#include "engine/physics_events.h"

namespace hush {

namespace {

constexpr float kSubStep = 1.0f / 60;    // the dynamics never integrate longer steps than this
constexpr float kTouchDistance = 0.01f;  // contact points closer than this count as touching

// Dynamics world groups: only dynamic bodies collide with anything.
enum : int { kDynDynamic = 1, kDynStatic = 2, kDynKinematic = 4 };

btDefaultCollisionConstructionInfo smallPools() {
  // The first world sets Bullet's heap up, before Bullet allocates anything of it.
  useBulletBlockPool();
  // Bullet's default pools hold 4096 manifolds each (megabytes per world); a scene has a handful
  // of dynamic bodies, and the pools fall back to the heap if ever exceeded.
  btDefaultCollisionConstructionInfo info;
  // These are starting sizes, not limits on contacts or pairs.
  info.m_defaultMaxPersistentManifoldPoolSize = 128;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
  return info;
}

}  // namespace

BulletBridge::BulletBridge(PhysicsTables& tables)
    : tables_(tables),
      config_(smallPools()),
      dispatcher_(&config_),
      dynamics_(&dispatcher_, &broadphase_, &solver_, &config_) {
  // Bullet then refreshes the bounds of active objects only, so whatever moves a sleeping one must
  // update its bounds itself.
  dynamics_.setForceUpdateAllAabbs(false);
  dynamics_.setGravity(btVector3(0, 0, 0));  // each body gets its own (useGravity)
}

BulletBridge::~BulletBridge() {
  // The world removes every collider before it lets the physics go; whatever is left (a world
  // torn down abnormally) only needs its Bullet objects out of Bullet's lists.
  for (auto& b : tables_.bodies)
    if (b.inWorld) dynamics_.removeRigidBody(b.body.get());
  for (auto& e : tables_.entries)
    if (e.staticObject) dynamics_.removeCollisionObject(e.staticObject.get());
}

// `ext` holds half extents for a box, the radius in x for a sphere, and for a capsule the radius
// in x and half the straight part in y.
std::unique_ptr<btCollisionShape> BulletBridge::makeShape(ShapeKind kind, Vec3 ext) {
  switch (kind) {
    case ShapeKind::Box: {
      // Bullet keeps its margin inside the box; a thin box gets a thinner margin.
      auto box = std::make_unique<btBoxShape>(bt(ext));
      float smallest = std::min({ext.x, ext.y, ext.z});
      // For a smallest half extent of 0.05 and a margin of 0.04, 0.05 is under 0.08 and the margin
      // becomes 0.025.
      if (smallest < 2 * box->getMargin()) box->setMargin(smallest / 2);
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(ext.x);
    case ShapeKind::Capsule:
      // Bullet wants the full distance between the cap centres: radius 0.5 and y 0.6 give 1.2, a
      // capsule 2.2 tall in all.
      return std::make_unique<btCapsuleShape>(ext.x, 2 * ext.y);
  }
  return nullptr;
}

Quat BulletBridge::rotationOf(const PlacedShape& p) {
  // Bullet's constructor takes the matrix row by row, so the shape's three axes are laid out here
  // as columns.
  btMatrix3x3 m(p.ax[0].x, p.ax[1].x, p.ax[2].x, p.ax[0].y, p.ax[1].y, p.ax[2].y, p.ax[0].z, p.ax[1].z,
                p.ax[2].z);
  btQuaternion q;
  m.getRotation(q);
  return quat(q);
}

// ---------------------------------------------------------------------------------------------
// Static colliders

void BulletBridge::addStatic(int h) {
  ColliderEntry& e = tables_.entries[h];
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(e.shape.get());
  obj->setWorldTransform(bt(e.placed.pos, rotationOf(e.placed)));
  // colliderOf reads this index back from a contact; bodies carry -1 here instead.
  obj->setUserIndex(h);
  obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  dynamics_.addCollisionObject(obj.get(), kDynStatic, kDynDynamic);
  // A sleeping object is passed over when Bullet refreshes bounds, which keeps a house full of
  // walls cheap. flushDynamicsPoses updates the bounds of those that do move.
  obj->setActivationState(ISLAND_SLEEPING);
  e.staticObject = std::move(obj);
}

void BulletBridge::removeStatic(int h) {
  ColliderEntry& e = tables_.entries[h];
  if (!e.staticObject) return;
  dynamics_.removeCollisionObject(e.staticObject.get());
  e.staticObject.reset();
}

// Expects the entry's new shape to be in place already. Taking the object out and adding it again
// drops contacts cached for the old shape and computes fresh bounds.
void BulletBridge::reshapeStatic(int h) {
  ColliderEntry& e = tables_.entries[h];
  if (!e.staticObject) return;
  dynamics_.removeCollisionObject(e.staticObject.get());
  e.staticObject->setCollisionShape(e.shape.get());
  dynamics_.addCollisionObject(e.staticObject.get(), kDynStatic, kDynDynamic);
  e.staticObject->setActivationState(ISLAND_SLEEPING);
}

namespace {
// A flag keeps each index in its list at most once, so a list as long as its table never grows
// again: the one allocation comes when the table has grown, not in some later frame that first
// moves more things than any before it.
void markDirty(std::vector<int>& list, int index, size_t tableSize) {
  // A full list of 8 beside a table of 20 reserves 20 at once.
  if (list.size() == list.capacity()) list.reserve(std::max(tableSize, list.size() + 1));
  list.push_back(index);
}
}  // namespace

// Only marks the entry: the pose is read from `placed` at the flush, so several moves before a
// step cost one update.
void BulletBridge::staticMoved(int h) {
  ColliderEntry& e = tables_.entries[h];
  if (!e.staticObject || e.dynDirty) return;
  e.dynDirty = true;
  markDirty(dirtyStatics_, h, tables_.entries.size());
}

void BulletBridge::wakeTouched(const btVector3& mn, const btVector3& mx) {
  for (auto& b : tables_.bodies) {
    // Bodies already awake need no test, and kinematic ones are woken when their own pose is
    // written.
    if (!b.live || b.kinematic || !b.inWorld || b.body->isActive()) continue;
    const btBroadphaseProxy* p = b.body->getBroadphaseHandle();
    if (p && TestAabbAgainstAabb2(mn, mx, p->m_aabbMin, p->m_aabbMax)) b.body->activate(true);
  }
}

// Tests the bounds of where the collider stands now, not of where it came from.
void BulletBridge::wakeTouched(int h) {
  const ColliderEntry& e = tables_.entries[h];
  if (!e.rayLeaf) return;  // not in the world
  Vec3 r = reachOf(e.placed);
  wakeTouched(bt(e.placed.pos - r), bt(e.placed.pos + r));
}

// ---------------------------------------------------------------------------------------------
// Bodies

void BulletBridge::addBody(int bi, Vec3 velocity) {
  // The body starts massless, with an empty shape and outside the dynamics; rebuild gives it its
  // colliders and mass and adds it.
  BodyEntry& b = tables_.bodies[bi];
  if (!b.compound) b.compound = std::make_unique<btCompoundShape>();
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &emptyShape_);
  b.body = std::make_unique<btRigidBody>(info);
  // -1 sends colliderOf on to the second index, which names the body; the collider then comes from
  // the contact's child number.
  b.body->setUserIndex(-1);
  b.body->setUserIndex2(bi);
  // Without this flag, adding the body to the world would overwrite its gravity with the world's,
  // which is zero.
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  btTransform t = bt(b.writtenPos, b.writtenRot);
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  if (!b.kinematic) {
    b.body->setLinearVelocity(bt(velocity));
    ++dynamicCount_;
  }
}

void BulletBridge::removeBody(int bi) {
  BodyEntry& b = tables_.bodies[bi];
  if (b.inWorld) dynamics_.removeRigidBody(b.body.get());
  b.inWorld = false;
  // Goes by the table's flag, not the component's: the count was last changed along with it, so
  // the two stay in balance.
  if (!b.kinematic) --dynamicCount_;
}

void BulletBridge::markShapeDirty(int bi) {
  BodyEntry& b = tables_.bodies[bi];
  if (b.shapeDirty) return;
  b.shapeDirty = true;
  markDirty(dirtyShapes_, bi, tables_.bodies.size());
}

void BulletBridge::flushShapes() {
  // rebuild clears each body's mark itself, so only the list is left to empty.
  for (size_t i = 0; i < dirtyShapes_.size(); ++i) rebuild(dirtyShapes_[i]);
  dirtyShapes_.clear();
}

// The new pose is not taken here: syncKinematic reads it from the object at the flush.
void BulletBridge::kinematicMoved(int bi) {
  BodyEntry& b = tables_.bodies[bi];
  if (b.dynDirty) return;
  b.dynDirty = true;
  markDirty(dirtyKinematics_, bi, tables_.bodies.size());
}

void BulletBridge::childMoved(int bi, int h) {
  BodyEntry& b = tables_.bodies[bi];
  const ColliderEntry& e = tables_.entries[h];
  // A trigger has no child in the compound (-1), so there is nothing to move for it.
  if (e.child >= 0) b.compound->updateChildTransform(e.child, bt(e.childPos, e.childRot));
  b.body->activate(true);
}

// The velocity is kept. Recording the pose as written stops writeBack from taking the jump for a
// movement of the physics.
void BulletBridge::teleport(int bi, Vec3 p, Quat q) {
  BodyEntry& b = tables_.bodies[bi];
  btTransform t = bt(p, q);
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  b.body->activate(true);
  b.writtenPos = p;
  b.writtenRot = q;
}

// Must run after the collision shape is set, since the inertia of a dynamic body is worked out
// from it.
void BulletBridge::applyBodyProps(BodyEntry& b) {
  btRigidBody& rb = *b.body;
  int flags = rb.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Mass zero makes the body immovable to the solver: it pushes dynamic bodies and is not pushed
    // back.
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    rb.setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
    rb.setMassProps(b.mass, inertia);
  }
  // setMassProps changes only the inertia in the body's own frame; this carries it over to world
  // space.
  rb.updateInertiaTensor();
}

// Rebuilds a body's compound from its solid colliders and puts it (back) into the dynamics.
void BulletBridge::rebuild(int bi) {
  BodyEntry& b = tables_.bodies[bi];
  b.shapeDirty = false;
  if (!b.live) return;
  // Taken out before anything changes, because Bullet sorts a body by its groups and flags when it
  // is added.
  if (b.inWorld) dynamics_.removeRigidBody(b.body.get()), b.inWorld = false;
  btCompoundShape& cs = *b.compound;
  while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
  // `childEntries` runs parallel to the compound's children. Colliders 5, 7 (a trigger) and 9 give
  // {5, 9}, with child numbers 0, -1 and 1, so a contact on child 1 is collider 9.
  b.childEntries.clear();
  for (int h : b.colliders) {
    ColliderEntry& e = tables_.entries[h];
    e.child = -1;
    if (e.trigger) continue;
    e.child = cs.getNumChildShapes();
    cs.addChildShape(bt(e.childPos, e.childRot), e.shape.get());
    b.childEntries.push_back(h);
  }
  // A body with triggers alone stays in the dynamics with an empty shape and a zero mask: it can
  // still fall, but collides with nothing.
  bool solid = cs.getNumChildShapes() > 0;
  b.body->setCollisionShape(solid ? static_cast<btCollisionShape*>(&cs) : &emptyShape_);
  applyBodyProps(b);
  if (b.kinematic) {
    // A kinematic body follows its object; a dynamic one keeps the pose Bullet has for it.
    btTransform t = bt(b.object->position(), b.object->rotation());
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    dynamics_.addRigidBody(b.body.get(), kDynKinematic, solid ? kDynDynamic : 0);
  } else {
    dynamics_.addRigidBody(b.body.get(), kDynDynamic, solid ? (kDynDynamic | kDynStatic | kDynKinematic) : 0);
    // Bullet stores gravity as a force scaled by the mass, so this comes after applyBodyProps.
    b.body->setGravity(bt(b.gravity));
  }
  b.body->activate(true);
  b.inWorld = true;
}

// The kinematic flag, mass, gravity switch and velocity are plain fields the game may write
// directly.
void BulletBridge::reconcile(int bi, Vec3 worldGravity) {
  // Compares the component's fields with the values last given to Bullet and passes on only the
  // differences, so an untouched body is not woken.
  BodyEntry& b = tables_.bodies[bi];
  Rigidbody& r = *b.rigidbody;
  // Bullet takes a mass of zero for an immovable body. Comparing the raised value also keeps a
  // smaller mass from looking like a change on every call.
  float mass = std::max(r.mass, Rigidbody::kMinMass);
  Vec3 gravity = r.useGravity ? worldGravity : Vec3{};
  if (r.isKinematic != b.kinematic) {
    b.kinematic = r.isKinematic;
    dynamicCount_ += b.kinematic ? -1 : 1;
    b.mass = mass;
    b.gravity = gravity;
    if (!b.kinematic) {
      // Handed over to the physics where its object stands now.
      b.writtenPos = b.object->position();
      b.writtenRot = b.object->rotation();
      btTransform t = bt(b.writtenPos, b.writtenRot);
      b.body->setWorldTransform(t);
      b.body->setInterpolationWorldTransform(t);
    }
    // rebuild places the children from these poses, so they are brought up to date first.
    for (int h : b.colliders) tables_.setChildPose(h);
    rebuild(bi);
    // applyBodyProps zeroed the velocity while the body was kinematic, so the component's is
    // handed over now.
    if (!b.kinematic) {
      b.body->setLinearVelocity(bt(r.velocity()));
      b.knownVelocity = r.velocity();
    }
    return;
  }
  // Mass and gravity written meanwhile are picked up by the branch above when the body turns
  // dynamic.
  if (b.kinematic) return;
  btRigidBody& rb = *b.body;
  if (mass != b.mass) {
    b.mass = mass;
    applyBodyProps(b);
    rb.activate(true);
  }
  if (!(gravity == b.gravity)) {
    b.gravity = gravity;
    rb.setGravity(bt(gravity));
    rb.activate(true);
  }
  // `knownVelocity` is what writeBack last put on the component, so a difference means that
  // something else has set it since.
  if (!(r.velocity() == b.knownVelocity)) {
    b.knownVelocity = r.velocity();
    rb.setLinearVelocity(bt(r.velocity()));
    rb.activate(true);
  }
}

void BulletBridge::syncKinematic(BodyEntry& b) {
  Vec3 p = b.object->position();
  Quat q = b.object->rotation();
  bool childMoved = false;
  for (int h : b.colliders) {
    ColliderEntry& e = tables_.entries[h];
    // A collider on the body's own object moves with it and keeps its place in the compound.
    if (e.object == b.object) continue;
    Vec3 cp = e.childPos;
    Quat cq = e.childRot;
    tables_.setChildPose(h);
    if (e.child >= 0 && !nearPose(cp, cq, e.childPos, e.childRot)) {
      // `false` puts off the compound's bounds, which are recalculated once after the loop however
      // many children moved.
      b.compound->updateChildTransform(e.child, bt(e.childPos, e.childRot), false);
      childMoved = true;
    }
  }
  if (childMoved) b.compound->recalculateLocalAabb();
  btTransform t = bt(p, q);
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  // Being awake also gets the body's bounds refreshed in the coming step.
  b.body->activate(true);
}

void BulletBridge::flushDynamicsPoses() {
  for (int h : dirtyStatics_) {
    ColliderEntry& e = tables_.entries[h];
    // Cleared before the checks, so that an entry skipped here can be marked again later.
    e.dynDirty = false;
    if (!e.live || !e.staticObject) continue;
    e.staticObject->setWorldTransform(bt(e.placed.pos, rotationOf(e.placed)));
    // Needed because static objects sleep and Bullet's own refresh passes them over.
    dynamics_.updateSingleAabb(e.staticObject.get());
  }
  dirtyStatics_.clear();
  for (int bi : dirtyKinematics_) {
    BodyEntry& b = tables_.bodies[bi];
    b.dynDirty = false;
    if (b.live && b.kinematic) syncKinematic(b);
  }
  dirtyKinematics_.clear();
}

// ---------------------------------------------------------------------------------------------
// Step

int BulletBridge::colliderOf(const btCollisionObject* o, int child) const {
  if (o->getUserIndex() >= 0) return o->getUserIndex();
  int bi = o->getUserIndex2();
  if (bi < 0 || bi >= static_cast<int>(tables_.bodies.size())) return -1;
  const auto& ce = tables_.bodies[bi].childEntries;
  // A contact without a valid child number gives -1, which collectTouches skips.
  return child >= 0 && child < static_cast<int>(ce.size()) ? ce[child] : -1;
}

// The velocity from before the substep; static and kinematic colliders count as standing still.
Vec3 BulletBridge::velocityOf(int h) const {
  int bi = tables_.entries[h].body;
  if (bi < 0 || tables_.bodies[bi].kinematic) return {};
  return tables_.bodies[bi].stepVelocity;
}

void BulletBridge::collectTouches(PhysicsEvents& events) {
  int n = dispatcher_.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet keeps points for shapes that are near but apart: a gap of 0.005 counts as touching,
      // 0.02 does not.
      if (pt.getDistance() > kTouchDistance) continue;
      int a = colliderOf(m->getBody0(), pt.m_index0), b = colliderOf(m->getBody1(), pt.m_index1);
      if (a < 0 || b < 0 || a == b) continue;
      events.touch(a, b, velocityOf(a), velocityOf(b));
    }
  }
}

bool BulletBridge::anyDynamicAwake() const {
  for (auto& b : tables_.bodies)
    if (b.live && !b.kinematic && b.inWorld && b.body->isActive()) return true;
  return false;
}

void BulletBridge::step(float dt, PhysicsEvents& events) {
  // Cleared even when nothing is stepped, so the list never holds bodies moved by an earlier step.
  written_.clear();
  // Without dynamic bodies the queued poses simply wait; each index is queued once, so the lists
  // stay within the size of their tables.
  if (dynamicCount_ > 0) stepDynamics(dt, events);
}

void BulletBridge::stepDynamics(float dt, PhysicsEvents& events) {
  // Bullet's step walks every object, static ones included; with every dynamic body asleep
  // and nothing moved onto one, it would change nothing, so it is skipped.
  for (int h : dirtyStatics_)
    if (tables_.entries[h].live) wakeTouched(h);
  // The waking comes before the flush, which empties both lists.
  for (int bi : dirtyKinematics_)
    if (tables_.bodies[bi].live)
      for (int h : tables_.bodies[bi].colliders) wakeTouched(h);
  flushDynamicsPoses();
  if (!anyDynamicAwake()) return;
  // A dt of 0.02 is 1.2 substeps and becomes two of 0.01. The small subtraction keeps rounding
  // from adding one: 1/30 stays at two even if the division comes out just above 2.
  int n = std::max(1, static_cast<int>(std::ceil(dt / kSubStep - 1e-3f)));
  float sub = dt / static_cast<float>(n);
  events.beginTouches();
  for (int i = 0; i < n; ++i) {
    // Taken before the solver runs, as the collision itself changes the velocity and the events
    // are given the speed of approach.
    for (auto& b : tables_.bodies)
      if (b.live && !b.kinematic) b.stepVelocity = vec(b.body->getLinearVelocity());
    // With zero as the substep limit, Bullet advances by exactly `sub`, without saving up time or
    // interpolating.
    dynamics_.stepSimulation(sub, 0, sub);
    collectTouches(events);
  }
  events.endTouches();
  writeBack();
}

// Dynamic bodies' poses and velocities back to their objects and components.
void BulletBridge::writeBack() {
  for (size_t bi = 0; bi < tables_.bodies.size(); ++bi) {
    BodyEntry& b = tables_.bodies[bi];
    if (!b.live || b.kinematic || !b.inWorld) continue;
    const btTransform& t = b.body->getWorldTransform();
    Vec3 p = vec(t.getOrigin());
    Quat q = quat(t.getRotation());
    Vec3 v = vec(b.body->getLinearVelocity());
    b.rigidbody->setVelocity(v);
    // Remembered so that reconcile does not take this value for one set by the game.
    b.knownVelocity = v;
    // A body at rest is neither moved nor listed in `written_`.
    if (p == b.writtenPos && q == b.writtenRot) continue;
    b.writtenPos = p;
    b.writtenRot = q;
    b.object->setPosition(p);
    b.object->setRotation(q);
    written_.push_back(static_cast<int>(bi));
  }
}

}  // namespace hush
