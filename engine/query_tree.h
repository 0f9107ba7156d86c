// The query tree: where every enabled collider is, for the two questions asked of them. Rays walk
// a tree of every collider, solid or trigger, static or moving (nearest first, pruned by the best
// hit so far) and test the candidates exactly. Trigger pairs come from a second, small search that
// holds only what can make a pair without a static solid: the triggers and the rigid bodies'
// colliders, whose pair cache a group filter keeps down to pairs with a trigger on one side and a
// rigid body on at least one side. The walls and floors, most of a house, are in the ray tree
// alone: a walker's move never walks them in the pair search, and a door's leaf swinging only
// refits its ray leaf. A trigger on a rigid body, which does meet static solids, asks the ray tree
// for them. Engine-internal.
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

  // A collider's leaves, made afresh (its group follows from its trigger flag and body), moved
  // to where its placed shape now is, or taken out.
  void add(int h);
  void moved(int h);
  void remove(int h);

  // Every trigger pair whose shapes overlap now, as sorted pair keys, in two lists: `out`, those
  // of the pair search, made afresh every frame; and `solids`, a rigid body's trigger with the
  // static solids it overlaps, which stand for as long as the body and the house do: that list is
  // written, whole, only when it has changed since the last call, and the call says whether it did.
  bool overlappingPairs(std::vector<uint64_t>* out, std::vector<uint64_t>* solids);

  // The collider a ray from `origin` along the unit `d` meets first within maxDistance, or -1;
  // triggers count only when `hitTriggers`, objects only on a layer in `layerMask`.
  int raycast(Vec3 origin, Vec3 d, float maxDistance, uint32_t layerMask, bool hitTriggers, float* distance,
              Vec3* normal);

 private:
  struct Filter final : btOverlapFilterCallback {
    const PhysicsTables* tables = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  };

  // Static solids overlapping a rigid body's trigger now, as pair keys, into `out` when they
  // changed; whether they did.
  bool bodyTriggerPairs(uint64_t now, std::vector<uint64_t>* out);

  static constexpr float kRayMargin = 0.05f;

  PhysicsTables& tables_;
  btDispatcher& dispatcher_;
  btHashedOverlappingPairCache pairCache_;
  Filter filter_;
  btDbvtBroadphase tree_;  // the pair search
  btDbvt rays_;
  std::vector<std::pair<const btDbvtNode*, float>> rayStack_;
  std::vector<const btDbvtNode*> boxStack_;
  // Rigid bodies' triggers, with the static solids each overlapped when last tested.
  struct BodyTrigger {
    int handle;
    uint64_t testedAt;  // 0: never
    std::vector<int> solids;
  };
  std::vector<BodyTrigger> bodyTriggers_;
  bool bodyTriggersChanged_ = false;  // one was added or taken out since the last call
  std::vector<int> solidsBefore_;
  uint64_t staticSolidMovedAt_ = 0;  // the pair test count when a static solid was last placed
  // Pair tests so far: a proxy placed at count n is tested again by every later test until the
  // pair has been decided after it.
  uint64_t tests_ = 0;
  bool sortAfterAdding_ = false;
  int raysRefitted_ = 0;  // ray leaves refitted or added since the last pass over the tree
  static constexpr int kRefitsPerPass = 4;
  int raysAdded_ = 0;  // ray leaves added since the tree was last built from the top
  static constexpr int kRebuildAfterAdding = 16;
  static constexpr int kBottomUpBelow = 4;  // Bullet pairs the last few leaves by hand, in cubic time  //
                                            // proxies were made since the resting tree was last re-sorted
};

}  // namespace hush
