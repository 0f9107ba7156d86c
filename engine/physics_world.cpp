// The physics world: the facade the components and the game talk to. It keeps the tables of
// colliders and bodies (engine/physics_tables.h) in step with the components and their objects'
// poses, and hands the work to three parts:
//   - the query tree (engine/query_tree.h), for rays and trigger pairs, told of every move at once;
//   - the Bullet bridge (engine/physics_bullet.h), for dynamic bodies, told of moves lazily;
//   - the events (engine/physics_events.h), collected during a step and delivered after it.
// Shapes and their exact tests are in engine/physics_shapes.h.
#include "engine/physics_world.h"

#include <algorithm>
#include <vector>

#include "engine/physics_bullet.h"
#include "engine/physics_events.h"
#include "engine/physics_tables.h"
#include "engine/query_tree.h"
#include "engine/world_access.h"
#include "platform/world.h"

namespace hush {

namespace {

constexpr float kMaxStep = 0.1f;  // a longer frame (a hitch, a debugger stop) is clamped

}  // namespace

struct PhysicsWorld::Impl {
  explicit Impl(World& w) : world(w), bullet(tables), tree(tables, bullet.dispatcher()), events(tables) {}

  ~Impl() {
    for (size_t h = 0; h < tables.entries.size(); ++h) tree.remove(static_cast<int>(h));
  }

  World& world;
  PhysicsTables tables;
  BulletBridge bullet;  // before the tree: the tree uses its dispatcher
  QueryTree tree;
  PhysicsEvents events;

  // Puts a collider's shape at a world pose: its query leaves at once, its static Bullet object
  // before the next dynamics step.
  void place(int h, Vec3 pos, Quat rot, bool force = false) {
    ColliderEntry& e = tables.entries[h];
    PlacedShape& p = e.placed;
    Vec3 ax0 = rot * Vec3::right(), ax1 = rot * Vec3::up(), ax2 = rot * Vec3::forward();
    if (!force && p.pos == pos && p.ax[0] == ax0 && p.ax[1] == ax1 && p.ax[2] == ax2) return;
    p.pos = pos;
    p.ax[0] = ax0, p.ax[1] = ax1, p.ax[2] = ax2;
    tree.moved(h);
    bullet.staticMoved(h);
  }

  void placeOnBody(int h, const BodyEntry& b) {
    const ColliderEntry& e = tables.entries[h];
    place(h, b.writtenPos + b.writtenRot * e.childPos, b.writtenRot * e.childRot);
  }

  void placeBodyColliders(int bi) {
    const BodyEntry& b = tables.bodies[bi];
    for (int h : b.colliders) placeOnBody(h, b);
  }

