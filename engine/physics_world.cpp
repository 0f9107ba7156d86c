// The physics world on Bullet.
//
// Two broadphases, because the two jobs have different costs:
//   - the query tree holds one proxy per enabled collider. Rays walk it themselves (nearest first,
//     pruned by the best hit so far) and test the candidates exactly; trigger pairs are read from
//     its pair cache, which a group filter keeps down to pairs with a trigger on one side and a
//     rigid body on at least one side. Moving a collider updates its proxy at once.
//   - Bullet's dynamics world holds the solid colliders: static ones asleep, each rigid body as one
//     compound. It only steps while a dynamic body exists, and static poses reach it lazily, just
//     before such a step; a house full of static walls and kinematic walkers costs nothing here.
// Events are collected during the step and delivered after it, each call re-checking that both
// colliders are still in the world and the receiving object still active.
#include "engine/physics_world.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/bullet_memory.h"
#include "platform/world.h"

namespace hush {

namespace {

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

constexpr float kMaxStep = 0.1f;         // a longer frame (a hitch, a debugger stop) is clamped
constexpr float kSubStep = 1.0f / 60;    // the dynamics never integrate longer steps than this
constexpr float kTouchDistance = 0.01f;  // contact points closer than this count as touching
constexpr float kInf = std::numeric_limits<float>::infinity();

// Query broadphase groups: a pair is kept only when one side is a trigger and one side belongs to
// a rigid body, which is exactly the rule for trigger calls.
enum : int { kStaticSolid = 1, kStaticTrigger = 2, kBodySolid = 4, kBodyTrigger = 8 };
int queryMask(int group) {
  switch (group) {
    case kStaticSolid:
      return kBodyTrigger;
    case kStaticTrigger:
      return kBodySolid | kBodyTrigger;
    case kBodySolid:
      return kStaticTrigger | kBodyTrigger;
    default:
      return kStaticSolid | kStaticTrigger | kBodySolid | kBodyTrigger;
  }
}

// Dynamics world groups: only dynamic bodies collide with anything.
enum : int { kDynDynamic = 1, kDynStatic = 2, kDynKinematic = 4 };

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
btTransform bt(Vec3 p, Quat q) { return btTransform(bt(q), bt(p)); }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

float dot(Vec3 a, Vec3 b) { return Vec3::dot(a, b); }
float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

bool nearPose(Vec3 p1, Quat q1, Vec3 p2, Quat q2) {
  Vec3 d = p1 - p2;
  float qd = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  return dot(d, d) < 1e-8f && std::fabs(qd) > 1 - 1e-7f;
}

// ---------------------------------------------------------------------------------------------
// Exact shape tests. A placed shape is its centre, its three world axes and its extents.

enum class Shape : uint8_t { Box, Sphere, Capsule };

struct Placed {
  Vec3 pos;
  Vec3 ax[3];
  Vec3 ext;  // box: half extents; sphere: radius in x; capsule: radius in x, half segment in y
  Shape shape = Shape::Box;
};

Vec3 toLocal(const Placed& p, Vec3 w) {
  Vec3 d = w - p.pos;
  return {dot(d, p.ax[0]), dot(d, p.ax[1]), dot(d, p.ax[2])};
}
Vec3 dirToLocal(const Placed& p, Vec3 d) { return {dot(d, p.ax[0]), dot(d, p.ax[1]), dot(d, p.ax[2])}; }
float at(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

void capsuleEnds(const Placed& c, Vec3* a, Vec3* b) {
  *a = c.pos - c.ax[1] * c.ext.y;
  *b = c.pos + c.ax[1] * c.ext.y;
}

float sqDistPointBox(Vec3 local, Vec3 e) {
  float s = 0;
  for (int i = 0; i < 3; ++i) {
    float v = std::fabs(at(local, i)) - at(e, i);
    if (v > 0) s += v * v;
  }
  return s;
}

Vec3 closestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l = dot(ab, ab);
  float t = l > 0 ? clamp01(dot(p - a, ab) / l) : 0;
  return a + ab * t;
}

float sqDistPointSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 d = p - closestOnSegment(p, a, b);
  return dot(d, d);
}

// Closest points of two segments (after Ericson, Real-Time Collision Detection 5.1.9).
float sqDistSegmentSegment(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
  Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  float s = 0, t = 0;
  constexpr float eps = 1e-12f;
  if (a <= eps && e <= eps) {
    s = t = 0;
  } else if (a <= eps) {
    t = clamp01(f / e);
  } else {
    float c = dot(d1, r);
    if (e <= eps) {
      s = clamp01(-c / a);
    } else {
      float b = dot(d1, d2), denom = a * e - b * b;
      s = denom > eps ? clamp01((b * f - c * e) / denom) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = clamp01((b - c) / a);
      }
    }
  }
  Vec3 d = (p1 + d1 * s) - (p2 + d2 * t);
  return dot(d, d);
}

// Squared distance from the segment a + d t (t in [0, 1]) to the box [-e, e], both in the box's
// frame. Between the points where the segment crosses a face plane the distance is one quadratic,
// so each piece is minimised exactly; stops early once below `enough`.
float sqDistSegmentBox(Vec3 a, Vec3 d, Vec3 e, float enough) {
  float cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    float di = at(d, i);
    if (di == 0) continue;
    for (float s : {-1.0f, 1.0f}) {
      float t = (s * at(e, i) - at(a, i)) / di;
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)  // at most eight: an insertion sort
    for (int k = i; k > 0 && cuts[k - 1] > cuts[k]; --k) std::swap(cuts[k - 1], cuts[k]);
  float best = kInf;
  for (int k = 0; k + 1 < n; ++k) {
    float lo = cuts[k], hi = cuts[k + 1], mid = 0.5f * (lo + hi);
    float qa = 0, qb = 0;
    for (int i = 0; i < 3; ++i) {
      float ai = at(a, i), di = at(d, i), ei = at(e, i), p = ai + di * mid;
      float c;
      if (p > ei)
        c = ai - ei;
      else if (p < -ei)
        c = ai + ei;
      else
        continue;
      qa += di * di;
      qb += 2 * c * di;
    }
    float t = qa > 0 ? std::clamp(-qb / (2 * qa), lo, hi) : lo;
    best = std::min(best, sqDistPointBox(a + d * t, e));
    if (best <= enough) break;
  }
  return best;
}

