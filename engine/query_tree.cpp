#include "engine/query_tree.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>

namespace hush {

namespace {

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

int handleOf(const btBroadphaseProxy* p) {
  return static_cast<int>(reinterpret_cast<intptr_t>(p->m_clientObject));
}

void boundsOf(const PlacedShape& p, btVector3* mn, btVector3* mx) {
  Vec3 r = reachOf(p);
  *mn = bt(p.pos - r);
  *mx = bt(p.pos + r);
}

// Slab test of a tree node's bounds; `inv` has no infinities (zero components are replaced by a
// huge value), so no 0 * inf appears.
// Inlined: a sight ray tests a few dozen nodes, and the call cost more than the test.
[[gnu::always_inline]] inline bool rayAabb(const btVector3& mn, const btVector3& mx, const Vec3& o,
                                           const Vec3& inv, float tMax, float* tEnter) {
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

}  // namespace

bool QueryTree::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  const ColliderEntry& a = tables->entries[handleOf(p0)];
  const ColliderEntry& b = tables->entries[handleOf(p1)];
  return a.body < 0 || a.body != b.body;  // colliders of one body never meet each other
}

QueryTree::QueryTree(PhysicsTables& tables, btDispatcher& dispatcher)
    : tables_(tables), dispatcher_(dispatcher), tree_(&pairCache_) {
  // A walker's bounds move a few centimetres a frame, more than the tree's 5 cm margin: its leaf
  // is stretched ahead of it by its size, so that it is taken out and put back in the tree every
  // several frames instead of every frame. Pairs and rays test the exact bounds, not the leaf.
  tree_.setVelocityPrediction(2);
  // Bullet re-sorts the tree of resting proxies by 1% of its leaves a frame (four passes over a
  // house of 321 boxes) whenever one has joined it: one pass a frame keeps it in shape for a
  // tree that changes by a door coming to rest.
  tree_.m_fupdates = 0;
  filter_.tables = &tables_;
  pairCache_.setOverlapFilterCallback(&filter_);
  rayStack_.reserve(128);
}

void QueryTree::add(int h) {
  remove(h);
  ColliderEntry& e = tables_.entries[h];
  int group =
      e.body >= 0 ? (e.trigger ? kBodyTrigger : kBodySolid) : (e.trigger ? kStaticTrigger : kStaticSolid);
  btVector3 mn, mx;
  boundsOf(e.placed, &mn, &mx);
  e.movedAt = tests_;
  e.rayLeaf = rays_.insert(btDbvtVolume::FromMM(mn, mx), reinterpret_cast<void*>(static_cast<intptr_t>(h)));
  ++raysAdded_;
  if (group == kStaticSolid) {
    staticSolidMovedAt_ = tests_;
    return;
  }
  sortAfterAdding_ = true;
  e.proxy = tree_.createProxy(mn, mx, 0, reinterpret_cast<void*>(static_cast<intptr_t>(h)), group,
                              queryMask(group), &dispatcher_);
  if (group == kBodyTrigger) {
    bodyTriggers_.push_back({h, 0, {}});
    bodyTriggersChanged_ = true;
  }
}

void QueryTree::moved(int h) {
  ColliderEntry& e = tables_.entries[h];
  if (!e.rayLeaf) return;
  btVector3 mn, mx;
  boundsOf(e.placed, &mn, &mx);
  e.movedAt = tests_;
  btDbvtVolume box = btDbvtVolume::FromMM(mn, mx);
  if (!e.rayLeaf->volume.Contain(box)) {
    // Refitted with room around it and ahead of it, its size in the way it went, so that a
    // walker's leaf is refitted every several frames and a resting one never.
    btVector3 ahead = mx - mn;
    btVector3 went = box.Center() - e.rayLeaf->volume.Center();
    for (int i = 0; i < 3; ++i)
      if (went[i] < 0) ahead[i] = -ahead[i];
    rays_.update(e.rayLeaf, box, ahead, kRayMargin);
    ++raysRefitted_;
  }
  if (e.proxy)
    tree_.setAabb(e.proxy, mn, mx, &dispatcher_);
  else
    staticSolidMovedAt_ = tests_;
}

void QueryTree::remove(int h) {
  ColliderEntry& e = tables_.entries[h];
  if (e.proxy) tree_.destroyProxy(e.proxy, &dispatcher_);
  e.proxy = nullptr;
  if (e.rayLeaf) {
    rays_.remove(e.rayLeaf);
    e.rayLeaf = nullptr;
    staticSolidMovedAt_ = tests_;  // it may have been one a body's trigger overlapped
  }
  if (std::erase_if(bodyTriggers_, [h](const BodyTrigger& t) { return t.handle == h; }))
    bodyTriggersChanged_ = true;
}

bool QueryTree::bodyTriggerPairs(uint64_t now, std::vector<uint64_t>* out) {
  bool changed = bodyTriggersChanged_;
  bodyTriggersChanged_ = false;
  for (BodyTrigger& t : bodyTriggers_) {
    const ColliderEntry& te = tables_.entries[t.handle];
    if (t.testedAt > te.movedAt && t.testedAt > staticSolidMovedAt_) continue;
    solidsBefore_.swap(t.solids);
    t.solids.clear();
    btVector3 mn, mx;
    boundsOf(te.placed, &mn, &mx);
    const btDbvtVolume box = btDbvtVolume::FromMM(mn, mx);
    boxStack_.clear();
    if (rays_.m_root) boxStack_.push_back(rays_.m_root);
    while (!boxStack_.empty()) {
      const btDbvtNode* node = boxStack_.back();
      boxStack_.pop_back();
      if (!Intersect(node->volume, box)) continue;
      if (node->isinternal()) {
        boxStack_.push_back(node->childs[0]);
        boxStack_.push_back(node->childs[1]);
        continue;
      }
      int s = static_cast<int>(reinterpret_cast<intptr_t>(node->data));
      const ColliderEntry& se = tables_.entries[s];
      if (se.body >= 0 || se.trigger) continue;
      btVector3 smn, smx;
      boundsOf(se.placed, &smn, &smx);
      if (TestAabbAgainstAabb2(mn, mx, smn, smx) && overlaps(te.placed, se.placed)) t.solids.push_back(s);
    }
    t.testedAt = now + 1;
    // The tree may give the same solids in another order after a refit.
    std::sort(t.solids.begin(), t.solids.end());
    changed = changed || t.solids != solidsBefore_;
  }
  if (!changed) return false;
  out->clear();
  for (const BodyTrigger& t : bodyTriggers_)
    for (int s : t.solids) out->push_back(pairKey(t.handle, s));
  std::sort(out->begin(), out->end());
  return true;
}

bool QueryTree::overlappingPairs(std::vector<uint64_t>* out, std::vector<uint64_t>* solids) {
  // Bullet re-sorts the tree of resting proxies, a pass a frame, for as many frames as the tree
  // has leaves each time one comes to rest: a door stopping in a house of thousands of boxes
  // would keep that going for ever. A leaf that comes to rest is inserted next to its
  // neighbours anyway; the re-sorting is kept for what new proxies (a load) bring.
  if (tree_.m_fixedleft > 0 && !sortAfterAdding_) tree_.m_fixedleft = 0;
  tree_.calculateOverlappingPairs(&dispatcher_);
  if (tree_.m_fixedleft == 0) sortAfterAdding_ = false;
  btBroadphasePairArray& pairs = pairCache_.getOverlappingPairArray();
  out->clear();
  // A pair keeps the count of the test that last decided it and that answer (in the pair's spare
  // word, which nothing else uses in a tree that dispatches no collisions): while neither side
  // has been placed since, the answer stands, so a trigger standing on a resting door or a box
  // beside it costs a compare a frame, not a shape test.
  const uint64_t now = tests_++;
  for (int i = 0; i < pairs.size(); ++i) {
    btBroadphasePair& pair = pairs[i];
    const btBroadphaseProxy* p0 = pair.m_pProxy0;
    const btBroadphaseProxy* p1 = pair.m_pProxy1;
    int a = handleOf(p0), b = handleOf(p1);
    const ColliderEntry& ea = tables_.entries[a];
    const ColliderEntry& eb = tables_.entries[b];
    auto kept = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
    bool overlap;
    if (kept != 0 && (kept >> 1) > ea.movedAt && (kept >> 1) > eb.movedAt) {
      overlap = kept & 1;
    } else {
      // The cache drops pairs that stopped overlapping only a few at a time.
      overlap = TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax) &&
                overlaps(ea.placed, eb.placed);
      pair.m_internalInfo1 =
          reinterpret_cast<void*>(static_cast<uintptr_t>((now + 1) << 1 | (overlap ? 1 : 0)));
    }
    if (overlap) out->push_back(pairKey(a, b));
  }
  std::sort(out->begin(), out->end());
  bool solidsChanged = bodyTriggerPairs(now, solids);
  // The ray tree kept in shape by a pass for every few leaves refitted: a refitted leaf goes back
  // in next to its neighbours anyway, so the passes only keep slow drift off.
  if (raysRefitted_ >= kRefitsPerPass) {
    rays_.optimizeIncremental(1);
    raysRefitted_ = 0;
  }
  // A load adds the house leaf by leaf, each where the tree then was: built again from the top,
  // it keeps rooms apart, and a sight ray opens a few nodes of its own room instead of half the
  // house. Only when a good part of the tree is new, so that a spawner's few colliders at a time
  // do not rebuild a large tree each.
  if (raysAdded_ >= kRebuildAfterAdding && raysAdded_ * 4 >= rays_.m_leaves) {
    rays_.optimizeTopDown(kBottomUpBelow);
    raysAdded_ = 0;
  }
  return solidsChanged;
}

