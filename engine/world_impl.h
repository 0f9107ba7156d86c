// The world's private state. Engine-internal.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/navigation.h"
#include "engine/physics_world.h"
#include "engine/plugins.h"
#include "engine/routine_scheduler.h"
#include "platform/world.h"

namespace hush {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class WorldSceneLoader final : public SceneLoader {
 public:
  explicit WorldSceneLoader(World& world) : world_(world) {}
  void load(const std::string& scene) override;
  std::shared_ptr<const SceneLoadOperation> loadAsync(const std::string& scene) override;
  const std::string& activeScene() const override { return active_; }

  // Frame phase: replaces the scene when a load is ready.
  void apply();

  bool pending() const override { return !pending_.empty(); }
  size_t failedLoads() const override { return failedLoads_; }
  const std::string& lastFailure() const override { return lastFailure_; }

 private:
  struct Pending {
    std::string scene;
    std::shared_ptr<SceneLoadOperation> operation;  // null for a load at once
    std::future<std::pair<std::shared_ptr<const SceneData>, std::string>> reading;
  };
  void replaceWith(const std::string& scene, const SceneData& data);

  World& world_;
  std::string active_;
  std::vector<Pending> pending_;
  size_t failedLoads_ = 0;
  std::string lastFailure_;
};

struct World::Impl {
  explicit Impl(World& w);
  ~Impl();

  World& world;
  std::vector<std::unique_ptr<GameObject>> objects;  // every object; index in worldIndex_
  std::vector<GameObject*> roots;
  std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>> byName;
  uint64_t nextSequence = 0;

  // Lists the frame walks; additions wait in the pending lists until the merge point.
  std::vector<Component*> updateList;
  std::vector<Component*> pendingUpdate;
  std::vector<Component*> pendingAwake;
  // Something may be ready to wake: a component was added or an object switched on since the last
  // scan. Components of switched-off objects wait in the list; a menu scene keeps hundreds of
  // them, and scanning them every frame for nothing cost more than the menu's frame.
  bool awakeScanNeeded = false;
  std::vector<Component*> pendingStart;
  bool pendingStartSorted = true;
  size_t updateHoles = 0;

  std::vector<GameObject*> moved;  // objects with colliders whose pose changed
  // Counts changes of what an object is made of or where it hangs (components added or removed,
  // renames, new parents), for caches of what follows from that.
  uint64_t structureEpoch = 0;
  // References, not pointers: a scene replaced before the end of the frame, or an onDestroy,
  // may free what is queued here first.
  std::vector<Ref<GameObject>> destroyQueue;
  std::vector<Ref<Component>> componentDestroyQueue;
  struct DelayedDestroy {
    Ref<GameObject> object;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroys;

  struct Invoke {
    Ref<Component> component;
    std::string operation;
    double due;
    uint64_t frame;
    bool done = false;
  };
  std::vector<Invoke> invokes;

  Scheduler scheduler;
  std::unique_ptr<PhysicsWorld> physics;
  std::unique_ptr<NavigationMesh> navigation;
  std::unique_ptr<Web> offlineWeb;  // when the host gives no web
  std::unique_ptr<WorldPlugins> plugins;
  WorldSceneLoader loader;

  void registerComponent(Component& c);
  void unregisterComponent(Component& c);
  void mergeUpdates();
  void wake();
  void startPending();
  void syncPhysics();
  void runUpdates();
  void runInvokes();
  void flushDestroys();
  void destroyNow(GameObject& o);
  void destroyComponentNow(Component& c);
  void removeFromName(GameObject& o);
};

}  // namespace hush
