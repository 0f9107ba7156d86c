// The navigation behind platform/navigation.h, on Recast (the bake) and Detour (the queries): the
// facade the world keeps. Engine-internal. Its parts, one idea a file: engine/nav_bake.h (boxes
// into a mesh, and the settings), engine/nav_cache.h (meshes kept between runs),
// engine/nav_detour.h and nav_query.cpp (the queries), nav_agent.cpp (the agents).
//
// What is baked: every enabled BoxCollider of an active object that is solid (not a trigger) and
// static, except door leaves. Static means no rigid body on the object or an ancestor, kinematic
// or not: a body is what marks a thing that moves here (the player, a door leaf, a phone picked
// up), and a mesh baked from it would be baked again at its every move. A door leaf is a collider
// flagged `isDoor`: doorways stay walkable whether their door is open or shut. Spheres and
// capsules are characters and props, never walls, and are left out too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav_cache.h"
#include "platform/navigation.h"

namespace hush {

class Collider;
class World;

class NavigationMesh final : public Navigation {
 public:
  explicit NavigationMesh(World& world);
  ~NavigationMesh() override;

  bool samplePosition(Vec3 p, float maxDistance, Vec3* onMesh) const override;
  bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) const override;
  uint64_t pathQueries() const override { return pathQueries_; }
  bool hasMesh() const override;

  // A collider came, went or moved: when it is one the mesh is baked from, the mesh is baked
  // again at the next frame's bake phase.
  void colliderChanged(const Collider& collider);
  void objectMoved(const GameObject& object);
  void sceneLoaded() {
    dirty_ = true;
    reported_ = false;
  }

  // The frame's bake phase: bakes when something the mesh is made of changed. A scene with agents
  // and nothing walkable is reported once, naming the scene.
  void update();
  // Bakes now from the world's colliders; false when there is nothing walkable. With a cache
  // directory set, a mesh baked before from the same boxes and settings is read from there
  // instead, and a new bake is written there.
  bool bake();
  // Where baked meshes are kept between runs, one file a house named by a hash of what it was
  // baked from; empty (the default) keeps none.
  void setCacheDir(std::string dir) { cache_.setDir(std::move(dir)); }
  // Drops the meshes kept in memory (without a cache folder): the next bake is a bake.
  void forgetBakes() { cache_.forget(); }
  // Whether the last bake was read from the cache.
  bool bakedFromCache() const { return bakedFromCache_; }
  // Changes with every bake: corridors planned on an older mesh are void.
  uint32_t generation() const { return generation_; }
  int polygonCount() const;

  // For the agents: the Detour state, and a full path query counted.
  struct Detour;
  Detour& detour() const { return *detour_; }
  void countPathQuery() const { ++pathQueries_; }

  // Whether the mesh is baked from this collider (whatever its enabled state now).
  static bool bakesFrom(const Collider& collider);
  // Whether the object has a box collider and no rigid body on it or above it makes it a mover:
  // kept per object until an object's components or parent change anywhere in the world.
  bool mayBakeFrom(const GameObject& object);

 private:
  World& world_;
  std::unique_ptr<Detour> detour_;
  bool dirty_ = false;
  bool reported_ = false;  // the scene's missing floor, once per load
  uint32_t generation_ = 0;
  mutable uint64_t pathQueries_ = 0;
  struct CachedObject {
    const GameObject* object = nullptr;
    bool mayBake = false;
  };
  std::vector<CachedObject> mayBake_;
  size_t cacheUsed_ = 0;
  uint64_t cacheEpoch_ = 0;
  NavMeshCache cache_;
  bool bakedFromCache_ = false;
};

// The world's navigation mesh, for the engine's components.
NavigationMesh& navigationOf(World& world);

}  // namespace hush
