// The query tree: one broadphase proxy per enabled collider, kept where the collider is, for the
// two questions asked of every collider, solid or trigger, static or moving. Rays walk the tree
// themselves (nearest first, pruned by the best hit so far) and test the candidates exactly;
// trigger pairs come from its pair cache, which a group filter keeps down to pairs with a trigger
// on one side and a rigid body on at least one side. Engine-internal.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics_tables.h"

namespace hush {

class QueryTree {
 public:
  QueryTree(PhysicsTables& tables, btDispatcher& dispatcher);
  QueryTree(const QueryTree&) = delete;
  QueryTree& operator=(const QueryTree&) = delete;

  // A collider's proxy, made afresh (its group follows from its trigger flag and body), moved
  // to where its placed shape now is, or taken out.
  void add(int h);
  void moved(int h);
  void remove(int h);

  // Every trigger pair whose shapes overlap now, as sorted pair keys, into `out`.
  void overlappingPairs(std::vector<uint64_t>* out);

  // The collider a ray from `origin` along the unit `d` meets first within maxDistance, or -1;
  // triggers count only when `hitTriggers`, objects only on a layer in `layerMask`.
  int raycast(Vec3 origin, Vec3 d, float maxDistance, uint32_t layerMask, bool hitTriggers, float* distance,
              Vec3* normal);

 private:
  struct Filter final : btOverlapFilterCallback {
    const PhysicsTables* tables = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  };

  PhysicsTables& tables_;
  btDispatcher& dispatcher_;
  btHashedOverlappingPairCache pairCache_;
  Filter filter_;
  btDbvtBroadphase tree_;
  std::vector<std::pair<const btDbvtNode*, float>> rayStack_;
  // Pair tests so far: a proxy placed at count n is tested again by every later test until the
  // pair has been decided after it.
  uint64_t tests_ = 0;
  bool sortAfterAdding_ = false;  // proxies were made since the resting tree was last re-sorted
};

}  // namespace hush