  // Gives a collider to a body (or to none: then it is static).
  void attach(int h, int nb) {
    ColliderEntry& e = tables.entries[h];
    if (e.rayLeaf && e.body == nb) return;
    if (e.body >= 0) {
      std::erase(tables.bodies[e.body].colliders, h);
      bullet.markShapeDirty(e.body);
    }
    bullet.removeStatic(h);
    e.body = nb;
    e.child = -1;
    if (nb >= 0) {
      tables.bodies[nb].colliders.push_back(h);
      bullet.markShapeDirty(nb);
      tables.setChildPose(h);
    } else if (!e.trigger) {
      bullet.addStatic(h);
    }
    tree.add(h);
  }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::addCollider(Collider& collider) {
  auto& m = *impl_;
  if (collider.physicsHandle >= 0) return;
  ShapeKind shape;
  Vec3 ext;
  if (!readShape(collider, &shape, &ext)) {
    m.world.log().error("collider without a shape on " + collider.gameObject().path() + ": ignored");
    return;
  }
  PhysicsTables& t = m.tables;
  int h = takeSlot(t.entries, t.freeEntries);
  auto& e = t.entries[h];
  GameObject& object = collider.gameObject();
  e.live = true;
  e.trigger = collider.isTrigger;
  e.body = -1;
  e.child = -1;
  e.serial = ++t.nextSerial;
  e.collider = &collider;
  e.object = &object;
  e.parentSeen = object.parent();
  e.proxy = nullptr;
  e.rayLeaf = nullptr;
  e.placed.kind = shape;
  e.placed.ext = ext;
  e.shape = BulletBridge::makeShape(shape, ext);
  int& first = WorldAccess::firstCollider(object);
  e.nextOnObject = first;
  first = h;
  collider.physicsHandle = h;
  trackColliderMoves(object, +1);

  Vec3 p;
  Quat q;
  PhysicsTables::shapePose(object, collider, &p, &q);
  m.place(h, p, q, true);
  m.attach(h, t.resolveBody(&object));
  m.bullet.flushShapes();
}

void PhysicsWorld::removeCollider(Collider& collider) {
  auto& m = *impl_;
  PhysicsTables& t = m.tables;
  int h = collider.physicsHandle;
  collider.physicsHandle = -1;
  if (h < 0 || h >= static_cast<int>(t.entries.size()) || t.entries[h].collider != &collider) return;
  auto& e = t.entries[h];
  e.live = false;  // no call reaches it any more, even one already collected
  if (e.body >= 0) {
    std::erase(t.bodies[e.body].colliders, h);
    m.bullet.markShapeDirty(e.body);
    e.body = -1;
    m.bullet.flushShapes();  // the compound lets go of this shape before it is freed
  }
  if (e.staticObject) {
    m.bullet.wakeTouched(h);  // what rested on it falls
    m.bullet.removeStatic(h);
  }
  m.tree.remove(h);
  e.shape.reset();
  m.events.forget(h);

  GameObject* object = e.object;
  int& first = WorldAccess::firstCollider(*object);
  if (first == h) {
    first = e.nextOnObject;
  } else {
    for (int k = first; k >= 0; k = t.entries[k].nextOnObject)
      if (t.entries[k].nextOnObject == h) {
        t.entries[k].nextOnObject = e.nextOnObject;
        break;
      }
  }
  e.collider = nullptr;
  e.object = nullptr;
  e.nextOnObject = -1;
  t.freeEntries.push_back(h);
  trackColliderMoves(*object, -1);
}

void PhysicsWorld::colliderShapeChanged(Collider& collider) {
  auto& m = *impl_;
  int h = collider.physicsHandle;
  if (h < 0 || h >= static_cast<int>(m.tables.entries.size()) || m.tables.entries[h].collider != &collider)
    return;
  auto& e = m.tables.entries[h];
  ShapeKind shape;
  Vec3 ext;
  if (!readShape(collider, &shape, &ext)) return;
  std::unique_ptr<btCollisionShape> old = std::move(e.shape);  // alive until nothing uses it
  e.placed.kind = shape;
  e.placed.ext = ext;
  e.shape = BulletBridge::makeShape(shape, ext);
  m.bullet.reshapeStatic(h);
  if (e.body >= 0) {
    m.bullet.markShapeDirty(e.body);
    m.bullet.flushShapes();
  }
  m.place(h, e.placed.pos, BulletBridge::rotationOf(e.placed), true);
}

void PhysicsWorld::addBody(Rigidbody& body) {
  auto& m = *impl_;
  PhysicsTables& t = m.tables;
  if (body.physicsHandle_ >= 0) return;
  int bi = takeSlot(t.bodies, t.freeBodies);
  auto& b = t.bodies[bi];
  b.live = true;
  b.rigidbody = &body;
  b.object = &body.gameObject();
  b.kinematic = body.isKinematic;
  b.inWorld = false;
  b.colliders.clear();
  b.childEntries.clear();
  b.mass = std::max(body.mass, Rigidbody::kMinMass);
  b.gravity = body.useGravity ? gravity : Vec3{};
  b.writtenPos = b.object->position();
  b.writtenRot = b.object->rotation();
  b.knownVelocity = body.velocity_;
  m.bullet.addBody(bi, body.velocity_);
  body.physicsHandle_ = bi;
  // Colliders below it that were static, or belonged to a body further up, are now its own.
  for (int h = 0; h < static_cast<int>(t.entries.size()); ++h) {
    auto& e = t.entries[h];
    if (e.live && (e.object == b.object || e.object->isDescendantOf(*b.object)))
      m.attach(h, t.resolveBody(e.object));
  }
  m.bullet.markShapeDirty(bi);
  m.bullet.flushShapes();
}

void PhysicsWorld::removeBody(Rigidbody& body) {
  auto& m = *impl_;
  PhysicsTables& t = m.tables;
  int bi = body.physicsHandle_;
  body.physicsHandle_ = -1;
  if (bi < 0 || bi >= static_cast<int>(t.bodies.size()) || t.bodies[bi].rigidbody != &body) return;
  auto& b = t.bodies[bi];
  b.live = false;  // resolveBody skips it from here on
  m.bullet.removeBody(bi);
  std::vector<int> colliders;
  colliders.swap(b.colliders);
  for (int h : colliders) {
    m.attach(h, t.resolveBody(t.entries[h].object));
  }
  m.bullet.flushShapes();
  b.body.reset();
  b.childEntries.clear();
  b.rigidbody = nullptr;
  b.object = nullptr;
  t.freeBodies.push_back(bi);
}

void PhysicsWorld::bodyChanged(Rigidbody& body) {
  auto& m = *impl_;
  int bi = body.physicsHandle_;
  if (bi < 0 || bi >= static_cast<int>(m.tables.bodies.size()) || m.tables.bodies[bi].rigidbody != &body)
    return;
  m.bullet.reconcile(bi, gravity);
}

void PhysicsWorld::objectMoved(GameObject& object) {
  auto& m = *impl_;
  PhysicsTables& t = m.tables;
  const int first = WorldAccess::firstCollider(object);
  if (first < 0) return;
  Vec3 op = object.position();
  Quat oq = object.rotation();
  for (int h = first; h >= 0; h = t.entries[h].nextOnObject) {
    auto& e = t.entries[h];
    if (e.parentSeen != object.parent()) {
      e.parentSeen = object.parent();
      m.attach(h, t.resolveBody(&object));
    }
    Vec3 sp = op + oq * e.collider->center;
    if (e.body >= 0) {
      int bi = e.body;
      auto& b = t.bodies[bi];
      if (b.kinematic) {
        m.bullet.kinematicMoved(bi);
      } else {
        Vec3 bp = b.object == &object ? op : b.object->position();
        Quat bq = b.object == &object ? oq : b.object->rotation();
        if (!nearPose(bp, bq, b.writtenPos, b.writtenRot)) {
          m.bullet.teleport(bi, bp, bq);
          m.placeBodyColliders(bi);
        }
        Vec3 cp = e.childPos;
        Quat cq = e.childRot;
        t.setChildPose(h);
        if (!nearPose(cp, cq, e.childPos, e.childRot)) {
          m.bullet.childMoved(bi, h);
          m.placeOnBody(h, b);
        }
        // Otherwise this is the physics' own write-back coming round again: already placed.
        continue;
      }
    }
    m.place(h, sp, oq);
  }
  m.bullet.flushShapes();
}

void PhysicsWorld::step(float dt) {
  auto& m = *impl_;
  if (!(dt > 0)) return;
  dt = std::min(dt, kMaxStep);
  for (size_t i = 0; i < m.tables.bodies.size(); ++i)
    if (m.tables.bodies[i].live) m.bullet.reconcile(static_cast<int>(i), gravity);
  m.bullet.step(dt, m.events);
  for (int bi : m.bullet.writtenBack()) m.placeBodyColliders(bi);
  m.events.collectTriggers(m.tree);
  m.events.deliver();
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                           uint32_t layerMask) {
  auto& m = *impl_;
  if (!(maxDistance >= 0)) return false;
  Vec3 d = direction.normalized();
  if (d == Vec3{}) return false;
  float distance;
  Vec3 normal;
  int h = m.tree.raycast(origin, d, maxDistance, layerMask, queriesHitTriggers, &distance, &normal);
  if (h < 0) return false;
  if (hit) {
    hit->collider = m.tables.entries[h].collider;
    hit->object = m.tables.bodyObjectOf(h);
    hit->point = origin + d * distance;
    hit->normal = normal;
    hit->distance = distance;
  }
  return true;
}

}  // namespace hush