int QueryTree::raycast(Vec3 origin, Vec3 d, float maxDistance, uint32_t layerMask, bool hitTriggers,
                       float* distance, Vec3* normal) {
  auto inverse = [](float c) { return std::fabs(c) > 1e-20f ? 1 / c : 1e20f; };
  Vec3 inv{inverse(d.x), inverse(d.y), inverse(d.z)};
  float best = maxDistance;
  int bestHandle = -1;
  Vec3 bestNormal;
  rayStack_.clear();
  float te;
  if (rays_.m_root &&
      rayAabb(rays_.m_root->volume.Mins(), rays_.m_root->volume.Maxs(), origin, inv, best, &te))
    rayStack_.emplace_back(rays_.m_root, te);
  while (!rayStack_.empty()) {
    auto [node, te] = rayStack_.back();
    rayStack_.pop_back();
    if (te > best) continue;
    if (node->isleaf()) {
      int h = static_cast<int>(reinterpret_cast<intptr_t>(node->data));
      const ColliderEntry& e = tables_.entries[h];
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
        rayStack_.emplace_back(c1, t1);
        rayStack_.emplace_back(c0, t0);
      } else {
        rayStack_.emplace_back(c0, t0);
        rayStack_.emplace_back(c1, t1);
      }
    } else if (h0) {
      rayStack_.emplace_back(c0, t0);
    } else if (h1) {
      rayStack_.emplace_back(c1, t1);
    }
  }
  if (bestHandle >= 0) {
    *distance = best;
    *normal = bestNormal;
  }
  return bestHandle;
}

}  // namespace hush
