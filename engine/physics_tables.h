// What the physics keeps of each collider and each rigid body: two tables indexed by handle
// (the components hold the handle), which the query tree, the Bullet bridge and the event
// delivery all read, and the few questions every one of them asks of the tables. Engine-internal.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/physics_shapes.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace hush {

struct ColliderEntry {
  PlacedShape placed;
  bool live = false;
  bool trigger = false;
  bool dynDirty = false;  // queued for the dynamics world (kept while queued, also across reuse)
  int body = -1;
  int child = -1;  // index in the body's compound, for solid colliders of a body
  uint32_t serial = 0;
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  GameObject* parentSeen = nullptr;    // a new parent may mean a new rigid body
  btBroadphaseProxy* proxy = nullptr;  // in the query tree's pair search: triggers and bodies' colliders
  btDbvtNode* rayLeaf = nullptr;       // in the query tree's ray tree: every enabled collider
  uint64_t movedAt = 0;                // the query tree's pair test count when it was last placed
  int nextOnObject = -1;
  Vec3 childPos;  // pose in the body's frame
  Quat childRot;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> staticObject;  // solid colliders without a body
};

struct BodyEntry {
  bool live = false;
  bool kinematic = false;
  bool inWorld = false;
  bool dynDirty = false;
  bool shapeDirty = false;
  Rigidbody* rigidbody = nullptr;
  GameObject* object = nullptr;
  std::vector<int> colliders;     // every collider attached, triggers too
  std::vector<int> childEntries;  // compound child index -> collider
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  Vec3 writtenPos;  // the pose the physics last gave the object
  Quat writtenRot;
  Vec3 knownVelocity;  // the velocity last exchanged with the component
  Vec3 gravity;
  float mass = 0;
  Vec3 stepVelocity;  // before the current sub-step, for collision calls
};

struct PhysicsTables {
  std::vector<ColliderEntry> entries;
  std::vector<int> freeEntries;
  std::vector<BodyEntry> bodies;
  std::vector<int> freeBodies;
  uint32_t nextSerial = 0;

  // Whether a collider collected under this serial is still the one in the world.
  bool alive(int h, uint32_t serial) const {
    return h >= 0 && h < static_cast<int>(entries.size()) && entries[h].live && entries[h].serial == serial;
  }

  // The object that stands for a collider in hits and calls: its body's, if it has one.
  GameObject* bodyObjectOf(int h) const {
    const ColliderEntry& e = entries[h];
    return e.body >= 0 ? bodies[e.body].object : e.object;
  }

  // The nearest ancestor (or the object itself) that carries a body in the world.
  int resolveBody(const GameObject* o) const {
    for (; o; o = o->parent())
      for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].live && bodies[i].object == o) return static_cast<int>(i);
    return -1;
  }

  // A collider's world pose from its object's and its centre.
  static void shapePose(const GameObject& o, const Collider& c, Vec3* p, Quat* q) {
    *q = o.rotation();
    *p = o.position() + *q * c.center;
  }

  // Works out a body's collider's pose in the body's frame.
  void setChildPose(int h) {
    ColliderEntry& e = entries[h];
    const BodyEntry& b = bodies[e.body];
    Vec3 sp;
    Quat sq;
    shapePose(*e.object, *e.collider, &sp, &sq);
    Vec3 bp = b.kinematic ? b.object->position() : b.writtenPos;
    Quat bq = b.kinematic ? b.object->rotation() : b.writtenRot;
    Quat inv = bq.inverse();
    e.childPos = inv * (sp - bp);
    e.childRot = (inv * sq).normalized();
  }
};

// Poses as Bullet has them, and back.
inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform bt(Vec3 p, Quat q) { return btTransform(bt(q), bt(p)); }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Whether two poses are the same but for rounding.
inline bool nearPose(Vec3 p1, Quat q1, Vec3 p2, Quat q2) {
  Vec3 d = p1 - p2;
  float qd = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  return Vec3::dot(d, d) < 1e-8f && std::fabs(qd) > 1 - 1e-7f;
}

// A slot of a table with a free list: a freed one if there is one, else a new one at the end.
template <class T>
int takeSlot(std::vector<T>& table, std::vector<int>& freeSlots) {
  if (!freeSlots.empty()) {
    int i = freeSlots.back();
    freeSlots.pop_back();
    return i;
  }
  table.emplace_back();
  return static_cast<int>(table.size()) - 1;
}

// A pair of colliders as one sortable key, the lower handle first.
inline uint64_t pairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}
inline int keyFirst(uint64_t k) { return static_cast<int>(k >> 32); }
inline int keySecond(uint64_t k) { return static_cast<int>(k & 0xffffffffu); }

}  // namespace hush