// Separating axes of two boxes (after Ericson 4.4.1).
bool boxesOverlap(const Placed& A, const Placed& B) {
  float R[3][3], AR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = dot(A.ax[i], B.ax[j]);
      AR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  Vec3 tw = B.pos - A.pos;
  float t[3] = {dot(tw, A.ax[0]), dot(tw, A.ax[1]), dot(tw, A.ax[2])};
  float ea[3] = {A.ext.x, A.ext.y, A.ext.z}, eb[3] = {B.ext.x, B.ext.y, B.ext.z};
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j];
      float rb = eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool overlaps(const Placed& p, const Placed& q) {
  const Placed& a = p.shape <= q.shape ? p : q;
  const Placed& b = p.shape <= q.shape ? q : p;
  switch (a.shape) {
    case Shape::Box:
      switch (b.shape) {
        case Shape::Box:
          return boxesOverlap(a, b);
        case Shape::Sphere:
          return sqDistPointBox(toLocal(a, b.pos), a.ext) <= b.ext.x * b.ext.x;
        case Shape::Capsule: {
          Vec3 e0, e1;
          capsuleEnds(b, &e0, &e1);
          Vec3 l0 = toLocal(a, e0), d = dirToLocal(a, e1 - e0);
          float r2 = b.ext.x * b.ext.x;
          return sqDistSegmentBox(l0, d, a.ext, r2) <= r2;
        }
      }
      break;
    case Shape::Sphere: {
      float r = a.ext.x + b.ext.x;
      if (b.shape == Shape::Sphere) {
        Vec3 d = a.pos - b.pos;
        return dot(d, d) <= r * r;
      }
      Vec3 e0, e1;
      capsuleEnds(b, &e0, &e1);
      return sqDistPointSegment(a.pos, e0, e1) <= r * r;
    }
    case Shape::Capsule: {
      Vec3 a0, a1, b0, b1;
      capsuleEnds(a, &a0, &a1);
      capsuleEnds(b, &b0, &b1);
      float r = a.ext.x + b.ext.x;
      return sqDistSegmentSegment(a0, a1, b0, b1) <= r * r;
    }
  }
  return false;
}

// Ray entry tests. A ray that starts inside a shape does not hit it (the neighbour's sight ray
// starts inside his own capsule). `d` is unit length; hits beyond tMax are misses.
bool raySphere(Vec3 c, float r, Vec3 o, Vec3 d, float tMax, float* t) {
  Vec3 m = o - c;
  float b = dot(m, d), cc = dot(m, m) - r * r;
  if (cc <= 0 || b > 0) return false;
  float disc = b * b - cc;
  if (disc < 0) return false;
  float tt = std::max(0.0f, -b - std::sqrt(disc));
  if (tt > tMax) return false;
  *t = tt;
  return true;
}

bool rayBox(const Placed& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  Vec3 lo = toLocal(p, o), ld = dirToLocal(p, d);
  float tNear = -kInf, tFar = tMax;
  int axis = -1;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    float oi = at(lo, i), di = at(ld, i), ei = at(p.ext, i);
    if (std::fabs(oi) > ei) inside = false;
    if (std::fabs(di) < 1e-12f) {
      if (std::fabs(oi) > ei) return false;
      continue;
    }
    float t1 = (-ei - oi) / di, t2 = (ei - oi) / di;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  if (inside || axis < 0 || tNear < 0) return false;
  *t = tNear;
  *n = at(ld, axis) > 0 ? -p.ax[axis] : p.ax[axis];
  return true;
}

// After Inigo Quilez's capsule intersection: the side of the cylinder first, then the caps.
bool rayCapsule(const Placed& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  float r = p.ext.x;
  Vec3 a, b;
  capsuleEnds(p, &a, &b);
  if (sqDistPointSegment(o, a, b) <= r * r) return false;
  Vec3 ba = b - a, oa = o - a;
  float baba = dot(ba, ba), bard = dot(ba, d), baoa = dot(ba, oa);
  float best = kInf;
  float qa = baba - bard * bard;
  if (baba > 1e-12f && qa > 1e-9f * baba) {
    float qb = baba * dot(d, oa) - baoa * bard;
    float qc = baba * dot(oa, oa) - baoa * baoa - r * r * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0) {
      float tt = (-qb - std::sqrt(h)) / qa, y = baoa + tt * bard;
      if (tt >= 0 && y > 0 && y < baba) best = tt;
    }
  }
  if (best == kInf) {
    float ts;
    if (raySphere(a, r, o, d, kInf, &ts)) best = ts;
    if (raySphere(b, r, o, d, kInf, &ts)) best = std::min(best, ts);
  }
  if (best > tMax) return false;
  Vec3 hit = o + d * best;
  *t = best;
  *n = (hit - closestOnSegment(hit, a, b)).normalized();
  return true;
}

bool rayShape(const Placed& p, Vec3 o, Vec3 d, float tMax, float* t, Vec3* n) {
  switch (p.shape) {
    case Shape::Box:
      return rayBox(p, o, d, tMax, t, n);
    case Shape::Sphere:
      if (!raySphere(p.pos, p.ext.x, o, d, tMax, t)) return false;
      *n = (o + d * *t - p.pos).normalized();
      return true;
    case Shape::Capsule:
      return rayCapsule(p, o, d, tMax, t, n);
  }
  return false;
}

// Slab test of a tree node's bounds; `inv` has no infinities (zero components are replaced by a
// huge value), so no 0 * inf appears.
bool rayAabb(const btVector3& mn, const btVector3& mx, Vec3 o, Vec3 inv, float tMax, float* tEnter) {
  float t1 = (mn.x() - o.x) * inv.x, t2 = (mx.x() - o.x) * inv.x;
  float lo = std::min(t1, t2), hi = std::max(t1, t2);
  t1 = (mn.y() - o.y) * inv.y, t2 = (mx.y() - o.y) * inv.y;
  lo = std::max(lo, std::min(t1, t2)), hi = std::min(hi, std::max(t1, t2));
  t1 = (mn.z() - o.z) * inv.z, t2 = (mx.z() - o.z) * inv.z;
  lo = std::max(lo, std::min(t1, t2)), hi = std::min(hi, std::max(t1, t2));
  lo = std::max(lo, 0.0f);
  *tEnter = lo;
  return lo <= hi && lo <= tMax;
}

