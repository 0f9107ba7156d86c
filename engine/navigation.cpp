// The navigation mesh as the world keeps it: which colliders it is made of, when it is baked
// again, and the bake itself put together from the cache (engine/nav_cache.h) and the bake proper
// (engine/nav_bake.h). The queries are in engine/nav_query.cpp, the agents in engine/nav_agent.cpp.
#include "engine/navigation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/nav_detour.h"
#include "engine/world_impl.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

NavigationMesh::NavigationMesh(World& world) : world_(world), detour_(std::make_unique<Detour>()) {}
NavigationMesh::~NavigationMesh() = default;

NavigationMesh& navigationOf(World& world) { return *world.impl().navigation; }

namespace {
// Whether no rigid body on the object or above it makes its colliders movers.
bool staysPut(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent())
    for (auto& c : o->allComponents())
      if (dynamic_cast<const Rigidbody*>(c.get())) return false;
  return true;
}
}  // namespace

bool NavigationMesh::bakesFrom(const Collider& collider) {
  if (collider.isTrigger || collider.isDoor || !dynamic_cast<const BoxCollider*>(&collider)) return false;
  return staysPut(collider.gameObject());
}

bool NavigationMesh::mayBakeFrom(const GameObject& object) {
  // An open-addressed table kept at most half full, emptied (not freed) when the world's structure
  // changes: a door first swinging late in a level takes a slot, not a heap node.
  uint64_t epoch = world_.impl().structureEpoch;
  if (epoch != cacheEpoch_ || mayBake_.empty()) {
    // Room for every object at most half full, taken now: moves can reach objects in any order,
    // and growing on the move would allocate in whichever frame first moves one more of them.
    size_t want = 64;
    while (want < 2 * (world_.impl().objects.size() + 1)) want *= 2;
    if (mayBake_.size() < want) mayBake_.resize(want);
    std::fill(mayBake_.begin(), mayBake_.end(), CachedObject{});
    cacheUsed_ = 0;
    cacheEpoch_ = epoch;
  }
  for (;;) {
    size_t mask = mayBake_.size() - 1;
    size_t i = (reinterpret_cast<uintptr_t>(&object) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    for (; mayBake_[i].object; i = (i + 1) & mask)
      if (mayBake_[i].object == &object) return mayBake_[i].mayBake;
    if (2 * (cacheUsed_ + 1) <= mayBake_.size()) {
      bool box = false;
      for (auto& c : object.allComponents()) box = box || dynamic_cast<const BoxCollider*>(c.get());
      mayBake_[i] = {&object, box && staysPut(object)};
      ++cacheUsed_;
      return mayBake_[i].mayBake;
    }
    // Full enough: start again twice as large.
    mayBake_.assign(2 * mayBake_.size(), CachedObject{});
    cacheUsed_ = 0;
  }
}

void NavigationMesh::colliderChanged(const Collider& collider) {
  if (!dirty_ && bakesFrom(collider)) dirty_ = true;
}

void NavigationMesh::objectMoved(const GameObject& object) {
  // The walkers and doors that move every frame are answered from the cache; a box that may be
  // baked from is looked at afresh, as its trigger and door flags and its enabled state can change
  // any time.
  // The class table answers what a collider is for a few instructions, where a dynamic cast took
  // two hundred: a swinging door asked it for its hinge and its leaf every frame.
  if (dirty_ || !mayBakeFrom(object)) return;
  for (auto& c : object.allComponents()) {
    if (!c->enabled() || !c->classInfo().isA(Collider::staticClass())) continue;
    const auto& collider = static_cast<const Collider&>(*c);
    if (collider.isTrigger || collider.isDoor) continue;
    if (bakesFrom(collider)) {
      dirty_ = true;
      return;
    }
  }
}

void NavigationMesh::update() {
  if (!dirty_) return;
  dirty_ = false;
  bool agents = false;
  for (auto& o : world_.impl().objects) {
    for (auto& c : o->allComponents())
      if (dynamic_cast<const NavMeshAgent*>(c.get())) agents = true;
    if (agents) break;
  }
  if (bake() || !agents || reported_) return;
  reported_ = true;
  const std::string& scene = world_.scenes().activeScene();
  world_.log().error("navigation: scene " + (scene.empty() ? std::string("(none)") : scene) +
                     ": no walkable floor to bake a navigation mesh for its agents");
}

bool NavigationMesh::bake() {
  ++generation_;
  detour_->release();

  std::vector<NavBox> boxes;
  float radius = 0;
  for (auto& o : world_.impl().objects) {
    for (auto& c : o->allComponents()) {
      if (auto* agent = dynamic_cast<const NavMeshAgent*>(c.get())) radius = std::max(radius, agent->radius);
      auto* box = dynamic_cast<const BoxCollider*>(c.get());
      if (!box || !box->enabled() || !o->activeInHierarchy() || !bakesFrom(*box)) continue;
      Quat q = o->rotation();
      NavBox b;
      b.center = o->position() + q * box->center;
      b.axis[0] = q * Vec3::right();
      b.axis[1] = q * Vec3::up();
      b.axis[2] = q * Vec3::forward();
      b.half = {std::fabs(box->size.x) / 2, std::fabs(box->size.y) / 2, std::fabs(box->size.z) / 2};
      boxes.push_back(b);
    }
  }
  NavSettings settings;
  if (radius > 0) settings.agentRadius = radius;
  if (boxes.empty()) return false;

  const std::string key = NavMeshCache::key(boxes, settings);
  if (cache_.enabled()) {
    unsigned char* data = nullptr;
    int size = 0;
    if (cache_.load(key, &data, &size, &world_.log()) && detour_->use(data, size)) {
      bakedFromCache_ = true;
      return true;
    }
  }
  bakedFromCache_ = false;
  unsigned char* data = nullptr;
  int size = 0;
  if (!cache_.enabled() && cache_.recall(key, &data, &size)) return detour_->use(data, size);
  if (!bakeNavMesh(boxes, settings, world_.log(), &data, &size)) return false;
  if (cache_.enabled())
    cache_.store(key, data, size);
  else
    cache_.remember(key, data, size);
  return detour_->use(data, size);
}

}  // namespace hush