uint64_t pairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}
int keyFirst(uint64_t k) { return static_cast<int>(k >> 32); }
int keySecond(uint64_t k) { return static_cast<int>(k & 0xffffffffu); }

btDefaultCollisionConstructionInfo smallPools() {
  // The first world sets Bullet's heap up, before Bullet allocates anything of it.
  useBulletBlockPool();
  // Bullet's default pools hold 4096 manifolds each (megabytes per world); a scene has a handful
  // of dynamic bodies, and the pools fall back to the heap if ever exceeded.
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 128;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
  return info;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct PhysicsWorld::Impl {
  struct Entry {
    Placed placed;
    bool live = false;
    bool trigger = false;
    bool dynDirty = false;  // queued for the dynamics world (kept while queued, also across reuse)
    int body = -1;
    int child = -1;  // index in the body's compound, for solid colliders of a body
    uint32_t serial = 0;
    Collider* collider = nullptr;
    GameObject* object = nullptr;
    GameObject* parentSeen = nullptr;  // a new parent may mean a new rigid body
    btBroadphaseProxy* proxy = nullptr;
    int nextOnObject = -1;
    Vec3 childPos;  // pose in the body's frame
    Quat childRot;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> staticObject;  // solid colliders without a body
  };

  struct Body {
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

  enum class EventKind : uint8_t { TriggerExit, TriggerEnter, Collision };
  struct Event {
    EventKind kind;
    int a, b;
    uint32_t serialA, serialB;
    Vec3 velocityA, velocityB;
  };

  struct QueryFilter final : btOverlapFilterCallback {
    const std::vector<Entry>* entries = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
          !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      const Entry& a = (*entries)[handleOf(p0)];
      const Entry& b = (*entries)[handleOf(p1)];
      return a.body < 0 || a.body != b.body;  // colliders of one body never meet each other
    }
  };

  static int handleOf(const btBroadphaseProxy* p) {
    return static_cast<int>(reinterpret_cast<intptr_t>(p->m_clientObject));
  }

  Impl(World& w, PhysicsWorld& s)
      : world(w),
        self(s),
        config(smallPools()),
        dispatcher(&config),
        dynamics(&dispatcher, &dynamicsBroadphase, &solver, &config),
        query(&pairCache) {
    dynamics.setForceUpdateAllAabbs(false);
    // A walker's bounds move a few centimetres a frame, more than the tree's 5 cm margin: its leaf
    // is stretched ahead of it by half its size, so that it is taken out and put back in the tree
    // every few frames instead of every frame. Pairs and rays test the exact bounds, not the leaf.
    query.setVelocityPrediction(1);
    // Bullet re-sorts the tree of resting proxies by 1% of its leaves a frame (four passes over a
    // house of 321 boxes) whenever one has joined it: one pass a frame keeps it in shape for a
    // tree that changes by a door coming to rest.
    query.m_fupdates = 0;
    dynamics.setGravity(btVector3(0, 0, 0));  // each body gets its own (useGravity)
    filter.entries = &entries;
    pairCache.setOverlapFilterCallback(&filter);
    rayStack.reserve(128);
    pairsNow.reserve(64);
    pairsBefore.reserve(64);
    touchesNow.reserve(16);
    touchesBefore.reserve(16);
    events.reserve(64);
    collisionEvents.reserve(16);
  }

  ~Impl() {
    // The world removes every collider before it lets the physics go; whatever is left (a world
    // torn down abnormally) only needs its Bullet objects out of Bullet's lists.
    for (auto& b : bodies)
      if (b.inWorld) dynamics.removeRigidBody(b.body.get());
    for (auto& e : entries) {
      if (e.staticObject) dynamics.removeCollisionObject(e.staticObject.get());
      if (e.proxy) query.destroyProxy(e.proxy, &dispatcher);
    }
  }

  World& world;
  PhysicsWorld& self;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase dynamicsBroadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics;
  btSphereShape emptyShape{0.05f};  // for bodies without solid colliders (they touch nothing)

  btHashedOverlappingPairCache pairCache;
  QueryFilter filter;
  btDbvtBroadphase query;

  std::vector<Entry> entries;
  std::vector<int> freeEntries;
  std::vector<Body> bodies;
  std::vector<int> freeBodies;
  std::unordered_map<const GameObject*, int> firstOnObject;
  uint32_t nextSerial = 0;
  int dynamicCount = 0;

  std::vector<int> dynDirtyEntries, dynDirtyBodies, shapeDirtyBodies;
  std::vector<uint64_t> pairsNow, pairsBefore;      // overlapping trigger pairs
  std::vector<uint64_t> touchesNow, touchesBefore;  // touching solid pairs
  std::vector<Event> events, collisionEvents;
  std::vector<std::pair<const btDbvtNode*, float>> rayStack;

  // -------------------------------------------------------------------------------------------
  // Placement

  static bool readShape(const Collider& c, Shape* shape, Vec3* ext) {
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
      *shape = Shape::Box;
      *ext = {std::max(std::fabs(b->size.x) / 2, 1e-4f), std::max(std::fabs(b->size.y) / 2, 1e-4f),
              std::max(std::fabs(b->size.z) / 2, 1e-4f)};
      return true;
    }
    if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
      *shape = Shape::Sphere;
      *ext = {std::max(std::fabs(s->radius), 1e-4f), 0, 0};
      return true;
    }
    if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
      *shape = Shape::Capsule;
      float r = std::max(std::fabs(k->radius), 1e-4f);
      *ext = {r, std::max(std::fabs(k->height) / 2 - r, 0.0f), 0};
      return true;
    }
    return false;
  }

  static std::unique_ptr<btCollisionShape> makeShape(Shape shape, Vec3 ext) {
    switch (shape) {
      case Shape::Box: {
        // Bullet keeps its margin inside the box; a thin box gets a thinner margin.
        auto box = std::make_unique<btBoxShape>(bt(ext));
        float smallest = std::min({ext.x, ext.y, ext.z});
        if (smallest < 2 * box->getMargin()) box->setMargin(smallest / 2);
        return box;
      }
      case Shape::Sphere:
        return std::make_unique<btSphereShape>(ext.x);
      case Shape::Capsule:
        return std::make_unique<btCapsuleShape>(ext.x, 2 * ext.y);
    }
    return nullptr;
  }

  static void shapePose(const GameObject& o, const Collider& c, Vec3* p, Quat* q) {
    *q = o.rotation();
    *p = o.position() + *q * c.center;
  }

  static void aabbOf(const Placed& p, btVector3* mn, btVector3* mx) {
    Vec3 r;
    switch (p.shape) {
      case Shape::Box:
        r = {
            std::fabs(p.ax[0].x) * p.ext.x + std::fabs(p.ax[1].x) * p.ext.y + std::fabs(p.ax[2].x) * p.ext.z,
            std::fabs(p.ax[0].y) * p.ext.x + std::fabs(p.ax[1].y) * p.ext.y + std::fabs(p.ax[2].y) * p.ext.z,
            std::fabs(p.ax[0].z) * p.ext.x + std::fabs(p.ax[1].z) * p.ext.y + std::fabs(p.ax[2].z) * p.ext.z};
        break;
      case Shape::Sphere:
        r = {p.ext.x, p.ext.x, p.ext.x};
        break;
      case Shape::Capsule:
        r = {std::fabs(p.ax[1].x) * p.ext.y + p.ext.x, std::fabs(p.ax[1].y) * p.ext.y + p.ext.x,
             std::fabs(p.ax[1].z) * p.ext.y + p.ext.x};
        break;
    }
    *mn = bt(p.pos - r);
    *mx = bt(p.pos + r);
  }

  // Puts a collider's shape at a world pose: its query proxy at once, its static Bullet object
  // before the next dynamics step.
  void place(int h, Vec3 pos, Quat rot, bool force = false) {
    Entry& e = entries[h];
    Placed& p = e.placed;
    Vec3 ax0 = rot * Vec3::right(), ax1 = rot * Vec3::up(), ax2 = rot * Vec3::forward();
    if (!force && p.pos == pos && p.ax[0] == ax0 && p.ax[1] == ax1 && p.ax[2] == ax2) return;
    p.pos = pos;
    p.ax[0] = ax0, p.ax[1] = ax1, p.ax[2] = ax2;
    if (e.proxy) {
      btVector3 mn, mx;
      aabbOf(p, &mn, &mx);
      query.setAabb(e.proxy, mn, mx, &dispatcher);
    }
    if (e.staticObject && !e.dynDirty) {
      e.dynDirty = true;
      dynDirtyEntries.push_back(h);
    }
  }

  void markBodyDynDirty(int bi) {
    if (bodies[bi].dynDirty) return;
    bodies[bi].dynDirty = true;
    dynDirtyBodies.push_back(bi);
  }

  void markShapeDirty(int bi) {
    if (bodies[bi].shapeDirty) return;
    bodies[bi].shapeDirty = true;
    shapeDirtyBodies.push_back(bi);
  }

  // The nearest ancestor (or the object itself) that carries a body in the world.
  int resolveBody(const GameObject* o) const {
    for (; o; o = o->parent())
      for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].live && bodies[i].object == o) return static_cast<int>(i);
    return -1;
  }

  void setChildPose(int h) {
    Entry& e = entries[h];
    const Body& b = bodies[e.body];
    Vec3 sp;
    Quat sq;
    shapePose(*e.object, *e.collider, &sp, &sq);
    Vec3 bp = b.kinematic ? b.object->position() : b.writtenPos;
    Quat bq = b.kinematic ? b.object->rotation() : b.writtenRot;
    Quat inv = bq.inverse();
    e.childPos = inv * (sp - bp);
    e.childRot = (inv * sq).normalized();
  }

  void createProxy(int h) {
    Entry& e = entries[h];
    if (e.proxy) query.destroyProxy(e.proxy, &dispatcher);
    int group =
        e.body >= 0 ? (e.trigger ? kBodyTrigger : kBodySolid) : (e.trigger ? kStaticTrigger : kStaticSolid);
    btVector3 mn, mx;
    aabbOf(e.placed, &mn, &mx);
    e.proxy = query.createProxy(mn, mx, 0, reinterpret_cast<void*>(static_cast<intptr_t>(h)), group,
                                queryMask(group), &dispatcher);
  }

  // Gives a collider to a body (or to none: then it is static).
  void attach(int h, int nb) {
    Entry& e = entries[h];
    if (e.proxy && e.body == nb) return;
    if (e.body >= 0) {
      std::erase(bodies[e.body].colliders, h);
      markShapeDirty(e.body);
    }
    if (e.staticObject) {
      dynamics.removeCollisionObject(e.staticObject.get());
      e.staticObject.reset();
    }
    e.body = nb;
    e.child = -1;
    if (nb >= 0) {
      bodies[nb].colliders.push_back(h);
      markShapeDirty(nb);
      setChildPose(h);
    } else if (!e.trigger) {
      auto obj = std::make_unique<btCollisionObject>();
      obj->setCollisionShape(e.shape.get());
      obj->setWorldTransform(bt(e.placed.pos, placedRotation(e.placed)));
      obj->setUserIndex(h);
      obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      dynamics.addCollisionObject(obj.get(), kDynStatic, kDynDynamic);
      obj->setActivationState(ISLAND_SLEEPING);
      e.staticObject = std::move(obj);
    }
    createProxy(h);
  }

  static Quat placedRotation(const Placed& p) {
    btMatrix3x3 m(p.ax[0].x, p.ax[1].x, p.ax[2].x, p.ax[0].y, p.ax[1].y, p.ax[2].y, p.ax[0].z, p.ax[1].z,
                  p.ax[2].z);
    btQuaternion q;
    m.getRotation(q);
    return quat(q);
  }

  // -------------------------------------------------------------------------------------------
  // Bodies

  void applyBodyProps(Body& b) {
    btRigidBody& rb = *b.body;
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) {
      rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      rb.setMassProps(0, btVector3(0, 0, 0));
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
      rb.setCollisionFlags(flags);
      btVector3 inertia(0, 0, 0);
      rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
      rb.setMassProps(b.mass, inertia);
    }
    rb.updateInertiaTensor();
  }

  // Rebuilds a body's compound from its solid colliders and puts it (back) into the dynamics.
  void rebuild(int bi) {
    Body& b = bodies[bi];
    b.shapeDirty = false;
    if (!b.live) return;
    if (b.inWorld) dynamics.removeRigidBody(b.body.get()), b.inWorld = false;
    btCompoundShape& cs = *b.compound;
    while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
    b.childEntries.clear();
    for (int h : b.colliders) {
      Entry& e = entries[h];
      e.child = -1;
      if (e.trigger) continue;
      e.child = cs.getNumChildShapes();
      cs.addChildShape(bt(e.childPos, e.childRot), e.shape.get());
      b.childEntries.push_back(h);
    }
    bool solid = cs.getNumChildShapes() > 0;
    b.body->setCollisionShape(solid ? static_cast<btCollisionShape*>(&cs) : &emptyShape);
    applyBodyProps(b);
    if (b.kinematic) {
      btTransform t = bt(b.object->position(), b.object->rotation());
      b.body->setWorldTransform(t);
      b.body->setInterpolationWorldTransform(t);
      dynamics.addRigidBody(b.body.get(), kDynKinematic, solid ? kDynDynamic : 0);
    } else {
      dynamics.addRigidBody(b.body.get(), kDynDynamic,
                            solid ? (kDynDynamic | kDynStatic | kDynKinematic) : 0);
      b.body->setGravity(bt(b.gravity));
    }
    b.body->activate(true);
    b.inWorld = true;
  }

  void flushShapes() {
    for (size_t i = 0; i < shapeDirtyBodies.size(); ++i) rebuild(shapeDirtyBodies[i]);
    shapeDirtyBodies.clear();
  }

  // Takes up what the game changed on the component since the last look: the kinematic flag,
  // mass, gravity switch and velocity are plain fields it may write directly.
  void reconcile(int bi) {
    Body& b = bodies[bi];
    Rigidbody& r = *b.rigidbody;
    float mass = std::max(r.mass, Rigidbody::kMinMass);
    Vec3 gravity = r.useGravity ? self.gravity : Vec3{};
    if (r.isKinematic != b.kinematic) {
      b.kinematic = r.isKinematic;
      dynamicCount += b.kinematic ? -1 : 1;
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
      for (int h : b.colliders) setChildPose(h);
      rebuild(bi);
      if (!b.kinematic) {
        b.body->setLinearVelocity(bt(r.velocity_));
        b.knownVelocity = r.velocity_;
      }
      return;
    }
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
    if (!(r.velocity_ == b.knownVelocity)) {
      b.knownVelocity = r.velocity_;
      rb.setLinearVelocity(bt(r.velocity_));
      rb.activate(true);
    }
  }

  // The game put a dynamic body somewhere else: the physics carries on from there.
  void teleport(int bi, Vec3 p, Quat q) {
    Body& b = bodies[bi];
    btTransform t = bt(p, q);
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.body->activate(true);
    b.writtenPos = p;
    b.writtenRot = q;
    for (int h : b.colliders) placeOnBody(h, b);
  }

  void placeOnBody(int h, const Body& b) {
    const Entry& e = entries[h];
    place(h, b.writtenPos + b.writtenRot * e.childPos, b.writtenRot * e.childRot);
  }

  void syncKinematic(Body& b) {
    Vec3 p = b.object->position();
    Quat q = b.object->rotation();
    bool childMoved = false;
    for (int h : b.colliders) {
      Entry& e = entries[h];
      if (e.object == b.object) continue;
      Vec3 cp = e.childPos;
      Quat cq = e.childRot;
      setChildPose(h);
      if (e.child >= 0 && !nearPose(cp, cq, e.childPos, e.childRot)) {
        b.compound->updateChildTransform(e.child, bt(e.childPos, e.childRot), false);
        childMoved = true;
      }
    }
    if (childMoved) b.compound->recalculateLocalAabb();
    btTransform t = bt(p, q);
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.body->activate(true);
  }

  void flushDynamicsPoses() {
    for (int h : dynDirtyEntries) {
      Entry& e = entries[h];
      e.dynDirty = false;
      if (!e.live || !e.staticObject) continue;
      e.staticObject->setWorldTransform(bt(e.placed.pos, placedRotation(e.placed)));
      dynamics.updateSingleAabb(e.staticObject.get());
    }
    dynDirtyEntries.clear();
    for (int bi : dynDirtyBodies) {
      Body& b = bodies[bi];
      b.dynDirty = false;
      if (b.live && b.kinematic) syncKinematic(b);
    }
    dynDirtyBodies.clear();
  }

  // -------------------------------------------------------------------------------------------
  // Step

  int colliderOf(const btCollisionObject* o, int child) const {
    if (o->getUserIndex() >= 0) return o->getUserIndex();
    int bi = o->getUserIndex2();
    if (bi < 0 || bi >= static_cast<int>(bodies.size())) return -1;
    const auto& ce = bodies[bi].childEntries;
    return child >= 0 && child < static_cast<int>(ce.size()) ? ce[child] : -1;
  }

  Vec3 velocityOf(int h) const {
    int bi = entries[h].body;
    if (bi < 0 || bodies[bi].kinematic) return {};
    return bodies[bi].stepVelocity;
  }

  void collectTouches() {
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > kTouchDistance) continue;
        int a = colliderOf(m->getBody0(), pt.m_index0), b = colliderOf(m->getBody1(), pt.m_index1);
        if (a < 0 || b < 0 || a == b) continue;
        uint64_t key = pairKey(a, b);
        if (std::find(touchesNow.begin(), touchesNow.end(), key) != touchesNow.end()) continue;
        touchesNow.push_back(key);
        if (std::binary_search(touchesBefore.begin(), touchesBefore.end(), key)) continue;
        collisionEvents.push_back(
            {EventKind::Collision, a, b, entries[a].serial, entries[b].serial, velocityOf(a), velocityOf(b)});
      }
    }
  }

  // Wakes the sleeping dynamic bodies whose bounds meet these.
  void wakeTouched(const btVector3& mn, const btVector3& mx) {
    for (auto& b : bodies) {
      if (!b.live || b.kinematic || !b.inWorld || b.body->isActive()) continue;
      const btBroadphaseProxy* p = b.body->getBroadphaseHandle();
      if (p && TestAabbAgainstAabb2(mn, mx, p->m_aabbMin, p->m_aabbMax)) b.body->activate(true);
    }
  }
  void wakeTouched(int h) {
    if (const btBroadphaseProxy* p = entries[h].proxy) wakeTouched(p->m_aabbMin, p->m_aabbMax);
  }

  bool anyDynamicAwake() const {
    for (auto& b : bodies)
      if (b.live && !b.kinematic && b.inWorld && b.body->isActive()) return true;
    return false;
  }

  void stepDynamics(float dt) {
    // Bullet's step walks every object, static ones included; with every dynamic body asleep
    // and nothing moved onto one, it would change nothing, so it is skipped.
    for (int h : dynDirtyEntries)
      if (entries[h].live) wakeTouched(h);
    for (int bi : dynDirtyBodies)
      if (bodies[bi].live)
        for (int h : bodies[bi].colliders) wakeTouched(h);
    flushDynamicsPoses();
    if (!anyDynamicAwake()) return;
    int n = std::max(1, static_cast<int>(std::ceil(dt / kSubStep - 1e-3f)));
    float sub = dt / static_cast<float>(n);
    touchesNow.clear();
    for (int i = 0; i < n; ++i) {
      for (auto& b : bodies)
        if (b.live && !b.kinematic) b.stepVelocity = vec(b.body->getLinearVelocity());
      dynamics.stepSimulation(sub, 0, sub);
      collectTouches();
    }
    std::sort(touchesNow.begin(), touchesNow.end());
    std::swap(touchesNow, touchesBefore);
    writeBack();
  }

  // Dynamic bodies' poses and velocities back to their objects and components.
  void writeBack() {
    for (auto& b : bodies) {
      if (!b.live || b.kinematic || !b.inWorld) continue;
      const btTransform& t = b.body->getWorldTransform();
      Vec3 p = vec(t.getOrigin());
      Quat q = quat(t.getRotation());
      Vec3 v = vec(b.body->getLinearVelocity());
      b.rigidbody->velocity_ = v;
      b.knownVelocity = v;
      if (p == b.writtenPos && q == b.writtenRot) continue;
      b.writtenPos = p;
      b.writtenRot = q;
      b.object->setPosition(p);
      b.object->setRotation(q);
      for (int h : b.colliders) placeOnBody(h, b);
    }
  }

  void findTriggerPairs() {
    query.calculateOverlappingPairs(&dispatcher);
    btBroadphasePairArray& pairs = pairCache.getOverlappingPairArray();
    pairsNow.clear();
    for (int i = 0; i < pairs.size(); ++i) {
      const btBroadphaseProxy* p0 = pairs[i].m_pProxy0;
      const btBroadphaseProxy* p1 = pairs[i].m_pProxy1;
      // The cache drops pairs that stopped overlapping only a few at a time.
      if (!TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax)) continue;
      int a = handleOf(p0), b = handleOf(p1);
      if (!overlaps(entries[a].placed, entries[b].placed)) continue;
      pairsNow.push_back(pairKey(a, b));
    }
    std::sort(pairsNow.begin(), pairsNow.end());
    // Both lists are sorted: one merge finds the exits and the enters.
    size_t i = 0, j = 0;
    while (i < pairsBefore.size() || j < pairsNow.size()) {
      if (j == pairsNow.size() || (i < pairsBefore.size() && pairsBefore[i] < pairsNow[j])) {
        pushTrigger(EventKind::TriggerExit, pairsBefore[i++]);
      } else if (i == pairsBefore.size() || pairsNow[j] < pairsBefore[i]) {
        pushTrigger(EventKind::TriggerEnter, pairsNow[j++]);
      } else {
        ++i, ++j;
      }
    }
    std::swap(pairsNow, pairsBefore);
  }

  void pushTrigger(EventKind kind, uint64_t key) {
    int a = keyFirst(key), b = keySecond(key);
    events.push_back({kind, a, b, entries[a].serial, entries[b].serial, {}, {}});
  }

  // -------------------------------------------------------------------------------------------
  // Delivery

  bool alive(int h, uint32_t serial) const {
    return h >= 0 && h < static_cast<int>(entries.size()) && entries[h].live && entries[h].serial == serial;
  }

  GameObject* bodyObjectOf(int h) const {
    const Entry& e = entries[h];
    return e.body >= 0 ? bodies[e.body].object : e.object;
  }

  // Calls every component of the object, while both colliders stay in the world and the object
  // stays active. Index loop: a call may add components.
  template <class Call>
  void send(GameObject* to, const Event& ev, Call call) {
    const auto& comps = to->allComponents();
    for (size_t k = 0; k < comps.size(); ++k) {
      if (!alive(ev.a, ev.serialA) || !alive(ev.b, ev.serialB) || !to->activeInHierarchy()) return;
      if (Component* c = comps[k].get()) call(*c);
    }
  }

  void deliverTrigger(const Event& ev) {
    for (int side = 0; side < 2; ++side) {
      if (!alive(ev.a, ev.serialA) || !alive(ev.b, ev.serialB)) return;
      int self = side == 0 ? ev.a : ev.b, other = side == 0 ? ev.b : ev.a;
      GameObject* to = entries[self].trigger ? entries[self].object : bodyObjectOf(self);
      Collider* otherCollider = entries[other].collider;
      if (ev.kind == EventKind::TriggerEnter)
        send(to, ev, [&](Component& c) { c.onTriggerEnter(*otherCollider); });
      else
        send(to, ev, [&](Component& c) { c.onTriggerExit(*otherCollider); });
    }
  }

  void deliverCollision(const Event& ev) {
    for (int side = 0; side < 2; ++side) {
      if (!alive(ev.a, ev.serialA) || !alive(ev.b, ev.serialB)) return;
      int self = side == 0 ? ev.a : ev.b, other = side == 0 ? ev.b : ev.a;
      Collision collision;
      collision.gameObject = bodyObjectOf(other);
      collision.collider = entries[other].collider;
      collision.relativeVelocity = side == 0 ? ev.velocityA - ev.velocityB : ev.velocityB - ev.velocityA;
      send(bodyObjectOf(self), ev, [&](Component& c) { c.onCollisionEnter(collision); });
    }
  }

  void deliver() {
    // Exits before enters, so a walk from one volume into the next leaves the first one first.
    for (size_t i = 0; i < events.size(); ++i) deliverTrigger(events[i]);
    for (size_t i = 0; i < collisionEvents.size(); ++i) deliverCollision(collisionEvents[i]);
    events.clear();
    collisionEvents.clear();
  }

  // -------------------------------------------------------------------------------------------
  // Rays

  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, uint32_t layerMask) {
    if (!(maxDistance >= 0)) return false;
    Vec3 d = direction.normalized();
    if (d == Vec3{}) return false;
    auto inverse = [](float c) { return std::fabs(c) > 1e-20f ? 1 / c : 1e20f; };
    Vec3 inv{inverse(d.x), inverse(d.y), inverse(d.z)};
    float best = maxDistance;
    int bestHandle = -1;
    Vec3 bestNormal;
    bool hitTriggers = self.queriesHitTriggers;
    rayStack.clear();
    for (const btDbvt& set : query.m_sets) {
      float te;
      if (set.m_root && rayAabb(set.m_root->volume.Mins(), set.m_root->volume.Maxs(), origin, inv, best, &te))
        rayStack.emplace_back(set.m_root, te);
    }
    while (!rayStack.empty()) {
      auto [node, te] = rayStack.back();
      rayStack.pop_back();
      if (te > best) continue;
      if (node->isleaf()) {
        int h = handleOf(static_cast<const btDbvtProxy*>(node->data));
        const Entry& e = entries[h];
        if (e.trigger && !hitTriggers) continue;
        unsigned layer = static_cast<unsigned>(e.object->layer());
        if (layer > 31 || !(layerMask & (1u << layer))) continue;
        float t;
        Vec3 n;
        if (rayShape(e.placed, origin, d, best, &t, &n) && (bestHandle < 0 || t < best)) {
          best = t;
          bestHandle = h;
          bestNormal = n;
        }
        continue;
      }
      // Nearer child on top, so it is opened first and its hits prune the other.
      const btDbvtNode* c0 = node->childs[0];
      const btDbvtNode* c1 = node->childs[1];
      float t0, t1;
      bool h0 = rayAabb(c0->volume.Mins(), c0->volume.Maxs(), origin, inv, best, &t0);
      bool h1 = rayAabb(c1->volume.Mins(), c1->volume.Maxs(), origin, inv, best, &t1);
      if (h0 && h1) {
        if (t0 <= t1) {
          rayStack.emplace_back(c1, t1);
          rayStack.emplace_back(c0, t0);
        } else {
          rayStack.emplace_back(c0, t0);
          rayStack.emplace_back(c1, t1);
        }
      } else if (h0) {
        rayStack.emplace_back(c0, t0);
      } else if (h1) {
        rayStack.emplace_back(c1, t1);
      }
    }
    if (bestHandle < 0) return false;
    if (hit) {
      hit->collider = entries[bestHandle].collider;
      hit->object = bodyObjectOf(bestHandle);
      hit->point = origin + d * best;
      hit->normal = bestNormal;
      hit->distance = best;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world, *this)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::addCollider(Collider& collider) {
  auto& m = *impl_;
  if (collider.physicsHandle >= 0) return;
  Shape shape;
  Vec3 ext;
  if (!Impl::readShape(collider, &shape, &ext)) {
    m.world.log().error("collider without a shape on " + collider.gameObject().path() + ": ignored");
    return;
  }
  int h = takeSlot(m.entries, m.freeEntries);
  auto& e = m.entries[h];
  GameObject& object = collider.gameObject();
  e.live = true;
  e.trigger = collider.isTrigger;
  e.body = -1;
  e.child = -1;
  e.serial = ++m.nextSerial;
  e.collider = &collider;
  e.object = &object;
  e.parentSeen = object.parent();
  e.proxy = nullptr;
  e.placed.shape = shape;
  e.placed.ext = ext;
  e.shape = Impl::makeShape(shape, ext);
  auto [it, fresh] = m.firstOnObject.try_emplace(&object, h);
  e.nextOnObject = fresh ? -1 : it->second;
  it->second = h;
  collider.physicsHandle = h;
  trackColliderMoves(object, +1);

  Vec3 p;
  Quat q;
  Impl::shapePose(object, collider, &p, &q);
  m.place(h, p, q, true);
  m.attach(h, m.resolveBody(&object));
  m.flushShapes();
}

void PhysicsWorld::removeCollider(Collider& collider) {
  auto& m = *impl_;
  int h = collider.physicsHandle;
  collider.physicsHandle = -1;
  if (h < 0 || h >= static_cast<int>(m.entries.size()) || m.entries[h].collider != &collider) return;
  auto& e = m.entries[h];
  e.live = false;  // no call reaches it any more, even one already collected
  if (e.body >= 0) {
    std::erase(m.bodies[e.body].colliders, h);
    m.markShapeDirty(e.body);
    e.body = -1;
    m.flushShapes();  // the compound lets go of this shape before it is freed
  }
  if (e.staticObject) {
    m.wakeTouched(h);  // what rested on it falls
    m.dynamics.removeCollisionObject(e.staticObject.get());
    e.staticObject.reset();
  }
  if (e.proxy) m.query.destroyProxy(e.proxy, &m.dispatcher);
  e.proxy = nullptr;
  e.shape.reset();
  // Its contacts go without an exit call.
  std::erase_if(m.pairsBefore, [h](uint64_t k) { return keyFirst(k) == h || keySecond(k) == h; });
  std::erase_if(m.touchesBefore, [h](uint64_t k) { return keyFirst(k) == h || keySecond(k) == h; });

  GameObject* object = e.object;
  auto it = m.firstOnObject.find(object);
  if (it != m.firstOnObject.end()) {
    if (it->second == h) {
      if (e.nextOnObject < 0)
        m.firstOnObject.erase(it);
      else
        it->second = e.nextOnObject;
    } else {
      for (int k = it->second; k >= 0; k = m.entries[k].nextOnObject)
        if (m.entries[k].nextOnObject == h) {
          m.entries[k].nextOnObject = e.nextOnObject;
          break;
        }
    }
  }
  e.collider = nullptr;
  e.object = nullptr;
  e.nextOnObject = -1;
  m.freeEntries.push_back(h);
  trackColliderMoves(*object, -1);
}

void PhysicsWorld::colliderShapeChanged(Collider& collider) {
  auto& m = *impl_;
  int h = collider.physicsHandle;
  if (h < 0 || h >= static_cast<int>(m.entries.size()) || m.entries[h].collider != &collider) return;
  auto& e = m.entries[h];
  Shape shape;
  Vec3 ext;
  if (!Impl::readShape(collider, &shape, &ext)) return;
  std::unique_ptr<btCollisionShape> old = std::move(e.shape);  // alive until nothing uses it
  e.placed.shape = shape;
  e.placed.ext = ext;
  e.shape = Impl::makeShape(shape, ext);
  if (e.staticObject) {
    m.dynamics.removeCollisionObject(e.staticObject.get());
    e.staticObject->setCollisionShape(e.shape.get());
    m.dynamics.addCollisionObject(e.staticObject.get(), kDynStatic, kDynDynamic);
    e.staticObject->setActivationState(ISLAND_SLEEPING);
  }
  if (e.body >= 0) {
    m.markShapeDirty(e.body);
    m.flushShapes();
  }
  m.place(h, e.placed.pos, Impl::placedRotation(e.placed), true);
}

void PhysicsWorld::addBody(Rigidbody& body) {
  auto& m = *impl_;
  if (body.physicsHandle_ >= 0) return;
  int bi = takeSlot(m.bodies, m.freeBodies);
  auto& b = m.bodies[bi];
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
  if (!b.compound) b.compound = std::make_unique<btCompoundShape>();
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &m.emptyShape);
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserIndex(-1);
  b.body->setUserIndex2(bi);
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  btTransform t = bt(b.writtenPos, b.writtenRot);
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  if (!b.kinematic) {
    b.body->setLinearVelocity(bt(body.velocity_));
    ++m.dynamicCount;
  }
  body.physicsHandle_ = bi;
  // Colliders below it that were static, or belonged to a body further up, are now its own.
  for (int h = 0; h < static_cast<int>(m.entries.size()); ++h) {
    auto& e = m.entries[h];
    if (e.live && (e.object == b.object || e.object->isDescendantOf(*b.object)))
      m.attach(h, m.resolveBody(e.object));
  }
  m.markShapeDirty(bi);
  m.flushShapes();
}

void PhysicsWorld::removeBody(Rigidbody& body) {
  auto& m = *impl_;
  int bi = body.physicsHandle_;
  body.physicsHandle_ = -1;
  if (bi < 0 || bi >= static_cast<int>(m.bodies.size()) || m.bodies[bi].rigidbody != &body) return;
  auto& b = m.bodies[bi];
  b.live = false;  // resolveBody skips it from here on
  if (b.inWorld) m.dynamics.removeRigidBody(b.body.get());
  b.inWorld = false;
  if (!b.kinematic) --m.dynamicCount;
  std::vector<int> colliders;
  colliders.swap(b.colliders);
  for (int h : colliders) {
    m.attach(h, m.resolveBody(m.entries[h].object));
  }
  m.flushShapes();
  b.body.reset();
  b.childEntries.clear();
  b.rigidbody = nullptr;
  b.object = nullptr;
  m.freeBodies.push_back(bi);
}

void PhysicsWorld::bodyChanged(Rigidbody& body) {
  auto& m = *impl_;
  int bi = body.physicsHandle_;
  if (bi < 0 || bi >= static_cast<int>(m.bodies.size()) || m.bodies[bi].rigidbody != &body) return;
  m.reconcile(bi);
}

void PhysicsWorld::objectMoved(GameObject& object) {
  auto& m = *impl_;
  auto it = m.firstOnObject.find(&object);
  if (it == m.firstOnObject.end()) return;
  Vec3 op = object.position();
  Quat oq = object.rotation();
  for (int h = it->second; h >= 0; h = m.entries[h].nextOnObject) {
    auto& e = m.entries[h];
    if (e.parentSeen != object.parent()) {
      e.parentSeen = object.parent();
      m.attach(h, m.resolveBody(&object));
    }
    Vec3 sp = op + oq * e.collider->center;
    if (e.body >= 0) {
      int bi = e.body;
      auto& b = m.bodies[bi];
      if (b.kinematic) {
        m.markBodyDynDirty(bi);
      } else {
        Vec3 bp = b.object == &object ? op : b.object->position();
        Quat bq = b.object == &object ? oq : b.object->rotation();
        bool moved = !nearPose(bp, bq, b.writtenPos, b.writtenRot);
        if (moved) m.teleport(bi, bp, bq);
        Vec3 cp = e.childPos;
        Quat cq = e.childRot;
        m.setChildPose(h);
        if (!nearPose(cp, cq, e.childPos, e.childRot)) {
          if (e.child >= 0) b.compound->updateChildTransform(e.child, bt(e.childPos, e.childRot));
          b.body->activate(true);
          m.placeOnBody(h, b);
        }
        // Otherwise this is the physics' own write-back coming round again: already placed.
        continue;
      }
    }
    m.place(h, sp, oq);
  }
  m.flushShapes();
}

void PhysicsWorld::step(float dt) {
  auto& m = *impl_;
  if (!(dt > 0)) return;
  dt = std::min(dt, kMaxStep);
  for (size_t i = 0; i < m.bodies.size(); ++i)
    if (m.bodies[i].live) m.reconcile(static_cast<int>(i));
  if (m.dynamicCount > 0) m.stepDynamics(dt);
  m.findTriggerPairs();
  m.deliver();
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                           uint32_t layerMask) {
  return impl_->raycast(origin, direction, maxDistance, hit, layerMask);
}

}  // namespace hush
